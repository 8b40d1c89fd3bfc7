// The program's string table as the UI layer sees it: texts by number. Programs and libraries add
// their texts at start-up; a library adds its defaults only where the program has none.
#pragma once

#include <QString>

namespace platform::ui {

void setStringResource(unsigned id, const QString& text);
// Adds the text unless the id has one already.
void addDefaultStringResource(unsigned id, const QString& text);
// False (and text untouched) when the id has no text.
bool loadStringResource(unsigned id, QString& text);
QString stringResource(unsigned id);

}  // namespace platform::ui
