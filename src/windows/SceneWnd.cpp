/*
 * Lists the amplifier's stored scenes in a window that saves, loads or deletes one, chosen by its
 * mode. InitWindow builds kRows rows in code, fills them from the controller's model and marks the
 * current scene. Choosing a row asks the user, then StartSceneWork records the scene before
 * (mSceneBefore) and the one in progress (mPendingScene), sets the controller's current scene and
 * starts the controller's worker. The outcome comes back as window messages: HandleCustomMessage
 * updates the model's name table and valid-scene bits, restores the earlier scene, or closes the
 * window. The loading indicator is opened and closed through messages the window posts to itself.
 */
#include "windows/SceneWnd.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QStyle>

#include "base/Log.h"
#include "control/ProfileTransfer.h"
#include "control/SceneNames.h"
#include "controller/ControlAccess.h"
#include "controller/MainMessages.h"
#include "graph/ControlAttributes.h"
#include "ui/LanguageService.h"
#include "ui/Prompts.h"
#include "ui/ScreenDpi.h"
#include "ui/WindowMessage.h"

namespace kavelo {

namespace {

// Unscaled pixels, scaled by ScalePercent: a row of 34 at 150 percent is 51.
constexpr int kHeaderHeight = 25;
constexpr int kRowHeight = 34;

// Translation keys for the window title and the confirm button.
struct ModeTexts {
    const char* title;
    const char* confirm;
};

// Any mode other than Save or Delete gets the load texts.
ModeTexts TextsOf(SceneWindowMode mode) {
    switch (mode) {
        case SceneWindowMode::Save:
            return {"${save_as_scene}", "${save}"};
        case SceneWindowMode::Delete:
            return {"${delete_scene}", "${delete}"};
        case SceneWindowMode::Load:
        default:
            return {"${load_scene}", "${load}"};
    }
}

// The name's UTF-16 units become the displayed text.
QString NameText(const SceneName& name) { return QString::fromStdU16String(SceneNameUnits(name)); }

}  // namespace

CSceneWnd::CSceneWnd(QWidget* owner, EqualizerManager& controller, SceneWindowMode mode)
    : WindowImplBase(owner), mController(controller), mMode(mode) {
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
}

void CSceneWnd::InitWindow() {
    mList = FindControl<QListWidget>(QStringLiteral("listview"));
    if (mList) {
        // Each row is a frame with a 1-based number and a value label; the role properties let the
        // style sheet style them.
        for (int i = 0; i < kRows; ++i) {
            auto* item = new QListWidgetItem(mList);
            auto* row = new QFrame;
            row->setObjectName(QStringLiteral("listitem_%1").arg(i));
            row->setProperty("role", QStringLiteral("scenerow"));
            auto* layout = new QHBoxLayout(row);
            layout->setContentsMargins(10, 0, 10, 0);
            layout->setSpacing(12);
            auto* number = new QLabel(QString::number(i + 1), row);
            number->setObjectName(QStringLiteral("number"));
            number->setProperty("role", QStringLiteral("caption"));
            number->setMinimumWidth(36);  // scaled with the window
            auto* value = new QLabel(row);
            value->setObjectName(QStringLiteral("value"));
            value->setProperty("role", QStringLiteral("value"));
            layout->addWidget(number);
            layout->addWidget(value, 1);
            mList->setItemWidget(item, row);
            mRows[i] = row;
            mValues[i] = value;
        }
    }
    // After the rows exist, so that their texts take the scaled size too.
    ApplyDpi(StartupDpiFromScreens());
    if (QWidget* header = FindControl(QStringLiteral("list_header")))
        header->setFixedHeight(kHeaderHeight * ScalePercent() / 100);
    if (mList) {
        for (int i = 0; i < kRows; ++i)
            mList->item(i)->setSizeHint(QSize(0, kRowHeight * ScalePercent() / 100));
        mList->setFocus();
    }
    // The close button takes no focus, so the focus stays in the list it was just given to.
    if (QWidget* close = FindControl(QStringLiteral("closebtn")))
        close->setFocusPolicy(Qt::NoFocus);

    // The controller's scene is 1-based with 0 for none, so scene n lights row n - 1.
    if (mController.CurrentScene() > 0) UpdateCurrentScene(mController.CurrentScene() - 1);
    // The receiver is installed before the scene id is asked for, so the reply can reach this
    // window.
    mController.InstallSceneReceiver(this);
    mController.RequestSceneId();
    const ModeTexts texts = TextsOf(mMode);
    SetControlText(FindControl(QStringLiteral("MessageTitle")), QLatin1String(texts.title));
    SetWindowTextKey(QLatin1String(texts.title));
    SetControlText(FindControl(QStringLiteral("confirm_btn")), QLatin1String(texts.confirm));
    SetControlText(FindControl(QStringLiteral("cancel_btn")), QStringLiteral("${exit}"));
    FillList();
}

void CSceneWnd::FillList() {
    const SceneNameTable& names = mController.Model().names;
    // Row i shows name i of the model, whose table is indexed from 0.
    for (int i = 0; i < kRows; ++i) {
        if (mValues[i]) mValues[i]->setText(NameText(names[i]));
    }
}

// Row -1 clears the mark on every row.
void CSceneWnd::UpdateCurrentScene(int row) {
    LogPrintA("UpdateCurrentScene %d\n", row);
    for (int i = 0; i < kRows; ++i) {
        QFrame* frame = mRows[i];
        if (!frame) continue;
        frame->setProperty("current", i == row);
        // A changed property takes effect in the style sheet only after a re-polish.
        Repolish(frame);
        for (QLabel* label : frame->findChildren<QLabel*>()) Repolish(label);
    }
}

// The mark set by UpdateCurrentScene is read back from the rows' property; -1 when none is marked.
int CSceneWnd::HighlightedRow() const {
    for (int i = 0; i < kRows; ++i) {
        if (mRows[i] && mRows[i]->property("current").toBool()) return i;
    }
    return -1;
}

void CSceneWnd::Notify(TNotifyUI& msg) {
    const QString name = msg.pSender ? msg.pSender->objectName() : QString();
    if (msg.sType == QLatin1String("click")) {
        if (name == QLatin1String("confirm_btn")) {
            LogPrintA("Click confirm_btn\n");
            // Only a current item that is also selected counts; otherwise -1 is passed and the
            // user is asked to choose first.
            const QListWidgetItem* item = mList ? mList->currentItem() : nullptr;
            Choose(item && item->isSelected() ? mList->row(item) : -1, false);
            return;
        }
        if (name == QLatin1String("cancel_btn")) {
            LogPrintA("Click cancel_btn\n");
            return Close(0);
        }
        if (name == QLatin1String("closebtn")) return Close(0);
    }
    if (msg.sType == QLatin1String("itemactivate") && msg.pSender == mList) {
        // The list reports the activated row in wParam.
        Choose(msg.wParam, true);
        return;
    }
    WindowImplBase::Notify(msg);
}

void CSceneWnd::Choose(int row, bool activated) {
    (void)activated;  // a click and a double-click choose alike
    // Rows run from 0 to kRows - 1; slots are 1-based, so row 0 is scene 1.
    const bool inRange = row >= 0 && row < kRows;
    switch (mMode) {
        case SceneWindowMode::Save:
            LogPrintA("SENCE_SAVE id = %d\n", row);
            break;
        case SceneWindowMode::Load:
            LogPrintA("SENCE_LOAD id = %d\n", row);
            break;
        case SceneWindowMode::Delete:
            LogPrintA("SENCE_DELETE id = %d\n", row);
            break;
    }
    if (!inRange) {
        controls::ConfirmBox(this, QStringLiteral("${choose_preset_first}"));
        return;
    }
    // The highlight follows what the amplifier did, never the gesture: a
    // declined or failed load leaves the current preset where it was.
    switch (mMode) {
        case SceneWindowMode::Save:
            SaveSceneSlot(row + 1);
            return;
        case SceneWindowMode::Load:
            LoadSceneSlot(row + 1);
            return;
        case SceneWindowMode::Delete:
            DeleteSceneSlot(row + 1);
            return;
    }
}

// Posted rather than called, so the message runs after the current handler.
void CSceneWnd::PostToSelf(int id) { PostWindowMessage(this, id); }

QString CSceneWnd::SceneQuestion(const QString& named, const QString& unnamed, int n) const {
    // n is 1-based; the named question gets the number and the name, the unnamed one only the
    // number.
    const SceneName& name = mController.Model().names[n - 1];
    return SceneNameEmpty(name) ? FormatText(unnamed, {n}) : FormatText(named, {n, NameText(name)});
}

bool CSceneWnd::StartSceneWork(int n,
                               bool (EqualizerManager::*worker)(EqualizerManager::SceneDone)) {
    // Only one long operation at a time; the user is told and nothing starts.
    if (mController.LongOperationRunning()) {
        controls::ConfirmBox(this, QStringLiteral("${operation_running}"));
        return false;
    }
    // Shown before the worker starts: its close may come at once.
    PostToSelf(WM_SHOW_LOADING);
    // The earlier scene is kept so a failure or a delete can put it back.
    mSceneBefore = mController.CurrentScene();
    mPendingScene = n;
    mController.SetCurrentScene(n);
    mController.InstallSceneReceiver(this);
    // The worker is called with an empty callback; the outcome arrives as messages to this window.
    if ((mController.*worker)({})) return true;
    // When the worker does not start, the pending scene, the current scene and the loading
    // indicator are all undone; the close is posted after the show, so it runs after it.
    mPendingScene = 0;
    mController.SetCurrentScene(mSceneBefore);
    PostToSelf(WM_CLOSE_LOADING);
    return false;
}

bool CSceneWnd::LoadSceneSlot(int n) {
    LogPrintA("LoadSence\n");
    // The valid-scene bits tell whether slot n holds a scene.
    if (!SceneStored(mController.Model().validScenes, n)) {
        // The amplifier would refuse it; say why instead of asking.
        controls::ConfirmBox(this, FormatText(QStringLiteral("${preset_empty}"), {n}));
        return false;
    }
    const QString question = SceneQuestion(QStringLiteral("${load_scene_tips1}"),
                                           QStringLiteral("${load_scene_tips2}"), n);
    // Anything but a yes (1) leaves everything as it was.
    if (ShowMessage(this, QStringLiteral("${tips}"), question) != 1) return false;
    return StartSceneWork(n, &EqualizerManager::LoadSenceThread);
}

// An empty string accepts the name; any other text is the refusal shown in the name entry.
QString CSceneWnd::NameRefusal(int n, const QString& typed) const {
    const std::u16string units = typed.toStdU16String();
    const SceneNameTable& names = mController.Model().names;
    int same = -1;
    // The slot's own index is passed along with the table, and the verdict decides the refusal
    // text.
    switch (CheckNewSceneName(units, names, n - 1, &same)) {
        case SceneNameVerdict::Empty:
            return GetText(QStringLiteral("${scene_name_empty}"));
        case SceneNameVerdict::Control:
        case SceneNameVerdict::InvalidText:
            return GetText(QStringLiteral("${scene_name_control}"));
        case SceneNameVerdict::TooManyBytes:
            return FormatText(QStringLiteral("${scene_name_too_long}"),
                              {SceneNameDeviceByteCount(units), kSceneNameDeviceBytes});
        case SceneNameVerdict::TooManyUnits:
            return FormatText(QStringLiteral("${scene_name_too_many}"), {kSceneNameLength});
        // The clashing scene's index comes back in same and is shown 1-based with its name.
        case SceneNameVerdict::Duplicate:
            return FormatText(
                QStringLiteral("${same_name_tips}"),
                {NameText(SceneNameFromUnits(units)), same + 1, NameText(names[same])});
        case SceneNameVerdict::Ok:
            break;
    }
    return QString();
}

void CSceneWnd::SaveSceneSlot(int n) {
    LogPrintA("SaveSence\n");
    // Cleared first, so a save abandoned below sends no name from an earlier attempt.
    mController.SetPendingSceneName({});
    const ControllerModel& model = mController.Model();
    const SceneName old = model.names[n - 1];
    // A stored scene is asked about whether it has a name or not.
    if ((!SceneNameEmpty(old) || SceneStored(model.validScenes, n)) &&
        ShowMessage(this, QStringLiteral("${tips}"),
                    FormatText(QStringLiteral("${save_scene_overwrite}"), {n})) != 1)
        return;
    // The entry starts with the slot's current name and returns the typed one in typed.
    QString typed = NameText(old);
    NameRule rule;
    // The byte limit is the device's, and the check runs NameRefusal for this slot.
    rule.maxBytes = kSceneNameDeviceBytes;
    rule.check = [this, n](const QString& name) { return NameRefusal(n, name); };
    if (ShowNameEntry(this, QStringLiteral("${save_as_scene}"), QStringLiteral("${scene_name}"),
                      typed, rule) != 1)
        return;
    const SceneName entered = SceneNameFromUnits(typed.toStdU16String());
    // The name becomes the slot's only when the amplifier has stored the scene.
    mPendingName = entered;
    // The controller gets the name as device bytes; the window keeps the SceneName for the reply.
    mController.SetPendingSceneName(SceneNameToDeviceBytes(entered));
    StartSceneWork(n, &EqualizerManager::SaveSenceThread);
}

void CSceneWnd::DeleteSceneSlot(int n) {
    LogPrintA("DeleteSence\n");
    // A stored scene is gone for good after one click or Enter on the wrong row, so the
    // user is asked first, with the scene named.
    const QString question = SceneQuestion(QStringLiteral("${delete_scene_tips1}"),
                                           QStringLiteral("${delete_scene_tips2}"), n);
    if (ShowMessage(this, QStringLiteral("${tips}"), question) != 1) {
        LogPrintA("delete of scene %d declined\n", n);
        return;
    }
    // The row is cleared only when the worker started.
    if (!StartSceneWork(n, &EqualizerManager::DeleteSenceThread)) return;
    // The row empties at once; the name table follows the acknowledgement.
    if (mValues[n - 1]) mValues[n - 1]->setText(QString());
}

void CSceneWnd::OnSceneFailed(int scene, SceneFailure failure) {
    // Closed directly instead of posted: the failure ends the operation at once.
    mLoading.Close();
    mPendingScene = 0;
    // After a failed read-back the window closes instead of showing a stale list.
    if (failure == SceneFailure::ReadBackFailed) {
        // The main window reads the amplifier again; this list would be stale.
        Close(0);
        return;
    }
    // The scene set when the work started is undone.
    mController.SetCurrentScene(mSceneBefore);
    // The rows show what the amplifier holds (read again after a refusal).
    FillList();
    if (failure == SceneFailure::NoReply) {
        controls::ConfirmBox(this, QStringLiteral("${device_connect_fail}"));
        return;
    }
    // Any other failure is a refusal, worded by the window's mode and naming the scene.
    const char* key = mMode == SceneWindowMode::Save     ? "${save_scene_refused}"
                      : mMode == SceneWindowMode::Delete ? "${delete_scene_refused}"
                                                         : "${load_scene_refused}";
    controls::ConfirmBox(this, FormatText(QLatin1String(key), {scene}));
}

bool CSceneWnd::HandleCustomMessage(int id, std::uintptr_t wParam, const Payload& lParam,
                                    const QString& text) {
    ControllerModel& model = mController.Model();
    switch (id) {
        // A stored scene: the pending name becomes slot n's and bit n - 1 is set, e.g. n = 3 sets
        // the value 4; the current scene and the mark move to n.
        case WM_READ_SCENE_VALUE: {
            PostToSelf(WM_CLOSE_LOADING);
            const int n = mPendingScene;
            mPendingScene = 0;
            // With nothing pending n is 0, so only the message is shown.
            if (n >= 1 && n <= kRows) {
                model.names[n - 1] = mPendingName;
                model.validScenes |= 1 << (n - 1);
                FillList();
                mController.SetCurrentScene(n);
                UpdateCurrentScene(n - 1);
            }
            controls::ConfirmBox(this, QStringLiteral("${save_scene_ok}"));
            return true;
        }
        // The slot's name is emptied and its bit cleared, e.g. n = 3 clears the value 4.
        case WM_SCENE_DELETED: {
            PostToSelf(WM_CLOSE_LOADING);
            const int n = mPendingScene;
            mPendingScene = 0;
            if (n >= 1 && n <= kRows) {
                model.names[n - 1] = SceneName{};
                model.validScenes &= ~(1 << (n - 1));
                FillList();
                if (mSceneBefore == n) {
                    // The scene that ran is gone: no row is the current one now.
                    mController.SetCurrentScene(0);
                    UpdateCurrentScene(-1);
                } else {
                    mController.SetCurrentScene(mSceneBefore);
                }
                // The emptied row alone does not say that the amplifier did it.
                controls::ConfirmBox(this, FormatText(QStringLiteral("${delete_scene_ok}"), {n}));
            }
            return true;
        }
        // wParam carries the scene and lParam the failure; without an integer payload it counts as
        // no reply.
        case WM_SCENE_FAILED: {
            const auto* failure = std::get_if<std::int64_t>(&lParam);
            OnSceneFailed(static_cast<int>(wParam),
                          failure ? static_cast<SceneFailure>(*failure) : SceneFailure::NoReply);
            return true;
        }
        // A payload that is not an integer is ignored; scene 0 sets none current and leaves the
        // marked row as it was.
        case WM_SCENE_ID: {
            const auto* scene = std::get_if<std::int64_t>(&lParam);
            if (!scene) return true;
            mPendingScene = 0;
            mController.SetCurrentScene(static_cast<int>(*scene));
            LogPrintA("FLASH_SCENE_ID/mSceneId %d\n", static_cast<int>(*scene));
            if (*scene > 0) UpdateCurrentScene(static_cast<int>(*scene) - 1);
            return true;
        }
        case WM_SHOW_LOADING:
            mLoading.Show();
            return true;
        case WM_CLOSE_LOADING:
            mLoading.Close();
            return true;
        default:
            return WindowImplBase::HandleCustomMessage(id, wParam, lParam, text);
    }
}

// The window runs modally and its result is returned.
int ShowSceneWindow(EqualizerManager& controller, QWidget* owner, SceneWindowMode mode) {
    return RunModalWindow(new CSceneWnd(owner, controller, mode), QStringLiteral("scenewnd"));
}

}  // namespace kavelo
