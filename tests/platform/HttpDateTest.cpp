// HTTP dates in every form, read into local time under several time zones.
#include "platform/HttpDate.h"
#include "tests/support/TimeZone.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <string>

namespace zyn {
namespace {

using test::Hour;
using test::Minute;
using test::Second;
using test::TScopedTimeZone;

constexpr double Tolerance = 1e-8; // under a millisecond
// Sun, 06 Nov 1994 08:49:37 UTC.
constexpr double Nov6 = 34644 + 8 * Hour + 49 * Minute + 37 * Second;

struct TDateCase {
    const char* Text;
    double Utc;
};

const TDateCase ReadableDates[] = {
    {"Sun, 06 Nov 1994 08:49:37 GMT", Nov6},
    {"Sun, 6 Nov 1994 8:49:37 GMT", Nov6},
    {"sun, 06 nov 1994 08:49:37 gmt", Nov6},
    {"Sun, 06 Nov 1994 08:49:37 UTC", Nov6},
    {"Sun, 06 Nov 1994 08:49:37 UT", Nov6},
    {"Sun, 06 Nov 1994 08:49:37 +0000 (GMT)", Nov6},
    {"Sun, 06 Nov 1994 09:49:37 +0100", Nov6},
    {"Sun, 06 Nov 1994 09:49:37 +01", Nov6},
    {"Sun, 06 Nov 1994 14:19:37 +05:30", Nov6},
    {"Sun, 06 Nov 1994 03:49:37 -0500", Nov6},
    {"Sat, 05 Nov 1994 23:19:37 -0930", Nov6},
    {"Sun, 06 Nov 1994 03:49:37 EST", Nov6},
    {"Sun, 06 Nov 1994 00:49:37 PST", Nov6},
    {"06 Nov 1994 08:49:37 GMT", Nov6},
    {"Sun, 06 Nov 1994 08:49:37", Nov6},
    {"  Sun, 06 Nov 1994 08:49:37 GMT  ", Nov6},
    // RFC 850
    {"Sunday, 06-Nov-94 08:49:37 GMT", Nov6},
    {"Sunday, 06-Nov-1994 08:49:37 GMT", Nov6},
    {"Thursday, 01-Jan-70 00:00:00 GMT", 25569},
    {"Monday, 01-Jan-69 00:00:00 GMT", 61729},
    // asctime, read as UTC
    {"Sun Nov  6 08:49:37 1994", Nov6},
    {"Sun Nov 06 08:49:37 1994", Nov6},
    // Leap day, and the form Apache sends
    {"Tue, 29 Feb 2000 12:00:00 GMT", 36585.5},
    {"Mon, 21 Dec 2026 07:20:10 GMT", 46377 + 7 * Hour + 20 * Minute + 10 * Second},
};

const char* const UnreadableDates[] = {
    "",
    "   ",
    "garbage",
    "Sun, 06 Nov",                        // no year
    "Sun, 31 Feb 1994 08:49:37 GMT",      // no such day
    "Tue, 29 Feb 1900 08:49:37 GMT",      // 1900 is no leap year
    "Sun, 06 Nov 1994 24:00:00 GMT",      // hour out of range
    "Sun, 06 Nov 1994 08:60:00 GMT",      // minute out of range
    "Sun, 06 Nov 1994 08:49:37 +2400",    // offset out of range
    "Sun, 06 Foo 1994 08:49:37 GMT",      // no month
    "Sun, 06 Nov 1994 08:49:37 XYZ",      // no zone
    "Sun, 06 Nov 1994 08:49:37 GMT GMT",  // two zones
    "Sun, 06 Nov 1994 08:49:37 08:49:37", // two times
    "Sun, 06 Nov 10000 08:49:37 GMT",     // year out of range
    "Sun, 06 Nov 094 08:49:37 GMT",       // three-digit year
    "2026-12-21T07:20:20Z",               // ISO 8601 is no HTTP date
    "Sun, 06 Nov 1994 08:49:37 GMT\x01x", // trailing junk
};

TEST(HttpDate, ReadsEveryFormAsUtc) {
    for (const TDateCase& c : ReadableDates) {
        double utc = -1;
        EXPECT_TRUE(TryParseHttpDate(c.Text, utc)) << c.Text;
        EXPECT_NEAR(utc, c.Utc, Tolerance) << c.Text;
    }
}

TEST(HttpDate, RejectsUnreadableText) {
    for (const char* text : UnreadableDates) {
        double utc = -1;
        EXPECT_FALSE(TryParseHttpDate(text, utc)) << text;
        EXPECT_EQ(utc, -1) << text;
    }
}

struct TZoneCase {
    const char* Zone; // POSIX TZ text, so no time zone database is needed
    double Offset;
};

// Zones without daylight saving: the offset is the same at every moment.
const TZoneCase FixedZones[] = {
    {"UTC0", 0},
    {"IST-5:30", 5 * Hour + 30 * Minute}, // east of Greenwich
    {"NST-13", 13 * Hour},
    {"EST5", -5 * Hour}, // west of Greenwich
};

TEST(HttpDate, ConvertsToLocalTimeOfTheZone) {
    for (const TZoneCase& z : FixedZones) {
        TScopedTimeZone tz(z.Zone);
        EXPECT_NEAR(LocalOffsetFromUTC(), z.Offset, Tolerance) << z.Zone;
        for (const TDateCase& c : ReadableDates)
            EXPECT_NEAR(HttpDateToLocal(c.Text), c.Utc + z.Offset, Tolerance)
                << z.Zone << " " << c.Text;
        // Unreadable text gives the date-time origin moved by the offset.
        for (const char* text : UnreadableDates)
            EXPECT_NEAR(HttpDateToLocal(text), z.Offset, Tolerance) << z.Zone << " " << text;
    }
}

// A zone one hour east of Greenwich whose daylight saving (two hours east)
// runs from two days before to two days after the day of year given, or is
// out of force then and in force half a year later.
std::string ZoneWithDaylightAround(int YearDay, bool InForceNow) {
    const int centre = InForceNow ? YearDay : (YearDay + 182) % 365;
    const int start = (centre + 365 - 2) % 365;
    const int end = (centre + 2) % 365;
    return "XST-1XDT," + std::to_string(start) + "/0," + std::to_string(end) + "/24";
}

// The RFC 1123 text of a moment, written with the C library.
std::string HttpDateOf(std::time_t Moment) {
    std::tm utc{};
    gmtime_r(&Moment, &utc);
    char text[64];
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &utc);
    return text;
}

long OffsetSecondsAt(std::time_t Moment) {
    std::tm local{};
    localtime_r(&Moment, &local);
    return local.tm_gmtoff;
}

TEST(HttpDate, UsesTheDaylightOffsetInForceAtTheCallNotAtTheDate) {
    const std::time_t now = std::time(nullptr);
    std::tm today{};
    gmtime_r(&now, &today);
    // A date half a year away lies in the other season of either zone.
    const std::time_t otherSeason = now + 182 * 86400;
    const std::string otherText = HttpDateOf(otherSeason);
    double otherUtc = 0;
    ASSERT_TRUE(TryParseHttpDate(otherText, otherUtc)) << otherText;

    struct {
        bool InForceNow;
        double Offset;
    } const cases[] = {{true, 2 * Hour}, {false, 1 * Hour}};
    for (const auto& c : cases) {
        TScopedTimeZone tz(ZoneWithDaylightAround(today.tm_yday, c.InForceNow));
        // The zone is set up as meant: the date's own offset differs from now's.
        ASSERT_EQ(OffsetSecondsAt(now), c.InForceNow ? 7200 : 3600);
        ASSERT_EQ(OffsetSecondsAt(otherSeason), c.InForceNow ? 3600 : 7200);

        EXPECT_NEAR(LocalOffsetFromUTC(), c.Offset, Tolerance);
        EXPECT_NEAR(HttpDateToLocal(otherText), otherUtc + c.Offset, Tolerance) << otherText;
        EXPECT_NEAR(HttpDateToLocal("Sun, 06 Nov 1994 08:49:37 GMT"), Nov6 + c.Offset, Tolerance);
        EXPECT_NEAR(HttpDateToLocal("no date"), c.Offset, Tolerance);
    }
}

TEST(DateTime, EncodesTheCalendarRange) {
    struct {
        int Y, M, D, H, N, S;
        bool Ok;
        double Value;
    } const cases[] = {
        {1899, 12, 30, 0, 0, 0, true, 0},
        {1899, 12, 31, 12, 0, 0, true, 1.5},
        {1, 1, 1, 0, 0, 0, true, -693593},
        {9999, 12, 31, 0, 0, 0, true, 2958465},
        {2000, 2, 29, 0, 0, 0, true, 36585},
        {2001, 2, 29, 0, 0, 0, false, 0},
        {0, 1, 1, 0, 0, 0, false, 0},
        {10000, 1, 1, 0, 0, 0, false, 0},
        {2000, 13, 1, 0, 0, 0, false, 0},
        {2000, 4, 31, 0, 0, 0, false, 0},
        {2000, 1, 1, 23, 59, 59, true, 36526 + 1 - Second},
        {2000, 1, 1, 0, 0, 60, false, 0},
    };
    for (const auto& c : cases) {
        double v = -7;
        EXPECT_EQ(TryEncodeDateTime(c.Y, c.M, c.D, c.H, c.N, c.S, v), c.Ok)
            << c.Y << "-" << c.M << "-" << c.D;
        EXPECT_NEAR(v, c.Ok ? c.Value : -7, Tolerance) << c.Y << "-" << c.M << "-" << c.D;
    }
}

} // namespace
} // namespace zyn
