/*
 * Keeps a bounded in-memory list of HTTP exchange records and masks credentials in header lines.
 * Add numbers a record, links it to its chain, appends it and trims from the front, so the deque
 * stays in rising Serial order, which Since relies on. The records, their byte total and the next
 * serial share one mutex, and readers get copies made under it. The header lookups and the masking
 * functions split lines with the same helper.
 */
#include "webdav/ExchangeLog.h"

#include "platform/Authority.h"
#include "platform/TextUtils.h"
#include "webdav/StatusLine.h"

#include <algorithm>

namespace zyn {

namespace {

constexpr std::string_view Mask = "********";

// The header's name when Line is a header line ("Name: value"), else "".
std::string_view HeaderName(std::string_view Line) {
    const std::size_t colon = Line.find(':');
    return colon == std::string_view::npos ? std::string_view() : TrimView(Line.substr(0, colon));
}

bool IsCredentialsHeader(std::string_view Name) {
    return SameText(Name, "Authorization") || SameText(Name, "Proxy-Authorization");
}

// The first match wins, and a header with an empty value gives the same "" as a missing one.
std::string HeaderValue(const std::vector<std::string>& Lines, std::string_view Name) {
    // The first line is the request or status line, never a header.
    for (std::size_t i = 1; i < Lines.size(); ++i) {
        const std::string_view line = Lines[i];
        if (SameText(HeaderName(line), Name))
            return std::string(TrimView(line.substr(line.find(':') + 1)));
    }
    return "";
}

} // namespace

std::string MaskedCredentials(std::string_view Line) {
    const std::string_view name = HeaderName(Line);
    if (name.empty() || !IsCredentialsHeader(name))
        return std::string(Line);
    // A colon is certain here, since HeaderName gave a name.
    const std::size_t colon = Line.find(':');
    const std::string_view value = TrimView(Line.substr(colon + 1));
    // Without a space the scheme is the whole value, so the size test below fails and all of it is
    // masked: "Authorization: abc" becomes "Authorization: ********", while "Authorization: Basic
    // abc" keeps "Basic".
    const std::string_view scheme = value.substr(0, value.find(' '));
    std::string out(Line.substr(0, colon + 1));
    out += ' ';
    if (!scheme.empty() && scheme.size() < value.size()) {
        out += scheme;
        out += ' ';
    }
    out += Mask;
    return out;
}

bool IsMaskedCredentials(std::string_view Line) {
    const std::string_view name = HeaderName(Line);
    if (name.empty() || !IsCredentialsHeader(name))
        return false;
    const std::string_view value = TrimView(Line.substr(Line.find(':') + 1));
    // At most one space is allowed, and it must stand right before the mask: "Basic ********" and
    // a bare mask pass, "Basic x ********" does not.
    return value.size() >= Mask.size() && value.substr(value.size() - Mask.size()) == Mask &&
           value.find(' ') == value.rfind(' ') &&
           (value.size() == Mask.size() || value[value.size() - Mask.size() - 1] == ' ');
}

std::string TExchangeRecord::Url() const {
    // Through a proxy the request line names the whole URL already.
    if (Target.rfind("http://", 0) == 0 || Target.rfind("https://", 0) == 0)
        return Target;
    return OriginText(Host, Port, Secure) + Target;
}

std::string TExchangeRecord::StatusText() const {
    return ResponseHead.empty() ? std::string() : StatusLineText(ResponseHead.front());
}

std::string TExchangeRecord::RequestHeader(std::string_view Name) const {
    return HeaderValue(RequestHead, Name);
}

std::string TExchangeRecord::ResponseHeader(std::string_view Name) const {
    return HeaderValue(ResponseHead, Name);
}

// Counts string lengths, not capacities, so moving a record into the deque leaves its figure
// unchanged and Trim subtracts exactly what Add added.
std::size_t TExchangeRecord::Footprint() const {
    std::size_t n = sizeof(*this) + Method.size() + Target.size() + Host.size() + User.size() +
                    Password.size() + RequestBodyStart.size() + ResponseBodyStart.size() +
                    TlsVersion.size() + TlsCipher.size() + PeerFingerprint.size() + Error.size();
    for (const auto& l : RequestHead)
        n += l.size() + sizeof(l);
    for (const auto& l : ResponseHead)
        n += l.size() + sizeof(l);
    return n;
}

std::uint64_t TExchangeLog::Add(TExchangeRecord R) {
    std::uint64_t serial = 0;
    {
        const std::lock_guard<std::mutex> lock(FLock);
        serial = FNextSerial++;
        R.Serial = serial;
        // A later hop takes the chain of the newest record, so the hops of a chain must be added
        // one after another: serial 7 with Hop 0 gets chain 7, then serial 8 with Hop 1 gets 7
        // too.
        R.Chain = R.Hop > 0 && !FRecords.empty() ? FRecords.back().Chain : serial;
        // Must come before the move, which empties R's strings.
        FBytes += R.Footprint();
        FRecords.push_back(std::move(R));
        Trim();
    }
    // The lock is released by now, so the callback can call Find or Since without deadlocking.
    if (FOnAdd)
        FOnAdd(serial);
    return serial;
}

// The caller must hold FLock.
void TExchangeLog::Trim() {
    // The last record stays even when it alone exceeds MaxBytes, and a MaxRecords of 0 acts as 1.
    while (FRecords.size() > 1 &&
           (FRecords.size() > std::max<std::size_t>(MaxRecords, 1) || FBytes > MaxBytes)) {
        FBytes -= FRecords.front().Footprint();
        FRecords.pop_front();
    }
}

// FNextSerial is kept, so serials go on rising and a reader's last seen Serial still works with
// Since.
void TExchangeLog::Clear() {
    const std::lock_guard<std::mutex> lock(FLock);
    FRecords.clear();
    FBytes = 0;
}

std::vector<TExchangeRecord> TExchangeLog::Records() const {
    const std::lock_guard<std::mutex> lock(FLock);
    return {FRecords.begin(), FRecords.end()};
}

std::vector<TExchangeRecord> TExchangeLog::Since(std::uint64_t After) const {
    const std::lock_guard<std::mutex> lock(FLock);
    auto first = std::find_if(FRecords.begin(), FRecords.end(),
                              [After](const TExchangeRecord& R) { return R.Serial > After; });
    return {first, FRecords.end()};
}

bool TExchangeLog::Find(std::uint64_t Serial, TExchangeRecord& Out) const {
    const std::lock_guard<std::mutex> lock(FLock);
    for (const auto& r : FRecords)
        if (r.Serial == Serial) {
            // Out is written only on a match.
            Out = r;
            return true;
        }
    return false;
}

std::size_t TExchangeLog::Count() const {
    const std::lock_guard<std::mutex> lock(FLock);
    return FRecords.size();
}

std::uint64_t TExchangeLog::FirstSerial() const {
    const std::lock_guard<std::mutex> lock(FLock);
    return FRecords.empty() ? 0 : FRecords.front().Serial;
}

std::uint64_t TExchangeLog::LastSerial() const {
    const std::lock_guard<std::mutex> lock(FLock);
    // Gives 0 before the first Add, and is unaffected by Clear or trimming.
    return FNextSerial - 1;
}

} // namespace zyn
