#include "app/QuitSignals.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>

#include "base/Log.h"

namespace kavelo {

namespace {

// Written by the signal handler, read on the UI thread: a handler may only do
// async-signal-safe things, and write is one.
int gSignalPipe[2] = {-1, -1};

void OnSignal(int number) {
    const unsigned char byte = static_cast<unsigned char>(number);
    const ssize_t written = ::write(gSignalPipe[0], &byte, 1);
    (void)written;  // nothing safe to do about a full pipe: a signal is pending already
}

}  // namespace

void CloseOnTerminationSignals(std::function<void()> close) {
    if (gSignalPipe[0] >= 0) return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gSignalPipe) != 0) {
        LogPrintA("termination signals: no socket pair; a signal ends the application at once\n");
        return;
    }
    auto* notifier =
        new QSocketNotifier(gSignalPipe[1], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, [close = std::move(close)] {
        unsigned char number = 0;
        if (::read(gSignalPipe[1], &number, 1) != 1) return;
        static bool closing = false;
        LogPrintA("signal %d: closing as the close button does%s\n", number,
                  closing ? " (already closing)" : "");
        if (closing) return;
        closing = true;
        close();
    });
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : {SIGTERM, SIGHUP, SIGINT}) sigaction(number, &action, nullptr);
}

}  // namespace kavelo
