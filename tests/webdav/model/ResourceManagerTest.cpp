// The manager's list, selection and base path, on a manager whose operations
// do nothing (only the shared behaviour is under test here).
#include "webdav/ZynResManager.h"

#include <gtest/gtest.h>

using namespace zyn;

namespace {

// Drives the list, selection and path code of the base class through a subclass whose operations
// do no work. Records enter through AddResource, which gives each its place in the list; the
// selection is an index into that list, so Selected depends on both. Refresh empties the list and
// puts the index back to 0, while records held elsewhere live on.
class TListOnlyManager : public TCustomResourceManager {
public:
    bool CreateCollection(const std::string&) override { return false; }
    bool DeleteResource() override { return false; }
    bool ReservedA() override { return true; }
    bool ReservedB() override { return true; }
    bool Download(const std::string&) override { return false; }
    bool Upload(const std::string&) override { return false; }
    bool LockResource(const std::string&, TLockType, TLockScope) override { return false; }
    bool UnlockResource() override { return false; }
    bool CopyResource(const std::string&, bool) override { return false; }
    bool MoveResource(const std::string&, bool) override { return false; }

    void AddN(int N) {
        for (int i = 0; i < N; ++i)
            AddResource("/dav/r" + std::to_string(i));
    }
};

TEST(ResourceManager, NewManagerIsEmptyAtRoot) {
    TListOnlyManager m;
    EXPECT_EQ(m.GetPath(), "/");
    EXPECT_EQ(m.Count(), 0);
    EXPECT_EQ(m.Selected(), nullptr);
    // Index 0 is reported for an empty list too, so only Selected tells whether there is a record
    // behind it.
    EXPECT_EQ(m.ItemIndex(), 0);
}

TEST(ResourceManager, SetPathNotifiesOnlyOnChangeAndAfterStoring) {
    TListOnlyManager m;
    int calls = 0;
    std::string seen;
    // The handler reads the path back from the sender: had it run before the new value was stored,
    // seen would hold "/".
    m.FOnPathChange = [&](TCustomResourceManager& sender) {
        ++calls;
        seen = sender.GetPath();
    };
    m.SetPath("/");
    EXPECT_EQ(calls, 0);
    m.SetPath("/dav/");
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen, "/dav/");
    m.SetPath("/dav/");
    EXPECT_EQ(calls, 1);
    m.SetPath("/DAV/"); // letter case counts
    EXPECT_EQ(calls, 2);
}

TEST(ResourceManager, GetResourceOutsideTheListIsNone) {
    TListOnlyManager m;
    m.AddN(2);
    EXPECT_EQ(m.GetResource(-1), nullptr);
    EXPECT_EQ(m.GetResource(2), nullptr);
    EXPECT_NE(m.GetResource(1), nullptr);
}

TEST(ResourceManager, SetItemIndexIgnoresValuesOutsideTheList) {
    TListOnlyManager m;
    m.SetItemIndex(0);
    EXPECT_EQ(m.Selected(), nullptr); // empty list: nothing to select
    m.AddN(3);
    m.SetItemIndex(1);
    // 3 is the count, one past the last valid index. A refused value leaves the earlier selection
    // of 1 in place instead of clamping or clearing it.
    for (int bad : {3, -1, 100}) {
        m.SetItemIndex(bad);
        EXPECT_EQ(m.ItemIndex(), 1) << bad;
    }
    m.SetItemIndex(2);
    EXPECT_EQ(m.Selected()->FHRef, "/dav/r2");
}

TEST(ResourceManager, RefreshEmptiesTheListButKeepsRecordsAliveForHolders) {
    TListOnlyManager m;
    m.AddN(5);
    m.SetItemIndex(4);
    std::vector<TResourcePtr> held;
    for (int i = 0; i < 5; ++i)
        held.push_back(m.GetResource(i));
    m.Refresh();
    EXPECT_EQ(m.Count(), 0);
    EXPECT_EQ(m.ItemIndex(), 0);
    EXPECT_EQ(m.Selected(), nullptr);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(held[static_cast<size_t>(i)]->FHRef, "/dav/r" + std::to_string(i));
    // The first resource of the next listing is the selection without any call.
    m.AddN(3);
    EXPECT_EQ(m.Selected(), m.GetResource(0));
}

TEST(ResourceManager, AddResourceKeepsDuplicatesAndIndices) {
    TListOnlyManager m;
    auto first = m.AddResource("/dav/x");
    // The href is no key: adding it again makes a second record at index 1 and leaves the first
    // one alone.
    auto second = m.AddResource("/dav/x");
    EXPECT_EQ(m.Count(), 2);
    EXPECT_EQ(first->FListIndex, 0);
    EXPECT_EQ(second->FListIndex, 1);
    EXPECT_EQ(m.GetResource(0), first);
    EXPECT_EQ(m.Resources()[1].Text, "/dav/x");
}

} // namespace
