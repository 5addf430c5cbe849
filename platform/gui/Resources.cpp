/*
 * Keeps a process-wide table of named blobs keyed by the lower-cased name, so lookups ignore case.
 * registerResources fills the table, findResource reads it, and on Windows a miss falls back to
 * the module's own resources, found by the upper-cased name. Successful module lookups are cached
 * in a second static table, whose entries stay at the same address for the program's life so the
 * returned pointers remain usable.
 */
#include "gui/Resources.h"

#include <cctype>
#include <string>
#include <unordered_map>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

namespace dgui {
namespace {

// A null pointer gives an empty string; only ASCII letters change under the default C locale.
std::string lowerCase(const char* s) {
    std::string out;
    for (; s && *s; ++s)
        out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(*s))));
    return out;
}

// A function-local static, so the table exists on first use whatever the order of static
// initialisation.
std::unordered_map<std::string, NamedResource>& registry() {
    static std::unordered_map<std::string, NamedResource> map;
    return map;
}

#if defined(_WIN32)
// The module's own resources: type "PNG" for names ending in ".png", "DATA" for the rest. Resource
// names are stored in upper case, so the name is looked up in upper case.
const NamedResource* findModuleResource(const std::string& lowerName) {
    // Only lookups that succeed are cached; a name that failed is searched again on every call.
    static std::unordered_map<std::string, NamedResource> found;
    if (auto it = found.find(lowerName); it != found.end())
        return &it->second;
    HMODULE module = nullptr;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCSTR>(&findModuleResource), &module))
        return nullptr;
    std::string upper;
    for (char c : lowerName)
        upper.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    // The size check means a name that is only ".png" goes to the DATA type.
    const bool png = upper.size() > 4 && upper.compare(upper.size() - 4, 4, ".PNG") == 0;
    HRSRC info = FindResourceA(module, upper.c_str(), png ? "PNG" : "DATA");
    if (!info)
        return nullptr;
    HGLOBAL handle = LoadResource(module, info);
    const void* data = handle ? LockResource(handle) : nullptr;
    if (!data)
        return nullptr;
    // Module resources stay mapped while the module is loaded, which outlives every lookup.
    auto entry = found.emplace(lowerName, NamedResource{}).first;
    NamedResource& r = entry->second;
    // The name points into the map's own key; unordered_map nodes do not move on rehash, so the
    // pointer stays valid.
    r.name = entry->first.c_str();
    r.data = static_cast<const unsigned char*>(data);
    r.size = SizeofResource(module, info);
    return &r;
}
#endif

} // namespace

void registerResources(const NamedResource* resources, unsigned count) {
    for (unsigned i = 0; i < count; ++i) {
        // Entries with a null name are skipped; the record is copied, so a later registration of
        // the same name wins.
        if (resources[i].name)
            registry()[lowerCase(resources[i].name)] = resources[i];
    }
}

const NamedResource* findResource(const char* name) {
    if (!name)
        return nullptr;
    const std::string key = lowerCase(name);
    // The key is lower-cased once and reused for the Windows fallback, which expects it in lower
    // case.
    auto it = registry().find(key);
    if (it != registry().end())
        return &it->second;
#if defined(_WIN32)
    return findModuleResource(key);
#else
    return nullptr;
#endif
}

void clearResources() {
    registry().clear();
}

} // namespace dgui
