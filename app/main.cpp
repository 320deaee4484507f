// Start of the application. The window is not built yet: fluxa prints its
// console header and tells the user so.
#include "core/PrintQZ.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::printf("\nFluxa - version %s\n%s\n", FLUXA_VERSION, QByteArray(40, '*').constData());
    std::printf("The graphical interface is not available in this build yet.\n");
    return 0;
}
