#include "app/DateText.h"

#include <QDate>
#include <QTime>

#include <cmath>

namespace zyn {

namespace {

constexpr qint64 MSecsPerDay = 86400000;

// Rewrites the runs of the letter Letter outside quoted literals of a Qt date
// or time format through Rewrite (run length in, replacement out).
template <class F> QString RewriteRuns(const QString& Format, QChar Letter, F Rewrite) {
    QString out;
    bool quoted = false;
    for (qsizetype i = 0; i < Format.size();) {
        const QChar c = Format[i];
        if (c == u'\'') {
            quoted = !quoted;
            out += c;
            ++i;
            continue;
        }
        if (!quoted && c == Letter) {
            qsizetype run = 0;
            while (i + run < Format.size() && Format[i + run] == Letter)
                ++run;
            out += Rewrite(run);
            i += run;
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

} // namespace

QString ShortDateFormat(const QLocale& Locale) {
    return RewriteRuns(Locale.dateFormat(QLocale::ShortFormat), u'y', [](qsizetype Run) {
        return Run == 2 ? QStringLiteral("yyyy") : QString(Run, u'y');
    });
}

QString LongTimeFormat(const QLocale& Locale) {
    QString format = RewriteRuns(Locale.timeFormat(QLocale::LongFormat), u't',
                                 [](qsizetype) { return QString(); });
    // The zone field stood apart from the time by blanks: drop the blanks it leaves.
    while (format.contains(QStringLiteral("  ")))
        format.replace(QStringLiteral("  "), QStringLiteral(" "));
    return format.trimmed();
}

QString DateTimeText(double Value, const QLocale& Locale) {
    // Far outside any calendar a server reports: keep the day count representable.
    if (!std::isfinite(Value) || std::fabs(Value) > 1e7)
        Value = 0;
    // The whole part counts days; the fraction, taken without its sign, is the
    // time of day, so -1.25 is 29 December 1899, 06:00.
    const double whole = std::trunc(Value);
    qint64 msecs = std::llround(std::fabs(Value - whole) * MSecsPerDay);
    if (msecs >= MSecsPerDay)
        msecs = MSecsPerDay - 1;
    const QDate date = QDate(1899, 12, 30).addDays(static_cast<qint64>(whole));
    QString text = Locale.toString(date, ShortDateFormat(Locale));
    if (msecs / 1000 != 0) {
        text += u' ';
        text += Locale.toString(QTime::fromMSecsSinceStartOfDay(static_cast<int>(msecs)),
                                LongTimeFormat(Locale));
    }
    return text;
}

} // namespace zyn
