// The AVI file functions over the layer's own writer (avi_writer.h). Files
// and streams are kernel objects, so a stale or foreign handle is refused
// with AVIERR_BADHANDLE instead of being followed.
#include <cstring>
#include <new>

#include "avi_writer.h"
#include "kernel_object.h"
#include "qlwin.h"
#include "qlwin/vfw.h"

namespace {

// Turns the AVI file calls into calls on one writer per file, with handles standing for the file
// and its stream. Opening creates the writer, creating the stream hands it the header values, and
// the format and then the frames pass through the stream to that writer. The stream holds just the
// file's handle, looked up again at each call, so it does not keep the file alive. Releasing the
// file finishes the output; releasing the stream leaves the file open.
struct AviFileObject : ql::KernelObject {
    ql::AviWriter writer;
    bool has_stream = false;
};

// A stream reaches its file through the file's handle: once the file is
// released the stream's calls fail.
struct AviStreamObject : ql::KernelObject {
    HANDLE file = nullptr;
};

AviFileObject* file_of(PAVIFILE file) { return ql::lookup<AviFileObject>(reinterpret_cast<HANDLE>(file)); }

// Null when either lookup fails, the stream's own or its file's; callers answer both with
// AVIERR_BADHANDLE.
AviFileObject* file_of(PAVISTREAM stream) {
    auto* object = ql::lookup<AviStreamObject>(reinterpret_cast<HANDLE>(stream));
    return object ? ql::lookup<AviFileObject>(object->file) : nullptr;
}

// Clamps instead of truncating: 40000 becomes 32767, where a bare cast to 16 bits would give
// -25536.
int16_t side(LONG v) { return static_cast<int16_t>(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }

}  // namespace

extern "C" {

void AVIFileInit(void) {}
void AVIFileExit(void) {}

HRESULT AVIFileOpenA(PAVIFILE* file, LPCSTR path, UINT mode, const void* handler) {
    if (!file) return AVIERR_BADPARAM;
    *file = nullptr;
    if (!path || !*path) return AVIERR_BADPARAM;
    // Only creating a file for writing is supported, with no custom handler; OF_CREATE without a
    // write mode is refused too.
    if (!(mode & OF_CREATE) || !(mode & (OF_WRITE | OF_READWRITE)) || handler) return AVIERR_UNSUPPORTED;
    auto* object = new (std::nothrow) AviFileObject;
    if (!object) return AVIERR_MEMORY;
    const HRESULT opened = object->writer.open(path);
    if (opened != AVIERR_OK) {
        // Not registered yet, so no handle refers to the object and it is deleted directly.
        delete object;
        return opened;
    }
    *file = reinterpret_cast<PAVIFILE>(ql::register_object(object));
    return AVIERR_OK;
}

HRESULT AVIFileCreateStreamA(PAVIFILE file, PAVISTREAM* stream, const AVISTREAMINFOA* info) {
    if (!stream) return AVIERR_BADPARAM;
    *stream = nullptr;
    AviFileObject* owner = file_of(file);
    if (!owner) return AVIERR_BADHANDLE;
    if (!info) return AVIERR_BADPARAM;
    // Releasing the stream does not clear has_stream, so a file takes one stream in its whole
    // life.
    if (info->fccType != streamtypeVIDEO || owner->has_stream) return AVIERR_UNSUPPORTED;
    ql::AviVideoStream s;
    s.handler = info->fccHandler;
    s.flags = info->dwFlags;
    s.priority = info->wPriority;
    s.language = info->wLanguage;
    s.scale = info->dwScale;
    s.rate = info->dwRate;
    s.start = info->dwStart;
    s.initial_frames = info->dwInitialFrames;
    s.quality = info->dwQuality;
    s.sample_size = info->dwSampleSize;
    s.frame[0] = side(info->rcFrame.left);
    s.frame[1] = side(info->rcFrame.top);
    s.frame[2] = side(info->rcFrame.right);
    s.frame[3] = side(info->rcFrame.bottom);
    s.name.assign(info->szName, strnlen(info->szName, sizeof info->szName));
    auto* object = new (std::nothrow) AviStreamObject;
    // Failing before the writer and has_stream are touched leaves the file able to take a stream
    // on a later call.
    if (!object) return AVIERR_MEMORY;
    object->file = reinterpret_cast<HANDLE>(file);
    owner->writer.set_stream(s);
    owner->has_stream = true;
    *stream = reinterpret_cast<PAVISTREAM>(ql::register_object(object));
    return AVIERR_OK;
}

HRESULT AVIStreamSetFormat(PAVISTREAM stream, LONG position, const void* format, LONG size) {
    AviFileObject* owner = file_of(stream);
    if (!owner) return AVIERR_BADHANDLE;
    // A negative size must stop here: the cast to size_t would make it huge.
    if (position != 0 || size < 0) return AVIERR_BADPARAM;
    return owner->writer.set_format(format, static_cast<size_t>(size));
}

HRESULT AVIStreamWrite(PAVISTREAM stream, LONG start, LONG samples, const void* buffer, LONG size, DWORD flags,
                       LONG* samples_written, LONG* bytes_written) {
    if (samples_written) *samples_written = 0;
    if (bytes_written) *bytes_written = 0;
    AviFileObject* owner = file_of(stream);
    if (!owner) return AVIERR_BADHANDLE;
    // Frames are appended one at a time.
    if (start < 0 || static_cast<uint32_t>(start) != owner->writer.frames() || samples != 1 || size < 0)
        return AVIERR_BADPARAM;
    // start now equals the count of stored frames: after three frames, only start 3 gets this far.
    const HRESULT result = owner->writer.write_frame(buffer, static_cast<uint32_t>(size), flags);
    if (result == AVIERR_OK) {
        if (samples_written) *samples_written = 1;
        if (bytes_written) *bytes_written = size;
    }
    return result;
}

ULONG AVIStreamRelease(PAVISTREAM stream) {
    HANDLE handle = reinterpret_cast<HANDLE>(stream);
    if (!ql::lookup<AviStreamObject>(handle)) return static_cast<ULONG>(AVIERR_BADHANDLE);
    delete ql::unregister_object(handle);
    return 0;
}

ULONG AVIFileRelease(PAVIFILE file) {
    HANDLE handle = reinterpret_cast<HANDLE>(file);
    if (!ql::lookup<AviFileObject>(handle)) return static_cast<ULONG>(AVIERR_BADHANDLE);
    // Unregistering comes first, so the handle is dead even when finish() fails and the release
    // cannot be retried.
    auto* object = static_cast<AviFileObject*>(ql::unregister_object(handle));
    const bool written = object->writer.finish();
    delete object;
    return written ? 0 : static_cast<ULONG>(AVIERR_FILEWRITE);
}

}  // extern "C"
