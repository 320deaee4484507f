// Layer-check fixture: two forbidden includes.
#include <rapidjson/document.h>
#include "gui/gFluxa_Tab.h"
