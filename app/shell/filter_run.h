// The filter run: menu command 1000 + i runs row i of the filter table on
// the active image. The filter's setup (if any) comes first and may cancel;
// then every filtered layer gets its undo copy, one FilterRequest and one
// call, a changed colour table is taken over by the whole document, and the
// image is recomposed, repainted and announced to the tool windows.
//
// The selection reaches a filter clipped to the image; when nothing of it
// is left, no filter is called and nothing changes.
#pragma once

#include "core/doc/document.h"
#include "quillet_plugin.h"
#include "qlwin.h"

// Runs row `index` of filter_table on the active image; nothing for a row
// that does not exist or without an active image.
void RunFilter(int index);
// The same with a filter's two exports (setup may be null).
void RunFilterWith(QLFilterProc filter, QLFilterSetupProc setup);

// What a run did to a document.
struct FilterOutcome {
    int calls = 0;                  // filter calls made
    bool palette_changed = false;   // the last call reported FILTER_PALETTE_CHANGED
};

// The silent part of a run, without windows: filters the current layer (or
// every layer from the bottom up in all-layers mode, or their masks in mask
// view) of `document` with `view` as the request's view; takes over a
// changed colour table in every layer and the document's surfaces, and
// refreshes a floating selection lifted from the filtered pixels. The
// caller recomposes, repaints and notifies.
FilterOutcome FilterDocument(ImageDocument* document, HWND view, QLFilterProc filter);

// The document's selection clipped to its image, in *clipped. False when
// nothing of it lies in the image. Only meaningful with DOC_SELECTION.
bool FilterSelectionInImage(const ImageDocument* document, SelectionRect* clipped);
