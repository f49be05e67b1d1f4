/*
 * Carries bytes between the format code and a Win32 file handle, with a filter layer that forwards
 * calls to the stream it owns and then tells its hooks what passed. The file side counts its
 * position itself on each transfer, and the filters read that field directly to answer Tell.
 * Opening for writing yields a replacement file, so the way the stream is ended decides its fate:
 * Close commits it, Abandon or deletion discards it.
 */
#include "core/io/file_stream.h"

#include <new>

FileStream* NewFileStream() { return new (std::nothrow) FileStream(); }

FileStream::~FileStream() {
    if (file) {
        // A write that was never closed did not finish: keep the old file.
        if (replacing_)
            Abandon();
        else
            Close();
    }
}

int FileStream::Open(const char* name, int open_mode) {
    if (!name) return 0;
    // Closing an unfinished write here commits it, so a caller that wants it dropped must call
    // Abandon before opening again.
    if (file) Close();
    HANDLE h;
    bool replacing = false;
    if (open_mode == STREAM_READ) {
        h = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    } else if (open_mode == STREAM_WRITE) {
        // Written beside the target and renamed over it by Close.
        h = CreateReplacementFileA(name);
        replacing = true;
    } else {
        // Reached by each mode other than 1 and 2. The share mode 0 keeps others from opening the
        // file meanwhile, and the file must already exist.
        h = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    if (h == INVALID_HANDLE_VALUE || !h) return 0;
    file = h;
    replacing_ = replacing;
    mode = open_mode;
    // Taken once at opening; later writes do not update size. A failed query counts as 0.
    DWORD s = GetFileSize(h, nullptr);
    size = s == INVALID_FILE_SIZE ? 0 : s;
    position = 0;
    return 1;
}

int FileStream::Close() {
    if (!file) return 0;
    BOOL ok = replacing_ ? CommitReplacementFile(file, TRUE) : CloseHandle(file);
    // The handle is given up even when the commit failed, so the members are cleared on both
    // outcomes and a second Close returns 0.
    file = nullptr;
    replacing_ = false;
    size = 0;
    position = 0;
    return ok ? 1 : 0;
}

int FileStream::Abandon() {
    if (!file) return 0;
    if (!replacing_) return Close();
    CommitReplacementFile(file, FALSE);
    file = nullptr;
    replacing_ = false;
    size = 0;
    position = 0;
    return 1;
}

uint32_t FileStream::Read(void* buffer, uint32_t count) {
    if (!file || (!buffer && count)) return 0;
    // got stays 0 when ReadFile fails, so an error and the end of the file look alike to the
    // caller.
    DWORD got = 0;
    ReadFile(file, buffer, count, &got, nullptr);
    position += got;
    return got;
}

uint8_t FileStream::ReadByte() {
    uint8_t b = 0;
    if (!file) return 0;
    DWORD got = 0;
    ReadFile(file, &b, 1, &got, nullptr);
    position += got;
    return got ? b : 0;
}

uint32_t FileStream::Write(const void* buffer, uint32_t count) {
    if (!file || (!buffer && count)) return 0;
    DWORD put = 0;
    WriteFile(file, buffer, count, &put, nullptr);
    position += put;
    return put;
}

uint32_t FileStream::WriteByte(uint8_t byte) {
    if (!file) return 0;
    DWORD put = 0;
    WriteFile(file, &byte, 1, &put, nullptr);
    position += put;
    return put;
}

int FileStream::Seek(int32_t offset, int origin) {
    if (!file) return 0;
    DWORD method = origin == STREAM_SEEK_BEGIN ? FILE_BEGIN : origin == STREAM_SEEK_END ? FILE_END : FILE_CURRENT;
    // The call returns the new offset from the start of the file whatever the origin, so position
    // can take it as it is. Without a high part, moves are limited to 32-bit distances.
    DWORD p = SetFilePointer(file, offset, nullptr, method);
    if (p == INVALID_SET_FILE_POINTER) return 0;
    position = p;
    return 1;
}

StreamFilter::~StreamFilter() { delete inner; }

int StreamFilter::Open(const char* name, int mode) { return inner ? inner->Open(name, mode) : 0; }

int StreamFilter::AttachAndOpen(RawStream* stream, const char* name, int mode) {
    // A null stream keeps the one already held and just opens it.
    if (stream) Attach(stream);
    return Open(name, mode);
}

int StreamFilter::Attach(RawStream* stream) {
    // Attaching the stream already held must not delete it.
    if (inner != stream) delete inner;
    inner = stream;
    return 1;
}

int StreamFilter::Close() { return inner ? inner->Close() : 0; }

int StreamFilter::Abandon() { return inner ? inner->Abandon() : 0; }

uint32_t StreamFilter::Read(void* buffer, uint32_t count) {
    if (!inner) return 0;
    uint32_t n = inner->Read(buffer, count);
    // The hook runs after the transfer and gets the count really read, so an override sees filled
    // bytes only.
    OnRead(buffer, n);
    return n;
}

uint8_t StreamFilter::ReadByte() {
    if (!inner) return 0;
    uint8_t b = inner->ReadByte();
    OnRead(&b, 1);
    return b;
}

uint32_t StreamFilter::Write(const void* buffer, uint32_t count) {
    if (!inner) return 0;
    uint32_t n = inner->Write(buffer, count);
    OnWritten(buffer, n);
    return n;
}

uint32_t StreamFilter::WriteByte(uint8_t byte) {
    if (!inner) return 0;
    uint32_t n = inner->WriteByte(byte);
    OnWritten(&byte, n);
    return n;
}

int StreamFilter::Seek(int32_t offset, int origin) { return inner ? inner->Seek(offset, origin) : 0; }

uint32_t StreamFilter::Size() { return inner ? inner->Size() : 0; }

uint32_t StreamFilter::Tell() { return inner ? inner->position : 0; }

// The hooks do nothing here; derived filters override them to watch the data.
void StreamFilter::OnRead(void*, uint32_t) {}

void StreamFilter::OnWritten(const void*, uint32_t) {}
