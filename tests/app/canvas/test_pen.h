/* The recording test pen: a pen plug-in built by the tests, found by the
 * program's scan, that keeps every message it gets with a copy of its pen
 * record, reports the record's layout as a C compiler sees it, and leaves
 * the results the test asks for. Shared by the pen (C) and the tests (C++). */
#ifndef TEST_PEN_H
#define TEST_PEN_H

#include "quillet_plugin.h"

#define TEST_PEN_MAX_CALLS 64
#define TEST_PEN_FIELDS 31

typedef struct TestPenCall {
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
    PenBlock block;     /* as received */
} TestPenCall;

typedef struct TestPenState {
    /* Set by the test: at the next call with message `act_on`, the pen ORs
     * `requests` into the flags and writes the other results. */
    UINT act_on;
    uint32_t requests;
    int32_t dirty[4];
    int32_t colours[2];
    int32_t pattern;
    /* Filled by the pen. */
    uint32_t size;                          /* sizeof(PenBlock) here */
    uint32_t offsets[TEST_PEN_FIELDS];      /* offsetof every field, in declaration order */
    int calls;
    TestPenCall call[TEST_PEN_MAX_CALLS];
} TestPenState;

QL_SDK_EXTERN_C __attribute__((visibility("default"))) TestPenState* TestPenGetState(void);
typedef TestPenState* (*TestPenGetStateProc)(void);

#endif
