// Start of the application. The window is not built yet: fluxa prints its
// console header and tells the user so.
#include "core/Fluxa_pypacks.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    loadFluxaPypacks();
    std::printf("\n%s", qPrintable(Fluxa_Header()));
    std::printf("The graphical interface is not available in this build yet.\n");
    return 0;
}
