// Qt key events as Win32 keys (qt_keys.cpp).
#pragma once
#include <string>

class QKeyEvent;

namespace ql {

// The Win32 virtual-key code of a key event; 0 for a key without one.
int virtual_key(const QKeyEvent* e);
// What the key types as UTF-8, the way Win32 types it (see qt_keys.cpp).
std::string typed_text(const QKeyEvent* e, int vk);

}  // namespace ql
