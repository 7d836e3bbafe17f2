/*
 * Routes every modal prompt through a PromptOpener: the installed opener, else the shell's
 * default, else a static bare PromptOpener. Base-class operations hand work to the default, so a
 * test opener overrides only the prompts it scripts. With no default, every operation logs and
 * answers 0 or an empty name. CheckedNameEntry builds on NameEntry and Message, reopening the
 * entry after each refused name until one is accepted or the user cancels. SetPromptOpener returns
 * the opener it replaces, so a caller can put it back afterwards.
 */
#include "ui/Prompts.h"

#include "base/Log.h"

namespace kavelo {

namespace {
// Neither pointer is owned or deleted here; the caller keeps each opener alive while it is
// installed.
PromptOpener* gDefault = nullptr;
PromptOpener* gOpener = nullptr;

// The installed opener, else the shell's windows; null when neither exists.
PromptOpener* Current() { return gOpener ? gOpener : gDefault; }

// An operation the current opener leaves to the default, unless that would call
// itself: then there is no window to show.
PromptOpener* Fallback(const PromptOpener* self, const char* what) {
    // When the default does not override an operation, its base version would call itself again
    // without end. Comparing with self stops that and answers cancel instead.
    if (gDefault && gDefault != self) return gDefault;
    LogPrintA("no %s window to show; answered cancel\n", what);
    return nullptr;
}
}  // namespace

void SetDefaultPromptOpener(PromptOpener* opener) { gDefault = opener; }

PromptOpener* SetPromptOpener(PromptOpener* opener) {
    PromptOpener* previous = gOpener;
    gOpener = opener;
    // The previous opener is returned so the caller can reinstall it when done.
    return previous;
}

int PromptOpener::Message(QWidget* parent, const QString& title, const QString& text,
                          const QString labels[3], int count) {
    PromptOpener* next = Fallback(this, "message");
    return next ? next->Message(parent, title, text, labels, count) : 0;
}

int PromptOpener::CheckBoxMessage(QWidget* parent, const QString& title, const QString& text,
                                  const QString& option0, const QString& option1) {
    PromptOpener* next = Fallback(this, "check-box message");
    return next ? next->CheckBoxMessage(parent, title, text, option0, option1) : 0;
}

int PromptOpener::NameEntry(QWidget* parent, const QString& title, const QString& text,
                            QString& buffer) {
    PromptOpener* next = Fallback(this, "name entry");
    return next ? next->NameEntry(parent, title, text, buffer) : 0;
}

int PromptOpener::CheckedNameEntry(QWidget* parent, const QString& title, const QString& text,
                                   QString& buffer, const NameRule& rule) {
    for (;;) {
        // The entry works on a copy. On cancel the buffer stays as it was before that entry, which
        // after a refusal is the refused name.
        QString typed = buffer;
        const int result = NameEntry(parent, title, text, typed);
        if (result != 1) return result;
        // A rule without a check accepts any name.
        const QString refusal = rule.check ? rule.check(typed) : QString();
        if (refusal.isEmpty()) {
            buffer = typed;
            return 1;
        }
        const QString labels[3] = {QStringLiteral("${confirm}"), QString(), QString()};
        // The refusal has a single confirm button, and its result is ignored: closing it also
        // reopens the entry.
        Message(parent, QStringLiteral("${tips}"), refusal, labels, 1);
        buffer = typed;  // offered again, to be corrected
    }
}

int PromptOpener::Loading(QWidget* parent) {
    PromptOpener* next = Fallback(this, "loading");
    return next ? next->Loading(parent) : 0;
}

int PromptOpener::About(QWidget* parent, const AboutDeviceInfo& info) {
    PromptOpener* next = Fallback(this, "about");
    return next ? next->About(parent, info) : 0;
}

QString PromptOpener::FileName(QWidget* parent, bool save, const QString& filter,
                               const QString& suffix) {
    PromptOpener* next = Fallback(this, "file");
    return next ? next->FileName(parent, save, filter, suffix) : QString();
}

namespace {
PromptOpener& Opener() {
    // Used only when neither an installed opener nor a default exists, so each call ends in
    // Fallback's log and a 0 or empty answer.
    static PromptOpener none;
    PromptOpener* current = Current();
    return current ? *current : none;
}
}  // namespace

int ShowMessage(QWidget* parent, const QString& title, const QString& text) {
    // Three empty labels with count 0 give confirm and cancel in the layout's own texts.
    const QString none[3];
    return Opener().Message(parent, title, text, none, 0);
}

int ShowMessage(QWidget* parent, const QString& title, const QString& text, const QString labels[3],
                int count) {
    return Opener().Message(parent, title, text, labels, count);
}

int ShowCheckBoxMessage(QWidget* parent, const QString& title, const QString& text,
                        const QString options[2]) {
    return Opener().CheckBoxMessage(parent, title, text, options[0], options[1]);
}

int ShowNameEntry(QWidget* parent, const QString& title, const QString& text, QString& buffer) {
    return Opener().NameEntry(parent, title, text, buffer);
}

int ShowNameEntry(QWidget* parent, const QString& title, const QString& text, QString& buffer,
                  const NameRule& rule) {
    return Opener().CheckedNameEntry(parent, title, text, buffer, rule);
}

int ShowLoading(QWidget* parent) { return Opener().Loading(parent); }

int ShowAboutWindow(QWidget* parent, const AboutDeviceInfo& info) {
    return Opener().About(parent, info);
}

QString ShowOpenFileDialog(QWidget* parent, const QString& filter) {
    return Opener().FileName(parent, false, filter, QString());
}

QString ShowSaveFileDialog(QWidget* parent, const QString& filter, const QString& suffix) {
    return Opener().FileName(parent, true, filter, suffix);
}

}  // namespace kavelo
