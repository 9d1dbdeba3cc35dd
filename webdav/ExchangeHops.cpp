// The hops of one exchange: the prepared request, then, when the answer asks
// for it, the same request again with Digest credentials or at the place a
// redirect names. Each hop is one request and one answer on the wire; the
// lines of the earlier ones are kept for the window to show.
#include "platform/Authority.h"
#include "platform/Errors.h"
#include "platform/TcpClient.h"
#include "platform/TextUtils.h"
#include "webdav/DAVresources.h"
#include "webdav/HttpExchange.h"

namespace zyn {

namespace {

// The index of the first line after the request line whose header name is
// Name, or -1.
int FindHeader(const TStringList& Lines, std::string_view Name) {
    for (int i = 1; i < Lines.Count(); ++i) {
        const std::string_view line = Lines[i];
        const std::size_t colon = line.find(':');
        if (colon != std::string_view::npos && SameText(TrimView(line.substr(0, colon)), Name))
            return i;
    }
    return -1;
}

std::string HeaderValue(const TStringList& Lines, std::string_view Name) {
    const int at = FindHeader(Lines, Name);
    if (at < 0)
        return {};
    const std::string_view line = Lines[at];
    return std::string(TrimView(line.substr(line.find(':') + 1)));
}

// Sets the line of header Name to Line (after the Host line when it is
// new), or removes it when Line is empty.
void SetHeader(TStringList& Lines, std::string_view Name, std::string Line) {
    const int at = FindHeader(Lines, Name);
    if (at >= 0 && Line.empty())
        Lines.Delete(at);
    else if (at >= 0)
        Lines.Set(at, std::move(Line));
    else if (!Line.empty()) {
        const int host = FindHeader(Lines, "Host");
        Lines.Insert(host >= 0 ? host + 1 : Lines.Count(), std::move(Line));
    }
}

// Bodies larger than this wait until the server's authentication scheme is known.
constexpr std::int64_t SchemeProbeBody = 64 * 1024;

// Empties an answer's body stream for the next hop's answer.
void ForgetBody(TStream& Body) {
    if (Body.Size() > 0)
        Body.SetSize(0);
    Body.SetPosition(0);
}

} // namespace

void THttpExchange::SetHopHead(const std::string& Method, const TRequestUrl& Url,
                               const TRequestUrl& First) {
    // Through a proxy a plain request names the whole URL, and carries the
    // proxy's credentials; a tunnel carries them on its CONNECT instead.
    const bool viaProxy = !Settings.Proxy.Host.empty() && !Url.Secure;
    FRequestHeaders.Set(0, Method + " " + (viaProxy ? OriginText(Url.Host, Url.Port, false) : "") +
                               Url.Target + " HTTP/1.1");
    SetHeader(FRequestHeaders, "Host", "Host: " + AuthorityText(Url.Host, Url.Port, Url.Secure));
    std::string credentials;
    // Credentials never leave the origin of the first request.
    if (!Settings.User.empty() && Url.SameOrigin(First)) {
        if (FDigest.Origin == OriginText(Url.Host, Url.Port, Url.Secure))
            credentials = "Authorization: " +
                          FDigest.Next(Settings.User, Settings.Password, Method, Url.Target);
        else
            credentials =
                "Authorization: Basic " + EncodeText(1, Settings.User + ":" + Settings.Password);
    }
    const std::string proxyCredentials = viaProxy ? ProxyCredentials(Settings.Proxy) : "";
    // Both lines right after the Host line, the server's first, as the
    // prepared request has them.
    SetHeader(FRequestHeaders, "Authorization", "");
    SetHeader(FRequestHeaders, "Proxy-Authorization", "");
    if (!proxyCredentials.empty())
        SetHeader(FRequestHeaders, "Proxy-Authorization",
                  "Proxy-Authorization: " + proxyCredentials);
    SetHeader(FRequestHeaders, "Authorization", std::move(credentials));
}

void THttpExchange::SendThroughProxyOnce(TStream& RequestBody, TStream& ResponseBody,
                                         const TRequestUrl& Url) {
    const bool reused = !FFreshConnection;
    FFreshConnection = false;
    if (Settings.Proxy.Host.empty() || !reused) {
        SendOnce(RequestBody, ResponseBody);
        return;
    }
    // Proxies such as tinyproxy close the connection after each answer
    // without saying so; a request sent into that close before it arrived
    // meets a closed or reset connection and nothing of an answer. It went
    // unread, so it goes once more on a fresh connection.
    try {
        SendOnce(RequestBody, ResponseBody);
    } catch (const ETimeoutError&) {
        throw;
    } catch (const ETlsError&) {
        throw;
    } catch (const ESocketError&) {
        if (FResponseHeaders.Count() != 0 || ResponseBody.Size() != 0)
            throw;
        ConnectTo(Url);
        FFreshConnection = false;
        SendOnce(RequestBody, ResponseBody);
    }
}

void THttpExchange::RunHops(TStream& RequestBody, TStream& ResponseBody) {
    FEarlierHops.clear();
    FRedirected = false;
    const TRequestUrl first = SettingsUrl(std::string(RequestLineTarget(FRequestHeaders[0])));
    TRequestUrl url = first;
    FLastUrl = url;
    std::string method(RequestLineMethod(FRequestHeaders[0]));
    TStream* body = &RequestBody;
    TMemoryStream noBody; // after a 303, which turns the request into a GET
    int redirects = 0;
    bool authRetried = false;
    auto openFor = [&](const TRequestUrl& Url) {
        if (FClient->Connected() && (FClient->IsStale() || !ConnectionServes(Url)))
            FClient->Disconnect();
        if (!FClient->Connected())
            ConnectTo(Url);
    };
    for (int hop = 0;; ++hop) {
        if (hop > 0) {
            ForgetBody(ResponseBody);
            openFor(url);
        }
        SetHopHead(method, url, first);
        const std::string origin = OriginText(url.Host, url.Port, url.Secure);
        const bool credentials = !Settings.User.empty() && url.SameOrigin(first);
        // A large body is not sent only to meet a challenge: while the
        // server's scheme is unknown, a bodiless OPTIONS of the same target
        // learns it first.
        if (credentials && body->Size() > SchemeProbeBody && FSchemeKnown != origin &&
            FDigest.Origin != origin) {
            const TStringList real = FRequestHeaders;
            FRequestHeaders.Set(0, "OPTIONS" + real[0].substr(method.size()));
            SetHeader(FRequestHeaders, "Content-Type", "");
            SetHeader(FRequestHeaders, "Content-Length", "Content-Length: 0");
            TMemoryStream none;
            SendThroughProxyOnce(none, ResponseBody, url);
            FLastUrl = url;
            TDigestChallenge chosen;
            if (FStatusCode == 401 && ChooseDigest(DigestChallenges(FResponseHeaders), chosen)) {
                FDigest = TDigestState{origin, chosen, 0};
            } else if (FStatusCode == 401) {
                return; // the credentials were refused: so would the body be
            } else {
                FSchemeKnown = origin;
            }
            FEarlierHops.push_back({FRequestHeaders, FResponseHeaders});
            ++hop;
            ForgetBody(ResponseBody);
            openFor(url);
            FRequestHeaders = real;
            SetHopHead(method, url, first);
        }
        // Set before the answer is read: a listing read while it arrives
        // resolves its records under the URL that is answering.
        FLastUrl = url;
        SendThroughProxyOnce(*body, ResponseBody, url);
        if (credentials && FStatusCode != 401)
            FSchemeKnown = origin;
        // A plain request that the proxy itself refused: no server answered.
        if (FStatusCode == 407 && !Settings.Proxy.Host.empty() && !url.Secure)
            throw EProtocolError("Proxy refused the request to " + PlaceText(url.Host, url.Port) +
                                 ": 407 " + FStatusText);

        // A Digest challenge to a request of ours: once per hop, with the
        // nonce just offered (a stale one is answered the same way).
        if (FStatusCode == 401 && !authRetried && !Settings.User.empty() && url.SameOrigin(first)) {
            TDigestChallenge chosen;
            if (ChooseDigest(DigestChallenges(FResponseHeaders), chosen)) {
                FDigest = TDigestState{OriginText(url.Host, url.Port, url.Secure), chosen, 0};
                authRetried = true;
                FEarlierHops.push_back({FRequestHeaders, FResponseHeaders});
                continue;
            }
        }
        if (!Settings.FollowRedirects)
            return;
        const std::string next = RedirectMethod(FStatusCode, method);
        const std::string location = HeaderValue(FResponseHeaders, "Location");
        if (next.empty() || location.empty())
            return;
        if (++redirects > MaxRedirects)
            throw EProtocolError("Too many redirects (" + std::to_string(MaxRedirects) + ") from " +
                                 first.Target);
        const TRequestUrl to = ResolveLocation(url, location);
        if (url.Secure && !to.Secure)
            throw EProtocolError("Redirect from https to http refused: " + to.Text());
        for (char c : to.Target)
            if (static_cast<unsigned char>(c) <= ' ')
                throw EProtocolError("Redirect to an unusable location: \"" + location + "\"");
        FEarlierHops.push_back({FRequestHeaders, FResponseHeaders});
        if (next != method) {
            // 303: the body is not sent again, nor its type.
            method = next;
            body = &noBody;
            SetHeader(FRequestHeaders, "Content-Type", "");
            SetHeader(FRequestHeaders, "Content-Length", "Content-Length: 0");
        }
        url = to;
        FRedirected = true;
        authRetried = false;
    }
}

} // namespace zyn
