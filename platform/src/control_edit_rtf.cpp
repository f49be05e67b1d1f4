// The rich edit control's own subset of RTF: writing, reading, and
// streaming in and out through EDITSTREAM callbacks; character formats.
#include <algorithm>
#include <cstring>
#include <new>

#include "control_edit_internal.h"

namespace ql::edit {

// Turns bytes [from, to) of UTF-8 text into RTF that is pure ASCII. rtf_write uses it for the runs
// of text and for the face names.
std::string rtf_escape(const std::string& t, size_t from, size_t to) {
    std::string out;
    for (size_t i = from; i < to;) {
        unsigned char c = static_cast<unsigned char>(t[i]);
        // A carriage return is dropped and the line feed alone becomes \par, so a CR LF pair gives
        // one paragraph mark; rtf_read turns it back into CR LF. The raw newline after \par ends
        // the control word and is not text to the reader.
        if (c == '\r') {
            ++i;
            continue;
        }
        if (c == '\n') {
            out += "\\par\n";
            ++i;
            continue;
        }
        if (c == '\\' || c == '{' || c == '}') {
            out += '\\';
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        // A UTF-8 sequence as \uN? (UTF-16 units, signed).
        uint32_t cp = 0;
        // The lead byte gives the length of the sequence, and the next line keeps its payload
        // bits. A stray byte 0x80 to 0xBF counts as a sequence of one and is written as a question
        // mark.
        int n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        cp = n == 4 ? (c & 0x07) : n == 3 ? (c & 0x0F) : n == 2 ? (c & 0x1F) : '?';
        for (int k = 1; k < n && i + static_cast<size_t>(k) < t.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(t[i + static_cast<size_t>(k)]) & 0x3F);
        i += static_cast<size_t>(n);
        auto unit = [&](uint32_t u) { out += "\\u" + std::to_string(static_cast<int16_t>(u)) + "?"; };
        if (cp >= 0x10000) {
            cp -= 0x10000;
            unit(0xD800 + (cp >> 10));
            unit(0xDC00 + (cp & 0x3FF));
        } else {
            unit(cp);
        }
    }
    return out;
}

// Writes bytes [from, to) as a complete RTF document. The body is built first because that is what
// collects the faces and colours; the tables, which must stand before the body, are then written
// from those lists.
std::string rtf_write(const EditState* s, size_t from, size_t to) {
    std::vector<std::string> faces;
    std::vector<COLORREF> colours;
    auto face_index = [&](const std::string& f) {
        for (size_t i = 0; i < faces.size(); ++i)
            if (faces[i] == f) return i;
        faces.push_back(f);
        return faces.size() - 1;
    };
    // Returns a number counted from 1, because entry 0 of the colour table is the empty one
    // written before any colour. Faces count from 0.
    auto colour_index = [&](COLORREF c) {
        for (size_t i = 0; i < colours.size(); ++i)
            if (colours[i] == c) return i + 1;
        colours.push_back(c);
        return colours.size();
    };
    std::string body;
    const char* align = s->alignment == PFA_CENTER ? "\\qc" : s->alignment == PFA_RIGHT ? "\\qr" : "\\ql";
    body += std::string("\\pard") + align + " ";
    // Each pass takes the longest run of bytes with equal formats and puts it in a group of its
    // own, so its attributes end at the closing brace and need no switching off.
    for (size_t at = from; at < to;) {
        const Format& f = at < s->formats.size() ? s->formats[at] : s->typing;
        size_t run = at + 1;
        while (run < to && run < s->formats.size() && s->formats[run] == f) ++run;
        // Heights are in twips, a twentieth of a point, while \fs counts half points: 240 twips
        // become \fs24, which is 12 points. The space at the end closes the last control word and
        // is not part of the text.
        body += "{\\f" + std::to_string(face_index(f.face)) + "\\fs" + std::to_string(f.height / 10) + "\\cf" +
                std::to_string(colour_index(f.colour)) + ((f.effects & CFE_BOLD) ? "\\b" : "") +
                ((f.effects & CFE_ITALIC) ? "\\i" : "") + ((f.effects & CFE_UNDERLINE) ? "\\ul" : "") +
                ((f.effects & CFE_STRIKEOUT) ? "\\strike" : "") + " " + rtf_escape(s->text, at, run) + "}";
        at = run;
    }
    std::string out = "{\\rtf1\\ansi\\ansicpg65001\\deff0{\\fonttbl";
    // The position in the list is the number the body already uses, so the order of faces must not
    // change here. The semicolon ends the name, and rtf_read takes it off again.
    for (size_t i = 0; i < faces.size(); ++i)
        out += "{\\f" + std::to_string(i) + "\\fcharset1 " + rtf_escape(faces[i], 0, faces[i].size()) + ";}";
    // The lone semicolon is the empty entry 0 that makes colour_index start at 1.
    out += "}{\\colortbl;";
    for (COLORREF c : colours)
        out += "\\red" + std::to_string(GetRValue(c)) + "\\green" + std::to_string(GetGValue(c)) + "\\blue" +
               std::to_string(GetBValue(c)) + ";";
    out += "}\n" + body + "}";
    return out;
}

// Appends one code point as UTF-8 in one to four bytes, chosen by its size: U+20AC lies below
// 0x10000 and becomes E2 82 AC.
void put_utf8(std::string& out, uint32_t cp) {
    if (cp < 0x80)
        out += static_cast<char>(cp);
    else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Reads the subset rtf_write produces (and plain RTF of the same kinds):
// groups, \b \i \ul \strike (with 0 to end), \fs, \f, \cf, \par, \qc \qr
// \ql, \'hh, \uN, font and colour tables. Anything else is skipped. Bounded
// by the input; nesting deeper than 64 groups is refused.
bool rtf_read(const std::string& in, const Format& base, std::string& text, std::vector<Format>& formats,
              WORD* alignment) {
    // The state RTF scopes to braces. An opening brace pushes a copy of the current entry and a
    // closing one drops it, so formats and destinations carry into inner groups and end with their
    // own.
    struct Group {
        Format f;
        int dest = 0;  // 0 text, 1 font table, 2 colour table, 3 skipped
    };
    // The bottom entry holds the caller's base format and is never popped, so stack.back() is
    // valid even when the input has too many closing braces.
    std::vector<Group> stack{{base, 0}};
    std::vector<std::string> faces;
    std::vector<COLORREF> colours;  // entry 0 is the empty "auto" entry before the first ';'
    int red = 0, green = 0, blue = 0;
    std::string face_name;
    int face_number = 0;
    uint32_t pending_high = 0;
    size_t i = 0;
    // Sends decoded bytes where the current group points: into the face name, into the text, or
    // nowhere for colour table and skipped groups. Text gets one Format per byte, which keeps both
    // outputs the same length.
    auto emit = [&](const std::string& bytes) {
        Group& g = stack.back();
        if (g.dest == 1)
            face_name += bytes;
        else if (g.dest == 0) {
            text += bytes;
            formats.insert(formats.end(), bytes.size(), g.f);
        }
    };
    while (i < in.size()) {
        char c = in[i];
        if (c == '{') {
            // With the bottom entry counted, a size of 65 means 64 groups are open, so the next
            // opening brace fails the read.
            if (stack.size() > 64) return false;
            stack.push_back(stack.back());
            ++i;
            continue;
        }
        if (c == '}') {
            // A face is stored when its own group closes inside the font table group, hence the
            // test of the parent too. The closing brace of the table itself has a parent outside
            // the table and stores nothing.
            if (stack.back().dest == 1 && stack.size() >= 2 && stack[stack.size() - 2].dest == 1 &&
                !face_name.empty()) {
                if (!face_name.empty() && face_name.back() == ';') face_name.pop_back();
                // Numbers may come in any order or with gaps; the gaps stay as empty names. The
                // limit of 4096 keeps a large number from growing the list without bound.
                if (static_cast<size_t>(face_number) >= faces.size() && face_number < 4096)
                    faces.resize(static_cast<size_t>(face_number) + 1);
                if (face_number >= 0 && static_cast<size_t>(face_number) < faces.size())
                    faces[static_cast<size_t>(face_number)] = face_name;
                face_name.clear();
            }
            if (stack.size() > 1) stack.pop_back();
            ++i;
            continue;
        }
        // Raw line breaks only lay out the RTF source; paragraphs come from \par.
        if (c == '\r' || c == '\n') {
            ++i;
            continue;
        }
        if (c != '\\') {
            // A semicolon closes a colour entry. For "\colortbl;\red255\green0\blue0;" the first
            // one stores black as entry 0 and the second stores red as entry 1, the one \cf1
            // picks.
            if (stack.back().dest == 2 && c == ';') {
                colours.push_back(RGB(red, green, blue));
                red = green = blue = 0;
                ++i;
                continue;
            }
            // Takes plain characters up to the next special one in a single piece. The checks
            // above guarantee that at least one character is taken, so the loop moves on.
            size_t j = i;
            while (j < in.size() && in[j] != '\\' && in[j] != '{' && in[j] != '}' && in[j] != '\r' && in[j] != '\n' &&
                   !(stack.back().dest == 2 && in[j] == ';'))
                ++j;
            emit(in.substr(i, j - i));
            i = j;
            continue;
        }
        // A control word or symbol.
        ++i;
        if (i >= in.size()) break;
        char d = in[i];
        if (d == '\\' || d == '{' || d == '}') {
            emit(std::string(1, d));
            ++i;
            continue;
        }
        if (d == '\'') {
            if (i + 2 >= in.size() + 0 && i + 2 > in.size()) break;
            // Setting bit 32 folds capital letters to small ones; -1 marks a character that is no
            // hex digit.
            auto hex = [](char h) {
                return h >= '0' && h <= '9' ? h - '0' : (h | 32) >= 'a' && (h | 32) <= 'f' ? (h | 32) - 'a' + 10 : -1;
            };
            int hi = i + 1 < in.size() ? hex(in[i + 1]) : -1, lo = i + 2 < in.size() ? hex(in[i + 2]) : -1;
            // \'41 gives 4 * 16 + 1 = 65, the letter A. With a bad digit nothing is emitted, but
            // the quote and both places after it are still passed over.
            if (hi >= 0 && lo >= 0) emit(std::string(1, static_cast<char>(hi * 16 + lo)));
            i += 3;
            continue;
        }
        // Control symbols are one character long. \* marks a destination that readers may ignore,
        // so the rest of its group is skipped; other symbols are dropped.
        if (!((d >= 'a' && d <= 'z') || (d >= 'A' && d <= 'Z'))) {
            if (d == '*') stack.back().dest = 3;
            ++i;
            continue;
        }
        size_t j = i;
        while (j < in.size() && ((in[j] >= 'a' && in[j] <= 'z') || (in[j] >= 'A' && in[j] <= 'Z'))) ++j;
        std::string word = in.substr(i, j - i);
        bool has_num = false, neg = false;
        long long num = 0;
        if (j < in.size() && in[j] == '-') {
            neg = true;
            ++j;
        }
        // Every digit belongs to the word; the value saturates.
        while (j < in.size() && in[j] >= '0' && in[j] <= '9') {
            // The last step starts from at most 99999999, so the value stops at 999999999 and
            // cannot overflow however many digits follow.
            if (num < 100000000) num = num * 10 + (in[j] - '0');
            has_num = true;
            ++j;
        }
        if (neg) num = -num;
        // One space after a control word is its delimiter and belongs to it; a second space would
        // be text.
        if (j < in.size() && in[j] == ' ') ++j;
        i = j;
        // Changes go to the innermost group alone and vanish when it closes. The reference stays
        // valid because nothing below pushes onto the stack.
        Group& g = stack.back();
        if (word == "fonttbl")
            g.dest = 1;
        else if (word == "colortbl")
            g.dest = 2;
        else if (word == "stylesheet" || word == "info" || word == "pict" || word == "header" || word == "footer")
            g.dest = 3;
        else if (word == "red")
            red = clamp_int(num, 0, 255);
        else if (word == "green")
            green = clamp_int(num, 0, 255);
        else if (word == "blue")
            blue = clamp_int(num, 0, 255);
        else if (word == "b")
            g.f.effects = (has_num && num == 0) ? g.f.effects & ~CFE_BOLD : g.f.effects | CFE_BOLD;
        else if (word == "i")
            g.f.effects = (has_num && num == 0) ? g.f.effects & ~CFE_ITALIC : g.f.effects | CFE_ITALIC;
        else if (word == "ul")
            g.f.effects = (has_num && num == 0) ? g.f.effects & ~CFE_UNDERLINE : g.f.effects | CFE_UNDERLINE;
        else if (word == "ulnone")
            g.f.effects &= ~CFE_UNDERLINE;
        else if (word == "strike")
            g.f.effects = (has_num && num == 0) ? g.f.effects & ~CFE_STRIKEOUT : g.f.effects | CFE_STRIKEOUT;
        else if (word == "fs" && has_num)
            g.f.height = clamp_int(num, 1, 3276) * 10;
        else if (word == "f" && has_num) {
            // Inside the font table \f names the entry being defined; elsewhere it selects one. A
            // number with no entry leaves the face as it was, and \cf treats colours the same way.
            if (g.dest == 1)
                face_number = clamp_int(num, 0, 4095);
            else if (num >= 0 && static_cast<size_t>(num) < faces.size())
                g.f.face = faces[static_cast<size_t>(num)];
        } else if (word == "cf" && has_num) {
            if (num >= 0 && static_cast<size_t>(num) < colours.size()) g.f.colour = colours[static_cast<size_t>(num)];
        } else if (word == "par" || word == "line")
            emit("\r\n");
        else if (word == "tab")
            emit("\t");
        else if (word == "qc" && alignment)
            *alignment = PFA_CENTER;
        else if (word == "qr" && alignment)
            *alignment = PFA_RIGHT;
        else if (word == "ql" && alignment)
            *alignment = PFA_LEFT;
        else if (word == "u" && has_num) {
            // Going through 16 bits undoes the sign: -10179 becomes 0xD83D again, and a writer
            // that puts 55357 gets the same unit.
            uint32_t unit = static_cast<uint32_t>(static_cast<uint16_t>(static_cast<int16_t>(num)));
            // A high surrogate is held back until its low half arrives. 0xD83D then 0xDE00 gives
            // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, emitted as one four-byte character.
            if (unit >= 0xD800 && unit < 0xDC00)
                pending_high = unit;
            else {
                std::string bytes;
                if (unit >= 0xDC00 && unit < 0xE000 && pending_high)
                    put_utf8(bytes, 0x10000 + ((pending_high - 0xD800) << 10) + (unit - 0xDC00));
                else
                    put_utf8(bytes, unit);
                pending_high = 0;
                emit(bytes);
            }
            if (i < in.size() && in[i] == '?') ++i;  // the stand-in character
        }
    }
    // A final paragraph mark of the writer is not text.
    if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0 && in.find("\\par\n}") != std::string::npos) {
        text.resize(text.size() - 2);
        // Cut along with the text to keep one Format per byte.
        formats.resize(text.size());
    }
    // Unknown words and unbalanced braces do not fail the read; nesting that is too deep is the
    // one thing that does.
    return true;
}

// Merges a caller's CHARFORMATA into f, changing just the attributes named in dwMask, so one
// property can be set over text that differs in others.
void apply_format(Format& f, const CHARFORMATA& cf) {
    DWORD m = cf.dwMask;
    // The two arrays are matched by index: the mask bit says whether an effect is to change, the
    // effect bit says to what. A masked effect whose bit is clear is turned off.
    const DWORD bits[] = {CFM_BOLD, CFM_ITALIC, CFM_UNDERLINE, CFM_STRIKEOUT};
    const DWORD effs[] = {CFE_BOLD, CFE_ITALIC, CFE_UNDERLINE, CFE_STRIKEOUT};
    for (int i = 0; i < 4; ++i)
        if (m & bits[i]) f.effects = (f.effects & ~effs[i]) | (cf.dwEffects & effs[i]);
    if ((m & CFM_SIZE) && cf.yHeight > 0) f.height = cf.yHeight;
    // The automatic colour is stored as 0, which is black.
    if (m & CFM_COLOR) f.colour = (cf.dwEffects & CFE_AUTOCOLOR) ? 0 : cf.crTextColor;
    if (m & CFM_CHARSET) f.charset = cf.bCharSet;
    if (m & CFM_FACE) {
        // The length is bounded by the array, so a name that fills it without a terminating zero
        // is not read past its end.
        f.face.assign(cf.szFaceName, strnlen(cf.szFaceName, sizeof cf.szFaceName));
        f.pitch = cf.bPitchAndFamily;
    }
}

// Fills in every attribute whatever the mask; dwMask just passes on the caller's word on which of
// them hold. cbSize is left as the caller set it.
void read_format(const Format& f, CHARFORMATA* cf, DWORD mask) {
    cf->dwMask = mask;
    cf->dwEffects = f.effects;
    cf->yHeight = f.height;
    cf->yOffset = 0;
    cf->crTextColor = f.colour;
    cf->bCharSet = f.charset;
    cf->bPitchAndFamily = f.pitch;
    // Leaves room for the terminator, then backs up so that no UTF-8 character is cut in half.
    // Eleven three-byte characters make 33 bytes; the cut at 31 falls inside one and moves back to
    // 30.
    size_t n = std::min(f.face.size(), sizeof cf->szFaceName - 1);
    while (n > 0 && n < f.face.size() && continuation(static_cast<unsigned char>(f.face[n]))) --n;
    std::memcpy(cf->szFaceName, f.face.data(), n);
    cf->szFaceName[n] = 0;
}

// Builds the whole output first, then hands it to the callback in pieces. Returns the number of
// bytes the callback took, which is less than the total if it stopped early.
LRESULT stream_out(EditState* s, WPARAM flags, EDITSTREAM* es) {
    if (!es || !es->pfnCallback) return 0;
    size_t a = 0, b = s->text.size();
    if (flags & SFF_SELECTION) {
        // The caret may stand before or after the anchor, so the two are put in order.
        a = std::min(s->anchor, s->caret);
        b = std::max(s->anchor, s->caret);
    }
    std::string out = (flags & SF_RTF) ? rtf_write(s, a, b) : s->text.substr(a, b - a);
    size_t done = 0;
    es->dwError = 0;
    while (done < out.size()) {
        // At most 4096 bytes go in one call. If the callback takes fewer, the next call starts at
        // the first byte it did not take.
        LONG chunk = static_cast<LONG>(std::min<size_t>(out.size() - done, 4096));
        LONG wrote = 0;
        DWORD err = es->pfnCallback(es->dwCookie, reinterpret_cast<LPBYTE>(out.data() + done), chunk, &wrote);
        if (err) {
            es->dwError = err;
            break;
        }
        // A count of zero would repeat the same piece for ever, and one beyond the piece would
        // move past the end; both end the output with dwError still zero.
        if (wrote <= 0 || wrote > chunk) break;
        done += static_cast<size_t>(wrote);
    }
    return static_cast<LRESULT>(done);
}

// Collects all input, converts it and puts it in place of the selection or the whole text. Expects
// es and its callback to be checked already, as stream_in does, and may throw std::bad_alloc.
LRESULT stream_in_whole(HWND w, EditState* s, WPARAM flags, EDITSTREAM* es) {
    std::string in;
    es->dwError = 0;
    const size_t cap = 64u << 20;
    for (;;) {
        BYTE buf[4096];
        LONG got = 0;
        DWORD err = es->pfnCallback(es->dwCookie, buf, sizeof buf, &got);
        // An error ends the reading but not the function: what arrived before it is still
        // converted and inserted, and dwError tells the caller.
        if (err) {
            es->dwError = err;
            break;
        }
        // A count of zero is the normal end of input.
        if (got <= 0 || got > static_cast<LONG>(sizeof buf)) break;
        // Tested before appending, so the collected input never exceeds 64 MiB.
        if (in.size() + static_cast<size_t>(got) > cap) {
            es->dwError = static_cast<DWORD>(-16);
            break;
        }
        in.append(reinterpret_cast<char*>(buf), static_cast<size_t>(got));
    }
    std::string text;
    std::vector<Format> formats;
    if (flags & SF_RTF) {
        // The signature is tested first, so input that is too short or empty is refused without
        // being parsed. Text that sets no format of its own takes the typing format.
        if (in.compare(0, 5, "{\\rtf") != 0 || !rtf_read(in, s->typing, text, formats, &s->alignment)) {
            es->dwError = static_cast<DWORD>(-1);
            return 0;
        }
    } else {
        text = in;
        formats.assign(text.size(), s->typing);
    }
    size_t a = 0, b = s->text.size();
    if (flags & SFF_SELECTION) {
        a = std::min(s->anchor, s->caret);
        b = std::max(s->anchor, s->caret);
    }
    // The new text and formats are made aside and swapped in whole, so that
    // running out of memory leaves the control as it was.
    std::string new_text = s->text;
    new_text.replace(a, b - a, text);
    std::vector<Format> new_formats = s->formats;
    // The same byte range is replaced in both, which relies on formats having one entry per byte
    // of text and keeps it so.
    new_formats.erase(new_formats.begin() + static_cast<long>(a), new_formats.begin() + static_cast<long>(b));
    new_formats.insert(new_formats.begin() + static_cast<long>(a), formats.begin(), formats.end());
    // Swapping allocates nothing, so from here on both members change together.
    s->text.swap(new_text);
    s->formats.swap(new_formats);
    // The selection collapses to a caret behind the new text: 10 bytes put in place of 3 to 7
    // leave it at 13.
    s->anchor = s->caret = a + text.size();
    sync_window_text(w, s);
    InvalidateRect(w, nullptr, FALSE);
    // Counts the bytes inserted after conversion, not the bytes read from the callback.
    return static_cast<LRESULT>(text.size());
}

// Checks the arguments and turns running out of memory into an error code, so that the exception
// does not reach the caller. The null check has to come first because the handler writes to es.
LRESULT stream_in(HWND w, EditState* s, WPARAM flags, EDITSTREAM* es) {
    if (!es || !es->pfnCallback) return 0;
    try {
        return stream_in_whole(w, s, flags, es);
    } catch (const std::bad_alloc&) {
        es->dwError = ERROR_NOT_ENOUGH_MEMORY;
        return 0;
    }
}

}  // namespace ql::edit
