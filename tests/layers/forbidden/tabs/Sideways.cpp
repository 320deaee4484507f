// Layer-check fixture: two forbidden includes.
#include "app/MainWindow.h"
#include "explorer/Explorer.h"
