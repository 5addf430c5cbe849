// The functions the module exports to hosts. Everything else in the module is hidden.
#include "host/PluginEntry.h"
#include "host/Processor.h"
#include "vstbase/Vst2Wrapper.h"

#if defined(_WIN32)
#define DOZIZA_EXPORT extern "C" __declspec(dllexport)
#else
#define DOZIZA_EXPORT extern "C" __attribute__((visibility("default")))
#endif

// VST3: the class factory, with one reference for the caller.
DOZIZA_EXPORT vst3::IPluginFactory* GetPluginFactory() {
    return Vidi2DIZ3::pluginFactory();
}

// Module set-up and tear-down (the same function, answering true).
DOZIZA_EXPORT bool InitDll() {
    return true;
}
#if defined(_WIN32)
// A definition of its own: an alias of a dllexport function is not exported cleanly by MinGW.
DOZIZA_EXPORT bool ExitDll() {
    return true;
}
#else
DOZIZA_EXPORT bool ExitDll() __attribute__((alias("InitDll")));

// Linux VST3 hosts call these around the module's use.
DOZIZA_EXPORT bool ModuleEntry(void*) {
    return true;
}
DOZIZA_EXPORT bool ModuleExit() {
    return true;
}
#endif

// VST2: the effect record for the host's callback, or null.
DOZIZA_EXPORT vst2::AEffect* VSTPluginMain(vst2::audioMasterCallback host) {
    if (!host || host(nullptr, vst2::audioMasterVersion, 0, 0, nullptr, 0.f) == 0)
        return nullptr;
    if (!InitDll())
        return nullptr;
    vst3::IPluginFactory* factory = Vidi2DIZ3::pluginFactory();
    vst2::AEffect* effect = vst3::Vst2Wrapper::create(factory, Vidi2DIZ3::Processor::cid.toTUID(),
                                                      Vidi2DIZ3::kVst2UniqueId, host);
    factory->release(); // the instance keeps the module's objects alive on its own
    return effect;
}
