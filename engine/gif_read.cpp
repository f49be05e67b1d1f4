// GIF reader: the first image as one block, or every image with the
// animation data. Nothing in the file is trusted: sizes, code sizes, codes,
// extension lengths and the amount of data are all checked.
#include <cstdlib>
#include <cstring>

#include "engine_internal.h"
#include "gif_io.h"
#include "qlrules/image_limits.h"
#include "qlrules/le_bytes.h"

namespace lumo {
namespace {

// The most pixels `bytes` of LZW data can stand for: codes are 2 bits or
// more, the k-th code after a clear stands for at most k pixels, and no code
// for more than 4,096.
uint64_t lzw_most_pixels(uint64_t bytes) {
    const uint64_t codes = bytes * 4 + 1;
    if (codes >= 4096) return codes * 4096;
    return codes * (codes + 1) / 2;
}

enum class Decode {
    ok,        // data read to its terminator (possibly cut short by a bad code)
    refused,   // the image cannot be decoded; its data was stepped over
    failed,    // out of memory; the data was stepped over
    short_read // the file ended inside the data
};

// Reads `entries` colour entries (red, green, blue) into `table`.
bool read_colour_table(GifSource& source, RGBQUAD* table, int entries) {
    uint8_t rgb[256 * 3];
    if (!source.read(rgb, static_cast<size_t>(entries) * 3)) return false;
    for (int i = 0; i < entries; ++i) {
        table[i].rgbRed = rgb[i * 3];
        table[i].rgbGreen = rgb[i * 3 + 1];
        table[i].rgbBlue = rgb[i * 3 + 2];
        table[i].rgbReserved = 0;
    }
    return true;
}

Decode skip_image_data(GifSource& source, Decode result) {
    return source.skip_sub_blocks() ? result : Decode::short_read;
}

// The output of one image: pixels in file order. Either the image's own
// pixel area (fixed), or a buffer that grows with the data up to width x
// height, so that a small file claiming a large image costs no large
// buffer. Only bytes below the decoded count are ever read; `physical`
// bytes are addressable, so short strings may be copied in whole words.
struct Output {
    static constexpr size_t kSlack = 16;
    uint8_t* bytes = nullptr;
    size_t capacity = 0;   // bytes usable for pixels
    size_t physical = 0;   // bytes addressable
    size_t total = 0;      // width x height
    bool owned = true;
    ~Output() {
        if (owned) std::free(bytes);
    }
    // Room for `count` bytes at `at` (at + count <= total).
    bool reserve(size_t at, size_t count) {
        if (at + count <= capacity) return true;
        if (!owned) return false;
        size_t grown = capacity ? capacity * 2 : size_t(1) << 20;
        if (grown < at + count) grown = at + count;
        if (grown > total) grown = total;
        uint8_t* bigger = static_cast<uint8_t*>(std::realloc(bytes, grown + kSlack));
        if (!bigger) return false;
        bytes = bigger;
        capacity = grown;
        physical = grown + kSlack;
        return true;
    }
};

// The LZW decoder. A string is a position in the output and a length: the
// string of code c is the length[c] + 1 pixels at output[position[c]].
// Every code makes its table entry at once, whose last pixel is the first
// pixel of the following code.
Decode decode_lzw(GifSource& source, Output& output, size_t* decoded) {
    *decoded = 0;
    int min_size = source.get();
    if (min_size < 0) return Decode::short_read;
    if (min_size < 1 || min_size > 8) return skip_image_data(source, Decode::refused);

    uint32_t* position = static_cast<uint32_t*>(std::malloc(4100 * sizeof(uint32_t)));
    uint32_t* length = static_cast<uint32_t*>(std::malloc(4100 * sizeof(uint32_t)));
    if (!position || !length) {
        std::free(position);
        std::free(length);
        return skip_image_data(source, Decode::failed);
    }

    const size_t total = output.total;
    const uint32_t clear = 1u << min_size;
    const uint32_t end_code = clear + 1;
    int width = min_size + 1;
    uint32_t next = clear + 2;
    size_t i = 0;
    uint32_t accumulator = 0;
    int bits = 0;
    int block_left = 0;
    Decode result = Decode::ok;
    bool at_terminator = false;

    for (;;) {
        while (bits < width) {
            if (block_left == 0) {
                int block = source.get();
                if (block < 0) {
                    result = Decode::short_read;
                    break;
                }
                if (block == 0) {
                    at_terminator = true;
                    break;
                }
                block_left = block;
            }
            int byte = source.get();
            if (byte < 0) {
                result = Decode::short_read;
                break;
            }
            --block_left;
            accumulator |= static_cast<uint32_t>(byte) << bits;
            bits += 8;
        }
        if (result != Decode::ok || at_terminator) break;
        const uint32_t code = accumulator & ((1u << width) - 1);
        accumulator >>= width;
        bits -= width;

        if (code == clear) {
            next = clear + 2;
            width = min_size + 1;
            continue;
        }
        if (code == end_code) break;
        if (code < clear) {
            if (!output.reserve(i, 1)) {
                result = Decode::failed;
                break;
            }
            if (next < 4096) {
                position[next] = static_cast<uint32_t>(i);
                length[next] = 1;
                ++next;
            }
            output.bytes[i++] = static_cast<uint8_t>(code);
        } else if (code < next) {
            const uint32_t from = position[code];
            const uint32_t count = length[code];
            const size_t room = total - i < size_t(count) + 1 ? total - i : size_t(count) + 1;
            if (!output.reserve(i, room)) {
                result = Decode::failed;
                break;
            }
            if (next < 4096) {
                position[next] = static_cast<uint32_t>(i);
                length[next] = count + 1;
                ++next;
            }
            // The string ends where the following code's output began, at or
            // before i, so the copy never overlaps. Short strings go in
            // 8-byte words: words reaching past the string copy only filler,
            // which later codes overwrite or the caller clears.
            uint8_t* out = output.bytes;
            if (room == size_t(count) + 1) {
                if (count <= 16 && i + 16 <= output.physical) {
                    uint64_t word;
                    std::memcpy(&word, out + from, 8);
                    std::memcpy(out + i, &word, 8);
                    if (count > 8) {
                        std::memcpy(&word, out + from + 8, 8);
                        std::memcpy(out + i + 8, &word, 8);
                    }
                } else {
                    std::memcpy(out + i, out + from, count);
                }
                out[i + count] = out[from + count];
            } else {
                std::memcpy(out + i, out + from, room);
            }
            i += room;
        } else {
            break;   // not defined yet: the data ends here
        }
        if (i >= total) break;   // full: what follows is stepped over
        if (next > (1u << width) && width < 12) ++width;
    }
    std::free(position);
    std::free(length);
    *decoded = i;
    if (result == Decode::short_read) return result;
    if (at_terminator) return Decode::ok;
    if (!source.skip(static_cast<size_t>(block_left))) return Decode::short_read;
    return skip_image_data(source, result);
}

// Turns `decoded` pixels packed from offset 0 in file order (top row first,
// rows of width bytes) into bottom-up rows of stride bytes in the same area,
// in place. The area was zero beyond the decoded pixels and their slack;
// every byte that is no pixel ends zero.
void arrange_rows(uint8_t* area, size_t area_bytes, size_t width, size_t height, size_t stride, size_t decoded) {
    if (decoded == 0) return;
    std::memset(area + decoded, 0, area_bytes - decoded < Output::kSlack ? area_bytes - decoded : Output::kSlack);
    const size_t rows = (decoded + width - 1) / width;
    // Reverse the decoded rows: packed row k becomes image row rows - 1 - k.
    uint8_t chunk[256];
    for (size_t a = 0, b = rows - 1; a < b; ++a, --b) {
        for (size_t x = 0; x < width; x += sizeof chunk) {
            const size_t n = width - x < sizeof chunk ? width - x : sizeof chunk;
            std::memcpy(chunk, area + a * width + x, n);
            std::memcpy(area + a * width + x, area + b * width + x, n);
            std::memcpy(area + b * width + x, chunk, n);
        }
    }
    // Spread them to memory rows height - rows + k, from the highest down:
    // each target lies at or above its source and above every lower source.
    const size_t first = height - rows;
    for (size_t k = rows; k-- > 0;) {
        uint8_t* target = area + (first + k) * stride;
        std::memmove(target, area + k * width, width);
        std::memset(target + width, 0, stride - width);
    }
    const size_t packed_end = rows * width;
    const size_t targets_begin = first * stride;
    std::memset(area, 0, packed_end < targets_begin ? packed_end : targets_begin);
}

// Decodes the image data into a new block's rows (top row first, or in the
// interlace passes). Rows the data did not reach stay 0. A plain image is
// decoded straight into its pixel area; an interlaced one through a buffer.
Decode decode_image(GifSource& source, BITMAPINFOHEADER* info, bool interlace) {
    const int32_t width = info->biWidth;
    const int32_t height = info->biHeight;
    const size_t stride = static_cast<size_t>(stride_of(width));
    BYTE* bits = reinterpret_cast<BYTE*>(colours_of(info)) + 1024;
    Output output;
    output.total = static_cast<size_t>(width) * static_cast<size_t>(height);
    size_t decoded = 0;
    if (!interlace) {
        output.owned = false;
        output.bytes = bits;
        output.capacity = output.total;
        output.physical = stride * static_cast<size_t>(height);
        Decode result = decode_lzw(source, output, &decoded);
        if (result == Decode::ok)
            arrange_rows(bits, output.physical, static_cast<size_t>(width), static_cast<size_t>(height), stride,
                         decoded);
        return result;
    }
    Decode result = decode_lzw(source, output, &decoded);
    if (result == Decode::ok) {
        static const int kStart[4] = {0, 4, 2, 1};
        static const int kStep[4] = {8, 8, 4, 2};
        size_t done = 0;
        for (int pass = 0; pass < 4 && done < decoded; ++pass) {
            for (int32_t y = kStart[pass]; y < height && done < decoded; y += kStep[pass]) {
                size_t n = decoded - done < static_cast<size_t>(width) ? decoded - done : static_cast<size_t>(width);
                std::memcpy(row_of(info, bits, y), output.bytes + done, n);
                done += n;
            }
        }
    }
    return result;
}

struct ScreenHeader {
    uint32_t width;
    uint32_t height;
    uint8_t packed;
    uint8_t background;
    uint8_t aspect;
};

// The signature and logical screen descriptor; false for what is not a GIF
// or is larger than the engine takes.
bool read_screen(GifSource& source, ScreenHeader* screen) {
    uint8_t header[13];
    if (!source.ok() || !source.read(header, sizeof header)) return false;
    if (std::memcmp(header, "GIF", 3) != 0) return false;
    screen->width = qlrules::GetLE16(header + 6);
    screen->height = qlrules::GetLE16(header + 8);
    screen->packed = header[10];
    screen->background = header[11];
    screen->aspect = header[12];
    return qlrules::ImageSideOk(screen->width) && qlrules::ImageSideOk(screen->height);
}

struct ImageDescriptor {
    uint32_t left;
    uint32_t top;
    int32_t width;
    int32_t height;
    uint8_t packed;
    bool size_ok() const { return qlrules::ImageSideOk(width) && qlrules::ImageSideOk(height); }
};

bool read_descriptor(GifSource& source, ImageDescriptor* image) {
    uint8_t d[9];
    if (!source.read(d, sizeof d)) return false;
    image->left = qlrules::GetLE16(d);
    image->top = qlrules::GetLE16(d + 2);
    image->width = qlrules::GetLE16(d + 4);
    image->height = qlrules::GetLE16(d + 6);
    image->packed = d[8];
    return true;
}

// Images whose data stops early keep zeros past it, so an image may be
// larger than its data can fill; but the images of a file together may
// declare no more pixels than their data can stand for, plus this much.
constexpr uint64_t kPartialImagesPixels = uint64_t(1) << 24;

// The pixels the images of a file may still declare.
struct PixelAllowance {
    uint64_t left = kPartialImagesPixels;
    // Takes an image of `d`'s size whose data is `data_bytes` long; false
    // when the images so far declare more than the file can hold.
    bool take(const ImageDescriptor& d, uint64_t data_bytes) {
        left += lzw_most_pixels(data_bytes);
        const uint64_t pixels = uint64_t(d.width) * d.height;
        if (pixels > left) return false;
        left -= pixels;
        return true;
    }
};

int table_entries(uint8_t packed) { return 1 << ((packed & 7) + 1); }

// Frees what a reading of an animation made so far.
void free_frames(GifFrame** frames, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        _LumoDestroyDIB(frames[i]->dib);
        GlobalFree(frames[i]);
    }
}

}  // namespace
}  // namespace lumo

using namespace lumo;

// The image is made once its size is known: the first image's, or the
// screen's when there is no image. Its table: a new block's, then the global
// table, then the local one over it.
LUMO_API LumoInfo _LumoOpenGIFHandle(HANDLE file) {
    GifSource source(file);
    ScreenHeader screen;
    if (!read_screen(source, &screen)) return nullptr;
    RGBQUAD table[256];
    int global_entries = 0;
    if (screen.packed & 0x80) {
        global_entries = table_entries(screen.packed);
        if (!read_colour_table(source, table, global_entries)) return nullptr;
    }
    auto make_image = [&](int32_t width, int32_t height, const RGBQUAD* local, int local_entries) -> LumoInfo {
        LumoInfo image = _LumoCreateDIB(width, height);
        if (!image) return nullptr;
        std::memcpy(colours_of(image), table, static_cast<size_t>(global_entries) * sizeof(RGBQUAD));
        if (local) std::memcpy(colours_of(image), local, static_cast<size_t>(local_entries) * sizeof(RGBQUAD));
        return image;
    };
    // Look for the first image; extensions are stepped over.
    for (;;) {
        int block = source.get();
        if (block < 0 || block == 0x3B)
            return make_image(static_cast<int32_t>(screen.width), static_cast<int32_t>(screen.height), nullptr, 0);
        if (block == 0x2C) break;
        if (block == 0x21 && (source.get() < 0 || !source.skip_sub_blocks()))
            return make_image(static_cast<int32_t>(screen.width), static_cast<int32_t>(screen.height), nullptr, 0);
    }
    ImageDescriptor descriptor;
    if (!read_descriptor(source, &descriptor) || !descriptor.size_ok()) return nullptr;
    RGBQUAD local[256];
    const bool has_local = (descriptor.packed & 0x80) != 0;
    const int local_entries = table_entries(descriptor.packed);
    if (has_local && !read_colour_table(source, local, local_entries)) return nullptr;
    uint64_t data_bytes = 0;
    if (!source.measure_sub_blocks(1, &data_bytes)) return nullptr;
    if (PixelAllowance allowance; !allowance.take(descriptor, data_bytes)) {
        warn_read_failed();
        return nullptr;
    }
    LumoInfo image = make_image(descriptor.width, descriptor.height, has_local ? local : nullptr, local_entries);
    if (!image) return nullptr;
    if (decode_image(source, image, (descriptor.packed & 0x40) != 0) != Decode::ok) {
        _LumoDestroyDIB(image);
        return nullptr;
    }
    return image;
}

LUMO_API LumoInfo _LumoOpenGIF(LPCSTR path) {
    if (!path) return nullptr;
    HANDLE file = CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    LumoInfo image = _LumoOpenGIFHandle(file);
    CloseHandle(file);
    return image;
}

LUMO_API int32_t _LumoOpenGIFHandleEx(HANDLE file, GifAnimation* animation) {
    if (!animation) return 0;
    GifSource source(file);
    ScreenHeader screen;
    if (!read_screen(source, &screen)) return 0;

    GifAnimation result;
    std::memset(&result, 0, sizeof result);
    result.width = screen.width;
    result.height = screen.height;
    result.background_index = screen.background;
    result.aspect = screen.aspect;
    result.bits_per_pixel = static_cast<uint32_t>((screen.packed & 7) + 1);
    if (screen.packed & 0x80) {
        result.palette = static_cast<RGBQUAD*>(GlobalAlloc(GPTR, 1024));
        if (!result.palette || !read_colour_table(source, result.palette, table_entries(screen.packed))) {
            GlobalFree(result.palette);
            return 0;
        }
    }

    PixelAllowance allowance;
    GifFrame** list = nullptr;   // frames read so far (malloc, grown by doubling)
    uint32_t count = 0;
    uint32_t capacity = 0;
    bool out_of_memory = false;
    bool control_waiting = false;
    uint8_t control[4] = {0, 0, 0, 0};   // packed, delay (2 bytes), transparent index

    for (bool done = false; !done && !out_of_memory;) {
        int block = source.get();
        if (block < 0 || block == 0x3B) break;
        if (block == 0x21) {
            int label = source.get();
            int first = source.get();
            if (label < 0 || first < 0) break;
            bool ok = true;
            if (first == 0) {
                // An extension without data.
            } else if (label == 0xF9 && first == 4) {
                ok = source.read(control, 4) && source.skip_sub_blocks();
                control_waiting = ok;
            } else if (label == 0xFE) {
                ok = source.read(result.comment, static_cast<size_t>(first));
                result.comment[ok ? first : 0] = 0;
                ok = ok && source.skip_sub_blocks();
            } else if (label == 0xFF && first == 11) {
                char id[11];
                ok = source.read(id, sizeof id);
                if (ok) {
                    std::memcpy(result.app_id, id, 8);
                    std::memcpy(result.app_auth, id + 8, 3);
                    if (std::memcmp(id, "NETSCAPE2.0", 11) == 0) {
                        int sub = source.get();
                        uint8_t loop[3];
                        if (sub < 0) {
                            ok = false;
                        } else if (sub == 3) {
                            ok = source.read(loop, 3) && source.skip_sub_blocks();
                            if (ok) result.loop_count = qlrules::GetLE16(loop + 1);
                        } else if (sub != 0) {
                            ok = source.skip(static_cast<size_t>(sub)) && source.skip_sub_blocks();
                        }
                    } else {
                        ok = source.skip_sub_blocks();
                    }
                }
            } else {
                ok = source.skip(static_cast<size_t>(first)) && source.skip_sub_blocks();
            }
            if (!ok) break;
            continue;
        }
        if (block != 0x2C) continue;

        ImageDescriptor descriptor;
        if (!read_descriptor(source, &descriptor)) break;
        RGBQUAD local[256];
        const bool has_local = (descriptor.packed & 0x80) != 0;
        const int local_entries = table_entries(descriptor.packed);
        if (has_local && !read_colour_table(source, local, local_entries)) break;

        // Every frame needs its own LZW data: frames that together declare
        // more than their data can fill refuse the file before memory is
        // taken for them. (A frame whose data the file ends inside of is
        // dropped and ends the reading, as its decoding would.)
        uint64_t data_bytes = 0;
        if (!source.measure_sub_blocks(1, &data_bytes)) break;
        if (descriptor.size_ok() && !allowance.take(descriptor, data_bytes)) {
            warn_read_failed();
            free_frames(list, count);
            std::free(list);
            GlobalFree(result.palette);
            return 0;
        }
        GifFrame* frame = nullptr;
        LumoInfo image = nullptr;
        if (descriptor.size_ok()) {
            frame = static_cast<GifFrame*>(GlobalAlloc(GPTR, sizeof(GifFrame)));
            if (frame) image = _LumoCreateDIB(descriptor.width, descriptor.height);
        }
        if (!image) {
            // Dropped frame: its data is stepped over, never parsed as blocks.
            GlobalFree(frame);
            if (source.get() < 0 || !source.skip_sub_blocks()) break;
            continue;
        }
        if (has_local)
            std::memcpy(colours_of(image), local, static_cast<size_t>(local_entries) * sizeof(RGBQUAD));
        else if (result.palette)
            std::memcpy(colours_of(image), result.palette, 1024);

        const bool interlaced = (descriptor.packed & 0x40) != 0;
        Decode decoded = decode_image(source, image, interlaced);
        if (decoded != Decode::ok) {
            _LumoDestroyDIB(image);
            GlobalFree(frame);
            if (decoded == Decode::short_read) done = true;
            continue;
        }
        if (interlaced) result.interlace = 1;
        frame->dib = image;
        frame->bits = reinterpret_cast<BYTE*>(colours_of(image)) + 1024;
        frame->left = descriptor.left;
        frame->top = descriptor.top;
        frame->transparent_index = -1;
        if (control_waiting) {
            if (control[0] & 1) frame->transparent_index = control[3];
            frame->user_input = (control[0] >> 1) & 1;
            frame->disposal = (control[0] >> 2) & 7;
            frame->delay = qlrules::GetLE16(control + 1);
            control_waiting = false;
        }
        if (count == capacity) {
            uint32_t grown = capacity ? capacity * 2 : 16;
            auto* bigger = static_cast<GifFrame**>(std::realloc(list, grown * sizeof(GifFrame*)));
            if (!bigger) {
                _LumoDestroyDIB(image);
                GlobalFree(frame);
                out_of_memory = true;
                break;
            }
            list = bigger;
            capacity = grown;
        }
        list[count++] = frame;
    }

    if (!out_of_memory) {
        result.frames = static_cast<GifFrame**>(GlobalAlloc(GPTR, (count ? count : 1) * sizeof(GifFrame*)));
        out_of_memory = !result.frames;
    }
    if (!out_of_memory && !result.palette && count > 0) {
        result.palette = static_cast<RGBQUAD*>(GlobalAlloc(GMEM_FIXED, 1024));
        if (result.palette) std::memcpy(result.palette, colours_of(list[0]->dib), 1024);
        out_of_memory = !result.palette;
    }
    if (out_of_memory) {
        free_frames(list, count);
        std::free(list);
        GlobalFree(result.frames);
        GlobalFree(result.palette);
        return 0;
    }
    if (count > 0) std::memcpy(result.frames, list, count * sizeof(GifFrame*));
    std::free(list);
    result.frame_count = count;
    *animation = result;
    return 1;
}

LUMO_API int32_t _LumoOpenGIFEx(LPCSTR path, GifAnimation* animation) {
    if (!path) return 0;
    HANDLE file = CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;
    int32_t result = _LumoOpenGIFHandleEx(file, animation);
    CloseHandle(file);
    return result;
}
