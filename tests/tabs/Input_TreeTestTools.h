#pragma once
// Lists, folders and waits shared by the image-tree and panel tests.

#include <QWidget>

#include "core/Value.h"
#include "ImageFolder.h"
#include "gui/gFluxaServices.h"
#include "tabs/input/Input_Tab_tools_asyn.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

// Name of pair k, camera c, frame f.
inline QString imageName(int c, int f, int k) {
    return QStringLiteral("c%1f%2_%3.tif").arg(c + 1).arg(f + 1).arg(k, 5, 10, QLatin1Char('0'));
}

// Lists [camera][frame][pair] of n pairs; `exists` for every flag.
inline Value nameLists(int ncam, int n) {
    Value cams(Value::List{});
    for (int c = 0; c < ncam; ++c) {
        Value frames(Value::List{});
        for (int f = 0; f < 2; ++f) {
            Value names(Value::List{});
            for (int k = 0; k < n; ++k)
                names.append(imageName(c, f, k));
            frames.append(names);
        }
        cams.append(frames);
    }
    return cams;
}
inline Value flagLists(int ncam, int n, bool exists = true) {
    Value cams(Value::List{});
    for (int c = 0; c < ncam; ++c)
        cams.append(Value::listOf({Value(Value::List(std::size_t(n), Value(exists))),
                                   Value(Value::List(std::size_t(n), Value(exists)))}));
    return cams;
}

// Waits, serving events, until the tree's operation has ended.
inline ::testing::AssertionResult waitIdle(const AsynFluxaTree& tree) {
    if (QTest::qWaitFor([&] { return !tree.itemWorker; }, 20000)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the tree's operation never ended";
}

// A main window whose explorer offers a step button.
class StepButtonWindow : public QWidget, public MainWindowServices, public ExplorerServices {
public:
    StepButtonWindow() { stepButton.setEnabled(true); }
    ExplorerServices* explorer() override { return this; }
    QAbstractButton* currentStepButton() override { return &stepButton; }
    QToolButton stepButton;
};

// Top-level texts of column `column` of every row.
inline QStringList columnTexts(const QTreeWidget& tree, int column) {
    QStringList texts;
    for (int k = 0; k < tree.topLevelItemCount(); ++k)
        texts << tree.topLevelItem(k)->text(column);
    return texts;
}

inline QStringList frameNames(const Value& imList, int c, int f) { return imList[c][f].toTextList(); }
