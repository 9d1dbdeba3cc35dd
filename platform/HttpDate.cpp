/*
 * Reads HTTP dates into a count of days with the time as a fraction, and finds the local offset
 * from UTC in the same unit, so that the two can be added. TryParseHttpDate first tries a
 * fixed-position reader; other texts are split into tokens, which ReadToken sorts by shape into a
 * TDateFields. Both ways end in TryEncodeDateTime, which checks the ranges. The offset comes from
 * the thread's innermost TLocalOffsetHold, or else from a cache renewed when the second or TZ
 * changes. Hold and cache are per thread, so they need no lock.
 */
#include "platform/HttpDate.h"

#include "platform/TextUtils.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace zyn {

namespace {

constexpr double SecondsPerDay = 86400.0;
// 1 January 1970 as a date-time.
constexpr std::int64_t UnixEpochDays = 25569;

bool IsLeapYear(int Year) {
    // Century years are leap years only when 400 divides them: 2000 is one, 1900 is not.
    return (Year % 4 == 0 && Year % 100 != 0) || Year % 400 == 0;
}

int DaysInMonth(int Year, int Month) {
    static constexpr std::array<int, 12> Days = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Month indexes the table unchecked, so it must be 1 to 12; TryEncodeDateTime tests it before
    // it calls here.
    return Month == 2 && IsLeapYear(Year) ? 29 : Days[static_cast<std::size_t>(Month - 1)];
}

// Days from 1 January 1970 to the given date of the proleptic Gregorian
// calendar (negative before it).
std::int64_t DaysFromCivil(int Year, int Month, int Day) {
    // Years are counted from March, which puts the leap day at the very end: January and February
    // belong to the year before.
    const std::int64_t y = Year - (Month <= 2 ? 1 : 0);
    // An era is 400 years, or 146097 days. Taking 399 off a negative year makes the division round
    // down: -1 falls in era -1 as its year 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    // Day of the year counted from 1 March as 0; 1 January gives (153 * 10 + 2) / 5 + 1 - 1 = 306.
    const std::int64_t doy = (153 * (Month + (Month > 2 ? -3 : 9)) + 2) / 5 + Day - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // Moves day 0 from 1 March of year 0 to 1 January 1970. For that date era is 4, yoe 369 and
    // doe 135080, and 584388 + 135080 - 719468 = 0.
    return era * 146097 + doe - 719468;
}

bool AllDigits(std::string_view S) {
    if (S.empty())
        return false;
    for (char c : S)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// A short run of digits as a number; false when S is not one.
bool SmallNumber(std::string_view S, std::size_t MaxDigits, int& Out) {
    // The limit on digits also keeps the sum below from overflowing; Out is written only on
    // success.
    if (!AllDigits(S) || S.size() > MaxDigits)
        return false;
    int v = 0;
    for (char c : S)
        v = v * 10 + (c - '0');
    Out = v;
    return true;
}

bool IsAlpha(std::string_view S) {
    if (S.empty())
        return false;
    for (char c : S)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
            return false;
    return true;
}

// "nov" or "november" gives 11; 0 when the word names no month.
int MonthFromName(std::string_view Word) {
    static constexpr std::array<std::string_view, 12> Names = {
        "january", "february", "march",     "april",   "may",      "june",
        "july",    "august",   "september", "october", "november", "december"};
    // Only the full name or exactly its first three letters will do, so "sept" gives 0.
    for (std::size_t i = 0; i < Names.size(); ++i)
        if (SameText(Word, Names[i]) || (Word.size() == 3 && SameText(Word, Names[i].substr(0, 3))))
            return static_cast<int>(i) + 1;
    return 0;
}

// Lets ReadToken pass over a weekday; whether it fits the date is not checked.
bool IsWeekdayName(std::string_view Word) {
    static constexpr std::array<std::string_view, 7> Names = {
        "monday", "tuesday", "wednesday", "thursday", "friday", "saturday", "sunday"};
    for (std::string_view n : Names)
        if (SameText(Word, n) || (Word.size() == 3 && SameText(Word, n.substr(0, 3))))
            return true;
    return false;
}

// A zone name as minutes east of Greenwich; false when it names no zone.
bool ZoneFromName(std::string_view Word, int& Minutes) {
    struct TZoneName {
        std::string_view Name;
        int Hours;
    };
    static constexpr std::array<TZoneName, 12> Zones = {{{"gmt", 0},
                                                         {"ut", 0},
                                                         {"utc", 0},
                                                         {"z", 0},
                                                         {"est", -5},
                                                         {"edt", -4},
                                                         {"cst", -6},
                                                         {"cdt", -5},
                                                         {"mst", -7},
                                                         {"mdt", -6},
                                                         {"pst", -8},
                                                         {"pdt", -7}}};
    for (const TZoneName& z : Zones)
        if (SameText(Word, z.Name)) {
            // Summer time has names of its own, so no date is needed: "est" gives -300, "edt"
            // -240.
            Minutes = z.Hours * 60;
            return true;
        }
    return false;
}

// "+hhmm", "-hhmm", "+hh:mm" or "+hh" as minutes east of Greenwich.
bool ZoneFromOffset(std::string_view Token, int& Minutes) {
    // Token must not be empty; ReadToken calls this only for one that begins with a sign.
    const int sign = Token[0] == '-' ? -1 : 1;
    std::string_view rest = Token.substr(1);
    int hours = 0, minutes = 0;
    if (rest.size() == 5 && rest[2] == ':') {
        if (!SmallNumber(rest.substr(0, 2), 2, hours) || !SmallNumber(rest.substr(3), 2, minutes))
            return false;
    } else if (rest.size() == 4) {
        if (!SmallNumber(rest.substr(0, 2), 2, hours) || !SmallNumber(rest.substr(2), 2, minutes))
            return false;
    } else if (rest.size() == 2) {
        if (!SmallNumber(rest, 2, hours))
            return false;
    } else {
        return false;
    }
    if (hours > 23 || minutes > 59)
        return false;
    // The sign covers the minutes too: "-0330" gives -(3 * 60 + 30) = -210.
    Minutes = sign * (hours * 60 + minutes);
    return true;
}

// "8:49:37", "08:49:37" or "08:49".
bool ReadTime(std::string_view Token, int& Hour, int& Minute, int& Second) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    // Runs one step past the last character so that the final part is stored like the others.
    // Empty parts are stored as well and refused by SmallNumber.
    for (std::size_t i = 0; i <= Token.size(); ++i)
        if (i == Token.size() || Token[i] == ':') {
            parts.push_back(Token.substr(start, i - start));
            start = i + 1;
        }
    if (parts.size() < 2 || parts.size() > 3)
        return false;
    Second = 0;
    // Only the digits are checked here; an hour such as 99 passes and is refused later by
    // TryEncodeDateTime.
    return SmallNumber(parts[0], 2, Hour) && SmallNumber(parts[1], 2, Minute) &&
           (parts.size() == 2 || SmallNumber(parts[2], 2, Second));
}

// A year of two digits read the way cookies and old HTTP dates mean it.
int WidenYear(int TwoDigits) {
    // 69 gives 2069, 70 gives 1970.
    return TwoDigits < 70 ? 2000 + TwoDigits : 1900 + TwoDigits;
}

// The fields found so far; -1 while unseen.
struct TDateFields {
    int Year = -1, Month = -1, Day = -1;
    int Hour = -1, Minute = 0, Second = 0;
    // Stays 0 when the text names no zone, which reads the time as UTC.
    int ZoneMinutes = 0;
    bool HaveZone = false;
};

// "06-Nov-94" or "06-Nov-1994", the date of the RFC 850 form.
bool ReadDashedDate(std::string_view Token, TDateFields& F) {
    const std::size_t d1 = Token.find('-');
    const std::size_t d2 = Token.find('-', d1 + 1);
    // Exactly two dashes are required, and no part of the date may have been read before.
    if (d1 == std::string_view::npos || d2 == std::string_view::npos ||
        Token.find('-', d2 + 1) != std::string_view::npos || F.Day >= 0 || F.Month >= 0 ||
        F.Year >= 0)
        return false;
    int day, year;
    const int month = MonthFromName(Token.substr(d1 + 1, d2 - d1 - 1));
    std::string_view yearText = Token.substr(d2 + 1);
    if (!SmallNumber(Token.substr(0, d1), 2, day) || month == 0 ||
        !(yearText.size() == 2 || yearText.size() == 4) || !SmallNumber(yearText, 4, year))
        return false;
    // Stored only after all three parts have been read, so a refused token leaves F as it was.
    F.Day = day;
    F.Month = month;
    F.Year = yearText.size() == 2 ? WidenYear(year) : year;
    return true;
}

bool ReadToken(std::string_view Token, TDateFields& F) {
    // The order of the tests matters: "+01:00" also holds a colon and "-0500" a dash, so the sign
    // is looked at before either. A field given twice refuses the whole text.
    if (Token[0] == '+' || Token[0] == '-') {
        if (F.HaveZone)
            return false;
        F.HaveZone = ZoneFromOffset(Token, F.ZoneMinutes);
        return F.HaveZone;
    }
    if (Token.find(':') != std::string_view::npos) {
        if (F.Hour >= 0)
            return false;
        return ReadTime(Token, F.Hour, F.Minute, F.Second);
    }
    if (Token.find('-') != std::string_view::npos)
        return ReadDashedDate(Token, F);
    if (AllDigits(Token)) {
        int v;
        // The first number of one or two digits is the day, so a two-digit year can only follow
        // it: "06 Nov 94" gives day 6 and year 1994. In "Nov 6 08:49:37 1994" the four digits
        // alone mark the year.
        if (Token.size() <= 2 && F.Day < 0) {
            SmallNumber(Token, 2, F.Day);
            return true;
        }
        if (F.Year >= 0 || !(Token.size() == 2 || Token.size() == 4) || !SmallNumber(Token, 4, v))
            return false;
        F.Year = Token.size() == 2 ? WidenYear(v) : v;
        return true;
    }
    if (!IsAlpha(Token))
        return false;
    if (const int month = MonthFromName(Token); month != 0) {
        if (F.Month >= 0)
            return false;
        F.Month = month;
        return true;
    }
    if (IsWeekdayName(Token))
        return true;
    // A word that is neither month nor weekday has to be a zone; an unknown one makes the text
    // unreadable.
    if (F.HaveZone)
        return false;
    F.HaveZone = ZoneFromName(Token, F.ZoneMinutes);
    return F.HaveZone;
}

} // namespace

bool TryEncodeDateTime(int Year, int Month, int Day, int Hour, int Minute, int Second,
                       double& Out) {
    // Month is tested before Day because DaysInMonth relies on it. A second of 60 is refused, and
    // Out is then left alone.
    if (Year < 1 || Year > 9999 || Month < 1 || Month > 12 || Day < 1 ||
        Day > DaysInMonth(Year, Month) || Hour < 0 || Hour > 23 || Minute < 0 || Minute > 59 ||
        Second < 0 || Second > 59)
        return false;
    const double days = static_cast<double>(DaysFromCivil(Year, Month, Day) + UnixEpochDays);
    // Noon on 1 January 1970 gives 25569 + 43200 / 86400 = 25569.5.
    Out = days + (Hour * 3600 + Minute * 60 + Second) / SecondsPerDay;
    return true;
}

namespace {

// The offset last asked for, with the second of wall time and the TZ setting
// that it holds for: a listing reads two dates for each of its many entries,
// and within one second, under one zone setting, the offset cannot change
// (zone rules change it only at whole seconds).
struct TOffsetCache {
    bool Valid = false;
    std::time_t Second = 0;
    bool HaveZone = false;
    std::string Zone;
    double Offset = 0;
};

thread_local TOffsetCache OffsetCache;
thread_local const TLocalOffsetHold* OffsetHold = nullptr;

} // namespace

// The offset is asked for before this hold is installed; otherwise the lookup would read the
// hold's own unset fields. Inside another hold it therefore takes over that one's answer.
TLocalOffsetHold::TLocalOffsetHold() : FOuter(OffsetHold) {
    FKnown = TryLocalOffsetFromUTC(FOffset);
    OffsetHold = this;
}

TLocalOffsetHold::~TLocalOffsetHold() {
    // Puts the outer hold back, so holds must end on the thread that made them and in reverse
    // order.
    OffsetHold = FOuter;
}

bool TryLocalOffsetFromUTC(double& Out) {
    // A hold answers without looking at the clock or TZ, and a failure it recorded stays a failure
    // for as long as it lives.
    if (const TLocalOffsetHold* hold = OffsetHold) {
        if (hold->FKnown)
            Out = hold->FOffset;
        return hold->FKnown;
    }
    const std::time_t now = std::time(nullptr);
    if (now == static_cast<std::time_t>(-1))
        return false;
    TOffsetCache& cache = OffsetCache;
    const char* zone = std::getenv("TZ");
    // HaveZone is compared as well because Zone is empty both for an unset TZ and for one set to
    // nothing.
    if (cache.Valid && cache.Second == now && cache.HaveZone == (zone != nullptr) &&
        (zone == nullptr || cache.Zone == zone)) {
        Out = cache.Offset;
        return true;
    }
    std::tm local{};
    if (localtime_r(&now, &local) == nullptr)
        return false;
    // tm_gmtoff counts seconds east of UTC, so one hour east gives 3600 / 86400, about 0.0417
    // days.
    Out = static_cast<double>(local.tm_gmtoff) / SecondsPerDay;
    cache.Valid = true;
    cache.Second = now;
    cache.HaveZone = zone != nullptr;
    cache.Zone = zone ? zone : "";
    cache.Offset = Out;
    return true;
}

double LocalOffsetFromUTC() {
    double offset = 0;
    // An unknown offset counts as 0, which leaves times in UTC.
    return TryLocalOffsetFromUTC(offset) ? offset : 0;
}

namespace {

// The form servers send, "Sun, 06 Nov 1994 08:49:37 GMT", exactly as RFC 1123
// writes it, read without the general token reader. Returns false, touching
// nothing, when Text is not in exactly that form (the general reader then
// takes it); Read tells whether the date itself was valid.
bool TryExactRfc1123(std::string_view Text, double& Utc, bool& Read) {
    // The length is tested first, so the fixed positions that follow all lie inside Text.
    if (Text.size() != 29 || Text[3] != ',' || Text[4] != ' ' || Text[7] != ' ' ||
        Text[11] != ' ' || Text[16] != ' ' || Text[19] != ':' || Text[22] != ':' ||
        Text[25] != ' ' || Text.substr(26) != "GMT")
        return false;
    static constexpr std::string_view Weekdays = "MonTueWedThuFriSatSun";
    static constexpr std::string_view Months = "JanFebMarAprMayJunJulAugSepOctNovDec";
    const std::size_t weekday = Weekdays.find(Text.substr(0, 3));
    const std::size_t month = Months.find(Text.substr(8, 3));
    // A hit that is no multiple of 3 straddles two names, as "onT" does at 1. "Nov" is found at
    // 30, which gives month 30 / 3 + 1 = 11.
    if (weekday == std::string_view::npos || weekday % 3 != 0 || month == std::string_view::npos ||
        month % 3 != 0)
        return false;
    // Day, year, hour, minute, second.
    static constexpr std::size_t At[5] = {5, 12, 17, 20, 23};
    static constexpr std::size_t Len[5] = {2, 4, 2, 2, 2};
    int v[5];
    for (std::size_t i = 0; i < 5; ++i) {
        int n = 0;
        for (std::size_t k = At[i]; k < At[i] + Len[i]; ++k) {
            const char c = Text[k];
            if (c < '0' || c > '9')
                return false;
            n = n * 10 + (c - '0');
        }
        v[i] = n;
    }
    double value;
    // From here the form is settled: an impossible date such as 31 February sets Read to false but
    // still returns true, so the general reader is not tried.
    Read = TryEncodeDateTime(v[1], static_cast<int>(month / 3) + 1, v[0], v[2], v[3], v[4], value);
    if (Read)
        Utc = value;
    return true;
}

} // namespace

bool TryParseHttpDate(std::string_view Text, double& Utc) {
    if (bool read = false; TryExactRfc1123(Text, Utc, read))
        return read;
    TDateFields f;
    std::size_t i = 0;
    bool any = false;
    while (i < Text.size()) {
        // Tokens are separated by blanks and commas.
        const unsigned char c = static_cast<unsigned char>(Text[i]);
        if (c <= 32 || c == ',') {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < Text.size() && static_cast<unsigned char>(Text[end]) > 32 && Text[end] != ',')
            ++end;
        std::string_view token = Text.substr(i, end - i);
        i = end;
        if (token[0] == '(') {
            // A trailing comment such as "(GMT)" says nothing the zone does not.
            const std::size_t close = Text.find(')', i - token.size());
            // The search began at the token's first character, since i had already moved past it.
            // A comment holding blanks is thus skipped whole, and an unclosed one ends the text.
            i = close == std::string_view::npos ? Text.size() : close + 1;
            continue;
        }
        if (!ReadToken(token, f))
            return false;
        any = true;
    }
    if (!any || f.Year < 0 || f.Month < 0 || f.Day < 0)
        return false;
    // A date without a time means midnight; year, month and day have no such default.
    if (f.Hour < 0)
        f.Hour = 0;
    double value;
    if (!TryEncodeDateTime(f.Year, f.Month, f.Day, f.Hour, f.Minute, f.Second, value))
        return false;
    // Zones east of Greenwich are ahead of UTC, so their minutes are taken off: 10:00 +0100
    // becomes 09:00.
    Utc = value - f.ZoneMinutes / (24.0 * 60.0);
    return true;
}

double HttpDateToLocal(std::string_view Text) {
    double utc = 0;
    // An unreadable date counts as 0, so the result is then the bare offset. The offset added is
    // the current or held one, not one worked out for the date.
    if (!TryParseHttpDate(Text, utc))
        utc = 0;
    return utc + LocalOffsetFromUTC();
}

} // namespace zyn
