/*
 * Rebuilds the project rows first, then brings the selection in line.
 */
#include "app/ExplorerSlot.h"

void ExplorerPanel::refreshFromStore() {
    projectTree->showProjects();
    adjustProjectSelection();
}
