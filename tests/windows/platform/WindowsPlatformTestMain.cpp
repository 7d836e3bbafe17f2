// The Windows seams of the shell, run under Wine: one QGuiApplication on the
// windows platform (a display is needed: scripts/test-windows.sh starts one).
#include <gtest/gtest.h>

#include <QGuiApplication>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
