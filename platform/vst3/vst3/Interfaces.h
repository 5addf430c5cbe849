// Every VST3 interface declaration in one include.
#pragma once

#include "vst3/FUnknown.h"
#include "vst3/IAudioProcessor.h"
#include "vst3/IBStream.h"
#include "vst3/IComponent.h"
#include "vst3/IEditController.h"
#include "vst3/IEventList.h"
#include "vst3/IHostApplication.h"
#include "vst3/IMessage.h"
#include "vst3/IParameterChanges.h"
#include "vst3/IPlugView.h"
#include "vst3/IPluginBase.h"
#include "vst3/IUnitInfo.h"
#include "vst3/ProcessContext.h"
