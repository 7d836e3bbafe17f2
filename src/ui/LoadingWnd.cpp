/*
 * Shows the modal "please wait" window that neither Esc nor the window manager's close button can
 * dismiss, and tracks progress on its "loading_progress" bar. LoadingSlot owns at most one such
 * window. Show runs the window's nested loop and deletes the window when the loop returns. Close,
 * called from a later message, ends that loop with result 1.
 */
#include "ui/LoadingWnd.h"

#include <QCloseEvent>
#include <QProgressBar>

#include "base/Log.h"
#include "ui/ScreenDpi.h"

namespace kavelo {

CLoadingWnd::CLoadingWnd(QWidget* owner) : WindowImplBase(owner) {
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
}

void CLoadingWnd::InitWindow() { ApplyDpi(StartupDpiFromScreens()); }

void CLoadingWnd::reject() { LogPrintA("loading window: closes when the work ends\n"); }

void CLoadingWnd::closeEvent(QCloseEvent* event) {
    LogPrintA("loading window: closes when the work ends\n");
    event->ignore();
}

void CLoadingWnd::SetProgress(int done, int total) {
    auto* bar = FindControl<QProgressBar>(QStringLiteral("loading_progress"));
    if (!bar) return;
    if (total <= 0) {
        bar->setRange(0, 0);
        bar->setTextVisible(false);
        return;
    }
    bar->setRange(0, total);
    // Out-of-range counts are clamped, so 7 done of 5 shows "5 / 5".
    bar->setValue(qBound(0, done, total));
    bar->setFormat(QStringLiteral("%v / %m"));
    bar->setTextVisible(true);
}

void LoadingSlot::Show() {
    Close();
    auto* window = new CLoadingWnd(mOwner);
    mWindow = window;
    if (window->Create(QStringLiteral("loadingwnd"))) window->ShowModal();
    // The nested loop ran until Close (or the window went away).
    if (mWindow == window) mWindow = nullptr;
    delete window;
}

void LoadingSlot::Close() {
    if (CLoadingWnd* window = mWindow.data()) {
        // Cleared first so IsOpen is false and the returning Show leaves the slot alone.
        mWindow = nullptr;
        window->Close(1);
    }
}

void LoadingSlot::SetProgress(int done, int total) {
    if (CLoadingWnd* window = mWindow.data()) window->SetProgress(done, total);
}

}  // namespace kavelo
