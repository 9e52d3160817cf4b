// The main of widget test programs: a QApplication in the application's style with the English light
// look, and the shared spring off, so that every change shows its end state at once. Offscreen unless
// the caller chose a platform (with-display chooses xcb), so that a run on a desktop draws nothing on it.

#include <QApplication>
#include <gtest/gtest.h>

#include "app/shell/AppStyle.hpp"
#include "app/shell/SharedSpring.hpp"
#include "tests/app/support/views/Screenshots.hpp"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    QApplication::setStyle(new tovra::app::AppStyle);
    tovra::test::applyLook({});
    tovra::app::SharedSpring::setEnabled(false);
    return RUN_ALL_TESTS();
}
