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
}  // namespace Clock
