#include "platform/ui/string_edit.h"

#include <algorithm>

#include "platform/ui/dialog.h"

namespace platform::ui {

namespace {
// A field longer than any text of the kit's layouts; it bounds what one field can hold.
constexpr int kMaxLength = 4096;
}  // namespace

QString StringEdit::maskFor(int length, int kind) {
    const QChar position = kind == 0 ? QLatin1Char('?') : kind == 1 ? QLatin1Char('A') : QLatin1Char('&');
    return QString(std::clamp(length, 0, kMaxLength), position);
}

StringEdit::StringEdit(int controlId, Dialog* parent, const QString& text, int length, int kind) : MaskEdit(parent) {
    attachTo(parent, controlId);
    setMask(maskFor(length, kind));
    setData(text);
}

}  // namespace platform::ui
