// PostPet room and snack files (extension pac). A room holds twenty parts,
// each an 8-bit BMP with a 1-bit BMP mask and a position, and becomes a
// document of twenty layers; a snack holds one 16 x 16 picture with its mask
// and the snack's attributes. Readers refuse what they cannot read whole
// (0, no message: the file commands open nothing); writers build the whole
// file in memory and replace the target only when every byte was written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/doc/document.h"
#include "qlwin.h"

constexpr int kPacPartCount = 20;
// Room piece number 4 is the background and sets the document's size.
constexpr int kPacRoomPart = 4;
extern const char* const kPacPartNames[kPacPartCount];
// Parts in layer order, bottom layer first.
extern const int kPacRoomLayerOrder[kPacPartCount];

// Export choices that last until the program ends (never stored).
struct PacExportState {
    int part_layer[kPacPartCount] = {};  // layer index counted from the bottom
    int transparent_colour = 1;           // 1: by the layer's transparent colour; 0: by its mask
    int auto_clip = 1;                    // 1: each part is the bounding box of its pixels
};
extern PacExportState pac_export_state;

// The local date the room's info text carries; tests set their own clock.
struct PacDate {
    int year, month, day;
};
extern PacDate (*pac_today)();

// ---- Reading ----
// 1 when bytes 800-803 of the file are "INTR".
int PacIsRoom(const char* path);
// Reads a room or a snack into a document without layers; 1 read.
int PacImport(ImageDocument* document, const char* path);
int PacImportSnack(ImageDocument* document, const char* path);
// The same over bytes in memory.
int PacReadRoom(ImageDocument* document, const uint8_t* data, size_t size);
int PacReadSnack(ImageDocument* document, const uint8_t* data, size_t size);

// ---- Writing, after the dialogs ----
// Fills the part-to-layer map from the layers' names: a name starting with
// the digits of a part number (0-19) maps that part to the layer.
void PacAutoMap(const ImageDocument* document);
// The room's bytes by the export state; stores the info text (dated
// pac_today) in the document's snack_creator first. False when the
// document has no layers or memory runs out.
bool PacBuildRoom(ImageDocument* document, std::vector<uint8_t>* out);
// The snack's bytes from the current layer's top-left 16 x 16 pixels.
bool PacBuildSnack(const ImageDocument* document, std::vector<uint8_t>* out);
// Writes the bytes through a replacement file; 0, after one message box,
// when the file could not be written (the old file then stays whole).
int PacWriteFile(const char* path, const std::vector<uint8_t>& bytes);
