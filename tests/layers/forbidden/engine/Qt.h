// Layer-check fixture: two forbidden includes.
#include <QString>
#include "core/Value.h"
