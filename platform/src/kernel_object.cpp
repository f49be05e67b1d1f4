/*
 * Keeps a mutex-guarded set of live object pointers, where a handle is the object's address.
 * Lookups compare the address without dereferencing it, so stale handles yield null. Removing a
 * handle passes the object to the caller for deletion.
 */
#include "kernel_object.h"

#include <mutex>
#include <unordered_set>

namespace ql {
namespace {
std::mutex g_objects_lock;
std::unordered_set<KernelObject*>& objects() {
    static auto* set = new std::unordered_set<KernelObject*>();
    return *set;
}
}  // namespace

HANDLE register_object(KernelObject* object) {
    std::lock_guard<std::mutex> guard(g_objects_lock);
    objects().insert(object);
    return object;
}

KernelObject* lookup_object(HANDLE handle) {
    std::lock_guard<std::mutex> guard(g_objects_lock);
    auto* object = static_cast<KernelObject*>(handle);
    return objects().count(object) ? object : nullptr;
}

KernelObject* unregister_object(HANDLE handle) {
    std::lock_guard<std::mutex> guard(g_objects_lock);
    auto* object = static_cast<KernelObject*>(handle);
    return objects().erase(object) ? object : nullptr;
}

}  // namespace ql
