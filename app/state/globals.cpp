// The program's process-wide globals.
#include "state/globals.h"

// Gives each process-wide global its storage and a starting value: null handles, 32 bits, start-up
// flag 0.
HINSTANCE program_instance = nullptr;
HWND frame_window = nullptr;
HACCEL main_accelerators = nullptr;
int screen_bits_per_pixel = 32;
UINT wheel_message = 0;
UINT menu_help_ids[512] = {};
std::atomic<int> startup_done{0};
HWND splash_window = nullptr;
std::thread startup_thread;
