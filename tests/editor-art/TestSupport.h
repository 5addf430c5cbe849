// Helpers shared by the editor-art tests: the embedded layout flattened into window
// coordinates (independently of the art tools' own reader) and decoded bitmaps.
#pragma once

#include <map>
#include <string>
#include <vector>

struct FlatView {
    std::string cls;
    int x = 0, y = 0, w = 0, h = 0; // window coordinates
    std::string group;              // template of the enclosing group, "" for none
    std::map<std::string, std::string> attrs;
    std::string attr(const std::string& k) const {
        auto it = attrs.find(k);
        return it == attrs.end() ? std::string("<absent>") : it->second;
    }
};

struct Image {
    int w = 0, h = 0;
    std::vector<unsigned char> rgba;
    const unsigned char* at(int x, int y) const { return &rgba[(static_cast<size_t>(y) * w + x) * 4]; }
    float lum(int x, int y) const {
        const unsigned char* p = at(x, y);
        return (0.2126f * p[0] + 0.7152f * p[1] + 0.0722f * p[2]) / 255.0f;
    }
};

// The embedded "razu.uidesc" as text.
std::string layoutText();
// Leaf views of the "Editor" template in file order (containers left out).
std::vector<FlatView> flattenEditor(const std::string& xml);
// Decodes an embedded PNG by file name; an empty image when missing or undecodable.
Image decodeResource(const std::string& name);
// Bytes of a file, empty when it cannot be read.
std::vector<unsigned char> readFile(const std::string& path);
