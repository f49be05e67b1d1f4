// The album: images kept for the whole run (the list `album_entries`, made
// at start-up) and its modeless window "Album". Entries own their surfaces;
// the running number only grows, so names never repeat in a run.
#pragma once

#include "qlwin.h"
#include "state/tables.h"

// Appends an entry holding `image` (taken over) named by `format` with the
// running number raised by 1 ("Scrapped%d", "Scrap%d"); it becomes the
// selected entry. Null (image freed) when memory runs out.
AlbumEntry* AlbumAppend(DibSurface* image, const char* format);
// Unlinks and frees the entry; no entry is selected afterwards when it was
// the selected one.
void AlbumDelete(AlbumEntry* entry);
// The entry at 0-based position `line` in list order, null past the end.
AlbumEntry* AlbumEntryAt(int line);
// Stores `text` as the entry's name, cut to 63 bytes at a character edge.
void AlbumSetName(AlbumEntry* entry, const char* text);
// Frees every entry (at shut-down).
void AlbumClear();

// Where the preview draws an image of width x height in a cw x ch area:
// never enlarged, scaled by min(1, cw / width, ch / height), centred.
RECT AlbumPreviewRect(int width, int height, int cw, int ch);

INT_PTR CALLBACK AlbumDlgProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
void FillAlbumList(HWND list);
// The album window (SCRAP_DIALOG) owned by the frame.
HWND CreateAlbumWindow(HWND frame);
