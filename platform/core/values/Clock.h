#pragma once

#include <QDate>

#include "kxcore_export.h"

namespace kx {

// Today's date as the program sees it. Tests fix it through setTodayOverride, so that a
// window opened just before midnight does not see two different days.
class KXCORE_EXPORT Clock {
public:
    static QDate today();
    // An invalid date removes the override.
    static void setTodayOverride(const QDate& date);
};

} // namespace kx
