/*
 * Carries SIGTERM and SIGHUP from a signal handler to the event loop through a pipe, and calls the
 * quit function there. The pipe and the former handlers are shared by the whole process, so only
 * one QuitSignals may live at a time.
 */
#include "app/QuitSignals.h"

#include "core/Fluxa_pypacks.h"
#include "core/PrintQZ.h"

#include <QSocketNotifier>

#include <csignal>
#include <iterator>
#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kSignals[] = {SIGTERM, SIGHUP};
// The pipe's ends; the handler may touch nothing else.
int pipeEnds[2] = {-1, -1};
// Same index as kSignals; the destructor puts these back.
struct sigaction former[std::size(kSignals)];

// write may change errno, which the interrupted code may be about to read.
extern "C" void writeSignal(int signal) {
    const int saved = errno;
    const char byte = static_cast<char>(signal);
    // Non-blocking: a flood of signals never holds the handler.
    [[maybe_unused]] const ssize_t n = ::write(pipeEnds[1], &byte, 1);
    errno = saved;
}

} // namespace

QuitSignals::QuitSignals(std::function<void(int)> quit, QObject* parent) : QObject(parent), quit_(std::move(quit)) {
    if (::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) {
        pri.Error.red(QStringLiteral("The signals to end cannot be caught: no pipe for them"));
        pipeEnds[0] = pipeEnds[1] = -1;
        return;
    }
    // The handlers go in last, when the pipe they write to is open and watched.
    notifier_ = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &QuitSignals::readSignal);
    struct sigaction action = {};
    action.sa_handler = writeSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t k = 0; k < std::size(kSignals); ++k) ::sigaction(kSignals[k], &action, &former[k]);
}

// The handlers are restored before the pipe closes, so that no signal writes to a closed
// descriptor.
QuitSignals::~QuitSignals() {
    if (pipeEnds[0] < 0) return;
    for (std::size_t k = 0; k < std::size(kSignals); ++k) ::sigaction(kSignals[k], &former[k], nullptr);
    delete notifier_;
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    pipeEnds[0] = pipeEnds[1] = -1;
}

void QuitSignals::readSignal() {
    char bytes[64];
    const ssize_t n = ::read(pipeEnds[0], bytes, sizeof bytes);
    if (n <= 0 || quitting_) return;
    // Set before the call, since quit_ may run the event loop and come back here.
    quitting_ = true;
    try {
        quit_(bytes[0]);
    } catch (...) {
        pri.Error.red(QStringLiteral("Error while quitting on a signal: ") + exceptionMessage());
    }
}
