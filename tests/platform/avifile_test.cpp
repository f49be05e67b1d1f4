// The AVI file functions and their writer: a tiny two-frame file checked
// field by field, padding of odd frames, calls out of order refused, and
// failed files (a write that fails, a file that would pass its largest size)
// leaving the old file and no temporary file behind.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "avi_writer.h"
#include "qlwin.h"
#include "qlwin/vfw.h"
#include "testutil.h"

namespace {

// Reads four bytes, lowest first, as RIFF files store numbers. The casts keep the shift by 24 out
// of signed int. There is no bounds check, so tests assert the file size before they read at fixed
// offsets.
uint32_t at32(const std::vector<uint8_t>& f, size_t i) {
    return f[i] | uint32_t(f[i + 1]) << 8 | uint32_t(f[i + 2]) << 16 | uint32_t(f[i + 3]) << 24;
}
uint32_t at16(const std::vector<uint8_t>& f, size_t i) { return f[i] | uint32_t(f[i + 1]) << 8; }
// Needs a string of at least four characters; shorter names are filled with spaces, as in "AVI ".
uint32_t tag(const char* t) { return mmioFOURCC(t[0], t[1], t[2], t[3]); }

// A 3 x 2 8-bit header with a colour table of 256 distinct entries.
std::vector<uint8_t> bitmap_format(int32_t width, int32_t height) {
    // A 40-byte header and 256 entries of 4 bytes make 1064 bytes, the size the strf chunk must
    // later show.
    std::vector<uint8_t> f(40 + 1024, 0);
    BITMAPINFOHEADER h{};
    h.biSize = 40;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = 8;
    h.biClrUsed = 256;
    std::memcpy(f.data(), &h, sizeof h);
    for (int i = 0; i < 256; ++i) {
        // Each entry is stored as blue, green, red and a fourth byte that stays 0. Blue equals the
        // index, so a shifted or shortened table cannot compare equal.
        f[40 + 4 * i] = static_cast<uint8_t>(i);
        f[41 + 4 * i] = static_cast<uint8_t>(255 - i);
        f[42 + 4 * i] = static_cast<uint8_t>(i ^ 0x5A);
    }
    return f;
}

AVISTREAMINFOA video_info(DWORD rate, LONG width, LONG height, const char* name) {
    AVISTREAMINFOA info{};
    info.fccType = streamtypeVIDEO;
    info.fccHandler = mmioFOURCC('D', 'I', 'B', ' ');
    // Rate divided by scale gives the frames a second, so with a scale of 1 the rate is the frame
    // rate itself.
    info.dwScale = 1;
    info.dwRate = rate;
    info.dwQuality = 0xFFFFFFFFu;
    info.rcFrame = RECT{0, 0, width, height};
    // snprintf cuts a name that is too long and always ends it with a zero byte. An empty name
    // leaves the field all zero.
    std::snprintf(info.szName, sizeof info.szName, "%s", name);
    return info;
}

// The names in a folder, to find temporary files left behind.
std::vector<std::string> names_in(const std::string& folder) {
    std::vector<std::string> names;
    // The order of a directory listing is not fixed, so comparing the result with a list is
    // reliable only for a single expected name, as the tests here do.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    return names;
}

// Opens a file with its video stream; the caller releases both.
struct Video {
    PAVIFILE file = nullptr;
    PAVISTREAM stream = nullptr;
    // Both start at -1, which is not AVIERR_OK, so a stream that was never asked for cannot pass
    // as created.
    HRESULT opened = -1, created = -1;
    Video(const std::string& path, const AVISTREAMINFOA& info) {
        opened = AVIFileOpenA(&file, path.c_str(), OF_CREATE | OF_WRITE | OF_SHARE_DENY_NONE, nullptr);
        // The stream is requested only from a file that did open; otherwise `created` keeps its -1
        // and `stream` its null.
        if (opened == AVIERR_OK) created = AVIFileCreateStreamA(file, &stream, &info);
    }
    // Lets go of the stream first and then the file, whose release finishes the writing and gives
    // the result: 0 for a good file. The pointers are cleared on the way, so a second call does
    // nothing and returns 0.
    ULONG release() {
        if (stream) AVIStreamRelease(stream);
        stream = nullptr;
        const ULONG result = file ? AVIFileRelease(file) : 0;
        file = nullptr;
        return result;
    }
};

TEST(AviFile, TwoFramesFieldByField) {
    qltest::ScratchDir dir;
    const std::string path = dir.file("a.avi");
    const std::vector<uint8_t> format = bitmap_format(3, 2);
    // Rows of three pixels are padded to four bytes, so two rows make a frame of 8 bytes.
    const uint8_t frame0[8] = {1, 2, 3, 0, 4, 5, 6, 0}, frame1[8] = {7, 8, 9, 0, 10, 11, 12, 0};
    AVIFileInit();
    // The name has five bytes above 0x7F, which must reach the file unchanged. With its final zero
    // it takes 6 bytes, already an even size.
    Video v(path, video_info(15, 3, 2, "\xCB\xDE\xC3\xDE\xB5"));
    ASSERT_EQ(v.opened, AVIERR_OK);
    ASSERT_EQ(v.created, AVIERR_OK);
    ASSERT_EQ(AVIStreamSetFormat(v.stream, 0, format.data(), static_cast<LONG>(format.size())), AVIERR_OK);
    // Starting at -1 shows that the call really stores both counts. The second write passes null
    // for them, which is allowed.
    LONG samples = -1, bytes = -1;
    ASSERT_EQ(AVIStreamWrite(v.stream, 0, 1, frame0, 8, AVIIF_KEYFRAME, &samples, &bytes), AVIERR_OK);
    EXPECT_EQ(samples, 1);
    EXPECT_EQ(bytes, 8);
    ASSERT_EQ(AVIStreamWrite(v.stream, 1, 1, frame1, 8, AVIIF_KEYFRAME, nullptr, nullptr), AVIERR_OK);
    EXPECT_FALSE(qltest::file_exists(path)) << "the file appears only when it is finished";
    // The file must be released before it is read: only then is it completed and given its final
    // name.
    EXPECT_EQ(v.release(), 0u);
    AVIFileExit();

    const std::vector<uint8_t> f = qltest::read_file(path);
    // The sum is 12 for the RIFF header, 8 + 1230 for hdrl, 8 + 36 for movi and 8 + 32 for idx1.
    // The RIFF size field leaves out its own first 8 bytes and so holds 1326.
    ASSERT_EQ(f.size(), 1334u);
    // Each list size counts its 4-byte type and the chunks with their 8-byte headers: strl is 4 +
    // 64 + 1072 + 14 = 1154, and hdrl is 4 + 64 + 1162 = 1230. Bytes a second are 15 x 8 = 120.
    // Index offsets count from the word movi: 1262 - 1258 = 4 and 1278 - 1258 = 20.
    struct Field {
        const char* name;
        size_t at;
        uint32_t value;
        // Width of the field, 2 or 4. The frame rectangle, priority and language are 16 bits wide
        // in the file.
        int bytes;
    } fields[] = {
        {"RIFF", 0, tag("RIFF"), 4},
        {"RIFF size", 4, 1326, 4},
        {"form", 8, tag("AVI "), 4},
        {"LIST", 12, tag("LIST"), 4},
        {"hdrl size", 16, 1230, 4},
        {"hdrl", 20, tag("hdrl"), 4},
        {"avih", 24, tag("avih"), 4},
        {"avih size", 28, 56, 4},
        {"microseconds a frame", 32, 66667, 4},
        {"bytes a second", 36, 120, 4},
        {"padding", 40, 0, 4},
        {"flags: has index", 44, 0x10, 4},
        {"total frames", 48, 2, 4},
        {"initial frames", 52, 0, 4},
        {"streams", 56, 1, 4},
        {"suggested buffer", 60, 8, 4},
        {"width", 64, 3, 4},
        {"height", 68, 2, 4},
        {"reserved", 72, 0, 4},
        {"reserved 4", 84, 0, 4},
        {"strl LIST", 88, tag("LIST"), 4},
        {"strl size", 92, 1154, 4},
        {"strl", 96, tag("strl"), 4},
        {"strh", 100, tag("strh"), 4},
        {"strh size", 104, 56, 4},
        {"type", 108, tag("vids"), 4},
        {"handler", 112, tag("DIB "), 4},
        {"stream flags", 116, 0, 4},
        {"priority", 120, 0, 2},
        {"language", 122, 0, 2},
        {"stream initial frames", 124, 0, 4},
        {"scale", 128, 1, 4},
        {"rate", 132, 15, 4},
        {"start", 136, 0, 4},
        {"length", 140, 2, 4},
        {"stream suggested buffer", 144, 8, 4},
        {"quality", 148, 0xFFFFFFFFu, 4},
        {"sample size", 152, 0, 4},
        {"frame left", 156, 0, 2},
        {"frame top", 158, 0, 2},
        {"frame right", 160, 3, 2},
        {"frame bottom", 162, 2, 2},
        {"strf", 164, tag("strf"), 4},
        {"strf size", 168, 1064, 4},
        {"strn", 1236, tag("strn"), 4},
        {"strn size", 1240, 6, 4},
        {"movi LIST", 1250, tag("LIST"), 4},
        {"movi size", 1254, 36, 4},
        {"movi", 1258, tag("movi"), 4},
        {"frame 0", 1262, tag("00db"), 4},
        {"frame 0 size", 1266, 8, 4},
        {"frame 1", 1278, tag("00db"), 4},
        {"frame 1 size", 1282, 8, 4},
        {"idx1", 1294, tag("idx1"), 4},
        {"idx1 size", 1298, 32, 4},
        {"entry 0", 1302, tag("00db"), 4},
        {"entry 0 flags", 1306, AVIIF_KEYFRAME, 4},
        {"entry 0 offset from movi", 1310, 4, 4},
        {"entry 0 size", 1314, 8, 4},
        {"entry 1", 1318, tag("00db"), 4},
        {"entry 1 flags", 1322, AVIIF_KEYFRAME, 4},
        {"entry 1 offset from movi", 1326, 20, 4},
        {"entry 1 size", 1330, 8, 4},
    };
    for (const Field& field : fields) {
        SCOPED_TRACE(field.name);
        EXPECT_EQ(field.bytes == 2 ? at16(f, field.at) : at32(f, field.at), field.value);
    }
    // The strf data starts at 172, behind the chunk's 8-byte header, and its 1064 bytes end at
    // 1236, where strn begins.
    EXPECT_EQ(std::vector<uint8_t>(f.begin() + 172, f.begin() + 1236), format) << "the header and its palette";
    EXPECT_EQ(std::vector<uint8_t>(f.begin() + 1244, f.begin() + 1250),
              (std::vector<uint8_t>{0xCB, 0xDE, 0xC3, 0xDE, 0xB5, 0}));
    EXPECT_EQ(std::vector<uint8_t>(f.begin() + 1270, f.begin() + 1278), std::vector<uint8_t>(frame0, frame0 + 8));
    EXPECT_EQ(std::vector<uint8_t>(f.begin() + 1286, f.begin() + 1294), std::vector<uint8_t>(frame1, frame1 + 8));
    // One name in the folder means that the temporary file was renamed or removed.
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"a.avi"});
}

// An odd frame is padded to an even size; the index keeps its true size and
// the next chunk starts on an even offset. A nameless stream has no strn.
TEST(AviFile, OddFramesArePadded) {
    qltest::ScratchDir dir;
    const std::string path = dir.file("a.avi");
    const std::vector<uint8_t> format = bitmap_format(3, 1);
    // The writer takes the byte count it is given and does not insist on padded rows, which makes
    // an odd chunk possible.
    const uint8_t frame[3] = {9, 8, 7};
    Video v(path, video_info(30, 3, 1, ""));
    ASSERT_EQ(v.created, AVIERR_OK);
    ASSERT_EQ(AVIStreamSetFormat(v.stream, 0, format.data(), static_cast<LONG>(format.size())), AVIERR_OK);
    ASSERT_EQ(AVIStreamWrite(v.stream, 0, 1, frame, 3, AVIIF_KEYFRAME, nullptr, nullptr), AVIERR_OK);
    ASSERT_EQ(AVIStreamWrite(v.stream, 1, 1, frame, 3, 0, nullptr, nullptr), AVIERR_OK);
    ASSERT_EQ(v.release(), 0u);
    const std::vector<uint8_t> f = qltest::read_file(path);
    const size_t movi = 1236;  // no strn: the movi list follows the format
    // The movi header takes 12 bytes, each frame 8 + 3 + 1 = 12, the index header 8 and its two
    // entries 16 each, so the file has 1312 bytes.
    ASSERT_EQ(f.size(), movi + 12 + 2 * 12 + 8 + 32);
    EXPECT_EQ(at32(f, movi), tag("LIST"));
    EXPECT_EQ(at32(f, movi + 4), 4u + 2 * 12);
    // The chunk header keeps the true size 3, though four bytes are stored. A reader has to round
    // up to find the next chunk, which starts at movi + 24.
    EXPECT_EQ(at32(f, movi + 12 + 4), 3u);
    EXPECT_EQ(f[movi + 12 + 8 + 3], 0) << "pad byte";
    EXPECT_EQ(at32(f, movi + 24), tag("00db"));
    const size_t idx1 = movi + 12 + 24;
    EXPECT_EQ(at32(f, idx1), tag("idx1"));
    // An index entry is four 32-bit values: tag, flags, offset and size. The first starts at idx1
    // + 8 and the second 16 bytes later, at idx1 + 24.
    EXPECT_EQ(at32(f, idx1 + 8 + 4), AVIIF_KEYFRAME);
    EXPECT_EQ(at32(f, idx1 + 8 + 12), 3u);
    EXPECT_EQ(at32(f, idx1 + 24 + 4), 0u) << "a frame written without the key-frame flag";
    // The first chunk lies at offset 4 and takes 12 bytes with its padding, so the second is at
    // 16. Without the pad byte it would be 15.
    EXPECT_EQ(at32(f, idx1 + 24 + 8), 16u);
    // One million divided by 30 is rounded down here, while 15 a second gave 66667 from 66666.67:
    // the value goes to the nearest whole number.
    EXPECT_EQ(at32(f, 32), 33333u) << "microseconds a frame at 30 a second";
}

// Calls the writer cannot serve are refused with their codes.
TEST(AviFile, CallsOutOfOrderAreRefused) {
    qltest::ScratchDir dir;
    const std::vector<uint8_t> format = bitmap_format(4, 1);
    const uint8_t frame[4] = {};
    PAVIFILE file = nullptr;
    // A file can be opened for writing only. The pointer must stay null after a refusal, so that
    // no caller takes it for a usable file.
    EXPECT_EQ(AVIFileOpenA(&file, dir.file("r.avi").c_str(), OF_READ, nullptr), AVIERR_UNSUPPORTED);
    EXPECT_EQ(file, nullptr);
    // The folder does not exist, so nothing can be created in it and the failure shows at once,
    // not at release.
    EXPECT_EQ(AVIFileOpenA(&file, dir.file("missing/a.avi").c_str(), OF_CREATE | OF_WRITE, nullptr), AVIERR_FILEOPEN);

    Video v(dir.file("a.avi"), video_info(15, 4, 1, "x"));
    ASSERT_EQ(v.created, AVIERR_OK);
    PAVISTREAM second = nullptr;
    const AVISTREAMINFOA video = video_info(15, 4, 1, "y");
    AVISTREAMINFOA audio = video;
    audio.fccType = mmioFOURCC('a', 'u', 'd', 's');
    EXPECT_EQ(AVIFileCreateStreamA(v.file, &second, &video), AVIERR_UNSUPPORTED) << "one stream a file";
    EXPECT_EQ(AVIFileCreateStreamA(v.file, &second, &audio), AVIERR_UNSUPPORTED);
    EXPECT_EQ(AVIStreamWrite(v.stream, 0, 1, frame, 4, AVIIF_KEYFRAME, nullptr, nullptr), AVIERR_BADFORMAT)
        << "a frame before the format";
    // The length 39 is one byte short of the 40-byte BITMAPINFOHEADER.
    EXPECT_EQ(AVIStreamSetFormat(v.stream, 0, format.data(), 39), AVIERR_BADFORMAT) << "shorter than a header";
    EXPECT_EQ(AVIStreamSetFormat(v.stream, 1, format.data(), 1064), AVIERR_BADPARAM) << "a format at frame 1";
    ASSERT_EQ(AVIStreamSetFormat(v.stream, 0, format.data(), 1064), AVIERR_OK);
    // Frames must come in order without gaps. None has been written yet, so the only position
    // accepted is 0.
    EXPECT_EQ(AVIStreamWrite(v.stream, 1, 1, frame, 4, AVIIF_KEYFRAME, nullptr, nullptr), AVIERR_BADPARAM)
        << "a gap before the frame";
    EXPECT_EQ(AVIStreamWrite(v.stream, 0, 1, nullptr, 4, AVIIF_KEYFRAME, nullptr, nullptr), AVIERR_BADPARAM);
    ASSERT_EQ(AVIStreamWrite(v.stream, 0, 1, frame, 4, AVIIF_KEYFRAME, nullptr, nullptr), AVIERR_OK);
    // The format is fixed once a frame has been accepted, even if the same bytes are given again.
    EXPECT_EQ(AVIStreamSetFormat(v.stream, 0, format.data(), 1064), AVIERR_UNSUPPORTED) << "after a frame";

    // release() clears the members of Video, so the old handles are kept here to be used once more
    // afterwards.
    PAVISTREAM stale_stream = v.stream;
    PAVIFILE stale_file = v.file;
    EXPECT_EQ(v.release(), 0u) << "the refusals above do not spoil the file";
    EXPECT_EQ(AVIStreamWrite(stale_stream, 1, 1, frame, 4, 0, nullptr, nullptr), AVIERR_BADHANDLE);
    // The release functions return a ULONG, so the error code is cast to compare it with the
    // result. A released handle is recognised and refused, not released a second time.
    EXPECT_EQ(AVIStreamRelease(stale_stream), static_cast<ULONG>(AVIERR_BADHANDLE));
    EXPECT_EQ(AVIFileRelease(stale_file), static_cast<ULONG>(AVIERR_BADHANDLE));
    // Offset 48 holds the total number of frames: only the one accepted frame counts, not the
    // refused attempts.
    EXPECT_EQ(at32(qltest::read_file(dir.file("a.avi")), 48), 1u);
}

// A write that fails spoils the file: its release fails, the old file stays
// and no temporary file is left.
TEST(AviFile, FailedWriteKeepsTheOldFile) {
    qltest::ScratchDir dir;
    const std::string path = dir.file("a.avi");
    const std::vector<uint8_t> old(100, 0x5A);
    ASSERT_TRUE(qltest::write_file(path, old));
    const std::vector<uint8_t> format = bitmap_format(64, 64);
    const std::vector<uint8_t> frame(64 * 64, 3);
    // Both results start at the values of success. A failed ASSERT inside the lambda leaves only
    // the lambda, and the checks after it then fail as well.
    ULONG released = 0;
    HRESULT second = AVIERR_OK;
    // The limit is 5596 bytes. Headers and the first frame of 8 + 4096 bytes fit below it, while
    // the second frame would need over 9400, so exactly the second write fails.
    ASSERT_TRUE(qltest::with_file_size_limit(1400 + 4096 + 100, [&] {
        Video v(path, video_info(15, 64, 64, "x"));
        ASSERT_EQ(v.created, AVIERR_OK);
        ASSERT_EQ(AVIStreamSetFormat(v.stream, 0, format.data(), 1064), AVIERR_OK);
        EXPECT_EQ(AVIStreamWrite(v.stream, 0, 1, frame.data(), 4096, AVIIF_KEYFRAME, nullptr, nullptr), AVIERR_OK);
        second = AVIStreamWrite(v.stream, 1, 1, frame.data(), 4096, AVIIF_KEYFRAME, nullptr, nullptr);
        // The release belongs inside the limit, so that the failed file is also closed and cleaned
        // up under it.
        released = v.release();
    }));
    EXPECT_EQ(second, AVIERR_FILEWRITE);
    EXPECT_NE(released, 0u);
    // The new data went to a temporary file, so the hundred old bytes are still complete.
    EXPECT_EQ(qltest::read_file(path), old);
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"a.avi"});
}

// The writer refuses a frame that would take the file past its largest size
// before writing it; a file of exactly that size is written.
TEST(AviWriter, LargestSizeCheckedBeforeWriting) {
    const std::vector<uint8_t> format = bitmap_format(4, 2);
    const std::vector<uint8_t> frame(8, 1);
    ql::AviVideoStream stream;
    stream.rate = 15;
    // Headers 1250 bytes (no name), a frame chunk 16, the index 8 + 16.
    const uint64_t one_frame_file = 1236 + 12 + 16 + 8 + 16;
    // A file with one frame has 1236 + 12 + 16 + 8 + 16 = 1288 bytes. A second frame adds 16 for
    // its chunk and 16 for its index entry, so 1320 is an exact fit and 1319 is refused. The index
    // must therefore be counted before it is written.
    struct Case {
        const char* name;
        uint64_t largest;
        HRESULT second;  // writing a second frame
        bool finished;
    } cases[] = {
        {"room for both", one_frame_file + 32, AVIERR_OK, true},
        {"one byte short of the second", one_frame_file + 31, AVIERR_FILEWRITE, false},
        {"4 GB", ql::AviWriter::kLargestFile, AVIERR_OK, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qltest::ScratchDir dir;
        const std::string path = dir.file("a.avi");
        // An older file of three bytes lies in the way: a finished file replaces it and a refused
        // one leaves it alone.
        ASSERT_TRUE(qltest::write_file(path, {1, 2, 3}));
        ql::AviWriter writer(c.largest);
        ASSERT_EQ(writer.open(path.c_str()), AVIERR_OK);
        writer.set_stream(stream);
        ASSERT_EQ(writer.set_format(format.data(), format.size()), AVIERR_OK);
        ASSERT_EQ(writer.write_frame(frame.data(), 8, AVIIF_KEYFRAME), AVIERR_OK);
        EXPECT_EQ(writer.write_frame(frame.data(), 8, AVIIF_KEYFRAME), c.second);
        EXPECT_EQ(writer.frames(), c.second == AVIERR_OK ? 2u : 1u);
        if (!c.finished) {  // a spoilt file takes no more frames, not even small ones
            // An empty frame would need only 8 + 16 = 24 bytes and would fit in the 31 that are
            // left. The refusal therefore comes from the earlier failure and not from the size.
            EXPECT_EQ(writer.write_frame(frame.data(), 0, AVIIF_KEYFRAME), AVIERR_FILEWRITE);
            EXPECT_EQ(writer.frames(), 1u);
        }
        // finish() repeats the outcome: after a refused frame it returns false, although the first
        // frame was written well.
        EXPECT_EQ(writer.finish(), c.finished);
        const std::vector<uint8_t> f = qltest::read_file(path);
        if (c.finished) {
            ASSERT_EQ(f.size(), one_frame_file + 32);
            // The size in the RIFF header must match the real length, less the 8 bytes of tag and
            // size.
            EXPECT_EQ(at32(f, 4) + 8, f.size());
        } else {
            EXPECT_EQ(f, (std::vector<uint8_t>{1, 2, 3}));
        }
        EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"a.avi"});
    }
}

// With the real limit: a frame whose size would take the file past 4 GB is
// refused by its size alone, before anything is read or written.
TEST(AviWriter, FileNeverPassesFourGigabytes) {
    qltest::ScratchDir dir;
    const std::vector<uint8_t> format = bitmap_format(4, 1);
    const std::vector<uint8_t> frame(4, 1);
    ql::AviWriter writer(ql::AviWriter::kLargestFile);
    ASSERT_EQ(writer.open(dir.file("a.avi").c_str()), AVIERR_OK);
    ASSERT_EQ(writer.set_format(format.data(), format.size()), AVIERR_OK);
    ASSERT_EQ(writer.write_frame(frame.data(), 4, AVIIF_KEYFRAME), AVIERR_OK);
    // The buffer holds 4 bytes, so reading the claimed size would run far past its end; the check
    // has to come first. The sum needs more than 32 bits: 0xFFFFFFF0 + 1288 would wrap to 1272 and
    // look small.
    EXPECT_EQ(writer.write_frame(frame.data(), 0xFFFFFFF0u, AVIIF_KEYFRAME), AVIERR_FILEWRITE);
    EXPECT_FALSE(writer.finish());
    // No file existed before, so after the failure there must be none under this name either.
    EXPECT_FALSE(qltest::file_exists(dir.file("a.avi")));
}

}  // namespace
