// Named resource registry: blobs linked into the binary (layout files, PNG bitmaps) looked up by
// name. Lookup ignores case, as the Windows resource loader does.
#pragma once

#include <cstddef>

namespace dgui {

struct NamedResource {
    const char* name;
    const unsigned char* data;
    size_t size;
};

// Registers `count` resources; the arrays must outlive every lookup (static data). Registering a
// name that is already present replaces the earlier entry. [controller thread]
void registerResources(const NamedResource* resources, unsigned count);

// Answers the resource whose name matches `name` without regard to case, or null. On Windows a
// name that is not registered is looked up among the module's own resources. [controller thread]
const NamedResource* findResource(const char* name);

// Removes every registration (tests). [controller thread]
void clearResources();

} // namespace dgui
