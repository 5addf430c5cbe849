/*
 * Serves class registrations to the host. registerClass records each class's PClassInfo2 with a
 * create function and context, and the getClassInfo variants copy that record into the older,
 * newer or UTF-16 layouts. Class indexes are positions in registration order. createInstance finds
 * the first entry with a matching class ID, creates it and queries it for the requested interface.
 * The host context is held with one reference until replaced.
 */
#include "vstbase/PluginFactory.h"

#include "vstbase/String16.h"

#include <cstring>

namespace vst3 {

PluginFactory::PluginFactory(const PFactoryInfo& info) : factoryInfo_(info) {}

bool PluginFactory::registerClass(const PClassInfo2& info, CreateFunction create, void* context) {
    // An entry without a create function is refused, so createInstance can call it without a
    // check.
    if (!create)
        return false;
    classes_.push_back(Entry{info, create, context});
    return true;
}

tresult VST3_API PluginFactory::queryInterface(const TUID iid, void** obj) {
    if (!obj)
        return kInvalidArgument;
    // Each query succeeds only on an exact ID match and adds one reference, so the same object
    // serves all three factory versions.
    if (queryAs<IPluginFactory3>(this, iid, obj) || queryAs<IPluginFactory2>(this, iid, obj) ||
        queryAs<IPluginFactory>(this, iid, obj) || queryAs<FUnknown>(this, iid, obj))
        return kResultOk;
    *obj = nullptr;
    return kNoInterface;
}

tresult VST3_API PluginFactory::getFactoryInfo(PFactoryInfo* info) {
    if (!info)
        return kInvalidArgument;
    *info = factoryInfo_;
    return kResultOk;
}

int32 VST3_API PluginFactory::countClasses() {
    return int32(classes_.size());
}

tresult VST3_API PluginFactory::getClassInfo(int32 index, PClassInfo* info) {
    if (!info || index < 0 || index >= countClasses())
        return kInvalidArgument;
    const PClassInfo2& c = classes_[size_t(index)].info;
    // Zeroing first clears every field of the older layout before the copied ones are written.
    std::memset(info, 0, sizeof(*info));
    std::memcpy(info->cid, c.cid, sizeof(TUID));
    info->cardinality = c.cardinality;
    std::memcpy(info->category, c.category, sizeof(info->category));
    std::memcpy(info->name, c.name, sizeof(info->name));
    return kResultOk;
}

tresult VST3_API PluginFactory::getClassInfo2(int32 index, PClassInfo2* info) {
    if (!info || index < 0 || index >= countClasses())
        return kInvalidArgument;
    *info = classes_[size_t(index)].info;
    return kResultOk;
}

tresult VST3_API PluginFactory::getClassInfoUnicode(int32 index, PClassInfoW* info) {
    if (!info || index < 0 || index >= countClasses())
        return kInvalidArgument;
    const PClassInfo2& c = classes_[size_t(index)].info;
    std::memset(info, 0, sizeof(*info));
    std::memcpy(info->cid, c.cid, sizeof(TUID));
    info->cardinality = c.cardinality;
    std::memcpy(info->category, c.category, sizeof(info->category));
    // The fixed char fields may lack a terminator, so strnlen bounds each to its field size before
    // conversion to UTF-16.
    copyUtf8ToUtf16(std::string(c.name, strnlen(c.name, sizeof(c.name))).c_str(), info->name,
                    PClassInfoW::kNameSize);
    info->classFlags = c.classFlags;
    std::memcpy(info->subCategories, c.subCategories, sizeof(info->subCategories));
    copyUtf8ToUtf16(std::string(c.vendor, strnlen(c.vendor, sizeof(c.vendor))).c_str(), info->vendor,
                    PClassInfoW::kVendorSize);
    copyUtf8ToUtf16(std::string(c.version, strnlen(c.version, sizeof(c.version))).c_str(), info->version,
                    PClassInfoW::kVersionSize);
    copyUtf8ToUtf16(std::string(c.sdkVersion, strnlen(c.sdkVersion, sizeof(c.sdkVersion))).c_str(),
                    info->sdkVersion, PClassInfoW::kVersionSize);
    return kResultOk;
}

tresult VST3_API PluginFactory::createInstance(FIDString cid, FIDString iid, void** obj) {
    if (!obj)
        return kInvalidArgument;
    *obj = nullptr;
    if (!cid || !iid)
        return kInvalidArgument;
    for (const Entry& e : classes_) {
        if (!uidEqual(cid, e.info.cid))
            continue;
        FUnknown* instance = e.create(e.context);
        if (!instance)
            return kOutOfMemory;
        // On success the caller owns the reference the query added.
        const tresult r = instance->queryInterface(iid, obj);
        instance->release(); // the creation reference; the query holds its own
        if (r != kResultOk)
            *obj = nullptr;
        // Any failing query result is reported as kNoInterface.
        return r == kResultOk ? kResultOk : kNoInterface;
    }
    // No registered class ID matched.
    return kNoInterface;
}

tresult VST3_API PluginFactory::setHostContext(FUnknown* context) {
    // IPtr::reset adds a reference to the new context before releasing the old one; null just
    // clears it.
    hostContext_.reset(context);
    return kResultOk;
}

} // namespace vst3
