#include "Resources.h"

#include <cctype>
#include <string>
#include <unordered_map>

namespace dgui {
namespace {

std::string lowerCase(const char* s) {
    std::string out;
    for (; s && *s; ++s)
        out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(*s))));
    return out;
}

std::unordered_map<std::string, NamedResource>& registry() {
    static std::unordered_map<std::string, NamedResource> map;
    return map;
}

} // namespace

void registerResources(const NamedResource* resources, unsigned count) {
    for (unsigned i = 0; i < count; ++i) {
        if (resources[i].name)
            registry()[lowerCase(resources[i].name)] = resources[i];
    }
}

const NamedResource* findResource(const char* name) {
    if (!name)
        return nullptr;
    auto it = registry().find(lowerCase(name));
    return it == registry().end() ? nullptr : &it->second;
}

void clearResources() {
    registry().clear();
}

} // namespace dgui
