// Scanner import: the link to the scanner source manager as a state machine
// of the seven protocol states (1 nothing loaded, 2 manager loaded, 3 manager
// open, 4 source open, 5 source enabled, 6 transfer ready, 7 transferring),
// the native transfer loop, and the copy of a received packed DIB into a
// DibImage. Each operation moves one state at a time and only on success;
// the manager library and its entry are shared by every session (the
// program makes one, `twain_session`).
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/image/dib_image.h"
#include "qlwin.h"
#include "qlwin/twain.h"

class TwainSession {
public:
    TwainSession();
    // Closes the source and the manager, then unloads the manager.
    virtual ~TwainSession();
    TwainSession(const TwainSession&) = delete;
    TwainSession& operator=(const TwainSession&) = delete;

    // The native transfer loop, entered in state 6; leaves in state 5 or
    // below (a failing transfer resets the pending ones).
    virtual void TransferImages(const MSG* message);
    // The source asked to be closed.
    virtual void OnCloseRequest();
    // A received packed DIB; the base frees it.
    virtual void OnImage(HGLOBAL image);
    virtual void OnStateChanged(int new_state);

    // 1 when the manager is loaded or can be (loading it leaves state 2).
    int IsAvailable();
    int GetState() const { return state; }
    void SetState(int new_state);
    void SetParentWindow(HWND window) { parent = window; }
    // The given window, else the parent, else the active window.
    HWND ResolveParent(HWND window) const;

    // The manager's selection of the default source; the state is the same
    // afterwards. 1 when the user chose one.
    int SelectSource(HWND window);
    // Opens and enables the default source (its own interface comes up);
    // images arrive later through ProcessEvent. 0, back at the starting
    // state, when any step fails.
    int Acquire(HWND window);

    int LoadManager();
    int OpenManager(HWND window);
    int OpenSource();
    int EnableSource(HWND window);
    int DisableSource();
    int CloseSource();
    int CloseManager(HWND window);
    int UnloadManager();
    int EndTransfer();
    int ResetTransfers();
    // Leaves the states one at a time down to `target`; 0 as soon as a step
    // leaves the state unchanged.
    int StepDownTo(int target, HWND window);
    // Offers a window message to the enabled source; 1 when the source took
    // it (the caller then does not dispatch it).
    int ProcessEvent(MSG* message);

    int SourceCall(TW_UINT32 group, TW_UINT16 data_type, TW_UINT16 message, TW_MEMREF data);
    int ManagerCall(TW_UINT32 group, TW_UINT16 data_type, TW_UINT16 message, TW_MEMREF data);
    TW_UINT16 LastResult() const { return last_result; }

    // Uses `entry` as the loaded manager (no library behind it), so tests can
    // stand a recorder in for the manager; null forgets it.
    static void UseManagerEntry(DSMENTRYPROC entry);
    // The identity of the current source, as the manager filled it.
    static const TW_IDENTITY& SourceIdentity();

protected:
    int state = 1;
    int saved_state = 1;
    TW_IDENTITY app_identity{};
    TW_UINT16 last_result = TWRC_SUCCESS;
    TW_USERINTERFACE ui{};
    TW_UINT16 show_ui = 1;
    TW_PENDINGXFERS pending{};
    HWND parent = nullptr;

private:
    int Call(TW_IDENTITY* destination, TW_UINT32 group, TW_UINT16 data_type, TW_UINT16 message, TW_MEMREF data);
};

// Hands each received image to a callback, which takes it with
// CopyReceivedImage.
class TwainCallbackSession : public TwainSession {
public:
    typedef void (*ImageCallback)(TwainCallbackSession* session);
    ~TwainCallbackSession() override;

    void OnImage(HGLOBAL image) override;
    // Copies the last received image into `target` (converted to its depth)
    // and frees the received block whether or not the copy succeeds; 0 when
    // there is none or it is not a readable DIB.
    int CopyReceivedImage(DibImage& target);

    HGLOBAL received_image = nullptr;
    ImageCallback on_image = nullptr;
};

// Copies a packed DIB of `size` bytes (header, colour table, rows) into
// `target`, converted to its depth. Only BI_RGB images of 1, 4, 8, 24 or 32
// bits are taken, with a header of 40 bytes or more, sides 1 to 32767 (a
// negative height is top-down), at most 2^bits colours (and 256) and every
// byte inside the block; 0 for anything else.
int CopyPackedDib(const uint8_t* dib, size_t size, DibImage& target);

extern TwainCallbackSession twain_session;
