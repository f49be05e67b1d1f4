// Text of fixed-size byte fields: UTF-8 in memory, cut at a character
// boundary; bytes from older files that are not UTF-8 are Shift-JIS.
#pragma once
#include <cstddef>
#include <string>

bool TextIsUtf8(const char* bytes, size_t length);
// The UTF-8 form of text read from a file: kept when it is UTF-8, else
// converted from Shift-JIS (CP932); undecodable bytes become '?'.
std::string TextFromFile(const char* bytes, size_t length);
// Copies UTF-8 text into a field of `capacity` bytes, cut at a character
// boundary and always terminated. Returns the bytes copied (without the 0).
size_t TextCopyField(char* field, size_t capacity, const std::string& text);
