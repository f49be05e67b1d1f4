// The exchange of a shape's formatted text with the rich-edit control of
// the shape text dialog: character formats are read and set through the
// control's selection, one character (one UTF-8 code point) at a time.
#pragma once

#include "core/doc/rich_text.h"
#include "qlwin.h"

// Replaces the block's text and runs by the control's content; a run starts
// wherever bold, italic, size, colour or face change. Returns 1.
int RichTextFromEdit(RichTextBlock* block, HWND edit);
// Puts the text and every run's format into the control. Returns 1.
int RichTextToEdit(const RichTextBlock* block, HWND edit);
