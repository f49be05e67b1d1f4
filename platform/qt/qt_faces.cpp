// Qt control faces: the widget cache, looks, rendering into DCs, and the
// faces of buttons and statics.
#include "qt_faces.h"
#include "qt_font.h"
#include "qt_backend.h"
#include "window_internal.h"

#include <QtCore/QPointer>
#include <QtCore/QThread>
#include <QtGui/QIcon>
#include <QtGui/QPainter>
#include <QtCore/QRegularExpression>
#include <QtGui/QFontMetrics>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QStyle>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace ql::qtface {

namespace {

// The map is allocated once and never freed, so no destructor runs over it at exit, after the
// application object may be gone; clear() is what empties it. Each QPointer turns null by itself
// if its widget is deleted elsewhere, so an entry may exist without a widget.
std::map<HWND, QPointer<QWidget>>& kept() {
    static auto* m = new std::map<HWND, QPointer<QWidget>>;
    return *m;
}

std::map<std::string, QPointer<QWidget>>& shared() {
    static auto* m = new std::map<std::string, QPointer<QWidget>>;
    return *m;
}

// Widgets may be deleted only on the application's thread, hence the usable() test. The entry goes
// together with its widget; deleting a null pointer, when the widget went first, does nothing.
void forget(HWND control) {
    if (!usable()) return;
    auto it = kept().find(control);
    if (it == kept().end()) return;
    delete it->second.data();
    kept().erase(it);
}

// Returns the length without the terminator, or 0 when there is no widget or the name does not fit
// whole. "QLabel" has 6 letters, so it needs a size of at least 7; with 6 nothing is written.
int class_name(HWND control, char* name, int size) {
    if (!usable()) return 0;
    auto it = kept().find(control);
    if (it == kept().end() || !it->second) return 0;
    const char* cls = it->second->metaObject()->className();
    int n = static_cast<int>(qstrlen(cls));
    if (n >= size) return 0;
    std::memcpy(name, cls, static_cast<size_t>(n) + 1);
    return n;
}

const FaceToolkit g_toolkit = {forget, class_name};

}  // namespace

// The cast fails for an application object that is not a QApplication, under which widgets cannot
// be made.
bool usable() {
    QCoreApplication* app = QCoreApplication::instance();
    return app && qobject_cast<QApplication*>(app) && QThread::currentThread() == app->thread();
}

// The class name must match exactly, which is what makes the static_cast in widget_for valid. A
// check box that becomes push-like changes from QCheckBox to QPushButton here: the old widget is
// deleted and its slot reused. The caller must not delete the result, and a pointer from an
// earlier call may be dead after this one.
QWidget* kept_widget(HWND control, const char* type, QWidget* (*make)()) {
    QPointer<QWidget>& slot = kept()[control];
    if (slot && qstrcmp(slot->metaObject()->className(), type) == 0) return slot.data();
    delete slot.data();
    QWidget* w = make();
    // Never shown: the widget only draws into the control's window.
    w->setAttribute(Qt::WA_DontShowOnScreen);
    slot = w;
    return w;
}

// The type is the key, so no class check is needed; a widget is made on first use and again if it
// was deleted meanwhile.
QWidget* shared_widget(const char* type, QWidget* (*make)()) {
    QPointer<QWidget>& slot = shared()[type];
    if (!slot) {
        slot = make();
        slot->setAttribute(Qt::WA_DontShowOnScreen);
    }
    return slot.data();
}

// Deleting a widget only nulls its QPointer and leaves the map as it is, so the loops stay valid.
// There is no usable() test here: the caller must be on the application's thread.
void clear() {
    for (auto& kv : kept()) delete kv.second.data();
    kept().clear();
    for (auto& kv : shared()) delete kv.second.data();
    shared().clear();
}

QFont font_of(HFONT font) {
    LOGFONTA lf{};
    // GetObjectA fills a whole LOGFONTA only for a font, so a null handle or one of another kind
    // falls back to the default GUI font, and then to Qt's own.
    if (!font || GetObjectA(font, sizeof lf, &lf) != sizeof lf) {
        if (GetObjectA(GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf) != sizeof lf) return QFont();
    }
    return gdi::make_font(lf);
}

// A COLORREF keeps red in its lowest byte: 0x000000FF becomes QColor(255, 0, 0).
QColor colour_of(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

void apply_look(QWidget* w, const FaceLook& look, QPalette::ColorRole base_role) {
    // Size, font and palette are compared first because setting them makes Qt send change events
    // and lay the widget out again, which a kept widget would otherwise go through at each paint.
    if (w->size() != QSize(look.width, look.height)) w->resize(look.width, look.height);
    QFont f = font_of(look.font);
    if (w->font() != f) w->setFont(f);
    w->setEnabled(look.enabled);
    // The palette starts from the application's, not the widget's own, so custom colours of an
    // earlier paint do not linger.
    QPalette pal = QApplication::palette(w);
    // The order matters when base_role is Window: the button face colour set here is then replaced
    // by the look's background below. With another role, Window keeps the button face unless the
    // colours are custom.
    pal.setColor(QPalette::Window, colour_of(GetSysColor(COLOR_BTNFACE)));
    if (look.custom_colours) {
        pal.setColor(base_role, colour_of(look.background));
        if (base_role != QPalette::Window) pal.setColor(QPalette::Window, colour_of(look.background));
        // Only the Active and Inactive groups get the custom text colour, so a disabled control
        // keeps the palette's disabled text.
        pal.setColor(QPalette::Active, QPalette::WindowText, colour_of(look.text));
        pal.setColor(QPalette::Inactive, QPalette::WindowText, colour_of(look.text));
        pal.setColor(QPalette::Active, QPalette::Text, colour_of(look.text));
        pal.setColor(QPalette::Inactive, QPalette::Text, colour_of(look.text));
    } else {
        pal.setColor(base_role, colour_of(look.background));
    }
    if (w->palette() != pal) w->setPalette(pal);
}

QImage face_canvas(const FaceLook& look) {
    // An empty control gets a null image, which draw() and blit() report as false.
    if (look.width <= 0 || look.height <= 0) return QImage();
    QImage img(look.width, look.height, QImage::Format_RGB32);
    if (!img.isNull()) img.fill(colour_of(look.background));
    return img;
}

bool blit(const QImage& img, HDC dc) {
    if (img.isNull()) return false;
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = img.width();
    // The negative height marks the rows as top-down, the order in which QImage stores them; a
    // positive one would turn the picture upside down. Format_RGB32 has 4 bytes a pixel, so its
    // rows need no padding to match a 32-bit DIB.
    bi.bmiHeader.biHeight = -img.height();
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    return SetDIBitsToDevice(dc, 0, 0, static_cast<DWORD>(img.width()), static_cast<DWORD>(img.height()), 0, 0, 0,
                             static_cast<UINT>(img.height()), img.constBits(), &bi, DIB_RGB_COLORS) > 0;
}

bool draw(QWidget* w, HDC dc, const FaceLook& look, QPoint offset) {
    QImage img = face_canvas(look);
    if (img.isNull()) return false;
    {
        // The painter must be gone before blit() reads the pixels, hence the inner block.
        // DrawWindowBackground is left out of the flags, so the canvas colour stays visible
        // wherever the widget itself paints nothing.
        QPainter p(&img);
        w->render(&p, offset, QRegion(), QWidget::DrawChildren);
    }
    return blit(img, dc);
}

QImage bitmap_image(HANDLE bitmap) {
    BITMAP bm{};
    if (!bitmap || GetObjectA(bitmap, sizeof bm, &bm) != sizeof bm || bm.bmWidth <= 0 || bm.bmHeight <= 0)
        return QImage();
    QImage img(bm.bmWidth, bm.bmHeight, QImage::Format_RGB32);
    if (img.isNull()) return img;
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = bm.bmWidth;
    bi.bmiHeader.biHeight = -bm.bmHeight;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    HDC mem = CreateCompatibleDC(nullptr);
    // GetDIBits converts the bitmap's own depth to the 32-bit top-down rows of the image; the
    // memory DC exists only for this call. No rows read means a null image.
    int got = GetDIBits(mem, static_cast<HBITMAP>(bitmap), 0, static_cast<UINT>(bm.bmHeight), img.bits(), &bi,
                        DIB_RGB_COLORS);
    DeleteDC(mem);
    if (got <= 0) return QImage();
    return img;
}

// The picture of an icon from resources (the bytes of its ICO file).
QImage icon_image(HANDLE icon) {
    std::vector<uint8_t> bytes;
    {
        // The bytes are copied under the lock and decoded after it is released, so the cursor
        // object is not touched once another thread could change it. Null handles and standard
        // icons give a null image.
        std::lock_guard<std::mutex> g(window_lock());
        const CursorObject* c = icon ? cursor_object(static_cast<HCURSOR>(icon)) : nullptr;
        if (!c || c->standard) return QImage();
        bytes = c->image;
    }
    QImage img;
    if (!img.loadFromData(bytes.data(), static_cast<int>(bytes.size()))) return QImage();
    return img;
}

void draw_focus(HDC dc, RECT r) { DrawFocusRect(dc, &r); }

// ---- Buttons -------------------------------------------------------------------

namespace {

// Buttons are drawn without Qt's focus frame; the control adds the dotted
// rectangle itself when it has the focus.
template <class B>
void set_common(B* b, const ButtonFace& f) {
    b->setText(QString::fromUtf8(f.text.c_str()));
    b->setFocusPolicy(Qt::NoFocus);
}

bool paint_button(HDC dc, const FaceLook& look, const void* data) {
    if (!usable()) return false;
    // `data` must be a ButtonFace; install_control_faces pairs this painter with FaceKind::Button.
    // The widget still holds the state of its last paint, so the branches below set even the
    // values that are off.
    const auto& f = *static_cast<const ButtonFace*>(data);
    QWidget* w = nullptr;
    switch (f.kind) {
    case ButtonFace::Group: {
        auto* g = widget_for<QGroupBox>(look.control);
        g->setTitle(QString::fromUtf8(f.text.c_str()));
        w = g;
        break;
    }
    case ButtonFace::Check:
    case ButtonFace::Radio:
        if (!f.push_like) {
            QAbstractButton* b;
            if (f.kind == ButtonFace::Check) {
                auto* c = widget_for<QCheckBox>(look.control);
                // A box that was indeterminate at the last paint goes back to two states here.
                c->setTristate(f.check == BST_INDETERMINATE);
                c->setCheckState(f.check == BST_INDETERMINATE ? Qt::PartiallyChecked
                                 : f.check ? Qt::Checked : Qt::Unchecked);
                b = c;
            } else {
                auto* r = widget_for<QRadioButton>(look.control);
                // With auto-exclusion off the widget shows f.check as it stands, and Qt applies no
                // group rule of its own.
                r->setAutoExclusive(false);
                r->setChecked(f.check != BST_UNCHECKED);
                b = r;
            }
            set_common(b, f);
            b->setDown(f.pushed);
            // Right-to-left layout puts the box or circle to the right of the text.
            b->setLayoutDirection(f.left_text ? Qt::RightToLeft : Qt::LeftToRight);
            w = b;
            break;
        }
        // A push-like check box or radio button is drawn as a push button.
        [[fallthrough]];
    case ButtonFace::Push: {
        auto* b = widget_for<QPushButton>(look.control);
        set_common(b, f);
        b->setDefault(f.default_button);
        b->setFlat(f.flat);
        // Qt ignores setChecked on a button that is not checkable, so this comes first.
        b->setCheckable(f.push_like);
        if (f.push_like) b->setChecked(f.check != BST_UNCHECKED);
        b->setDown(f.pushed || (f.push_like && f.check != BST_UNCHECKED));
        QImage img = f.image && f.image_type == IMAGE_BITMAP ? bitmap_image(f.image) : QImage();
        if (img.isNull()) {
            // A text wider than the button keeps its start: it ends in "…"
            // instead of losing letters at both sides as a centred text would.
            QFontMetrics m(font_of(look.font));
            const int frame = b->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, b);
            // A width of 80 with a frame of 2 leaves 80 - 4 - 4 = 72 for the text; a tiny button
            // still gets 1. The shortened text lives only in the widget, and set_common puts the
            // full text back at the next paint.
            const int room = std::max(1, look.width - 2 * frame - 4);
            const QString text = b->text();
            if (m.horizontalAdvance(text) > room) b->setText(m.elidedText(text, Qt::ElideRight, room));
        }
        if (!img.isNull()) {
            b->setText(QString());
            b->setIcon(QIcon(QPixmap::fromImage(img)));
            // Without its own size the picture would be scaled down to the style's icon size.
            b->setIconSize(img.size());
        } else {
            // Removes the picture a previous paint may have left on the kept widget.
            b->setIcon(QIcon());
        }
        w = b;
        break;
    }
    }
    apply_look(w, look);
    if (!draw(w, dc, look)) return false;
    if (look.focused && f.kind != ButtonFace::Group) {
        RECT r{0, 0, look.width, look.height};
        // The dotted rectangle lies 4 pixels inside a push button's edges: for 80 by 24 it runs
        // from (4, 4) to (76, 20). It is drawn after the picture, which would otherwise cover it.
        if (f.kind == ButtonFace::Push || f.push_like) InflateRect(&r, -4, -4);
        draw_focus(dc, r);
    }
    return true;
}

// ---- Statics -------------------------------------------------------------------

bool paint_static(HDC dc, const FaceLook& look, const void* data) {
    if (!usable()) return false;
    const auto& f = *static_cast<const StaticFace*>(data);
    QWidget* w = nullptr;
    switch (f.kind) {
    case StaticFace::Text:
    case StaticFace::Image: {
        auto* l = widget_for<QLabel>(look.control);
        Qt::Alignment a = f.align == SS_CENTER ? Qt::AlignHCenter : f.align == SS_RIGHT ? Qt::AlignRight : Qt::AlignLeft;
        if (f.kind == StaticFace::Image) {
            QImage img = f.image_type == IMAGE_BITMAP ? bitmap_image(f.image)
                         : f.image_type == IMAGE_ICON ? icon_image(f.image)
                                                      : QImage();
            // A null image gives a null pixmap, so a label without a readable picture shows
            // nothing.
            l->setPixmap(QPixmap::fromImage(img));
            a = f.centre_image ? Qt::AlignCenter : (Qt::AlignLeft | Qt::AlignTop);
        } else {
            // Without SS_NOPREFIX a single "&" marks the dialog's shortcut
            // letter and is not shown; "&&" shows one "&".
            QString text = QString::fromUtf8(f.text.c_str());
            if (!f.no_prefix) {
                QString shown;
                for (qsizetype i = 0; i < text.size(); ++i) {
                    // Skips the "&" and keeps what follows: "&File" gives "File", "A && B" gives
                    // "A & B". A lone "&" at the very end has nothing to mark and stays.
                    if (text[i] == '&' && i + 1 < text.size()) ++i;
                    shown += text[i];
                }
                text = shown;
            }
            // Left to itself, QLabel would take text that looks like HTML for rich text.
            l->setTextFormat(Qt::PlainText);
            l->setText(text);
            l->setWordWrap(f.word_wrap);
            // A line (or, wrapped, a word) wider than the control starts at
            // its left edge: centring or right alignment would cut its start.
            QFontMetrics m(font_of(look.font));
            int widest = 0;
            for (const QString& part : text.split(f.word_wrap ? QRegularExpression(QStringLiteral("\\s+"))
                                                              : QRegularExpression(QStringLiteral("\n"))))
                widest = std::max(widest, m.horizontalAdvance(part));
            // A part 75 wide in a control of 60 switches the whole label to the left. Only the
            // horizontal alignment is replaced; the vertical one is added after it.
            if (widest > look.width) a = Qt::AlignLeft;
            a |= f.centre_vertically ? Qt::AlignVCenter : Qt::AlignTop;
        }
        l->setAlignment(a);
        l->setFrameStyle(f.sunken ? (QFrame::Panel | QFrame::Sunken) : QFrame::NoFrame);
        w = l;
        break;
    }
    case StaticFace::Frame:
    case StaticFace::EtchedHorizontal:
    case StaticFace::EtchedVertical:
    case StaticFace::Filled: {
        auto* fr = widget_for<QFrame>(look.control);
        if (f.kind == StaticFace::EtchedHorizontal) fr->setFrameStyle(QFrame::HLine | QFrame::Sunken);
        else if (f.kind == StaticFace::EtchedVertical) fr->setFrameStyle(QFrame::VLine | QFrame::Sunken);
        else if (f.kind == StaticFace::Frame && f.etched) fr->setFrameStyle(QFrame::Box | QFrame::Sunken);
        else if (f.kind == StaticFace::Frame) fr->setFrameStyle(QFrame::Box | QFrame::Plain);
        else fr->setFrameStyle(QFrame::NoFrame);
        w = fr;
        break;
    }
    }
    // The copy carries the fill colour to both the palette and the canvas. A Filled static has no
    // frame, so the canvas colour is all that shows.
    FaceLook l = look;
    if (f.kind == StaticFace::Filled) l.background = GetSysColor(f.frame_colour);
    apply_look(w, l);
    // This must follow apply_look, which sets the whole palette anew. A plain box is drawn in the
    // WindowText colour.
    if (f.kind == StaticFace::Frame && !f.etched) {
        QPalette pal = w->palette();
        pal.setColor(QPalette::WindowText, colour_of(GetSysColor(f.frame_colour)));
        w->setPalette(pal);
    }
    return draw(w, dc, l);
}

}  // namespace

}  // namespace ql::qtface

void ql::qt::install_control_faces() {
    using namespace qtface;
    // Each painter casts its untyped data to the face type of its kind, so the pairs must not be
    // mixed.
    set_face_painter(FaceKind::Button, paint_button);
    set_face_painter(FaceKind::Static, paint_static);
    set_face_toolkit(&g_toolkit);
}
