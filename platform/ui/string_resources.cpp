/*
 * Holds a process-wide table of strings by numeric id. setStringResource overwrites, while
 * addDefaultStringResource fills only unset ids, so a default never replaces set text.
 * loadStringResource reports absence; stringResource gives an empty string.
 */
#include "platform/ui/string_resources.h"

#include <QHash>

namespace platform::ui {

static QHash<unsigned, QString>& table() {
    static QHash<unsigned, QString> strings;
    return strings;
}

void setStringResource(unsigned id, const QString& text) { table().insert(id, text); }

void addDefaultStringResource(unsigned id, const QString& text) {
    if (!table().contains(id)) table().insert(id, text);
}

bool loadStringResource(unsigned id, QString& text) {
    auto it = table().constFind(id);
    if (it == table().constEnd()) return false;
    text = *it;
    return true;
}

QString stringResource(unsigned id) { return table().value(id); }

}  // namespace platform::ui
