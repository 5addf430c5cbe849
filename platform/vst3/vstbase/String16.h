// UTF-8 <-> UTF-16 helpers for the fixed-size text fields of the VST3 records.
#pragma once

#include "vst3/Types.h"

#include <string>

namespace vst3 {

// Copies UTF-8 text into a UTF-16 field of 'capacity' units, cut to fit and zero-filled behind.
void copyUtf8ToUtf16(const char* text, char16* out, int32 capacity);
// Copies UTF-16 text into a UTF-16 field of 'capacity' units, cut to fit and zero-terminated.
void copyUtf16(const char16* text, char16* out, int32 capacity);
// Copies ASCII/UTF-8 text into a char field of 'capacity' bytes, cut and zero-filled behind.
void copyAscii(const char* text, char8* out, int32 capacity);
// UTF-16 text (zero-terminated) as UTF-8.
std::string utf16ToUtf8(const char16* text);
// Length of a zero-terminated UTF-16 text.
int32 length16(const char16* text);

} // namespace vst3
