#pragma once
// ZynResManager: the resource model (manager, resource and lock records) and
// the WebDAV client that fills it over one kept-alive HTTP/1.1 connection.
#include "platform/Export.h"
#include "platform/SmallSet.h"
#include "platform/Streams.h"
#include "platform/StringList.h"
#include "webdav/DAVresources.h"
#include "xml/ZynXML.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zyn {

class TTcpClient;

// Days since 30 December 1899; the fraction is the time of day.
using TDateTime = double;

enum TLockType : std::uint8_t { ltRead = 0, ltWrite = 1, ltNone = 2 };
enum TLockScope : std::uint8_t { lsShared = 0, lsExclusive = 1 };
using TLockScopes = TSmallSet<TLockScope>;

inline constexpr std::array<std::string_view, 3> LockTypeNames = {"read", "write", ""};
inline constexpr std::array<std::string_view, 2> LockScopeNames = {"shared", "exclusive"};

// The lock kinds a server offers for a resource (supportedlock).
class ZYN_API TSupportedLock {
public:
    TLockScopes FWriteScopes{lsShared, lsExclusive};
    TLockScopes FReadScopes{lsShared, lsExclusive};

    // Reads a supportedlock property element.
    void LoadFromSupportedLock(const TZynXMLNode& Node);
};

// The active lock on a resource (lockdiscovery); ltNone when there is none.
class ZYN_API TLockEntry {
public:
    TLockType FLockType = ltNone;
    TLockScope FLockScope = lsShared;
    std::string FOwner;
    std::string FLockToken;
    std::string FDepth;
    std::string FTimeout;

    // Reads the first activelock of a lockdiscovery property element.
    void LoadFromLockDiscovery(const TZynXMLNode& Node);
};

// One entry of a collection listing.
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
    // Derives FPath (server path) and FName (decoded name below BasePath).
    void ResolveNames(std::string_view Host, std::string_view BasePath);
};

using TResourcePtr = std::shared_ptr<TResource>;

ZYN_API bool IsDirectory(const TResource& R);
// The code in FStatus ("HTTP/1.1 200 OK" gives 200), or -1 when FStatus is no
// status line. Raises EConvertError for a status line whose code is no number.
ZYN_API std::int32_t StatusCode(const TResource& R);
ZYN_API std::string StatusText(const TResource& R);
ZYN_API bool IsStatusOK(const TResource& R);

// The parent collection of Path ("/dav/sub/" gives "/dav/"), "/" at the top.
ZYN_API std::string ParentPath(std::string_view Path);
// An ISO 8601 date-time read as UTC into local time; 0 when unreadable.
ZYN_API TDateTime ParseISODate(std::string_view Text);

// The abstract manager of the resources of one store.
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

    virtual std::string GetPath() const { return FPath; }
    virtual void SetPath(const std::string& Value);
    virtual TResourcePtr GetResource(std::int32_t Index) const;
    virtual void SetItemIndex(std::int32_t Value);
    // Empties the list and selects index 0 (the first resource listed next).
    virtual void Refresh();
    virtual bool CreateCollection(const std::string& Name) = 0;
    virtual bool DeleteResource() = 0;
    virtual bool ReservedA() = 0;
    virtual bool ReservedB() = 0;
    virtual bool Download(const std::string& FileName) = 0;
    virtual bool Upload(const std::string& FileName) = 0;
    virtual bool LockResource(const std::string& Owner, TLockType LockType,
                              TLockScope LockScope) = 0;
    virtual bool UnlockResource() = 0;

    TResourcePtr AddResource(const std::string& HRef);
    TResourcePtr Selected() const { return GetResource(FItemIndex); }
    std::int32_t Count() const { return static_cast<std::int32_t>(FResources.size()); }
    std::int32_t ItemIndex() const { return FItemIndex; }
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

    virtual void SetHost(const std::string& Value);
    virtual void SetPassword(const std::string& Value) { FPassword = Value; }
    virtual void SetPort(std::int32_t Value) { FPort = Value; }
    virtual void SetUser(const std::string& Value) { FUser = Value; }
    // Empties the four buffers; the status of the last answer stays.
    virtual void PrepareRequest(TDAVMethod Method, const std::string& URI);
    virtual void Execute(TStream& RequestBody, TStream& ResponseBody) = 0;
    // Stores host, port (decimal text), user and password, then connects.
    virtual bool Open(const std::string& Host, const std::string& Port, const std::string& User,
                      const std::string& Password);
    virtual bool Connect() = 0;
    virtual bool Disconnect() = 0;

    std::string FUser;
    std::string FPassword;
    std::int32_t FPort = 0;
    std::string FHost;
    TMemoryStream FRequestBody;
    TStringList FRequestHeaders;
    TStringList FResponseHeaders;
    TMemoryStream FResponseBody;
    std::string FStatusLine;
    std::int32_t FStatusCode = 0;
    std::string FStatusText;
    std::string FContentType = "text/xml; charset=\"utf-8\"";
};

// The WebDAV client: HTTP/1.1 over one kept-alive TCP connection of its own.
class ZYN_API TZynWebDav : public TRemoteResourceManager {
public:
    TZynWebDav();
    ~TZynWebDav() override;

    void PrepareRequest(TDAVMethod Method, const std::string& URI) override;
    void Execute(TStream& RequestBody, TStream& ResponseBody) override;
    bool Connect() override;
    bool Disconnect() override;

    void Refresh() override;
    bool CreateCollection(const std::string& Name) override;
    bool DeleteResource() override;
    bool ReservedA() override { return true; }
    bool ReservedB() override { return true; }
    bool Download(const std::string& FileName) override;
    bool Upload(const std::string& FileName) override;
    bool LockResource(const std::string& Owner, TLockType LockType, TLockScope LockScope) override;
    bool UnlockResource() override;

    // Raises ESelectionError "Select resource first" when nothing is selected.
    void RequireSelection() const;

    // The TCP client, for its time limits (connect and read).
    TTcpClient& Client() { return *FClient; }

    TZynXMLReader FReader;

protected:
    void ReadStatusLine();
    void ReadResponseHeaders();
    std::int64_t ReadChunkSize();

    // Reads the answer to the request just sent: interim answers, status
    // line, headers and body into ResponseBody. Drops the connection after a
    // failure, a non-HTTP answer or an answer after which the server closes.
    void ReadAnswer(TStream& ResponseBody);

    std::unique_ptr<TTcpClient> FClient;
    bool FChunked = false;
    std::int64_t FContentLength = 0;
    bool FLengthKnown = false; // the answer carried a Content-Length header
    bool FCloseAfter = false;  // the server closes the connection after this answer
    bool FDeflated = false;    // the body is coded with Content-Encoding: deflate
};

} // namespace zyn
