// One QApplication for every window test, created before any test runs. The windows are drawn
// offscreen unless QT_QPA_PLATFORM says otherwise (test discovery runs without ctest's
// environment, and needs no display either).
#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
