#include "app/QuitSignalsWindows.h"

#include <windows.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QTimer>
#include <condition_variable>
#include <mutex>

#include "app/QuitSignals.h"
#include "base/Log.h"

namespace kavelo {

SessionEndFilter::SessionEndFilter(std::function<void()> close, int boundMs)
    : mClose(std::move(close)), mBoundMs(boundMs) {}

bool SessionEndFilter::nativeEventFilter(const QByteArray& eventType, void* message,
                                         qintptr* result) {
    if (eventType != "windows_generic_MSG" || !message) return false;
    const MSG* msg = static_cast<const MSG*>(message);
    if (msg->message != WM_ENDSESSION || msg->wParam == FALSE) return false;
    // Every top-level window gets the message; the first one closes.
    if (result) *result = 0;
    LogPrintA("session ends: closing as the close button does%s\n",
              mClosing ? " (already closing)" : "");
    if (mClosing) return true;
    mClosing = true;
    mClose();
    // The process may end once this message is answered: let the close run
    // to its end here. QCoreApplication::quit() ends this loop as well.
    QEventLoop loop;
    QTimer::singleShot(mBoundMs, &loop, &QEventLoop::quit);
    loop.exec();
    return true;
}

namespace {

// The console handler runs on a thread of its own; the close runs on the UI
// thread, and the handler waits for the application object to be gone
// (everything saved) before Windows ends the process.
std::mutex gEndMutex;
std::condition_variable gEnded;
bool gApplicationGone = false;
std::function<void()> gConsoleClose;

BOOL WINAPI OnConsoleEvent(DWORD type) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return FALSE;
    LogPrintA("console event %lu: closing as the close button does\n",
              static_cast<unsigned long>(type));
    QMetaObject::invokeMethod(
        app,
        [] {
            static bool closing = false;
            if (closing) return;
            closing = true;
            gConsoleClose();
        },
        Qt::QueuedConnection);
    // Ctrl+C and Ctrl+Break leave the process running: it ends on its own.
    if (type == CTRL_C_EVENT || type == CTRL_BREAK_EVENT) return TRUE;
    // Closing the console, logoff, shutdown: the process ends when this returns.
    std::unique_lock<std::mutex> lock(gEndMutex);
    gEnded.wait_for(lock, std::chrono::seconds(4), [] { return gApplicationGone; });
    return TRUE;
}

}  // namespace

void CloseOnTerminationSignals(std::function<void()> close) {
    QCoreApplication* app = QCoreApplication::instance();
    static SessionEndFilter* filter = nullptr;
    if (!app || filter) return;
    filter = new SessionEndFilter(close);
    app->installNativeEventFilter(filter);
    QObject::connect(app, &QObject::destroyed, [] {
        {
            std::lock_guard<std::mutex> lock(gEndMutex);
            gApplicationGone = true;
        }
        gEnded.notify_all();
        delete filter;
        filter = nullptr;
    });
    gConsoleClose = std::move(close);
    // A program started from a console window (cmd, PowerShell) gets its
    // Ctrl+C and its closing as console events.
    if (!SetConsoleCtrlHandler(OnConsoleEvent, TRUE))
        LogPrintA("console events: SetConsoleCtrlHandler failed (error %lu)\n",
                  static_cast<unsigned long>(GetLastError()));
}

}  // namespace kavelo
