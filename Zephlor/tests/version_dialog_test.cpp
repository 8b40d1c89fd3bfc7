/*
 * Loads the dialog library by module name, asks its exports for a dialog and checks the rows and
 * text that the shown dialog lists. readAndClose registers a handler with uitest::whenModal before
 * Show is called, because Show runs the dialog modally and returns only once it is closed. The
 * handler copies the list cells and the static text into a Seen, takes a screenshot and presses
 * Return to close the dialog. The assertions come after Release and check only the copied values.
 */
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include "Zephlor/version_dialog.h"
#include "platform/module/module.h"
#include "platform/ui/dialog.h"
#include "platform/ui/report_list.h"
#include "platform/ui/testing/ui_test_support.h"

namespace {

// What the modal handler copied: one (file, version) pair per list row from columns 0 and 1, and
// the text shown below the list.
struct Seen {
    std::vector<std::pair<std::string, std::string>> rows;
    std::string text;
};

// Reads the list and the text of the open version dialog, then closes it with OK.
void readAndClose(Seen& seen) {
    uitest::whenModal([&seen](QWidget* modal) {
        auto* dialog = dynamic_cast<platform::ui::Dialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        // Looks the list up by the object name Show gives its own list, so the hidden generic list
        // control is not the one read.
        auto* list = modal->findChild<platform::ui::ReportList*>(QStringLiteral("versionList"));
        ASSERT_NE(list, nullptr);
        for (int r = 0; r < list->rowCount(); ++r)
            seen.rows.emplace_back(list->cellText(r, 0).toStdString(), list->cellText(r, 1).toStdString());
        seen.text = dialog->itemText(kVersionTextId).toStdString();
        uitest::screenshot(modal, QStringLiteral("version_dialog"));
        // Return triggers the default push button, OK, which ends the modal loop and lets Show
        // return.
        QTest::keyClick(modal, Qt::Key_Return);
    });
}

}  // namespace

TEST(VersionDialogLibrary, LoadsByModuleNameAndListsVersions) {
    auto module = platform::Module::load("Zephlor.Dll");
    ASSERT_TRUE(module.ok()) << module.status();
    EXPECT_NE(module->symbol("GetPopupMsgObj"), nullptr);
    auto getVersion = module->function<GetVersionDialogFn>("GetVersionDialog");
    ASSERT_NE(getVersion, nullptr);

    // Writable arrays, because GetVersionDialogFn takes char** rather than const pointers.
    char lib[] = "libZephlor.so";
    char missing[] = "NoSuchProgram";
    char* names[] = {lib, missing};
    VersionDialog* dialog = getVersion(2, names);
    ASSERT_NE(dialog, nullptr);
    // Points at the directory that holds libZephlor.so so that its version record can be read;
    // NoSuchProgram has no record anywhere.
    dialog->SetDirectory(platform::kitLibraryDirectory().c_str());
    Seen seen;
    readAndClose(seen);
    dialog->Show();
    dialog->Release();
    ASSERT_EQ(seen.rows.size(), 2u);
    EXPECT_EQ(seen.rows[0].first, "libZephlor.so");
    EXPECT_NE(seen.rows[0].second, "(no version)");
    // A readable record is shown as four dot-separated numbers, so at least one '.' appears.
    EXPECT_NE(seen.rows[0].second.find('.'), std::string::npos);
    EXPECT_EQ(seen.rows[1].second, "(no version)");
}

TEST(VersionDialogLibrary, AboutDialogTakesFilesAndTexts) {
    auto module = platform::Module::load("Zephlor.Dll");
    ASSERT_TRUE(module.ok());
    auto getAbout = module->function<GetAboutDialogFn>("GetAboutDialog");
    ASSERT_NE(getAbout, nullptr);
    // The file names after the version are read up to the null pointer; it must be passed as const
    // char* through the variadic list.
    VersionDialog* dialog = getAbout(nullptr, "About", "Layout Editor", "1.0", "FlaydGUI.exe", "VXQ.dll",
                                     static_cast<const char*>(nullptr));
    ASSERT_NE(dialog, nullptr);
    dialog->SetDirectory("/nonexistent/");
    // The "  " entry becomes a line of its own between the product line, which GetAboutDialog adds
    // first as "Layout Editor 1.0", and the revision text.
    dialog->AddText("  ", "Supporting VXQ File Revision: 3", static_cast<const char*>(nullptr));
    Seen seen;
    readAndClose(seen);
    dialog->Show();
    dialog->Release();
    ASSERT_EQ(seen.rows.size(), 2u);
    EXPECT_EQ(seen.rows[1].first, "VXQ.dll");
    EXPECT_EQ(seen.text, "Layout Editor 1.0\n  \nSupporting VXQ File Revision: 3");
}
