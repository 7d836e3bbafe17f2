// EqualizerManager: speaker roles, the car diagram, input routing, the input
// source and the pop-up menus of the main window.
#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <utility>

#include "base/Log.h"
#include "control/DspOperations.h"
#include "control/RoleOperations.h"
#include "control/SpeakerRoles.h"
#include "controller/ControlAccess.h"
#include "controller/EqualizerManager.h"
#include "ui/LanguageService.h"

namespace kavelo {

using namespace controls;

// ---------------------------------------------------------------- menus

QMenu* EqualizerManager::OpenMenu(QPointer<QMenu>& slot, const QString& file) {
    // Any menu still held in this slot is closed and deleted later. The slot is cleared first, so
    // a failed load or a missing window leaves it null and returns null.
    if (QMenu* open = slot.data()) {
        open->close();
        open->deleteLater();
    }
    slot = nullptr;
    if (!mWindow) return nullptr;
    QMenu* menu = mWindow->LoadMenu(file, mWindow.data());
    if (!menu) return nullptr;
    slot = menu;
    return menu;
}

namespace {
void EnableItem(QMenu* menu, const char* name, bool on) {
    if (QAction* item = WindowImplBase::FindMenuItem(menu, QLatin1String(name)))
        item->setEnabled(on);
}
void HideItem(QMenu* menu, const char* name) {
    if (QAction* item = WindowImplBase::FindMenuItem(menu, QLatin1String(name)))
        item->setVisible(false);
}
}  // namespace

void EqualizerManager::ShowOutputMenu(QWidget* button, int n) {
    QMenu* menu = OpenMenu(mOutputMenu, QStringLiteral("xml/output_menu.xml"));
    if (!menu) return;
    // Role 0 gets no menu entry. Each role from 1 to kSpeakerRoles-1 whose item exists gets a
    // check image and an enabled state.
    for (int role = 1; role < kSpeakerRoles; ++role) {
        QAction* item =
            WindowImplBase::FindMenuItem(menu, QLatin1String(SpeakerRole(role).menuItem));
        if (!item) continue;
        LogPrintA("on %s\n", "EqualizerManager::SetSubMenu");
        // A checked role is in use somewhere; a disabled one would cover the same
        // part of a speaker position as another output.
        WindowImplBase::SetMenuItemImage(
            item, IsRoleUsed(mModel.live, role) ? QStringLiteral("right.png") : QString());
        item->setEnabled(IsRoleAvailable(mModel.live, n, role));
    }
    // mWindow is non-null here, because OpenMenu returned a menu only after checking it.
    mWindow->PopupMenu(menu, button, false);
}

void EqualizerManager::ShowOptionMenu(QWidget* button) {
    QMenu* menu = OpenMenu(mOptionMenu, QStringLiteral("xml/option_menu.xml"));
    if (!menu) return;
    // The factory reset entry is usable only while the device is open.
    EnableItem(menu, "option_item_reset_default", mLink.IsDeviceOpen());
    const QString language = LanguageService::Instance().GetLanguage();
    for (const auto& [item, name] : {std::pair{"option_item_language_en", "en"},
                                     std::pair{"option_item_language_cn", "cn_zh"},
                                     std::pair{"option_item_language_ru", "ru"}}) {
        // Each language entry is made checkable, and the one whose code exactly matches the
        // interface language is checked.
        if (QAction* action = WindowImplBase::FindMenuItem(menu, QLatin1String(item))) {
            action->setCheckable(true);
            action->setChecked(language == QLatin1String(name));
        }
    }
    mWindow->PopupMenu(menu, button, true);
}

void EqualizerManager::ShowSceneMenu(QWidget* button) {
    QMenu* menu = OpenMenu(mSceneMenu, QStringLiteral("xml/scene_menu.xml"));
    if (!menu) return;
    const bool open = mLink.IsDeviceOpen();
    for (const char* item :
         {"scene_item_load_scene", "scene_item_saveas_scene", "scene_item_delete_scene"})
        EnableItem(menu, item, open);
    // A fit needs a measurement to fit: the one shown under the current output.
    EnableItem(menu, "scene_item_auto_eq_fit", CurrentFitSource().has_value());
    mWindow->PopupMenu(menu, button, true);
}

void EqualizerManager::ShowAdvanceMenu(QWidget* button) {
    QMenu* menu = OpenMenu(mAdvanceMenu, QStringLiteral("xml/advance_menu.xml"));
    if (!menu) return;
    EnableItem(menu, "advance_item_autocal", true);
    // These entries stay in the menu file but are always hidden here.
    for (const char* item :
         {"advance_item_noise_threshold", "advance_item_poweroff_delay", "advance_item_ktv"})
        HideItem(menu, item);
    mWindow->PopupMenu(menu, button, false);
}

// ---------------------------------------------------------------- roles

void EqualizerManager::SetOutputValue(int n, const QString& itemName) {
    // A negative role means the item name matched no role.
    const int role = RoleFromMenuItem(itemName.toStdString());
    if (role < 0 || n < 0 || n >= kOutputChannels) {
        // Not a role: storing it would send the amplifier a role it does not have.
        LogPrintA("SetOutputValue channel %d selected value %s: not a role, ignored\n", n,
                  itemName.toUtf8().constData());
        return;
    }
    const OutputEdit edit = kavelo::SetOutputValue(mModel.live, n, role);
    // The divider is redrawn only when the changed output is the one being edited.
    if (n == mModel.live.currChannel) SetFreqDivider(n);
    ShowRoles();
    UpdateEqualizer(-1);
    // Outputs with an enable control are activated through it. Those without one switch the
    // current channel directly. The commands are sent last, after the screen shows the change.
    if (mUi.chEnable[n]) {
        WindowImplBase::Activate(mUi.chEnable[n]);
    } else {
        SetCurChannelChange(n);
    }
    Send(edit.commands);
}

void EqualizerManager::SetSpeakerFocus(int role) {
    LogPrintA("on %s index %d\n", "EqualizerManager::SetSpeakerFocus", role);
    // Roles run from 1 to 24 and map to speakers[0] to speakers[23]. For example, role 3 selects
    // speakers[2] and activates each output whose role is 3.
    if (role < 1 || role > 24) return;
    WindowImplBase::SetSelected(mUi.speakers[role - 1], true, false);
    for (int n = 0; n < kOutputChannels; ++n)
        if (mModel.live.outputs[n] == role) WindowImplBase::Activate(mUi.chEnable[n]);
}

// ---------------------------------------------------------------- routing and source

void EqualizerManager::SetChInput(int n, int k) {
    // k is counted from 1, so input k is drawn by chInput[n][k-1]. The control's selected state
    // decides whether the input is turned on or off.
    if (n < 0 || n >= kOutputChannels || k < 1 || k > kMaxInputChannels) return;
    const bool selected = WindowImplBase::IsSelected(mUi.chInput[n][k - 1]);
    Send(kavelo::SetChInput(mModel.live, n, k, selected).commands);
}

void EqualizerManager::ShowInputOptions() {
    const DspState& live = mModel.live;
    const InputOptionLooks looks = InputOptionLooksFor(live.inputSource);
    for (int n = 0; n < kOutputChannels; ++n) {
        ShowMix(n);
        // When a source does not change the input options, only the routing is redrawn and the
        // enabled and visible states stay as they were.
        if (!looks.changes) continue;
        for (int k = 0; k < kMaxInputChannels; ++k) {
            SetEnabled(mUi.chInput[n][k], looks.option[k].enabled);
            SetVisible(mUi.chInput[n][k], looks.option[k].visible);
        }
    }
}

void EqualizerManager::ShowInputRouting() {
    // Only the routing marks are redrawn, not the enabled or visible state of the input options.
    for (int n = 0; n < kOutputChannels; ++n) ShowMix(n);
}

void EqualizerManager::SetInputSource() {
    if (!mUi.inputSource) return;
    const int s = mUi.inputSource->currentIndex();
    LogPrintA("on %s index %d\n", "EqualizerManager::SetInputSource", s);
    const std::optional<SourceSwitchCmd> command = kavelo::SetInputSource(mModel.live, s);
    // No command means the model did not take a new source, so the screen and the amplifier are
    // left as they are.
    if (!command) return;
    ShowInputOptions();
    // When not connected, the model and screen change but nothing is sent and the volume timer is
    // not started.
    if (!WindowImplBase::IsSelected(mUi.btnConnect)) return;
    // Sent at once, not queued; on a worker so a silent amplifier never holds the window.
    const SourceSwitchCmd now = *command;
    StartWorker(std::make_shared<std::atomic<bool>>(false),
                [this, now](const std::shared_ptr<std::atomic<bool>>& stop) {
                    // The lambda holds its own copy of the command, and it is skipped if the
                    // worker is stopped before it runs.
                    if (!*stop) SendDspCommand(mLink, now, true);
                });
    // The hook is optional, and the timer starts only when one is set.
    if (mHooks.startMainVolumeTimer) mHooks.startMainVolumeTimer();
}

}  // namespace kavelo
