#pragma once
#include <cstdint>

namespace doziza_effect {

// Record passed from the editor (and the host binding) to the effect's editorMessage.
// The sender zero-fills it, then fills the fields of its code:
//   0 layout editor opened or rebuilt, 1 about to close, 2 idle tick (50 ms),
//   3 unknown custom view (answer: the view to insert, or null),
//   5 does the effect draw its own editor? (answer slot hasOwnEditor),
//   6 effect-drawn editor attached (answer non-null to accept; width, height),
//   7 effect-drawn editor detached, 13 parameter parameterId set to the normalized value.
// Colours, views, windows and listeners belong to the GUI layers; the effect sees them as
// opaque pointers.
struct EditorMessage {
    enum Code : uint32_t {
        kOpened = 0,
        kClosing = 1,
        kIdle = 2,
        kCustomView = 3,
        kAskOwnEditor = 5,
        kOwnEditorOpen = 6,
        kOwnEditorClose = 7,
        kParameterSet = 13,
    };

    uint32_t code = 0;
    const char* customViewName = nullptr; // code 3: the name; codes 0 and 1: empty text
    int32_t tag = 0;                      // code 3: the element's control tag
    int32_t left = 0, top = 0, bottom = 0, right = 0;
    int32_t backgroundOffsetX = 0, backgroundOffsetY = 0;
    const char* bitmapFile = nullptr;
    const char* handleBitmapFile = nullptr;
    const char* offBitmapFile = nullptr;
    const char* orientation = nullptr;
    const void* backColor = nullptr;
    const void* frameColor = nullptr;
    const void* fontColor = nullptr;
    int32_t frameWidth = 0, roundRectRadius = 0;
    bool noFrame = false, roundRect = false;
    int32_t heightOfOneImage = 0, subPixmaps = 0;
    const char* resetText = nullptr; // reset to empty text by codes 0, 1 and 3
    void* editor = nullptr;          // code 6: the effect-drawn editor as framework editor
    void* window = nullptr;          // codes 6, 7: the host's parent window
    void* listener = nullptr;        // code 3: the control listener of the element's tag
    uint32_t platformType = 0;       // code 6: first four characters of the platform type
    double value = 0;                // code 13: normalized parameter value
    int32_t parameterId = 0;         // code 13
    void* moduleHandle = nullptr;    // codes 6, 7
    void* connector = nullptr;       // code 6: the parameter connector
    bool hasOwnEditor = false;       // code 5 answer slot
    int32_t width = 0, height = 0;   // code 6 answer slots
};

} // namespace doziza_effect
