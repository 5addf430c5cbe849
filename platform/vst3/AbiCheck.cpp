// Compiles every interface declaration once so that their layout static_asserts are checked
// even when no consumer includes a given header.
#include "vst3/Interfaces.h"
