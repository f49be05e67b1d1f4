/* The recording test pen (see test_pen.h). */
#include <string.h>

#include "test_pen.h"

/* Records the messages sent to the pen entry point and can answer one chosen message with results
   prepared by the test. This single static state links both sides: the test obtains it through
   TestPenGetState, sets the request fields, and reads the recorded calls afterwards. */
static TestPenState state;

static void note_layout(void) {
    /* The order must follow the declaration of PenBlock. The last of the 31 entries is the
       structure's size, not an offset. */
    static const uint32_t offsets[TEST_PEN_FIELDS] = {
        offsetof(PenBlock, size), offsetof(PenBlock, target_info), offsetof(PenBlock, target_bits),
        offsetof(PenBlock, mask_bits), offsetof(PenBlock, composite_bits), offsetof(PenBlock, pen_info),
        offsetof(PenBlock, pen_bits), offsetof(PenBlock, flags), offsetof(PenBlock, primary_colour),
        offsetof(PenBlock, secondary_colour), offsetof(PenBlock, transparent_index),
        offsetof(PenBlock, background_index), offsetof(PenBlock, pattern_index), offsetof(PenBlock, x),
        offsetof(PenBlock, y), offsetof(PenBlock, dirty_left), offsetof(PenBlock, dirty_top),
        offsetof(PenBlock, dirty_right), offsetof(PenBlock, dirty_bottom), offsetof(PenBlock, view_dc),
        offsetof(PenBlock, document), offsetof(PenBlock, work_bits), offsetof(PenBlock, sel_left),
        offsetof(PenBlock, sel_top), offsetof(PenBlock, sel_right), offsetof(PenBlock, sel_bottom),
        offsetof(PenBlock, drag_left), offsetof(PenBlock, drag_top), offsetof(PenBlock, drag_right),
        offsetof(PenBlock, drag_bottom), sizeof(PenBlock),
    };
    memcpy(state.offsets, offsets, sizeof offsets);
    state.size = (uint32_t)sizeof(PenBlock);
}

TestPenState* TestPenGetState(void) {
    note_layout();
    return &state;
}

int _QLGetInfo(PluginInfo* info) {
    info->flags = PLUGIN_KIND_PEN | (PLUGIN_INTERFACE_VERSION << PLUGIN_VERSION_SHIFT) | TOOL_HOST_SHAPES;
    info->name = "Recorder pen";
    info->file_type = "records pen calls";
    info->credit_line = "tests";
    info->version = "1";
    info->description = "records pen calls";
    return 1;
}

/* Calls beyond the 64 slots are still counted but not stored, so a reader must limit its index to
   the array and not trust the count alone. */
LRESULT _QLPen(HWND view, UINT message, WPARAM wparam, LPARAM lparam, PenBlock* block) {
    (void)view;
    if (state.calls < TEST_PEN_MAX_CALLS) {
        TestPenCall* c = &state.call[state.calls];
        c->message = message;
        c->wparam = wparam;
        c->lparam = lparam;
        /* Copied before the results are written below, so the record shows what the host passed
           in. */
        if (block) c->block = *block;
    }
    ++state.calls;
    if (block && state.act_on && message == state.act_on) {
        block->flags |= state.requests;
        block->dirty_left = state.dirty[0];
        block->dirty_top = state.dirty[1];
        block->dirty_right = state.dirty[2];
        block->dirty_bottom = state.dirty[3];
        block->primary_colour = state.colours[0];
        block->secondary_colour = state.colours[1];
        block->pattern_index = state.pattern;
        /* One answer per request: zero disarms the pen until the test sets a message again. */
        state.act_on = 0;
    }
    return 5;
}
