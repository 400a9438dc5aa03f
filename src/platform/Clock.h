#pragma once

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <optional>

// The one source of today's date and the time of day; tests may pin it.
namespace Clock {
QDateTime Now();
QDate Date();
QTime Time();
void SetNow(std::optional<QDateTime> fixed);  // nullopt: back to the system clock

// A date and time as stored, without a zone: local time, or, for a moment the workstation's
// clock skipped (the start of daylight saving), the same fields in UTC, so the value never
// turns invalid (and so null) and its fields travel back unchanged.
QDateTime WallClock(const QDate& date, const QTime& time);
}  // namespace Clock
