// The sans-serif font faces linked into the library (see fonts.S).
#pragma once

namespace dgui {

enum EmbeddedFontFace { kFaceRegular, kFaceBold, kFaceOblique, kFaceBoldOblique };

// Start of the TrueType data of a face.
const unsigned char* embeddedFontData(EmbeddedFontFace face);

} // namespace dgui
