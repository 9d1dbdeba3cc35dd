// The writes on the wire: the held locks and their If lines (taken, used,
// released, lost), COPY and MOVE with Destination, Overwrite and Depth,
// 207 partial failures, and uploads held to what the listing showed.
#include "WireFixture.h"
#include "platform/Errors.h"
#include "webdav/MemberFailures.h"

#include <gtest/gtest.h>

using namespace zyn;
using namespace zyn::test;

namespace {

// Expected on COPY and MOVE of a collection, and in the PUT heads of the conditional uploads. The
// PUT heads expected after a LOCK in TakenUsedAndReleased do not carry it, so it cannot simply be
// moved into a shared PUT head.
const std::string Depth = "Depth: infinity\r\n";

// Tag goes in as it stands, so the caller supplies the quotes and any W/ prefix. It must not
// contain characters that XML would need escaped, such as "<" or "&".
std::string ETag(const std::string& Tag) {
    return "<D:getetag>" + Tag + "</D:getetag>";
}

// /dav/ with a sub-collection, a file with a strong tag, one with a weak
// tag, and a file locked by someone else (its token must never be sent).
std::string Listing(const std::string& Tag = "\"e1\"") {
    // The token here is also the one UnlockOfAHeldLockReleasesIt has the server grant; change both
    // together.
    const std::string foreignLock =
        "<D:lockdiscovery><D:activelock><D:locktype><D:write/></D:locktype>"
        "<D:lockscope><D:exclusive/></D:lockscope><D:depth>0</D:depth>"
        "<D:locktoken><D:href>opaquelocktoken:theirs</D:href></D:locktoken>"
        "</D:activelock></D:lockdiscovery>";
    // The hrefs are percent-encoded while tests select by decoded name: "/dav/a%20b.txt" is
    // selected as "a b.txt". Tag replaces the entity tag of that file alone, so a second listing
    // can show it changed while the rest stays the same.
    return Http("207 Multi-Status",
                MultiStatus(Response("/dav/", CollectionProps) +
                            Response("/dav/sub/", CollectionProps) +
                            Response("/dav/a%20b.txt", FileProps("5") + ETag(Tag)) +
                            Response("/dav/weak.txt", FileProps("5") + ETag("W/\"w1\"")) +
                            Response("/dav/theirs.txt", FileProps("5") + foreignLock)));
}

// The body is empty, so the Lock-Token header is the one place the client can read the token from.
std::string LockAnswer(const std::string& Token) {
    return "HTTP/1.1 200 OK\r\nLock-Token: <" + Token + ">\r\nContent-Length: 0\r\n\r\n";
}

// A LOCK answer that gives its token only in the lockdiscovery body.
std::string LockBodyAnswer(const std::string& Token, const std::string& Depth_) {
    // The depth is written into the body as well, so a caller passing "infinity" can expect the
    // held lock to be marked Infinite.
    return Http("200 OK", "<?xml version=\"1.0\"?><D:prop xmlns:D=\"DAV:\"><D:lockdiscovery>"
                          "<D:activelock><D:depth>" +
                              Depth_ + "</D:depth><D:locktoken><D:href>" + Token +
                              "</D:href></D:locktoken></D:activelock></D:lockdiscovery></D:prop>");
}

std::string Origin(const TScriptedServer& Server) {
    return "http://127.0.0.1:" + std::to_string(Server.Port());
}

// The If line for one lock of Path with Token.
std::string IfLine(const TScriptedServer& Server, const std::string& Path,
                   const std::string& Token) {
    // Path is the encoded path of the lock itself, which may differ from the path of the request:
    // a MKCOL of /dav/sub/new/ names /dav/sub/ here.
    return "If: <" + Origin(Server) + Path + "> (<" + Token + ">)\r\n";
}

// File writes the content and returns the full local path. The default content is five bytes long,
// which is where the length 5 and the trailing "12345" in the expected PUT requests come from; a
// new default must change those too.
struct TLocal {
    TempDir Dir;
    std::string File(const std::string& Name, const std::string& Content = "12345") const {
        WriteFile(Dir.File(Name), Content);
        return Dir.File(Name);
    }
};

TEST(HeldLocks, TakenUsedAndReleased) {
    TLocal local;
    const std::string mine = "opaquelocktoken:mine";
    // Answers are given in order, one per request, so the position of an answer here is also the
    // index of its request in Requests(): the LOCK is 1 and the first PUT is 2. Adding a step
    // shifts the indexes checked below.
    TScriptedServer server({
        Answer(Listing()),
        Answer(LockAnswer(mine)),           // LOCK a b.txt
        Answer(Http("204 No Content", "")), // PUT with the lock
        Answer(Http("204 No Content", "")), // DELETE of the locked file
        Answer(Http("204 No Content", "")), // DELETE of someone else's locked file
        Answer(Http("204 No Content", "")), // PUT after the delete: nothing held
    });
    TWireClient w(server);
    w.Dav.Refresh();
    ASSERT_TRUE(w.Select("a b.txt"));
    EXPECT_TRUE(w.Dav.LockResource("My Lock", ltWrite, lsExclusive));
    ASSERT_EQ(w.Dav.FHeldLocks.Locks().size(), 1u);
    // The lock is kept under the encoded path from the listing, not under the decoded name used to
    // select it.
    EXPECT_EQ(w.Dav.FHeldLocks.Locks()[0].Path, "/dav/a%20b.txt");
    EXPECT_FALSE(w.Dav.FHeldLocks.Locks()[0].Infinite);

    const std::string upload = local.File("a b.txt");
    EXPECT_TRUE(w.Dav.Upload(upload));
    EXPECT_TRUE(w.Dav.DeleteResource());
    EXPECT_TRUE(w.Dav.FHeldLocks.Empty()) << "the lock went with the file";
    // DeleteResource acts on the selected resource, so the selection has to move first. The Upload
    // that follows is unaffected by it: its target comes from the local file name, and it still
    // goes to /dav/a%20b.txt.
    ASSERT_TRUE(w.Select("theirs.txt"));
    EXPECT_TRUE(w.Dav.DeleteResource());
    EXPECT_TRUE(w.Dav.Upload(upload));

    // Asserted rather than expected, because the lines below index up to r[5] and would read past
    // the end if a request had not arrived.
    ASSERT_TRUE(server.WaitForRequests(6));
    const auto r = server.Requests();
    EXPECT_EQ(r[2], Head(server.Port(), "PUT", "/dav/a%20b.txt",
                         IfLine(server, "/dav/a%20b.txt", mine) + XmlType, 5) +
                        "12345");
    EXPECT_EQ(r[3], Head(server.Port(), "DELETE", "/dav/a%20b.txt",
                         IfLine(server, "/dav/a%20b.txt", mine), 0));
    // A token seen in the listing is someone else's: never sent.
    EXPECT_EQ(r[4], Head(server.Port(), "DELETE", "/dav/theirs.txt", "", 0));
    // The same upload as r[2] but without the If line, which shows that a successful DELETE
    // dropped the lock from later requests as well as from the table.
    EXPECT_EQ(r[5], Head(server.Port(), "PUT", "/dav/a%20b.txt", XmlType, 5) + "12345");
}

TEST(HeldLocks, UnlockOfAHeldLockReleasesIt) {
    // The granted token equals the listed one, so the expected UNLOCK head is the same whether the
    // client takes the token from its held locks or from the listing.
    const std::string token = "opaquelocktoken:theirs"; // as the listing shows it
    TScriptedServer server({Answer(Listing()), Answer(LockAnswer(token)),
                            Answer(Http("409 Conflict", "")), Answer(Http("204 No Content", ""))});
    TWireClient w(server);
    w.Dav.Refresh();
    ASSERT_TRUE(w.Select("theirs.txt"));
    ASSERT_TRUE(w.Dav.LockResource("My Lock", ltWrite, lsExclusive));
    // The first UNLOCK meets the 409 and must leave the table as it was; the second meets the 204
    // and empties it. Without the kept entry, the check after the first call would fail.
    EXPECT_FALSE(w.Dav.UnlockResource());
    EXPECT_EQ(w.Dav.FHeldLocks.Locks().size(), 1u) << "a refused UNLOCK keeps the lock";
    EXPECT_TRUE(w.Dav.UnlockResource());
    EXPECT_TRUE(w.Dav.FHeldLocks.Empty());
    ASSERT_TRUE(server.WaitForRequests(4));
    // UNLOCK names its token in a Lock-Token line and carries no If line, unlike the writes made
    // under a held lock.
    EXPECT_EQ(server.Requests()[3], Head(server.Port(), "UNLOCK", "/dav/theirs.txt",
                                         "Lock-Token: <opaquelocktoken:theirs>\r\n", 0));
}

// A depth-infinity lock of a collection covers what lies inside it; its
// token comes from the answer's body when the header is missing.
TEST(HeldLocks, ACollectionLockCoversItsMembers) {
    const std::string token = "urn:uuid:col";
    TScriptedServer server({Answer(Listing()), Answer(LockBodyAnswer(token, "infinity")),
                            Answer(Http("201 Created", "")), Answer(Http("201 Created", "")),
                            Answer(Http("201 Created", ""))});
    TWireClient w(server);
    w.Dav.Refresh();
    ASSERT_TRUE(w.Select("sub"));
    ASSERT_TRUE(w.Dav.LockResource("My Lock", ltWrite, lsExclusive));
    ASSERT_EQ(w.Dav.FHeldLocks.Locks().size(), 1u);
    EXPECT_TRUE(w.Dav.FHeldLocks.Locks()[0].Infinite);
    ASSERT_TRUE(w.Select("a b.txt"));
    // COPY into the locked collection submits its lock; MOVE out of a
    // collection it does not write submits nothing.
    EXPECT_TRUE(w.Dav.CopyResource("/dav/sub/a b.txt", false));
    EXPECT_TRUE(w.Dav.MoveResource("/dav/c.txt", false));
    // CreateCollection builds its target from the current path, so this turns "new" into
    // /dav/sub/new/, which lies inside the locked collection.
    w.Dav.SetPath("/dav/sub/");
    EXPECT_TRUE(w.Dav.CreateCollection("new"));
    ASSERT_TRUE(server.WaitForRequests(5));
    // The If line names the locked collection, not the new member, since the lock is held on
    // /dav/sub/ and reaches the member through its infinite depth.
    EXPECT_EQ(server.Requests()[4],
              Head(server.Port(), "MKCOL", "/dav/sub/new/", IfLine(server, "/dav/sub/", token), 0));
    const std::string dest = "Destination: " + Origin(server);
    // The lock is matched against the destination here, as the source /dav/a%20b.txt lies outside
    // /dav/sub/. The destination was passed with a plain space and goes out as %20.
    EXPECT_EQ(server.Requests()[2], Head(server.Port(), "COPY", "/dav/a%20b.txt",
                                         dest + "/dav/sub/a%20b.txt\r\nOverwrite: F\r\n" +
                                             IfLine(server, "/dav/sub/", token),
                                         0));
    EXPECT_EQ(server.Requests()[3], Head(server.Port(), "MOVE", "/dav/a%20b.txt",
                                         dest + "/dav/c.txt\r\nOverwrite: F\r\n", 0));
}

// Which answers say that a lock is gone: a 412 to a request whose only
// condition was the lock, or one whose body names the token. A 423, or a
// 412 to a request with a condition of its own, leaves the table alone.
TEST(HeldLocks, LostOnlyWhenTheAnswerSaysSo) {
    // Conditional switches on FConditionalUpload, so that the PUT carries If-Match with the listed
    // tag "e1" next to the lock's If line. A bare 412 could then come from either condition, which
    // is why the third case keeps the lock.
    struct Case {
        const char* What;
        bool Conditional;
        std::string Answer;
        bool StillHeld;
    };
    const std::string token = "opaquelocktoken:mine";
    const Case cases[] = {
        {"412 to the lock alone", false, Http("412 Precondition Failed", ""), false},
        {"423", false, Http("423 Locked", ""), true},
        {"412 with an entity-tag condition too", true, Http("412 Precondition Failed", ""), true},
        {"412 naming the token", true,
         Http("412 Precondition Failed", "<href>" + token + "</href>"), false},
        {"success", false, Http("204 No Content", ""), true},
    };
    TLocal local;
    const std::string upload = local.File("a b.txt");
    for (const Case& c : cases) {
        // Each case gets its own server and client, so a lock kept by one case cannot affect the
        // next.
        TScriptedServer server({Answer(Listing()), Answer(LockAnswer(token)), Answer(c.Answer)});
        TWireClient w(server);
        w.Dav.FConditionalUpload = c.Conditional;
        w.Dav.Refresh();
        ASSERT_TRUE(w.Select("a b.txt"));
        ASSERT_TRUE(w.Dav.LockResource("My Lock", ltWrite, lsExclusive));
        // The result is ignored on purpose: the cases mix refused and successful uploads, and what
        // counts is whether the token is still held afterwards.
        w.Dav.Upload(upload);
        EXPECT_EQ(w.Dav.FHeldLocks.Holds(w.Dav.Origin(), token), c.StillHeld) << c.What;
    }
}

TEST(HeldLocks, ALockOfAnotherServerIsNeverSent) {
    TScriptedServer server({Answer(Listing()), Answer(Http("204 No Content", ""))});
    TWireClient w(server);
    // Both locks name the very path deleted below, and are put in the table directly without a
    // LOCK. The first differs from the server in its port, the second only in its scheme, so each
    // part of the origin has to be compared.
    w.Dav.FHeldLocks.Hold({"http://127.0.0.1:1", "/dav/a%20b.txt", "opaquelocktoken:x", false});
    w.Dav.FHeldLocks.Hold({"https://127.0.0.1:" + std::to_string(server.Port()), "/dav/a%20b.txt",
                           "opaquelocktoken:y", false});
    w.Dav.Refresh();
    ASSERT_TRUE(w.Select("a b.txt"));
    EXPECT_TRUE(w.Dav.DeleteResource());
    ASSERT_TRUE(server.WaitForRequests(2));
    EXPECT_EQ(server.Requests()[1], Head(server.Port(), "DELETE", "/dav/a%20b.txt", "", 0));
}

// Which held locks cover a path: compared decoded and without a final "/".
TEST(HeldLocks, WhatALockCovers) {
    const std::string o = "http://h";
    THeldLocks locks;
    // Stored with lower-case escapes and a final "/", while the cases ask with upper-case escapes
    // and with raw UTF-8 bytes. Comparing the encoded text would miss both.
    locks.Hold({o, "/dav/caf%c3%a9/", "deep", true});
    locks.Hold({o, "/dav/flat", "flat", false});
    locks.Hold({o, "/dav/a", "a", true});
    locks.Hold({"http://other", "/dav/x.txt", "other", false});
    // Inside also asks for locks on anything below Path: "/dav/" finds nothing without it, but
    // three locks with it. Paths are compared by whole segments, so a lock on /dav/a covers
    // /dav/a/b/c but not /dav/ab.
    struct Case {
        std::string Path;
        bool Inside;
        std::string Tokens;
    };
    const Case cases[] = {
        {"/dav/caf%C3%A9/x.txt", false, "deep"},
        {"/dav/caf\xc3\xa9", false, "deep"},
        {"/dav/flat/", false, "flat"},
        {"/dav/flat/member.txt", false, ""}, // a depth-0 lock covers no member
        {"/dav/ab", false, ""},
        {"/dav/a/b/c", false, "a"},
        {"/dav/x.txt", false, ""}, // held on another server
        {"/dav/", false, ""},
        {"/dav/", true, "deep flat a"},
        {"/", true, "deep flat a"},
    };
    for (const Case& c : cases) {
        std::string tokens;
        // Tokens are joined in the order Covering returns them, so the cases also fix that order
        // as the one in which the locks were added.
        for (const THeldLock& L : locks.Covering(o, c.Path, c.Inside))
            tokens += (tokens.empty() ? "" : " ") + L.Token;
        EXPECT_EQ(tokens, c.Tokens) << c.Path << " " << c.Inside;
    }
    locks.ReleaseAt(o, "/dav/");
    ASSERT_EQ(locks.Locks().size(), 1u);
    EXPECT_EQ(locks.Locks()[0].Token, "other");
}

TEST(CopyMove, RequestHeads) {
    struct Case {
        const char* Select;
        bool Move;
        std::string Destination;
        bool Overwrite;
        int Status;
        bool Result;
        std::string Target; // as the Destination header names it, after the origin
        bool Depth;
    };
    // A destination may be given plain or already encoded: "c d.txt" becomes c%20d.txt, while
    // a%20b.txt is not encoded a second time. A 207 counts as a failure although it is in the 2xx
    // range, because some members may have failed.
    const Case cases[] = {
        {"a b.txt", false, "/dav/c d.txt", false, 201, true, "/dav/c%20d.txt", false},
        {"a b.txt", true, "/dav/sub/a%20b.txt", true, 204, true, "/dav/sub/a%20b.txt", false},
        {"a b.txt", true, "/dav/caf\xc3\xa9.txt", false, 412, false, "/dav/caf%C3%A9.txt", false},
        {"sub", false, "/dav/sub2/", false, 201, true, "/dav/sub2/", true},
        {"sub", true, "/dav/moved/", true, 207, false, "/dav/moved/", true},
        {"a b.txt", false, "/dav/x.txt", false, 403, false, "/dav/x.txt", false},
    };
    for (const Case& c : cases) {
        TScriptedServer server(
            {Answer(Listing()), Answer(Http(std::to_string(c.Status) + " X", ""))});
        TWireClient w(server);
        w.Dav.Refresh();
        ASSERT_TRUE(w.Select(c.Select));
        const bool result = c.Move ? w.Dav.MoveResource(c.Destination, c.Overwrite)
                                   : w.Dav.CopyResource(c.Destination, c.Overwrite);
        EXPECT_EQ(result, c.Result) << c.Destination;
        ASSERT_TRUE(server.WaitForRequests(2));
        const std::string source = w.Dav.Selected()->FPath;
        // c.Depth is the flag of the case, while the plain Depth after it is the header line
        // defined at the top. Only the cases that select the collection "sub" expect that line.
        EXPECT_EQ(server.Requests()[1], Head(server.Port(), c.Move ? "MOVE" : "COPY", source,
                                             "Destination: " + Origin(server) + c.Target +
                                                 "\r\nOverwrite: " + (c.Overwrite ? "T" : "F") +
                                                 "\r\n" + (c.Depth ? Depth : ""),
                                             0))
            << c.Destination;
    }
}

TEST(CopyMove, ADestinationThatIsNoServerPathIsRefusedBeforeSending) {
    TScriptedServer server({Answer(Listing())});
    TWireClient w(server);
    w.Dav.Refresh();
    ASSERT_TRUE(w.Select("a b.txt"));
    // An empty string, a relative name and a full URL on another host: none of them starts with
    // "/".
    for (const char* dest : {"", "c.txt", "http://elsewhere/dav/c.txt"})
        EXPECT_THROW(w.Dav.CopyResource(dest, false), ERequestError) << dest;
    // A record that no listing made has no server path to name.
    w.Dav.SetItemIndex(w.Dav.AddResource("elsewhere")->FListIndex);
    EXPECT_THROW(w.Dav.CopyResource("/dav/c.txt", false), ERequestError);
    EXPECT_THROW(w.Dav.MoveResource("/dav/c.txt", false), ERequestError);
    // The one request is the listing, so none of the five refused calls above reached the server.
    EXPECT_EQ(server.Requests().size(), 1u);
    // No listing is fetched for this client, so nothing is selected. That is reported as
    // ESelectionError, apart from the ERequestError of an unusable path.
    TScriptedServer empty;
    TWireClient none(empty);
    EXPECT_THROW(none.Dav.MoveResource("/dav/x", false), ESelectionError);
}

TEST(CopyMove, PartialFailuresAreListedPerHref) {
    // The first member has its status directly in the response and the last has it inside a
    // propstat, so both places must be read. The 201 in the middle is a success and must not be
    // listed, which leaves two failures.
    const std::string body =
        MultiStatus("<D:response><D:href>/dav/moved/locked.txt</D:href>"
                    "<D:status>HTTP/1.1 423 Locked</D:status></D:response>\n"
                    "<D:response><D:href>/dav/moved/ok.txt</D:href>"
                    "<D:status>HTTP/1.1 201 Created</D:status></D:response>\n"
                    "<D:response><D:href>/dav/moved/big.bin</D:href><D:propstat>"
                    "<D:status>HTTP/1.1 507 Insufficient Storage</D:status></D:propstat>"
                    "</D:response>\n");
    TScriptedServer server({Answer(Listing()), Answer(Http("207 Multi-Status", body))});
    TWireClient w(server);
    w.Dav.Refresh();
    ASSERT_TRUE(w.Select("sub"));
    EXPECT_FALSE(w.Dav.CopyResource("/dav/moved/", false));
    EXPECT_EQ(w.Dav.FStatusCode, 207);
    // The code and body of the last answer stay readable after CopyResource returns, so the caller
    // can find out which members failed; the next request may replace them.
    const auto failures = MemberFailures(w.Dav.FResponseBody.View());
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_EQ(MemberFailuresText(failures),
              "/dav/moved/locked.txt: HTTP/1.1 423 Locked\n"
              "/dav/moved/big.bin: HTTP/1.1 507 Insufficient Storage");
    EXPECT_TRUE(MemberFailures("<html>not a multistatus</html>").empty());
}

TEST(ConditionalUpload, TheConditionFollowsTheListing) {
    struct Case {
        std::string Local;
        std::string URI;
        bool Conditional;
        std::string Condition; // the line sent, "" for none
    };
    const Case cases[] = {
        {"a b.txt", "/dav/a%20b.txt", true, "If-Match: \"e1\"\r\n"},
        {"new.txt", "/dav/new.txt", true, "If-None-Match: *\r\n"},
        // A weak tag never matches If-Match: no condition rather than a sure 412.
        {"weak.txt", "/dav/weak.txt", true, ""},
        {"a b.txt", "/dav/a%20b.txt", false, ""},
        {"new.txt", "/dav/new.txt", false, ""},
    };
    TLocal local;
    for (const Case& c : cases) {
        // Every upload is answered with 412, so each case ends the same way and differs only in
        // the condition sent.
        TScriptedServer server({Answer(Listing()), Answer(Http("412 Precondition Failed", ""))});
        TWireClient w(server);
        w.Dav.FConditionalUpload = c.Conditional;
        w.Dav.Refresh();
        // Nothing is selected beforehand: the listed entry, and with it the tag, is found from the
        // local file name.
        EXPECT_FALSE(w.Dav.Upload(local.File(c.Local)));
        EXPECT_EQ(w.Dav.FStatusCode, 412);
        ASSERT_TRUE(server.WaitForRequests(2));
        EXPECT_EQ(server.Requests()[1],
                  Head(server.Port(), "PUT", c.URI, c.Condition + Depth + XmlType, 5) + "12345")
            << c.Local << " " << c.Conditional;
    }
}

// Saving twice without a listing between asks nothing: the second upload is
// held to the tag the server gave the first, or to nothing when it gave none.
TEST(ConditionalUpload, TheClientsOwnUploadIsTheLatestStateItKnows) {
    TLocal local;
    // The only answer with an ETag header is the one to the first PUT, which is written out by
    // hand for that reason. The second listing is request 5, so the last upload is r[6].
    TScriptedServer server({
        Answer(Listing()),
        Answer("HTTP/1.1 204 No Content\r\nETag: \"e2\"\r\n\r\n"),
        Answer(Http("204 No Content", "")),
        Answer(Http("201 Created", "")),
        Answer(Http("204 No Content", "")),
        Answer(Listing("\"e3\"")),
        Answer(Http("204 No Content", "")),
    });
    TWireClient w(server);
    w.Dav.FConditionalUpload = true;
    w.Dav.Refresh();
    EXPECT_TRUE(w.Dav.Upload(local.File("a b.txt")));
    EXPECT_TRUE(w.Dav.Upload(local.File("a b.txt")));
    EXPECT_TRUE(w.Dav.Upload(local.File("new.txt")));
    EXPECT_TRUE(w.Dav.Upload(local.File("new.txt")));
    w.Dav.Refresh();
    EXPECT_TRUE(w.Dav.Upload(local.File("a b.txt")));
    ASSERT_TRUE(server.WaitForRequests(7));
    const auto r = server.Requests();
    // Returns the first header line starting with "If-", without its line ends, or "" when there
    // is none. With the match at 100, the line starts at 102 and its closing CR is at 116, so 116
    // - 102 = 14 characters, the length of If-Match: "e1". A lock's "If:" line has no hyphen and
    // is not picked up.
    auto condition = [](const std::string& Request) {
        const std::size_t at = Request.find("\r\nIf-");
        return at == std::string::npos
                   ? std::string()
                   : Request.substr(at + 2, Request.find("\r\n", at + 2) - at - 2);
    };
    EXPECT_EQ(condition(r[1]), "If-Match: \"e1\"");
    EXPECT_EQ(condition(r[2]), "If-Match: \"e2\"");
    EXPECT_EQ(condition(r[3]), "If-None-Match: *");
    EXPECT_EQ(condition(r[4]), "") << "created by this client, no tag given";
    EXPECT_EQ(condition(r[6]), "If-Match: \"e3\"") << "a new listing is the latest state again";
}

} // namespace
