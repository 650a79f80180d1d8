// A stand-in engine library: each function of the engine's list, doing nothing, so that the
// look-up of the engine library runs without the engine. The tests build it whole and once more
// with one function renamed away (CMakeLists.txt), as a library of another version might lack it.
#include "platform/control/engine_functions.h"

#define TV_STUB_FUNCTION(name) \
  extern "C" __attribute__((visibility("default"))) void webkit_##name() {}
TV_ENGINE_FUNCTIONS(TV_STUB_FUNCTION)
#undef TV_STUB_FUNCTION
