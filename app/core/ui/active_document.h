// What the program's windows share about the open images: the frame's MDI
// client, the document of an image window (or of the active one) and the
// application's settings that new documents point at.
#pragma once

#include "core/doc/document.h"
#include "qlwin.h"

// The frame's MDI client window (set by the frame).
extern HWND mdi_client;
// The document in the window's "QL DIB prop" property; a null window asks
// the MDI client for its active child first. Null when there is none.
ImageDocument* GetImageDocument(HWND window);
LayerRecord* GetCurrentLayer(HWND window);

// The application's settings; the shell stores the registry values here and
// points every document it opens in a window at them.
CoreSettings& GetCoreSettings();
// A new empty document that reads the application's settings, for a window
// of the program; null when there is no memory.
ImageDocument* DocumentCreateForWindow();
