// The image window's commands (WM_COMMAND from the frame's menus): view
// options, undo, the clipboard and the floating selection, the album, masks
// and layers made from a colour or the selection, mirrors, select all, the
// zoom and close. The size, colour-count and line-art commands are handed to
// RunImageToolCommand first. Every command acts on the window's document
// and then tells the tool windows what changed.
#pragma once

#include "core/doc/document.h"
#include "qlwin.h"

// The questions the commands ask the user; tests replace them.
struct ImageCommandChoosers {
    // A palette index 0..255, or -1 when cancelled.
    int (*colour)(int start) = nullptr;
    // A layer of the document, or null when none was chosen.
    LayerRecord* (*layer)(ImageDocument* document) = nullptr;
};
extern ImageCommandChoosers image_command_choosers;

// Runs command LOWORD(wparam) on the image window; 1 when it is one of the
// image window's commands, 0 for the default processing.
int RunImageWindowCommand(HWND window, ImageDocument* document, WPARAM wparam, LPARAM lparam);
// Makes RunImageWindowCommand the image window's command table.
void InstallImageWindowCommands();

// The packed DIB on the clipboard as a new floating selection of the
// document (paste, 109), placed at the previous selection's corner kept
// inside the image. 1 pasted; 0, document unchanged, without a readable DIB.
int PasteClipboardIntoDocument(HWND window, ImageDocument* document);
