// Name resolution that a cancel interrupts: numeric addresses at once, names
// on a helper thread, a cancel ending the wait for a name.
#include "platform/HostResolver.h"
#include "platform/Errors.h"

#include <gtest/gtest.h>

#include <netdb.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace zyn {
namespace {

struct HostResolver : ::testing::Test {
    int Wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    std::atomic<bool> Cancel{false};
    ~HostResolver() override { ::close(Wake); }
    int Families(const TAddrInfoList& List) {
        int n = 0;
        for (const addrinfo* a = List.get(); a != nullptr; a = a->ai_next)
            n += a->ai_family == AF_INET || a->ai_family == AF_INET6;
        return n;
    }
};

TEST_F(HostResolver, ResolvesNumbersAndNames) {
    for (const char* host : {"127.0.0.1", "::1", "localhost"}) {
        SCOPED_TRACE(host);
        const TAddrInfoList list = ResolveStreamHost(host, "80", "where", Wake, Cancel);
        EXPECT_GT(Families(list), 0);
    }
    // Without a wake-up descriptor a name is looked up on the caller's thread.
    EXPECT_GT(Families(ResolveStreamHost("localhost", "80", "where", -1, Cancel)), 0);
}

TEST_F(HostResolver, UnknownNameNamesThePlace) {
    try {
        (void)ResolveStreamHost("nosuch.invalid", "80", "nosuch.invalid:80", Wake, Cancel);
        ADD_FAILURE() << "resolved";
    } catch (const ESocketError& e) {
        EXPECT_NE(std::string(e.what()).find("(nosuch.invalid:80)"), std::string::npos) << e.what();
    }
}

TEST_F(HostResolver, ACancelEndsTheWaitForAName) {
    Cancel = true;
    const std::uint64_t one = 1;
    ASSERT_EQ(::write(Wake, &one, sizeof one), static_cast<ssize_t>(sizeof one));
    EXPECT_THROW((void)ResolveStreamHost("localhost", "80", "where", Wake, Cancel), ECancelled);
    // A number needs no wait, so nothing is there to cancel.
    EXPECT_GT(Families(ResolveStreamHost("127.0.0.1", "80", "where", Wake, Cancel)), 0);
}

} // namespace
} // namespace zyn
