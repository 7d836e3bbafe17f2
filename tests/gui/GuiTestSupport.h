#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <string>

namespace kavelo::test {

// Runs `action` on the first modal window that appears after the caller enters a
// modal loop. Polls the event loop; gives up after `timeoutMs` so a test never hangs
// (the action then gets nullptr and should fail the test).
inline void WhenModalShown(std::function<void(QWidget*)> action, QWidget* notThis = nullptr,
                           int timeoutMs = 5000) {
    auto* clock = new QElapsedTimer;
    clock->start();
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, clock, action, notThis, timeoutMs] {
        QWidget* modal = QApplication::activeModalWidget();
        const bool ready = modal && modal != notThis && modal->isVisible();
        if (!ready && clock->elapsed() < timeoutMs) return;
        poll->stop();
        poll->deleteLater();
        delete clock;
        action(ready ? modal : nullptr);
    });
    poll->start(5);
}

// Every named button, option and combo under `root` has a tooltip that is a text of
// the language tables; returns how many were looked at (a walk that reached nothing
// proves nothing).
inline int ExpectEveryControlHasATip(QWidget* root, const char* language) {
    int checked = 0;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (!qobject_cast<QAbstractButton*>(w) && !qobject_cast<QComboBox*>(w)) continue;
        if (w->objectName().isEmpty() || w->objectName().startsWith("qt_")) continue;
        ++checked;
        const QString tip = w->toolTip().trimmed();
        const std::string where = std::string(language) + " " + w->objectName().toStdString();
        EXPECT_FALSE(tip.isEmpty()) << where;
        EXPECT_FALSE(tip.contains("${")) << where;
    }
    return checked;
}

}  // namespace kavelo::test
