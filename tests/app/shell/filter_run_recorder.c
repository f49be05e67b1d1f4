/* The recording test filter (see filter_run_recorder.h). */
#include <string.h>

#include "filter_run_recorder.h"

/* Static, so it starts zeroed and lasts as long as the module stays loaded; the test reads and
   writes it through the pointer from RecorderGetState. */
static RecorderState state;

RecorderState* RecorderGetState(void) { return &state; }

int _QLGetInfo(PluginInfo* info) {
    info->flags = PLUGIN_KIND_FILTER | (PLUGIN_INTERFACE_VERSION << PLUGIN_VERSION_SHIFT);
    info->name = "Recorder";
    info->credit_line = "tests";
    info->version = "1";
    info->description = "records filter requests";
    return 1;
}

int _QLFilterSetup(HWND frame) {
    ++state.setup_calls;
    state.setup_frame = frame;
    if (state.during_setup) state.during_setup(state.context);
    /* Read after the callback, so during_setup can still change the answer. */
    return state.setup_result;
}

static int64_t stride_of(const BITMAPINFO* info) { return ((int64_t)info->bmiHeader.biWidth + 3) & ~(int64_t)3; }

int _QLFilter(FilterRequest* r) {
    const int n = state.calls++;
    /* A refused call is still counted, so calls may exceed the number of entries filled in. */
    if (n >= RECORDER_MAX_CALLS || !r->target_info || !r->target_bits) return 0;
    RecordedCall* c = &state.call[n];
    /* Copied before any painting, so the test sees the request and pixels as they were handed
       over. */
    c->request = *r;
    const int32_t w = r->target_info->bmiHeader.biWidth, h = r->target_info->bmiHeader.biHeight;
    const int64_t stride = stride_of(r->target_info);
    const int64_t bytes = stride * h;
    c->bytes = bytes <= RECORDER_MAX_BYTES ? bytes : 0;
    if (c->bytes) {
        memcpy(c->target, r->target_bits, (size_t)bytes);
        if (r->source_bits) memcpy(c->source, r->source_bits, (size_t)bytes);
        if (r->mask_bits) memcpy(c->mask, r->mask_bits, (size_t)bytes);
    }

    if (state.paint >= 0) {
        int64_t left = 0, top = 0, right = w, bottom = h;
        if (r->flags & FILTER_HAS_RECT) {
            const int64_t x = r->rect_x, y = r->rect_y;
            left = x > 0 ? x : 0;
            top = y > 0 ? y : 0;
            if (x + r->rect_width < right) right = x + r->rect_width;
            if (y + r->rect_height < bottom) bottom = y + r->rect_height;
        }
        /* Rows lie bottom-up: with h = 5, y = 1 is stored row 3. An empty clipped rectangle paints
           nothing. */
        for (int64_t y = top; y < bottom; ++y)
            for (int64_t x = left; x < right; ++x) r->target_bits[(h - 1 - y) * stride + x] = (uint8_t)state.paint;
    }

    if (state.reverse_palette_calls & (1u << n)) {
        RGBQUAD* colours = r->target_info->bmiColors;
        /* Entry i trades places with 255 - i and each pixel is renumbered the same way, so index 3
           becomes 252 and the picture looks unchanged. */
        for (int i = 0; i < 128; ++i) {
            const RGBQUAD t = colours[i];
            colours[i] = colours[255 - i];
            colours[255 - i] = t;
        }
        for (int64_t i = 0; i < stride * h; ++i) r->target_bits[i] = (uint8_t)(255 - r->target_bits[i]);
        r->flags |= FILTER_PALETTE_CHANGED;
    }
    return 1;
}
