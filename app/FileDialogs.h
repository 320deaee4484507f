#pragma once
// The file dialogs of the workspace and project operations, replaceable so
// that a test answers them without a window.

#include <QString>

#include <functional>

class QWidget;

struct FileDialogs {
    // Each returns the chosen file, or an empty text when cancelled.
    using Ask = std::function<QString(QWidget* parent, const QString& title, const QString& proposal,
                                      const QString& filter)>;
    Ask openFile;
    Ask saveFile;
    // Qt's dialogs with the program's options.
    static FileDialogs standard();
};
