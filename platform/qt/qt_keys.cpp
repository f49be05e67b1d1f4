// Qt key events as Win32 keys: the virtual-key code of a key and the text
// it types.
#include "qt_keys.h"

#include <QKeyEvent>
#include <QString>

#include <map>

#include "qlwin/controls.h"
#include "qlwin/window.h"

namespace ql {

int virtual_key(const QKeyEvent* e) {
    int k = e->key();
    bool keypad = e->modifiers() & Qt::KeypadModifier;
    if (k >= Qt::Key_A && k <= Qt::Key_Z) return 'A' + (k - Qt::Key_A);
    if (k >= Qt::Key_0 && k <= Qt::Key_9) return keypad ? VK_NUMPAD0 + (k - Qt::Key_0) : '0' + (k - Qt::Key_0);
    if (k >= Qt::Key_F1 && k <= Qt::Key_F12) return VK_F1 + (k - Qt::Key_F1);
    static const std::map<int, int> table = {
        {Qt::Key_Escape, VK_ESCAPE},
        {Qt::Key_Tab, VK_TAB},
        {Qt::Key_Backtab, VK_TAB},
        {Qt::Key_Backspace, VK_BACK},
        {Qt::Key_Return, VK_RETURN},
        {Qt::Key_Enter, VK_RETURN},
        {Qt::Key_Insert, VK_INSERT},
        {Qt::Key_Delete, VK_DELETE},
        {Qt::Key_Pause, VK_PAUSE},
        {Qt::Key_Print, VK_SNAPSHOT},
        {Qt::Key_Home, VK_HOME},
        {Qt::Key_End, VK_END},
        {Qt::Key_Left, VK_LEFT},
        {Qt::Key_Up, VK_UP},
        {Qt::Key_Right, VK_RIGHT},
        {Qt::Key_Down, VK_DOWN},
        {Qt::Key_PageUp, VK_PRIOR},
        {Qt::Key_PageDown, VK_NEXT},
        {Qt::Key_Shift, VK_SHIFT},
        {Qt::Key_Control, VK_CONTROL},
        {Qt::Key_Alt, VK_MENU},
        {Qt::Key_Meta, VK_LWIN},
        {Qt::Key_CapsLock, VK_CAPITAL},
        {Qt::Key_NumLock, VK_NUMLOCK},
        {Qt::Key_ScrollLock, VK_SCROLL},
        {Qt::Key_Menu, VK_APPS},
        {Qt::Key_Space, VK_SPACE},
        {Qt::Key_Comma, VK_OEM_COMMA},
        {Qt::Key_Less, VK_OEM_COMMA},
        {Qt::Key_Period, VK_OEM_PERIOD},
        {Qt::Key_Greater, VK_OEM_PERIOD},
        {Qt::Key_Semicolon, VK_OEM_1},
        {Qt::Key_Colon, VK_OEM_1},
        {Qt::Key_Slash, VK_OEM_2},
        {Qt::Key_Question, VK_OEM_2},
        {Qt::Key_QuoteLeft, VK_OEM_3},
        {Qt::Key_AsciiTilde, VK_OEM_3},
        {Qt::Key_BracketLeft, VK_OEM_4},
        {Qt::Key_BraceLeft, VK_OEM_4},
        {Qt::Key_Backslash, VK_OEM_5},
        {Qt::Key_Bar, VK_OEM_5},
        {Qt::Key_BracketRight, VK_OEM_6},
        {Qt::Key_BraceRight, VK_OEM_6},
        {Qt::Key_Apostrophe, VK_OEM_7},
        {Qt::Key_QuoteDbl, VK_OEM_7},
        {Qt::Key_Equal, VK_OEM_PLUS},
        {Qt::Key_Underscore, VK_OEM_MINUS},
        {Qt::Key_Exclam, '1'},
        {Qt::Key_At, '2'},
        {Qt::Key_NumberSign, '3'},
        {Qt::Key_Dollar, '4'},
        {Qt::Key_Percent, '5'},
        {Qt::Key_AsciiCircum, '6'},
        {Qt::Key_Ampersand, '7'},
        {Qt::Key_ParenLeft, '9'},
        {Qt::Key_ParenRight, '0'},
    };
    if (k == Qt::Key_Plus) return keypad ? VK_ADD : VK_OEM_PLUS;
    if (k == Qt::Key_Minus) return keypad ? VK_SUBTRACT : VK_OEM_MINUS;
    if (k == Qt::Key_Asterisk) return keypad ? VK_MULTIPLY : '8';
    if (k == Qt::Key_Slash && keypad) return VK_DIVIDE;
    if (k == Qt::Key_Period && keypad) return VK_DECIMAL;
    // AltGr has none: what it types are plain characters (WM_CHAR), not
    // the Alt menu keys (WM_SYSCHAR) that an Alt key would make of them.
    auto it = table.find(k);
    return it == table.end() ? 0 : it->second;
}

// What a key types, as UTF-8. Backspace, Tab, Enter, Escape and Ctrl+letter
// type the control characters Win32 gives them, whatever the toolkit says;
// other control characters the toolkit reports (127 for Delete under X11)
// are dropped; the rest is the toolkit's text. Ctrl with Alt is AltGr on
// Windows: the toolkit's text.
std::string typed_text(const QKeyEvent* e, int vk) {
    bool ctrl = e->modifiers() & Qt::ControlModifier, alt = e->modifiers() & Qt::AltModifier;
    switch (vk) {
    case VK_BACK: return ctrl ? "\x7f" : "\b";
    case VK_TAB: return ctrl ? "" : "\t";
    case VK_RETURN: return ctrl ? "\n" : "\r";
    case VK_ESCAPE: return "\x1b";
    default: break;
    }
    if (ctrl && !alt) return vk >= 'A' && vk <= 'Z' ? std::string(1, static_cast<char>(vk - 'A' + 1)) : std::string();
    QString text = e->text();
    text.removeIf([](QChar c) { return c.category() == QChar::Other_Control; });
    return text.toStdString();
}

}  // namespace ql
