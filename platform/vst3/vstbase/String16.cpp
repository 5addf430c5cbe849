/*
 * Converts between UTF-8 and UTF-16 and copies text into fixed-size, zero-terminated character
 * fields. UTF-8 input is decoded one code point at a time and re-encoded as UTF-16, with a
 * surrogate pair for code points from U+10000 up. UTF-16 input is decoded the same way, joining
 * surrogate pairs, and re-encoded as UTF-8. Every copy function returns at once for a capacity of
 * zero or less, and treats null text as empty.
 */
#include "vstbase/String16.h"

#include <cstring>

namespace vst3 {

namespace {
// Decodes one UTF-8 sequence at s (advancing it); invalid bytes become U+FFFD.
uint32 decodeUtf8(const unsigned char*& s) {
    const uint32 c = *s++;
    if (c < 0x80)
        return c;
    // The lead byte gives the count of continuation bytes; a lone continuation byte (0x80 to 0xBF)
    // gives -1 and becomes U+FFFD.
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
    if (extra < 0)
        return 0xFFFD;
    // The mask keeps the lead byte's payload bits, 0x1F, 0x0F or 0x07. For example, E2 82 AC gives
    // 0x2, then 0x82, then 0x20AC.
    uint32 cp = c & (0x3F >> extra);
    for (int i = 0; i < extra; ++i) {
        // A bad continuation byte, or the terminating zero of text cut short, is not consumed, so
        // the caller decodes it next, or stops on it.
        if ((*s & 0xC0) != 0x80)
            return 0xFFFD;
        cp = (cp << 6) | (*s++ & 0x3F);
    }
    return cp;
}
} // namespace

void copyUtf8ToUtf16(const char* text, char16* out, int32 capacity) {
    if (capacity <= 0)
        return;
    int32 n = 0;
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text ? text : "");
    // The last unit is kept for the terminator.
    while (*s && n < capacity - 1) {
        uint32 cp = decodeUtf8(s);
        if (cp >= 0x10000) {
            // A pair that would not fit whole is dropped rather than split. For example, U+1F600
            // becomes D83D DE00.
            if (n + 2 > capacity - 1)
                break;
            cp -= 0x10000;
            out[n++] = char16(0xD800 + (cp >> 10));
            out[n++] = char16(0xDC00 + (cp & 0x3FF));
        } else {
            out[n++] = char16(cp);
        }
    }
    // Zero-fills the rest of the field, which includes the terminator.
    while (n < capacity)
        out[n++] = 0;
}

void copyUtf16(const char16* text, char16* out, int32 capacity) {
    if (capacity <= 0)
        return;
    int32 n = 0;
    if (text)
        for (; text[n] && n < capacity - 1; ++n)
            out[n] = text[n];
    out[n] = 0;
}

void copyAscii(const char* text, char8* out, int32 capacity) {
    if (capacity <= 0)
        return;
    std::memset(out, 0, size_t(capacity));
    if (text)
        std::strncpy(out, text, size_t(capacity - 1));
}

int32 length16(const char16* text) {
    int32 n = 0;
    if (text)
        while (text[n])
            ++n;
    return n;
}

std::string utf16ToUtf8(const char16* text) {
    std::string out;
    if (!text)
        return out;
    for (int32 i = 0; text[i]; ++i) {
        uint32 cp = text[i];
        if (cp >= 0xD800 && cp < 0xDC00 && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (uint32(text[i + 1]) - 0xDC00);
            ++i;
        }
        if (cp < 0x80) {
            out += char(cp);
        } else if (cp < 0x800) {
            out += char(0xC0 | (cp >> 6));
            out += char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += char(0xE0 | (cp >> 12));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        } else {
            out += char(0xF0 | (cp >> 18));
            out += char(0x80 | ((cp >> 12) & 0x3F));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

} // namespace vst3
