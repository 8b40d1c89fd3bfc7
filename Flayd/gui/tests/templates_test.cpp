// The editor's templates: every text shows whole, labels stay off their neighbours.
#include <QGroupBox>

#include <gtest/gtest.h>

#include "../../../platform/ui/tests/ui_test_support.h"
#include "Flayd/gui/flayd_templates.h"
#include "platform/ui/dialog.h"
#include "platform/ui/static_text.h"
#include "platform/ui/text_fit.h"

using namespace platform::ui;

namespace {

struct NamedTemplate {
    const char* name;
    DialogSpec spec;
};

bool overlapping(const QWidget* a, const QWidget* b) {
    if (qobject_cast<const QGroupBox*>(a) || qobject_cast<const QGroupBox*>(b)) return false;
    return a->geometry().intersects(b->geometry());
}

}  // namespace

TEST(EditorTemplates, EveryTextShowsWholeAtTheTemplatesSize) {
    const NamedTemplate templates[] = {
        {"main_102", flaydgui::MainDialogTemplate()},
        {"general_129", flaydgui::GeneralPageTemplate()},
        {"disk_id_130", flaydgui::DiskIdPageTemplate()},
    };
    for (const NamedTemplate& t : templates) {
        Dialog dialog(t.spec);
        for (const ClippedText& clipped : clippedTexts(dialog.controlWidgets()))
            ADD_FAILURE() << t.name << ": \"" << clipped.text.toStdString() << "\" needs " << clipped.needed
                          << " pixels, has " << clipped.available;
        for (QWidget* label : dialog.controlWidgets()) {
            if (!dynamic_cast<StaticText*>(label)) continue;
            for (QWidget* other : dialog.controlWidgets()) {
                if (other == label || other->isHidden()) continue;
                EXPECT_FALSE(overlapping(label, other))
                    << t.name << ": \"" << static_cast<StaticText*>(label)->text().toStdString() << "\" overlaps "
                    << Dialog::controlId(other);
            }
        }
    }
}
