/*
 * Questions a WebDAV server and turns its answers into a list of findings, one after another by
 * topic. Each request goes through Send, which copies the client's answer into a TProbe, so that
 * later requests can overwrite the client's buffers. Failures other than a cancel become text in
 * the findings and do not end the report. PROPFIND answers are parsed into maps of properties,
 * from which the property, locking and quota findings are drawn. A finding carries the log serial
 * of the exchange it rests on, or 0 when nothing was asked. Only the LOCK probe, which the caller
 * must ask for, takes a lock.
 */
#include "webdav/ServerReport.h"

#include "platform/Errors.h"
#include "platform/TcpClient.h"
#include "platform/TextUtils.h"
#include "webdav/ExchangeLog.h"
#include "webdav/ZynResManager.h"
#include "xml/ZynXML.h"

#include <algorithm>
#include <map>

namespace zyn {

namespace {

// One request of the report and what came of it.
struct TProbe {
    // True for an answer with any status, 404 and 500 included; false means an exception came
    // instead and Error says why.
    bool Answered = false;
    std::string Error;
    // Stays 0 when the request failed, so a test such as Status == 207 needs no separate look at
    // Answered.
    int Status = 0;
    std::string StatusLine;
    std::vector<std::string> Head;
    std::string Body;
    // Number of the exchange in the client's log, or 0 when the client keeps no log.
    std::uint64_t Serial = 0;

    // Every value of the header Name, joined by ", ".
    std::string Header(std::string_view Name) const {
        std::string out;
        // Starts at 1 because the first line of the head is the status line. Names are compared
        // without regard to case, and two "Allow" lines "GET" and "PUT" come out as "GET, PUT". A
        // missing header gives an empty string, the same as one sent without a value.
        for (std::size_t i = 1; i < Head.size(); ++i) {
            const std::string_view line = Head[i];
            const std::size_t colon = line.find(':');
            if (colon != std::string_view::npos && SameText(TrimView(line.substr(0, colon)), Name))
                out += (out.empty() ? "" : ", ") + std::string(TrimView(line.substr(colon + 1)));
        }
        return out;
    }
    // The status line, or the error, for a finding.
    std::string Outcome() const { return Answered ? StatusLine : "failed: " + Error; }
};

TProbe Send(TZynWebDav& Dav, const std::string& Method, const std::string& Target,
            const std::vector<std::string>& Extra, const std::string& Body,
            bool WithCredentials = true) {
    TProbe p;
    // Without a user name the client sends no credentials at all.
    struct TUserAside {
        // Puts the user name back when Send is left in any way, also when a cancel passes through.
        // Without it the requests after the anonymous one would go out with no login.
        TZynWebDav& Dav;
        std::string User;
        ~TUserAside() { Dav.FUser = User; }
    } aside{Dav, Dav.FUser};
    if (!WithCredentials)
        Dav.FUser.clear();
    try {
        // The client's own lines for this target (Host, credentials), then the request's.
        Dav.PrepareRequest(dmGET, Target);
        std::vector<std::string> lines;
        for (int i = 1; i < Dav.FRequestHeaders.Count(); ++i)
            lines.push_back(Dav.FRequestHeaders[i]);
        lines.insert(lines.end(), Extra.begin(), Extra.end());
        Dav.SendRequest(Method, Target, lines, Body);
        p.Answered = true;
        p.Status = Dav.FStatusCode;
        p.StatusLine = Dav.FStatusLine;
        // Taken over by value, since the next request clears the client's buffers.
        p.Head = Dav.FResponseHeaders.Lines();
        p.Body = Dav.FResponseBody.DataString();
    } catch (const ECancelled&) {
        throw;
    } catch (const EZynError& e) {
        p.Error = e.what();
    }
    // Read after success and failure alike, so a finding about a failed request can still point to
    // the log.
    if (const TExchangeLog* log = Dav.ExchangeLog())
        p.Serial = log->LastSerial();
    return p;
}

// The part of an upper-cased element name after its prefix.
std::string_view LocalName(const TZynXMLNode& Node) {
    const std::string_view name = Node.FUpperName.view();
    // Comparing the whole local name keeps "D:PROP" and "D:PROPSTAT" apart, which a search for a
    // part of the name would not. Any prefix the server chose is accepted.
    const std::size_t colon = name.rfind(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// The properties of a 207 answer's first response, by lower-cased local
// name, each with the status code of its propstat and its element.
struct TProperty {
    // 0 when the propstat has no status or one too short to hold a code.
    int Status = 0;
    // Points into the reader's tree; the map does not own it.
    const TZynXMLNode* Node = nullptr;
};

// Goes down until it meets a propstat and does not look for further ones inside it. All children
// of the propstat are read before its properties are stored, because the status may stand after
// the prop element.
void Walk(const TZynXMLNode& Node, std::map<std::string, TProperty>& Out) {
    if (LocalName(Node) == "PROPSTAT") {
        int status = 0;
        const TZynXMLNode* prop = nullptr;
        for (const TZynXMLNode* c : Node.FChildren) {
            if (LocalName(*c) == "STATUS") {
                const std::string_view v = c->FValue.view();
                // "HTTP/1.1 200 OK" has its code at positions 9 to 11, so a line needs at least 12
                // characters.
                if (v.size() >= 12)
                    status = std::atoi(std::string(v.substr(9, 3)).c_str());
            } else if (LocalName(*c) == "PROP") {
                prop = c;
            }
        }
        if (prop != nullptr)
            for (const TZynXMLNode* p : prop->FChildren) {
                std::string name(LocalName(*p));
                std::transform(name.begin(), name.end(), name.begin(),
                               [](char ch) { return ch >= 'A' && ch <= 'Z' ? ch + 32 : ch; });
                // emplace keeps the entry that is already there, so the first mention of a
                // property wins over later ones.
                Out.emplace(name, TProperty{status, p});
            }
        return;
    }
    for (const TZynXMLNode* c : Node.FChildren)
        Walk(*c, Out);
}

// The nodes in the returned map belong to Reader, which must therefore outlive the map.
std::map<std::string, TProperty> Properties(TZynXMLReader& Reader, const std::string& Body) {
    TMemoryStream s;
    s.Write(Body.data(), Body.size());
    // Back to the start after writing, so that the parser reads the body from its first byte.
    s.SetPosition(0);
    Reader.LoadFromStream(s);
    std::map<std::string, TProperty> out;
    Walk(*Reader.FRoot, out);
    return out;
}

// The original names of the properties, in plain lower case.
std::string NameList(const std::vector<std::string>& Names) {
    std::string out;
    for (const auto& n : Names)
        out += (out.empty() ? "" : ", ") + n;
    return out.empty() ? "none" : out;
}

const TZynXMLNode* Find(const TZynXMLNode* Node, std::string_view Local) {
    if (Node == nullptr)
        return nullptr;
    // The node itself is tested before its children, so the result can be Node, and otherwise it
    // is the first match in document order.
    if (LocalName(*Node) == Local)
        return Node;
    for (const TZynXMLNode* c : Node->FChildren)
        if (const TZynXMLNode* f = Find(c, Local))
            return f;
    return nullptr;
}

bool HasClass(const std::string& Dav, std::string_view Class) {
    std::string_view rest = Dav;
    while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        // Whole entries are compared, not parts of them: "1, 2" gives "1" and then "2", while an
        // entry such as "12" does not count as class 2.
        if (TrimView(rest.substr(0, comma)) == Class)
            return true;
        // Needed to end the loop: npos + 1 is 0, so the last entry would be removed by nothing and
        // tested forever.
        if (comma == std::string_view::npos)
            break;
        rest.remove_prefix(comma + 1);
    }
    return false;
}

const char* const AllPropBody = "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                                "<D:propfind xmlns:D=\"DAV:\"><D:allprop/></D:propfind>";

// The same list builds the request and sorts the answer into given and not given. The names must
// be in lower case, as they are looked up in a map with lower-case keys.
const char* const NamedPropNames[] = {"resourcetype",          "displayname",     "getetag",
                                      "getlastmodified",       "supportedlock",   "lockdiscovery",
                                      "quota-available-bytes", "quota-used-bytes"};

std::string NamedPropBody() {
    std::string body = "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                       "<D:propfind xmlns:D=\"DAV:\"><D:prop>";
    for (const char* n : NamedPropNames)
        body += std::string("<D:") + n + "/>";
    return body + "</D:prop></D:propfind>";
}

const std::string XmlType = "Content-Type: text/xml; charset=\"utf-8\"";

} // namespace

std::vector<TReportFinding> ServerReport(TZynWebDav& Dav, const std::string& Path,
                                         const TServerReportOptions& Options) {
    std::vector<TReportFinding> out;
    // Takes the serial from the probe the finding was drawn from, so From has to be that probe and
    // not simply the latest one.
    auto add = [&](const char* Topic, std::string Text, const TProbe& From) {
        out.push_back({Topic, std::move(Text), From.Serial});
    };
    const std::string path = Path.empty() ? "/" : Path;

    const TProbe root = Send(Dav, "OPTIONS", "/", {}, "");
    // Read right after the first request, before the later ones can change the state of the
    // connection. The connection finding refers to that request for the same reason.
    const TTcpClient::TTlsFacts tls = Dav.Client().TlsFacts();
    const TProbe options = Send(Dav, "OPTIONS", path, {}, "");
    // The server's name may come from either answer, so the one for "/" stands in when the request
    // for the path failed.
    const TProbe& named = options.Answered ? options : root;

    const std::string server = named.Header("Server");
    add(ReportTopic::Server,
        named.Answered ? (server.empty() ? "The server does not name itself" : server)
                       : named.Outcome(),
        named);

    // Empty also when the request failed, because the probe then has no head. The locking test
    // further down relies on this and sees no class 2.
    const std::string dav = options.Header("DAV");
    std::string classes;
    if (!options.Answered)
        classes = options.Outcome();
    else if (dav.empty())
        classes = "No DAV header at " + path + " (" + options.StatusLine +
                  "): no WebDAV is offered there";
    else
        classes = dav + (HasClass(dav, "2") ? ": WebDAV with locking" : ": WebDAV without locking");
    add(ReportTopic::Classes, classes, options);

    const std::string allow = options.Header("Allow");
    add(ReportTopic::Methods,
        !options.Answered ? options.Outcome()
        : allow.empty()   ? "Not said (no Allow header)"
                          : allow,
        options);

    // Authentication: what the path asks of a request without credentials,
    // and what it made of the credentials given.
    const TProbe anonymous = Send(Dav, "OPTIONS", path, {}, "", false);
    std::string auth;
    if (!anonymous.Answered) {
        auth = anonymous.Outcome();
    } else if (anonymous.Status == 401) {
        const std::string schemes = anonymous.Header("WWW-Authenticate");
        auth = "Login asked for: " + (schemes.empty() ? "no scheme offered" : schemes);
        if (!Dav.FUser.empty())
            auth += options.Status == 401 ? "; the credentials given were refused"
                                          : "; the credentials given were accepted";
        if (!Dav.FSecure && schemes.find("Basic") != std::string::npos)
            auth += "; Basic over plain HTTP sends the password readable to anyone on the way";
    } else {
        auth = "No login asked for at " + path;
    }
    add(ReportTopic::Authentication, auth, anonymous);

    std::string security;
    if (!Dav.FSecure)
        security = "Plain HTTP: nothing is encrypted";
    else if (tls.Version.empty())
        security = "TLS; the connection had closed before its details could be read";
    else
        security = tls.Version + ", cipher " + tls.Cipher + "; certificate for " +
                   tls.Peer.Subject + ", issued by " + tls.Peer.Issuer + ", valid from " +
                   tls.Peer.NotBefore + " to " + tls.Peer.NotAfter + "; SHA-256 " +
                   tls.Peer.Fingerprint;
    add(ReportTopic::Connection, security, root);

    TZynXMLReader reader;
    const TProbe all = Send(Dav, "PROPFIND", path, {"Depth: 0", XmlType}, AllPropBody);
    {
        std::vector<std::string> found;
        if (all.Status == 207)
            for (const auto& [name, prop] : Properties(reader, all.Body))
                if (prop.Status == 200)
                    found.push_back(name);
        add(ReportTopic::AllProp,
            all.Status == 207 ? std::to_string(found.size()) + " properties: " + NameList(found)
                              : all.Outcome(),
            all);
    }

    const TProbe asked = Send(Dav, "PROPFIND", path, {"Depth: 0", XmlType}, NamedPropBody());
    std::map<std::string, TProperty> props;
    if (asked.Status == 207)
        props = Properties(reader, asked.Body);
    {
        std::vector<std::string> found, missing;
        for (const char* n : NamedPropNames) {
            auto it = props.find(n);
            (it != props.end() && it->second.Status == 200 ? found : missing).push_back(n);
        }
        add(ReportTopic::NamedProps,
            asked.Status == 207 ? "Given: " + NameList(found) + "; not given: " + NameList(missing)
                                : asked.Outcome(),
            asked);
    }

    // Asks for the collection without its final slash: "/dav/" becomes "/dav". The root is left
    // out, as cutting its slash would leave an empty target.
    if (path.size() > 1 && path.back() == '/') {
        const std::string bare = path.substr(0, path.size() - 1);
        const TProbe p = Send(Dav, "PROPFIND", bare, {"Depth: 0"}, "");
        std::string text;
        if (!p.Answered)
            text = p.Outcome();
        else if (p.Status >= 300 && p.Status < 400)
            text = bare + " is redirected: " + p.StatusLine + " to " +
                   (p.Header("Location").empty() ? "nowhere said" : p.Header("Location"));
        else
            text = bare + " is not redirected: " + p.StatusLine;
        add(ReportTopic::Redirect, text, p);
    } else {
        // No request was made for this finding, hence serial 0.
        out.push_back({ReportTopic::Redirect, "Not asked: the path names no collection", 0});
    }

    // Locking, from the supportedlock property and the classes.
    std::vector<std::string> scopes;
    // The entries are read only if the property came with status 200; under another status its
    // element holds no usable value.
    if (auto it = props.find("supportedlock"); it != props.end() && it->second.Status == 200)
        for (const TZynXMLNode* entry : it->second.Node->FChildren) {
            const TZynXMLNode* scope = Find(entry, "LOCKSCOPE");
            const TZynXMLNode* type = Find(entry, "LOCKTYPE");
            // An entry without a scope is passed over, while one with a scope but no type is kept
            // and shown with "?". An entry with exclusive scope and write type becomes "exclusive
            // write".
            if (scope == nullptr || scope->FChildren.Count() == 0)
                continue;
            std::string s(LocalName(*scope->FChildren.Items(0)));
            std::string t = type != nullptr && type->FChildren.Count() > 0
                                ? std::string(LocalName(*type->FChildren.Items(0)))
                                : std::string("?");
            for (auto* x : {&s, &t})
                std::transform(x->begin(), x->end(), x->begin(),
                               [](char ch) { return ch >= 'A' && ch <= 'Z' ? ch + 32 : ch; });
            scopes.push_back(s + " " + t);
        }
    // Either sign is enough: class 2 in the DAV header, or at least one readable lock entry.
    const bool locking = HasClass(dav, "2") || !scopes.empty();
    add(ReportTopic::Locking,
        scopes.empty() ? (HasClass(dav, "2") ? "Class 2 offered, but no supportedlock property"
                                             : "No locking offered")
                       : "Locks offered: " + NameList(scopes),
        asked);

    // The caller's permission is tested before the server's abilities, so without TryLock no lock
    // is requested, whatever the server offers.
    if (!Options.TryLock) {
        out.push_back({ReportTopic::LockTimeout,
                       "Not asked: learning it takes a lock on " + path +
                           ", which the report leaves alone unless told",
                       0});
    } else if (!locking) {
        out.push_back({ReportTopic::LockTimeout, "Not asked: the server offers no locks", 0});
    } else {
        const std::string lockBody =
            "<?xml version=\"1.0\" encoding=\"utf-8\"?><D:lockinfo xmlns:D=\"DAV:\">"
            "<D:lockscope><D:exclusive/></D:lockscope><D:locktype><D:write/></D:locktype>"
            "<D:owner>ZynWebDAV server report</D:owner></D:lockinfo>";
        const TProbe lock =
            Send(Dav, "LOCK", path, {"Depth: 0", "Timeout: Infinite, Second-4100000000", XmlType},
                 lockBody);
        std::string text;
        if (lock.Status == 200) {
            TMemoryStream s;
            s.Write(lock.Body.data(), lock.Body.size());
            s.SetPosition(0);
            reader.LoadFromStream(s);
            const TZynXMLNode* timeout = Find(reader.FRoot.get(), "TIMEOUT");
            // A server may grant a different time from the one requested, so its own words are
            // shown next to the request.
            text = timeout != nullptr ? timeout->FValue.str() : "not said";
            text += " (asked for Infinite, Second-4100000000)";
            std::string token = lock.Header("Lock-Token");
            const TProbe unlock =
                token.empty() ? TProbe{} : Send(Dav, "UNLOCK", path, {"Lock-Token: " + token}, "");
            if (unlock.Status >= 200 && unlock.Status < 300)
                text += "; the lock was released at once";
            else
                text += "; releasing it failed (" +
                        (token.empty() ? std::string("no Lock-Token given") : unlock.Outcome()) +
                        "): it stays until it times out";
            out.push_back({ReportTopic::LockTimeout, text, lock.Serial});
        } else {
            add(ReportTopic::LockTimeout, "No lock granted: " + lock.Outcome(), lock);
        }
    }

    std::string quota;
    for (const char* n : {"quota-available-bytes", "quota-used-bytes"})
        if (auto it = props.find(n); it != props.end() && it->second.Status == 200)
            quota +=
                (quota.empty() ? "" : ", ") + it->second.Node->FValue.str() +
                (std::string_view(n) == "quota-used-bytes" ? " bytes used" : " bytes available");
    // The figures were requested along with the other named properties, so the finding refers to
    // that PROPFIND and needs no request of its own.
    add(ReportTopic::Quota, quota.empty() ? "Not reported" : quota, asked);
    return out;
}

} // namespace zyn
