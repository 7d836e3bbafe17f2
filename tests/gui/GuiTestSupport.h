#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kavelo::test {

// The watchers and guards a test starts end with it. One left running acts in
// the next test: it answers or closes that test's windows, and calls back into
// the stack frame of a test that has returned.
inline std::vector<QPointer<QObject>>& ObjectsOfThisTest() {
    static std::vector<QPointer<QObject>> objects;
    return objects;
}
template <class T>
T* EndsWithTheTest(T* object) {
    ObjectsOfThisTest().emplace_back(object);
    return object;
}
// Called when each test ends, after its tear-down.
inline void EndObjectsOfThisTest() {
    std::vector<QPointer<QObject>> objects;
    objects.swap(ObjectsOfThisTest());
    for (const QPointer<QObject>& object : objects) delete object.data();
}

// Runs `action` on the first modal window that appears after the caller enters a
// modal loop. Polls the event loop; gives up after `timeoutMs` so a test never hangs
// (the action then gets nullptr and should fail the test).
inline void WhenModalShown(std::function<void(QWidget*)> action, QWidget* notThis = nullptr,
                           int timeoutMs = 5000) {
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    auto* poll = EndsWithTheTest(new QTimer);
    QObject::connect(poll, &QTimer::timeout, [poll, clock, action, notThis, timeoutMs] {
        QWidget* modal = QApplication::activeModalWidget();
        const bool ready = modal && modal != notThis && modal->isVisible();
        if (!ready && clock->elapsed() < timeoutMs) return;
        poll->stop();
        poll->deleteLater();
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
