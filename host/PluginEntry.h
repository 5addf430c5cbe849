// The module's class factory and VST2 identity (the exported functions live beside it).
#pragma once

#include "vst3/IPluginBase.h"

namespace Vidi2DIZ3 {

// The factory with one reference for the caller; created on first use.
vst3::IPluginFactory* pluginFactory();
// The 32-bit unique ID VST2 hosts know the plug-in by.
constexpr vst3::int32 kVst2UniqueId = 0x447A5A75;

} // namespace Vidi2DIZ3
