#include <gtest/gtest.h>
#include <windows.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>
#include <QWindow>
#include <functional>

#include "app/QuitSignalsWindows.h"

namespace kavelo {
namespace {

// Runs `body` inside the application's event loop, as a window procedure runs:
// exec() also clears an earlier quit, so each test starts from a running loop.
void RunInEventLoop(const std::function<void()>& body) {
    QTimer::singleShot(0, qApp, [&body] {
        body();
        QCoreApplication::quit();
    });
    QCoreApplication::exec();
}

MSG Message(UINT message, WPARAM wParam, LPARAM lParam = 0) {
    MSG msg{};
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    return msg;
}

// What the end of a session does, message by message: asking changes nothing;
// a cancelled end changes nothing; the end closes once, and the filter answers
// only when the close has run to the application's quit.
TEST(SessionEnd, ClosesOnceWhenTheSessionEnds) {
    int closes = 0;
    bool quitSeenBeforeAnswer = false;
    bool inFilter = false;
    // The close finishes later, as the main window's does (queued work first).
    SessionEndFilter filter([&] {
        ++closes;
        QMetaObject::invokeMethod(
            qApp,
            [&] {
                quitSeenBeforeAnswer = inFilter;
                QCoreApplication::quit();
            },
            Qt::QueuedConnection);
    });
    qintptr result = 1;
    MSG query = Message(WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF);
    EXPECT_FALSE(filter.nativeEventFilter("windows_generic_MSG", &query, &result));
    MSG cancelled = Message(WM_ENDSESSION, FALSE);
    EXPECT_FALSE(filter.nativeEventFilter("windows_generic_MSG", &cancelled, &result));
    EXPECT_EQ(closes, 0);
    EXPECT_FALSE(filter.Closing());

    MSG ends = Message(WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
    RunInEventLoop([&] {
        inFilter = true;
        EXPECT_TRUE(filter.nativeEventFilter("windows_generic_MSG", &ends, &result));
        inFilter = false;
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(quitSeenBeforeAnswer);
    // Every top-level window gets the message: the others change nothing more.
    EXPECT_TRUE(filter.nativeEventFilter("windows_generic_MSG", &ends, &result));
    EXPECT_EQ(closes, 1);
}

// A close that never quits does not hold the session's end for ever.
TEST(SessionEnd, GivesUpWaitingAfterItsBound) {
    int closes = 0;
    SessionEndFilter filter([&] { ++closes; }, 200);
    MSG ends = Message(WM_ENDSESSION, TRUE);
    qintptr result = 1;
    RunInEventLoop(
        [&] { EXPECT_TRUE(filter.nativeEventFilter("windows_generic_MSG", &ends, &result)); });
    EXPECT_EQ(closes, 1);
}

// Through Windows: the message sent to a window of the application reaches the
// filter that CloseOnTerminationSignals installs.
TEST(SessionEnd, MessageAtAWindowReachesTheInstalledFilter) {
    QWindow window;
    window.create();
    int closes = 0;
    SessionEndFilter filter([&] {
        ++closes;
        QMetaObject::invokeMethod(
            qApp, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
    });
    qApp->installNativeEventFilter(&filter);
    RunInEventLoop(
        [&] { SendMessageW(reinterpret_cast<HWND>(window.winId()), WM_ENDSESSION, TRUE, 0); });
    qApp->removeNativeEventFilter(&filter);
    EXPECT_EQ(closes, 1);
}

}  // namespace
}  // namespace kavelo
