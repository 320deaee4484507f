#pragma once
// Helpers for tests that open modal windows (message boxes, menus).

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// Runs `f` on the first modal window once it is open. A window that never
// opens fails the test; one that `f` leaves open is closed after the deadline
// so that a test never hangs. The deadline is generous: under a loaded
// parallel ctest a window can take seconds to build before its box opens.
inline constexpr int modalDeadlineMs = 30000;

// The name of whenModal's polls among the application's children: the shared
// test main disarms those a test leaves armed (disarmModalPolls).
inline constexpr char modalPollName[] = "whenModalPoll";
inline constexpr char modalPollUsed[] = "used";

inline void whenModal(std::function<void(QWidget*)> f) {
    // Owned by the application: a poll still pending when the test ends (its
    // window closed with no event processed since) is freed with it.
    auto* poll = new QTimer(qApp);
    poll->setObjectName(QLatin1String(modalPollName));
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    QObject::connect(poll, &QTimer::timeout, [poll, clock, f = std::move(f), done = false]() mutable {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && !done) {
            done = true;
            poll->setProperty(modalPollUsed, true);
            f(modal);
        }
        if (clock->elapsed() > modalDeadlineMs) {
            if (auto* left = qobject_cast<QDialog*>(QApplication::activeModalWidget())) left->done(0);
            ADD_FAILURE() << (done ? "the modal window stayed open" : "no modal window opened");
        }
        if ((done && !QApplication::activeModalWidget()) || clock->elapsed() > modalDeadlineMs) {
            poll->stop();
            poll->deleteLater();
        }
    });
    poll->start(5);
}

// Stops the polls of whenModal still armed, so that none answers a window
// of the next test; the number of those whose window never opened.
inline int disarmModalPolls() {
    int unused = 0;
    if (!qApp) return unused;
    for (QTimer* poll : qApp->findChildren<QTimer*>(QLatin1String(modalPollName), Qt::FindDirectChildrenOnly)) {
        if (!poll->isActive()) continue; // ended, waiting to be freed
        if (!poll->property(modalPollUsed).toBool()) ++unused;
        poll->stop();
        poll->deleteLater();
    }
    return unused;
}

// The button of a window whose text (without mnemonic marks) is `text`.
inline QAbstractButton* buttonWithText(QWidget* box, const QString& text) {
    for (auto* b : box->findChildren<QAbstractButton*>())
        if (b->text().remove('&') == text) return b;
    return nullptr;
}

// The texts of the message boxes opened while `act` runs, each handed once
// to `answer`, which closes it.
inline QStringList boxesHandled(const std::function<void()>& act, const std::function<void(QMessageBox*)>& answer) {
    QStringList texts;
    // Guarded: a new box may take the address of one already answered.
    QList<QPointer<QWidget>> seen;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || seen.contains(box) || !box->isVisible()) return;
        seen << QPointer<QWidget>(box);
        texts << box->text();
        answer(box);
    });
    poll.start(5);
    act();
    poll.stop();
    return texts;
}

// The same, each box answered with the button that `answerFor` names for
// its text (closed when there is no such button).
inline QStringList boxesAnswered(const std::function<void()>& act,
                                 const std::function<QString(const QString& text)>& answerFor) {
    return boxesHandled(act, [&](QMessageBox* box) {
        const QString answer = answerFor(box->text());
        // Clicked once this poll has returned: a box the click opens is
        // answered by the next poll, not left waiting under this one.
        if (QAbstractButton* b = answer.isEmpty() ? nullptr : buttonWithText(box, answer))
            QMetaObject::invokeMethod(b, &QAbstractButton::click, Qt::QueuedConnection);
        else box->done(0);
    });
}

// The same, each box answered with the next of `answers`, then with
// `otherwise` (closed when that is empty or the box has no such button).
inline QStringList boxesDuring(const std::function<void()>& act, QStringList answers = {},
                               const QString& otherwise = {}) {
    return boxesAnswered(act, [&](const QString&) { return answers.isEmpty() ? otherwise : answers.takeFirst(); });
}
