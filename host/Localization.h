#pragma once

#include <QString>

namespace kx::host {

// The program speaks Chinese whatever the machine's locale: Qt's own dialogs and buttons
// (file dialogs, the calendar, "是"/"否", "确定") take Qt's Simplified Chinese translations,
// and dates and numbers follow the zh_CN locale. Returns false when the translations are not
// installed; the locale is set either way.
bool useChineseLocale();

// The application's title, shown by message boxes that have no caption of their own.
void setApplicationTitle(const QString& title);

} // namespace kx::host
