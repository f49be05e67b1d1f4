// The tablet stand-in: loaded as "wintab32.dll", no device reported without
// one, packets from tablet input posted before its mouse message, and read
// back by serial.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qlwin.h"
#include "qlwin/wintab.h"

namespace {

template <typename T>
T proc(HMODULE module, const char* name)
{
    // A function pointer may be converted to another function pointer type and back, but must have
    // its real type when called, so T has to match the export. A name that is not exported gives a
    // null result, which the caller checks.
    return reinterpret_cast<T>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// Gives each test a visible window covering 100 to 300 across and 100 to 250 down on the screen,
// with an empty message queue. Points injected at (150, 160) therefore hit the window and (20, 20)
// misses it.
class Tablet : public ::testing::Test {
protected:
    void SetUp() override
    {
        WNDCLASSA wc{};
        // The class outlives the window and the test, and registering the same name twice fails,
        // so it is registered by the first test alone.
        if (!GetClassInfoA(nullptr, "TabletTestWindow", &wc)) {
            wc.lpfnWndProc = DefWindowProcA;
            wc.lpszClassName = "TabletTestWindow";
            RegisterClassA(&wc);
        }
        window = CreateWindowExA(0, "TabletTestWindow", "tablet", WS_POPUP | WS_VISIBLE, 100, 100, 200, 150, nullptr,
                                 nullptr, nullptr, nullptr);
        // Removes the messages caused by creating the window, so the counts in the tests cover
        // just what they inject.
        drain();
    }
    void TearDown() override
    {
        // Device presence outlasts a test, and the test without a device depends on finding it
        // off.
        QlTabletSetPresent(FALSE);
        DestroyWindow(window);
        drain();
    }
    static std::vector<MSG> drain()
    {
        // Empties the queue and returns what was in it, in order. WM_PAINT keeps coming back until
        // the window is validated, so merely removing it would make this loop endless. The
        // recorded messages are not dispatched.
        std::vector<MSG> out;
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            // Painting is validated by dispatching it; everything else is recorded.
            if (m.message == WM_PAINT)
                DispatchMessageA(&m);
            else
                out.push_back(m);
        }
        return out;
    }
    HCTX open(DWORD options = CXO_SYSTEM | CXO_MESSAGES)
    {
        LOGCONTEXTA c{};
        // Without a device there is no default context to start from, and the result is null.
        if (!WTInfoA(WTI_DEFCONTEXT, 0, &c)) return nullptr;
        c.lcOptions = options;
        // Pressure is the only field requested, so a packet is a single UINT. That is why the
        // tests can pass the address of one to WTPacket; asking for more fields would write past
        // it.
        c.lcPktData = PK_NORMAL_PRESSURE;
        return WTOpenA(window, &c, TRUE);
    }
    HWND window = nullptr;
};

TEST_F(Tablet, LoadsAsTheTabletLibrary)
{
    HMODULE library = LoadLibraryA("wintab32.dll");
    ASSERT_TRUE(library);
    for (const char* name : {"WTInfoA", "WTOpenA", "WTClose", "WTPacket", "WTPacketsGet"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(proc<void (*)()>(library, name));
    }
    FreeLibrary(library);
}

TEST_F(Tablet, WithoutADeviceReportsNone)
{
    LOGCONTEXTA c{};
    EXPECT_EQ(WTInfoA(WTI_DEFCONTEXT, 0, &c), 0u);
    EXPECT_EQ(WTInfoA(WTI_INTERFACE, 4, nullptr), 0u);
    c.lcOptions = CXO_MESSAGES;
    EXPECT_EQ(WTOpenA(window, &c, TRUE), nullptr);
}

struct PacketCase {
    const char* name;
    double pressure;
    UINT normal;
};

TEST_F(Tablet, PacketBeforeTheMouseMessage)
{
    QlTabletSetPresent(TRUE);
    // Without a buffer the call returns the size the data needs.
    EXPECT_EQ(WTInfoA(WTI_DEFCONTEXT, 0, nullptr), sizeof(LOGCONTEXTA));
    HCTX context = open();
    ASSERT_TRUE(context);
    // Pressure runs from 0.0 to 1.0 and is scaled to the device's range: half of 1023 is 511.5 and
    // must arrive as 512. Values outside the range are clamped, so 7.0 gives 1023 and -1.0 gives
    // 0.
    const PacketCase cases[] = {{"none", 0.0, 0},     {"half", 0.5, 512},         {"full", 1.0, QL_TABLET_MAX_PRESSURE},
                                {"over", 7.0, 1023}, {"below", -1.0, 0}};
    for (const PacketCase& c : cases) {
        SCOPED_TRACE(c.name);
        QlInjectTablet(WM_MOUSEMOVE, 150, 160, c.pressure);
        const auto got = drain();
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(got[0].message, static_cast<UINT>(WT_PACKET));
        EXPECT_EQ(got[0].hwnd, window);
        EXPECT_EQ(got[0].lParam, reinterpret_cast<LPARAM>(context));
        EXPECT_EQ(got[1].message, static_cast<UINT>(WM_MOUSEMOVE));
        // Outside the pressure range, so a call that reports success without filling in the packet
        // is caught.
        UINT pressure = 12345;
        ASSERT_TRUE(WTPacket(context, static_cast<UINT>(got[0].wParam), &pressure));
        EXPECT_EQ(pressure, c.normal);
        // A packet is read once.
        EXPECT_FALSE(WTPacket(context, static_cast<UINT>(got[0].wParam), &pressure));
    }
    EXPECT_TRUE(WTClose(context));
    EXPECT_FALSE(WTClose(context));
    UINT pressure = 0;
    EXPECT_FALSE(WTPacket(context, 1, &pressure));
    // A closed context gets no packets; the mouse message still comes.
    QlInjectTablet(WM_MOUSEMOVE, 150, 160, 0.5);
    const auto got = drain();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].message, static_cast<UINT>(WM_MOUSEMOVE));
}

TEST_F(Tablet, OnlyContextsAskingForMessagesOverTheWindowGetPackets)
{
    QlTabletSetPresent(TRUE);
    // Opened without CXO_MESSAGES, so the same injection that gave two messages in the previous
    // test leaves the mouse message alone.
    HCTX quiet = open(CXO_SYSTEM);
    ASSERT_TRUE(quiet);
    QlInjectTablet(WM_MOUSEMOVE, 150, 160, 0.5);
    auto got = drain();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].message, static_cast<UINT>(WM_MOUSEMOVE));
    HCTX loud = open();
    QlInjectTablet(WM_MOUSEMOVE, 20, 20, 0.5);   // elsewhere on the screen
    got = drain();
    // Whether other messages arrive for a point outside the window does not matter here; none may
    // be a packet, although "loud" asks for them.
    for (const MSG& m : got) EXPECT_NE(m.message, static_cast<UINT>(WT_PACKET));
    WTClose(quiet);
    WTClose(loud);
}

}  // namespace
