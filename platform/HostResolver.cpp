/*
 * Resolves a host name in a way the caller can abandon. ResolveStreamHost first tries the text as
 * a numeric address, then starts RunLookup on a detached thread and polls two descriptors, one for
 * the answer and one for the cancel signal. Both threads hold the same TLookup, whose Lock guards
 * the result. Without a wake descriptor, an eventfd or a thread, LookUpHere does the lookup on the
 * caller's thread, where a cancel cannot interrupt it.
 */
#include "platform/HostResolver.h"

#include "platform/Errors.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <netdb.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace zyn {

void TAddrInfoFree::operator()(addrinfo* List) const {
    if (List != nullptr)
        ::freeaddrinfo(List);
}

namespace {

addrinfo StreamHints(int Flags) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // AI_NUMERICSERV means Service must be a port number such as "443"; a service name fails.
    hints.ai_flags = AI_NUMERICSERV | Flags;
    return hints;
}

std::string Reason(int Rc, int Err) {
    // EAI_SYSTEM only says that the cause is in errno.
    return Rc == EAI_SYSTEM ? std::strerror(Err) : ::gai_strerror(Rc);
}

// One lookup shared by the waiting caller and the helper thread; whoever
// lets go last frees it, and with it the answer nobody took.
struct TLookup {
    std::string Host, Service;
    std::mutex Lock;
    bool Done = false;
    int Rc = 0;
    int Err = 0;
    TAddrInfoList List;
    int DoneFd = -1; // readable once Done

    ~TLookup() {
        // Closed only when both sides have let go, so the helper never writes to a descriptor
        // number already reused.
        if (DoneFd >= 0)
            ::close(DoneFd);
    }
};

void RunLookup(const std::shared_ptr<TLookup>& Job) {
    const addrinfo hints = StreamHints(0);
    addrinfo* list = nullptr;
    const int rc = ::getaddrinfo(Job->Host.c_str(), Job->Service.c_str(), &hints, &list);
    // Saved at once, before another call can change errno.
    const int err = errno;
    std::lock_guard<std::mutex> guard(Job->Lock);
    Job->Rc = rc;
    Job->Err = err;
    Job->List.reset(rc == 0 ? list : nullptr);
    Job->Done = true;
    const std::uint64_t one = 1;
    (void)!::write(Job->DoneFd, &one, sizeof one);
}

TAddrInfoList LookUpHere(const std::string& Host, const std::string& Service,
                         const std::string& Where) {
    const addrinfo hints = StreamHints(0);
    addrinfo* list = nullptr;
    const int rc = ::getaddrinfo(Host.c_str(), Service.c_str(), &hints, &list);
    if (rc != 0)
        throw ESocketError(Reason(rc, errno) + " (" + Where + ")");
    return TAddrInfoList(list);
}

} // namespace

TAddrInfoList ResolveStreamHost(const std::string& Host, const std::string& Service,
                                const std::string& Where, int WakeFd,
                                const std::atomic<bool>& Cancel) {
    // Numeric addresses need no resolver, and so no thread.
    {
        const addrinfo hints = StreamHints(AI_NUMERICHOST);
        addrinfo* list = nullptr;
        if (::getaddrinfo(Host.c_str(), Service.c_str(), &hints, &list) == 0)
            return TAddrInfoList(list);
    }
    if (WakeFd < 0)
        return LookUpHere(Host, Service, Where);

    auto job = std::make_shared<TLookup>();
    job->Host = Host;
    job->Service = Service;
    job->DoneFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (job->DoneFd < 0)
        return LookUpHere(Host, Service, Where);
    try {
        // The lambda copies the pointer, which keeps the lookup alive after a cancelled caller has
        // left.
        std::thread([job] { RunLookup(job); }).detach();
    } catch (const std::system_error&) {
        return LookUpHere(Host, Service, Where); // no thread to be had: wait here
    }
    for (;;) {
        // Tested before each wait, so a cancel set before the call is seen too. The flag has to be
        // set before WakeFd is signalled, or the signal may be drained below as stale.
        if (Cancel.load(std::memory_order_acquire))
            throw ECancelled();
        pollfd p[2] = {{job->DoneFd, POLLIN, 0}, {WakeFd, POLLIN, 0}};
        const int r = ::poll(p, 2, -1);
        if (r < 0 && errno != EINTR)
            throw ESocketError(std::string(std::strerror(errno)) + " (" + Where + ")");
        if (r > 0 && (p[0].revents & POLLIN) != 0)
            break;
        if (r > 0 && (p[1].revents & POLLIN) != 0 && !Cancel.load(std::memory_order_acquire)) {
            // A stale signal from an earlier, already forgotten cancel.
            std::uint64_t count = 0;
            (void)!::read(WakeFd, &count, sizeof count);
        }
    }
    std::lock_guard<std::mutex> guard(job->Lock);
    if (job->Rc != 0)
        throw ESocketError(Reason(job->Rc, job->Err) + " (" + Where + ")");
    // The move leaves the job's list empty, so its last owner does not free the answer again.
    return std::move(job->List);
}

} // namespace zyn
