// The clipboard served by Qt's: CF_DIB offered to other programs as an
// image (BMP and PNG) and taken from theirs, CF_TEXT as text.
#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include <cstring>

#include "qlwin/clipboard.h"
#include "qlwin/memory.h"
#include "qlrules/image_limits.h"
#include "qt_backend.h"
#include "qt_window.h"

namespace {

using ql::on_gui_thread;

// QClipboard may only be used from the GUI thread, so the backend reports itself active on that
// thread alone.
BOOL clip_active() { return on_gui_thread(); }

// TRUE means the format is offered, not that it decodes: clip_get can still return null, for
// instance for a BMP whose rows are cut short.
BOOL clip_available(UINT format) {
    const QMimeData* d = QGuiApplication::clipboard()->mimeData();
    if (!d) return FALSE;
    if (format == CF_DIB) return d->hasImage() || d->hasFormat("image/bmp") || d->hasFormat("image/png");
    if (format == CF_TEXT) return d->hasText();
    return FALSE;
}

// A packed DIB (header, colours, pixels) as a BMP file.
QByteArray dib_to_bmp(const void* data, SIZE_T size) {
    // The upper bound keeps the 32-bit file size written below, 14 + size, from wrapping.
    if (size < sizeof(BITMAPINFOHEADER) || size > 0x7FFFFFFF) return QByteArray();
    BITMAPINFOHEADER h;
    std::memcpy(&h, data, sizeof h);
    if (h.biSize < sizeof h || h.biSize > size) return QByteArray();
    // With biClrUsed zero, a depth of up to 8 bits means a full palette: 8 bits gives 256 entries,
    // so the pixels start at 14 + 40 + 1024 = 1078. The sum is kept in 64 bits so that a huge
    // biClrUsed fails the size test instead of wrapping past it.
    uint64_t colours = h.biClrUsed ? h.biClrUsed : (h.biBitCount <= 8 ? (1u << h.biBitCount) : 0);
    // A plain 40-byte header is followed by three 32-bit channel masks, which puts the pixels at
    // 14 + 40 + 12 = 66. Longer headers hold the masks themselves and add nothing here.
    if (h.biCompression == BI_BITFIELDS && h.biSize == sizeof h) colours = 3;
    uint64_t offset = 14 + static_cast<uint64_t>(h.biSize) + colours * 4;
    if (offset - 14 > size) return QByteArray();
    QByteArray out(14, 0);
    auto put16 = [&](int at, uint16_t v) {
        out[at] = static_cast<char>(v & 0xFF);
        out[at + 1] = static_cast<char>(v >> 8);
    };
    auto put32 = [&](int at, uint32_t v) {
        for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    // The bytes "BM" in little-endian order; the four reserved bytes at 6 keep the zero the array
    // was filled with.
    put16(0, 0x4D42);
    put32(2, static_cast<uint32_t>(14 + size));
    put32(10, static_cast<uint32_t>(offset));
    out.append(static_cast<const char*>(data), static_cast<qsizetype>(size));
    return out;
}

// Every refusal returns before the clipboard is touched, so a failed put leaves its contents as
// they were.
BOOL clip_put(UINT format, const void* data, SIZE_T size) {
    QClipboard* cb = QGuiApplication::clipboard();
    if (format == CF_TEXT) {
        const char* text = static_cast<const char*>(data);
        // Stops at the first NUL or at `size`, so a block without a terminator is not read past
        // its end.
        SIZE_T n = 0;
        while (n < size && text[n]) ++n;
        cb->setText(QString::fromUtf8(text, static_cast<qsizetype>(n)));
        return TRUE;
    }
    if (format != CF_DIB) return FALSE;
    QByteArray bmp = dib_to_bmp(data, size);
    if (bmp.isEmpty()) return FALSE;
    QImage img;
    if (!img.loadFromData(bmp, "BMP")) return FALSE;
    // Created only after the last failing return; setMimeData then takes ownership, so nothing
    // here deletes it.
    auto* mime = new QMimeData;
    mime->setImageData(img);
    mime->setData("image/bmp", bmp);
    // Offered as PNG too, which most programs ask for first.
    QByteArray png;
    QBuffer buffer(&png);
    if (buffer.open(QIODevice::WriteOnly) && img.save(&buffer, "PNG")) mime->setData("image/png", png);
    cb->setMimeData(mime);
    return TRUE;
}

// Copies the bytes into a movable global block and returns its handle unlocked, or null with
// nothing left allocated.
HGLOBAL make_block(const QByteArray& bytes) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, static_cast<SIZE_T>(bytes.size()));
    if (!block) return nullptr;
    void* p = GlobalLock(block);
    if (!p) {
        GlobalFree(block);
        return nullptr;
    }
    std::memcpy(p, bytes.constData(), static_cast<size_t>(bytes.size()));
    GlobalUnlock(block);
    return block;
}

// An image from another program as a packed DIB: 8 bits with its colours
// when it has a palette, 24 bits otherwise; bottom-up rows.
HGLOBAL image_to_dib(const QImage& src) {
    if (src.isNull() || !qlrules::ImageSideOk(src.width()) || !qlrules::ImageSideOk(src.height())) return nullptr;
    bool indexed = src.format() == QImage::Format_Indexed8 && src.colorCount() > 0 && src.colorCount() <= 256;
    QImage img = indexed ? src : src.convertToFormat(QImage::Format_RGB888);
    if (img.isNull()) return nullptr;
    int bits = indexed ? 8 : 24;
    // Rows are padded to 32 bits: 5 pixels at 24 bits are 120 bits, which round up to 16 bytes, 15
    // of pixels and 1 of padding.
    uint64_t stride = ((static_cast<uint64_t>(img.width()) * bits + 31) / 32) * 4;
    uint64_t colours = indexed ? static_cast<uint64_t>(img.colorCount()) : 0;
    uint64_t total = sizeof(BITMAPINFOHEADER) + colours * 4 + stride * img.height();
    if (total >= (1ull << 31)) return nullptr;
    // The zero fill also supplies the row padding and the fourth, reserved byte of each colour
    // entry, which the loops below never write.
    QByteArray out(static_cast<qsizetype>(total), 0);
    BITMAPINFOHEADER h{};
    h.biSize = sizeof h;
    h.biWidth = img.width();
    h.biHeight = img.height();
    h.biPlanes = 1;
    h.biBitCount = static_cast<WORD>(bits);
    h.biCompression = BI_RGB;
    h.biSizeImage = static_cast<DWORD>(stride * img.height());
    h.biClrUsed = static_cast<DWORD>(colours);
    std::memcpy(out.data(), &h, sizeof h);
    uint8_t* table = reinterpret_cast<uint8_t*>(out.data()) + sizeof h;
    for (uint64_t i = 0; i < colours; ++i) {
        QRgb c = img.color(static_cast<int>(i));
        table[i * 4 + 0] = static_cast<uint8_t>(qBlue(c));
        table[i * 4 + 1] = static_cast<uint8_t>(qGreen(c));
        table[i * 4 + 2] = static_cast<uint8_t>(qRed(c));
    }
    uint8_t* pixels = table + colours * 4;
    for (int y = 0; y < img.height(); ++y) {
        const uchar* from = img.constScanLine(y);
        // A positive biHeight means the bottom row comes first, so source row 0 lands in the last
        // stride.
        uint8_t* to = pixels + stride * (img.height() - 1 - y);
        if (indexed) {
            std::memcpy(to, from, static_cast<size_t>(img.width()));
        } else {
            for (int x = 0; x < img.width(); ++x) {
                // RGB888 stores red first and a DIB blue first, so the outer bytes change places.
                to[x * 3 + 0] = from[x * 3 + 2];
                to[x * 3 + 1] = from[x * 3 + 1];
                to[x * 3 + 2] = from[x * 3 + 0];
            }
        }
    }
    return make_block(out);
}

// A BMP file whose uncompressed rows are all there. Qt's reader fills what
// a short file lacks with whatever its buffer held; such a file is refused,
// as the program's own readers refuse it. Compressed rows (run lengths) and
// headers other than the Windows ones are left to Qt.
bool bmp_rows_whole(const QByteArray& bmp) {
    const auto* b = reinterpret_cast<const uint8_t*>(bmp.constData());
    const uint64_t size = static_cast<uint64_t>(bmp.size());
    auto u32 = [&](size_t at) {
        return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
    };
    // This size test must come first: the reads below reach up to byte 33.
    if (size < 14 + 40 || b[0] != 'B' || b[1] != 'M') return false;
    const uint32_t header = u32(14);
    if (header < 40) return true;
    // Signed, since a negative height marks top-down rows, and widened to 64 bits so that even the
    // lowest 32-bit value can be negated.
    const int64_t width = int32_t(u32(18)), height = int32_t(u32(22));
    const uint32_t bits = uint32_t(b[28]) | uint32_t(b[29]) << 8;
    const uint32_t compression = u32(30);
    if (compression != BI_RGB && compression != BI_BITFIELDS) return true;
    if (width <= 0 || height == 0 || bits == 0) return false;
    const uint64_t stride = ((uint64_t(width) * bits + 31) / 32) * 4;
    const uint64_t rows = uint64_t(height < 0 ? -height : height);
    // The pixel offset plus all rows must fit: 2 by 2 pixels at 24 bits with the offset at 54 need
    // 54 + 8 * 2 = 70 bytes.
    return uint64_t(u32(10)) + stride * rows <= size;
}

// For CF_DIB the sources are tried in turn, BMP, PNG, then Qt's own image, each only while `img`
// is still null. If all fail, image_to_dib turns the null image into a null handle.
HGLOBAL clip_get(UINT format) {
    const QMimeData* d = QGuiApplication::clipboard()->mimeData();
    if (!d) return nullptr;
    if (format == CF_TEXT) {
        if (!d->hasText()) return nullptr;
        QByteArray t = d->text().toUtf8();
        // QByteArray's size leaves out its own terminator, so one is added for make_block to copy.
        t.append('\0');
        return make_block(t);
    }
    if (format != CF_DIB) return nullptr;
    QImage img;
    if (d->hasFormat("image/bmp")) {
        const QByteArray bmp = d->data("image/bmp");
        // A BMP cut short is no image, and nothing else is tried for it.
        if (!bmp_rows_whole(bmp)) return nullptr;
        img.loadFromData(bmp, "BMP");
    }
    if (img.isNull() && d->hasFormat("image/png")) img.loadFromData(d->data("image/png"), "PNG");
    if (img.isNull() && d->hasImage()) img = qvariant_cast<QImage>(d->imageData());
    return image_to_dib(img);
}

void clip_clear() { QGuiApplication::clipboard()->clear(); }

// The entries are positional and must keep the order of QlClipboardBackend's fields.
const QlClipboardBackend g_clipboard_backend = {clip_active, clip_available, clip_put, clip_get, clip_clear};

}  // namespace

// Only the table's address is handed over; it has static storage, so the pointer stays valid while
// the program runs.
void ql::qt::install_clipboard() { QlSetClipboardBackend(&g_clipboard_backend); }
