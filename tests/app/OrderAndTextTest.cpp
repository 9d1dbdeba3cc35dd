// The table's order, the date texts, the error box text and the guard, and
// what the panes and the save dialog are given.
#include "WindowFixture.h"

#include "app/DateText.h"
#include "app/ErrorGuard.h"
#include "app/ExchangeText.h"
#include "platform/Errors.h"

#include <QApplication>

#include <stdexcept>

namespace zyn::test {
namespace {

// With no content type given, the collection flag alone tells what kind of entry the record is.
TResource Record(std::string Name, int IsCollection, std::string ContentType = {}) {
    TResource r;
    r.FName = std::move(Name);
    r.FIsCollection = IsCollection;
    r.FContentType = std::move(ContentType);
    return r;
}

// Reduces a comparison result to -1, 0 or 1, so that the tests rely on its sign and not on its
// size: 7 gives 1 - 0 = 1 and -3 gives 0 - 1 = -1.
int Sign(int V) {
    return (V > 0) - (V < 0);
}

TEST(TableOrder, trCompareOfNamePairs) {
    struct Case {
        const char* A;
        bool DirA;
        const char* B;
        bool DirB;
        int Expected;
    };
    // Kind decides first, then the names byte by byte with a..z raised to capitals. "_" is 95,
    // above "Z" at 90, and "@" is 64, just below "A" at 65. Bytes count as unsigned: the two
    // umlauts share their first byte and differ in the second, 164 against 132. In "file10" and
    // "file9" the "1" meets the "9" and settles it.
    const Case cases[] = {
        {"zzz", true, "aaa", false, -1}, // collections first, whatever the names
        {"aaa", false, "zzz", true, 1},
        {"abc", false, "ABD", false, -1}, // a..z compared as capitals
        {"Readme", false, "README", false, 0},
        {"_x", false, "zz", false, 1}, // "_" lies after the capitals
        {"_x", false, "Z", false, 1},
        {"[", false, "a", false, 1},  // "[" after "A" too
        {"@", false, "a", false, -1}, // "@" before "A"
        {".", true, "a", true, -1},   // the listed collection sorts by its name
        {"ab", false, "a", false, 1}, // the shorter start comes first
        {"", false, "a", false, -1},
        {"a b", false, "a_b", false, -1},
        {"\xC3\xA4", false, "\xC3\x84", false, 1}, // no locale rules: bytes from 128 unchanged
        {"\xC3\xA9", false, "z", false, 1},
        {"file10", false, "file9", false, -1}, // byte order, not numeric
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.A) + " / " + c.B);
        const TResource a = Record(c.A, c.DirA ? 1 : 0);
        const TResource b = Record(c.B, c.DirB ? 1 : 0);
        EXPECT_EQ(Sign(TfrmMain::trCompare(a, b)), c.Expected);
        // Swapping the two records must flip the sign and leave a 0 at 0; a sort needs this to
        // give a consistent order.
        EXPECT_EQ(Sign(TfrmMain::trCompare(b, a)), -c.Expected);
    }
}

// A flag of -1 leaves the decision to the content type, compared without regard to case. The names
// are chosen against the expected result: by name alone "aa" would come before "zz".
TEST(TableOrder, KindFromContentTypeWhenTheFlagIsMissing) {
    const TResource dir = Record("zz", -1, "httpd/UNIX-Directory");
    const TResource file = Record("aa", -1, "text/plain");
    EXPECT_LT(TfrmMain::trCompare(dir, file), 0);
}

TEST(TableOrder, FilledRowsStandInCompareOrder) {
    TZynWebDav dav;
    // The two entries with flag -1 go different ways: "docs" has the directory type and sorts
    // among the collections, "B.txt" has no type and counts as a file.
    const struct {
        const char* Name;
        int Collection;
        const char* Type;
    } listed[] = {{".", 1, ""},
                  {"zeta.txt", 0, ""},
                  {"_under", 1, ""},
                  {"B.txt", -1, ""},
                  {"docs", -1, "httpd/unix-directory"},
                  {"a b.txt", 0, ""},
                  {"_x.txt", 0, ""},
                  {"Zeta", 1, ""},
                  {"b.TXT", 0, ""}};
    for (const auto& l : listed) {
        TResourcePtr r = dav.AddResource(std::string("/dav/") + l.Name);
        r->FName = l.Name;
        r->FIsCollection = l.Collection;
        r->FContentType = l.Type;
    }
    TResourceTableModel model;
    model.Fill(dav);
    std::vector<std::string> names;
    for (int row = 0; row < model.rowCount(); ++row)
        names.push_back(model.Resource(row)->FName);
    // Names that compare equal ("B.txt", "b.TXT") keep their listed order.
    EXPECT_EQ(names, (std::vector<std::string>{".", "docs", "Zeta", "_under", "a b.txt", "B.txt",
                                               "b.TXT", "zeta.txt", "_x.txt"}));
    // Checks each neighbouring pair against the comparison itself. Zero is allowed because "B.txt"
    // and "b.TXT" compare equal.
    for (int row = 1; row < model.rowCount(); ++row)
        EXPECT_LE(TfrmMain::trCompare(*model.Resource(row - 1), *model.Resource(row)), 0);
}

TEST(DateText, UnderFixedLocales) {
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const QLocale de(QLocale::German, QLocale::Germany);
    const QLocale c = QLocale::c();
    // 45000 days after 30 December 1899 is 15 March 2023.
    struct Case {
        const QLocale* Locale;
        double Value;
        const char* Expected;
    };
    // The whole part of a value is the day and the fraction the time of day: .75 is 18:00, and
    // 1/86400 is one second. For -1.25 the day is -1, 29 December, and .25 gives 06:00. The time
    // is left out when it comes to 00:00:00, so 0.4 of a second shows a date alone.
    const Case cases[] = {
        {&us, -1, "12/29/1899"}, // not reported: no time, four-digit year
        {&us, 0, "12/30/1899"},
        {&us, 45000, "3/15/2023"}, // exactly midnight: no time
        {&us, 45000.5, "3/15/2023 12:00:00 PM"},
        {&us, 45000 + 1.0 / 86400, "3/15/2023 12:00:01 AM"},
        {&us, 45000 + 0.4 / 86400, "3/15/2023"}, // under a second is still 00:00:00
        {&de, -1, "29.12.1899"},
        {&de, 45000.75, "15.03.2023 18:00:00"},
        {&de, -1.25, "29.12.1899 06:00:00"}, // the fraction counts without its sign
        {&c, -1, "29 Dec 1899"},
        {&c, 45000 + (13 * 3600 + 5 * 60 + 9) / 86400.0, "15 Mar 2023 13:05:09"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Expected);
        // Qt may put a narrow no-break space before AM/PM; the test reads it as a blank.
        QString text = DateTimeText(k.Value, *k.Locale);
        text.replace(QChar(0x202F), u' ');
        EXPECT_EQ(text, QString::fromUtf8(k.Expected));
    }
}

// In a Qt time format "t" stands for the time zone, and long formats usually carry it. Taking it
// out can leave a blank at one end, which the comparison with the trimmed text would catch. The
// locales differ in where they put the zone.
TEST(DateText, LongTimeWithoutZoneName) {
    for (const QLocale& l : {QLocale(QLocale::English, QLocale::UnitedStates),
                             QLocale(QLocale::Chinese, QLocale::China),
                             QLocale(QLocale::Japanese, QLocale::Japan), QLocale::c()}) {
        SCOPED_TRACE(l.name().toStdString());
        const QString format = LongTimeFormat(l);
        EXPECT_FALSE(format.contains(u't')) << format.toStdString();
        EXPECT_EQ(format, format.trimmed());
        EXPECT_FALSE(format.isEmpty());
    }
}

// The rule looks at the last byte alone: a full stop is added when that byte is greater than ".",
// which is 46. Thus "/" at 47 gets one, while "-" at 45, ")" at 41, "!" at 33 and a blank at 32 do
// not. The byte has to be read as unsigned: the last one of "é" is 169 and would be negative as a
// signed char. An empty message stays empty.
TEST(ErrorBox, FullStopAddedAfterLastCharacterAboveTheDot) {
    const struct {
        const char* Message;
        const char* Shown;
    } cases[] = {
        {"Select resource first", "Select resource first."},
        {"'8o' is not a valid integer value", "'8o' is not a valid integer value."},
        {"Connection refused.", "Connection refused."},
        {"Ends with a slash/", "Ends with a slash/."}, // "/" sorts after "."
        {"Ends with a dash-", "Ends with a dash-"},    // "-" sorts before "."
        {"Really!", "Really!"},
        {"(closed)", "(closed)"},
        {"trailing blank ", "trailing blank "},
        {"caf\xC3\xA9", "caf\xC3\xA9."}, // bytes from 128 sort after "."
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ErrorBoxText(c.Message), QString::fromUtf8(c.Shown)) << c.Message;
}

// RunGuarded answers false when the step threw and true when it ran through, so a caller can tell
// whether to go on.
TEST(ErrorBox, GuardShowsTheErrorAndStopsTheStep) {
    TFakeDialogs dialogs;
    bool after = false;
    EXPECT_FALSE(RunGuarded(dialogs, nullptr, [&] {
        throw ESelectionError("Select resource first");
        after = true;
    }));
    EXPECT_FALSE(after);
    ASSERT_EQ(dialogs.Errors.size(), 1u);
    EXPECT_EQ(dialogs.Errors[0].Title, QApplication::applicationDisplayName());
    EXPECT_EQ(dialogs.Errors[0].Text, "Select resource first.");

    // A thrown value that is no std::exception is caught as well and also shows one box. The step
    // after it succeeds, and the count stays at two.
    EXPECT_FALSE(RunGuarded(dialogs, nullptr, [] { throw 42; }));
    EXPECT_EQ(dialogs.Errors.size(), 2u);
    EXPECT_TRUE(RunGuarded(dialogs, nullptr, [] {}));
    EXPECT_EQ(dialogs.Errors.size(), 2u);
}

TEST(ExchangeText, AuthorizationMaskedOtherLinesUnchanged) {
    // The header name is matched at the start of the line in either case, so neither a path
    // containing it nor "X-Authorization" is touched. The scheme word stays and the rest becomes
    // eight asterisks, whatever its length; without a scheme word the asterisks follow the colon.
    // A missing blank after the colon is put in.
    const struct {
        const char* Sent;
        const char* Shown;
    } cases[] = {
        {"Authorization: Basic YWxpY2U6c2VjcmV0", "Authorization: Basic ********"},
        {"authorization:Basic YWxpY2U6", "authorization: Basic ********"},
        {"Authorization: Basic ", "Authorization: Basic ********"},
        {"Authorization:", "Authorization: ********"},
        {"Host: localhost", "Host: localhost"},
        {"PROPFIND /dav/Authorization: HTTP/1.1", "PROPFIND /dav/Authorization: HTTP/1.1"},
        {"X-Authorization: Basic abc", "X-Authorization: Basic abc"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MaskedRequestLine(c.Sent), c.Shown) << c.Sent;
}

TEST(ExchangeText, BodyLineEndsAllBreakLines) {
    // CR LF is one break, and a CR or LF alone is one too. So "\r\r\n" is a lone CR and then a
    // pair, two breaks, and "\n\r" is also two because that order forms no pair.
    const struct {
        std::string_view Bytes;
        const char* Shown;
    } cases[] = {
        {"a\r\nb", "a\nb"},   {"a\rb", "a\nb"},   {"a\nb", "a\nb"}, {"a\r\r\nb", "a\n\nb"},
        {"a\n\rb", "a\n\nb"}, {"end\r", "end\n"}, {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BodyText(c.Bytes), QString::fromUtf8(c.Shown));
}

TEST(ExchangeText, SaveDialogProposesOnlyASafeBaseName) {
    // What follows the last slash or backslash is kept, so a name ending in a slash gives an empty
    // proposal. NUL bytes are dropped before the check for "." and "..": the three bytes dot, NUL,
    // dot become ".." and are refused. Those entries state their length, since a plain literal
    // would end at the NUL.
    const struct {
        std::string_view FromServer;
        const char* Proposed;
    } cases[] = {
        {"report.pdf", "report.pdf"},
        {"a b.txt", "a b.txt"},
        {"../../.bashrc", ".bashrc"},
        {"..\\..\\boot.ini", "boot.ini"},
        {"/etc/passwd", "passwd"},
        {"sub/dir/", ""},
        {".", ""},
        {"..", ""},
        {"x/..", ""},
        {std::string_view("na\0me", 5), "name"},
        {std::string_view(".\0.", 3), ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SafeSaveName(c.FromServer), c.Proposed) << c.FromServer;
}

} // namespace
} // namespace zyn::test
