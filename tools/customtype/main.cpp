// Saves a custom process type through the Process tab, as a user does: a
// value of the tab changed, then its save button, answered with the name.
// The type lands in the user's library (its folder follows XDG_DATA_HOME).
//
//   customtype NAME   saves the type NAME; prints its file

#include "tabs/process/Custom_library.h"
#include "tabs/process/Process_Tab.h"
#include "ui_Process_Tab.h"

#include <QApplication>
#include <QFile>
#include <QSpinBox>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        std::fputs("usage: customtype NAME\n"
                   "  saves the custom process type NAME as the Process tab does, into the\n"
                   "  user's library; prints the file it wrote\n",
                   argc == 2 ? stdout : stderr);
        return argc == 2 ? 0 : 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString name = QString::fromLocal8Bit(argv[1]);
    Process_Tab tab(nullptr, true);
    tab.askCustomName = [name](QWidget*) { return std::pair{true, name}; };
    // An edit away from the preset makes the record a custom type.
    QSpinBox* jump = tab.ui().spin_JumpMed;
    jump->setValue(jump->value() + 1);
    jump->editingFinished();
    tab.ui().button_save_custom->click();
    const QString file = CustomLibrary::typeFile(name);
    if (!QFile::exists(file)) {
        std::fprintf(stderr, "customtype: the tab saved no %s\n", qPrintable(file));
        return 1;
    }
    std::printf("%s\n", qPrintable(file));
    return 0;
}
