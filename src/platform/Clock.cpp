/*
 * Keeps an optional pinned moment; while it is set, Now, Date and Time return it instead of the
 * system clock.
 */
#include "platform/Clock.h"

namespace {
std::optional<QDateTime> g_fixed;
}

namespace Clock {
QDateTime Now() { return g_fixed ? *g_fixed : QDateTime::currentDateTime(); }
QDate Date() { return Now().date(); }
QTime Time() { return Now().time(); }
void SetNow(std::optional<QDateTime> fixed) { g_fixed = std::move(fixed); }

QDateTime WallClock(const QDate& date, const QTime& time) {
  QDateTime local(date, time);
  // The UTC fallback applies only when both parts are valid and the local value is not, as happens
  // for an hour skipped by a daylight-saving change.
  if (local.isValid() || !date.isValid() || !time.isValid()) return local;
  return QDateTime(date, time, Qt::UTC);
}
}  // namespace Clock
