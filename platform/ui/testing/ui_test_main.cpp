// Test main of the UI tests: one Qt application on the offscreen platform, the pinned font, the
// layer's application object, and the guard that keeps a window left open from hanging a run.
// With KIT_UI_TEST_X_SERVER set, the application runs on the xcb platform against an X server of
// the test program's own (Xvfb) where one can be started, and on the offscreen platform where not.
#include <QApplication>
#include <QFont>
#include <QFontDatabase>

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

#include "platform/testing/x_display.h"
#include "platform/ui/application.h"
#include "platform/ui/testing/ui_test_support.h"
#include "platform/ui/text_metrics.h"

int main(int argc, char** argv) {
    std::optional<kit_test::XDisplay> server;
    if (!qEnvironmentVariableIsEmpty("KIT_UI_TEST_X_SERVER")) {
        try {
            server.emplace("1280x1024x24");
            qputenv("DISPLAY", QByteArray::fromStdString(server->display()));
            qputenv("QT_QPA_PLATFORM", "xcb");
        } catch (const std::runtime_error&) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qt(argc, argv);
    const char* const fonts[] = {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSans-Oblique.ttf",
                                 "DejaVuSans-BoldOblique.ttf", "DejaVuSansMono.ttf"};
    for (const char* file : fonts)
        QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/truetype/dejavu/") +
                                          QString::fromLatin1(file));
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
    platform::ui::Application kit;
    ::testing::InitGoogleTest(&argc, argv);
    // Owned by gtest once appended.
    ::testing::UnitTest::GetInstance()->listeners().Append(new uitest::ModalGuard);
    return RUN_ALL_TESTS();
}
