// Scanner import: the session state machine over the source manager's entry,
// the native transfer loop and the checked copy of a received packed DIB.
#include "files/scanner_import.h"

#include <cstring>
#include <string>

#include "qlwin/search_path.h"
#include "qlrules/image_limits.h"

namespace {

// Shared by every session: the manager library is loaded once.
HMODULE dsm_module = nullptr;
// The manager's entry point. While it is null, Call returns 0 and changes no state.
DSMENTRYPROC dsm_entry = nullptr;
int dsm_available = 0;  // 0 not yet known, 1 loadable, -1 not loadable
// One identity serves every session: OpenSource has it filled, and SourceCall passes it as the
// destination.
TW_IDENTITY source_identity{};

constexpr const char kManagerFile[] = "TWAIN_32.DLL";

// Taking the array by reference keeps sizeof the full field size. The last byte stays zero, so a
// text that is too long is cut but still terminated.
void CopyName(TW_STR32& field, const char* text) {
    std::memset(field, 0, sizeof field);
    std::strncpy(field, text, sizeof field - 1);
}

TW_IDENTITY MakeAppIdentity() {
    TW_IDENTITY id{};
    id.Id = 0;
    id.Version.MajorNum = 1;
    id.Version.MinorNum = 0;
    id.Version.Language = TWLG_USA;
    id.Version.Country = TWCY_USA;
    CopyName(id.Version.Info, "<?>");
    id.ProtocolMajor = 1;
    id.ProtocolMinor = 7;
    id.SupportedGroups = DG_CONTROL | DG_IMAGE;
    CopyName(id.Manufacturer, "<?>");
    CopyName(id.ProductFamily, "<?>");
    CopyName(id.ProductName, "<?>");
    return id;
}

// Built byte by byte, so the address needs no alignment: 28 00 00 00 gives 40.
uint32_t Le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

}  // namespace

TwainCallbackSession twain_session;

// ---- TwainSession ----

TwainSession::TwainSession() : app_identity(MakeAppIdentity()) { SetState(1); }

TwainSession::~TwainSession() {
    // In a base destructor the virtual OnStateChanged resolves to the base version, so a derived
    // class is not told of these last steps.
    CloseManager(nullptr);
    UnloadManager();
}

// Only records the state and sends nothing to the manager. The value is stored before the hook
// runs, so an override that calls GetState sees the new one.
void TwainSession::SetState(int new_state) {
    state = new_state;
    OnStateChanged(new_state);
}

void TwainSession::OnStateChanged(int) {}

void TwainSession::UseManagerEntry(DSMENTRYPROC entry) {
    dsm_module = nullptr;
    dsm_entry = entry;
    // Forgetting the entry goes back to "not yet known", so the next IsAvailable looks for the
    // library again. No session's state changes here; each still reaches state 2 through
    // LoadManager.
    dsm_available = entry ? 1 : 0;
}

const TW_IDENTITY& TwainSession::SourceIdentity() { return source_identity; }

int TwainSession::IsAvailable() {
    if (dsm_entry) return 1;
    // The only way to find out is to load the library, so a first query can move this session to
    // state 2. A failure is remembered as -1 and not tried again from here.
    if (dsm_available == 0) LoadManager();
    return dsm_available > 0 ? 1 : 0;
}

HWND TwainSession::ResolveParent(HWND window) const {
    if (window) return window;
    if (parent) return parent;
    return GetActiveWindow();
}

int TwainSession::LoadManager() {
    if (state > 1) return 1;
    if (dsm_entry) {
        // Already loaded for another session (or stood in by a test).
        SetState(2);
        return 1;
    }
    char folder[256] = {};
    UINT length = GetWindowsDirectoryA(folder, sizeof folder);
    // GetWindowsDirectoryA returns 0 on failure and the size it needs when the buffer is too
    // small, so both cases are refused.
    if (length == 0 || length >= sizeof folder) {
        dsm_available = -1;
        return 0;
    }
    std::string path(folder, length);
    if (path.back() != '/') path += '/';
    path += kManagerFile;
    if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
        dsm_available = -1;
        return 0;
    }
    if (HMODULE module = LoadLibraryA(path.c_str())) {
        if (auto entry = reinterpret_cast<DSMENTRYPROC>(reinterpret_cast<void*>(GetProcAddress(module, "DSM_Entry")))) {
            dsm_module = module;
            dsm_entry = entry;
            dsm_available = 1;
            SetState(2);
        } else {
            FreeLibrary(module);
        }
    }
    // Still in state 1 means that the load failed or the library had no DSM_Entry.
    if (state <= 1) dsm_available = -1;
    return state > 1 ? 1 : 0;
}

int TwainSession::OpenManager(HWND window) {
    LoadManager();
    if (state == 2) {
        HWND resolved = ResolveParent(window);
        ManagerCall(DG_CONTROL, DAT_PARENT, MSG_OPENDSM, &resolved);
    }
    // The answer comes from the state, which Call moves on success, so a manager that was already
    // open also gives 1. The other steps report in the same way.
    return state > 2 ? 1 : 0;
}

int TwainSession::OpenSource() {
    if (state == 3) {
        // A zero Id with an empty product name asks the manager for the default source. Both must
        // be reset because the identity still holds the source opened before.
        source_identity.Id = 0;
        source_identity.ProductName[0] = '\0';
        ManagerCall(DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &source_identity);
    }
    return state == 4 ? 1 : 0;
}

int TwainSession::EnableSource(HWND window) {
    if (state == 4) {
        ui.ShowUI = show_ui;
        ui.ModalUI = 0;
        ui.hParent = ResolveParent(window);
        // The structure is a member because DisableSource passes the same one again.
        SourceCall(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui);
    }
    return state == 5 ? 1 : 0;
}

int TwainSession::DisableSource() {
    if (state == 5) SourceCall(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui);
    return state < 5 ? 1 : 0;
}

int TwainSession::CloseSource() {
    last_result = TWRC_SUCCESS;
    // The two tests run in sequence: a successful disable moves 5 to 4, and the next line then
    // closes the source. From 6 or 7 nothing happens and the result is 0; StepDownTo handles those
    // states.
    if (state == 5) DisableSource();
    if (state == 4) SourceCall(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &source_identity);
    return state < 4 ? 1 : 0;
}

int TwainSession::CloseManager(HWND window) {
    CloseSource();
    if (state == 3) {
        HWND resolved = ResolveParent(window);
        ManagerCall(DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, &resolved);
    }
    return state < 3 ? 1 : 0;
}

int TwainSession::UnloadManager() {
    last_result = TWRC_SUCCESS;
    if (state == 2) {
        // There is no module to free when the entry came from UseManagerEntry. The entry is
        // shared, so clearing it stops the calls of every session.
        if (dsm_module) FreeLibrary(dsm_module);
        dsm_module = nullptr;
        dsm_entry = nullptr;
        SetState(1);
    }
    return state == 1 ? 1 : 0;
}

int TwainSession::EndTransfer() {
    if (state == 7) SourceCall(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending);
    return state < 7 ? 1 : 0;
}

int TwainSession::ResetTransfers() {
    EndTransfer();
    // Ending the current transfer may already have led to state 5 when nothing was pending; the
    // reset is needed only if more images wait.
    if (state == 6) SourceCall(DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &pending);
    return state < 6 ? 1 : 0;
}

// One step can pass the target: EndTransfer goes from 7 straight to 5 when no image is pending, so
// a target of 6 may end in 5 and still return 1.
int TwainSession::StepDownTo(int target, HWND window) {
    while (state > target) {
        const int before = state;
        switch (state) {
        case 7: EndTransfer(); break;
        case 6: ResetTransfers(); break;
        case 5: DisableSource(); break;
        case 4: CloseSource(); break;
        case 3: CloseManager(window); break;
        case 2: UnloadManager(); break;
        default: return 0;
        }
        if (state == before) return 0;
    }
    return 1;
}

int TwainSession::SelectSource(HWND window) {
    const int before = state;
    int result = 0;
    if (OpenManager(ResolveParent(window))) {
        TW_IDENTITY chosen{};
        ManagerCall(DG_CONTROL, DAT_IDENTITY, MSG_GETDEFAULT, &chosen);
        // Only this answer counts, and a cancelled dialog is not TWRC_SUCCESS, so it gives 0. The
        // choice stays in a local; OpenSource later asks the manager for the default again.
        result = ManagerCall(DG_CONTROL, DAT_IDENTITY, MSG_USERSELECT, &chosen);
    }
    StepDownTo(before, window);
    return result;
}

int TwainSession::Acquire(HWND window) {
    // A failure undoes only the steps made here: starting from 3, a failed enable closes the
    // source but leaves the manager open.
    saved_state = state;
    bool ok = true;
    if (state < 3) ok = OpenManager(window) != 0;
    if (ok && state < 4) ok = OpenSource() != 0;
    if (ok && state < 5) ok = EnableSource(window) != 0;
    if (!ok) {
        StepDownTo(saved_state, window);
        return 0;
    }
    return 1;
}

int TwainSession::ProcessEvent(MSG* message) {
    if (state <= 4) return 0;
    TW_EVENT event{};
    event.pEvent = message;
    // Preset so that an event the source leaves unanswered triggers no transfer and no close.
    event.TWMessage = MSG_NULL;
    SourceCall(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event);
    // Kept now because the transfer or close below makes further calls that overwrite last_result.
    const TW_UINT16 result = last_result;
    if (event.TWMessage == MSG_XFERREADY) {
        TransferImages(message);
    } else if (event.TWMessage == MSG_CLOSEDSREQ) {
        OnCloseRequest();
    }
    return result == TWRC_DSEVENT ? 1 : 0;
}

void TwainSession::TransferImages(const MSG*) {
    // Call moves the state that drives this loop. With two images it goes 6, 7, 6, 7, 5: each
    // fetch leads to 7, and EndTransfer returns to 6 while the pending count is nonzero.
    while (state == 6) {
        HGLOBAL image = nullptr;
        SourceCall(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &image);
        const TW_UINT16 result = last_result;
        if (result != TWRC_XFERDONE) {
            // A cancelled transfer has no image; a block a failing source
            // may have left is not ours to trust.
            image = nullptr;
        }
        if (result != TWRC_XFERDONE && result != TWRC_CANCEL) {
            // The source failed: asking again would fail for ever. Give up
            // the pending transfers and leave.
            ResetTransfers();
            break;
        }
        // The transfer is ended before the image is handed over, so OnImage normally runs outside
        // state 7. The block then belongs to OnImage.
        EndTransfer();
        if (image) OnImage(image);
    }
    // A source that refused to end or reset is left in a transfer state;
    // step it back to enabled so that it can still be closed.
    if (state > 5) StepDownTo(5, nullptr);
}

void TwainSession::OnCloseRequest() { CloseSource(); }

void TwainSession::OnImage(HGLOBAL image) {
    if (image) GlobalFree(image);
}

int TwainSession::SourceCall(TW_UINT32 group, TW_UINT16 data_type, TW_UINT16 message, TW_MEMREF data) {
    return Call(&source_identity, group, data_type, message, data);
}

// A null destination addresses the manager itself; Call also uses it to tell which state changes
// apply.
int TwainSession::ManagerCall(TW_UINT32 group, TW_UINT16 data_type, TW_UINT16 message, TW_MEMREF data) {
    return Call(nullptr, group, data_type, message, data);
}

// Every request passes through here, and the reply decides the state change. A transition needs
// the matching destination, message and result, so a refused request leaves the state as it was,
// except for the image fetch below.
int TwainSession::Call(TW_IDENTITY* destination, TW_UINT32 group, TW_UINT16 data_type, TW_UINT16 message,
                       TW_MEMREF data) {
    if (!dsm_entry) return 0;
    const TW_UINT16 result = dsm_entry(&app_identity, destination, group, data_type, message, data);
    last_result = result;
    const bool success = result == TWRC_SUCCESS;
    const bool manager = destination == nullptr;
    if (group == DG_CONTROL) {
        switch (data_type) {
        case DAT_PARENT:
            if (manager && success && message == MSG_OPENDSM) SetState(3);
            if (manager && success && message == MSG_CLOSEDSM) SetState(2);
            break;
        case DAT_IDENTITY:
            if (manager && success && message == MSG_OPENDS) SetState(4);
            if (!manager && success && message == MSG_CLOSEDS) SetState(3);
            break;
        case DAT_USERINTERFACE:
            if (!manager && success && message == MSG_ENABLEDS) SetState(5);
            if (!manager && success && message == MSG_DISABLEDS) SetState(4);
            break;
        case DAT_EVENT:
            // Success is not required: an event is answered with TWRC_DSEVENT or TWRC_NOTDSEVENT,
            // and the news is in TWMessage.
            if (!manager && message == MSG_PROCESSEVENT && data) {
                const TW_UINT16 answer = static_cast<TW_EVENT*>(data)->TWMessage;
                if (answer == MSG_XFERREADY) SetState(6);
                if (answer == MSG_CLOSEDSREQ) SetState(5);
            }
            break;
        case DAT_PENDINGXFERS:
            // Reads the member, not `data`, so MSG_ENDXFER must be sent with &pending.
            if (!manager && success && message == MSG_ENDXFER) SetState(pending.Count != 0 ? 6 : 5);
            if (!manager && success && message == MSG_RESET) SetState(5);
            break;
        }
    } else if (group == DG_IMAGE && data_type == DAT_IMAGENATIVEXFER && message == MSG_GET && !manager) {
        // A cancelled transfer also enters 7, because it still has to be ended with MSG_ENDXFER.
        // Other results leave the source in 6.
        SetState(result == TWRC_XFERDONE || result == TWRC_CANCEL ? 7 : 6);
    }
    // Only TWRC_SUCCESS gives 1. TWRC_XFERDONE and TWRC_DSEVENT give 0, which is why the callers
    // that expect them read last_result.
    return success ? 1 : 0;
}

// ---- TwainCallbackSession ----

TwainCallbackSession::~TwainCallbackSession() {
    if (received_image) GlobalFree(received_image);
    received_image = nullptr;
}

void TwainCallbackSession::OnImage(HGLOBAL image) {
    // An image the callback did not take is dropped, not leaked.
    if (received_image) GlobalFree(received_image);
    // Stored before the callback runs, since CopyReceivedImage takes it from here. With no
    // callback it waits for the next image or the destructor.
    received_image = image;
    if (on_image) on_image(this);
}

int TwainCallbackSession::CopyReceivedImage(DibImage& target) {
    if (!received_image) return 0;
    HGLOBAL block = received_image;
    // Cleared first, so the block has one owner and a second call returns 0.
    received_image = nullptr;
    int result = 0;
    const SIZE_T size = GlobalSize(block);
    if (const auto* dib = static_cast<const uint8_t*>(GlobalLock(block))) {
        result = CopyPackedDib(dib, size, target);
        GlobalUnlock(block);
    }
    GlobalFree(block);
    return result;
}

int CopyPackedDib(const uint8_t* dib, size_t size, DibImage& target) {
    // The fields read below all lie within the first 40 bytes.
    if (!dib || size < 40) return 0;
    const uint32_t header_size = Le32(dib);
    const int32_t width = static_cast<int32_t>(Le32(dib + 4));
    const int32_t raw_height = static_cast<int32_t>(Le32(dib + 8));
    const uint16_t bits = Le16(dib + 14);
    const uint32_t compression = Le32(dib + 16);
    const uint32_t colours_used = Le32(dib + 32);
    if (header_size < 40 || header_size > size) return 0;
    if (compression != BI_RGB) return 0;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return 0;
    // 64-bit: the most negative height has no positive counterpart in 32.
    const int64_t height = raw_height < 0 ? -int64_t(raw_height) : int64_t(raw_height);
    if (!qlrules::ImageSideOk(width) || !qlrules::ImageSideOk(height)) return 0;
    uint64_t entries = 0;
    if (bits <= 8) {
        const uint32_t limit = 1u << bits;
        if (colours_used > limit) return 0;
        // Zero colours used means a full table: 256 entries at 8 bits, 16 at 4.
        entries = colours_used ? colours_used : limit;
    } else if (colours_used > 256) {
        return 0;
    } else {
        entries = colours_used;  // a table that only advises; the rows follow it
    }
    const uint64_t stride = DibImage::StrideOf(bits, width);
    const uint64_t table_at = header_size;
    const uint64_t rows_at = table_at + entries * 4;
    const uint64_t rows_bytes = stride * uint64_t(height);
    // The first test keeps the subtraction from wrapping. For an 8-bit image with a 40-byte
    // header, a full table, a stride of 12 and 2 rows, the rows start at 40 + 1024 = 1064 and the
    // block needs 1088 bytes.
    if (rows_at > size || rows_bytes > size - rows_at) return 0;

    // Built at the source's own depth; `target` is not touched until the final CopyFrom, so a
    // refused block leaves it as it was.
    DibImage temporary(bits);
    if (!temporary.Create(width, int(height))) return 0;
    if (bits <= 8 && temporary.colours) {
        // The whole table is cleared because the block may hold fewer entries than the depth
        // allows; the rest stay black.
        std::memset(temporary.colours, 0, sizeof(RGBQUAD) << bits);
        std::memcpy(temporary.colours, dib + table_at, size_t(entries) * 4);
        temporary.info->biClrUsed = uint32_t(entries);
    }
    const bool top_down = raw_height < 0;
    for (int64_t k = 0; k < height; ++k) {
        // DibImage keeps its rows bottom-up.
        const int64_t from = top_down ? height - 1 - k : k;
        std::memcpy(temporary.pixels + size_t(k) * size_t(stride), dib + rows_at + size_t(from) * size_t(stride),
                    size_t(stride));
    }
    return target.CopyFrom(temporary);
}
