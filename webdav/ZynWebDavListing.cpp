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
    for (const TZynXMLNode* response : multistatus->FChildren) {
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
