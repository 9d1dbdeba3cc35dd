// Fuzz target: date texts as servers send them in creationdate (ISO 8601)
// and getlastmodified (HTTP dates). Beyond the sanitizers it checks that
// every date read lies in years 1 to 9999 (give or take a zone's offset),
// and that an HTTP date read, written back in the RFC 1123 form, reads as
// the same moment.
#include "platform/HttpDate.h"
#include "webdav/ZynResManager.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using namespace zyn;

// 1 January 0001 and 1 January 10000 as date-times, a day of zone around.
constexpr double FirstDay = -693593.0 - 1.0;
constexpr double AfterLastDay = 2958466.0 + 1.0;

[[noreturn]] void Broken(const char* What) {
    std::fprintf(stderr, "invariant broken: %s\n", What);
    std::abort();
}

// Civil date of a day count from 1 January 1970 (proleptic Gregorian).
void CivilFromDays(std::int64_t Z, int& Year, int& Month, int& Day) {
    Z += 719468;
    const std::int64_t era = (Z >= 0 ? Z : Z - 146096) / 146097;
    const std::int64_t doe = Z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    Day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    Month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    Year = static_cast<int>(yoe + era * 400 + (Month <= 2 ? 1 : 0));
}

// A date-time in the RFC 1123 form, to the second.
std::string Rfc1123(double Value) {
    static const char* const Weekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const Months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const auto seconds = static_cast<std::int64_t>(std::llround(Value * 86400.0));
    const std::int64_t days = (seconds >= 0 ? seconds : seconds - 86399) / 86400;
    const std::int64_t inDay = seconds - days * 86400;
    int y, m, d;
    CivilFromDays(days - 25569, y, m, d);
    // 30 December 1899, day 0, was a Saturday.
    const int weekday = static_cast<int>(((days % 7) + 7 + 6) % 7);
    char text[64];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", Weekdays[weekday], d,
                  Months[m - 1], y, static_cast<int>(inDay / 3600),
                  static_cast<int>(inDay / 60 % 60), static_cast<int>(inDay % 60));
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    const std::string text(reinterpret_cast<const char*>(Data), Size);

    const double iso = ParseISODate(text);
    if (!std::isfinite(iso) || (iso != 0 && (iso < FirstDay || iso >= AfterLastDay)))
        Broken("an ISO date outside years 1 to 9999");

    double utc = 0;
    if (TryParseHttpDate(text, utc)) {
        if (!std::isfinite(utc) || utc < FirstDay || utc >= AfterLastDay)
            Broken("an HTTP date outside years 1 to 9999");
        double again = 0;
        // Inside the calendar the moment written back must read the same.
        if (utc >= FirstDay + 1.0 && utc < AfterLastDay - 1.0) {
            const std::string written = Rfc1123(utc);
            if (!TryParseHttpDate(written, again) || std::fabs(again - utc) > 0.5 / 86400.0) {
                std::fprintf(stderr, "read %.9f from the input, wrote \"%s\"\n", utc,
                             written.c_str());
                Broken("an HTTP date written back does not read the same");
            }
        }
    }
    if (!std::isfinite(HttpDateToLocal(text)))
        Broken("an HTTP date in local time is not a number");
    return 0;
}
