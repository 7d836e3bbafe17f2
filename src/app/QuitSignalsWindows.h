#pragma once

#include <QAbstractNativeEventFilter>
#include <functional>

namespace kavelo {

// The Windows side of CloseOnTerminationSignals: the end of the session
// (logoff, shutdown, restart) arrives as WM_QUERYENDSESSION and then
// WM_ENDSESSION at every top-level window; the process may be ended as soon
// as WM_ENDSESSION has been answered. So on WM_ENDSESSION the filter runs
// `close` and keeps the UI thread's events going until the application quits
// (at most `boundMs`), the way the close button ends it: queued settings
// reach the amplifier first. A session end that was cancelled
// (WM_ENDSESSION with FALSE) changes nothing; a second one changes nothing
// more.
class SessionEndFilter : public QAbstractNativeEventFilter {
public:
    explicit SessionEndFilter(std::function<void()> close, int boundMs = 15000);
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;
    bool Closing() const { return mClosing; }

private:
    std::function<void()> mClose;
    int mBoundMs;
    bool mClosing = false;
};

}  // namespace kavelo
