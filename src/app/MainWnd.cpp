/*
 * Sets up the main window and handles everything in it except control notifications. The
 * constructor connects the controller's hooks and a device monitor. InitWindow then builds the
 * layout, picks the language and scale, binds the controls and restores the saved view choices
 * before it takes the single-instance lock; only a process that holds the lock connects to the
 * amplifier and starts the monitor. Keys reach HandleTuningKey through keyPressEvent or
 * eventFilter. Private messages arrive through HandleCustomMessage, and menu items through
 * OnMenuCommand. Every close passes through done, where mClosing makes sure the device is
 * disconnected only once.
 */
#include "app/MainWnd.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QShortcut>
#include <QStandardPaths>
#include <QTimer>
#include <map>

#include "app/ConfigFile.h"
#include "app/PromptWindows.h"
#include "base/BuildConstants.h"
#include "base/Log.h"
#include "controller/ControlAccess.h"
#include "controller/MainMessages.h"
#include "ui/LanguageService.h"
#include "ui/Prompts.h"
#include "ui/ScreenDpi.h"
#include "windows/AutoCalWnd.h"
#include "windows/AutoEqWnd.h"
#include "windows/MixerWnd.h"
#include "windows/SceneWnd.h"
#include "windows/UpgradeWindows.h"

namespace kavelo {

using controls::ConfirmBox;

namespace {

// One entry per language menu item: the item's control name, the language name passed to
// LanguageService, and the index stored under "lan", kept as text and turned into an int by
// ChangeLanguage.
struct LanguageItem {
    const char* item;
    const char* name;
    const char* index;
};
// The indices match kNames in SelectConfiguredLanguage and the order in RegisterLanguages, so a
// stored "lan" of 1 maps back to "cn_zh" on the next start.
const LanguageItem kLanguageItems[] = {
    {"option_item_language_en", "en", "0"},
    {"option_item_language_cn", "cn_zh", "1"},
    {"option_item_language_ru", "ru", "2"},
};

}  // namespace

// The service is cleared first, so calling this again does not register the tables twice. Each
// table is read from the skin root's "lan" folder.
void RegisterLanguages() {
    LanguageService& service = LanguageService::Instance();
    service.Clear();
    const QString root = SkinRoot() + QStringLiteral("/lan/");
    service.AddLanguage(root + QStringLiteral("lan_en.xml"), QStringLiteral("en"));
    service.AddLanguage(root + QStringLiteral("lan_cn.xml"), QStringLiteral("cn_zh"));
    service.AddLanguage(root + QStringLiteral("lan_ru.xml"), QStringLiteral("ru"));
}

// Only 0, 1 and 2 select a language. A missing or out-of-range value such as -1 or 3 leaves the
// service's current language as it is.
void SelectConfiguredLanguage(int lan) {
    static const char* const kNames[] = {"en", "cn_zh", "ru"};
    if (lan >= 0 && lan < 3) LanguageService::Instance().SetLanguage(QLatin1String(kNames[lan]));
}

// The model name is part of the lock name, so two copies of the same model exclude each other
// while other model names get separate locks.
QString InstanceLockName() {
    return QStringLiteral("KAVELO4TO8_%1").arg(QLatin1String(MODEL_NAME));
}

// Each id is formatted as four lowercase hex digits. The name must contain all three substrings,
// matched case-sensitively and in any position or order.
bool CMainWnd::IsAmplifierInterface(const QString& interfaceName) {
    const QString product = QString::asprintf("%04x", 0x5750);
    const QString vendor = QString::asprintf("%04x", 0x0483);
    return interfaceName.contains(QLatin1String("HID")) && interfaceName.contains(product) &&
           interfaceName.contains(vendor);
}

// A plain DeviceMonitor keeps the constructor from creating the system monitor, because it falls
// back only when the monitor is null.
CMainWnd::Options CMainWnd::DetachedOptions(const QString& lockDir) {
    Options options;
    options.monitor = std::make_unique<DeviceMonitor>();
    options.lockDir = lockDir;
    return options;
}

// options.clock is read before mOptions takes the options by move. This works because mEqualizer
// is declared, and so initialised, before mOptions; swapping the two declarations would read a
// moved-from object.
CMainWnd::CMainWnd(HidPort& port, Options options)
    : mEqualizer(port, options.clock ? *options.clock : DefaultLinkClock()),
      mOptions(std::move(options)) {
    InstallPromptWindows();
    InstallUpgradeWindows(this, mEqualizer);
    // The controller reaches the window only through these hooks, which capture this; the scene
    // window is shown for the mode the controller asks for.
    mEqualizer.Hooks().startMainVolumeTimer = [this] { StartMainVolumeTimer(); };
    mEqualizer.Hooks().showSceneWindow = [this](SceneWindowMode mode) {
        ShowSceneWindow(mEqualizer, this, mode);
    };
    // After the move mOptions.monitor is null and mMonitor is the only owner; a caller that gave
    // no monitor gets the system one.
    mMonitor = std::move(mOptions.monitor);
    if (!mMonitor) mMonitor = MakeSystemDeviceMonitor();
    // The connection is made now, but no notification arrives until InitWindow calls Start.
    connect(mMonitor.get(), &DeviceMonitor::DeviceChanged, this,
            [this](DeviceMonitor::Change change, const QString& name, int code) {
                OnDeviceChange(change, name, code);
            });
}

CMainWnd::~CMainWnd() = default;

// Adds no controls of its own; every class name is passed to the base.
QWidget* CMainWnd::CreateCustomControl(const QString& className, QWidget* parent) {
    return WindowImplBase::CreateCustomControl(className, parent);
}

// The order matters: the sub-layout must exist before BindControls looks up its controls, and the
// language must be set before any text is made.
void CMainWnd::InitWindow() {
    BuildSubLayout(QStringLiteral("channel_settings"),
                   QStringLiteral("xml/channel_settings_6in_mixer.xml"));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    RegisterLanguages();
    // An explicit language from Options wins and is never stored; otherwise the configured "lan"
    // value chooses.
    if (mOptions.language.isEmpty())
        SelectConfiguredLanguage(ConfigFile().GetInt(QStringLiteral("lan")));
    else
        LanguageService::Instance().SetLanguage(mOptions.language);
    // The minimum size is the design size scaled by the chosen DPI; for example, a 1200x800 layout
    // at 150 percent gives a minimum of 1800x1200.
    ApplyDpi(StartupDpiFromScreens());
    // Never smaller than the design at the chosen scale.
    setMinimumSize(LayoutSize().width() * ScalePercent() / 100,
                   LayoutSize().height() * ScalePercent() / 100);
    mEqualizer.BindControls(this);
    RestoreViewChoices();
    AddKeyboardShortcuts();
    // Nothing is focused when the window opens: the first edit in the ring is the
    // main volume, and digits typed into the window would change the level.
    setFocus(Qt::OtherFocusReason);

    // The lock is tried after the window is built, so the warning has a parent. The close is
    // queued with a zero-delay timer so that InitWindow returns before the window goes away.
    if (!AcquireInstanceLock()) {
        ConfirmBox(this, QStringLiteral("${mutex_tips}"));
        QTimer::singleShot(0, this, [this] { Close(0); });
        return;
    }
    // Only the process that holds the lock connects and watches for plug events.
    mEqualizer.ConnectDevice(false);
    // A failed Start is only logged; the window keeps running without plug notifications.
    if (!mMonitor->Start()) LogPrintA("RegisterDeviceNotification");
}

void CMainWnd::AddKeyboardShortcuts() {
    // The title bar's menus open with Alt and their initial in English (the same keys in
    // every language); the profile files have the keys every program uses.
    const struct {
        QKeyCombination keys;
        const char* button;
    } menus[] = {{Qt::ALT | Qt::Key_P, "btn_scene"},
                 {Qt::ALT | Qt::Key_A, "btn_advance"},
                 {Qt::ALT | Qt::Key_S, "btn_option"}};
    for (const auto& m : menus) {
        auto* shortcut = new QShortcut(QKeySequence(m.keys), this);
        const QString name = QLatin1String(m.button);
        connect(shortcut, &QShortcut::activated, this, [this, name] {
            // The button is looked up on each press, not once. A missing, hidden or disabled
            // button makes the key do nothing.
            auto* button = FindControl<QAbstractButton>(name);
            if (button && button->isVisible() && button->isEnabled()) Activate(button);
        });
    }
    const struct {
        QKeyCombination keys;
        const char* item;
    } files[] = {{Qt::CTRL | Qt::Key_O, "scene_item_load_file"},
                 {Qt::CTRL | Qt::Key_S, "scene_item_save_file"},
                 {Qt::CTRL | Qt::SHIFT | Qt::Key_O, "scene_item_load_whole"},
                 {Qt::CTRL | Qt::SHIFT | Qt::Key_S, "scene_item_save_whole"}};
    // The file keys go through OnMenuCommand, so a key and the matching scene menu item take the
    // same path.
    for (const auto& f : files) {
        auto* shortcut = new QShortcut(QKeySequence(f.keys), this);
        const QString item = QLatin1String(f.item);
        connect(shortcut, &QShortcut::activated, this, [this, item] {
            // What is being typed belongs to the tuning that is saved.
            if (auto* edit = qobject_cast<QLineEdit*>(focusWidget()); edit && edit->isModified()) {
                SendNotify(edit, QStringLiteral("killfocus"));
                edit->setModified(false);
            }
            OnMenuCommand(item);
        });
    }
}

// A delay_unit of 1 gives Cm and 2 gives In; any other value keeps the ViewChoices default. An
// eq_mode of 1 selects PEQ.
void CMainWnd::RestoreViewChoices() {
    const ConfigFile config;
    EqualizerManager::ViewChoices choices;
    const int unit = config.GetInt(QStringLiteral("delay_unit"));
    if (unit == 1) choices.delayUnit = DelayUnit::Cm;
    if (unit == 2) choices.delayUnit = DelayUnit::In;
    choices.peq = config.GetInt(QStringLiteral("eq_mode")) == 1;
    mEqualizer.RestoreViewChoices(choices);
}

// This must stay in step with RestoreViewChoices: delayUnit is written as its enum value, and that
// value is read back by comparing it with 1 and 2.
void CMainWnd::SaveViewChoices() {
    const EqualizerManager::ViewChoices choices = mEqualizer.CurrentViewChoices();
    ConfigFile config;
    config.SetInt(QStringLiteral("delay_unit"), static_cast<int>(choices.delayUnit));
    config.SetInt(QStringLiteral("eq_mode"), choices.peq ? 1 : 0);
}

bool CMainWnd::AcquireInstanceLock() {
    QString dir = mOptions.lockDir;
    // The folder is lockDir, else the runtime location, else the temp path; mkpath creates it if
    // it is missing.
    if (dir.isEmpty()) dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty()) dir = QDir::tempPath();
    QDir().mkpath(dir);
    mInstanceLock = std::make_unique<QLockFile>(dir + QLatin1Char('/') + InstanceLockName());
    mInstanceLock->setStaleLockTime(0);  // only a living process holds it
    // A timeout of 0 returns at once instead of waiting for the other instance.
    if (mInstanceLock->tryLock(0)) return true;
    // Only another living instance is a reason to stop; a lock that cannot be
    // created at all leaves this one running, as without the check.
    return mInstanceLock->error() != QLockFile::LockFailedError;
}

// The base class sees every change first; only window-state changes swap the title bar buttons.
void CMainWnd::changeEvent(QEvent* event) {
    WindowImplBase::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange) return;
    // The title bar offers "maximise" or "restore", whichever applies now.
    const bool maximized = isMaximized();
    // Either button may be missing from the skin, so each one is looked up and set on its own.
    if (QWidget* max = FindControl(QStringLiteral("maxbtn"))) max->setVisible(!maximized);
    if (QWidget* restore = FindControl(QStringLiteral("restorebtn")))
        restore->setVisible(maximized);
}

void CMainWnd::keyPressEvent(QKeyEvent* event) {
    // A dialog closes on Esc; the main window closes only when asked to.
    if (event->matches(QKeySequence::Cancel)) {
        // Returning before the base class keeps the base's Esc handling from closing the main
        // window.
        event->ignore();
        return;
    }
    // This covers keys that reach the window itself; eventFilter handles the same keys for watched
    // children before they act on them.
    if (HandleTuningKey(event)) return;
    WindowImplBase::keyPressEvent(event);
}

bool CMainWnd::HandleTuningKey(const QKeyEvent* key) {
    // An exact match on Control, so Ctrl+Shift+Y or Ctrl+Shift+B is not taken here. Redo also
    // accepts the platform's standard sequence.
    const bool ctrl = key->modifiers() == Qt::ControlModifier;
    if (key->matches(QKeySequence::Undo)) {
        // Typing not committed yet is undone first, and alone.
        if (!RevertTyping(focusWidget())) mEqualizer.Undo();
    } else if (key->matches(QKeySequence::Redo) || (ctrl && key->key() == Qt::Key_Y)) {
        mEqualizer.Redo();
    } else if (ctrl && key->key() == Qt::Key_B) {
        // 1 - slot flips between the two slots: 0 becomes 1 and 1 becomes 0.
        mEqualizer.SwitchAbSlot(1 - mEqualizer.ActiveAbSlot());
    } else {
        return false;
    }
    return true;
}

// Returning true swallows the event for the watched object; everything else goes on to the base
// filter.
bool CMainWnd::eventFilter(QObject* watched, QEvent* event) {
    // The tuning's keys win over an edit's own text undo: the edits hold one
    // number each, and the whole tuning is what the user means.
    if (event->type() == QEvent::KeyPress && HandleTuningKey(static_cast<QKeyEvent*>(event)))
        return true;
    // Esc in a field gives it back the value it had; leaving it then commits nothing new.
    if (event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Cancel) &&
        qobject_cast<QLineEdit*>(watched)) {
        // Esc is consumed after the revert, so neither the edit nor keyPressEvent sees it.
        RevertTyping(static_cast<QWidget*>(watched));
        return true;
    }
    // A drag ends with the button's release; its step closes once the control
    // has handled it.
    if (event->type() == QEvent::MouseButtonRelease) {
        // The call is queued so the step is recorded after the release has reached the control and
        // its last value is applied. The event itself is not consumed, and every release, a plain
        // click included, queues one call.
        QMetaObject::invokeMethod(
            this, [this] { mEqualizer.RecordUserEdit(); }, Qt::QueuedConnection);
    }
    return WindowImplBase::eventFilter(watched, event);
}

// HoldCloseForUpgrade returning true means it took over the close and will call Close(result)
// later, which comes back here. Once mClosing is set, a repeated done skips the hold and the
// disconnect and goes straight to the base.
void CMainWnd::done(int result) {
    // A firmware transfer must run to its end: the close asks, then waits for it.
    if (!mClosing && HoldCloseForUpgrade(this, [this, result] { Close(result); })) return;
    // Every way of closing ends here: the amplifier is told that we leave.
    if (!mClosing) {
        mClosing = true;
        // Queued commands are finished before the disconnect, so the last edits still reach the
        // amplifier.
        mEqualizer.FinishQueuedCommands();
        mEqualizer.DisconnectDevice();
    }
    WindowImplBase::done(result);
}

// Every change is logged. Only an arrival or removal whose name passes IsAmplifierInterface
// reaches the controller, and any open message box is closed first. A removal passes the name on
// to DevicePlugOut.
void CMainWnd::OnDeviceChange(DeviceMonitor::Change change, const QString& name, int eventCode) {
    switch (change) {
        case DeviceMonitor::Change::Arrival:
            LogPrintA("Message DBT_DEVICEARRIVAL\n");
            if (!IsAmplifierInterface(name)) return;
            CloseOpenMessageBox();
            mEqualizer.DevicePlugin();
            return;
        case DeviceMonitor::Change::Removal:
            LogPrintA("Message DBT_DEVICEREMOVECOMPLETE\n");
            if (!IsAmplifierInterface(name)) return;
            CloseOpenMessageBox();
            mEqualizer.DevicePlugOut(name);
            return;
        case DeviceMonitor::Change::Other:
            LogPrintA("Message %d\n", eventCode);
            return;
    }
}

// Only the first visible top-level widget named "MsgWnd" (in any case) is closed; the close is
// queued so it runs after the current notification returns.
void CMainWnd::CloseOpenMessageBox() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() &&
            w->objectName().compare(QLatin1String("MsgWnd"), Qt::CaseInsensitive) == 0) {
            QMetaObject::invokeMethod(w, "close", Qt::QueuedConnection);
            return;
        }
    }
}

// wParam is used as an int code and lParam as a variant payload; text is read only by
// WM_MENU_COMMAND. Unknown ids return false and are left to the caller.
bool CMainWnd::HandleCustomMessage(int id, std::uintptr_t wParam, const Payload& lParam,
                                   const QString& text) {
    const int code = static_cast<int>(wParam);
    switch (id) {
        case WM_MENU_COMMAND:
            OnMenuCommand(text);
            // A menu command that comes as a message is recorded as a user step, just as Notify
            // does for control notifications.
            mEqualizer.RecordUserEdit();
            return true;
        case WM_READ_DSP_VALUE:
            mEqualizer.ReadDspValueCallback(code, lParam);
            return true;
        case WM_READ_MCU_VALUE:
            mEqualizer.ReadMcuValueCallback(code, lParam);
            return true;
        case WM_READ_SCENE_VALUE:
            mEqualizer.ReadSenceValueCallback(code, lParam);
            return true;
        case WM_DEVICE_ABNORMAL:
            ConfirmBox(this, QStringLiteral("${device_status_unnormal}"));
            // Optional hooks are checked before they are called; an unset hook means the prompt is
            // shown and nothing else.
            if (mEqualizer.Hooks().showUpdateWindow) mEqualizer.Hooks().showUpdateWindow();
            return true;
        case WM_DEVICE_REBOOT:
            // The loading window is closed before the reboot prompt so it does not stay open
            // behind the modal box.
            mLoading.Close();
            ConfirmBox(this, QStringLiteral("${device_reboot}"));
            return true;
        case WM_CONNECT_FAIL:
            ConfirmBox(this, QStringLiteral("${device_connect_fail}"));
            return true;
        case WM_RELOAD_DEVICE:
            mEqualizer.ReloadDevice();
            return true;
        case WM_CONNECTED:
            mEqualizer.OnDeviceConnected();
            return true;
        case WM_DISCONNECTED:
            mEqualizer.DisconnectDevice();
            return true;
        case WM_FORCE_UPDATE:
            LogPrintA("on WM_FORCE_UPDATE\n");
            if (mEqualizer.Hooks().startForceUpdate) mEqualizer.Hooks().startForceUpdate();
            return true;
        case WM_SHOW_LOADING:
            mLoading.Show();
            return true;
        case WM_LOADING_PROGRESS:
            // Progress is set only when lParam holds an int64 total, which is narrowed to int; for
            // example, a wParam of 30 with a total of 120 gives SetProgress(30, 120).
            if (const auto* total = std::get_if<std::int64_t>(&lParam))
                mLoading.SetProgress(code, static_cast<int>(*total));
            return true;
        case WM_CLOSE_LOADING:
            mLoading.Close();
            return true;
        default:
            return false;
    }
}

// The timer fires once a second. Ticks 1 to 10 each request the volume and count down, and tick 11
// finds 0 and kills the timer. Calling this again restarts the count at 10.
void CMainWnd::StartMainVolumeTimer() {
    mMainVolumeCount = 10;
    SetTimer(GET_MAIN_VOLUME_TIMER, 1000);
}

void CMainWnd::OnTimer(int id) {
    if (id != GET_MAIN_VOLUME_TIMER) return;  // the status timer has no action here
    LogPrintA("GET_MAIN_VOLUME_TIMER, getMainVolumeTimer=%d\n", mMainVolumeCount);
    if (mMainVolumeCount > 0) {
        mEqualizer.RequestMainVolume();
        --mMainVolumeCount;
    } else {
        KillTimer(GET_MAIN_VOLUME_TIMER);
    }
}

// Items are checked in this order: output prefixes, the upgrade, reset and about prefixes, the
// exact language toggle, the per-language items, and then the command table. The current language
// is read once, before any change.
void CMainWnd::OnMenuCommand(const QString& item) {
    LogPrintA("on menu click %s\n", item.toUtf8().constData());
    const QString current = LanguageService::Instance().GetLanguage();
    if (item.startsWith(QLatin1String("output_menu")) ||
        item.startsWith(QLatin1String("output_item"))) {
        mEqualizer.SetOutputValue(mOutputMenuChannel, item);
        return;
    }
    if (item.startsWith(QLatin1String("option_item_firmware_upgrade"))) {
        // Keeps the controller from reconnecting on its own while the update runs.
        mEqualizer.mManualUpdateFlag = true;
        if (mEqualizer.Hooks().showUpdateWindow) mEqualizer.Hooks().showUpdateWindow();
        mEqualizer.mManualUpdateFlag = false;
        return;
    }
    if (item.startsWith(QLatin1String("option_item_reset_default"))) {
        mEqualizer.ResetMcuFactoryDefault();
        return;
    }
    if (item.startsWith(QLatin1String("option_item_about"))) {
        ShowAboutWindow(this, mEqualizer.DeviceInfo());
        return;
    }
    if (item.compare(QLatin1String("option_item_language"), Qt::CaseInsensitive) == 0) {
        // The toggle goes from cn_zh to en, and from any other language, ru included, to cn_zh.
        if (current == QLatin1String("cn_zh"))
            ChangeLanguage(QStringLiteral("en"), QStringLiteral("0"));
        else
            ChangeLanguage(QStringLiteral("cn_zh"), QStringLiteral("1"));
        return;
    }
    for (const LanguageItem& l : kLanguageItems) {
        if (item.compare(QLatin1String(l.item), Qt::CaseInsensitive) != 0) continue;
        // Choosing the language already in use does nothing: nothing is stored and nothing is
        // redrawn.
        if (current != QLatin1String(l.name))
            ChangeLanguage(QLatin1String(l.name), QLatin1String(l.index));
        return;
    }
    using Command = void (*)(CMainWnd&, EqualizerManager&);
    // Built once, on the first call that reaches it. Keys must match exactly and with case, unlike
    // the language items, and an unknown item does nothing. The lambdas capture nothing, so each
    // converts to a plain function pointer.
    static const std::map<QString, Command> kCommands = {
        {QStringLiteral("advance_item_mixer"),
         [](CMainWnd& w, EqualizerManager& c) { ShowMixerWindow(c, &w); }},
        {QStringLiteral("advance_item_autocal"),
         [](CMainWnd& w, EqualizerManager& c) { RunAutoCalibration(&w, c, ConfigFileKeys()); }},
        {QStringLiteral("scene_item_load_file"),
         [](CMainWnd&, EqualizerManager& c) { c.LoadSenceConfigFromFile(); }},
        {QStringLiteral("scene_item_save_file"),
         [](CMainWnd&, EqualizerManager& c) { c.SaveSenceConfigToFile(); }},
        {QStringLiteral("scene_item_load_whole"),
         [](CMainWnd&, EqualizerManager& c) { c.LoadWholeConfigFromFile(); }},
        {QStringLiteral("scene_item_save_whole"),
         [](CMainWnd&, EqualizerManager& c) { c.SaveWholeConfigToFile(); }},
        {QStringLiteral("scene_item_load_scene"),
         [](CMainWnd&, EqualizerManager& c) { c.LoadSenceConfigFromDSP(); }},
        {QStringLiteral("scene_item_saveas_scene"),
         [](CMainWnd&, EqualizerManager& c) { c.SaveSenceConfigToDSP(); }},
        {QStringLiteral("scene_item_delete_scene"),
         [](CMainWnd&, EqualizerManager& c) { c.DeleteDSPSenceConfig(); }},
        {QStringLiteral("scene_item_import_filters"),
         [](CMainWnd&, EqualizerManager& c) { c.ImportFilterFile(); }},
        {QStringLiteral("scene_item_export_rew"),
         [](CMainWnd&, EqualizerManager& c) { c.ExportFilterFile(FilterTextFormat::Rew); }},
        {QStringLiteral("scene_item_export_apo"),
         [](CMainWnd&, EqualizerManager& c) { c.ExportFilterFile(FilterTextFormat::Apo); }},
        {QStringLiteral("scene_item_load_measurement"),
         [](CMainWnd&, EqualizerManager& c) { c.LoadMeasurementFile(); }},
        {QStringLiteral("scene_item_measurement_offset"),
         [](CMainWnd&, EqualizerManager& c) { c.SetMeasurementOffset(); }},
        {QStringLiteral("scene_item_clear_measurement"),
         [](CMainWnd&, EqualizerManager& c) { c.ClearMeasurement(); }},
        {QStringLiteral("scene_item_auto_eq_fit"),
         [](CMainWnd& w, EqualizerManager&) { w.ShowAutoEqFit(); }},
    };
    const auto command = kCommands.find(item);
    if (command != kCommands.end()) command->second(*this, mEqualizer);
}

void CMainWnd::ShowAutoEqFit() {
    // The menu item is disabled without a measurement; a command that comes
    // anyway is told so rather than opening a window with nothing to fit.
    if (!mEqualizer.CurrentFitSource()) {
        ConfirmBox(this, QStringLiteral("${measurement_none}"));
        return;
    }
    ShowAutoEqWindow(this, mEqualizer, ConfigFileKeys(), mFitGate);
}

// The index is stored under "lan" so the next start selects the same language through
// SelectConfiguredLanguage. Text that is not a number gives toInt's 0. update repaints the window,
// and ShowLanguageTexts refreshes the texts the controller sets.
void CMainWnd::ChangeLanguage(const QString& name, const QString& index) {
    LogPrintA("change language to %s - %s\n", name.toUtf8().constData(),
              index.toUtf8().constData());
    LanguageService::Instance().SetLanguage(name);
    ConfigFile().SetInt(QStringLiteral("lan"), index.toInt());
    update();
    LogPrintA("change language finish\n");
    mEqualizer.ShowLanguageTexts();
}

}  // namespace kavelo
