#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include "GuiTestSupport.h"
#include "app/ConfigFile.h"
#include "app/PromptWindows.h"
#include "ui/Skin.h"

namespace {

// Every test starts without a configuration file: a language, a delay unit or an
// editing mode one test stored must not decide what the next one sees, and the
// tests never touch the configuration of the user who runs them.
class FreshConfiguration : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        QFile::remove(kavelo::ConfigFile::ConfigPath());
    }
    // All cases share one process, as the application runs its windows one
    // after another: nothing a case started may act in the next one.
    void OnTestEnd(const ::testing::TestInfo&) override { kavelo::test::EndObjectsOfThisTest(); }
};

}  // namespace

int main(int argc, char** argv) {
    // Every GUI test runs on the offscreen platform unless the caller chose another.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen")
                                                                    : qgetenv("QT_QPA_PLATFORM"));
    QTemporaryDir configHome;
    if (!configHome.isValid()) return 1;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome.path()));
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    kavelo::ApplySkinStyle(app);
    kavelo::InstallPromptWindows();
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshConfiguration);
    return RUN_ALL_TESTS();
}
