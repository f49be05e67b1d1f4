// Faces of edit controls (a line edit, a plain text edit) and rich edit
// controls (a text edit with the control's character formats). Each
// visible line of the widget is drawn where the control's own layout puts
// it, so that the control's mouse hit-testing lands on the character shown.
#include "control_face_edit.h"
#include "qt_faces.h"
#include "qt_backend.h"

#include <QtGui/QFontMetrics>
#include <QtGui/QPainter>
#include <QtGui/QTextBlock>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTextEdit>

#include <algorithm>
#include <limits>
#include <vector>

namespace ql::qtface {

namespace {

// Bytes [from, to) of a line. Unicode's paragraph and line separators are
// characters of the control's line, measured as nothing: the widget gets a
// zero-width space in their place, one for one, so that they break no
// block or line of its own.
QString utf8(const std::string& t, size_t from, size_t to) {
    if (to <= from) return QString();
    QString s = QString::fromUtf8(t.data() + from, static_cast<qsizetype>(to - from));
    for (QChar& c : s)
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator) c = QChar(0x200B);
    return s;
}

// A band of the widget (one line) and where it goes in the control.
struct Band {
    QRect source;   // widget coordinates
    QPoint target;  // client point of the band's top-left
};

// Text, selection and caret colours the control uses, in every state.
void set_text_colours(QWidget* w, const EditFace& f, bool rich) {
    QPalette pal = w->palette();
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(g, QPalette::Highlight, colour_of(GetSysColor(COLOR_HIGHLIGHT)));
        pal.setColor(g, QPalette::HighlightedText, colour_of(GetSysColor(COLOR_HIGHLIGHTTEXT)));
        if (!rich) pal.setColor(g, QPalette::Text, colour_of(f.text_colour));
    }
    if (w->palette() != pal) w->setPalette(pal);
}

// Renders the widget's line bands at the control's places and blits the
// picture over the client area; then the caret.
bool draw_bands(QWidget* w, HDC dc, const FaceLook& look, const EditFace& f, const std::vector<Band>& bands) {
    QImage img = face_canvas(look);
    if (img.isNull()) return false;
    {
        QPainter p(&img);
        for (const Band& b : bands)
            if (!b.source.isEmpty()) w->render(&p, b.target, QRegion(b.source), QWidget::DrawChildren);
    }
    if (!blit(img, dc)) return false;
    // A hidden widget draws no cursor: the control's caret is drawn here.
    if (f.caret_shown) FillRect(dc, &f.caret, GetSysColorBrush(COLOR_WINDOWTEXT));
    return true;
}

// Lays the widget out at its size before asking where its lines are (a
// hidden widget gets its resize events only when it is drawn).
void settle(QWidget* w) {
    QImage one(1, 1, QImage::Format_RGB32);
    QPainter p(&one);
    w->render(&p, QPoint(), QRegion(0, 0, 1, 1), QWidget::DrawChildren);
}

// Widest visible line, in the widget's font.
int widest(const EditFace& f, const QFont& font) {
    QFontMetrics m(font);
    int wide = 0;
    for (const EditFaceLine& l : f.lines) wide = std::max(wide, m.horizontalAdvance(utf8(f.text, l.start, l.end)));
    return wide;
}

// Document position of byte `at` of the shown text, on visible line `i`
// (block i of the widget's document).
int doc_pos(const EditFace& f, const QTextDocument* doc, size_t i, size_t at) {
    const EditFaceLine& l = f.lines[i];
    at = std::clamp(at, l.start, l.end);
    return doc->findBlockByNumber(static_cast<int>(i)).position() + static_cast<int>(utf8(f.text, l.start, at).size());
}

// The selection on the visible lines, as document positions; false when
// nothing selected is visible.
bool doc_selection(const EditFace& f, const QTextDocument* doc, int* a, int* b) {
    if (f.sel_end <= f.sel_start || f.lines.empty()) return false;
    if (f.sel_end < f.lines.front().start || f.sel_start > f.lines.back().end) return false;
    // Where wrapping broke a line, the boundary is both one line's end and
    // the next one's start: a selection starts on the next line and ends on
    // the first.
    size_t first = 0, last = f.lines.size() - 1;
    while (first + 1 < f.lines.size() && (f.sel_start > f.lines[first].end || f.sel_start >= f.lines[first + 1].start))
        ++first;
    while (last > 0 && (f.sel_end < f.lines[last].start || f.sel_end <= f.lines[last - 1].end)) --last;
    *a = doc_pos(f, doc, first, f.sel_start);
    *b = doc_pos(f, doc, last, f.sel_end);
    return *b > *a;
}

// Bands of a text edit's lines: block i's first line, from where the widget
// shows its start to where the control does.
template <class E>
std::vector<Band> text_bands(E* e, const EditFace& f) {
    std::vector<Band> bands;
    QPoint vp = e->viewport()->pos();
    for (size_t i = 0; i < f.lines.size(); ++i) {
        const EditFaceLine& l = f.lines[i];
        QTextBlock block = e->document()->findBlockByNumber(static_cast<int>(i));
        if (!block.isValid()) break;
        QTextCursor c(block);
        QRect at = e->cursorRect(c).translated(vp);
        bands.push_back(Band{QRect(0, at.top(), e->width(), l.height), QPoint(l.x - at.left(), l.y)});
    }
    return bands;
}

template <class E>
void set_up_text_edit(E* e, const EditFace& f, const FaceLook& look, int lines_height) {
    e->setFrameStyle(QFrame::NoFrame);
    e->setFocusPolicy(Qt::NoFocus);
    e->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    e->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    e->setLineWrapMode(E::NoWrap);
    e->setReadOnly(f.read_only);
    apply_look(e, look, QPalette::Base);
    // Large enough to hold every visible line whole, so that it never scrolls.
    int wide = std::max(look.width, widest(f, e->font()) + 64);
    int high = std::max(look.height, lines_height + 64);
    if (e->size() != QSize(wide, high)) e->resize(wide, high);
}

// ---- Single-line edits: a line edit --------------------------------------------

std::vector<Band> line_edit(const EditFace& f, const FaceLook& look, QWidget** out) {
    auto* e = widget_for<QLineEdit>(look.control);
    e->setFrame(false);
    e->setFocusPolicy(Qt::NoFocus);
    e->setEchoMode(QLineEdit::Normal);  // the echo characters are in the shown text
    e->setTextMargins(0, 0, 0, 0);
    e->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    e->setReadOnly(f.read_only);
    e->setMaxLength(std::numeric_limits<int>::max());  // the control has its own limit
    const EditFaceLine* l = f.lines.empty() ? nullptr : &f.lines.front();
    QString text = l ? utf8(f.text, l->start, l->end) : QString();
    if (e->text() != text) e->setText(text);
    apply_look(e, look, QPalette::Base);
    set_text_colours(e, f, false);
    int wide = std::max(look.width, QFontMetrics(e->font()).horizontalAdvance(text) + 16);
    if (e->width() != wide) e->resize(wide, look.height);
    if (l && f.sel_end > f.sel_start && f.sel_start <= l->end && f.sel_end >= l->start) {
        int a = static_cast<int>(utf8(f.text, l->start, std::clamp(f.sel_start, l->start, l->end)).size());
        int b = static_cast<int>(utf8(f.text, l->start, std::clamp(f.sel_end, l->start, l->end)).size());
        e->setSelection(a, b - a);
    } else {
        e->deselect();
    }
    *out = e;
    // The line edit starts its text 2 pixels in and 1 down, as the control.
    if (!l) return {};
    return {Band{QRect(0, 0, e->width(), look.height), QPoint(l->x - 2, l->y - 1)}};
}

// ---- Multi-line edits: a plain text edit -----------------------------------------

std::vector<Band> plain_text_edit(const EditFace& f, const FaceLook& look, QWidget** out) {
    auto* e = widget_for<QPlainTextEdit>(look.control);
    QString text;
    int high = 0;
    for (size_t i = 0; i < f.lines.size(); ++i) {
        if (i) text += QLatin1Char('\n');
        text += utf8(f.text, f.lines[i].start, f.lines[i].end);
        high += f.lines[i].height;
    }
    // Left-aligned, as the rich edit's lines: the bands align them.
    e->document()->setDocumentMargin(0);
    if (e->toPlainText() != text) e->setPlainText(text);
    set_up_text_edit(e, f, look, high);
    set_text_colours(e, f, false);
    QTextCursor c(e->document());
    int a, b;
    if (doc_selection(f, e->document(), &a, &b)) {
        c.setPosition(a);
        c.setPosition(b, QTextCursor::KeepAnchor);
    }
    e->setTextCursor(c);
    settle(e);
    e->verticalScrollBar()->setValue(0);
    e->horizontalScrollBar()->setValue(0);
    *out = e;
    return text_bands(e, f);
}

// ---- Rich edits: a text edit with the control's formats ---------------------------

std::vector<Band> rich_text_edit(const EditFace& f, const FaceLook& look, QWidget** out) {
    auto* e = widget_for<QTextEdit>(look.control);
    QTextDocument* doc = e->document();
    doc->setDocumentMargin(0);
    doc->clear();
    QTextCursor c(doc);
    int high = 0;
    // Lines keep the widget's left alignment and the bands put each where the
    // control's alignment does: Qt centres at fractional positions, and would
    // round glyphs and the selection a pixel away from the control's places.
    for (size_t i = 0; i < f.lines.size(); ++i) {
        const EditFaceLine& l = f.lines[i];
        if (i) c.insertBlock();
        for (const EditFaceRun& run : l.runs) {
            QTextCharFormat cf;
            cf.setFont(font_of(run.font), QTextCharFormat::FontPropertiesAll);
            cf.setForeground(colour_of(run.colour));
            c.insertText(utf8(f.text, run.start, run.end), cf);
        }
        high += l.height;
    }
    set_up_text_edit(e, f, look, high);
    set_text_colours(e, f, true);
    QTextCursor sel(doc);
    int a, b;
    if (doc_selection(f, doc, &a, &b)) {
        sel.setPosition(a);
        sel.setPosition(b, QTextCursor::KeepAnchor);
    }
    e->setTextCursor(sel);
    settle(e);
    e->verticalScrollBar()->setValue(0);
    e->horizontalScrollBar()->setValue(0);
    *out = e;
    return text_bands(e, f);
}

bool paint_edit(HDC dc, const FaceLook& look, const void* data) {
    if (!usable()) return false;
    const auto& f = *static_cast<const EditFace*>(data);
    QWidget* w = nullptr;
    std::vector<Band> bands = f.kind == EditFace::SingleLine ? line_edit(f, look, &w) : plain_text_edit(f, look, &w);
    return draw_bands(w, dc, look, f, bands);
}

bool paint_rich_edit(HDC dc, const FaceLook& look, const void* data) {
    if (!usable()) return false;
    const auto& f = *static_cast<const EditFace*>(data);
    QWidget* w = nullptr;
    std::vector<Band> bands = rich_text_edit(f, look, &w);
    return draw_bands(w, dc, look, f, bands);
}

}  // namespace

}  // namespace ql::qtface

void ql::qt::install_edit_faces() {
    using namespace qtface;
    set_face_painter(FaceKind::Edit, paint_edit);
    set_face_painter(FaceKind::RichEdit, paint_rich_edit);
}
