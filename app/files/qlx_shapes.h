// The "SHAP" row of the native file's chunk table: the document's
// speech-bubble shapes with their texts.
#pragma once

#include <cstdint>

#include "files/qlx_file.h"

bool QlxShapesWanted(const ImageDocument* document);
uint32_t QlxShapesSize(const ImageDocument* document);
bool QlxShapesWrite(const ImageDocument* document, QlxChunkWriter& out);
void QlxShapesRead(ImageDocument* document, const uint8_t* body, uint32_t length);
