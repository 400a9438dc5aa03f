#pragma once

#include <QString>

// The text without the blanks and control characters (anything up to ' ') at both ends, as
// the suite trims what users typed and what it writes.
QString Trim(const QString& text);
