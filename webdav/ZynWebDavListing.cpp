// The collection listing: one PROPFIND of depth 1 with an allprop body, whose
// 207 answer becomes one resource record per response element.
#include "platform/Errors.h"
#include "platform/HttpDate.h"
#include "platform/PathEncode.h"
#include "webdav/ElementSearch.h"
#include "webdav/HttpExchange.h"
#include "webdav/ZynResManager.h"
#include "xml/XmlLimits.h"

#include <algorithm>
#include <exception>
#include <new>
#include <string>

namespace zyn {

namespace {

constexpr std::string_view AllPropBody = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n"
                                         "<D:propfind xmlns:D=\"DAV:\">\r\n"
                                         "<D:allprop/>\r\n"
                                         "</D:propfind>";
static_assert(AllPropBody.size() == 97);

// A large answer's tree is far bigger than the caches, and the records are
// read from it one response after the other. The reader lays out a response
// element with its subtree and texts in about the next two kilobytes, so
// asking for those bytes a couple of responses ahead lets them arrive while
// the current one is read. A hint only: it never changes what is read.
constexpr int PrefetchAhead = 2;
constexpr int PrefetchBytes = 2048;

void PrefetchResponse(const TZynXMLNode* Response) {
#if defined(__GNUC__) || defined(__clang__)
    const char* at = reinterpret_cast<const char*>(Response);
    for (int offset = 0; offset < PrefetchBytes; offset += 64)
        __builtin_prefetch(at + offset);
#else
    (void)Response;
#endif
}

// The answer's body on its way into the response buffer: every write goes
// on to that buffer, and the reader then reads what has arrived so far, so
// that parsing keeps pace with the network instead of starting after the
// last byte. The tree comes out as a reading of the whole buffer would make
// it. What it does is settled at the first write, by the status of the
// answer whose head was read last (Expect):
// whether the reader reads at all (always with the tree kept, only a 207
// without it) and whether the bytes stay in the buffer or are dropped once
// read (a 207 whose body is not to be kept). Dropped bytes never reach the
// buffer; the body is then taken as written front to back, as an answer's
// body always is.
class TReadingSink final : public TStream {
public:
    TReadingSink(TZynWebDav& Dav, bool KeepTree, bool KeepBody)
        : FTarget(Dav.FResponseBody), FReader(Dav.FReader), FKeepTree(KeepTree),
          FKeepBody(KeepBody) {}

    // The body that arrives next is the one of an answer with Status.
    TStream& Expect(std::int32_t Status) {
        FStatusCode = Status;
        return *this;
    }

    std::int64_t Size() const override { return FDrop ? FWritten : FTarget.Size(); }
    std::int64_t Position() const override { return FDrop ? FWritten : FTarget.Position(); }
    void SetPosition(std::int64_t Pos) override {
        if (!FDrop)
            FTarget.SetPosition(Pos);
    }
    void SetSize(std::int64_t NewSize) override {
        if (FDrop)
            return;
        FTarget.SetSize(NewSize);
        if (NewSize == 0) {
            // The body of a redirect or a challenge, dropped for the next
            // hop's: the reading starts over with the next answer's bytes.
            if (FReadAt > 0) {
                FReader.AbandonAppended();
                FReader.BeginAppended();
                FReadAt = 0;
            }
            // The next answer's status settles anew what is read and kept.
            FStarted = false;
            FInOrder = true;
            return;
        }
        FInOrder = false;
    }
    std::size_t Read(void* Buffer, std::size_t Count) override {
        return FDrop ? 0 : FTarget.Read(Buffer, Count);
    }
    void Write(const void* Buffer, std::size_t Count) override {
        if (!FStarted)
            Start();
        if (FDrop) {
            FWritten += static_cast<std::int64_t>(Count);
            FPending.append(static_cast<const char*>(Buffer), Count);
            if (FPending.size() >= ReadStep) {
                FReader.ReadAppended(FPending.data(), FPending.size());
                FPending.erase(0, FReader.DropAppended());
            }
            return;
        }
        // Only bytes appended at the end can be read as they come.
        FInOrder = FInOrder && FTarget.Position() == FTarget.Size();
        FTarget.Write(Buffer, Count);
        if (FParse && FInOrder && FTarget.Size() - FReadAt >= ReadStep) {
            FReader.ReadAppended(FTarget.Memory(), static_cast<std::size_t>(FTarget.Size()));
            FReadAt = FTarget.Size();
        }
    }
    using TStream::Write;
    const char* Memory() const override { return FDrop ? nullptr : FTarget.Memory(); }
    bool KeptInMemory() const override { return true; }

    // Whether the reader has read the body as it came; false when it did
    // not look at it, or when the body was not written front to back, and
    // the reading must then start over from the whole buffer if wanted.
    bool ReadAlong() const { return FParse && FInOrder; }
    // Reads the rest as the end of the body.
    void End() {
        if (FDrop)
            FReader.EndAppended(FPending.data(), FPending.size());
        else
            FReader.EndAppended(FTarget.Memory(), static_cast<std::size_t>(FTarget.Size()));
    }

private:
    void Start() {
        FStarted = true;
        FParse = FKeepTree || FStatusCode == 207;
        FDrop = !FKeepBody && FStatusCode == 207;
    }
    // Bytes gathered before the reader looks at them: a few network reads.
    static constexpr std::int64_t ReadStep = 64 * 1024;
    TMemoryStream& FTarget;
    TZynXMLReader& FReader;
    std::int32_t FStatusCode = 0;
    const bool FKeepTree, FKeepBody;
    bool FStarted = false, FParse = true, FDrop = false;
    std::int64_t FReadAt = 0;
    bool FInOrder = true;
    // Dropping: the bytes not yet read, and all bytes written.
    std::string FPending;
    std::int64_t FWritten = 0;
};

// The reader's limits for the span of one listing; its own (none) again
// afterwards, for whatever else it reads.
class TListingLimits {
public:
    TListingLimits(TZynXMLReader& Reader, std::int32_t MaxDepth, std::int64_t MaxTree)
        : FReader(Reader), FDepth(Reader.FMaxDepth), FTree(Reader.FMaxTreeBytes) {
        Reader.FMaxDepth = MaxDepth;
        Reader.FMaxTreeBytes = MaxTree > 0 ? MaxTree : 0;
    }
    ~TListingLimits() {
        FReader.FMaxDepth = FDepth;
        FReader.FMaxTreeBytes = FTree;
    }
    TListingLimits(const TListingLimits&) = delete;
    TListingLimits& operator=(const TListingLimits&) = delete;

private:
    TZynXMLReader& FReader;
    std::int64_t FDepth, FTree;
};

std::size_t TextBytes(const std::string& S) {
    // Past the bytes a string holds in itself.
    return S.capacity() > 15 ? S.capacity() + 1 : 0;
}

// About what one listed record takes: the record, its shared owner's
// block, and the texts that do not fit in their strings (the list entry
// is counted with the list).
std::size_t RecordBytes(const TResource& R, const std::string& EntryText) {
    std::size_t n = sizeof(TResource) + 32;
    for (const std::string* s :
         {&EntryText, &R.FHRef, &R.FDisplayName, &R.FContentType, &R.FETag, &R.FStatus, &R.FPath,
          &R.FName, &R.FLockEntry.FOwner, &R.FLockEntry.FLockToken, &R.FLockEntry.FDepth,
          &R.FLockEntry.FTimeout})
        n += TextBytes(*s);
    return n;
}

} // namespace

void TZynWebDav::Refresh() {
    try {
        const TListingLimits limits(FReader, ListingMaxDepth, MaxListingTree);
        ListBasePath();
    } catch (const xml::ETreeLimitError&) {
        // A limit of the listing, not a failure of the exchange: the answer
        // may have been read whole, but its tree and records go, and so does
        // the connection, which may still be sending.
        Disconnect();
        ForgetListing();
        throw;
    } catch (const EMemoryError&) {
        ForgetListing();
        throw;
    } catch (const std::bad_alloc&) {
        ForgetListing();
        throw EMemoryError("Out of memory while reading the listing");
    }
}

void TZynWebDav::ForgetListing() {
    // The tree and the records read so far give their memory back, so that
    // the client goes on with what is left.
    FReader.FRoot->Clear();
    TCustomResourceManager::Refresh();
    FResponseBody.Clear();
    FResponseBody.ShrinkToFit();
}

void TZynWebDav::ListBasePath() {
    TCustomResourceManager::Refresh();
    FListingBytes = 0;
    FReader.FRoot->Clear();
    // The path the listing asks for, against which relative hrefs are read.
    std::string collection = EncodeRequestTarget(FPath);
    PrepareRequest(dmPROPFIND, collection);
    FRequestHeaders.Add("Depth: 1");
    FRequestBody.Write(AllPropBody);
    FContentType = "text/xml; charset=\"utf-8\"";
    // One time zone reading for all the dates of the listing.
    const TLocalOffsetHold offset;
    if (!FKeepListingTree) {
        ListStreaming(collection);
        return;
    }
    // The tree is built whatever the status, so error bodies can be shown
    // too; it is read while the body arrives (see TReadingSink).
    FReader.SetChildSink({}, 0, nullptr);
    FReader.BeginAppended();
    TReadingSink sink(*this, true, FKeepListingBody);
    try {
        ExecuteInto(FRequestBody, sink, [&sink](const TAnswerHead& Head) -> TStream& {
            return sink.Expect(Head.Status);
        });
    } catch (...) {
        FReader.AbandonAppended();
        throw;
    }
    if (sink.ReadAlong() && sink.Size() > 0) {
        sink.End();
    } else {
        FReader.AbandonAppended();
        FResponseBody.SetPosition(0);
        FReader.LoadFromStream(FResponseBody);
    }
    FResponseBody.SetPosition(0);
    // A listing redirected on the same server (a collection typed without
    // its "/") lists where it landed, and its records resolve under that.
    if (FRedirected && FLastUrl.SameOrigin(SettingsUrl())) {
        collection = FLastUrl.Target;
        SetPath(collection);
    }
    if (FStatusCode != 207)
        return;

    const TZynXMLNode* multistatus = FReader.FRoot->FindNode("MULTISTATUS", SubstringUpper, 10);
    if (multistatus == nullptr)
        return;
    const TZynXMLNode* const* responses = multistatus->FChildren.begin();
    const int count = multistatus->FChildren.Count();
    // At most one record per child: the list never grows by copying. Its
    // room counts against the listing's limit from the start.
    FResources.reserve(static_cast<std::size_t>(count));
    FListingBytes = FResources.capacity() * sizeof(TEntry);
    for (int i = 0; i < count; ++i) {
        const TZynXMLNode* response = responses[i];
        if (i + PrefetchAhead < count)
            PrefetchResponse(responses[i + PrefetchAhead]);
        if (response->NameContains(":RESPONSE"))
            AddListedResource(*response, collection);
    }
}

TResourcePtr TZynWebDav::AddListedResource(const TZynXMLNode& Response,
                                           std::string_view CollectionPath) {
    const TZynXMLNode* href = Response.FindNode(":HREF", SubstringUpper, 10);
    if (href == nullptr)
        return nullptr;
    TResourcePtr res = AddResource(href->FValue.str());
    // The names first: a record whose properties fail to load part-way
    // still has the path its href names. An href that names no path inside
    // the server's root gives no record at all.
    if (!res->ResolveNames(FHost, FPath, CollectionPath)) {
        FResources.pop_back();
        return nullptr;
    }
    res->LoadFromResponse(Response);
    FListingBytes += RecordBytes(*res, FResources.back().Text);
    if (MaxListingTree > 0 &&
        FReader.TreeBytes() + FListingBytes > static_cast<std::uint64_t>(MaxListingTree))
        throw xml::ETreeLimitError("Listing larger than " + std::to_string(MaxListingTree) +
                                   " bytes in memory");
    return res;
}

void TZynWebDav::ListStreaming(const std::string& CollectionPath) {
    // Each response element becomes its record as soon as it has been read,
    // and the reader then reuses its storage. An error that the records
    // raise (a length that is no number) is held until the whole answer has
    // been read, so that the exchange ends as it does with the tree kept;
    // the records made before it stay, and no later one is made. A limit of
    // the listing ends it at once, as with the tree kept.
    std::exception_ptr failed;
    FListingBytes = FResources.capacity() * sizeof(TEntry);
    FReader.SetChildSink("MULTISTATUS", 10, [&](const TZynXMLNode& Response) {
        if (failed || FStatusCode != 207 || !Response.NameContains(":RESPONSE"))
            return;
        // The list's room counts against the listing's limit as it grows.
        if (FResources.size() == FResources.capacity()) {
            const std::size_t before = FResources.capacity();
            FResources.reserve(std::max<std::size_t>(64, before * 2));
            FListingBytes += (FResources.capacity() - before) * sizeof(TEntry);
        }
        // A listing redirected on the same server (a collection typed
        // without its "/") resolves its records under where it landed.
        // Names are taken relative to that path, so it is set first.
        // The exchange is still running: the engine knows where it went.
        const TRequestUrl& at = FEngine->LastUrl();
        const bool landed = FEngine->Redirected() && at.SameOrigin(SettingsUrl());
        if (landed)
            SetPath(at.Target);
        try {
            AddListedResource(Response, landed ? at.Target : CollectionPath);
        } catch (const EConvertError&) {
            failed = std::current_exception();
        }
    });
    FReader.BeginAppended();
    TReadingSink sink(*this, false, FKeepListingBody);
    try {
        ExecuteInto(FRequestBody, sink, [&sink](const TAnswerHead& Head) -> TStream& {
            return sink.Expect(Head.Status);
        });
        if (sink.ReadAlong() && sink.Size() > 0) {
            sink.End();
        } else {
            FReader.AbandonAppended();
            if (FStatusCode == 207 && FResponseBody.Size() > 0) {
                // Read again from the first byte, from an empty list.
                TCustomResourceManager::Refresh();
                FListingBytes = FResources.capacity() * sizeof(TEntry);
                failed = nullptr;
                FResponseBody.SetPosition(0);
                FReader.LoadFromStream(FResponseBody);
            }
        }
    } catch (...) {
        // As with the tree kept, a failed exchange lists nothing.
        FReader.AbandonAppended();
        FReader.SetChildSink({}, 0, nullptr);
        FReader.FRoot->Clear();
        TCustomResourceManager::Refresh();
        throw;
    }
    FReader.SetChildSink({}, 0, nullptr);
    if (FRedirected && FLastUrl.SameOrigin(SettingsUrl()))
        SetPath(FLastUrl.Target);
    // What is left of the tree (the declaration, the multistatus element
    // without its responses) is of no use to anyone.
    FReader.FRoot->Clear();
    FResponseBody.SetPosition(0);
    if (failed)
        std::rethrow_exception(failed);
}

} // namespace zyn
