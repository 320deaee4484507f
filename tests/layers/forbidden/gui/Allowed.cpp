// Layer-check fixture: allowed includes only.
#include <QWidget>
#include "core/Value.h"
#include "gui/gPalette.h"
