#pragma once
// Shared pieces of the calibration tab tests: a temporary folder with some
// calibration files, opening a step in a tab, running a widget's edit.

#include "core/TabTools.h"
#include "core/ItemAddress.h"
#include "gui/gFluxa_Tab.h"
#include "tests/ModalTools.h"

#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>


// Version 0 of a step, stored and shown, as the explorer makes it.
inline void openStep(gFluxa_Tab& tab, int step, const Value& process, const Value& stepType) {
    const Value ind = ItemAddress::of(0, 0, 0, step, 0);
    tab.gen_TABpar(ind, false, false, -1, process, stepType);
    tab.setTABpar_at(ind, true, false);
}

inline void edit(gFluxa_Tab& tab, const QString& objectName) {
    const auto callback = tab.callbackOf(objectName);
    ASSERT_TRUE(callback) << objectName.toStdString();
    callback();
}

// Runs an edit that must raise one warning box; returns its text.
inline QString editExpectingWarning(gFluxa_Tab& tab, const QString& objectName) {
    QString text;
    whenModal([&text](QWidget* w) {
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            text = box->text();
            box->done(0);
        }
    });
    edit(tab, objectName);
    return text;
}

class CalFiles {
public:
    QString make(const QString& name) {
        QFile f(dir.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write("1\n");
        return f.fileName();
    }
    QString missing(const QString& name) const { return dir.filePath(name); }
    QString path() const { return dir.path(); }

private:
    QTemporaryDir dir;
};

template <class T> T* child(QWidget& tab, const char* name) {
    T* w = tab.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}
