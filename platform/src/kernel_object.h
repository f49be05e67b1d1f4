// Kernel objects (files, searches, and any other object that CloseHandle
// ends) are registered here so that stale or foreign handles are refused.
#pragma once
#include "qlwin/types.h"

namespace ql {

class KernelObject {
public:
    virtual ~KernelObject() = default;
};

// Registers an object and returns its handle.
HANDLE register_object(KernelObject* object);
// The live object behind a handle, or null.
KernelObject* lookup_object(HANDLE handle);
// Removes the handle and returns its object (the caller deletes it), or null.
KernelObject* unregister_object(HANDLE handle);

template <class T>
T* lookup(HANDLE handle) {
    return dynamic_cast<T*>(lookup_object(handle));
}

}  // namespace ql
