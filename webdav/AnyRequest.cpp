// One request of any method, with the caller's own header lines: what the
// window's history sends again after the user has edited a past exchange.
#include "platform/Errors.h"
#include "platform/TextUtils.h"
#include "webdav/ExchangeLog.h"
#include "webdav/ZynResManager.h"

#include <string_view>

namespace zyn {

namespace {

// The characters of an HTTP token (a method name).
bool IsTokenChar(char C) {
    if ((C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || (C >= '0' && C <= '9'))
        return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(C) != std::string_view::npos;
}

void RefuseBadRequestLine(const std::string& Method, const std::string& Target) {
    if (Method.empty())
        throw ERequestError("No method given");
    for (char c : Method)
        if (!IsTokenChar(c))
            throw ERequestError("Method \"" + Method + "\" is no HTTP method name");
    if (Target.empty())
        throw ERequestError("No request target given");
    for (char c : Target)
        if (static_cast<unsigned char>(c) <= ' ' || c == '\x7f')
            throw ERequestError("Request target \"" + Target +
                                "\" holds a blank or a control byte; encode it (%20)");
}

bool IsHeader(std::string_view Line, std::string_view Name) {
    const std::size_t colon = Line.find(':');
    return colon != std::string_view::npos && SameText(TrimView(Line.substr(0, colon)), Name);
}

// Puts Value back into Target however the exchange ends.
template <class T> class TRestore {
public:
    TRestore(T& Target, T Value) : FTarget(Target), FSaved(std::move(Target)) {
        FTarget = std::move(Value);
    }
    ~TRestore() { FTarget = std::move(FSaved); }
    TRestore(const TRestore&) = delete;
    TRestore& operator=(const TRestore&) = delete;

private:
    T& FTarget;
    T FSaved;
};

} // namespace

void TZynWebDav::SendRequest(const std::string& Method, const std::string& Target,
                             const std::vector<std::string>& HeaderLines, const std::string& Body) {
    RefuseBadRequestLine(Method, Target);
    // The client's own request for this target, for its credentials line.
    PrepareRequest(dmGET, Target);
    std::vector<std::string> own = FRequestHeaders.Lines();
    FRequestHeaders.Clear();
    FRequestHeaders.Add(Method + " " + Target + " HTTP/1.1");
    std::string contentType = FContentType;
    // HTTP/1.1 wants a Host line: the client's own when the caller gives none.
    bool hasHost = false;
    for (const std::string& line : HeaderLines)
        hasHost = hasHost || IsHeader(line, "Host");
    if (!hasHost)
        for (const std::string& mine : own)
            if (IsHeader(mine, "Host"))
                FRequestHeaders.Add(mine);
    for (const std::string& line : HeaderLines) {
        if (IsHeader(line, "Content-Length"))
            continue; // counted from the body
        if (IsHeader(line, "Content-Type") && !Body.empty()) {
            contentType = std::string(TrimView(std::string_view(line).substr(line.find(':') + 1)));
            continue;
        }
        if (IsMaskedCredentials(line)) {
            // The masked line stands for the credentials the client holds.
            const std::string name = line.substr(0, line.find(':'));
            for (const std::string& mine : own)
                if (IsHeader(mine, name)) {
                    FRequestHeaders.Add(mine);
                    break;
                }
            continue;
        }
        FRequestHeaders.Add(line);
    }
    FRequestBody.Write(Body.data(), Body.size());
    // The lines say what they mean: no Depth line follows the selection.
    const TRestore<std::int32_t> noSelection(FItemIndex, -1);
    const TRestore<std::string> type(FContentType, contentType);
    Execute(FRequestBody, FResponseBody);
}

} // namespace zyn
