/*
 * Carries formatted text between a RichTextBlock and a rich-edit control in both directions, using
 * the control's selection as the cursor. Reading selects everything to get the text, then walks it
 * character by character and opens a run where the format differs from the last one. Writing sets
 * the plain text first and then formats one selected range per run. Both hide the selection while
 * they work and clear it at the end of a full pass, so whatever the user had selected is lost.
 */
#include "canvas/rich_text_edit.h"

#include <cstring>
#include <string>
#include <new>
#include <vector>

#include "core/base/text.h"

namespace {

constexpr DWORD kRunMask = CFM_BOLD | CFM_ITALIC | CFM_SIZE | CFM_COLOR | CFM_FACE;

// Face names are compared over bounded lengths, so a field filled to its last byte is not read
// past its end.
bool same_format(const TextRun& run, const CHARFORMATA& cf) {
    const size_t a = strnlen(run.face, sizeof run.face), b = strnlen(cf.szFaceName, sizeof cf.szFaceName);
    return run.bold == ((cf.dwEffects & CFE_BOLD) ? 1 : 0) && run.italic == ((cf.dwEffects & CFE_ITALIC) ? 1 : 0) &&
           run.size == cf.yHeight && run.colour == cf.crTextColor && a == b && std::memcmp(run.face, cf.szFaceName, a) == 0;
}

}  // namespace

int RichTextFromEdit(RichTextBlock* block, HWND edit) {
    block->ClearRuns();
    SendMessageA(edit, EM_HIDESELECTION, 1, 0);
    SendMessageA(edit, EM_SETSEL, 0, -1);
    DWORD start = 0, end = 0;
    SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    const uint32_t n = end;
    std::vector<char> text;
    try {
        // Room for the selected bytes and the terminator that EM_GETSELTEXT writes.
        text.assign(static_cast<size_t>(n) + 2, 0);
    } catch (...) {
        RichTextSetText(block, "", 0);
        return 1;
    }
    SendMessageA(edit, EM_GETSELTEXT, 0, reinterpret_cast<LPARAM>(text.data()));
    if (!RichTextSetText(block, text.data(), n)) return 1;
    const char* s = RichTextChars(block);
    TextRun* current = nullptr;
    uint32_t at = 0;
    while (at < n) {
        // Steps over one CR LF pair before a format is read, so the character after it decides.
        // Text that ends in the pair ends the loop.
        if (s[at] == '\r' && at + 1 < n && s[at + 1] == '\n') {
            at += 2;
            if (at >= n) break;
        }
        // The byte offset also serves as the selection position, so the control has to count in
        // bytes.
        const uint32_t bytes = Utf8CharBytes(s, n, at);
        SendMessageA(edit, EM_SETSEL, at, at + bytes);
        CHARFORMATA cf{};
        cf.cbSize = sizeof cf;
        cf.dwMask = kRunMask;
        SendMessageA(edit, EM_GETCHARFORMAT, TRUE, reinterpret_cast<LPARAM>(&cf));
        if (!current || !same_format(*current, cf)) {
            TextRun format;
            format.bold = (cf.dwEffects & CFE_BOLD) ? 1 : 0;
            format.italic = (cf.dwEffects & CFE_ITALIC) ? 1 : 0;
            format.size = cf.yHeight;
            format.colour = cf.crTextColor;
            std::memset(format.face, 0, sizeof format.face);
            std::memcpy(format.face, cf.szFaceName, strnlen(cf.szFaceName, sizeof cf.szFaceName));
            TextRun* run = RichTextAppendRun(block, format, at);
            // When a run can't be added, the runs stored so far are kept.
            if (!run) break;
            current = run;
        }
        at += bytes;
    }
    SendMessageA(edit, EM_HIDESELECTION, 0, 0);
    SendMessageA(edit, EM_SETSEL, static_cast<WPARAM>(-1), 0);
    return 1;
}

int RichTextToEdit(const RichTextBlock* block, HWND edit) {
    SendMessageA(edit, EM_HIDESELECTION, 1, 0);
    SetWindowTextA(edit, RichTextChars(block));
    for (const ListNode* n = block->runs.next; n != &block->runs; n = n->next) {
        const TextRun* run = static_cast<const TextRun*>(n);
        // A run ends where the next one starts, and the last ends with the text: starts 0 and 5 in
        // 12 bytes give 0-5 and 5-12.
        const uint32_t to = n->next == &block->runs ? RichTextLength(block) : static_cast<const TextRun*>(n->next)->start;
        SendMessageA(edit, EM_SETSEL, run->start, to);
        CHARFORMATA cf{};
        cf.cbSize = sizeof cf;
        SendMessageA(edit, EM_GETCHARFORMAT, TRUE, reinterpret_cast<LPARAM>(&cf));
        cf.dwMask = kRunMask | CFM_CHARSET;
        // CFE_AUTOCOLOR has to go, or the control would ignore crTextColor and use the system text
        // colour.
        cf.dwEffects &= ~(CFE_BOLD | CFE_ITALIC | CFE_AUTOCOLOR);
        if (run->bold) cf.dwEffects |= CFE_BOLD;
        if (run->italic) cf.dwEffects |= CFE_ITALIC;
        cf.yHeight = run->size;
        cf.crTextColor = run->colour;
        TextCopyField(cf.szFaceName, sizeof cf.szFaceName, std::string(run->face, strnlen(run->face, sizeof run->face)));
        cf.bCharSet = FaceCharset(run->face);
        cf.bPitchAndFamily = 0;
        SendMessageA(edit, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
    }
    SendMessageA(edit, EM_SETSEL, static_cast<WPARAM>(-1), 0);
    SendMessageA(edit, EM_HIDESELECTION, 0, 0);
    return 1;
}
