/*
 * Shows the two firmware update windows modally and keeps a guarded pointer to whichever of each
 * is running. It also wires them into the controller's hooks so that controller events can show,
 * query or continue them. RunUpgradeWindow publishes a window in its slot, reports its work to the
 * controller, runs it and then deletes it. IfOpen treats a closing window as absent.
 * HoldCloseForUpgrade lets an application close wait for a running transfer, after the user
 * agrees.
 */
#include "windows/UpgradeWindows.h"

#include <QPointer>

#include "base/Log.h"
#include "controller/EqualizerManager.h"
#include "ui/Prompts.h"
#include "windows/ForceUpdateWnd.h"
#include "windows/UpdateFwWnd.h"

namespace kavelo {

namespace {

// QPointer clears itself when its window is destroyed, so a deleted window reads as null.
QPointer<CUpdateFwWnd> gUpdateWindow;
QPointer<CForceUpdateWnd> gForceUpdateWindow;

// The amplifier is given a moment after its restart before it is reset.
constexpr int kFactoryResetDelayMs = 1000;

// Runs an update window modally while `slot` points at it; `finish` turns the
// close code into the opener's result while the window still exists.
template <class Window, class Finish>
int RunUpgradeWindow(Window* window, QPointer<Window>& slot, EqualizerManager& controller,
                     Finish finish) {
    QPointer<Window> guard(window);
    // The slot is put back afterwards rather than cleared, so a window run inside another's modal
    // loop leaves the outer one published again.
    const QPointer<Window> previous = slot;
    slot = window;
    window->SetWorkObserver([&controller](bool running) { controller.SetUpgradeWork(running); });
    int result = 0;
    if (window->Create(QStringLiteral("updatefwwnd"))) result = finish(*window, window->RunModal());
    slot = previous;
    // If the window is already gone, guard is null and deleting null does nothing.
    delete guard.data();
    return result;
}

template <class Window>
Window* IfOpen(const QPointer<Window>& slot) {
    // A window that is closing counts as not open, so a new one may be created in its place.
    return slot && !slot->Closing() ? slot.data() : nullptr;
}

}  // namespace

int ShowUpdateWindow(QWidget* parent, EqualizerManager& controller) {
    if (CUpdateFwWnd* open = IfOpen(gUpdateWindow)) {
        // The amplifier came back in its loader while the window is open: the
        // window the user has is the one to use.
        open->raise();
        open->activateWindow();
        return 0;
    }
    auto* window = new CUpdateFwWnd(parent, controller.Link());
    // The amplifier's version is trusted only when it is connected and in normal mode; -1 then
    // makes the window show its version as unknown.
    const bool known = controller.IsConnected() && controller.Link().McuNormalMode;
    window->SetAmplifierFirmware(known ? controller.Live().mainVersion : -1,
                                 known ? controller.Live().slaveVersion : -1);
    window->SetEndObserver(
        [&controller](bool restartExpected) { controller.FinishFirmwareUpdate(restartExpected); });
    return RunUpgradeWindow(window, gUpdateWindow, controller,
                            [](CUpdateFwWnd&, int result) { return result; });
}

int ShowForceUpdateWindow(QWidget* parent, EqualizerManager& controller, const QString& mcuPath,
                          const QString& dspPath) {
    auto reset = [&controller](const std::atomic<bool>& cancel, const std::function<void()>& done) {
        controller.FactoryResetSequence(kFactoryResetDelayMs, cancel, done);
    };
    auto* window = new CForceUpdateWnd(parent, controller.Link(), mcuPath, dspPath, reset);
    return RunUpgradeWindow(window, gForceUpdateWindow, controller,
                            [&controller](CForceUpdateWnd& w, int result) {
                                // Read here while the window still exists; RunUpgradeWindow
                                // deletes it right after.
                                controller.SetDspStagePending(w.DspStagePending());
                                // A due read-back makes the result 1, whatever the close code was.
                                return w.ReadBackDue() ? 1 : result;
                            });
}

CForceUpdateWnd* OpenForceUpdateWindow() { return IfOpen(gForceUpdateWindow); }

CUpgradeWnd* OpenUpgradeWindow() {
    if (CForceUpdateWnd* forced = IfOpen(gForceUpdateWindow)) return forced;
    return IfOpen(gUpdateWindow);
}

void InstallUpgradeWindows(QWidget* parent, EqualizerManager& controller) {
    EqualizerManager::WindowHooks& hooks = controller.Hooks();
    hooks.showUpdateWindow = [parent, &controller] { ShowUpdateWindow(parent, controller); };
    hooks.forcedUpdateWindowOpen = [] { return OpenForceUpdateWindow() != nullptr; };
    hooks.continueAfterReconnect = [] {
        if (CForceUpdateWnd* window = OpenForceUpdateWindow()) window->ContinueAfterReconnect();
    };
    hooks.showForceUpdateWindow = [parent, &controller](const QString& mcu, const QString& dsp) {
        return ShowForceUpdateWindow(parent, controller, mcu, dsp);
    };
    hooks.startForceUpdate = [&controller] { controller.StartForceUpdate(); };
}

bool HoldCloseForUpgrade(QWidget* owner, std::function<void()> closeLater) {
    QPointer<CUpgradeWnd> window = OpenUpgradeWindow();
    // False tells the caller it may close at once.
    if (!window || !window->Busy()) return false;
    LogPrintA("close asked while a firmware update runs\n");
    // Asked on top of the update window, which holds the modal loop.
    if (ShowMessage(window.data(), QStringLiteral("${tips}"),
                    QStringLiteral("${update_running_close}")) != 1)
        return true;
    // The question runs its own event loop, in which the window may have been destroyed.
    if (!window) return false;
    if (!window->Busy()) {  // it ended while the question was open
        window->CloseWhenIdle(0);
        return false;
    }
    // closeLater runs once, when EndWork emits WorkEnded. Because owner is the context, the
    // connection goes if owner is destroyed first.
    QObject::connect(
        window.data(), &CUpgradeWnd::WorkEnded, owner, [closeLater] { closeLater(); },
        Qt::SingleShotConnection);
    // While busy this only records the close; EndWork performs it before emitting WorkEnded.
    window->CloseWhenIdle(0);
    return true;
}

}  // namespace kavelo
