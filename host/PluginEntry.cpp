// The class factory: factory information, the one registered class and its creation function.
#include "host/PluginEntry.h"

#include "host/Processor.h"
#include "vstbase/PluginFactory.h"
#include "vstbase/String16.h"

#include <cstring>
#include <mutex>

using namespace vst3;

namespace Vidi2DIZ3 {

namespace {
// Guards the shared factory pointer between concurrent pluginFactory calls and the factory's
// destruction.
std::mutex factoryMutex;
PluginFactory* factory = nullptr; // alive while the host holds a reference

// Once the host's references are gone, the destructor clears the shared pointer under the lock, so
// the next pluginFactory call builds a new factory instead of returning a destroyed one.
class ModuleFactory : public PluginFactory {
  public:
    using PluginFactory::PluginFactory;
    ~ModuleFactory() override {
        std::lock_guard<std::mutex> lock(factoryMutex);
        if (factory == this)
            factory = nullptr;
    }
};

PFactoryInfo makeFactoryInfo() {
    PFactoryInfo info;
    copyAscii("Zuvuveruded", info.vendor, PFactoryInfo::kNameSize);
    copyAscii("https://www.zuvuveruded.example", info.url, PFactoryInfo::kURLSize);
    copyAscii("Doziza 0.0.3.0", info.email, PFactoryInfo::kEmailSize);
    info.flags = PFactoryInfo::kUnicode;
    return info;
}

PClassInfo2 makeClassInfo() {
    PClassInfo2 info;
    // Zeroed first, so every field not set below holds zeros.
    std::memset(&info, 0, sizeof(info));
    Processor::cid.toTUID(info.cid);
    // Hosts may create any number of instances of the class.
    info.cardinality = PClassInfo::kManyInstances;
    copyAscii("Audio Module Class", info.category, PClassInfo2::kCategorySize);
    copyAscii("DoziruV0030", info.name, PClassInfo2::kNameSize);
    info.classFlags = 0;
    copyAscii("FX|Distortion", info.subCategories, PClassInfo2::kSubCategoriesSize);
    copyAscii("", info.vendor, PClassInfo2::kVendorSize);
    copyAscii("0.0.3.0", info.version, PClassInfo2::kVersionSize);
    copyAscii("VST 3.6.6", info.sdkVersion, PClassInfo2::kVersionSize);
    return info;
}
} // namespace

// A reused factory gets an extra reference for the new caller, and a new one is returned with the
// reference it was created with. The info structs are built once, on first creation, and outlive
// every factory.
IPluginFactory* pluginFactory() {
    std::lock_guard<std::mutex> lock(factoryMutex);
    if (factory) {
        factory->addRef();
        return factory;
    }
    static const PFactoryInfo factoryInfo = makeFactoryInfo();
    static const PClassInfo2 classInfo = makeClassInfo();
    factory = new ModuleFactory(factoryInfo);
    factory->registerClass(classInfo, &Processor::createInstance);
    return factory;
}

} // namespace Vidi2DIZ3
