#pragma once
// What the status bar says after a command's exchange, in the user's terms:
// what was done and how the server answered, or that it was cancelled or
// failed and what the table still shows then. The panes show the raw
// exchange; this line says what it came to.
#include <QString>

#include <cstdint>
#include <string>

namespace zyn {

// How a command names itself: "Listing" / "Listed" "/dav/".
struct TCommandWords {
    QString Doing;         // the progress dialog's verb: "Listing", "Downloading"
    QString Done;          // the verb once done: "Listed", "Downloaded"
    QString Target;        // what it acts on: a path, a resource's name
    bool Listing = false;  // its rows replace the table's
    bool Transfer = false; // it moves a file's body (download, upload)
};

enum class TExchangeEnd : std::uint8_t { eeAnswered, eeCancelled, eeFailed };

struct TExchangeOutcome {
    TExchangeEnd End = TExchangeEnd::eeAnswered;
    int StatusCode = 0;     // the answer's (eeAnswered); -1 for an answer that was not HTTP
    std::string StatusText; // its reason phrase
    std::string Error;      // the failure's message (eeFailed)
    bool UserGiven = false; // credentials were sent
    int Entries = 0;        // a listing's rows
    std::int64_t Bytes = 0; // a transfer's body bytes
    double Seconds = 0;     // how long the exchange took
    QString TableShows;     // after a cancel or failure: the path whose listing
                            // the table still shows; "" when it is empty
};

// "Listed 12 entries of /dav/ (207 Multi-Status)", "Downloaded a b.txt (3.0
// MB in 1.4 s)", "401 Unauthorized: the server wants a user name and
// password", "Cancelled: the table still shows the previous listing of
// /dav/", "Connection refused (127.0.0.1:8080): the table shows the previous
// listing of /dav/".
QString StatusText(const TCommandWords& Command, const TExchangeOutcome& Outcome);

// Two commands' texts in one line (a command and the listing after it).
QString JoinedStatus(const QString& First, const QString& Then);

} // namespace zyn
