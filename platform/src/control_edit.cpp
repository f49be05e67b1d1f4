// Edit controls (single and multi-line, number-only, read-only, limits)
// and the rich edit control, which adds character formats, paragraph
// alignment, event masks and streaming in and out. Offsets are bytes of
// the UTF-8 text; the caret never stops inside a character. This file
// holds editing and the message handlers; layout, scrolling and painting
// are in control_edit_layout.cpp, rich text in control_edit_rtf.cpp.
#include <algorithm>
#include <cstring>
#include <new>

#include "control_edit_internal.h"

namespace ql::edit {

// Keeps the system's copy of the text equal to s->text, because WM_GETTEXT is not handled here and
// is answered from that copy. It must call DefWindowProcA directly: sending WM_SETTEXT would land
// in on_settext, which calls this function again without end.
void sync_window_text(HWND w, const EditState* s) {
    DefWindowProcA(w, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(s->text.c_str()));
}

namespace {

void send_selchange(HWND w, EditState* s) {
    // Plain edits have no such notification, and a rich edit sends it only if the program asked
    // for it with EM_SETEVENTMASK.
    if (!s->rich || !(s->event_mask & ENM_SELCHANGE)) return;
    SELCHANGE sc{};
    sc.chrg.cpMin = static_cast<LONG>(std::min(s->anchor, s->caret));
    sc.chrg.cpMax = static_cast<LONG>(std::max(s->anchor, s->caret));
    sc.seltyp = sc.chrg.cpMin == sc.chrg.cpMax ? 0 : 1;
    notify_parent(w, &sc.nmhdr, EN_SELCHANGE);
}

}  // namespace

// The anchor is the end that stays put and the caret the end that moves, so either can be the
// larger; code that needs a range takes min and max. Both are moved to character boundaries first.
// An unchanged selection returns early, with no repaint, scrolling or notification.
void set_selection(HWND w, EditState* s, size_t anchor, size_t caret, bool notify, bool follow) {
    anchor = snap(s->text, anchor);
    caret = snap(s->text, caret);
    if (anchor == s->anchor && caret == s->caret) return;
    s->anchor = anchor;
    s->caret = caret;
    // New text continues in the format of the character before the caret. At offset 0 there is
    // none, and the typing format stays as it was. `formats` has one entry per byte of text, hence
    // the index caret - 1.
    if (s->rich && anchor == caret && caret > 0 && caret <= s->formats.size()) s->typing = s->formats[caret - 1];
    InvalidateRect(w, nullptr, FALSE);
    if (follow) follow_caret(w, s, false);
    if (notify) send_selchange(w, s);
}

void send_change(HWND w, EditState* s) {
    if (s->rich) {
        // EN_UPDATE goes before EN_CHANGE in both kinds of edit, but a rich edit leaves out those
        // its event mask does not name.
        if (s->event_mask & ENM_UPDATE) notify_command(w, EN_UPDATE);
        if (s->event_mask & ENM_CHANGE) notify_command(w, EN_CHANGE);
        return;
    }
    notify_command(w, EN_UPDATE);
    notify_command(w, EN_CHANGE);
}

// Replaces the selection with `with`; false when the limit refuses it.
bool replace_selection(HWND w, EditState* s, std::string with, bool by_user, const Format* format = nullptr) {
    // The core of editing: typing, deleting, pasting, cutting and EM_REPLACESEL all come through
    // here. Deleting is replacing with an empty string. `by_user` adds the limits and the
    // EN_MAXTEXT notice that apply to input but not to the program's own changes.
    size_t a = std::min(s->anchor, s->caret), b = std::max(s->anchor, s->caret);
    // Room is the limit less the text that stays. With a limit of 10, 8 bytes of text and 3
    // selected, 5 stay and 5 may come in. The comparison comes first because the sizes are
    // unsigned and would wrap round if the text is already over the limit.
    size_t room = s->limit > s->text.size() - (b - a) ? s->limit - (s->text.size() - (b - a)) : 0;
    bool cut = false;
    if (with.size() > room) {
        // Cuts on a character boundary, so that no partial UTF-8 sequence gets into the text.
        with.resize(snap(with, room));
        cut = true;
    }
    // A single-line edit that does not scroll takes only what fits its box.
    if (by_user && !multiline(w, s) && !(style_of(w) & ES_AUTOHSCROLL)) {
        // The text as it will be without the selection. Characters then come off the end of `with`
        // until the whole line fits, so a long paste keeps as much of its beginning as the box can
        // show.
        std::string rest = s->text;
        rest.erase(a, b - a);
        while (!with.empty() && !fits_box(w, s, std::string(rest).insert(a, with))) {
            with.resize(prev_char(with, with.size()));
            cut = true;
        }
    }
    // Refused only when nothing would change: no character fits and nothing is selected. The
    // return comes before the undo text is touched, so an earlier undo still works. With a
    // selection the deletion goes ahead.
    if (by_user && cut && with.empty() && a == b) {
        notify_command(w, EN_MAXTEXT);
        return false;
    }
    // There is one level of undo, holding the complete text before this change.
    s->undo_text = s->text;
    s->can_undo = true;
    s->text.replace(a, b - a, with);
    if (s->rich) {
        Format f = format ? *format : s->typing;
        // Text and formats must be edited over the same range, or each later character would take
        // on the format of another.
        s->formats.erase(s->formats.begin() + static_cast<long>(a), s->formats.begin() + static_cast<long>(b));
        s->formats.insert(s->formats.begin() + static_cast<long>(a), with.size(), f);
    }
    s->anchor = s->caret = a + with.size();
    s->modified = true;
    // Before the notifications, so that a parent reading the window text in its EN_CHANGE handler
    // gets the new text.
    sync_window_text(w, s);
    InvalidateRect(w, nullptr, FALSE);
    follow_caret(w, s, false);
    send_change(w, s);
    send_selchange(w, s);
    // Part of the input was dropped; the parent hears of it after the change that did go in.
    if (cut && by_user) notify_command(w, EN_MAXTEXT);
    return true;
}

namespace {

// Works out the new caret offset for a movement key and leaves the rest to set_selection. With
// Shift the anchor stays, which extends the selection; without it both ends go to the new place.
void key_move(HWND w, EditState* s, WPARAM key) {
    bool shift = GetKeyState(VK_SHIFT) < 0;
    bool ctrl = GetKeyState(VK_CONTROL) < 0;
    const std::string& t = s->text;
    size_t c = s->caret;
    switch (key) {
    // With text selected and no Shift, an arrow key goes to that end of the selection and does not
    // step a character: with 2 to 5 selected, Left goes to 2 and Right to 5.
    case VK_LEFT: c = (!shift && s->anchor != s->caret) ? std::min(s->anchor, s->caret) : prev_char(t, c); break;
    case VK_RIGHT: c = (!shift && s->anchor != s->caret) ? std::max(s->anchor, s->caret) : next_char(t, c); break;
    case VK_HOME:
    case VK_END: {
        // With Ctrl the keys go to the ends of the whole text, so the line layout is not needed.
        if (ctrl) {
            c = key == VK_HOME ? 0 : t.size();
            break;
        }
        // The line as shown: a wrapped line ends before the space it broke at.
        std::vector<Span> lines = text_lines(w, s);
        size_t li = line_index_in(lines, c);
        c = key == VK_HOME ? lines[li].start : lines[li].end;
        if (key == VK_END && li + 1 < lines.size() && lines[li + 1].start == c && c > lines[li].start)
            c = prev_char(t, c);
        break;
    }
    case VK_UP:
    case VK_DOWN:
        if (!multiline(w, s)) {
            // A single-line edit has no other line to go to, so Up and Down move one character
            // back or forward.
            c = key == VK_UP ? prev_char(t, c) : next_char(t, c);
            break;
        }
        // To the character under the caret on the line shown above or below.
        c = offset_on_line(w, s, c, key == VK_UP ? -1 : 1);
        break;
    // Other keys leave before set_selection, so they do not drop the selection.
    default: return;
    }
    set_selection(w, s, shift ? s->anchor : c, c);
}

// ---- Message handlers -------------------------------------------------------

LRESULT on_nccreate(HWND w, EditState* s, WPARAM wp, LPARAM lp, bool rich) {
    // Set at WM_NCCREATE, before the other messages that depend on it are handled.
    s->rich = rich;
    QlSetWindowTakesText(w, TRUE);
    if (rich) s->limit = 32767;
    auto* cs = reinterpret_cast<CREATESTRUCTA*>(lp);
    // The name can be a resource number in place of a pointer, and reading that as a string would
    // crash.
    if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) {
        s->text = cs->lpszName;
        // One format per byte from the start; the editing functions count on the two lengths being
        // equal.
        s->formats.assign(s->text.size(), s->typing);
    }
    return DefWindowProcA(w, WM_NCCREATE, wp, lp);
}

LRESULT on_getdlgcode(HWND w, EditState* s) {
    // Tells the dialog manager to leave characters and arrow keys to the edit and to select its
    // text when the focus arrives by Tab. A multi-line edit also claims Enter and Tab, which it
    // inserts as text.
    LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
    if (multiline(w, s)) code |= DLGC_WANTALLKEYS;
    return code;
}

LRESULT on_settext(HWND w, EditState* s, LPARAM lp) {
    const char* t = reinterpret_cast<const char*>(lp);
    s->text = t ? t : "";
    // A plain edit cuts the new text at its limit, on a character boundary. A rich edit takes all
    // of it.
    if (s->text.size() > s->limit && !s->rich) s->text.resize(snap(s->text, s->limit));
    s->formats.assign(s->text.size(), s->typing);
    s->anchor = s->caret = 0;
    s->modified = false;
    // The undo text belongs to the contents just replaced, so it is given up. The caret and both
    // scroll positions return to the start for the same reason.
    s->can_undo = false;
    s->first_line = 0;
    s->x_offset = 0;
    sync_window_text(w, s);
    InvalidateRect(w, nullptr, FALSE);
    follow_caret(w, s, false);
    // A multi-line edit does not tell its parent about WM_SETTEXT.
    if (s->rich || !(style_of(w) & ES_MULTILINE)) send_change(w, s);
    return TRUE;
}

LRESULT on_getsel(EditState* s, WPARAM wp, LPARAM lp) {
    DWORD a = static_cast<DWORD>(std::min(s->anchor, s->caret)), b = static_cast<DWORD>(std::max(s->anchor, s->caret));
    if (wp) *reinterpret_cast<DWORD*>(wp) = a;
    if (lp) *reinterpret_cast<DWORD*>(lp) = b;
    // The pointers deliver full 32-bit offsets, while the return value has 16 bits for each and
    // stops at the top: an offset of 70000 is returned as 65535.
    return MAKELONG(std::min<DWORD>(a, 0xFFFF), std::min<DWORD>(b, 0xFFFF));
}

LRESULT on_setsel(HWND w, EditState* s, WPARAM wp, LPARAM lp) {
    // Going through int turns 0xFFFFFFFF back into -1 on 64-bit systems as well. A negative start
    // drops the selection at the caret, and a negative end means the end of the text.
    long long a = static_cast<int>(wp), b = static_cast<int>(lp);
    if (a < 0) {
        set_selection(w, s, s->caret, s->caret, true, s->rich);
        return 0;
    }
    size_t n = s->text.size();
    size_t aa = static_cast<size_t>(std::min<long long>(a, static_cast<long long>(n)));
    size_t bb = b < 0 ? n : static_cast<size_t>(std::min<long long>(b, static_cast<long long>(n)));
    // Only a rich edit scrolls to the new caret at once; a plain edit stays where it is until
    // EM_SCROLLCARET. A start beyond the end is kept in that order, with the caret at the smaller
    // offset.
    set_selection(w, s, aa, bb, true, s->rich);
    return 0;
}

LRESULT on_replacesel(HWND w, EditState* s, WPARAM wp, LPARAM lp) {
    const char* t = reinterpret_cast<const char*>(lp);
    // As a change by the program it is not held to the box width and sends no EN_MAXTEXT, but the
    // text limit still applies.
    replace_selection(w, s, t ? t : "", false);
    // A zero wParam says that this change should not be undoable, and it also discards what could
    // be undone before.
    if (!wp) s->can_undo = false;
    return 0;
}

LRESULT on_setreadonly(HWND w, WPARAM wp) {
    DWORD style = style_of(w);
    // The style bit is the only record of being read-only. The input handlers read it anew for
    // each message, so the change works from the next key on.
    SetWindowLongA(w, GWL_STYLE, wp ? static_cast<LONG>(style | ES_READONLY) : static_cast<LONG>(style & ~ES_READONLY));
    InvalidateRect(w, nullptr, FALSE);
    return TRUE;
}

LRESULT on_lineindex(HWND w, EditState* s, WPARAM wp) {
    std::vector<Span> lines = text_lines(w, s);
    long long l = static_cast<int>(wp);
    // -1 asks for the line with the caret. A line past the last gives -1 as the answer.
    if (l < 0) l = static_cast<long long>(line_index_in(lines, s->caret));
    return l < static_cast<long long>(lines.size()) ? static_cast<LRESULT>(lines[static_cast<size_t>(l)].start) : -1;
}

// The offset a line query names: wParam, or the caret's when it is -1.
size_t queried_offset(EditState* s, WPARAM wp) {
    long long c = static_cast<int>(wp);
    // Offsets past the end count as the end, so the line lookups that use this get an offset
    // within the text.
    return c < 0 ? s->caret : std::min(static_cast<size_t>(c), s->text.size());
}

LRESULT on_linefromchar(HWND w, EditState* s, WPARAM wp) {
    return static_cast<LRESULT>(line_index_in(text_lines(w, s), queried_offset(s, wp)));
}

// Takes a character offset, not a line number, and gives the length in bytes of the line that
// holds it.
LRESULT on_linelength(HWND w, EditState* s, WPARAM wp) {
    std::vector<Span> lines = text_lines(w, s);
    const Span& l = lines[line_index_in(lines, queried_offset(s, wp))];
    return static_cast<LRESULT>(l.end - l.start);
}

LRESULT on_getline(HWND w, EditState* s, WPARAM wp, LPARAM lp) {
    std::vector<Span> lines = text_lines(w, s);
    // wParam is unsigned, so a line of -1 is huge here and is turned away along with those past
    // the end.
    if (!lp || wp >= lines.size()) return 0;
    WORD room;
    // The caller puts the buffer size in its first two bytes, so it has to be read before the copy
    // writes over it. memcpy copes with a buffer that is not aligned for a WORD.
    std::memcpy(&room, reinterpret_cast<void*>(lp), sizeof room);
    size_t a = lines[wp].start, b = lines[wp].end;
    // A line longer than the buffer is cut on a character boundary. No terminating zero is added,
    // so the caller must go by the returned length.
    size_t n = b - a > room ? snap(s->text, a + room) - a : b - a;
    std::memcpy(reinterpret_cast<char*>(lp), s->text.data() + a, n);
    return static_cast<LRESULT>(n);
}

LRESULT on_getfirstvisibleline(HWND w, EditState* s) {
    if (multiline(w, s)) return s->first_line;
    // A single-line edit: the first character shown.
    if (s->x_offset <= 0) return 0;
    // The point is the top left corner of the text area, the same 2 and 1 pixel inset that
    // on_getrect reports.
    return static_cast<LRESULT>(offset_at(w, s, POINT{2, 1}));
}

LRESULT on_linescroll(HWND w, EditState* s, WPARAM wp, LPARAM lp) {
    if (!multiline(w, s)) return FALSE;
    // lParam is the number of lines and wParam the amount sideways. Wrapped text has nothing to
    // the side, so wParam is ignored there.
    if (!wraps(w, s))
        scroll_view(w, s, -1, static_cast<int>(lp), static_cast<int>(wp));
    else
        scroll_view(w, s, -1, static_cast<int>(lp));
    return TRUE;
}

LRESULT on_vscroll(HWND w, EditState* s, WPARAM wp) {
    int code = LOWORD(wp);
    long long pos = thumb_request_pos(w, SB_VERT, wp);
    // SB_ENDSCROLL just marks the end of a scroll action and moves nothing. The parent is told
    // only when scroll_view returns true.
    if (code != SB_ENDSCROLL && scroll_view(w, s, code, pos)) send_scroll(w, s, EN_VSCROLL);
    return 0;
}

LRESULT on_hscroll(HWND w, EditState* s, WPARAM wp) {
    int code = LOWORD(wp);
    if (code != SB_ENDSCROLL && scroll_sideways(w, s, code, thumb_request_pos(w, SB_HORZ, wp)))
        send_scroll(w, s, EN_HSCROLL);
    return 0;
}

LRESULT on_mousewheel(HWND w, EditState* s, WPARAM wp) {
    int delta = GET_WHEEL_DELTA_WPARAM(wp);
    // One notch is three lines, and turning the wheel forward scrolls up: a delta of 120 gives
    // -120 * 3 / 120 = -3.
    if (scroll_view(w, s, -1, -static_cast<long long>(delta) * 3 / WHEEL_DELTA)) send_scroll(w, s, EN_VSCROLL);
    return 0;
}

// Swaps the current text with the saved one, so a second undo brings the change back.
LRESULT on_undo(HWND w, EditState* s) {
    if (!s->can_undo) return FALSE;
    std::string back = s->undo_text;
    s->undo_text = s->text;
    s->text = back;
    // The saved text carries no formats, so all of it takes the typing format; the vector must be
    // resized in any case to match the new length.
    s->formats.assign(s->text.size(), s->typing);
    s->anchor = s->caret = std::min(s->caret, s->text.size());
    // The old caret offset was valid in the other text. In this one it may fall inside a
    // multi-byte character, so it is snapped after being clamped.
    s->caret = s->anchor = snap(s->text, s->caret);
    sync_window_text(w, s);
    InvalidateRect(w, nullptr, FALSE);
    follow_caret(w, s, false);
    send_change(w, s);
    return TRUE;
}

LRESULT on_getrect(HWND w, LPARAM lp) {
    if (lp) {
        GetClientRect(w, reinterpret_cast<RECT*>(lp));
        // Leaves the margin round the text: a client area of 100 by 20 gives 2, 1, 98, 19.
        InflateRect(reinterpret_cast<RECT*>(lp), -2, -1);
    }
    return 0;
}

// WM_COPY and WM_CUT: the selection as CF_TEXT (never a password's).
LRESULT on_copy(HWND w, EditState* s, bool cut) {
    DWORD style = style_of(w);
    size_t a = std::min(s->anchor, s->caret), b = std::max(s->anchor, s->caret);
    // With nothing to copy the clipboard is left as it is and not emptied.
    if (a == b || (style & ES_PASSWORD)) return 0;
    std::string t = s->text.substr(a, b - a);
    if (OpenClipboard(w)) {
        // Clears the old contents and makes this window the clipboard owner, which has to happen
        // before new data is set.
        EmptyClipboard();
        if (HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, t.size() + 1)) {
            if (void* p = GlobalLock(g)) {
                std::memcpy(p, t.c_str(), t.size() + 1);
                GlobalUnlock(g);
                // The system takes over the memory block when this succeeds, so it is not freed
                // here. The block must be unlocked before it is handed over.
                SetClipboardData(CF_TEXT, g);
            } else {
                GlobalFree(g);
            }
        }
        CloseClipboard();
    }
    // In a read-only edit a cut does no more than a copy.
    if (cut && !(style & ES_READONLY)) replace_selection(w, s, "", false);
    return 0;
}

LRESULT on_paste(HWND w, EditState* s) {
    DWORD style = style_of(w);
    if (style & ES_READONLY) return 0;
    std::string t;
    if (OpenClipboard(w)) {
        if (HGLOBAL g = GetClipboardData(CF_TEXT)) {
            SIZE_T n = GlobalSize(g);
            if (const char* p = static_cast<const char*>(GlobalLock(g))) {
                // The block may come from another program, so the search for the end of the string
                // stops at the block's size. The text is copied out because the block belongs to
                // the clipboard and may go once that is closed.
                t.assign(p, strnlen(p, n));
                GlobalUnlock(g);
            }
        }
        CloseClipboard();
    }
    // A single-line edit takes the pasted text up to the first line break. If there is none,
    // find_first_of gives npos and substr keeps everything.
    if (!multiline(w, s)) t = t.substr(0, t.find_first_of("\r\n"));
    // One character that is not a digit rejects the whole paste: "12a" inserts nothing, not "12".
    // The test comes after the cut above, so later lines do not count against it.
    if (style & ES_NUMBER)
        for (char c : t)
            if (c < '0' || c > '9') return 0;
    // An empty paste leaves the selection alone and does not delete it.
    if (!t.empty()) replace_selection(w, s, t, true);
    return 0;
}

// The control keys of edits (Ctrl and a letter arrive as WM_CHAR 1 to 26):
// select all, copy, cut, paste and undo. True when `wp` was one of them.
bool control_key(HWND w, EditState* s, WPARAM wp) {
    switch (wp) {
    case 0x01: set_selection(w, s, 0, s->text.size()); return true;  // Ctrl+A
    // Sent as a message and not called directly, so a program that has subclassed the edit sees
    // copy, cut, paste and undo from the keyboard too.
    case 0x03: SendMessageA(w, WM_COPY, 0, 0); return true;          // Ctrl+C
    case 0x18: SendMessageA(w, WM_CUT, 0, 0); return true;           // Ctrl+X
    case 0x16: SendMessageA(w, WM_PASTE, 0, 0); return true;         // Ctrl+V
    case 0x1A:                                                       // Ctrl+Z
        // Checked here because on_undo does not look at the style. The key counts as handled
        // either way, so on_char goes no further with it.
        if (!(style_of(w) & ES_READONLY)) SendMessageA(w, WM_UNDO, 0, 0);
        return true;
    default: return false;
    }
}

// Characters of a word, for a double click: letters, digits, '_' and every
// character beyond ASCII; spaces and punctuation make their own runs.
int char_class(unsigned char c) {
    // The | 0x20 folds capitals onto small letters, 'A' (0x41) becoming 'a' (0x61). Every byte of
    // a multi-byte UTF-8 character is 0x80 or more, so testing its first byte is enough.
    if (c >= 0x80 || c == '_' || (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z')) return 0;
    if (c == ' ' || c == '\t') return 1;
    if (c == '\r' || c == '\n') return 2;
    return 3;
}

// A double click selects the word under the pointer (or the run of spaces,
// or the one punctuation mark), never past the end of its line.
void select_word(HWND w, EditState* s, LPARAM lp) {
    const std::string& t = s->text;
    size_t at = offset_at(w, s, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
    if (t.empty()) return;
    // The character the pointer is on: the one after the offset, unless
    // the line ends there.
    size_t pick =
        at < t.size() && char_class(static_cast<unsigned char>(t[at])) != 2 ? at : (at > 0 ? prev_char(t, at) : 0);
    int cls = char_class(static_cast<unsigned char>(t[pick]));
    // The pointer is on an empty line or a line break, where there is no word; the caret is just
    // placed there.
    if (cls == 2) {
        set_selection(w, s, at, at);
        return;
    }
    size_t a = pick, b = next_char(t, pick);
    // Punctuation keeps its single character. Other classes grow both ways while the class stays
    // the same: in "ab  cd", a double click at offset 1 selects 0 to 2. Line breaks are a class of
    // their own, which stops the run at the line's end.
    if (cls != 3) {
        while (a > 0) {
            size_t p = prev_char(t, a);
            if (char_class(static_cast<unsigned char>(t[p])) != cls) break;
            a = p;
        }
        while (b < t.size() && char_class(static_cast<unsigned char>(t[b])) == cls) b = next_char(t, b);
    }
    set_selection(w, s, a, b);
}

LRESULT on_char(HWND w, EditState* s, WPARAM wp) {
    DWORD style = style_of(w);
    // Before the read-only test, so that select all and copy still work in a read-only edit.
    if (control_key(w, s, wp)) return 0;
    if (style & ES_READONLY) {
        // Beeps for characters that would have been text; control characters are dropped silently.
        if (wp >= 0x20) MessageBeep(0);
        return 0;
    }
    if (wp == VK_BACK) {
        // With nothing selected, the character before the caret becomes the selection, and the
        // same replace then deletes either kind. The whole character goes, however many bytes it
        // has.
        if (s->anchor == s->caret) {
            if (s->caret == 0) return 0;
            s->anchor = prev_char(s->text, s->caret);
        }
        replace_selection(w, s, "", true);
        return 0;
    }
    if (wp == '\r' || wp == '\n') {
        // A line break is stored as two characters, carriage return and line feed. In a
        // single-line edit Enter does nothing here.
        if (multiline(w, s)) replace_selection(w, s, "\r\n", true);
        return 0;
    }
    if (wp == '\t') {
        if (multiline(w, s)) replace_selection(w, s, "\t", true);
        return 0;
    }
    // Other control characters, and numbers that are no character.
    if (wp < 0x20 || wp == 0x7F || wp > 0x10FFFF || (wp >= 0xD800 && wp <= 0xDFFF)) return 0;
    std::string ch;
    // wParam is a Unicode code point, while the text is UTF-8, so one key can add several bytes:
    // U+00E9 becomes C3 A9.
    put_utf8(ch, static_cast<uint32_t>(wp));
    if ((style & ES_NUMBER) && !(wp >= '0' && wp <= '9')) {
        MessageBeep(0);
        return 0;
    }
    // Only ASCII letters change case. The bytes of other characters lie outside 'a' to 'z' and 'A'
    // to 'Z' and pass through both loops unchanged.
    if (style & ES_UPPERCASE)
        for (char& c : ch)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if (style & ES_LOWERCASE)
        for (char& c : ch)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    replace_selection(w, s, ch, true);
    return 0;
}

LRESULT on_keydown(HWND w, EditState* s, WPARAM wp) {
    if (wp == VK_DELETE) {
        if (style_of(w) & ES_READONLY) return 0;
        // The mirror of Backspace: the character after the caret is selected and then removed, and
        // at the end of the text there is nothing to do.
        if (s->anchor == s->caret) {
            if (s->caret >= s->text.size()) return 0;
            s->anchor = next_char(s->text, s->caret);
        }
        replace_selection(w, s, "", true);
        return 0;
    }
    key_move(w, s, wp);
    return 0;
}

LRESULT on_lbuttondown(HWND w, EditState* s, WPARAM wp, LPARAM lp) {
    SetFocus(w);
    size_t at = offset_at(w, s, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
    // A Shift click extends the selection from the old anchor; a plain click starts a new one, and
    // the moves that follow keep its anchor.
    set_selection(w, s, (wp & MK_SHIFT) ? s->anchor : at, at);
    // Keeps the drag going when the pointer leaves the edit, until on_lbuttonup releases the
    // capture.
    SetCapture(w);
    s->tracking = true;
    return 0;
}

LRESULT on_mousemove(HWND w, EditState* s, LPARAM lp) {
    if (s->tracking) set_selection(w, s, s->anchor, offset_at(w, s, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}));
    return 0;
}

LRESULT on_lbuttonup(EditState* s) {
    // Without this test a stray button release could free a capture that this edit did not take.
    if (s->tracking) {
        s->tracking = false;
        ReleaseCapture();
    }
    return 0;
}

LRESULT on_focus(HWND w, EditState* s, bool gained) {
    s->focused = gained;
    // The system has a single caret per message queue, so it is made when the focus comes and
    // given up when it goes; keeping it would disturb the next control that wants one.
    if (gained)
        CreateCaret(w, nullptr, 1, 1);
    else
        DestroyCaret();
    InvalidateRect(w, nullptr, FALSE);
    notify_command(w, gained ? EN_SETFOCUS : EN_KILLFOCUS);
    return 0;
}

LRESULT on_setfont(HWND w, EditState* s, WPARAM wp, LPARAM lp) {
    s->font = reinterpret_cast<HFONT>(wp);
    // A new font changes the layout, so the scroll position is worked out again even when the
    // caller asks for no repaint.
    follow_caret(w, s, false);
    if (lp) InvalidateRect(w, nullptr, FALSE);
    return 0;
}

// ---- Rich edit messages

LRESULT on_exgetsel(EditState* s, LPARAM lp) {
    if (lp) {
        auto* cr = reinterpret_cast<CHARRANGE*>(lp);
        cr->cpMin = static_cast<LONG>(std::min(s->anchor, s->caret));
        cr->cpMax = static_cast<LONG>(std::max(s->anchor, s->caret));
    }
    return 0;
}

LRESULT on_exsetsel(HWND w, EditState* s, LPARAM lp) {
    if (!lp) return 0;
    auto* cr = reinterpret_cast<CHARRANGE*>(lp);
    size_t n = s->text.size();
    // A negative start drops the selection at the caret, and a negative end means the end of the
    // text, as in on_setsel. The return value is the upper end of the selection that results.
    if (cr->cpMin < 0)
        set_selection(w, s, s->caret, s->caret);
    else
        set_selection(w, s, std::min<size_t>(static_cast<size_t>(cr->cpMin), n),
                      cr->cpMax < 0 ? n : std::min<size_t>(static_cast<size_t>(cr->cpMax), n));
    return static_cast<LRESULT>(std::max(s->anchor, s->caret));
}

LRESULT on_getseltext(EditState* s, LPARAM lp) {
    size_t a = std::min(s->anchor, s->caret), b = std::max(s->anchor, s->caret);
    if (lp) {
        // The message carries no buffer size, so the caller must provide room for the selection
        // and a terminating zero. With no buffer the length alone is returned.
        std::memcpy(reinterpret_cast<char*>(lp), s->text.data() + a, b - a);
        reinterpret_cast<char*>(lp)[b - a] = 0;
    }
    return static_cast<LRESULT>(b - a);
}

LRESULT on_gettextrange(EditState* s, LPARAM lp) {
    auto* tr = reinterpret_cast<TEXTRANGEA*>(lp);
    if (!tr || !tr->lpstrText) return 0;
    size_t n = s->text.size();
    size_t a = tr->chrg.cpMin < 0 ? 0 : std::min<size_t>(static_cast<size_t>(tr->chrg.cpMin), n);
    size_t b = tr->chrg.cpMax < 0 ? n : std::min<size_t>(static_cast<size_t>(tr->chrg.cpMax), n);
    // A reversed range counts as empty: 5 to 2 writes just the terminating zero and returns 0.
    if (b < a) b = a;
    // Here too the caller answers for the size: the range in bytes plus 1, or the whole text plus
    // 1 when it runs from 0 to -1.
    std::memcpy(tr->lpstrText, s->text.data() + a, b - a);
    tr->lpstrText[b - a] = 0;
    return static_cast<LRESULT>(b - a);
}

LRESULT on_setbkgndcolor(HWND w, EditState* s, WPARAM wp, LPARAM lp) {
    COLORREF old = s->background;
    // A zero wParam means that lParam is the colour to use; any other value goes back to the
    // system's background.
    s->custom_background = wp == 0;
    s->background = static_cast<COLORREF>(lp);
    InvalidateRect(w, nullptr, FALSE);
    return old;
}

LRESULT on_setcharformat(HWND w, EditState* s, WPARAM wp, LPARAM lp) {
    auto* cf = reinterpret_cast<const CHARFORMATA*>(lp);
    // Larger structures pass, since the newer versions begin with the same fields.
    if (!cf || cf->cbSize < sizeof(CHARFORMATA)) return 0;
    if (wp & SCF_ALL) {
        for (Format& f : s->formats) apply_format(f, *cf);
        // The typing format changes along with the text, so that what is typed next matches what
        // is there.
        apply_format(s->typing, *cf);
    } else if (wp & (SCF_SELECTION | SCF_WORD)) {
        size_t a = std::min(s->anchor, s->caret), b = std::max(s->anchor, s->caret);
        // With an empty selection the loop does nothing and only the typing format changes, which
        // is how bold can be switched on before typing.
        for (size_t i = a; i < b && i < s->formats.size(); ++i) apply_format(s->formats[i], *cf);
        apply_format(s->typing, *cf);
    } else {
        apply_format(s->typing, *cf);
        if (s->text.empty()) s->formats.clear();
    }
    InvalidateRect(w, nullptr, FALSE);
    // A format can change the size of the characters and so move the lines, which may push the
    // caret out of view.
    follow_caret(w, s, false);
    return 1;
}

LRESULT on_getcharformat(EditState* s, WPARAM wp, LPARAM lp) {
    auto* cf = reinterpret_cast<CHARFORMATA*>(lp);
    if (!cf || cf->cbSize < sizeof(CHARFORMATA)) return 0;
    size_t a = std::min(s->anchor, s->caret), b = std::max(s->anchor, s->caret);
    // With no selection to describe, the answer is the format that typed text would get, with all
    // attributes marked as valid.
    if (!wp || a == b || a >= s->formats.size()) {
        read_format(
            wp ? s->typing : s->typing, cf,
            CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT | CFM_SIZE | CFM_COLOR | CFM_FACE | CFM_CHARSET);
        return static_cast<LRESULT>(cf->dwMask);
    }
    // The attributes that hold for the whole selection are in the mask.
    const Format& f0 = s->formats[a];
    DWORD mask = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT | CFM_SIZE | CFM_COLOR | CFM_FACE | CFM_CHARSET;
    // Each byte is compared with the first one, and an attribute that differs anywhere leaves the
    // mask. If one selected letter is bold and the next is not, CFM_BOLD goes while a shared size
    // keeps CFM_SIZE.
    for (size_t i = a + 1; i < b && i < s->formats.size(); ++i) {
        const Format& f = s->formats[i];
        // The XOR leaves the effect bits in which the two formats differ, so each effect is tested
        // by itself.
        if ((f.effects ^ f0.effects) & CFE_BOLD) mask &= ~CFM_BOLD;
        if ((f.effects ^ f0.effects) & CFE_ITALIC) mask &= ~CFM_ITALIC;
        if ((f.effects ^ f0.effects) & CFE_UNDERLINE) mask &= ~CFM_UNDERLINE;
        if ((f.effects ^ f0.effects) & CFE_STRIKEOUT) mask &= ~CFM_STRIKEOUT;
        if (f.height != f0.height) mask &= ~CFM_SIZE;
        if (f.colour != f0.colour) mask &= ~CFM_COLOR;
        if (f.face != f0.face) mask &= ~CFM_FACE;
        if (f.charset != f0.charset) mask &= ~CFM_CHARSET;
    }
    read_format(f0, cf, mask);
    return static_cast<LRESULT>(mask);
}

LRESULT on_setparaformat(HWND w, EditState* s, LPARAM lp) {
    auto* pf = reinterpret_cast<const PARAFORMAT*>(lp);
    if (!pf) return FALSE;
    // There is one alignment for the whole control, not one per paragraph. Values outside the left
    // to centre range are ignored, and the call still returns TRUE.
    if ((pf->dwMask & PFM_ALIGNMENT) && pf->wAlignment >= PFA_LEFT && pf->wAlignment <= PFA_CENTER)
        s->alignment = pf->wAlignment;
    InvalidateRect(w, nullptr, FALSE);
    return TRUE;
}

LRESULT on_getparaformat(EditState* s, LPARAM lp) {
    auto* pf = reinterpret_cast<PARAFORMAT*>(lp);
    if (!pf) return 0;
    pf->dwMask = PFM_ALIGNMENT;
    pf->wAlignment = s->alignment;
    return PFM_ALIGNMENT;
}

LRESULT on_streamin(HWND w, EditState* s, WPARAM wp, LPARAM lp) {
    LRESULT n = stream_in(w, s, wp, reinterpret_cast<EDITSTREAM*>(lp));
    // The caret is brought into view before the parent hears of the change, so its handler finds
    // the view up to date.
    follow_caret(w, s, false);
    send_change(w, s);
    return n;
}

// The rich edit control's own messages; the others answered already.
LRESULT rich_message(HWND w, EditState* s, UINT m, WPARAM wp, LPARAM lp) {
    switch (m) {
    case EM_EXGETSEL: return on_exgetsel(s, lp);
    case EM_EXSETSEL: return on_exsetsel(w, s, lp);
    case EM_GETSELTEXT: return on_getseltext(s, lp);
    case EM_GETTEXTRANGE: return on_gettextrange(s, lp);
    case EM_HIDESELECTION:
        s->hide_selection = wp != 0;
        InvalidateRect(w, nullptr, FALSE);
        return 0;
    case EM_SETEVENTMASK: {
        DWORD old = s->event_mask;
        s->event_mask = static_cast<DWORD>(lp);
        // Returns the old mask, so a program can silence the notifications for a while and then
        // put it back.
        return old;
    }
    case EM_GETEVENTMASK: return s->event_mask;
    case EM_SETBKGNDCOLOR: return on_setbkgndcolor(w, s, wp, lp);
    case EM_SETCHARFORMAT: return on_setcharformat(w, s, wp, lp);
    case EM_GETCHARFORMAT: return on_getcharformat(s, wp, lp);
    case EM_SETPARAFORMAT: return on_setparaformat(w, s, lp);
    case EM_GETPARAFORMAT: return on_getparaformat(s, lp);
    case EM_STREAMOUT: return stream_out(s, wp, reinterpret_cast<EDITSTREAM*>(lp));
    case EM_STREAMIN: return on_streamin(w, s, wp, lp);
    case EM_CANPASTE: return IsClipboardFormatAvailable(CF_TEXT);
    default: return DefWindowProcA(w, m, wp, lp);
    }
}

// One dispatcher for both controls. A case that returns is final, while one that breaks goes on to
// the end, where a plain edit gets the default procedure and a rich edit tries rich_message, which
// itself ends in the default.
LRESULT edit_common(HWND w, UINT m, WPARAM wp, LPARAM lp, bool rich) {
    EditState* s = control_attach<EditState>(w, m);
    if (!s) return m == WM_NCCREATE ? FALSE : DefWindowProcA(w, m, wp, lp);
    switch (m) {
    case WM_NCCREATE: return on_nccreate(w, s, wp, lp, rich);
    case WM_GETDLGCODE: return on_getdlgcode(w, s);
    case WM_SETTEXT: return on_settext(w, s, lp);
    case EM_GETSEL: return on_getsel(s, wp, lp);
    case EM_SETSEL: return on_setsel(w, s, wp, lp);
    case EM_REPLACESEL: return on_replacesel(w, s, wp, lp);
    // Zero means as much as possible. A lower limit does not shorten text already there; it only
    // leaves replace_selection no room to add more.
    case EM_LIMITTEXT: s->limit = wp ? static_cast<size_t>(wp) : 0x7FFFFFFE; return 0;
    case EM_EXLIMITTEXT: s->limit = lp ? static_cast<size_t>(lp) : 0x7FFFFFFE; return 0;
    case EM_GETLIMITTEXT: return static_cast<LRESULT>(s->limit);
    case EM_GETMODIFY: return s->modified;
    case EM_SETMODIFY: s->modified = wp != 0; return 0;
    case EM_SETREADONLY: return on_setreadonly(w, wp);
    case EM_GETLINECOUNT: return static_cast<LRESULT>(text_lines(w, s).size());
    case EM_LINEINDEX: return on_lineindex(w, s, wp);
    case EM_LINEFROMCHAR: return on_linefromchar(w, s, wp);
    case EM_LINELENGTH: return on_linelength(w, s, wp);
    case EM_GETLINE: return on_getline(w, s, wp, lp);
    case EM_GETFIRSTVISIBLELINE: return on_getfirstvisibleline(w, s);
    case EM_LINESCROLL: return on_linescroll(w, s, wp, lp);
    case WM_VSCROLL:
        // A single-line edit does not scroll up and down. Its wheel messages reach the default
        // procedure, which passes them to the parent, so a surrounding window can scroll.
        if (!multiline(w, s)) break;
        return on_vscroll(w, s, wp);
    case WM_HSCROLL: return on_hscroll(w, s, wp);
    case WM_MOUSEWHEEL:
        if (!multiline(w, s)) break;
        return on_mousewheel(w, s, wp);
    // A new width can wrap the lines differently, so the view is adjusted first and the default
    // handling still follows.
    case WM_SIZE: follow_caret(w, s, false); break;
    case EM_CANUNDO: return s->can_undo;
    case EM_UNDO:
    case WM_UNDO: return on_undo(w, s);
    case EM_SCROLLCARET: follow_caret(w, s, true); return TRUE;
    case EM_GETRECT: return on_getrect(w, lp);
    case WM_COPY:
    case WM_CUT: return on_copy(w, s, m == WM_CUT);
    case WM_PASTE: return on_paste(w, s);
    case WM_CLEAR:
        // Deletes the selection without touching the clipboard, which is all that sets it apart
        // from WM_CUT.
        if (!(style_of(w) & ES_READONLY)) replace_selection(w, s, "", false);
        return 0;
    case WM_CHAR: return on_char(w, s, wp);
    case WM_KEYDOWN: return on_keydown(w, s, wp);
    case WM_LBUTTONDOWN: return on_lbuttondown(w, s, wp, lp);
    case WM_MOUSEMOVE: return on_mousemove(w, s, lp);
    case WM_LBUTTONUP: return on_lbuttonup(s);
    case WM_LBUTTONDBLCLK: select_word(w, s, lp); return 0;
    case WM_SETFOCUS: return on_focus(w, s, true);
    case WM_KILLFOCUS: return on_focus(w, s, false);
    case WM_SETFONT: return on_setfont(w, s, wp, lp);
    case WM_GETFONT: return reinterpret_cast<LRESULT>(s->font);
    case WM_ENABLE: InvalidateRect(w, nullptr, FALSE); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: paint_edit(w, s); return 0;
    default: break;
    }
    if (!rich) return DefWindowProcA(w, m, wp, lp);
    return rich_message(w, s, m, wp, lp);
}

}  // namespace
}  // namespace ql::edit

namespace ql {

// Both window procedures differ in this one flag. It is stored in the state at WM_NCCREATE for the
// helpers, and passed with each message to choose the ending in edit_common.
LRESULT CALLBACK edit_proc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return edit::edit_common(w, m, wp, lp, false); }
LRESULT CALLBACK richedit_proc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return edit::edit_common(w, m, wp, lp, true); }

}  // namespace ql
