#pragma once
// Date-time values and the reading of HTTP dates. A date-time is a double of
// days: the whole part counts days from 30 December 1899, the fraction is the
// time of day.

#include <string_view>

namespace zyn {

// The date-time of a calendar date and time of day. False, leaving Out alone,
// when a field is out of range (years 1 to 9999, seconds 0 to 59).
bool TryEncodeDateTime(int Year, int Month, int Day, int Hour, int Minute, int Second, double& Out);

// Local time minus UTC as a fraction of a day (positive east of Greenwich),
// for the C library's time zone with the standard or daylight adjustment in
// force at the moment of the call, not at any date being converted. False when
// the C library cannot tell.
bool TryLocalOffsetFromUTC(double& Out);
// The same, 0 when the C library cannot tell.
double LocalOffsetFromUTC();

// While one lives, TryLocalOffsetFromUTC on its thread answers with the
// offset it read when it was made (or cannot tell, as then), so that a
// listing reads the time zone once and gives all its dates one offset.
// Holds nest; the innermost answers.
class TLocalOffsetHold {
public:
    TLocalOffsetHold();
    ~TLocalOffsetHold();
    TLocalOffsetHold(const TLocalOffsetHold&) = delete;
    TLocalOffsetHold& operator=(const TLocalOffsetHold&) = delete;

private:
    friend bool TryLocalOffsetFromUTC(double& Out);
    const TLocalOffsetHold* FOuter;
    bool FKnown;
    double FOffset = 0;
};

// Reads an HTTP date as UTC. Accepted forms, with or without the weekday and
// with or without leading zeros in day and time:
//   RFC 1123  "Sun, 06 Nov 1994 08:49:37 GMT", zone "GMT", "UT", "UTC", "Z",
//             a US zone name of RFC 822 ("EST" ... "PDT") or "+hhmm"/"-hhmm"
//   RFC 850   "Sunday, 06-Nov-94 08:49:37 GMT" (years 00-69 are 2000-2069,
//             70-99 are 1970-1999)
//   asctime   "Sun Nov  6 08:49:37 1994" (read as UTC)
// A missing zone is read as UTC. False for anything else.
bool TryParseHttpDate(std::string_view Text, double& Utc);

// An HTTP date converted to local time: the UTC value read plus
// LocalOffsetFromUTC(). A text that cannot be read gives 0 plus that offset;
// nothing is raised.
double HttpDateToLocal(std::string_view Text);

} // namespace zyn
