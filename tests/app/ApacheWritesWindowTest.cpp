// The window's writes against Apache mod_dav: a locked file saved and
// unlocked, a rename onto an existing name refused and then replaced, and a
// copy into a collection, with "Auto refresh" listing after each.
#include "WindowFixture.h"

#include "tests/support/DavServer.h"
#include "tests/support/TestKit.h"

#include <QAction>
#include <QCheckBox>
#include <QPushButton>

#include <filesystem>

namespace zyn::test {
namespace {

namespace fs = std::filesystem;

TEST(ApacheWrites, LockSaveUnlockRenameAndCopy) {
    if (!DavServer::Available(ServerKind::Apache))
        GTEST_SKIP() << "Apache is not installed (scripts/setup.sh installs it)";
    TempDir seed, local;
    fs::create_directory(seed.File("docs"));
    WriteFile(seed.File("a b.txt"), "first\n");
    WriteFile(seed.File("B.txt"), "bee\n");
    DavServerOptions options;
    options.SeedDir = seed.Path();
    DavServer server(options);
    const std::string data = server.DataDir();
    // Modified an hour ago, so that Apache's entity tags are strong ones.
    for (const auto& E : fs::recursive_directory_iterator(data))
        fs::last_write_time(E.path(), fs::file_time_type::clock::now() - std::chrono::hours(1));
    TFakeDialogs dialogs;
    auto w = ShowWindow(dialogs);
    SetFields(*w, "127.0.0.1", server.Port(), "/dav/");
    w->cbAutoRefresh->setChecked(true);
    Click(w->btnGo);
    ASSERT_EQ(RowCount(*w), 4);
    auto choose = [&](const char* Name) { ClickRow(*w, RowNamed(*w, Name)); };

    choose("a b.txt");
    Click(w->btnLOCK);
    EXPECT_EQ(w->Dav().FHeldLocks.Locks().size(), 1u);
    WriteFile(local.File("a b.txt"), "saved while locked\n");
    dialogs.OpenAnswers.push_back(QString::fromStdString(local.File("a b.txt")));
    Click(w->btnUpload);
    EXPECT_EQ(ReadFile(data + "/a b.txt"), "saved while locked\n");
    choose("a b.txt");
    Click(w->btnUNLOCK);
    EXPECT_TRUE(w->Dav().FHeldLocks.Empty());

    choose("a b.txt");
    dialogs.InputAnswers = {QStringLiteral("B.txt"), QStringLiteral("B.txt")};
    dialogs.ConfirmAnswers = {false, true};
    w->actRename->trigger();
    EXPECT_EQ(ReadFile(data + "/B.txt"), "bee\n");
    choose("a b.txt");
    w->actRename->trigger();
    EXPECT_EQ(dialogs.Confirms.size(), 2u);
    EXPECT_FALSE(fs::exists(data + "/a b.txt"));
    EXPECT_EQ(ReadFile(data + "/B.txt"), "saved while locked\n");

    choose("B.txt");
    dialogs.InputAnswers = {QStringLiteral("docs/")};
    w->actCopyTo->trigger();
    EXPECT_EQ(ReadFile(data + "/docs/B.txt"), "saved while locked\n");
    EXPECT_EQ(Names(*w), (std::vector<QString>{".", "docs", "B.txt"}));
    EXPECT_TRUE(dialogs.Errors.empty()) << dialogs.Errors[0].Text.toStdString();
}

} // namespace
} // namespace zyn::test
