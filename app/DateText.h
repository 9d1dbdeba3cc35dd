#pragma once
// Date-time values of the resource records (days since 30 December 1899) as
// the text the resource table shows in its date columns.
#include <QLocale>
#include <QString>

namespace zyn {

// The locale's short date, then, unless the time of day is exactly 00:00:00,
// one blank and the locale's long time without a time-zone name. -1 (a date
// the server did not give) shows as 29 December 1899 without a time.
QString DateTimeText(double Value, const QLocale& Locale = QLocale::system());

// The locale's short date format with a two-digit year widened to four, so
// that 1899 (the mark of an unknown date) never reads as 1999.
QString ShortDateFormat(const QLocale& Locale);
// The locale's long time format without its time-zone field.
QString LongTimeFormat(const QLocale& Locale);

} // namespace zyn
