// Runs the Google tests inside a QApplication, drawn off screen.
#include <gtest/gtest.h>

#include <QApplication>

// Qt and fontconfig keep caches for the life of the process, which the leak
// checker would report; the window tests do not look for leaks.
extern "C" const char* __asan_default_options() {
    return "detect_leaks=0";
}

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
