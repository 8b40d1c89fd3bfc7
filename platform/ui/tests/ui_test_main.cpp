// Test main of the UI tests: one Qt application on the offscreen platform, the pinned font, and
// the layer's application object.
#include <QApplication>
#include <QFont>
#include <QFontDatabase>

#include <gtest/gtest.h>

#include "platform/ui/application.h"
#include "platform/ui/text_metrics.h"

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qt(argc, argv);
    const char* const fonts[] = {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSans-Oblique.ttf",
                                 "DejaVuSans-BoldOblique.ttf", "DejaVuSansMono.ttf"};
    for (const char* file : fonts)
        QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/truetype/dejavu/") + QString::fromLatin1(file));
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
    platform::ui::Application kit;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
