// A listing when memory runs out: every allocation of one listing is failed
// in turn, and each time the listing ends with the class family's error,
// keeps no records or body, and the next listing of the same client works.
#include "FailingAllocation.h"

#include "platform/Errors.h"
#include "tests/webdav/operations/WireFixture.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <typeinfo>

using namespace zyn;
using namespace zyn::test;

namespace {

const std::string ListingError = "Out of memory while reading the listing";
const std::string ExchangeError = "Out of memory during the exchange";

struct TOutcome {
    bool Failed = false; // the allocation to fail came
    std::string Error;   // the text of the error raised, "" for none
};

// A listing of Dav's path with its FailAt-th allocation failing.
TOutcome ListFailing(TZynWebDav& Dav, long FailAt) {
    TOutcome outcome;
    TFailingAllocation hook(FailAt);
    try {
        Dav.Refresh();
    } catch (const EMemoryError& e) {
        outcome.Error = e.what();
    } catch (const std::exception& e) {
        outcome.Error = std::string(typeid(e).name()) + ": " + e.what();
    }
    outcome.Failed = hook.Failed();
    return outcome;
}

void ExpectSmallListing(const TZynWebDav& Dav) {
    ASSERT_EQ(Dav.Count(), 3);
    EXPECT_EQ(Dav.GetResource(0)->FName, ".");
    EXPECT_EQ(Dav.GetResource(1)->FName, "sub");
    EXPECT_EQ(Dav.GetResource(2)->FName, "a b.txt");
    EXPECT_EQ(Dav.GetResource(2)->FContentLength, 5);
}

TEST(ListingAllocation, EachFailedAllocationGivesTheErrorAndLeavesNoHalfListing) {
    struct TMode {
        const char* Name;
        bool KeepTree;
    };
    for (const TMode mode : {TMode{"tree kept", true}, TMode{"lean", false}}) {
        SCOPED_TRACE(mode.Name);
        std::set<std::string> errors;
        long failAt = 1;
        // Bounded: a listing this small makes far fewer allocations.
        for (; failAt < 10000; ++failAt) {
            SCOPED_TRACE("allocation " + std::to_string(failAt));
            TScriptedServer server(
                {Answer(SmallListing()), Answer(SmallListing()), Answer(SmallListing())});
            TWireClient c(server);
            c.Dav.SetKeepListingTree(mode.KeepTree);
            // Listed once, so that the failing listing runs on an open
            // connection as a listing in a session does.
            c.Dav.Refresh();
            const TOutcome outcome = ListFailing(c.Dav, failAt);
            if (!outcome.Failed) {
                EXPECT_EQ(outcome.Error, "");
                ExpectSmallListing(c.Dav);
                break;
            }
            EXPECT_TRUE(outcome.Error == ListingError || outcome.Error == ExchangeError)
                << outcome.Error;
            errors.insert(outcome.Error);
            EXPECT_EQ(c.Dav.Count(), 0);
            EXPECT_EQ(c.Dav.FResponseBody.Size(), 0);
            c.Dav.Refresh();
            ExpectSmallListing(c.Dav);
        }
        EXPECT_GT(failAt, 10) << "the hook counted too few allocations";
        EXPECT_LT(failAt, 10000);
        // Some failures come after the exchange, in the listing's own part.
        EXPECT_EQ(errors.count(ListingError), 1u);
    }
}

} // namespace
