#pragma once
// Name resolution that a cancel can interrupt: the system's resolver cannot
// be stopped once called, so a host name is looked up on a helper thread
// while the caller waits for the answer or for the cancel signal.

#include <atomic>
#include <memory>
#include <string>

struct addrinfo;

namespace zyn {

struct TAddrInfoFree {
    void operator()(addrinfo* List) const;
};
using TAddrInfoList = std::unique_ptr<addrinfo, TAddrInfoFree>;

// The stream-socket addresses (IPv4 and IPv6) of Host at port Service. A
// numeric address is read at once, on the caller's thread. For a name the
// caller waits until it is resolved or until WakeFd turns readable while
// Cancel is set; then it raises ECancelled at once, and the helper thread
// left behind frees its own answer when the resolver returns. WakeFd may be
// -1 (no cancel). Other failures raise ESocketError "<reason> (Where)".
TAddrInfoList ResolveStreamHost(const std::string& Host, const std::string& Service,
                                const std::string& Where, int WakeFd,
                                const std::atomic<bool>& Cancel);

} // namespace zyn
