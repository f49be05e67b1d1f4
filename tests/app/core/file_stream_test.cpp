/*
 * Exercises file streams, and the filter that forwards calls to them, on real files in scratch
 * folders and on an in-memory stream with limited room. A filter owns the stream it holds and
 * deletes it when another is attached, so the tests hand over new streams and don't free them.
 * Reading and read-write access work on the file itself, while a save reaches the target only
 * through Close. The save tests therefore check both the content of the file and the number of
 * entries in its folder.
 */
#include "core/io/file_stream.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <string>
#include <vector>

#include "core_support.h"
#include "memory_stream.h"
#include "testutil.h"

namespace {

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Counts the names in a folder without the two dot entries. A folder that can't be opened counts
// as 0.
size_t EntriesIn(const std::string& dir) {
    size_t n = 0;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") ++n;
        closedir(d);
    }
    return n;
}

TEST(FileStream, ReadBytesTellAndEnd) {
    qltest::ScratchDir dir;
    const std::string path = dir.file("ten.bin");
    ASSERT_TRUE(qltest::write_file(path, Bytes("0123456789")));
    // The calls go through a filter, so its forwarding is tested along with the file stream.
    StreamFilter filter(NewFileStream());
    ASSERT_EQ(filter.Open(path.c_str(), STREAM_READ), 1);
    EXPECT_EQ(filter.Size(), 10u);
    std::string got;
    for (int i = 0; i < 10; ++i) got += char(filter.ReadByte());
    EXPECT_EQ(got, "0123456789");
    EXPECT_EQ(filter.Tell(), 10u);
    EXPECT_EQ(filter.ReadByte(), 0);   // end of file: 0, position stays
    EXPECT_EQ(filter.Tell(), 10u);
    uint8_t buffer[8];
    EXPECT_EQ(filter.Read(buffer, 8), 0u);   // short read reports what it got
    EXPECT_EQ(filter.Seek(3, STREAM_SEEK_BEGIN), 1);
    // From position 3 only bytes 3 to 9 are left, so a request for 8 returns 7.
    EXPECT_EQ(filter.Read(buffer, 8), 7u);
    EXPECT_EQ(filter.Seek(0, STREAM_SEEK_END), 1);
    EXPECT_EQ(filter.Tell(), 10u);
    // The target would be 10 - 20 = -10. The refused seek leaves the position at 10.
    EXPECT_EQ(filter.Seek(-20, STREAM_SEEK_CURRENT), 0);   // before the start: refused
    EXPECT_EQ(filter.Tell(), 10u);
    EXPECT_EQ(filter.Close(), 1);
    EXPECT_EQ(filter.Close(), 0);   // not open
}

TEST(FileStream, OpenModesAndMissingFiles) {
    qltest::ScratchDir dir;
    FileStream s;
    EXPECT_EQ(s.Open(nullptr, STREAM_READ), 0);
    EXPECT_EQ(s.Open(dir.file("none").c_str(), STREAM_READ), 0);
    // Read-write access needs an existing file and doesn't create one.
    EXPECT_EQ(s.Open(dir.file("none").c_str(), STREAM_READ_WRITE), 0);
    EXPECT_EQ(s.file, nullptr);
    ASSERT_TRUE(qltest::write_file(dir.file("rw"), Bytes("abcdef")));
    ASSERT_EQ(s.Open(dir.file("rw").c_str(), STREAM_READ_WRITE), 1);
    EXPECT_EQ(s.Seek(2, STREAM_SEEK_BEGIN), 1);
    EXPECT_EQ(s.Write("XY", 2), 2u);
    EXPECT_EQ(s.Close(), 1);
    // Opening for read-write keeps the content: only bytes 2 and 3 are replaced, and the length
    // stays 6.
    EXPECT_EQ(qltest::read_file(dir.file("rw")), Bytes("abXYef"));
}

// Saving writes beside the file and replaces it only on a good Close: the old
// content survives until then, and survives an abandoned or unfinished write.
TEST(FileStream, SavingReplacesTheFileOnlyWhenClosed) {
    qltest::ScratchDir dir;
    const std::string path = dir.file("doc.bin");
    ASSERT_TRUE(qltest::write_file(path, Bytes("old content")));
    // CLOSE has to be the last case, because it replaces the old content that the other two expect
    // to find.
    enum End { CLOSE, ABANDON, DESTROY } ends[] = {ABANDON, DESTROY, CLOSE};
    for (End end : ends) {
        FileStream* s = NewFileStream();
        ASSERT_EQ(s->Open(path.c_str(), STREAM_WRITE), 1);
        std::vector<uint8_t> hundred(100, 'n');
        EXPECT_EQ(s->Write(hundred.data(), 100), 100u);
        EXPECT_EQ(s->WriteByte('!'), 1u);
        EXPECT_EQ(s->Size(), 0u);   // the size taken at open
        // The position counts what has been written, 100 bytes and then 1, while Size stays at its
        // value from the opening.
        EXPECT_EQ(s->position, 101u);
        EXPECT_EQ(qltest::read_file(path), Bytes("old content"));
        if (end == CLOSE) {
            EXPECT_EQ(s->Close(), 1);
            hundred.push_back('!');
            EXPECT_EQ(qltest::read_file(path), hundred);
        } else if (end == ABANDON) {
            EXPECT_EQ(s->Abandon(), 1);
            EXPECT_EQ(qltest::read_file(path), Bytes("old content"));
        }
        // In the DESTROY case the stream is still open here, and its destructor must drop the
        // unfinished save. In the other two cases it has already been closed or abandoned.
        delete s;
        if (end == DESTROY) {
            EXPECT_EQ(qltest::read_file(path), Bytes("old content"));
        }
        // The one entry is doc.bin itself.
        EXPECT_EQ(EntriesIn(dir.path()), 1u);   // no temporary file left behind
    }
}

TEST(FileStream, SavingANewFileAndAFolderThatDoesNotExist) {
    qltest::ScratchDir dir;
    StreamFilter filter(NewFileStream());
    ASSERT_EQ(filter.Open(dir.file("new.bin").c_str(), STREAM_WRITE), 1);
    EXPECT_EQ(filter.Write("abc", 3), 3u);
    EXPECT_EQ(filter.Close(), 1);
    EXPECT_EQ(qltest::read_file(dir.file("new.bin")), Bytes("abc"));
    // A closed filter can be opened again, but saving doesn't create missing folders, so this
    // attempt fails at Open and not later at Close.
    EXPECT_EQ(filter.Open(dir.file("no/such/folder.bin").c_str(), STREAM_WRITE), 0);
}

// Adds up the byte counts that the filter passes to its hooks, which may be smaller than the
// counts the caller asked for.
struct CountingFilter : StreamFilter {
    using StreamFilter::StreamFilter;
    void OnRead(void*, uint32_t count) override { read += count; }
    void OnWritten(const void*, uint32_t count) override { written += count; }
    uint32_t read = 0, written = 0;
};

TEST(StreamFilter, HooksSeeWhatPassed) {
    MemoryStream* m = new MemoryStream(Bytes("hello"));
    m->write_limit = 3;
    CountingFilter f(m);
    uint8_t buffer[16];
    // The caller asks for 16 bytes and gets 5, and the hook is told 5.
    EXPECT_EQ(f.Read(buffer, 16), 5u);
    f.ReadByte();
    // The five bytes were already used up, so this ReadByte is past the end of the data. The hook
    // still counts it: 5 + 1 = 6.
    EXPECT_EQ(f.read, 6u);   // ReadByte reports its byte
    EXPECT_EQ(f.Write("abcdef", 6), 3u);   // room for 3 more
    EXPECT_EQ(f.WriteByte('z'), 0u);
    // The hook adds the 3 bytes accepted out of 6, and the refused z adds nothing.
    EXPECT_EQ(f.written, 3u);
}

TEST(StreamFilter, AttachDeletesTheOldStreamButNotTheSameOne) {
    StreamFilter f;
    uint8_t b;
    // Without an inner stream every forwarding call does nothing.
    EXPECT_EQ(f.Open("x", 1), 0);
    // The results are the same as for a failed call, so a caller needs no separate check for an
    // empty filter.
    EXPECT_EQ(f.Read(&b, 1), 0u);
    EXPECT_EQ(f.ReadByte(), 0);
    EXPECT_EQ(f.Write(&b, 1), 0u);
    EXPECT_EQ(f.WriteByte(1), 0u);
    EXPECT_EQ(f.Seek(0, 0), 0);
    EXPECT_EQ(f.Size(), 0u);
    EXPECT_EQ(f.Tell(), 0u);
    EXPECT_EQ(f.Close(), 0);
    auto* m = new MemoryStream(Bytes("abc"));
    f.Attach(m);
    f.Attach(m);   // the stream already held: kept (the sanitizer sees a use after free otherwise)
    EXPECT_EQ(f.ReadByte(), 'a');
    f.Attach(new MemoryStream(Bytes("xyz")));   // deletes the first
    EXPECT_EQ(f.ReadByte(), 'x');
    // Attaching null deletes the held stream and leaves the filter empty, which returns it to the
    // state at the start of the test.
    f.Attach(nullptr);
    EXPECT_EQ(f.inner, nullptr);
    EXPECT_EQ(f.ReadByte(), 0);
}

TEST(StreamFilter, AttachAndOpen) {
    qltest::ScratchDir dir;
    ASSERT_TRUE(qltest::write_file(dir.file("a"), Bytes("A")));
    StreamFilter f;
    ASSERT_EQ(f.AttachAndOpen(NewFileStream(), dir.file("a").c_str(), STREAM_READ), 1);
    EXPECT_EQ(f.ReadByte(), 'A');
    // With no new stream given, the one already held is opened again without a Close in between.
    // Reading starts over, so the same byte comes back.
    EXPECT_EQ(f.AttachAndOpen(nullptr, dir.file("a").c_str(), STREAM_READ), 1);   // reopens the held stream
    EXPECT_EQ(f.ReadByte(), 'A');
}

}  // namespace
