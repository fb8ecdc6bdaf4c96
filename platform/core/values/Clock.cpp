/*
 * Gives the system's current date, or a process-wide override while a valid one is set.
 */
#include "platform/core/values/Clock.h"

namespace kx {

namespace {
QDate g_todayOverride;
} // namespace

QDate Clock::today() { return g_todayOverride.isValid() ? g_todayOverride : QDate::currentDate(); }

void Clock::setTodayOverride(const QDate& date) { g_todayOverride = date; }

} // namespace kx
