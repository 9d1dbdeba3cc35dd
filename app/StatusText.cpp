/*
 * Turns a command's words and the outcome of its exchange into one line for the status bar.
 * StatusText chooses by how the exchange ended: an answer goes to Answered, which sorts by status
 * code, while a cancel or failure tells what stopped or, for a listing, what the table still
 * shows. JoinedStatus links two such lines. The functions work on their arguments alone and share
 * no state.
 */
#include "app/StatusText.h"

#include "app/ProgressDialog.h"
#include "app/Utf8.h"

namespace zyn {

namespace {

// "207 Multi-Status", or the code alone when the server gave no reason.
QString StatusWords(const TExchangeOutcome& Outcome) {
    QString text = QString::number(Outcome.StatusCode);
    if (!Outcome.StatusText.empty())
        text += QLatin1Char(' ') + Utf8(Outcome.StatusText);
    return text;
}

QString Lower(const QString& Verb) {
    return Verb.isEmpty() ? Verb : Verb.left(1).toLower() + Verb.mid(1);
}

// "listing /dav/", "downloading a b.txt".
QString Doing(const TCommandWords& Command) {
    return Lower(Command.Doing) + QLatin1Char(' ') + Command.Target;
}

QString Answered(const TCommandWords& Command, const TExchangeOutcome& Outcome) {
    const int code = Outcome.StatusCode;
    if (code <= 0)
        return QStringLiteral("The server's answer was not HTTP: ") + Doing(Command) +
               QStringLiteral(" failed");
    // The order of the checks matters: 401 and 404 get their own words before the general ones, so
    // a listing answered with 404 says that the server has no such target, not merely that there
    // is no listing.
    if (code == 401)
        return StatusWords(Outcome) +
               (Outcome.UserGiven
                    ? QStringLiteral(": the server did not accept the user name and password")
                    : QStringLiteral(": the server wants a user name and password"));
    // A listing succeeds only with 207, so even a 200 counts as no listing; other commands accept
    // 200 to 299.
    const bool done = Command.Listing ? code == 207 : code >= 200 && code <= 299;
    if (!done) {
        if (code == 404)
            return StatusWords(Outcome) + QStringLiteral(": the server has no ") + Command.Target;
        if (Command.Listing)
            return StatusWords(Outcome) + QStringLiteral(": no listing of ") + Command.Target;
        return StatusWords(Outcome) + QStringLiteral(": ") + Doing(Command) +
               QStringLiteral(" failed");
    }
    // The last three texts go in with one arg call, which fills their markers together. With
    // separate calls, a target holding %2F would offer its %2 as a marker to the next one.
    if (Command.Listing)
        return QStringLiteral("%1 %2 %3 of %4 (%5)")
            .arg(Command.Done)
            .arg(Outcome.Entries)
            .arg(Outcome.Entries == 1 ? QStringLiteral("entry") : QStringLiteral("entries"),
                 Command.Target, StatusWords(Outcome));
    if (Command.Transfer) {
        // The size and the time; the status too when it says more than "200 OK".
        QString how = ProgressText(Outcome.Bytes, -1, 0) + QStringLiteral(" in ") +
                      QString::number(Outcome.Seconds, 'f', 1) + QStringLiteral(" s");
        if (code != 200)
            how += QStringLiteral(", ") + StatusWords(Outcome);
        return Command.Done + QLatin1Char(' ') + Command.Target + QStringLiteral(" (") + how +
               QLatin1Char(')');
    }
    return Command.Done + QLatin1Char(' ') + Command.Target + QStringLiteral(" (") +
           StatusWords(Outcome) + QLatin1Char(')');
}

// What the table shows after a listing that ended without its answer.
QString TableKept(const TExchangeOutcome& Outcome, const QString& Still) {
    // The empty result lets a cancelled listing say that nothing was listed, and leaves a failed
    // one with its error alone.
    if (Outcome.TableShows.isEmpty())
        return QString();
    return QStringLiteral(": the table ") + Still +
           QStringLiteral("shows the previous listing of ") + Outcome.TableShows;
}

} // namespace

QString StatusText(const TCommandWords& Command, const TExchangeOutcome& Outcome) {
    switch (Outcome.End) {
    case TExchangeEnd::eeAnswered:
        return Answered(Command, Outcome);
    case TExchangeEnd::eeCancelled:
        if (Command.Listing) {
            const QString kept = TableKept(Outcome, QStringLiteral("still "));
            return QStringLiteral("Cancelled") +
                   (kept.isEmpty() ? QStringLiteral(": nothing was listed") : kept);
        }
        return QStringLiteral("Cancelled: ") + Doing(Command) + QStringLiteral(" stopped");
    case TExchangeEnd::eeFailed:
        if (Command.Listing)
            return Utf8(Outcome.Error) + TableKept(Outcome, QString());
        return Utf8(Outcome.Error) + QStringLiteral(": ") + Doing(Command) +
               QStringLiteral(" failed");
    }
    return QString();
}

QString JoinedStatus(const QString& First, const QString& Then) {
    // With no first text the second keeps its capital; otherwise Lower turns "Listed 3 entries"
    // into "listed 3 entries" after the "; then".
    if (First.isEmpty())
        return Then;
    return First + QStringLiteral("; then ") + Lower(Then);
}

} // namespace zyn
