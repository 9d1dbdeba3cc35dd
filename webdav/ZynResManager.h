#pragma once
// ZynResManager: the resource model (manager, resource and lock records) and
// the WebDAV client that fills it over one kept-alive HTTP/1.1 connection.
#include "platform/EnumSet.h"
#include "platform/Export.h"
#include "platform/HttpProxy.h"
#include "platform/Streams.h"
#include "platform/StringList.h"
#include "platform/TransferProgress.h"
#include "webdav/DAVresources.h"
#include "webdav/DigestAuth.h"
#include "webdav/HeldLocks.h"
#include "webdav/Redirects.h"
#include "xml/ZynXML.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zyn {

class TExchangeLog;
class THttpExchange;
class TTcpClient;
struct TAnswerHead;

// Days since 30 December 1899; the fraction is the time of day.
using TDateTime = double;

enum TLockType : std::uint8_t { ltRead = 0, ltWrite = 1, ltNone = 2 };
enum TLockScope : std::uint8_t { lsShared = 0, lsExclusive = 1 };
using TLockScopes = TEnumSet<TLockScope>;

inline constexpr std::array<std::string_view, 3> LockTypeNames = {"read", "write", ""};
inline constexpr std::array<std::string_view, 2> LockScopeNames = {"shared", "exclusive"};

// The lock kinds a server offers for a resource (supportedlock): which
// scopes for write locks and for read locks. Both sets are full until a
// supportedlock property is read. Owned by its TResource.
class ZYN_API TSupportedLock {
public:
    TLockScopes FWriteScopes{lsShared, lsExclusive};
    TLockScopes FReadScopes{lsShared, lsExclusive};

    // Reads a supportedlock property element; never raises.
    void LoadFromSupportedLock(const TZynXMLNode& Node);
};

// The active lock on a resource (lockdiscovery); FLockType ltNone when the
// server reported none. FOwner is "owner=" + the owner text + CR, then one
// "name=value" + CR per child element of the owner. Owned by its TResource.
class ZYN_API TLockEntry {
public:
    TLockType FLockType = ltNone;
    TLockScope FLockScope = lsShared;
    std::string FOwner;
    std::string FLockToken;
    std::string FDepth;
    std::string FTimeout;

    // Reads the first activelock of a lockdiscovery property element; never
    // raises, and leaves the fields as they were when no activelock is found.
    void LoadFromLockDiscovery(const TZynXMLNode& Node);
};

// One entry of a collection listing: the href as the server sent it, the
// DAV properties that came with it, the status of its response element, and
// two names derived from the href. -1 in a date or number field means the
// server did not report it. Created by the manager's listing and shared with
// whoever holds it (std::shared_ptr); nothing changes it after the listing.
class ZYN_API TResource {
public:
    TResource() = default;
    virtual ~TResource() = default;

    std::string FHRef;
    std::string FDisplayName;
    TDateTime FCreationDate = -1;
    TDateTime FLastModified = -1;
    std::int64_t FContentLength = -1;
    std::string FContentType;
    std::string FETag;
    std::int32_t FIsHidden = -1;
    std::int32_t FIsCollection = -1;
    std::string FStatus;
    std::int32_t FListIndex = 0;
    std::string FPath;
    std::string FName;
    TSupportedLock FSupportedLock;
    TLockEntry FLockEntry;

    // Fills status and properties from one response element of a 207 answer.
    // Raises EConvertError for a number property that is not a number.
    void LoadFromResponse(const TZynXMLNode& Response);
    // Derives FPath (the server path: an absolute href loses scheme and
    // authority, whatever host they name; a relative one is read against
    // CollectionPath, the path the listing asked for; dot segments are
    // removed) and FName (the URL-decoded rest after BasePath, without a
    // final "/", "." for the collection itself). BasePath is looked for as
    // given and, when those bytes are not in the path, both decoded, so a
    // typed space or upper-case escapes match a server's "%20" or lower-case
    // escapes. False, with FPath and FName empty, for an href whose path
    // climbs above the server's root: no request may name it. Never raises;
    // Host is not used. Without CollectionPath, BasePath as a request sends it.
    bool ResolveNames(std::string_view Host, std::string_view BasePath);
    bool ResolveNames(std::string_view Host, std::string_view BasePath,
                      std::string_view CollectionPath);
};

using TResourcePtr = std::shared_ptr<TResource>;

// Whether R is a collection: its iscollection value when reported, else
// whether its content type contains "-directory" (any letter case).
ZYN_API bool IsDirectory(const TResource& R);
// The code in FStatus ("HTTP/1.1 200 OK" gives 200), or -1 when FStatus is no
// status line. Raises EConvertError for a status line whose code is no number.
ZYN_API std::int32_t StatusCode(const TResource& R);
// The reason phrase of FStatus ("OK"), empty when FStatus is no status line.
ZYN_API std::string StatusText(const TResource& R);
// StatusCode(R) == 200.
ZYN_API bool IsStatusOK(const TResource& R);

// The parent collection of Path ("/dav/sub/" gives "/dav/"), "/" at the top.
ZYN_API std::string ParentPath(std::string_view Path);
// An ISO 8601 date-time read as UTC into local time; 0 when unreadable.
ZYN_API TDateTime ParseISODate(std::string_view Text);

// The abstract manager of the resources of one store: the base path being
// looked at, the resources of the last listing in listed order, and the
// selected one, on which the operations act. Not copyable; one thread.
class ZYN_API TCustomResourceManager {
public:
    using TNotifyEvent = std::function<void(TCustomResourceManager& Sender)>;
    struct TEntry {
        std::string Text; // the href as listed
        TResourcePtr Object;
    };

    TCustomResourceManager() = default;
    virtual ~TCustomResourceManager() = default;
    TCustomResourceManager(const TCustomResourceManager&) = delete;
    TCustomResourceManager& operator=(const TCustomResourceManager&) = delete;

    // The base path ("/" at first), stored as given: no slash is added or
    // removed. SetPath calls FOnPathChange when the value differs byte for byte.
    virtual std::string GetPath() const { return FPath; }
    virtual void SetPath(const std::string& Value);
    // The resource of list entry Index, or nullptr outside 0 .. Count()-1.
    // The record is shared: it stays valid for as long as the caller holds it,
    // also after the next Refresh empties the list.
    virtual TResourcePtr GetResource(std::int32_t Index) const;
    // Selects entry Value; a value outside the list is ignored.
    virtual void SetItemIndex(std::int32_t Value);
    // Empties the list and selects index 0 (the first resource listed next).
    // A concrete manager then lists the base path anew.
    virtual void Refresh();
    // The operations answer true when the server answered with the
    // operation's success status and false for any other answer; failures of
    // the connection or of a local file are raised (EZynError and subclasses).
    // All but CreateCollection act on, or require, the selected resource.
    virtual bool CreateCollection(const std::string& Name) = 0;
    virtual bool DeleteResource() = 0;
    // Two places of the interface kept for the callers and managers written
    // against it; the client does nothing in them. Not to be removed.
    virtual bool ReservedA() = 0;
    virtual bool ReservedB() = 0;
    virtual bool Download(const std::string& FileName) = 0;
    virtual bool Upload(const std::string& FileName) = 0;
    virtual bool LockResource(const std::string& Owner, TLockType LockType,
                              TLockScope LockScope) = 0;
    virtual bool UnlockResource() = 0;
    // Copy or move the selected resource (a collection with everything in
    // it) to Destination, a server path; with Overwrite false an existing
    // target is left alone and the server answers 412.
    virtual bool CopyResource(const std::string& Destination, bool Overwrite) = 0;
    virtual bool MoveResource(const std::string& Destination, bool Overwrite) = 0;

    // Appends a new record for HRef (duplicates allowed) and returns it; its
    // FListIndex is its list index. The selection is not touched.
    TResourcePtr AddResource(const std::string& HRef);
    // The selected resource, or nullptr while the list is empty.
    TResourcePtr Selected() const { return GetResource(FItemIndex); }
    std::int32_t Count() const { return static_cast<std::int32_t>(FResources.size()); }
    std::int32_t ItemIndex() const { return FItemIndex; }
    // The entries in listed order: each href as the server sent it, with its record.
    const std::vector<TEntry>& Resources() const { return FResources; }

    // Called with the manager after the base path changed.
    TNotifyEvent FOnPathChange;

protected:
    std::string FPath = "/";
    std::vector<TEntry> FResources;
    std::int32_t FItemIndex = 0;
};

// A manager that reaches its store over the network: connection settings,
// the buffers of the last exchange and the status of the last answer.
class ZYN_API TRemoteResourceManager : public TCustomResourceManager {
public:
    TRemoteResourceManager() = default;
    ~TRemoteResourceManager() override = default;

    // The settings reach the connection at the next Connect (or the next
    // exchange when none is open). SetHost also resets the base path to "/".
    // A non-empty user name turns on Basic credentials; the client's
    // PrepareRequest refuses one holding ":" (ERequestError), which Basic
    // credentials cannot carry.
    virtual void SetHost(const std::string& Value);
    virtual void SetPassword(const std::string& Value) { FPassword = Value; }
    virtual void SetPort(std::int32_t Value) { FPort = Value; }
    virtual void SetUser(const std::string& Value) { FUser = Value; }
    // Starts a request: empties the four buffers (the status of the last
    // answer stays) and, in the client, writes the request line and the
    // fixed header lines. The caller may then add header lines, a body and a
    // content type before Execute.
    virtual void PrepareRequest(TDAVMethod Method, const std::string& URI);
    // Sends the prepared request with RequestBody (whole, from its first
    // byte) and reads the answer, its body into ResponseBody at its position.
    // Afterwards ResponseBody stands at 0 and RequestBody at its end.
    virtual void Execute(TStream& RequestBody, TStream& ResponseBody) = 0;
    // Stores host, port (decimal text: EConvertError otherwise), user and
    // password, then connects; the base path is left alone.
    virtual bool Open(const std::string& Host, const std::string& Port, const std::string& User,
                      const std::string& Password);
    // Closes any open connection and opens a fresh one; raises ESocketError
    // (or ETimeoutError) when it cannot. True when a connection is open.
    virtual bool Connect() = 0;
    // Closes the connection if one is open; true when none is open afterwards.
    virtual bool Disconnect() = 0;

    // The connection settings, as last set.
    std::string FUser;
    std::string FPassword;
    std::int32_t FPort = 0;
    std::string FHost;
    // The buffers of the last exchange, kept until the next PrepareRequest:
    // request lines (request line first, without line ends), request body,
    // answer lines (status line first, as received) and answer body (empty
    // after a successful download, whose body went into the file). FStatusCode is 0
    // before the first answer and -1 after an answer that was not HTTP; the
    // three status fields change only when a status line is read.
    TMemoryStream FRequestBody;
    TStringList FRequestHeaders;
    TStringList FResponseHeaders;
    TMemoryStream FResponseBody;
    std::string FStatusLine;
    std::int32_t FStatusCode = 0;
    std::string FStatusText;
    std::string FContentType = "text/xml; charset=\"utf-8\"";
};

// The WebDAV client: HTTP/1.1 over one kept-alive TCP connection of its own,
// Basic credentials, PROPFIND listings read with its own XML reader, and the
// resource operations. The listing and the operations send the base path
// and the selected resource's path as valid request targets (a typed space
// or a listed name holding a TAB is percent-encoded; escapes already there
// stay); PrepareRequest itself inserts its URI as given. Every call blocks
// until its exchange ends; one client carries one exchange at a time and
// must stay on one thread (it may move to another between exchanges),
// except Cancel, which any thread may call. Destroying it drops the
// connection.
class ZYN_API TZynWebDav : public TRemoteResourceManager {
public:
    TZynWebDav();
    ~TZynWebDav() override;

    // Changing the host or the port drops an open connection (as do
    // SetSecure, SetCaFile and SetTrustedFingerprints): the next exchange
    // connects with the settings as they stand, never on a connection
    // opened for others. Setting the value it already has changes nothing.
    void SetHost(const std::string& Value) override;
    void SetPort(std::int32_t Value) override;

    void PrepareRequest(TDAVMethod Method, const std::string& URI) override;
    void Execute(TStream& RequestBody, TStream& ResponseBody) override;
    bool Connect() override;
    bool Disconnect() override;

    // Lists the base path: PROPFIND with depth 1 and an allprop body. The
    // answer's body is parsed into FReader whatever the status; only a 207
    // fills the list, one record per response element, in document order.
    // Raises EConvertError for a number property that is not a number, with
    // the records read so far left in the list.
    void Refresh() override;
    // MKCOL of base path + Name + "/", Name encoded as one path segment ("/"
    // too, so "a/b" names one collection "a/b"), with the If line of a held
    // depth-infinity lock above it; true on 201. Raises
    // ERequestError for the names "." and "..".
    bool CreateCollection(const std::string& Name) override;
    // DELETE of the selected resource; true on 204 or 200.
    bool DeleteResource() override;
    // No exchange; always true.
    bool ReservedA() override { return true; }
    bool ReservedB() override { return true; }
    // GET of the selected resource into the local file FileName; true on
    // 200. The body goes into a temporary file in FileName's folder that
    // replaces FileName only when a 200 answer arrived complete; any other
    // answer leaves FileName as it was (absent or unchanged) and its body in
    // FResponseBody, and a failure during the exchange leaves it too. Raises
    // EFileError when the file cannot be written there or exists as no
    // regular file (a named pipe, a device: nothing sent), and
    // EProtocolError for a 200 with a negative Content-Length, whose body
    // is not read.
    bool Download(const std::string& FileName) override;
    // PUT of the local file FileName to base path + its name (what follows
    // the last "/"), encoded as one path segment;
    // true on 200, 201 or 204. Requires a selection although it does not use
    // it. Sends the held locks' If line and, with FConditionalUpload, an
    // entity-tag condition. Raises EFileError when the file cannot be
    // opened or is no regular file (nothing sent).
    bool Upload(const std::string& FileName) override;
    // LOCK of the selected resource with "Timeout: Infinite,
    // Second-4100000000" and a lockinfo body naming Owner (inserted as
    // given), LockType and LockScope; true on 200. The token is read by the
    // next listing.
    bool LockResource(const std::string& Owner, TLockType LockType, TLockScope LockScope) override;
    // UNLOCK of the selected resource with the token of its listed lock
    // entry; true on 204.
    bool UnlockResource() override;
    // COPY or MOVE of the selected resource with "Destination:" (the
    // client's origin and Destination, encoded as a request target) and
    // "Overwrite: T" or "F"; a collection goes with "Depth: infinity". True
    // on 201 or 204; a 207 (members that failed, MemberFailures reads them
    // from FResponseBody) is false. Raises ERequestError for a Destination
    // that does not begin with "/".
    bool CopyResource(const std::string& Destination, bool Overwrite) override;
    bool MoveResource(const std::string& Destination, bool Overwrite) override;

    // The locks this client took: a 200 answer to LockResource adds its
    // token, a 204 to UnlockResource removes the token sent. PUT, DELETE,
    // MOVE, COPY and MKCOL send "If:" with every held lock that covers what
    // they write (the source of DELETE and MOVE, the target of PUT, COPY,
    // MOVE and MKCOL). A 412 takes a lock as gone, and forgets it, when its
    // token is in the answer or when it was the request's only condition;
    // tokens of the listing are never sent.
    THeldLocks FHeldLocks;
    // Uploads that never replace unseen changes: off after construction.
    // When on, a PUT to a name the last listing showed with a strong entity
    // tag carries "If-Match:" with it (or with the tag of this client's own
    // later upload), and one to a name it did not show "If-None-Match: *";
    // a 412 answer is then false, with the status kept.
    bool FConditionalUpload = false;
    // "http://host:port" of the server, as Destination and If name it.
    std::string Origin() const;

    // Raises ESelectionError "Select resource first" when nothing is selected.
    void RequireSelection() const;
    // The server path of the selected resource, for a request line. Raises
    // ESelectionError as RequireSelection does, and ERequestError for a
    // record without a server path (one not made by a listing), which no
    // request may name.
    std::string SelectedTarget() const;

    // Called during every exchange with how far its bodies have come:
    // request body bytes sent of its size, answer body bytes received of the
    // announced length (-1 while unknown, for chunked answers and answers
    // that end with the connection). Runs on the thread that runs the
    // exchange, at most once per 64 KiB moved or 100 ms gone by, and once
    // more when the answer has been read. An error it raises ends the
    // exchange as a failed one. While unset (the default) nothing is counted.
    using TProgressEvent = std::function<void(TZynWebDav& Sender, const TTransferProgress&)>;
    TProgressEvent FOnProgress;

    // Ends the exchange that runs now within a few milliseconds, wherever it
    // waits (name resolution, connect, sending, receiving), also while bytes
    // keep flowing: the operation raises ECancelled "Cancelled", the
    // connection is dropped (the next exchange opens a new one), and the
    // buffers keep what had been sent and read, as after any failure; a
    // download's local file is left as after a failed download. Any thread
    // may call it; it never blocks. A call while no exchange runs has no
    // effect: Connect and Execute forget earlier calls when they begin.
    void Cancel() noexcept;
    // Runs Steps, the exchanges of one command (a connect and a listing, say),
    // as one span: a Cancel made during any of them ends the one that runs
    // and every later one, instead of being forgotten when the next begins.
    // A Cancel made before Steps began is forgotten, as by Connect and Execute.
    void RunCommand(const std::function<void()>& Steps);

    // The TCP client, for its time limits (connect and read). Owned by the client.
    TTcpClient& Client() { return *FClient; }

    // HTTPS: the connections opened from the next Connect on speak TLS; off
    // after construction. The server's certificate is verified (the
    // system's trust store and FCaFile, the host name, the dates) unless its
    // SHA-256 fingerprint is in FTrustedFingerprints; a failure ends Connect
    // with ECertificateError, which carries the certificate to show.
    // Each of these setters drops an open connection made with another
    // value, and so does the next exchange when a field was written
    // directly.
    virtual void SetSecure(bool Value);
    // An extra CA certificate file (PEM) trusted beside the system's store.
    virtual void SetCaFile(const std::string& Value);
    // Fingerprints of certificates accepted as they are (a self-signed
    // server the user has chosen to trust), as TCertificateInfo gives them.
    virtual void SetTrustedFingerprints(const std::vector<std::string>& Value);
    bool FSecure = false;
    std::string FCaFile;
    std::vector<std::string> FTrustedFingerprints;

    // The most bytes an answer's body may hold when it is kept in memory
    // (every exchange but a download into a file), counted after decoding;
    // 0 or less: no limit. A larger body raises EProtocolError "Answer body
    // larger than N bytes" and drops the connection. Downloads into a file
    // are never limited.
    std::int64_t MaxAnswerBody = DefaultMaxAnswerBody;
    static constexpr std::int64_t DefaultMaxAnswerBody = std::int64_t{256} << 20;
    // For a coded (deflate, gzip) body kept in memory: the most times its
    // decoded size may be its coded size, judged once it passes 1 MiB; 0 or
    // less: no limit. A body that expands more raises EProtocolError "Answer
    // body expands more than N times when decoded" and drops the connection,
    // before a small answer can fill the memory (real listings expand about
    // 30 times). Downloads into a file are never limited.
    std::int64_t MaxAnswerExpansion = DefaultMaxAnswerExpansion;
    static constexpr std::int64_t DefaultMaxAnswerExpansion = 200;

    // The most bytes a listing's answer may take in memory as a tree and as
    // the records made from it, about as the reader and the records count
    // them (the body itself is held to MaxAnswerBody); 0 or less: no limit.
    // A listing that needs more raises EProtocolError ("XML tree larger than
    // N bytes" while the answer is read, "Listing larger than N bytes in
    // memory" while its records are made), drops the connection and leaves
    // no tree, no records and no body, so that the client goes on. During
    // a listing the reader also refuses elements nested deeper than
    // ListingMaxDepth ("XML nesting deeper than 10000 levels"), the same way.
    std::int64_t MaxListingTree = DefaultMaxListingTree;
    static constexpr std::int64_t DefaultMaxListingTree = std::int64_t{1} << 30;
    static constexpr std::int32_t ListingMaxDepth = 10000;

    // Redirects: while on, an exchange follows 301, 302, 303, 307 and 308 as
    // RedirectMethod tells (PROPFIND and GET with every one, 303 as GET; the
    // other methods only with 307 and 308, sending their body again), at
    // most MaxRedirects times: one more raises EProtocolError "Too many
    // redirects (5) from /dav/a". Credentials go only to the origin of the
    // first request; a redirect from https to http raises EProtocolError. A
    // listing that lands elsewhere on the same server lists the collection
    // it landed on: the base path becomes the landing path. Off after
    // construction: the answer is then the redirect itself.
    virtual void SetFollowRedirects(bool Value) { FFollowRedirects = Value; }
    bool FFollowRedirects = false;

    // An HTTP proxy for the connections opened from the next Connect on:
    // "http://[user:password@]host:port" (user and password for Basic
    // Proxy-Authorization), empty for none (the default). Plain requests
    // then name their whole URL on the request line; HTTPS goes through a
    // CONNECT tunnel and verifies the server's certificate as without a
    // proxy. Raises ERequestError for an address it cannot read. A refused
    // tunnel raises ESocketError "Proxy refused the tunnel to host:443: 403
    // Forbidden"; a plain request the proxy refuses for want of credentials
    // (407) raises EProtocolError.
    virtual void SetProxy(const std::string& Value);
    std::string FProxy;
    TProxySetting FProxySetting;

    // The request and answer lines of the earlier hops of the last exchange
    // (redirects followed, authentication retries), oldest first; the last
    // hop is in FRequestHeaders and FResponseHeaders. Emptied by each Execute.
    struct THop {
        TStringList Request;
        TStringList Response;
    };
    std::vector<THop> FEarlierHops;
    // Where the last request of the last exchange went, and whether a
    // redirect took it there.
    TRequestUrl FLastUrl;
    bool FRedirected = false;

    // The log every exchange is recorded in from now on; nullptr (the
    // default) records nothing and costs nothing. Not owned: detach it
    // (nullptr) before it goes, and change it only between exchanges.
    void SetExchangeLog(TExchangeLog* Log);
    TExchangeLog* ExchangeLog() const;
    // Sends one request of any method ("REPORT", "SEARCH", "OPTIONS" ...)
    // to Target: the request line, HeaderLines as given ("Name: value"
    // each), then Content-Type (taken from HeaderLines when they hold one,
    // for a non-empty Body) and Content-Length. The Host and credentials
    // lines are the client's own, as in every request it sends (a masked
    // Authorization line, MaskedCredentials, stands for them); no Depth
    // line is added for the selection. The answer fills the buffers as
    // after any exchange, redirects and retries as the settings say.
    // Raises ERequestError for a method that is no HTTP token or a target
    // that is empty or holds blanks or control bytes, and for line breaks
    // in the lines.
    void SendRequest(const std::string& Method, const std::string& Target,
                     const std::vector<std::string>& HeaderLines, const std::string& Body);

    // The parsed answer of the last listing; its nodes are valid until the
    // next Refresh (or until a caller takes the tree over with TakeTree).
    TZynXMLReader FReader;

    // What a listing keeps besides its records; both on after construction.
    // With the tree off, each response element becomes its record as soon
    // as it has been read and its storage serves the next one, so a listing
    // of any size holds one response element at a time; FReader's tree is
    // then empty after Refresh, and a body other than a 207 is not parsed.
    // With the body off, the bytes of a 207 answer are dropped as soon as
    // the reader has read them, and FResponseBody is empty after Refresh
    // (another answer's body is kept, to be shown). The records, their order
    // and their fields are the same whatever the two settings; so are the
    // errors, raised once the whole answer has been read.
    virtual void SetKeepListingTree(bool Value) { FKeepListingTree = Value; }
    virtual void SetKeepListingBody(bool Value) { FKeepListingBody = Value; }
    bool KeepListingTree() const { return FKeepListingTree; }
    bool KeepListingBody() const { return FKeepListingBody; }

protected:
    // The steps of reading an answer's head and body, as the engine
    // beneath does them; the status fields and FChunked and FContentLength
    // (the Content-Length value, 0 without one) follow what was read.
    void ReadStatusLine();
    void ReadResponseHeaders();
    std::int64_t ReadChunkSize();

    // Refresh without its conversion of an allocation failure.
    void ListBasePath();
    // Appends the record of one response element of a listing of
    // CollectionPath (the path as the request named it) and returns it:
    // its href, its names, then its properties (EConvertError part-way
    // leaves it listed with its path). None, and nothing listed, for a
    // response without an href or with one whose path climbs above the
    // server's root.
    TResourcePtr AddListedResource(const TZynXMLNode& Response, std::string_view CollectionPath);
    // Bytes the records of the listing under way take, as counted against
    // MaxListingTree together with the reader's tree.
    std::size_t FListingBytes = 0;
    // The listing without the tree: records made as the answer is read, of
    // the listing of CollectionPath.
    void ListStreaming(const std::string& CollectionPath);
    // Empties the tree, the list and the response body after a failure.
    void ForgetListing();
    // Execute with the body going where Choose says once each answer's
    // head is read (no Choose: into ResponseBody).
    using TBodyChoice = std::function<TStream&(const TAnswerHead& Head)>;
    void ExecuteInto(TStream& RequestBody, TStream& ResponseBody, const TBodyChoice& Choose);
    // ExecuteInto without its conversion of an allocation failure: the
    // engine's exchange, its hops and head mirrored into the fields when it
    // ends, however it ends.
    void SendAndRead(TStream& RequestBody, TStream& ResponseBody, const TBodyChoice& Choose);
    // Reads the answer to the request just sent: interim answers, status
    // line, headers and body into ResponseBody. Drops the connection after a
    // failure, a non-HTTP answer or an answer after which the server closes.
    void ReadAnswer(TStream& ResponseBody);
    // Drops an open connection that was made with other settings (host,
    // port, TLS, CA file, trusted fingerprints) than the fields now hold.
    void DropOutdatedConnection();
    // The configured server with Target as the request target.
    TRequestUrl SettingsUrl(std::string Target = "/") const;
    // The engine with the settings as the fields hold them now.
    THttpExchange& Engine();
    // The framing of the last head read into FChunked and FContentLength;
    // with it, the hops, the last URL and whether a redirect led there.
    void MirrorHead();
    void MirrorExchange();
    // The one exchange of COPY and MOVE.
    bool CopyOrMove(TDAVMethod Method, const std::string& Destination, bool Overwrite);
    // Adds the If line for the held locks covering each of Targets (with
    // what lies inside those whose flag is set) and gives the locks sent.
    std::vector<THeldLock>
    SubmitHeldLocks(const std::vector<std::pair<std::string, bool>>& Targets);
    // After a 200 to LOCK of URI: holds the lock the answer grants.
    // SentInfinity: the request carried "Depth: infinity".
    void HoldAnswerLock(const std::string& URI, bool SentInfinity);
    // The value of the answer's header Name (case ignored), trimmed; "" if none.
    std::string AnswerHeader(std::string_view Name) const;
    // After the answer: forgets the locks sent that a 412 says are gone.
    // OtherConditions: the request carried a condition of its own besides.
    void JudgeHeldLocks(const std::vector<THeldLock>& Sent, bool OtherConditions);
    // The upload's entity-tag condition for the PUT target URI, added when
    // FConditionalUpload holds; true when a line was added.
    bool AddUploadCondition(const std::string& URI);
    // After an upload to URI that the server took: the tag its answer gave.
    void RememberUpload(const std::string& URI);
    // Per uploaded path (decoded): what the listing showed when this client
    // replaced it (the tag, or that it showed no such name) and the tag the
    // server answered, so that saving twice in a row asks nothing.
    struct TUploaded {
        bool Listed = false;
        std::string ListedETag;
        std::string NewETag;
    };
    std::map<std::string, TUploaded> FUploaded;

    // The HTTP engine: the connection, the exchanges on it and what they
    // leave between them (Digest state, the exchange log's marks).
    std::unique_ptr<THttpExchange> FEngine;
    // The engine's TCP client.
    TTcpClient* FClient;
    bool FChunked = false;
    std::int64_t FContentLength = 0;
    bool FKeepListingTree = true;
    bool FKeepListingBody = true;
};

} // namespace zyn
