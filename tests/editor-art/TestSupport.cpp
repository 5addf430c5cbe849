/*
 * Helpers shared by the tests: they fetch the embedded layout text, flatten the Editor template
 * into a list of placed leaf views, decode an embedded image to RGBA and read a file from disk.
 * flattenEditor parses its own copy of the layout and indexes every template by name. Walker then
 * recurses from Editor, expanding each template reference and adding each container's origin to
 * its children's, so every FlatView holds absolute editor coordinates. Containers are only
 * recursed into and never appear in the output.
 */
#include "TestSupport.h"

#include "editor/resources/EditorResources.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <rapidxml/rapidxml.hpp>
#include <stdexcept>

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
// The decoder is third-party code; its own warnings are not ours to fix.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace {

using Node = rapidxml::xml_node<char>;

// Parses "x, y" with strtol, so "20, 15" gives 20 and 15; with no comma the second value is 0, and
// text that is not a number reads as 0.
void point(const char* s, int& a, int& b) {
    a = static_cast<int>(std::strtol(s, nullptr, 10));
    const char* comma = std::strchr(s, ',');
    b = comma ? static_cast<int>(std::strtol(comma + 1, nullptr, 10)) : 0;
}

struct Walker {
    std::map<std::string, const Node*> templates;
    std::vector<FlatView> out;

    void walk(const Node* parent, int px, int py, const std::string& group) {
        for (const Node* v = parent->first_node("view"); v; v = v->next_sibling("view")) {
            std::map<std::string, std::string> attrs;
            const Node* body = v;
            std::string tmpl;
            if (auto t = v->first_attribute("template")) {
                tmpl = t->value();
                auto it = templates.find(tmpl);
                if (it == templates.end())
                    throw std::runtime_error("unknown template " + tmpl);
                body = it->second;
                // Template attributes are copied first and the instance's own attributes then
                // overwrite them, so an instance's origin or size wins, while children always come
                // from the template body.
                for (auto* a = body->first_attribute(); a; a = a->next_attribute())
                    attrs[a->name()] = a->value();
            }
            for (auto* a = v->first_attribute(); a; a = a->next_attribute())
                attrs[a->name()] = a->value();
            int ox = 0, oy = 0;
            point(attrs["origin"].c_str(), ox, oy);
            // A container's template name becomes the group of the views inside it; the panel
            // itself passes an empty group, so views placed straight in the panel have group "".
            if (attrs["class"] == "CViewContainer") {
                // The main container is itself a template instance; only the groups inside it count.
                std::string g = attrs["custom-view-name"] == "AmpControls" ? std::string() : tmpl;
                // Offsets accumulate: the panel at 20,15 holding a group at 440,60 places that
                // group's children relative to 460,75.
                walk(body, px + ox, py + oy, g);
                continue;
            }
            FlatView f;
            f.cls = attrs["class"];
            f.x = px + ox;
            f.y = py + oy;
            point(attrs["size"].c_str(), f.w, f.h);
            f.group = group;
            f.attrs = attrs;
            out.push_back(f);
        }
    }
};

} // namespace

std::string layoutText() {
    const EditorResource* r = findEditorResource("razu.uidesc");
    // Returns an empty string when the layout is not embedded; the stored size excludes the
    // trailing zero byte.
    return r ? std::string(reinterpret_cast<const char*>(r->data), r->size) : std::string();
}

std::vector<FlatView> flattenEditor(const std::string& xml) {
    std::vector<char> text(xml.begin(), xml.end());
    text.push_back('\0');
    rapidxml::xml_document<char> doc;
    // rapidxml parses the copy in place; parse errors leave this function as rapidxml exceptions.
    doc.parse<0>(text.data());
    const Node* top = doc.first_node("vstgui-ui-description");
    if (!top)
        throw std::runtime_error("no root element");
    Walker w;
    for (const Node* t = top->first_node("template"); t; t = t->next_sibling("template"))
        w.templates[t->first_attribute("name")->value()] = t;
    // at throws std::out_of_range when the layout has no Editor template.
    w.walk(w.templates.at("Editor"), 0, 0, "");
    return w.out;
}

Image decodeResource(const std::string& name) {
    Image img;
    const EditorResource* r = findEditorResource(name.c_str());
    if (!r)
        return img;
    int n = 0;
    // The last argument forces four channels; n receives the file's own channel count and is not
    // used afterwards.
    unsigned char* p = stbi_load_from_memory(r->data, static_cast<int>(r->size), &img.w, &img.h, &n, 4);
    if (!p)
        return Image{};
    // Copies w*h*4 bytes out of the decoder's buffer before freeing it; a name that is not found
    // or fails to decode yields an empty Image.
    img.rgba.assign(p, p + static_cast<size_t>(img.w) * img.h * 4);
    stbi_image_free(p);
    return img;
}

std::vector<unsigned char> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A path that cannot be opened yields an empty vector.
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
