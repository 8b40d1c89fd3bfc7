/*
 * Builds the rooted file dialog's chooser template in both files and folders mode, checks that
 * every text in the resulting dialog shows whole, and saves a screenshot of each. A second test
 * packs a long label against an edit and expects the label to stay off the edit and to be the only
 * text reported as clipped.
 */
#include <gtest/gtest.h>

#include "platform/ui/rooted_file_dialog.h"
#include "platform/ui/testing/template_checks.h"
#include "platform/ui/testing/ui_test_support.h"
#include "platform/ui/text_fit.h"
#include "test_templates.h"

using namespace platform::ui;

namespace {

// Pairs a template with the name used in failure messages and in the screenshot file name.
struct NamedTemplate {
    const char* name;
    DialogSpec spec;
};

std::vector<NamedTemplate> allTemplates() {
    return {
        {"chooser_files", RootedFileDialog::makeTemplate(RootedFileDialog::Mode::Files, "", "DVD Root:")},
        {"chooser_folders", RootedFileDialog::makeTemplate(RootedFileDialog::Mode::Folders, "", "")},
    };
}

}  // namespace

TEST(Templates, EveryTextShowsWholeAtTheTemplatesSize) {
    for (const NamedTemplate& t : allTemplates()) {
        Dialog dialog(t.spec);
        uitest::expectTextsShowWhole(dialog, t.name);
        dialog.show();
        uitest::screenshot(&dialog, QStringLiteral("template_") + QString::fromLatin1(t.name));
    }
}

TEST(Templates, ALabelWithoutRoomBesideItStaysAndIsReported) {
    DialogSpec tight = uitest::pageTemplate(60, 20);
    tight.controls = {makeControl(-1, ControlKind::Static, "A long label text", 2, 2, 20, 8),
                      makeControl(5, ControlKind::Edit, "", 24, 2, 30, 12, ws::Border)};
    Dialog cramped(tight);
    const auto clipped = clippedTexts(cramped.controlWidgets());
    ASSERT_EQ(clipped.size(), 1u);
    EXPECT_EQ(clipped[0].text, QStringLiteral("A long label text"));
    // QRect::right() is the last pixel inside the label, so this holds only when the label ends
    // before the edit starts.
    EXPECT_LE(cramped.controlWidgets()[0]->geometry().right(), cramped.control(5)->geometry().left());
}
