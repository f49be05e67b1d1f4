// Byte streams of the file formats: a RawStream talks to a device (FileStream
// on a file handle); a StreamFilter owns one and offers hooks after every
// read and write.
#pragma once

#include <cstdint>

#include "qlwin.h"

// Open modes.
enum { STREAM_READ = 1, STREAM_WRITE = 2, STREAM_READ_WRITE = 3 };
// Seek origins.
enum { STREAM_SEEK_BEGIN = 0, STREAM_SEEK_CURRENT = 1, STREAM_SEEK_END = 2 };

class RawStream {
public:
    virtual ~RawStream() = default;
    virtual int Open(const char* name, int mode) = 0;
    // For a stream opened for writing: 1 only when everything written
    // reached the file (the file is replaced only then).
    virtual int Close() = 0;
    virtual uint32_t Read(void* buffer, uint32_t count) = 0;
    virtual uint8_t ReadByte() = 0;
    virtual uint32_t Write(const void* buffer, uint32_t count) = 0;
    virtual uint32_t WriteByte(uint8_t byte) = 0;
    virtual int Seek(int32_t offset, int origin) = 0;
    virtual uint32_t Size() { return size; }
    // Ends a write without keeping what was written (a failed save leaves
    // the old file as it was); for other streams the same as Close.
    virtual int Abandon() { return Close(); }

    uint32_t size = 0;
    uint32_t position = 0;
};

// A file. Mode 1 reads an existing file; mode 2 writes a new content into a
// temporary file beside the target, which Close renames over the target
// (the old file stays whole until then, and stays when anything failed);
// mode 3 reads and writes an existing file in place. Deleting a stream still
// open for mode 2 abandons the write.
class FileStream : public RawStream {
public:
    FileStream() = default;
    ~FileStream() override;
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;

    int Open(const char* name, int mode) override;
    int Close() override;
    uint32_t Read(void* buffer, uint32_t count) override;
    uint8_t ReadByte() override;
    uint32_t Write(const void* buffer, uint32_t count) override;
    uint32_t WriteByte(uint8_t byte) override;
    int Seek(int32_t offset, int origin) override;
    int Abandon() override;

    int mode = 0;
    HANDLE file = nullptr;

private:
    bool replacing_ = false;  // file is a replacement file (mode 2)
};

FileStream* NewFileStream();

class StreamFilter {
public:
    StreamFilter() = default;
    explicit StreamFilter(RawStream* stream) : inner(stream) {}
    virtual ~StreamFilter();
    StreamFilter(const StreamFilter&) = delete;
    StreamFilter& operator=(const StreamFilter&) = delete;

    virtual int Open(const char* name, int mode);
    virtual int AttachAndOpen(RawStream* stream, const char* name, int mode);
    // Deletes the present inner stream unless it is `stream` itself, and
    // takes `stream` (also null).
    virtual int Attach(RawStream* stream);
    virtual int Close();
    virtual uint32_t Read(void* buffer, uint32_t count);
    virtual uint8_t ReadByte();
    virtual uint32_t Write(const void* buffer, uint32_t count);
    virtual uint32_t WriteByte(uint8_t byte);
    virtual int Seek(int32_t offset, int origin);
    virtual uint32_t Size();
    virtual uint32_t Tell();
    virtual void OnRead(void* buffer, uint32_t count);
    virtual void OnWritten(const void* buffer, uint32_t count);
    virtual int Abandon();

    RawStream* inner = nullptr;  // owned
};
