#pragma once
// SIGTERM (a desktop's logout) and SIGHUP (its terminal closed) end the
// program through the window's quit, without questions. The handler only
// writes the signal's number into a pipe; the event loop reads it and calls
// `quit`, so that no Qt work runs inside the handler.

#include <QObject>

#include <functional>

class QSocketNotifier;

class QuitSignals : public QObject {
public:
    // Catches the signals while this lives; `quit` runs once, on the first.
    explicit QuitSignals(std::function<void(int signal)> quit, QObject* parent = nullptr);
    ~QuitSignals() override;
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

private:
    void readSignal();

    std::function<void(int)> quit_;
    QSocketNotifier* notifier_ = nullptr;
    bool quitting_ = false;
};
