// Shared by the edit control's three files: the control's state, the text
// helpers every part uses, and what each part offers the others (editing
// in control_edit.cpp, layout, scrolling and painting in
// control_edit_layout.cpp, rich text streaming in control_edit_rtf.cpp).
#pragma once
#include "control_face_edit.h"

#include <string>
#include <vector>

namespace ql::edit {

struct Format {
    DWORD effects = 0;  // CFE_BOLD, CFE_ITALIC, CFE_UNDERLINE, CFE_STRIKEOUT
    LONG height = 200;  // twips
    COLORREF colour = 0;
    BYTE charset = 1;
    BYTE pitch = 0;
    std::string face = "MS UI Gothic";
    bool operator==(const Format& o) const {
        return effects == o.effects && height == o.height && colour == o.colour && charset == o.charset &&
               pitch == o.pitch && face == o.face;
    }
};

struct EditState : ControlState {
    bool rich = false;
    std::string text;
    std::vector<Format> formats;  // rich: one per byte of text
    Format typing;                // rich: the format of what is typed next
    size_t anchor = 0, caret = 0;
    size_t limit = 32767;
    bool modified = false;
    bool focused = false;
    bool tracking = false;
    bool hide_selection = false;
    DWORD event_mask = 0;
    WORD alignment = PFA_LEFT;
    COLORREF background = 0;
    bool custom_background = false;
    std::string undo_text;
    bool can_undo = false;
    int first_line = 0;  // first line shown (lines as wrapped)
    int x_offset = 0;    // pixels the text is scrolled to the left
};

inline DWORD style_of(HWND w) { return static_cast<DWORD>(GetWindowLongA(w, GWL_STYLE)); }
inline bool multiline(HWND w, const EditState* s) { return s->rich || (style_of(w) & ES_MULTILINE); }

inline bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }
inline size_t prev_char(const std::string& t, size_t at) {
    if (at == 0) return 0;
    --at;
    while (at > 0 && continuation(static_cast<unsigned char>(t[at]))) --at;
    if (at > 0 && t[at] == '\n' && t[at - 1] == '\r') --at;
    return at;
}
inline size_t next_char(const std::string& t, size_t at) {
    if (at >= t.size()) return t.size();
    if (t[at] == '\r' && at + 1 < t.size() && t[at + 1] == '\n') return at + 2;
    ++at;
    while (at < t.size() && continuation(static_cast<unsigned char>(t[at]))) ++at;
    return at;
}
inline size_t snap(const std::string& t, size_t at) {
    if (at > t.size()) at = t.size();
    while (at > 0 && at < t.size() && continuation(static_cast<unsigned char>(t[at]))) --at;
    return at;
}

// Line starts: after every "\n" (a "\r\n" pair counts once).
inline std::vector<size_t> line_starts(const std::string& t) {
    std::vector<size_t> out{0};
    for (size_t i = 0; i < t.size(); ++i)
        if (t[i] == '\n') out.push_back(i + 1);
    return out;
}
inline size_t line_end(const std::string& t, size_t start) {
    size_t e = start;
    while (e < t.size() && t[e] != '\n' && t[e] != '\r') ++e;
    return e;
}

// One line as shown: a line of the text, or a part of one that wrapping
// broke off. `end` leaves the line break out; a broken line keeps its
// trailing spaces and the next one starts where it ends.
struct Span {
    size_t start = 0, end = 0;
};

// ---- Editing (control_edit.cpp)
// The window text kept level with the control's text.
void sync_window_text(HWND w, const EditState* s);
// `follow`: the view scrolls to the caret (what the user does; plain edits'
// EM_SETSEL leaves the view as it is).
void set_selection(HWND w, EditState* s, size_t anchor, size_t caret, bool notify = true, bool follow = true);

// ---- Layout, scrolling and painting (control_edit_layout.cpp)
// Whether the control wraps its lines at the client width.
bool wraps(HWND w, const EditState* s);
// The offset nearest to a client point.
size_t offset_at(HWND w, EditState* s, POINT p);
// Scrolls so that the caret is in view (`always`: whatever the style).
void follow_caret(HWND w, EditState* s, bool always);
// Tells the parent the user scrolled (rich edits: when they asked for it).
void send_scroll(HWND w, EditState* s, int code);
// Vertical scrolling by a WM_VSCROLL request, or by `lines` lines when
// `code` is -1 (`chars`: sideways by average character widths); true when
// the view moved.
bool scroll_view(HWND w, EditState* s, int code, long long lines, long long chars = 0);
// Sideways scrolling by a WM_HSCROLL request; true when the view moved.
bool scroll_sideways(HWND w, EditState* s, int code, long long pos);
// The offset `delta` lines from `from` under the caret's x (arrow keys).
size_t offset_on_line(HWND w, EditState* s, size_t from, int delta);
// Whether `text` fits the box of a single-line edit without ES_AUTOHSCROLL.
bool fits_box(HWND w, const EditState* s, const std::string& text);
// The lines as shown, as text offsets, and the one holding offset `at`.
std::vector<Span> text_lines(HWND w, EditState* s);
size_t line_index_in(const std::vector<Span>& lines, size_t at);
void paint_edit(HWND w, EditState* s);

// ---- Rich text (control_edit_rtf.cpp)
void put_utf8(std::string& out, uint32_t cp);
void apply_format(Format& f, const CHARFORMATA& cf);
void read_format(const Format& f, CHARFORMATA* cf, DWORD mask);
LRESULT stream_out(EditState* s, WPARAM flags, EDITSTREAM* es);
LRESULT stream_in(HWND w, EditState* s, WPARAM flags, EDITSTREAM* es);

}  // namespace ql::edit
