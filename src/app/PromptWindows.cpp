/*
 * Builds the application's modal prompts (a message box, a two-choice box, a name entry and an
 * about box) on one base window, and installs them as the default answer of every prompt. Each
 * prompt method of WindowPrompts creates a window, calls Create with a layout name, then fills in
 * the title, text and buttons, and returns what ShowModal returns. If Create fails, it returns 0.
 * The windows end through Close: 1 for confirm, 0 for cancel, and 2 for the third button or the
 * second option. The base window routes clicks by lower-cased object name, and each subclass
 * intercepts confirm before delegating to it. The name entry writes the caller's buffer only when
 * a name is accepted.
 */
#include "app/PromptWindows.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStyle>
#include <QUrl>

#include "base/BuildConstants.h"
#include "base/Log.h"
#include "graph/ControlAttributes.h"
#include "ui/LanguageService.h"
#include "ui/LoadingWnd.h"
#include "ui/ScreenDpi.h"

namespace kavelo {

namespace {

// Puts the message text in a frameless scroll area in its place: a long text (an
// import report names every refused line) scrolls instead of growing the box past
// the screen. A short text shows as before.
void MakeScrollable(QLabel* text) {
    // A null label, or a label whose parent has no layout, leaves nothing to swap the scroll area
    // into, so the label stays where it is.
    QWidget* holder = text ? text->parentWidget() : nullptr;
    QLayout* layout = holder ? holder->layout() : nullptr;
    if (!layout) return;
    auto* area = new QScrollArea(holder);
    area->setObjectName(QStringLiteral("MessageScroll"));
    area->setFrameShape(QFrame::NoFrame);
    // A resizable widget makes the label take the area's width and wrap, so with horizontal
    // scrolling off only a vertical bar can appear.
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setFocusPolicy(Qt::NoFocus);
    // replaceWidget hands back the layout item that held the label. Deleting that item frees the
    // item but not the label. The label must leave the layout before setWidget takes it into the
    // scroll area.
    delete layout->replaceWidget(text, area);
    area->setWidget(text);
    // A report can be copied into a support mail.
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
}

}  // namespace

void CPromptWnd::InitWindow() {
    ApplyDpi(StartupDpiFromScreens());
    MakeScrollable(FindControl<QLabel>("MessageText"));
    // The keyboard starts on the answer, not on the title bar's close button
    // (Esc closes the box already).
    if (QWidget* close = FindControl("closebtn")) close->setFocusPolicy(Qt::NoFocus);
    // Focus on confirm means Enter reaches keyPressEvent with confirm as the focused button.
    if (QWidget* confirm = FindControl("confirm_btn")) confirm->setFocus();
}

// An empty title is ignored, so the layout's title and the window manager's title key both stay as
// they are.
void CPromptWnd::SetTitle(const QString& title) {
    if (title.isEmpty()) return;
    SetControlText(FindControl("MessageTitle"), title);
    SetWindowTextKey(title);
}

void CPromptWnd::SetMsg(const QString& text) {
    if (!text.isEmpty()) SetControlText(FindControl("MessageText"), text);
}

// Object names are compared lower-cased, so the layout's spelling of "Confirm_Btn" and the like
// still matches. Clicks on other controls, and every other notification type, go on to the base
// window.
void CPromptWnd::Notify(TNotifyUI& msg) {
    if (msg.sType == QLatin1String("click") && msg.pSender) {
        const QString name = msg.pSender->objectName().toLower();
        if (name == QLatin1String("confirm_btn")) return Close(1);
        if (name == QLatin1String("cancel_btn")) return Close(0);
        if (name == QLatin1String("third_btn")) return Close(2);
    }
    WindowImplBase::Notify(msg);
}

// Enter clicks the focused push button when it is visible and enabled, and otherwise the confirm
// button. For example, with focus on a hidden cancel button, confirm is clicked. If neither is
// usable, the key goes on to the base handler.
void CPromptWnd::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        auto* focused = qobject_cast<QPushButton*>(focusWidget());
        QPushButton* target = focused && focused->isVisible() && focused->isEnabled()
                                  ? focused
                                  : FindControl<QPushButton>("confirm_btn");
        if (target && target->isVisible() && target->isEnabled()) {
            target->click();
            return;
        }
    }
    WindowImplBase::keyPressEvent(event);
}

// The count decides visibility: 1 shows confirm only, 2 adds cancel, and 3 adds the third button.
// Confirm is never hidden here. labels[0] is always read, and the other slots are read only when
// count reaches them. An empty label keeps the layout's text.
void CMsgWnd::SetButtons(const QString labels[3], int count) {
    auto* confirm = FindControl<QPushButton>("confirm_btn");
    auto* cancel = FindControl<QPushButton>("cancel_btn");
    auto* third = FindControl<QPushButton>("third_btn");
    if (confirm && !labels[0].isEmpty()) SetControlText(confirm, labels[0]);
    if (cancel) {
        cancel->setVisible(count >= 2);
        if (count >= 2 && !labels[1].isEmpty()) SetControlText(cancel, labels[1]);
    }
    if (third) {
        third->setVisible(count >= 3);
        if (count >= 3 && !labels[2].isEmpty()) SetControlText(third, labels[2]);
    }
}

// Both texts or neither: a single empty option leaves both radio buttons with the layout's texts.
void CMsgCheckBoxWnd::SetOptions(const QString& first, const QString& second) {
    if (first.isEmpty() || second.isEmpty()) return;
    SetControlText(FindControl("check_box_0"), first);
    SetControlText(FindControl("check_box_1"), second);
}

// Confirm with no radio button checked returns without reaching the base window, so the box stays
// open. The first option gives 1 and the second gives 2; cancel still reaches CPromptWnd::Notify
// and gives 0.
void CMsgCheckBoxWnd::Notify(TNotifyUI& msg) {
    if (msg.sType == QLatin1String("click") && msg.pSender &&
        msg.pSender->objectName().toLower() == QLatin1String("confirm_btn")) {
        auto* first = FindControl<QRadioButton>("check_box_0");
        auto* second = FindControl<QRadioButton>("check_box_1");
        if (first && first->isChecked()) return Close(1);
        if (second && second->isChecked()) return Close(2);
        return;  // no choice yet: the box stays open
    }
    CPromptWnd::Notify(msg);
}

// The preset name is cut to kMaxNameLength (7) characters, the field's own limit, so "Living Room"
// shows as "Living ". Focus goes to the field after the base has focused confirm. Any edit clears
// a refusal back to the byte counter.
void CNameMsgWnd::InitWindow() {
    CPromptWnd::InitWindow();
    if (auto* edit = FindControl<QLineEdit>("name_edt")) {
        edit->setMaxLength(kMaxNameLength);
        if (mBuffer) SetControlText(edit, mBuffer->left(kMaxNameLength));
        edit->setFocus();
        connect(edit, &QLineEdit::textChanged, this, [this] { ShowHint(QString()); });
    }
    ShowHint(QString());
}

// The hint shows the refusal if there is one, otherwise "used of max" bytes when the rule has a
// byte limit, and otherwise nothing. With maxBytes 12, "Küche" uses 6 bytes and shows as a
// caption. Seven two-byte letters use 14 bytes and turn it into a warning, although the field's
// character limit allows them.
void CNameMsgWnd::ShowHint(const QString& refusal) {
    auto* hint = FindControl<QLabel>("name_hint");
    if (!hint) return;
    auto* edit = FindControl<QLineEdit>("name_edt");
    const int used = edit ? edit->text().toUtf8().size() : 0;
    const bool over = mRule.maxBytes > 0 && used > mRule.maxBytes;
    if (!refusal.isEmpty()) {
        SetControlText(hint, refusal);
    } else if (mRule.maxBytes > 0) {
        // Counted in bytes: a letter of another script takes two or three of them.
        SetControlText(hint,
                       FormatText(QStringLiteral("${scene_name_bytes}"), {used, mRule.maxBytes}));
    } else {
        SetControlText(hint, QString());
    }
    hint->setProperty(
        "role", !refusal.isEmpty() || over ? QStringLiteral("warning") : QStringLiteral("caption"));
    Repolish(hint);
    // With no rule limit and no refusal the text is empty, and the label is hidden.
    hint->setVisible(!hint->text().isEmpty());
}

void CNameMsgWnd::SetButtonTexts(const QString& confirm, const QString& cancel) {
    if (!confirm.isEmpty()) SetControlText(FindControl("confirm_btn"), confirm);
    if (!cancel.isEmpty()) SetControlText(FindControl("cancel_btn"), cancel);
}

// Without a check function, any name is accepted, the empty one included. A refused name is
// logged, explained and selected for retyping, and the box stays open with the caller's buffer
// untouched.
void CNameMsgWnd::Accept() {
    auto* edit = FindControl<QLineEdit>("name_edt");
    const QString name = edit ? edit->text() : QString();
    const QString refusal = mRule.check ? mRule.check(name) : QString();
    if (!refusal.isEmpty()) {
        LogPrintA("name entry: \"%s\" refused\n", name.toUtf8().constData());
        ShowHint(refusal);
        if (edit) {
            edit->setFocus();
            edit->selectAll();
        }
        return;
    }
    // The buffer is written only here, just before Close(1), so a cancelled box leaves the
    // caller's text as it was.
    if (mBuffer) *mBuffer = name;
    Close(1);
}

// Return in the field and a click on confirm both go through Accept, so the name entry never
// closes with 1 without its rule check. A null sender gives an empty name and falls through to the
// base window.
void CNameMsgWnd::Notify(TNotifyUI& msg) {
    const QString name = msg.pSender ? msg.pSender->objectName().toLower() : QString();
    if (msg.sType == QLatin1String("return") && name == QLatin1String("name_edt")) return Accept();
    if (msg.sType == QLatin1String("click") && name == QLatin1String("confirm_btn"))
        return Accept();
    CPromptWnd::Notify(msg);
}

// When focus is elsewhere, for example on the cancel button, typing "a" moves focus to the field
// and inserts "a". Enter does the same move, then reaches the base handler with the line edit
// focused rather than a button, so it clicks confirm.
void CNameMsgWnd::keyPressEvent(QKeyEvent* event) {
    // Typing anywhere in the box goes to the name field.
    if (auto* edit = FindControl<QLineEdit>("name_edt"); edit && !edit->hasFocus()) {
        edit->setFocus();
        if (!event->text().isEmpty() && event->key() != Qt::Key_Escape &&
            event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
            edit->insert(event->text());
            return;
        }
    }
    CPromptWnd::keyPressEvent(event);
}

// FillTexts is connected to language changes, so an open about box refills its lines in the new
// language.
void CAboutWnd::InitWindow() {
    CPromptWnd::InitWindow();
    FillTexts();
    connect(&LanguageService::Instance(), &LanguageService::LanguageChanged, this,
            &CAboutWnd::FillTexts);
}

// A model of -1 shows the model name alone. Otherwise mainVersion 2 and slaveVersion 5 give the
// model name, the translated version word, and "v2.5".
void CAboutWnd::FillTexts() {
    if (auto* company = FindControl("company_title")) company->hide();
    if (auto* fw = FindControl<QLabel>("fw_version")) {
        if (mInfo.model == -1)
            fw->setText(QString::fromLatin1(MODEL_NAME));
        else
            fw->setText(QStringLiteral("%1 %2 v%3.%4")
                            .arg(QString::fromLatin1(MODEL_NAME), GetText("${version}"))
                            .arg(mInfo.mainVersion)
                            .arg(mInfo.slaveVersion));
    }
    if (auto* soft = FindControl<QLabel>("soft_version"))
        soft->setText(
            QStringLiteral("%1 %2").arg(GetText("${soft_version}"), QString::fromLatin1(VERSION)));
    // The built-in firmware line is shown even if the layout hides it.
    if (auto* inner = FindControl<QLabel>("inner_fw_version")) {
        inner->setVisible(true);
        inner->setText(QStringLiteral("%1 v%2.%3")
                           .arg(GetText("${inner_fw_version}"))
                           .arg(INNER_FW.major)
                           .arg(INNER_FW.minor));
    }
}

// A web button's own text is the address to open. fromUserInput gives a bare host name a scheme.
// An address that fails is only logged, and these clicks never reach the base window.
void CAboutWnd::Notify(TNotifyUI& msg) {
    LogPrintA("Notify %s\n", msg.sType.toUtf8().constData());
    if (msg.sType == QLatin1String("click") && msg.pSender &&
        msg.pSender->objectName().startsWith(QLatin1String("web_btn"))) {
        if (auto* button = qobject_cast<QAbstractButton*>(msg.pSender)) {
            const QUrl url = QUrl::fromUserInput(button->text());
            if (!url.isValid() || !QDesktopServices::openUrl(url))
                LogPrintA("cannot open %s\n", button->text().toUtf8().constData());
        }
        return;
    }
    CPromptWnd::Notify(msg);
}

namespace {
// The real modal windows behind the prompt seam.
class WindowPrompts : public PromptOpener {
public:
    int Message(QWidget* parent, const QString& title, const QString& text, const QString labels[3],
                int count) override;
    int CheckBoxMessage(QWidget* parent, const QString& title, const QString& text,
                        const QString& option0, const QString& option1) override;
    int NameEntry(QWidget* parent, const QString& title, const QString& text,
                  QString& buffer) override;
    int CheckedNameEntry(QWidget* parent, const QString& title, const QString& text,
                         QString& buffer, const NameRule& rule) override;
    int Loading(QWidget* parent) override;
    int About(QWidget* parent, const AboutDeviceInfo& info) override;
    QString FileName(QWidget* parent, bool save, const QString& filter,
                     const QString& suffix) override;
};
}  // namespace

int WindowPrompts::Message(QWidget* parent, const QString& title, const QString& text,
                           const QString labels[3], int count) {
    auto* window = new CMsgWnd(parent);
    // The QPointer turns null if the window is deleted while its modal loop runs. delete then gets
    // a null pointer and does nothing, instead of deleting a second time.
    QPointer<CMsgWnd> guard(window);
    int result = 0;
    if (window->Create(QStringLiteral("msgwnd"))) {
        window->SetTitle(title);
        window->SetMsg(text);
        // The plain form asks yes or no: confirm and cancel with the layout's texts.
        window->SetButtons(labels, count >= 1 ? count : 2);
        result = window->ShowModal();
    }
    delete guard.data();
    return result;
}

int WindowPrompts::CheckBoxMessage(QWidget* parent, const QString& title, const QString& text,
                                   const QString& option0, const QString& option1) {
    auto* window = new CMsgCheckBoxWnd(parent);
    QPointer<CMsgCheckBoxWnd> guard(window);
    int result = 0;
    if (window->Create(QStringLiteral("msgcbwnd"))) {
        window->SetTitle(title);
        window->SetMsg(text);
        window->SetOptions(option0, option1);
        result = window->ShowModal();
    }
    delete guard.data();
    return result;
}

int WindowPrompts::NameEntry(QWidget* parent, const QString& title, const QString& text,
                             QString& buffer) {
    // A default NameRule is passed, so the name is held only to whatever that default rule checks.
    return CheckedNameEntry(parent, title, text, buffer, NameRule{});
}

int WindowPrompts::CheckedNameEntry(QWidget* parent, const QString& title, const QString& text,
                                    QString& buffer, const NameRule& rule) {
    // The window keeps a pointer to the caller's buffer. The window is deleted before this method
    // returns, so the buffer outlives it.
    auto* window = new CNameMsgWnd(parent, &buffer, rule);
    QPointer<CNameMsgWnd> guard(window);
    int result = 0;
    if (window->Create(QStringLiteral("namemsgwnd"))) {
        window->SetTitle(title);
        window->SetMsg(text);
        result = window->ShowModal();
    }
    delete guard.data();
    return result;
}

int WindowPrompts::Loading(QWidget* parent) {
    return RunModalWindow(new CLoadingWnd(parent), QStringLiteral("loadingwnd"));
}

int WindowPrompts::About(QWidget* parent, const AboutDeviceInfo& info) {
    return RunModalWindow(new CAboutWnd(parent, info), QStringLiteral("msgwnd"));
}

QString WindowPrompts::FileName(QWidget* parent, bool save, const QString& filter,
                                const QString& suffix) {
    // The dialog opens in the process's current directory, showing files that match the filter.
    QFileDialog dialog(parent, QString(), QDir::currentPath(), filter);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Saving allows a path that does not exist yet; opening requires an existing file. A cancelled
    // dialog, or one with no selection, gives an empty string.
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // Qt appends the default suffix only when the chosen name has none.
    if (!suffix.isEmpty()) dialog.setDefaultSuffix(suffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().first();
}

void InstallPromptWindows() {
    // A function-local static, so repeated calls hand the same object to SetDefaultPromptOpener.
    static WindowPrompts windows;
    SetDefaultPromptOpener(&windows);
}

}  // namespace kavelo
