// The interface tag every module carries, under the name the loader asks
// for (moduleTagSymbol, engine/LateModule.h): the program takes a module
// only when the module's tag is its own.
#include "FluxaModuleTag.h"

extern "C" __attribute__((visibility("default"))) const char fluxa_module_tag[] = FLUXA_MODULE_TAG;
