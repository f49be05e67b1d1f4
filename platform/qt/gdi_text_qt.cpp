// Text for the GDI through Qt: fonts from LOGFONTA, metrics, and glyphs drawn
// without anti-aliasing into a coverage mask. Used only while a
// QGuiApplication exists; otherwise the GDI falls back to its fixed metric.
#include <QtCore/QCoreApplication>
#include <QtCore/QHash>
#include <QtGui/QFont>
#include <QtGui/QFontDatabase>
#include <QtGui/QFontMetrics>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "gdi_internal.h"
#include "qt_font.h"
#include "qt_backend.h"

namespace ql::gdi {

namespace {

bool have_gui() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }

QString face_of(const LOGFONTA& f) {
    char face[LF_FACESIZE + 1];
    std::memcpy(face, f.lfFaceName, LF_FACESIZE);
    face[LF_FACESIZE] = 0;
    const char* name = face;
    if (name[0] == '@') ++name;  // vertical variants: the same face turned
    return QString::fromUtf8(name);
}

// The system's sans face for Japanese text: what a face the system lacks
// (the Windows faces the program names: "MS UI Gothic", "ＭＳ Ｐゴシック",
// "MS Shell Dlg") is drawn with, so that the program's Japanese texts and
// its French ones come from one face. Empty when the system has none.
QString japanese_sans() {
    static const QString chosen = [] {
        QFont probe(QStringLiteral("sans-serif"));
        probe.setStyleHint(QFont::SansSerif);
        const QStringList japanese = QFontDatabase::families(QFontDatabase::Japanese);
        // The system's own sans choice when it has the glyphs, else a family
        // whose name says sans or gothic, else any with the glyphs.
        const QString preferred = QFontInfo(probe).family();
        if (japanese.contains(preferred)) return preferred;
        for (const QString& fam : japanese) {
            const QString lower = fam.toLower();
            if ((lower.contains(QLatin1String("sans")) || lower.contains(QLatin1String("gothic"))) &&
                !lower.contains(QLatin1String("mono")) && !QFontDatabase::isFixedPitch(fam))
                return fam;
        }
        return japanese.isEmpty() ? QString() : japanese.first();
    }();
    return chosen;
}

// The family a face is drawn with: itself when the system has it, else the
// Japanese sans face; cached, since fonts do not come and go while running.
QString family_in_use(const QString& face) {
    static std::mutex lock;
    static QHash<QString, QString> known;
    std::lock_guard<std::mutex> g(lock);
    auto it = known.constFind(face);
    if (it != known.constEnd()) return *it;
    QString used = face;
    if (!face.isEmpty() && !QFontDatabase::hasFamily(face)) {
        const QString sub = japanese_sans();
        if (!sub.isEmpty()) used = sub;
    }
    known.insert(face, used);
    return used;
}

}  // namespace

QFont make_font(const LOGFONTA& f) {
    QFont font;
    QString face = family_in_use(face_of(f));
    if (!face.isEmpty()) font.setFamilies({face});
    font.setStyleStrategy(QFont::StyleStrategy(QFont::NoAntialias | QFont::PreferMatch));
    font.setHintingPreference(QFont::PreferFullHinting);
    if (f.lfWeight > 0) font.setWeight(QFont::Weight(std::clamp<int>(f.lfWeight, 100, 900)));
    font.setItalic(f.lfItalic != 0);
    font.setUnderline(f.lfUnderline != 0);
    font.setStrikeOut(f.lfStrikeOut != 0);
    int h = f.lfHeight;
    if (h < 0) {
        font.setPixelSize(std::max(1, -h));  // character height
    } else {
        int cell = h > 0 ? h : 16;  // cell height: ascent plus descent
        font.setPixelSize(cell);
        QFontMetrics m(font);
        int got = m.ascent() + m.descent();
        if (got > 0 && got != cell) font.setPixelSize(std::max(1, cell * cell / got));
    }
    return font;
}

namespace {

// Vertical faces ("@" and a face name) stand full-width characters upright
// in a column that runs along the turned baseline.
bool vertical_face(const LOGFONTA& f) { return f.lfFaceName[0] == '@'; }

bool upright(char32_t c) {
    return (c >= 0x1100 && c <= 0x11FF) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

// The characters of a text, one string each (surrogate pairs kept whole).
QStringList characters(const QString& s) {
    QStringList out;
    for (int i = 0; i < s.size(); ++i) {
        if (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
            out << s.mid(i, 2);
            ++i;
        } else {
            out << s.mid(i, 1);
        }
    }
    return out;
}

int count_chars(const QString& s) {
    int n = 0;
    for (int i = 0; i < s.size(); ++i) {
        if (s[i].isLowSurrogate() && i > 0 && s[i - 1].isHighSurrogate()) continue;
        ++n;
    }
    return n;
}

bool qt_metrics(const LOGFONTA& f, TEXTMETRICA* tm) {
    if (!have_gui()) return false;
    QFont font = make_font(f);
    QFontMetrics m(font);
    std::memset(tm, 0, sizeof *tm);
    tm->tmAscent = m.ascent();
    tm->tmDescent = m.descent();
    tm->tmHeight = m.ascent() + m.descent();
    tm->tmInternalLeading = std::max(0, tm->tmHeight - font.pixelSize());
    tm->tmExternalLeading = std::max(0, m.leading());
    tm->tmAveCharWidth = m.averageCharWidth();
    tm->tmMaxCharWidth = m.maxWidth();
    tm->tmWeight = f.lfWeight ? f.lfWeight : FW_NORMAL;
    tm->tmItalic = f.lfItalic;
    tm->tmUnderlined = f.lfUnderline;
    tm->tmStruckOut = f.lfStrikeOut;
    tm->tmDigitizedAspectX = tm->tmDigitizedAspectY = 96;
    tm->tmFirstChar = 0x20;
    tm->tmLastChar = 0xFF;
    tm->tmDefaultChar = '?';
    tm->tmBreakChar = ' ';
    tm->tmPitchAndFamily = TMPF_TRUETYPE | (QFontInfo(font).fixedPitch() ? 0 : TMPF_FIXED_PITCH);
    tm->tmCharSet = f.lfCharSet;
    return true;
}

bool qt_measure(const LOGFONTA& f, const char* text, int length, int extra, SIZE* out) {
    if (!have_gui()) return false;
    QFont font = make_font(f);
    QFontMetrics m(font);
    QString s = QString::fromUtf8(text, length);
    if (vertical_face(f)) {
        int cx = 0;
        for (const QString& ch : characters(s)) cx += m.horizontalAdvance(ch) + extra;
        out->cx = cx;
    } else {
        out->cx = m.horizontalAdvance(s) + count_chars(s) * extra;
    }
    out->cy = m.ascent() + m.descent();
    return true;
}

bool qt_render(const LOGFONTA& f, const char* text, int length, int extra, int cell_dx, int cell_dy, TextMask* out) {
    if (!have_gui()) return false;
    QFont font = make_font(f);
    if (extra != 0) font.setLetterSpacing(QFont::AbsoluteSpacing, extra);
    QFontMetrics m(font);
    QString s = QString::fromUtf8(text, length);
    int w = m.horizontalAdvance(s) + m.maxWidth() / 2 + 2;  // room for overhangs
    int h = m.ascent() + m.descent();
    double a = f.lfEscapement / 10.0 * 3.14159265358979323846 / 180.0;
    double ca = std::cos(a), sa = std::sin(a);
    double xs[4], ys[4];
    const double us[4] = {(double)cell_dx - 2, (double)cell_dx + w, (double)cell_dx + w, (double)cell_dx - 2};
    const double vs[4] = {(double)cell_dy - 2, (double)cell_dy - 2, (double)cell_dy + h + 2, (double)cell_dy + h + 2};
    for (int i = 0; i < 4; ++i) {
        xs[i] = us[i] * ca + vs[i] * sa;
        ys[i] = -us[i] * sa + vs[i] * ca;
    }
    int minx = (int)std::floor(*std::min_element(xs, xs + 4)) - 1;
    int maxx = (int)std::ceil(*std::max_element(xs, xs + 4)) + 1;
    int miny = (int)std::floor(*std::min_element(ys, ys + 4)) - 1;
    int maxy = (int)std::ceil(*std::max_element(ys, ys + 4)) + 1;
    int iw = maxx - minx, ih = maxy - miny;
    if (iw <= 0 || ih <= 0 || (int64_t)iw * ih > (1 << 26)) return false;
    QImage img(iw, ih, QImage::Format_RGB32);
    if (img.isNull()) return false;
    img.fill(Qt::black);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setRenderHint(QPainter::TextAntialiasing, false);
        p.translate(-minx, -miny);
        p.rotate(-f.lfEscapement / 10.0);
        p.setPen(Qt::white);
        if (vertical_face(f)) {
            QFont plain = make_font(f);
            QFontMetrics pm(plain);
            p.setFont(plain);
            int pen = cell_dx;
            for (const QString& ch : characters(s)) {
                int adv = pm.horizontalAdvance(ch);
                char32_t code = ch.size() == 2 ? QChar::surrogateToUcs4(ch[0], ch[1]) : ch[0].unicode();
                if (upright(code)) {
                    // Turned back a quarter around the middle of its cell.
                    p.save();
                    p.translate(pen + adv / 2.0, cell_dy + h / 2.0);
                    p.rotate(-90);
                    p.drawText(QPointF(-adv / 2.0, -h / 2.0 + pm.ascent()), ch);
                    p.restore();
                } else {
                    p.drawText(QPointF(pen, cell_dy + pm.ascent()), ch);
                }
                pen += adv + extra;
            }
        } else {
            p.setFont(font);
            p.drawText(QPointF(cell_dx, cell_dy + m.ascent()), s);
        }
    }
    out->width = iw;
    out->height = ih;
    out->origin_x = -minx;
    out->origin_y = -miny;
    out->bits.assign((size_t)iw * ih, 0);
    for (int y = 0; y < ih; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < iw; ++x) out->bits[(size_t)y * iw + x] = qRed(row[x]) >= 128 ? 1 : 0;
    }
    return true;
}

void qt_families(void (*send)(const char* family, void* ctx), void* ctx) {
    if (!have_gui()) {
        send("Monospace", ctx);
        return;
    }
    const QStringList fams = QFontDatabase::families();
    for (const QString& fam : fams) {
        QByteArray name = fam.toUtf8();
        send(name.constData(), ctx);
    }
}

bool qt_face_in_use(const LOGFONTA& f, char* out, int size) {
    if (!have_gui() || size <= 0) return false;
    const QString face = face_of(f);
    if (face.isEmpty()) return false;
    QByteArray used = family_in_use(face).toUtf8();
    if (used.size() >= size) return false;
    std::memcpy(out, used.constData(), static_cast<size_t>(used.size()) + 1);
    return true;
}

const TextBackend kQtText = {qt_metrics, qt_measure, qt_render, qt_families, qt_face_in_use};

}  // namespace

}  // namespace ql::gdi

void ql::qt::install_text() { gdi::set_text_backend(&gdi::kQtText); }
