// Reads the editor layout (XML) and flattens the view tree of one template into a list of
// views with window coordinates, so that the art tools can place things where the editor will.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace art {

struct PlacedView {
    std::string cls;                          // view class ("CAnimKnob", "CTextLabel", ...)
    int x = 0, y = 0, w = 0, h = 0;           // rectangle in window coordinates
    int depth = 0;                            // nesting depth below the root template
    std::map<std::string, std::string> attrs; // the element's attributes over its template's
    std::string attr(const std::string& name) const {
        auto it = attrs.find(name);
        return it == attrs.end() ? std::string() : it->second;
    }
};

struct Layout {
    int width = 0, height = 0;
    std::vector<PlacedView> views; // depth-first, each container before its children
};

// Parses "x, y" pairs as the view framework does (second number after the comma).
bool parsePoint(const std::string& text, int& a, int& b);

// Flattens template `root` of the layout text; false (with a reason) on malformed input.
bool readLayout(const std::string& xml, const std::string& root, Layout& out, std::string& error);

} // namespace art
