/* The recording test filter: a plug-in built by the tests that keeps a copy
 * of every request it gets (and of the pixels it was handed) and, on
 * request, paints its rectangle or reverses its colour table. Shared by the
 * plug-in (C) and the filter-run tests (C++). */
#ifndef FILTER_RUN_RECORDER_H
#define FILTER_RUN_RECORDER_H

#include "quillet_plugin.h"

#define RECORDER_MAX_CALLS 8
#define RECORDER_MAX_BYTES 1024 /* rows of images up to 32 x 32 */

typedef struct RecordedCall {
    FilterRequest request;              /* as received */
    int64_t bytes;                      /* stride x height of the target; 0 when too large to keep */
    uint8_t target[RECORDER_MAX_BYTES]; /* the target's rows as handed over */
    uint8_t source[RECORDER_MAX_BYTES]; /* the source's rows */
    uint8_t mask[RECORDER_MAX_BYTES];   /* the mask rows, when given */
} RecordedCall;

typedef struct RecorderState {
    /* Set by the test. */
    int setup_result;                   /* what the setup returns */
    void (*during_setup)(void* context);/* runs inside the setup, as a dialog would let the user act */
    void* context;
    int paint;                          /* >= 0: every pixel of the rectangle (clipped) or the target := paint */
    unsigned reverse_palette_calls;     /* bit k: call k reverses the colour table and renumbers */
    /* Filled by the recorder. */
    int setup_calls;
    HWND setup_frame;
    int calls;
    RecordedCall call[RECORDER_MAX_CALLS];
} RecorderState;

QL_SDK_EXTERN_C __attribute__((visibility("default"))) RecorderState* RecorderGetState(void);
typedef RecorderState* (*RecorderGetStateProc)(void);

#endif
