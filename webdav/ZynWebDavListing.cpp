// The collection listing: one PROPFIND of depth 1 with an allprop body, whose
// 207 answer becomes one resource record per response element.
#include "webdav/ZynResManager.h"

namespace zyn {

namespace {

constexpr std::string_view AllPropBody = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n"
                                         "<D:propfind xmlns:D=\"DAV:\">\r\n"
                                         "<D:allprop/>\r\n"
                                         "</D:propfind>";
static_assert(AllPropBody.size() == 97);

constexpr TFindOptions SubstringUpper{foSubstring, foUpperCase};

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

} // namespace

void TZynWebDav::Refresh() {
    TCustomResourceManager::Refresh();
    FReader.FRoot->Clear();
    PrepareRequest(dmPROPFIND, FPath);
    FRequestHeaders.Add("Depth: 1");
    FRequestBody.Write(AllPropBody);
    FContentType = "text/xml; charset=\"utf-8\"";
    Execute(FRequestBody, FResponseBody);

    // The tree is built whatever the status, so error bodies can be shown too.
    FReader.LoadFromStream(FResponseBody);
    FResponseBody.SetPosition(0);
    if (FStatusCode != 207)
        return;

    const TZynXMLNode* multistatus = FReader.FRoot->FindNode("MULTISTATUS", SubstringUpper, 10);
    if (multistatus == nullptr)
        return;
    const TZynXMLNode* const* responses = multistatus->FChildren.begin();
    const int count = multistatus->FChildren.Count();
    for (int i = 0; i < count; ++i) {
        const TZynXMLNode* response = responses[i];
        if (i + PrefetchAhead < count)
            PrefetchResponse(responses[i + PrefetchAhead]);
        if (!response->NameContains(":RESPONSE"))
            continue;
        const TZynXMLNode* href = response->FindNode(":HREF", SubstringUpper, 10);
        if (href == nullptr)
            continue;
        TResourcePtr res = AddResource(href->FValue.str());
        res->LoadFromResponse(*response);
        res->ResolveNames(FHost, FPath);
    }
}

} // namespace zyn
