// Scanner import: the session's triplets recorded from a stand-in manager
// entry (main path, cancel, a failing source, failure at each step, stepping
// down from every state), the checked copy of received DIBs, and the real
// stand-in manager driving the test scanner through posted events.
#include <gtest/gtest.h>

#include <algorithm>
#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "files/scanner_import.h"
#include "qlwin.h"
#include "qlwin/search_path.h"
#include "test_source.h"
#include "testutil.h"

namespace {

// ---- A recording manager entry ----

struct Recorder {
    // Call names in the order they were made, as RecordingEntry builds them: "ds " when a
    // destination was given, "dsm " when it was null.
    std::vector<std::string> calls;
    // Return codes by call name ("dsm OPENDS", "ds ENABLEDS", ...); success
    // when none is queued.
    std::map<std::string, std::deque<TW_UINT16>> results;
    // When this is empty, an event is answered with TWRC_NOTDSEVENT, that is, as not meant for the
    // source.
    std::deque<TW_UINT16> event_answers;      // TWMessage of each MSG_PROCESSEVENT
    // When this is empty, a successful end of transfer reports nothing pending.
    std::deque<TW_UINT16> counts;             // pending count of each MSG_ENDXFER
    std::deque<std::vector<uint8_t>> blocks;  // the DIB of each MSG_GET that succeeds
};
// The manager entry is a plain function with no context argument, so it finds its recorder here.
// ScannerSession points it at the fixture's own recorder in SetUp and clears it in TearDown; the
// entry uses it unchecked, so calls may be made between those two points only.
Recorder* recorder = nullptr;

// Covers the messages the tests expect by name. Another message is recorded as "?", which makes a
// comparison of the call lists fail visibly.
const char* MessageName(TW_UINT16 message) {
    switch (message) {
    case MSG_GET: return "GET";
    case MSG_GETDEFAULT: return "GETDEFAULT";
    case MSG_RESET: return "RESET";
    case MSG_OPENDSM: return "OPENDSM";
    case MSG_CLOSEDSM: return "CLOSEDSM";
    case MSG_OPENDS: return "OPENDS";
    case MSG_CLOSEDS: return "CLOSEDS";
    case MSG_USERSELECT: return "USERSELECT";
    case MSG_DISABLEDS: return "DISABLEDS";
    case MSG_ENABLEDS: return "ENABLEDS";
    case MSG_PROCESSEVENT: return "PROCESSEVENT";
    case MSG_ENDXFER: return "ENDXFER";
    }
    return "?";
}

// Plays both the manager and the source. Each call is logged first and then answered from the
// queues, so a refused call still appears in the list. Without a queued code the answer is
// success, which for an image transfer means TWRC_XFERDONE.
TW_UINT16 RecordingEntry(TW_IDENTITY*, TW_IDENTITY* destination, TW_UINT32 group, TW_UINT16, TW_UINT16 message,
                         TW_MEMREF data) {
    std::string name = std::string(destination ? "ds " : "dsm ") + MessageName(message);
    // An image request gets a name of its own, so that it cannot be confused with other MSG_GET
    // calls and can have its own queue of results.
    if (group == DG_IMAGE) name = "ds IMAGE GET";
    recorder->calls.push_back(name);
    // Events are answered from event_answers and return early; codes queued in `results` have no
    // effect on them.
    if (message == MSG_PROCESSEVENT) {
        auto* event = static_cast<TW_EVENT*>(data);
        event->TWMessage = MSG_NULL;
        if (recorder->event_answers.empty()) return TWRC_NOTDSEVENT;
        event->TWMessage = recorder->event_answers.front();
        recorder->event_answers.pop_front();
        return TWRC_DSEVENT;
    }
    TW_UINT16 rc = TWRC_SUCCESS;
    auto it = recorder->results.find(name);
    // Each queued code is used once. After the last one the call succeeds again, so a test can
    // refuse a step the first time and let the retry or the clean-up go through.
    if (it != recorder->results.end() && !it->second.empty()) {
        rc = it->second.front();
        it->second.pop_front();
    } else if (group == DG_IMAGE) {
        rc = TWRC_XFERDONE;
    }
    // A refused end takes nothing from `counts`, so the count stays queued for the next attempt.
    if (message == MSG_ENDXFER && rc == TWRC_SUCCESS) {
        auto* pending = static_cast<TW_PENDINGXFERS*>(data);
        pending->Count = 0;
        if (!recorder->counts.empty()) {
            pending->Count = recorder->counts.front();
            recorder->counts.pop_front();
        }
    }
    // The DIB goes into a fresh global block whose handle is stored through `data`; from then on
    // the receiver has to free it. The block is movable, so its address is valid only between lock
    // and unlock. With no DIB queued, the caller's handle is left as it was.
    if (group == DG_IMAGE && rc == TWRC_XFERDONE && !recorder->blocks.empty()) {
        const std::vector<uint8_t>& dib = recorder->blocks.front();
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, dib.size());
        std::memcpy(GlobalLock(block), dib.data(), dib.size());
        GlobalUnlock(block);
        *static_cast<HGLOBAL*>(data) = block;
        recorder->blocks.pop_front();
    }
    return rc;
}

// A session that keeps what it receives, over the recording entry.
class RecordedSession : public TwainCallbackSession {
public:
    // The state after each change, in order, so a test can check the path taken and not just the
    // end state.
    std::vector<int> states;
    void OnStateChanged(int s) override { states.push_back(s); }
};

class ScannerSession : public ::testing::Test {
protected:
    // The table tests also call this by hand for each case, to start with empty queues and a zero
    // image count.
    void SetUp() override {
        rec = Recorder{};
        recorder = &rec;
        TwainSession::UseManagerEntry(RecordingEntry);
        // The callback captures nothing; it reaches the session through its argument and the
        // counter because `images` is static. An image is counted only if its DIB could be read.
        session.on_image = [](TwainCallbackSession* s) {
            auto* self = static_cast<RecordedSession*>(s);
            DibImage image(8);
            if (self->CopyReceivedImage(image)) ++images;
        };
        images = 0;
    }
    // The session is stepped down first, while the recorder is still set, because stepping down
    // makes calls to the entry. After a table test gtest runs this once more; the session is then
    // in state 1, where stepping down makes no calls, so the null recorder is not touched.
    void TearDown() override {
        session.StepDownTo(1, nullptr);
        TwainSession::UseManagerEntry(nullptr);
        recorder = nullptr;
    }
    // Brings the session to `target` through successful calls, then forgets
    // those calls.
    void Reach(int target) {
        // The steps add up: target 5 opens the manager, opens the source and enables it. Target 2
        // is handled separately below, as it loads the manager without opening it.
        if (target >= 3) {
            ASSERT_TRUE(session.OpenManager(nullptr));
        }
        if (target >= 4) {
            ASSERT_TRUE(session.OpenSource());
        }
        if (target >= 5) {
            ASSERT_TRUE(session.EnableSource(nullptr));
        }
        if (target >= 6) {
            // The event that announces the transfers, without the loop that
            // would run them.
            TW_EVENT event{nullptr, MSG_NULL};
            rec.event_answers.push_back(MSG_XFERREADY);
            // SourceCall itself moves the session to state 6 when the answer is MSG_XFERREADY,
            // which is why the event can be sent past ProcessEvent.
            session.SourceCall(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event);
        }
        if (target >= 7) {
            rec.blocks.push_back(TinyDib());
            HGLOBAL block = nullptr;
            // Asking directly brings the session to state 7 and hands the block to this function
            // instead of the image callback, so it is freed here.
            session.SourceCall(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &block);
            if (block) GlobalFree(block);
        }
        if (target == 2) {
            ASSERT_TRUE(session.LoadManager());
        }
        // A failed ASSERT in this helper leaves the helper, not the test that called it. The lists
        // are cleared last so that the tests see just their own calls and state changes.
        ASSERT_EQ(session.GetState(), target);
        rec.calls.clear();
        session.states.clear();
    }
    // A 1 x 1 image of 52 bytes: the 40-byte header, two colours of four bytes and one row padded
    // to four. The single pixel is the top bit of the last row's first byte, so 0x80 selects
    // colour 1.
    static std::vector<uint8_t> TinyDib(uint8_t index = 1) {
        std::vector<uint8_t> dib(40 + 8 + 4, 0);
        dib[0] = 40;
        dib[4] = 1;
        dib[8] = 1;
        dib[12] = 1;
        dib[14] = 1;            // 1 bit, two colours
        dib[40 + 4 + 0] = 255;  // colour 1 blue
        dib[48] = index ? 0x80 : 0;
        return dib;
    }

    Recorder rec;
    RecordedSession session;
    static inline int images = 0;
};

using Calls = std::vector<std::string>;

TEST_F(ScannerSession, AcquireThenThreeImagesThenTheSourceAsksToClose) {
    Reach(3);
    ASSERT_TRUE(session.Acquire(nullptr));
    EXPECT_EQ(rec.calls, (Calls{"dsm OPENDS", "ds ENABLEDS"}));
    EXPECT_EQ(session.GetState(), 5);
    rec.calls.clear();
    session.states.clear();

    // One event starts the whole series: after each image the pending count of 2, then 1, asks for
    // another, and 0 ends the loop. All of it happens inside a single ProcessEvent call.
    rec.event_answers = {MSG_XFERREADY};
    rec.counts = {2, 1, 0};
    rec.blocks = {TinyDib(1), TinyDib(0), TinyDib(1)};
    MSG msg{};
    msg.message = 0xC123;
    EXPECT_EQ(session.ProcessEvent(&msg), 1);
    EXPECT_EQ(rec.calls, (Calls{"ds PROCESSEVENT", "ds IMAGE GET", "ds ENDXFER", "ds IMAGE GET", "ds ENDXFER",
                                "ds IMAGE GET", "ds ENDXFER"}));
    EXPECT_EQ(images, 3);
    EXPECT_EQ(session.GetState(), 5);
    // Each image goes from 6 to 7; ending it returns to 6 while more are pending and to 5 after
    // the last.
    EXPECT_EQ(session.states, (std::vector<int>{6, 7, 6, 7, 6, 7, 5}));
    rec.calls.clear();

    // On the close request the session disables and closes the source but leaves the manager open,
    // hence state 3 and no CLOSEDSM.
    rec.event_answers = {MSG_CLOSEDSREQ};
    EXPECT_EQ(session.ProcessEvent(&msg), 1);
    EXPECT_EQ(rec.calls, (Calls{"ds PROCESSEVENT", "ds DISABLEDS", "ds CLOSEDS"}));
    EXPECT_EQ(session.GetState(), 3);
}

// Each case sends one transfer-ready event in state 5 and varies the answers that follow. A
// cancelled image is ended normally and the pending count decides what comes next; a failure
// resets what is pending without asking for its count.
TEST_F(ScannerSession, TransferEndings) {
    struct Case {
        const char* name;
        std::deque<TW_UINT16> gets;      // result of each MSG_GET
        std::deque<TW_UINT16> endxfers;  // result of each MSG_ENDXFER
        std::deque<TW_UINT16> resets;
        std::deque<TW_UINT16> counts;
        Calls calls;
        int images;
        int state;
    };
    // Where the end is refused, the image was already received and still counts. The second
    // ENDXFER succeeds and reads the queued 0, which brings the session to 5. Where the reset is
    // refused, it is tried once more, and after the second refusal the session stays in 6.
    const Case cases[] = {
        {"cancelled: ended without an image",
         {TWRC_CANCEL},
         {},
         {},
         {0},
         {"ds PROCESSEVENT", "ds IMAGE GET", "ds ENDXFER"},
         0,
         5},
        {"cancel then an image",
         {TWRC_CANCEL, TWRC_XFERDONE},
         {},
         {},
         {1, 0},
         {"ds PROCESSEVENT", "ds IMAGE GET", "ds ENDXFER", "ds IMAGE GET", "ds ENDXFER"},
         1,
         5},
        {"failing source: the pending transfers are reset, no endless asking",
         {TWRC_FAILURE},
         {},
         {},
         {},
         {"ds PROCESSEVENT", "ds IMAGE GET", "ds RESET"},
         0,
         5},
        {"failure after one image",
         {TWRC_XFERDONE, TWRC_FAILURE},
         {},
         {},
         {1},
         {"ds PROCESSEVENT", "ds IMAGE GET", "ds ENDXFER", "ds IMAGE GET", "ds RESET"},
         1,
         5},
        {"end refused: the image still arrives, the source is stepped back",
         {TWRC_XFERDONE},
         {TWRC_FAILURE, TWRC_SUCCESS},
         {},
         {0},
         {"ds PROCESSEVENT", "ds IMAGE GET", "ds ENDXFER", "ds ENDXFER"},
         1,
         5},
        {"failure and the reset refused: left in state 6 for a later step down",
         {TWRC_FAILURE},
         {},
         {TWRC_FAILURE, TWRC_FAILURE},
         {},
         {"ds PROCESSEVENT", "ds IMAGE GET", "ds RESET", "ds RESET"},
         0,
         6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        Reach(5);
        rec.event_answers = {MSG_XFERREADY};
        rec.results["ds IMAGE GET"] = c.gets;
        rec.results["ds ENDXFER"] = c.endxfers;
        rec.results["ds RESET"] = c.resets;
        rec.counts = c.counts;
        // A block is queued just for the requests that will succeed, so each one handed out
        // belongs to an expected image.
        for (TW_UINT16 g : c.gets)
            if (g == TWRC_XFERDONE) rec.blocks.push_back(TinyDib());
        MSG msg{};
        msg.message = 0xC001;
        // The event was the source's own, so it counts as handled even if the transfer fails.
        EXPECT_EQ(session.ProcessEvent(&msg), 1);
        EXPECT_EQ(rec.calls, c.calls);
        EXPECT_EQ(images, c.images);
        EXPECT_EQ(session.GetState(), c.state);
        // Codes left in the queues must not refuse the step down that TearDown makes.
        rec.results.clear();
        TearDown();
    }
}

// A failed Acquire undoes what it did itself and nothing before that. With the manager merely
// loaded, a refused OPENDS is followed by CLOSEDSM; with the manager already open, it stays open.
TEST_F(ScannerSession, AcquireStepsBackToWhereItStartedWhenAStepFails) {
    struct Case {
        const char* name;
        int start;
        const char* failing;
        Calls calls;
    };
    const Case cases[] = {
        {"manager does not open", 2, "dsm OPENDSM", {"dsm OPENDSM"}},
        {"no source from a loaded manager", 2, "dsm OPENDS", {"dsm OPENDSM", "dsm OPENDS", "dsm CLOSEDSM"}},
        {"no source from an open manager", 3, "dsm OPENDS", {"dsm OPENDS"}},
        {"source not enabled", 3, "ds ENABLEDS", {"dsm OPENDS", "ds ENABLEDS", "ds CLOSEDS"}},
        {"source not enabled from an open source", 4, "ds ENABLEDS", {"ds ENABLEDS"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        Reach(c.start);
        // One refusal of one named call is queued, so the calls that undo the earlier steps
        // succeed.
        rec.results[c.failing] = {TWRC_FAILURE};
        EXPECT_EQ(session.Acquire(nullptr), 0);
        EXPECT_EQ(rec.calls, c.calls);
        EXPECT_EQ(session.GetState(), c.start);
        TearDown();
    }
}

// Going down undoes one state at a time, each with its own call. The step from 2 to 1 unloads
// without calling the entry, so the lists for 2 and 1 are empty.
TEST_F(ScannerSession, StepDownFromEveryState) {
    struct Case {
        int from;
        Calls calls;
    };
    const Case cases[] = {
        {7, {"ds ENDXFER", "ds RESET", "ds DISABLEDS", "ds CLOSEDS", "dsm CLOSEDSM"}},
        {6, {"ds RESET", "ds DISABLEDS", "ds CLOSEDS", "dsm CLOSEDSM"}},
        {5, {"ds DISABLEDS", "ds CLOSEDS", "dsm CLOSEDSM"}},
        {4, {"ds CLOSEDS", "dsm CLOSEDSM"}},
        {3, {"dsm CLOSEDSM"}},
        {2, {}},
        {1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        SetUp();
        Reach(c.from);
        rec.counts = {1};  // the end of transfer leaves one pending: a reset follows
        EXPECT_EQ(session.StepDownTo(1, nullptr), 1);
        EXPECT_EQ(rec.calls, c.calls);
        EXPECT_EQ(session.GetState(), 1);
        TearDown();
    }
}

// The source is still open after the refusal, so CLOSEDSM is not attempted and the session reports
// the state it really reached. The refusal is used up by then, so TearDown can finish the way
// down.
TEST_F(ScannerSession, StepDownStopsAtARefusedStep) {
    Reach(5);
    rec.results["ds CLOSEDS"] = {TWRC_FAILURE};
    EXPECT_EQ(session.StepDownTo(1, nullptr), 0);
    EXPECT_EQ(rec.calls, (Calls{"ds DISABLEDS", "ds CLOSEDS"}));
    EXPECT_EQ(session.GetState(), 4);
}

// The result is 1 only when the user picked a source; a cancelled dialog gives 0. The state is
// restored either way: a manager that SelectSource had to open is closed again, one that was open
// before is left alone.
TEST_F(ScannerSession, SelectSourceComesBackToTheStateItStartedIn) {
    struct Case {
        int start;
        TW_UINT16 select;
        Calls calls;
        int result;
    };
    const Case cases[] = {
        {3, TWRC_SUCCESS, {"dsm GETDEFAULT", "dsm USERSELECT"}, 1},
        {3, TWRC_CANCEL, {"dsm GETDEFAULT", "dsm USERSELECT"}, 0},
        {2, TWRC_SUCCESS, {"dsm OPENDSM", "dsm GETDEFAULT", "dsm USERSELECT", "dsm CLOSEDSM"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        SetUp();
        Reach(c.start);
        rec.results["dsm USERSELECT"] = {c.select};
        EXPECT_EQ(session.SelectSource(nullptr), c.result);
        EXPECT_EQ(rec.calls, c.calls);
        EXPECT_EQ(session.GetState(), c.start);
        TearDown();
    }
}

// Below state 5 an event is turned down without a call, as no enabled source could claim it. From
// state 5 on the source is asked, and a "not mine" answer also gives 0.
TEST_F(ScannerSession, EventsReachTheSourceOnlyOnceItIsEnabled) {
    for (int state : {1, 3, 4}) {
        SCOPED_TRACE(state);
        SetUp();
        if (state > 1) Reach(state);
        MSG msg{};
        msg.message = 0xC001;
        EXPECT_EQ(session.ProcessEvent(&msg), 0);
        EXPECT_TRUE(rec.calls.empty());
        TearDown();
    }
    // This SetUp has no TearDown of its own in the test; the one gtest runs at the end matches it.
    SetUp();
    Reach(5);
    MSG msg{};
    msg.message = 0xC001;
    EXPECT_EQ(session.ProcessEvent(&msg), 0);  // not the source's: dispatched as usual
    EXPECT_EQ(rec.calls, (Calls{"ds PROCESSEVENT"}));
    EXPECT_EQ(session.GetState(), 5);
}

// ---- Received DIBs ----

std::vector<uint8_t> Dib(int32_t width, int32_t height, uint16_t bits, uint32_t colours_used,
                         std::vector<uint8_t> table, std::vector<uint8_t> rows) {
    // Lays out a packed DIB: header, colour table, rows. The table and rows are copied as given
    // and not checked against the header, so a test can build a block whose header promises more
    // than it holds.
    std::vector<uint8_t> b(40 + table.size() + rows.size(), 0);
    auto put32 = [&](size_t at, uint32_t v) {
        // Little-endian, lowest byte first. A negative height passes through uint32_t and keeps
        // its bits, so -2 is stored as FE FF FF FF and marks a top-down image.
        for (int k = 0; k < 4; ++k) b[at + k] = uint8_t(v >> (8 * k));
    };
    put32(0, 40);
    put32(4, uint32_t(width));
    put32(8, uint32_t(height));
    b[12] = 1;
    b[14] = uint8_t(bits);
    put32(32, colours_used);
    std::copy(table.begin(), table.end(), b.begin() + 40);
    std::copy(rows.begin(), rows.end(), b.begin() + 40 + static_cast<std::ptrdiff_t>(table.size()));
    return b;
}

// Rows of the 8-bit result, top row first, as index lists.
std::vector<std::vector<int>> TopDownIndexes(const DibImage& image) {
    std::vector<std::vector<int>> rows;
    // The result is stored bottom row first, so the loop starts at the last stored row. Stride and
    // not width separates the rows, which keeps the padding out of the lists.
    for (int y = image.Height() - 1; y >= 0; --y) {
        std::vector<int> row;
        for (int x = 0; x < image.Width(); ++x) row.push_back(image.pixels[size_t(y) * image.Stride() + x]);
        rows.push_back(row);
    }
    return rows;
}

TEST(ScannerDib, ReadableImagesArriveWithTheirPixelsAndColours) {
    const std::vector<uint8_t> grey4 = {0, 0, 0, 0, 85, 85, 85, 0, 170, 170, 170, 0, 255, 255, 255, 0};
    struct Case {
        const char* name;
        std::vector<uint8_t> dib;
        std::vector<std::vector<int>> rows;  // top first
        int colours;                         // entries to compare with the table
    };
    // The first two cases hold the same bytes: 2 3 0 with one byte of padding, then 0 1 2 with
    // padding. A height of 2 makes the first stored row the bottom one, -2 makes it the top one.
    // In the 4-bit row 0x31 0x20 the high nibble comes first, giving 3 1 2. In the 1-bit row the
    // ninth pixel is the top bit of the second byte, 0x80.
    const Case cases[] = {
        {"8 bits bottom-up, 4 colours", Dib(3, 2, 8, 4, grey4, {2, 3, 0, 0, 0, 1, 2, 0}), {{0, 1, 2}, {2, 3, 0}}, 4},
        {"8 bits top-down", Dib(3, -2, 8, 4, grey4, {2, 3, 0, 0, 0, 1, 2, 0}), {{2, 3, 0}, {0, 1, 2}}, 4},
        {"4 bits, table of 2^4 when none is said",
         Dib(3, 1, 4, 0,
             [&] {
                 auto t = grey4;
                 // A colour count of 0 with 4 bits means 16 entries, so the table must fill 64
                 // bytes before the rows start.
                 t.resize(64, 0);
                 return t;
             }(),
             {0x31, 0x20, 0, 0}),
         {{3, 1, 2}},
         4},
        {"1 bit",
         Dib(9, 1, 1, 2, {0, 0, 0, 0, 255, 255, 255, 0}, {0xA0, 0x80, 0, 0}),
         {{1, 0, 1, 0, 0, 0, 0, 0, 1}},
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DibImage image(8);
        ASSERT_EQ(CopyPackedDib(c.dib.data(), c.dib.size(), image), 1);
        EXPECT_EQ(TopDownIndexes(image), c.rows);
        const uint8_t* table = c.dib.data() + 40;
        for (int i = 0; i < c.colours; ++i) {
            // Table entries are stored as blue, green, red and a reserved byte.
            EXPECT_EQ(image.colours[i].rgbBlue, table[4 * i]) << i;
            EXPECT_EQ(image.colours[i].rgbGreen, table[4 * i + 1]) << i;
            EXPECT_EQ(image.colours[i].rgbRed, table[4 * i + 2]) << i;
        }
    }
}

TEST(ScannerDib, FullColourImagesAreReducedToEightBits) {
    // 2 x 1, 24 bits: pure red then pure blue, an advisory table of one entry before the rows.
    std::vector<uint8_t> dib = Dib(2, 1, 24, 1, {9, 9, 9, 0}, {0, 0, 255, 255, 0, 0, 0, 0});
    DibImage image(8);
    ASSERT_EQ(CopyPackedDib(dib.data(), dib.size(), image), 1);
    ASSERT_EQ(image.Width(), 2);
    // The colours are compared through the palette because the index each one lands on is not part
    // of the promise.
    const RGBQUAD left = image.colours[image.pixels[0]], right = image.colours[image.pixels[1]];
    EXPECT_EQ(left.rgbRed, 255);
    EXPECT_EQ(left.rgbBlue, 0);
    EXPECT_EQ(right.rgbRed, 0);
    EXPECT_EQ(right.rgbBlue, 255);
}

// Each `with` case changes a single field of a block that is readable otherwise; the last check of
// the test proves that `good` is accepted, so the refusal comes from that change.
TEST(ScannerDib, MalformedHeadersAreRefused) {
    const std::vector<uint8_t> good = Dib(3, 2, 8, 2, {0, 0, 0, 0, 255, 255, 255, 0}, std::vector<uint8_t>(8, 1));
    // Overwrites a little-endian field at a byte offset: 0 header size, 4 width, 8 height, 14 bit
    // count, 16 compression, 32 colours used. The bit count is two bytes wide, hence the `bytes`
    // argument.
    auto with = [&](size_t at, uint32_t v, int bytes = 4) {
        std::vector<uint8_t> b = good;
        for (int k = 0; k < bytes; ++k) b[at + k] = uint8_t(v >> (8 * k));
        return b;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> dib;
    };
    std::vector<uint8_t> short_rows = good;
    // The byte removed is mere padding, since the rows are three pixels wide and four bytes long;
    // the full padded row is still required.
    short_rows.pop_back();
    // The most negative height has no positive counterpart in 32 bits, so it cannot be turned into
    // a row count. The table of 256 entries would need 1024 bytes, where the block has four after
    // its header.
    const Case cases[] = {
        {"header smaller than 40", with(0, 12)},
        {"header larger than the block", with(0, 4000)},
        {"run-length compressed", with(16, 1)},
        {"16 bits", with(14, 16, 2)},
        {"no width", with(4, 0)},
        {"width past 32767", with(4, 32768)},
        {"no height", with(8, 0)},
        {"most negative height", with(8, 0x80000000u)},
        {"more colours than 8 bits address", with(32, 257)},
        {"rows one byte short", short_rows},
        {"only a header's worth", std::vector<uint8_t>(good.begin(), good.begin() + 39)},
        {"table past the block", Dib(1, 1, 24, 256, {}, {0, 0, 0, 0})},
        {"1 bit with four colours", Dib(1, 1, 1, 4, std::vector<uint8_t>(16, 0), {0, 0, 0, 0})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DibImage image(8);
        EXPECT_EQ(CopyPackedDib(c.dib.data(), c.dib.size(), image), 0);
    }
    DibImage image(8);
    EXPECT_EQ(CopyPackedDib(good.data(), good.size(), image), 1);
}

TEST(ScannerDib, TheReceivedBlockIsFreedWhetherOrNotItIsReadable) {
    TwainCallbackSession session;
    DibImage image(8);
    EXPECT_EQ(session.CopyReceivedImage(image), 0);  // nothing received
    for (bool readable : {true, false}) {
        SCOPED_TRACE(readable);
        std::vector<uint8_t> dib = Dib(1, 1, 8, 1, {1, 2, 3, 0}, {0, 0, 0, 0});
        // A header size of 8 is below the 40 bytes required, so the copy is refused.
        if (!readable) dib[0] = 8;
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, dib.size());
        std::memcpy(GlobalLock(block), dib.data(), dib.size());
        GlobalUnlock(block);
        // The session takes over the block here, so the test does not free it. CopyReceivedImage
        // frees it and clears the handle on success and on refusal alike.
        session.OnImage(block);
        EXPECT_EQ(session.received_image, block);
        EXPECT_EQ(session.CopyReceivedImage(image), readable ? 1 : 0);
        EXPECT_EQ(session.received_image, nullptr);  // freed: the leak checker sees any block left
    }
}

// ---- The stand-in manager and the test scanner ----

class ScopedEnv {
public:
    // The old value is copied into a string because the pointer from getenv may not survive the
    // setenv that follows. The name is kept as a pointer, so it has to outlive the object, as a
    // literal does.
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old, had_ = true;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (had_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    std::string old_;
    // Tells a variable that was unset from one that was set to an empty string, so the destructor
    // can remove the first and restore the second.
    bool had_ = false;
};

TEST(ScannerManager, TheSystemFolderIsNamedWithoutATrailingSlash) {
    qltest::ScratchDir dir;
    ScopedEnv env("QL_WINDOWS_DIR", dir.path() + "//");
    char buffer[4096];
    // On success the result is the length without the terminator. Passing exactly that length next
    // is one byte short, so the call reports n + 1.
    UINT n = GetWindowsDirectoryA(buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer, n), dir.path());
    EXPECT_EQ(GetWindowsDirectoryA(buffer, n), n + 1);  // too small: the size needed
}

TEST(ScannerManager, NoManagerLibraryMeansNotAvailableAndNothingCalled) {
    qltest::ScratchDir dir;
    ScopedEnv env("QL_WINDOWS_DIR", dir.path());
    // Drops an entry or a cached answer left by an earlier test, so that the library is looked up
    // in the empty folder.
    TwainSession::UseManagerEntry(nullptr);
    TwainCallbackSession session;
    EXPECT_EQ(session.IsAvailable(), 0);
    EXPECT_EQ(session.Acquire(nullptr), 0);
    EXPECT_EQ(session.SelectSource(nullptr), 0);
    EXPECT_EQ(session.GetState(), 1);
    TwainSession::UseManagerEntry(nullptr);  // forget the cached answer
}

// Loads the test source and fetches its control functions. If the library does not load, the
// pointers stay null, which the fixture's SetUp checks. As a fixture member it keeps the library
// loaded for the whole test.
struct TestScanner {
    void* module = nullptr;
    QlTestSourceScriptProc script = nullptr;
    QlTestSourceLogProc log = nullptr;
    TestScanner() {
        // The manager's dlopen of the same file gets this very library.
        module = dlopen(QL_TWAIN_TEST_SOURCES "/qltestsource.ds", RTLD_NOW | RTLD_LOCAL);
        if (!module) return;
        script = reinterpret_cast<QlTestSourceScriptProc>(dlsym(module, "QlTestSourceScript"));
        log = reinterpret_cast<QlTestSourceLogProc>(dlsym(module, "QlTestSourceLog"));
    }
    ~TestScanner() {
        if (module) dlclose(module);
    }
};

// Offers the queued messages to the session as the main loop does, until the
// queue is empty: each step of the test scanner posts the next event.
void RunLoop(TwainSession& session) {
    MSG msg;
    // The filter takes messages from 0x8001 up and leaves lower ones in the queue. A null window
    // accepts those of any window of this thread. An empty queue ends the loop, which is enough
    // because the next event is posted while the current one is handled.
    while (PeekMessageA(&msg, nullptr, 0x8001, 0xFFFF, PM_REMOVE)) {
        if (!session.ProcessEvent(&msg)) DispatchMessageA(&msg);
    }
}

class ScannerWithManager : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(qltest::start_application("test_app_files"));
        // Makes the session look for the manager library again instead of using an entry set by
        // another test.
        TwainSession::UseManagerEntry(nullptr);
        // A popup without WS_VISIBLE: it is there to serve as the parent window and does not
        // appear.
        window = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        ASSERT_NE(scanner.script, nullptr);
        got.clear();
    }
    void TearDown() override {
        if (window) DestroyWindow(window);
        TwainSession::UseManagerEntry(nullptr);
    }
    HWND window = nullptr;
    TestScanner scanner;
    // Set when the fixture is constructed, so before SetUp runs, and restored after TearDown.
    ScopedEnv windows{"QL_WINDOWS_DIR", qltest::bin_dir()};
    ScopedEnv sources{"QL_TWAIN_SOURCES", QL_TWAIN_TEST_SOURCES};
    static inline std::vector<std::vector<std::vector<int>>> got;
    // Static, so it fits the callback and needs no fixture; that is why `got` is static too and is
    // cleared in SetUp. Unreadable images add nothing.
    static void Keep(TwainCallbackSession* s) {
        DibImage image(8);
        if (s->CopyReceivedImage(image)) got.push_back(TopDownIndexes(image));
    }
};

TEST_F(ScannerWithManager, ThreeImagesArriveThroughPostedEventsAndTheSourceCloses) {
    const std::vector<uint8_t> grey2 = {0, 0, 0, 0, 255, 255, 255, 0};
    const std::vector<uint8_t> a = Dib(2, 1, 8, 2, grey2, {1, 0, 0, 0});
    const std::vector<uint8_t> b = Dib(2, -2, 8, 2, grey2, {1, 1, 0, 0, 0, 1, 0, 0});
    const std::vector<uint8_t> c = Dib(3, 1, 1, 2, grey2, {0x40, 0, 0, 0});
    // The entries point into a, b and c, which therefore have to live until the loop has run.
    const QlTestTransfer transfers[] = {
        {TWRC_XFERDONE, a.data(), a.size()},
        {TWRC_CANCEL, nullptr, 0},
        {TWRC_XFERDONE, b.data(), b.size()},
        {TWRC_XFERDONE, c.data(), c.size()},
    };
    scanner.script(transfers, 4, 0);
    TwainCallbackSession session;
    session.on_image = Keep;
    ASSERT_EQ(session.IsAvailable(), 1);
    session.SetParentWindow(window);
    ASSERT_TRUE(session.OpenManager(nullptr));
    ASSERT_TRUE(session.Acquire(nullptr));
    EXPECT_EQ(session.GetState(), 5);
    RunLoop(session);
    // Rows are listed top first. The second image has a height of -2, so its stored order is
    // already the expected one; the bits of 0x40 give 0 1 0 for the third. The cancelled transfer
    // leaves no entry.
    EXPECT_EQ(got, (std::vector<std::vector<std::vector<int>>>{{{1, 0}}, {{1, 1}, {0, 1}}, {{0, 1, 0}}}));
    EXPECT_EQ(session.GetState(), 3);  // the source asked to close and was closed
    EXPECT_STREQ(TwainSession::SourceIdentity().ProductName, "Quillet test scanner");
    // One line for each triplet that reached the source: group, data type and message. Comparing
    // the whole text also catches an extra call or a changed order.
    EXPECT_EQ(std::string(scanner.log()),
              "1/0x3/0x1\n"                 // identity, when the manager lists it
              "1/0x3/0x401\n"               // open
              "1/0x9/0x502\n"               // enable: posts the first event
              "1/0x2/0x601\n"               // transfer ready
              "2/0x104/0x1\n1/0x5/0x701\n"  // image
              "2/0x104/0x1\n1/0x5/0x701\n"  // cancelled
              "2/0x104/0x1\n1/0x5/0x701\n"  // image
              "2/0x104/0x1\n1/0x5/0x701\n"  // image, none pending: posts the close request
              "1/0x2/0x601\n"               // close request
              "1/0x9/0x501\n"               // disable
              "1/0x3/0x402\n");             // close
    EXPECT_EQ(session.StepDownTo(1, nullptr), 1);
}

TEST_F(ScannerWithManager, FailuresAndMalformedImagesGiveNoImageAndLeaveTheManagerOpen) {
    std::vector<uint8_t> bad = Dib(2, 1, 8, 2, {0, 0, 0, 0, 1, 1, 1, 0}, {1, 0, 0, 0});
    bad[16] = 2;  // run-length 4: refused
    // The header claims 200 x 200 pixels and, with a colour count of 0, a table of 256 entries,
    // but just three bytes follow it.
    std::vector<uint8_t> short_block = Dib(200, 200, 8, 0, {}, {1, 2, 3});
    struct Case {
        const char* name;
        std::vector<QlTestTransfer> transfers;
        unsigned refuse;
        int acquire;
    };
    // A refusal to open or enable makes Acquire itself return 0. In the other cases Acquire
    // succeeds and the trouble comes later through the events, so the loop has to run before the
    // result can be checked.
    const Case cases[] = {
        {"malformed headers",
         {{TWRC_XFERDONE, bad.data(), bad.size()}, {TWRC_XFERDONE, short_block.data(), short_block.size()}},
         0,
         1},
        {"failing transfer", {{TWRC_FAILURE, nullptr, 0}}, 0, 1},
        {"cancelled at once", {{TWRC_CANCEL, nullptr, 0}}, 0, 1},
        {"user closes without scanning", {}, 0, 1},
        {"source does not open", {}, QL_REFUSE_OPENDS, 0},
        {"source does not enable", {}, QL_REFUSE_ENABLEDS, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scanner.script(c.transfers.data(), int(c.transfers.size()), c.refuse);
        got.clear();
        TwainCallbackSession session;
        session.on_image = Keep;
        session.SetParentWindow(window);
        ASSERT_TRUE(session.OpenManager(nullptr));
        EXPECT_EQ(session.Acquire(nullptr), c.acquire);
        RunLoop(session);
        EXPECT_TRUE(got.empty());
        // Both ways end here: a refused Acquire steps back to where it started, and otherwise the
        // source's close request brings the session down to the open manager.
        EXPECT_EQ(session.GetState(), 3);
        EXPECT_EQ(session.StepDownTo(1, nullptr), 1);
    }
}

TEST_F(ScannerWithManager, WithoutSourcesBothCommandsEndInStateThree) {
    qltest::ScratchDir empty;
    // Hides the fixture's source folder behind an empty one. It is destroyed before the fixture,
    // so the two values are restored in the right order.
    ScopedEnv none("QL_TWAIN_SOURCES", empty.path());
    TwainCallbackSession session;
    session.SetParentWindow(window);
    ASSERT_TRUE(session.OpenManager(nullptr));
    EXPECT_EQ(session.SelectSource(nullptr), 0);
    EXPECT_EQ(session.GetState(), 3);
    EXPECT_EQ(session.Acquire(nullptr), 0);
    EXPECT_EQ(session.GetState(), 3);
    EXPECT_EQ(session.StepDownTo(1, nullptr), 1);
}

// ManagerCall and SourceCall are used directly here, because the session's own methods would take
// the steps in the proper order.
TEST_F(ScannerWithManager, TheManagerRefusesTripletsOutOfOrder) {
    scanner.script(nullptr, 0, 0);
    TwainCallbackSession session;
    session.SetParentWindow(window);
    ASSERT_TRUE(session.LoadManager());
    // Not open yet: a source cannot be opened.
    EXPECT_EQ(session.ManagerCall(DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, nullptr), 0);
    TW_STATUS status{};
    ASSERT_TRUE(session.OpenManager(nullptr));
    // A source call before any source is open is addressed to nobody.
    TW_USERINTERFACE ui{1, 0, window};
    EXPECT_EQ(session.SourceCall(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui), 0);
    // The condition code tells why the last call failed, so it is read straight after the refusal,
    // before another call can replace it.
    EXPECT_TRUE(session.ManagerCall(DG_CONTROL, DAT_STATUS, MSG_GET, &status));
    EXPECT_EQ(status.ConditionCode, TWCC_BADDEST);
    ASSERT_TRUE(session.OpenSource());
    // The manager stays open while its source is.
    HWND parent = window;
    EXPECT_EQ(session.ManagerCall(DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, &parent), 0);
    EXPECT_TRUE(session.ManagerCall(DG_CONTROL, DAT_STATUS, MSG_GET, &status));
    EXPECT_EQ(status.ConditionCode, TWCC_SEQERROR);
    // A refused close must not change the session's own idea of the state; the step down below
    // relies on it to close the source before the manager.
    EXPECT_EQ(session.GetState(), 4);
    EXPECT_EQ(session.StepDownTo(1, nullptr), 1);
}

}  // namespace
