// The sprite animation test: the active image taken as a sheet of equal
// cells, a list of cells clicked in order, played in a small window on a
// timer or exported as an animated GIF (one frame per cell). The geometry
// and the export are plain functions; the dialog and the test window use
// them.
#pragma once

#include <vector>

#include "core/doc/document.h"
#include "qlwin.h"

// The settings that last for the run (not saved).
struct AnimeSettings {
    int interval = 100;  // milliseconds per cell, at least 55
    bool repeat = true;
    int cell_width = 16, cell_height = 16;
    bool transparent = false;
    bool interlace = false;
};
extern AnimeSettings anime_settings;

// A cell size entered in an edit: 0 or less is 1, more than `limit` is limit.
int AnimeClampCell(int value, int limit);
// An interval entered in milliseconds: values under 55 are 55.
int AnimeClampInterval(int value);

// Where the sheet of a width x height image is drawn in a cw x ch control.
struct AnimeSheetPlace {
    int x0, y0, width, height;
};
AnimeSheetPlace AnimeFitSheet(int image_width, int image_height, int cw, int ch);
// The cell number (column + columns x row) under control point (x, y), -1
// when the point is not on a whole cell.
int AnimeCellAt(const AnimeSheetPlace& place, int image_width, int image_height, int cell_width, int cell_height,
                int x, int y);
// True when cell n lies wholly inside the image at the current cell size.
bool AnimeCellFits(int n, int image_width, int image_height, int cell_width, int cell_height);

// Writes the cells as an animated GIF at `path`: frames of the cell size at
// (0, 0) with disposal 2 and the interval's delay. Cells that do not fit
// the image are skipped; with none left nothing is written. The result of
// the engine's writer, 0 for nothing written.
int ExportAnimatedGifTo(ImageDocument* document, const std::vector<int>& cells, const AnimeSettings& settings,
                        const char* path);
// Asks for the file, then exports the dialog's cells; 0 when cancelled.
int ExportAnimatedGif(ImageDocument* document);

INT_PTR CALLBACK AnimeDlgProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT CALLBACK AnimeTestWndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
// Runs ANIME_DIALOG modal over `owner`.
void RunAnimeDialog(HWND owner);
// The open dialog and test window (null when closed), for tests.
HWND AnimeDialogWindow();
HWND AnimeTestWindow();
// Adds the cell under control point (x, y) of the sheet to the list.
void AnimeClickSheet(HWND dialog, int x, int y);
