#pragma once
// The awkward names of the name tests, and how each of the five servers
// differs on them: shared by the tests that send such names one by one and
// those that send them in whole trees.
#include "tests/support/DavServer.h"

#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace zyn::test {

// A name of 250 bytes.
inline const std::string LongName = std::string(246, 'n') + ".txt";
// The names, as they are on disk and as the listing must show them.
inline const std::string FileNames[] = {
    "meeting 10:30.txt",
    "back\\slash.txt",
    "x\\..",
    "what?.txt",
    "hash#tag.txt",
    "100%.txt",
    "%20.txt",
    "amp&plus+eq=semi;.txt",
    "quote\"s'and`tick.txt",
    "tab\there.txt",
    "caf\xC3\xA9 \xC3\xBC\xE2\x82\xAC.txt",
    "brace{pipe|caret^}[sq].txt",
    ".hidden",
    LongName,
};
inline const std::string CollectionNames[] = {
    "new?dir", "new#dir", "new dir", "new%dir", "%20", "a\\b:c", "caf\xC3\xA9",
};

// How one server differs on one name; every other name makes the plain
// round trip.
struct TNameDifference {
    std::string Name;
    // The server refuses to store the name: the status of its answer to the
    // PUT or MKCOL, and nothing is written.
    int Refused = 0;
    // The server leaves the entry out of its listings.
    bool Unlisted = false;
    // The name the listing shows when it is not the name on disk.
    std::string ListedAs;
    // The listed href does not name the entry (the server left a byte raw
    // that changes what a URI names): GET and DELETE of the listed path
    // answer this status and the entry stays.
    int Unreachable = 0;
};

struct TServerNames {
    ServerKind Kind;
    std::vector<TNameDifference> Differences;

    const TNameDifference* Find(const std::string& Name) const {
        for (const TNameDifference& D : Differences)
            if (D.Name == Name)
                return &D;
        return nullptr;
    }
};

inline TNameDifference Refused(std::string Name, int Status) {
    TNameDifference D;
    D.Name = std::move(Name);
    D.Refused = Status;
    return D;
}
inline TNameDifference Unlisted(std::string Name) {
    TNameDifference D;
    D.Name = std::move(Name);
    D.Unlisted = true;
    return D;
}
inline TNameDifference ListedAs(std::string Name, std::string Listed) {
    TNameDifference D;
    D.Name = std::move(Name);
    D.ListedAs = std::move(Listed);
    return D;
}

inline TNameDifference Unreachable(std::string Name, int Status) {
    TNameDifference D;
    D.Name = std::move(Name);
    D.Unreachable = Status;
    return D;
}

inline const TServerNames Matrix[] = {
    {ServerKind::Apache, {}},
    // A control byte in a path is refused outright; a 250-byte name fails
    // (its temporary upload file's name would pass the 255-byte limit).
    {ServerKind::Lighttpd, {Refused("tab\there.txt", 400), Refused(LongName, 500)}},
    // Dot files are hidden from listings.
    {ServerKind::Nginx, {Unlisted(".hidden")}},
    // Control bytes are listed as their Unicode pictures (TAB as U+2409).
    {ServerKind::Rclone, {ListedAs("tab\there.txt", "tab\xE2\x90\x89here.txt")}},
    // "\" is taken for a path separator ("x\.." names the collection
    // itself), and "?" is left raw in hrefs, so the listed path of
    // "what?.txt" names "what" with a query (and "new?dir/" "new").
    {ServerKind::NodeDav,
     {Refused("back\\slash.txt", 409), Refused("a\\b:c", 409), Refused("x\\..", 405),
      Unreachable("what?.txt", 404), Unreachable("new?dir", 404)}},
};

inline void PrintTo(const TServerNames& E, std::ostream* Out) {
    *Out << DavServer::Name(E.Kind);
}

} // namespace zyn::test
