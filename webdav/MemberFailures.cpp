// Reading the per-member failures of a 207 answer to a collection's COPY or MOVE.
#include "webdav/MemberFailures.h"

#include "platform/Errors.h"
#include "platform/Streams.h"
#include "webdav/ElementSearch.h"
#include "webdav/StatusLine.h"
#include "xml/ZynXML.h"

namespace zyn {

// Parses the body into a tree and looks only at the direct children of the multistatus element;
// the results are strings of their own, so they outlive the reader and its tree.
std::vector<TMemberFailure> MemberFailures(std::string_view Body) {
    std::vector<TMemberFailure> out;
    TMemoryStream stream;
    stream.Write(Body);
    // Writing left the position behind the last byte; reading has to begin at the first.
    stream.SetPosition(0);
    TZynXMLReader reader;
    reader.LoadFromStream(stream);
    const TZynXMLNode* multi = reader.FRoot->FindNode("MULTISTATUS", SubstringUpper, 10);
    if (multi == nullptr)
        return out;
    for (const TZynXMLNode* R : multi->FChildren) {
        if (!R->NameContains(":RESPONSE"))
            continue;
        const TZynXMLNode* href = R->FindNode(":HREF", SubstringUpper, 10);
        // Without an href there is no member to name, so the entry is dropped whatever its status.
        if (href == nullptr)
            continue;
        const TZynXMLNode* status = R->FindNode(":STATUS", SubstringUpper, 10);
        const std::string line = status ? status->FValue.str() : std::string();
        // Stays -1 when the status is missing or the conversion throws, which falls outside 200 to
        // 299 and so counts as a failure: 204 is skipped, 423 and -1 are kept.
        int code = -1;
        try {
            code = line.empty() ? -1 : StatusLineCode(line);
        } catch (const EConvertError&) {
            // A status line whose code is no number tells of no success either.
        }
        if (code >= 200 && code <= 299)
            continue;
        out.push_back({href->FValue.str(), line});
    }
    return out;
}

std::string MemberFailuresText(const std::vector<TMemberFailure>& Failures) {
    std::string text;
    for (const TMemberFailure& F : Failures) {
        // The separator goes before each entry but the first, so the text never ends with an added
        // line break.
        if (!text.empty())
            text += '\n';
        text += F.HRef + ": " + (F.Status.empty() ? std::string("no status") : F.Status);
    }
    return text;
}

} // namespace zyn
