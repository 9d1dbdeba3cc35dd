#pragma once
// Reads a 207 body with the client's XML reader and walks its response
// elements the way the listing does, loading one record per response.
#include "platform/Streams.h"
#include "webdav/ZynResManager.h"
#include "xml/ZynXML.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zyn::test {

class TResponseTree {
public:
    explicit TResponseTree(std::string_view Xml) {
        TMemoryStream body(Xml);
        FReader.LoadFromStream(body);
    }

    const TZynXMLNode& Root() const { return *FReader.FRoot; }

    // The first element of the document (after any declaration).
    const TZynXMLNode* FirstElement() const {
        for (const TZynXMLNode* n : Root().FChildren)
            if (!n->FName.view().starts_with("?"))
                return n;
        return nullptr;
    }

    // The response elements of the multistatus, in document order.
    std::vector<const TZynXMLNode*> Responses() const {
        std::vector<const TZynXMLNode*> out;
        const TZynXMLNode* ms = Root().FindNode("MULTISTATUS", {foSubstring, foUpperCase}, 10);
        if (ms == nullptr)
            return out;
        for (const TZynXMLNode* n : ms->FChildren)
            if (n->NameContains(":RESPONSE"))
                out.push_back(n);
        return out;
    }

    // One record per response with an href: the href, then its properties,
    // then its names, as a listing of BasePath on Host makes them.
    std::vector<std::unique_ptr<TResource>> Load(std::string_view Host = "localhost",
                                                 std::string_view BasePath = "/dav/") const {
        std::vector<std::unique_ptr<TResource>> out;
        for (const TZynXMLNode* response : Responses()) {
            const TZynXMLNode* href = response->FindNode(":HREF", {foSubstring, foUpperCase}, 10);
            if (href == nullptr)
                continue;
            auto r = std::make_unique<TResource>();
            r->FHRef = href->FValue.str();
            r->FListIndex = static_cast<std::int32_t>(out.size());
            r->LoadFromResponse(*response);
            r->ResolveNames(Host, BasePath);
            out.push_back(std::move(r));
        }
        return out;
    }

private:
    TZynXMLReader FReader;
};

} // namespace zyn::test
