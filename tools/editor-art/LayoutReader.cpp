/*
 * Parses layout XML with rapidxml, collects its named templates, and flattens the view tree of one
 * chosen template into Layout::views. Each view element is merged with the template it names and
 * gets window coordinates by adding its origin to its parent's position. Views are visited
 * depth-first, so each container comes before its children, and the first failure stops the walk
 * with a message.
 */
#include "editor-art/LayoutReader.h"

#include <cstdlib>
#include <rapidxml/rapidxml.hpp>

namespace art {

// Returns false with a and b untouched if there is no comma; strtol skips leading spaces, so "12,
// 34" gives 12 and 34, and a non-numeric part gives 0.
bool parsePoint(const std::string& text, int& a, int& b) {
    size_t comma = text.find(',');
    if (comma == std::string::npos)
        return false;
    a = static_cast<int>(std::strtol(text.c_str(), nullptr, 10));
    b = static_cast<int>(std::strtol(text.c_str() + comma + 1, nullptr, 10));
    return true;
}

namespace {

using Node = rapidxml::xml_node<char>;

std::map<std::string, std::string> attributesOf(const Node* n) {
    std::map<std::string, std::string> m;
    for (auto* a = n->first_attribute(); a; a = a->next_attribute())
        m[a->name()] = a->value();
    return m;
}

struct Flattener {
    std::map<std::string, const Node*> templates;
    Layout* out;
    std::string* error;

    bool place(const Node* element, int parentX, int parentY, int depth) {
        std::map<std::string, std::string> attrs;
        const Node* body = element;
        auto t = element->first_attribute("template");
        // An empty template attribute counts as no template.
        if (t && *t->value()) {
            auto it = templates.find(t->value());
            if (it == templates.end()) {
                *error = std::string("unknown template ") + t->value();
                return false;
            }
            body = it->second;
            attrs = attributesOf(body);
        }
        for (auto& kv : attributesOf(element))
            attrs[kv.first] = kv.second; // the element's own attributes win
        PlacedView v;
        v.cls = attrs["class"];
        v.attrs = attrs;
        v.depth = depth;
        int ox = 0, oy = 0;
        // A missing origin or size has no comma, so the zero offset and default size stay; with
        // the parent at (10, 20) and origin "5, 7", the view lands at (15, 27).
        parsePoint(attrs["origin"], ox, oy);
        parsePoint(attrs["size"], v.w, v.h);
        v.x = parentX + ox;
        v.y = parentY + oy;
        out->views.push_back(v);
        int x = v.x, y = v.y;
        // The template's children are placed before the element's own, all relative to this view.
        for (const Node* c = body->first_node("view"); c; c = c->next_sibling("view"))
            if (!place(c, x, y, depth + 1))
                return false;
        // A template element may also carry children of its own after instantiation.
        if (body != element)
            for (const Node* c = element->first_node("view"); c; c = c->next_sibling("view"))
                if (!place(c, x, y, depth + 1))
                    return false;
        return true;
    }
};

} // namespace

bool readLayout(const std::string& xml, const std::string& root, Layout& out, std::string& error) {
    // rapidxml parses in place, so it needs a writable, null-terminated copy.
    std::vector<char> text(xml.begin(), xml.end());
    text.push_back('\0');
    rapidxml::xml_document<char> doc;
    try {
        doc.parse<0>(text.data());
    } catch (const rapidxml::parse_error& e) {
        error = std::string("XML error: ") + e.what();
        return false;
    }
    const Node* top = doc.first_node("vstgui-ui-description");
    if (!top) {
        error = "no vstgui-ui-description element";
        return false;
    }
    Flattener f;
    f.out = &out;
    f.error = &error;
    // A later template with the same name replaces an earlier one.
    for (const Node* t = top->first_node("template"); t; t = t->next_sibling("template"))
        if (auto n = t->first_attribute("name"))
            f.templates[n->value()] = t;
    auto it = f.templates.find(root);
    if (it == f.templates.end()) {
        error = "no template " + root;
        return false;
    }
    // Cleared only after the root is found, so earlier failures leave out as it was, while a later
    // failure keeps the views placed so far.
    out.views.clear();
    parsePoint(attributesOf(it->second)["size"], out.width, out.height);
    for (const Node* c = it->second->first_node("view"); c; c = c->next_sibling("view"))
        if (!f.place(c, 0, 0, 1))
            return false;
    return true;
}

} // namespace art
