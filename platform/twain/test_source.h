// The test data source "qltestsource.ds": a scanner that hands scripted
// packed DIBs, for the tests and the end-to-end checks. Without a script it
// transfers one image: the BMP file $QL_TEST_SOURCE_BMP names, else a small
// built-in 8-bit picture.
#pragma once
#include <cstddef>
#include <cstdint>

// One transfer: its result (TWRC_XFERDONE with the block, TWRC_CANCEL or
// TWRC_FAILURE) and the packed DIB the block receives.
struct QlTestTransfer {
    uint16_t result;
    const uint8_t* dib;
    size_t size;
};

// Triplets the source refuses (TWRC_FAILURE), as bits of the script.
enum : unsigned {
    QL_REFUSE_OPENDS = 1u << 0,
    QL_REFUSE_ENABLEDS = 1u << 1,
    QL_REFUSE_DISABLEDS = 1u << 2,
    QL_REFUSE_CLOSEDS = 1u << 3,
    QL_REFUSE_ENDXFER = 1u << 4,
    QL_REFUSE_RESET = 1u << 5,
};

// Replaces the script (the blocks are copied) and clears the log; a
// negative count puts the default picture back.
typedef void (*QlTestSourceScriptProc)(const QlTestTransfer* transfers, int count, unsigned refuse);
// The triplets received since the script was set, one "GROUP/DAT/MSG" line each.
typedef const char* (*QlTestSourceLogProc)();
