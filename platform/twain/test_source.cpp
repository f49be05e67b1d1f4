// The test data source: a scanner without hardware that follows the source
// states (4 open, 5 enabled, 6 transfer ready, 7 transferring) and refuses
// triplets out of order. Enabling posts a registered message to the parent
// window; that message, offered back through MSG_PROCESSEVENT, announces the
// transfers (MSG_XFERREADY), and once they are done or reset the next one
// asks to be closed (MSG_CLOSEDSREQ). Each MSG_GET hands a new global block
// holding the next scripted packed DIB.
#include "test_source.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "qlwin.h"
#include "qlwin/twain.h"

// Plays a script of image transfers through DS_Entry, which logs each triplet and passes it to a
// handler by group and data type. The handlers share one global record with the state number, the
// script and the place in it. A run climbs through open, enable, event and transfer, then comes
// back down through end of transfer, disable and close. A failing handler stores its reason in
// that record, where a DAT_STATUS call picks it up. QlTestSourceScript replaces the script but not
// the state number, so an open source stays open.
#define DS_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// An entry with TWRC_FAILURE is never used up, while one with another result is passed once. Only
// TWRC_XFERDONE hands over a block.
struct Transfer {
    TW_UINT16 result;
    std::vector<uint8_t> dib;
};

struct SourceState {
    int state = 3;  // 3: closed
    HWND parent = nullptr;
    std::vector<Transfer> script;
    // Index of the entry the next transfer takes; equal to the script's size once all are used.
    size_t next = 0;
    // QL_REFUSE_ bits, tested after the state, so a call out of order reports TWCC_SEQERROR even
    // when its bit is set.
    unsigned refuse = 0;
    // Tells a script set on purpose to be empty from one not set yet.
    bool scripted = false;
    // Outlives later successful calls; only reading it through DAT_STATUS resets it.
    TW_UINT16 condition = TWCC_SUCCESS;
    std::string log;
};

SourceState source;

// Made here, not read from a file: 6 x 4, four colours, pixel (x + y) % 4.
std::vector<uint8_t> BuiltInPicture() {
    const int width = 6, height = 4, stride = 8;
    // Header 40, palette 4 x 4 = 16 and pixels 8 x 4 = 32, 88 bytes in all. The zero fill also
    // supplies the header fields not set below, the fourth byte of each colour and the two padding
    // bytes per row.
    std::vector<uint8_t> dib(40 + 16 + stride * height, 0);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int k = 0; k < 4; ++k) dib[at + k] = uint8_t(v >> (8 * k));
    };
    put32(0, 40);
    put32(4, width);
    put32(8, height);
    dib[12] = 1;
    dib[14] = 8;
    put32(20, stride * height);
    // Number of colours used. Without it an 8-bit DIB implies 256 palette entries, and the pixels
    // would not start at 40 + 16 = 56.
    put32(32, 4);
    const uint8_t colours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};  // r, g, b
    for (int i = 0; i < 4; ++i) {
        dib[40 + 4 * i] = colours[i][2];
        dib[40 + 4 * i + 1] = colours[i][1];
        dib[40 + 4 * i + 2] = colours[i][0];
    }
    // The top row, y = 0, lands at 56 + 3 * 8 = 80 and the bottom row, y = 3, at 56.
    for (int y = 0; y < height; ++y)  // bottom-up
        for (int x = 0; x < width; ++x) dib[56 + size_t(height - 1 - y) * stride + x] = uint8_t((x + y) % 4);
    return dib;
}

// The BMP file $QL_TEST_SOURCE_BMP names, without its 14-byte file header.
std::vector<uint8_t> PictureFromFile(const char* path) {
    std::vector<uint8_t> bytes;
    FILE* f = std::fopen(path, "rb");
    if (!f) return bytes;
    uint8_t buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(f);
    if (bytes.size() < 14 || bytes[0] != 'B' || bytes[1] != 'M') return {};
    return std::vector<uint8_t>(bytes.begin() + 14, bytes.end());
}

// Runs at each open but does nothing once a script is set, so the environment variable is read
// again only after a negative count.
void DefaultScript() {
    if (source.scripted) return;
    source.script.clear();
    const char* path = std::getenv("QL_TEST_SOURCE_BMP");
    // A file that cannot be read gives an empty DIB, not the built-in picture.
    std::vector<uint8_t> dib = path && *path ? PictureFromFile(path) : BuiltInPicture();
    source.script.push_back(Transfer{TWRC_XFERDONE, dib});
    source.scripted = true;
}

UINT EventMessage() {
    static UINT message = RegisterWindowMessageA("Quillet test scanner event");
    return message;
}

void PostEvent() {
    if (source.parent) PostMessageA(source.parent, EventMessage(), 0, 0);
}

TW_UINT16 Fail(TW_UINT16 condition) {
    source.condition = condition;
    return TWRC_FAILURE;
}

void Note(TW_UINT32 group, TW_UINT16 data_type, TW_UINT16 message) {
    char line[48];
    std::snprintf(line, sizeof line, "%u/0x%x/0x%x\n", unsigned(group), unsigned(data_type), unsigned(message));
    source.log += line;
}

TW_UINT16 Remaining() {
    size_t left = source.next < source.script.size() ? source.script.size() - source.next : 0;
    // The count field has 16 bits: 70000 entries left would report 65535.
    return TW_UINT16(left > 0xFFFF ? 0xFFFF : left);
}

TW_UINT16 OnIdentity(TW_UINT16 message, TW_IDENTITY* identity) {
    switch (message) {
    case MSG_GET:
        if (!identity) return Fail(TWCC_BADVALUE);
        *identity = TW_IDENTITY{};
        identity->Version.MajorNum = 1;
        identity->Version.Language = TWLG_USA;
        identity->Version.Country = TWCY_USA;
        std::strcpy(identity->Version.Info, "1.0");
        identity->ProtocolMajor = 1;
        identity->ProtocolMinor = 7;
        identity->SupportedGroups = DG_CONTROL | DG_IMAGE;
        std::strcpy(identity->Manufacturer, "Quillet");
        std::strcpy(identity->ProductFamily, "Test");
        std::strcpy(identity->ProductName, "Quillet test scanner");
        return TWRC_SUCCESS;
    case MSG_OPENDS:
        if (source.state != 3) return Fail(TWCC_SEQERROR);
        if (source.refuse & QL_REFUSE_OPENDS) return Fail(TWCC_BUMMER);
        DefaultScript();
        // Reopening plays the script again from its first entry.
        source.next = 0;
        source.state = 4;
        return TWRC_SUCCESS;
    case MSG_CLOSEDS:
        if (source.state != 4) return Fail(TWCC_SEQERROR);
        if (source.refuse & QL_REFUSE_CLOSEDS) return Fail(TWCC_BUMMER);
        source.state = 3;
        return TWRC_SUCCESS;
    }
    return Fail(TWCC_BADVALUE);
}

TW_UINT16 OnUserInterface(TW_UINT16 message, TW_USERINTERFACE* ui) {
    if (!ui) return Fail(TWCC_BADVALUE);
    if (message == MSG_ENABLEDS) {
        if (source.state != 4) return Fail(TWCC_SEQERROR);
        if (source.refuse & QL_REFUSE_ENABLEDS) return Fail(TWCC_BUMMER);
        source.parent = static_cast<HWND>(ui->hParent);
        source.state = 5;
        PostEvent();  // as if the user pressed "scan" at once
        return TWRC_SUCCESS;
    }
    if (message == MSG_DISABLEDS) {
        if (source.state != 5) return Fail(TWCC_SEQERROR);
        if (source.refuse & QL_REFUSE_DISABLEDS) return Fail(TWCC_BUMMER);
        source.state = 4;
        return TWRC_SUCCESS;
    }
    return Fail(TWCC_BADVALUE);
}

TW_UINT16 OnEvent(TW_EVENT* event) {
    if (!event) return Fail(TWCC_BADVALUE);
    if (source.state < 5) return Fail(TWCC_SEQERROR);
    const MSG* msg = static_cast<const MSG*>(event->pEvent);
    // Other messages belong to the application, and TWRC_NOTDSEVENT tells it to dispatch them
    // itself.
    if (!msg || msg->message != EventMessage()) {
        event->TWMessage = MSG_NULL;
        return TWRC_NOTDSEVENT;
    }
    // With one picture, the event from enabling finds 1 left and announces it; the event posted
    // after MSG_ENDXFER finds 0 left and asks to close.
    if (source.state == 5 && Remaining() > 0) {
        source.state = 6;
        event->TWMessage = MSG_XFERREADY;
    } else if (source.state == 5) {
        event->TWMessage = MSG_CLOSEDSREQ;
    } else {
        // In state 6 or 7 the event is still the source's own, but there is nothing new to
        // announce.
        event->TWMessage = MSG_NULL;
    }
    return TWRC_DSEVENT;
}

TW_UINT16 OnPending(TW_UINT16 message, TW_PENDINGXFERS* pending) {
    if (!pending) return Fail(TWCC_BADVALUE);
    if (message == MSG_ENDXFER) {
        if (source.state != 7) return Fail(TWCC_SEQERROR);
        if (source.refuse & QL_REFUSE_ENDXFER) return Fail(TWCC_BUMMER);
        // The transfer already moved past its entry, so this counts only what follows: a script of
        // two gives 1 (state 6), then 0 (state 5).
        pending->Count = Remaining();
        source.state = pending->Count ? 6 : 5;
    } else if (message == MSG_RESET) {
        if (source.state != 6) return Fail(TWCC_SEQERROR);
        if (source.refuse & QL_REFUSE_RESET) return Fail(TWCC_BUMMER);
        // Skips the rest of the script, so the event posted below asks to close instead of
        // announcing another transfer.
        source.next = source.script.size();
        pending->Count = 0;
        source.state = 5;
    } else {
        return Fail(TWCC_BADVALUE);
    }
    if (source.state == 5) PostEvent();  // the user closes the dialog next
    return TWRC_SUCCESS;
}

// The new block passes to the caller; the source keeps no handle to it.
TW_UINT16 OnNativeTransfer(TW_UINT16 message, HGLOBAL* handle) {
    if (message != MSG_GET || !handle) return Fail(TWCC_BADVALUE);
    // The count is checked as well because a script replaced in state 6 may be empty, and the
    // index below would run past its end.
    if (source.state != 6 || Remaining() == 0) return Fail(TWCC_SEQERROR);
    const Transfer& transfer = source.script[source.next];
    // The entry stays current, so asking again fails again until MSG_RESET drops it.
    if (transfer.result == TWRC_FAILURE) return Fail(TWCC_BUMMER);  // stays in state 6
    ++source.next;
    // Set before the result is looked at, so a cancelled transfer also has to be finished with
    // MSG_ENDXFER.
    source.state = 7;
    if (transfer.result != TWRC_XFERDONE) return transfer.result;
    // At least one byte, since a movable block of size zero has no memory to lock on Win32.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, transfer.dib.size() ? transfer.dib.size() : 1);
    if (!block) return Fail(TWCC_LOWMEMORY);
    if (void* p = GlobalLock(block)) {
        if (!transfer.dib.empty()) std::memcpy(p, transfer.dib.data(), transfer.dib.size());
        GlobalUnlock(block);
    }
    *handle = block;
    return TWRC_XFERDONE;
}

}  // namespace

// A count of 0 sets an empty script: enabling then leads straight to MSG_CLOSEDSREQ.
DS_EXPORT void QlTestSourceScript(const QlTestTransfer* transfers, int count, unsigned refuse) {
    source.script.clear();
    source.log.clear();
    source.next = 0;
    source.refuse = refuse;
    if (count < 0) {
        source.scripted = false;  // the default picture again
        return;
    }
    for (int i = 0; i < count; ++i) {
        Transfer t{transfers[i].result, {}};
        if (transfers[i].dib) t.dib.assign(transfers[i].dib, transfers[i].dib + transfers[i].size);
        source.script.push_back(std::move(t));
    }
    source.scripted = true;
}

// The pointer holds only until the next triplet or script call, which changes the string.
DS_EXPORT const char* QlTestSourceLog() { return source.log.c_str(); }

DS_EXPORT TW_UINT16 DS_Entry(TW_IDENTITY*, TW_UINT32 group, TW_UINT16 data_type, TW_UINT16 message, TW_MEMREF data) {
    // Logged before dispatch, so refused and unknown triplets appear too.
    Note(group, data_type, message);
    if (group == DG_CONTROL) {
        switch (data_type) {
        case DAT_IDENTITY: return OnIdentity(message, static_cast<TW_IDENTITY*>(data));
        case DAT_USERINTERFACE: return OnUserInterface(message, static_cast<TW_USERINTERFACE*>(data));
        case DAT_EVENT:
            if (message != MSG_PROCESSEVENT) return Fail(TWCC_BADVALUE);
            return OnEvent(static_cast<TW_EVENT*>(data));
        case DAT_PENDINGXFERS: return OnPending(message, static_cast<TW_PENDINGXFERS*>(data));
        case DAT_STATUS:
            if (message != MSG_GET || !data) return Fail(TWCC_BADVALUE);
            static_cast<TW_STATUS*>(data)->ConditionCode = source.condition;
            source.condition = TWCC_SUCCESS;
            return TWRC_SUCCESS;
        }
    } else if (group == DG_IMAGE && data_type == DAT_IMAGENATIVEXFER) {
        return OnNativeTransfer(message, static_cast<HGLOBAL*>(data));
    }
    // Control data types without a case above also leave the switch and end here.
    return Fail(TWCC_BADVALUE);
}
