// Faces of edit controls and rich edit controls: the text as shown, laid
// out where the control's own geometry puts it (the same geometry its
// mouse hit-testing uses), with the selection and the caret.
#pragma once
#include "control_face.h"

#include <string>
#include <vector>

namespace ql {

// A stretch of one line in one font and colour.
struct EditFaceRun {
    size_t start = 0, end = 0;  // bytes of EditFace::text
    HFONT font = nullptr;       // the control's font, or the rich format's
    COLORREF colour = 0;        // rich edits: the format's colour
    int x = 0;                  // left end of the stretch in the client area
    int ascent = 0;             // of its font; its baseline is the line's
};

// One visible line.
struct EditFaceLine {
    size_t start = 0, end = 0;  // bytes of EditFace::text, line break left out
    int x = 0, y = 0;           // left end of its text, top of the line
    int height = 0, ascent = 0;
    std::vector<EditFaceRun> runs;  // at least one when the line has text
};

struct EditFace {
    enum Kind { SingleLine, MultiLine, Rich } kind = SingleLine;
    std::string text;           // as shown: passwords show one echo character per character
    std::vector<EditFaceLine> lines;  // the visible lines, from the first visible one
    bool read_only = false;
    COLORREF text_colour = 0;   // plain edits: the colour of their text
    size_t sel_start = 0, sel_end = 0;  // bytes of `text`; empty when none is shown
    bool caret_shown = false;
    RECT caret{};               // client rectangle of the caret
};

}  // namespace ql
