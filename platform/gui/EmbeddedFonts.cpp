/*
 * Maps a face to the start of its linked TrueType data; any value other than bold, oblique or
 * bold-oblique, kFaceRegular included, gets the regular face.
 */
#include "gui/EmbeddedFonts.h"

extern "C" {
extern const unsigned char doziza_font_regular[];
extern const unsigned char doziza_font_bold[];
extern const unsigned char doziza_font_oblique[];
extern const unsigned char doziza_font_bold_oblique[];
}

namespace dgui {

const unsigned char* embeddedFontData(EmbeddedFontFace face) {
    switch (face) {
    case kFaceBold:
        return doziza_font_bold;
    case kFaceOblique:
        return doziza_font_oblique;
    case kFaceBoldOblique:
        return doziza_font_bold_oblique;
    default:
        return doziza_font_regular;
    }
}

} // namespace dgui
