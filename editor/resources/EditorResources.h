// The editor's embedded resources: the layout "razu.uidesc" and the PNG bitmaps it names, each
// under its file name. The data is linked in read-only; every entry is followed by a zero byte
// that `size` does not count. Names are looked up without regard to case, as resource names are.
#pragma once

struct EditorResource {
    const char* name;
    const unsigned char* data;
    unsigned long size;
};

extern const EditorResource kEditorResources[];
extern const unsigned kEditorResourceCount;

// The resource called `name` (ASCII case ignored), or nullptr. [any thread]
inline const EditorResource* findEditorResource(const char* name) {
    if (!name)
        return nullptr;
    for (unsigned i = 0; i < kEditorResourceCount; ++i) {
        const char* a = kEditorResources[i].name;
        const char* b = name;
        for (;; ++a, ++b) {
            char ca = (*a >= 'A' && *a <= 'Z') ? static_cast<char>(*a - 'A' + 'a') : *a;
            char cb = (*b >= 'A' && *b <= 'Z') ? static_cast<char>(*b - 'A' + 'a') : *b;
            if (ca != cb)
                break;
            if (ca == '\0')
                return &kEditorResources[i];
        }
    }
    return nullptr;
}
