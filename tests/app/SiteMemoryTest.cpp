// What the program keeps between runs, in a temporary settings folder: the
// last fields, the window's size and column widths, the recent sites (order,
// cap, choosing one, forgetting one), no password in any file, nothing at
// all with --no-settings, and the box that says why no password is kept.
#include "MemoryFixture.h"

#include "app/SiteSettings.h"
#include "app/WindowState.h"
#include "tests/support/ScriptedServer.h"

#include <QAction>
#include <QCheckBox>
#include <QHeaderView>
#include <QPushButton>
#include <QSplitter>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace zyn::test {
namespace {

TSite MakeSite(bool Secure, const char* Host, const char* Port, const char* Path,
               const char* User) {
    TSite site;
    site.Secure = Secure;
    site.Host = QString::fromUtf8(Host);
    site.Port = QString::fromUtf8(Port);
    site.Path = QString::fromUtf8(Path);
    site.User = QString::fromUtf8(User);
    return site;
}

TEST(SiteSettings, KeyAndTextNameTheSiteAsAUrlDoes) {
    struct TCase {
        TSite Site;
        const char *Key, *Text;
    };
    const TCase cases[] = {
        {MakeSite(false, "localhost", "80", "/dav/", ""), "http://localhost:80",
         "http://localhost:80/dav/"},
        {MakeSite(true, "::1", "8443", "/f/", "alice"), "https://alice@[::1]:8443",
         "https://alice@[::1]:8443/f/"},
        {MakeSite(true, "dav.example.org", "443", "/", "a@b c"),
         "https://a%40b%20c@dav.example.org:443", "https://a%40b%20c@dav.example.org:443/"},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(c.Site.Key(), QString::fromUtf8(c.Key));
        EXPECT_EQ(c.Site.Text(), QString::fromUtf8(c.Text));
    }
    // The path is no part of the key: one entry per server and user.
    EXPECT_EQ(MakeSite(false, "h", "80", "/a/", "u").Key(),
              MakeSite(false, "h", "80", "/b/", "u").Key());
    EXPECT_NE(MakeSite(false, "h", "80", "/", "u").Key(),
              MakeSite(true, "h", "80", "/", "u").Key());
}

TEST(SiteSettings, RecentSitesAreMostRecentFirstOncePerKeyAndAtMostTwenty) {
    TempDir dir;
    {
        auto settings = SettingsIn(dir);
        TSiteSettings sites(*settings);
        EXPECT_TRUE(sites.Recent().empty());
        EXPECT_FALSE(sites.Last());
        for (int i = 1; i <= 25; ++i)
            sites.Remember(
                MakeSite(false, "h", QByteArray::number(8000 + i).constData(), "/", "u"));
        // Again, with another path: it moves to the front with the new path.
        sites.Remember(MakeSite(false, "h", "8010", "/later/", "u"));
        TSite last = MakeSite(true, "dav.example.org", "443", "/x/", "bob");
        last.PasswordKept = true;
        sites.SetLast(last);
    }
    auto settings = SettingsIn(dir); // read back from the file
    TSiteSettings sites(*settings);
    const std::vector<TSite> recent = sites.Recent();
    ASSERT_EQ(recent.size(), 20u);
    EXPECT_EQ(recent[0].Port, "8010");
    EXPECT_EQ(recent[0].Path, "/later/");
    EXPECT_EQ(recent[1].Port, "8025");
    EXPECT_EQ(recent[19].Port, "8006"); // 8001 to 8005 fell off the end
    ASSERT_TRUE(sites.Last());
    EXPECT_EQ(sites.Last()->Text(), "https://bob@dav.example.org:443/x/");
    EXPECT_TRUE(sites.Last()->PasswordKept);

    sites.Forget(recent[1].Key());
    ASSERT_EQ(sites.Recent().size(), 19u);
    EXPECT_EQ(sites.Recent()[1].Port, "8024");
    EXPECT_FALSE(sites.Find(recent[1].Key()));
}

// Splitters and tables are kept by object name, whatever the window holds:
// one with fewer columns than were saved keeps the widths of those it has.
TEST(WindowState, SplittersAndColumnsAreKeptByName) {
    TempDir dir;
    auto build = [](int Columns) {
        auto window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        auto* split = new QSplitter(Qt::Horizontal);
        split->setObjectName("splPanes");
        split->addWidget(new QWidget);
        split->addWidget(new QWidget);
        auto* table = new QTreeView;
        table->setObjectName("trHistory");
        table->setModel(new QStandardItemModel(1, Columns, table));
        split->addWidget(table);
        layout->addWidget(split);
        window->resize(600, 300);
        window->show();
        return window;
    };
    QList<int> sizes;
    {
        auto window = build(3);
        auto* split = window->findChild<QSplitter*>("splPanes");
        split->setSizes({100, 200, 300});
        sizes = split->sizes();
        window->findChild<QTreeView*>("trHistory")->header()->resizeSection(0, 77);
        auto settings = SettingsIn(dir);
        SaveWindowState(*settings, *window);
    }
    auto window = build(2);
    auto settings = SettingsIn(dir);
    EXPECT_TRUE(RestoreWindowState(*settings, *window));
    EXPECT_EQ(window->findChild<QSplitter*>("splPanes")->sizes(), sizes);
    QHeaderView* header = window->findChild<QTreeView*>("trHistory")->header();
    EXPECT_EQ(header->count(), 2);
    EXPECT_EQ(header->sectionSize(0), 77);
}

TEST(SiteMemory, FieldsWindowSizeAndColumnsComeBackInTheNextRunWithoutThePassword) {
    TempDir dir;
    TScriptedServer server({Answer(ListingAnswer())});
    const QString port = QString::number(server.Port());
    {
        TFakeDialogs dialogs;
        TRemembering w = OpenRemembering(dialogs, &dir);
        SetFields(*w.Window, "127.0.0.1", server.Port(), "/dav/", "alice", "pw-not-in-files");
        Click(w->btnGo);
        ASSERT_EQ(RowCount(*w.Window), 1);
        w->resize(720, 560);
        w->tr->header()->resizeSection(0, 187);
        w.Close();
    }
    // The password is in no file, in no form.
    EXPECT_TRUE(FilesHolding(dir, "pw-not-in-files").empty());
    EXPECT_TRUE(FilesHolding(dir, QByteArray("pw-not-in-files").toBase64()).empty());

    TFakeDialogs dialogs;
    TRemembering w = OpenRemembering(dialogs, &dir);
    EXPECT_EQ(w->edHost->currentText(), "127.0.0.1");
    EXPECT_EQ(w->edPort->text(), port);
    EXPECT_EQ(w->edPath->text(), "/dav/");
    EXPECT_EQ(w->edUser->text(), "alice");
    EXPECT_TRUE(w->edPwd->text().isEmpty());
    EXPECT_FALSE(w->cbTLS->isChecked());
    EXPECT_EQ(w->size(), QSize(720, 560));
    EXPECT_EQ(w->tr->header()->sectionSize(0), 187);
    // The recent site first in the host box's list, the window's own entries after it.
    ASSERT_EQ(w->edHost->count(), 4);
    EXPECT_EQ(w->edHost->itemText(0), "http://alice@127.0.0.1:" + port + "/dav/");
    EXPECT_EQ(w->edHost->itemText(1), "localhost");
}

TEST(SiteMemory, ChoosingARecentSiteFillsTheFieldsAndForgettingRemovesIt) {
    TempDir dir;
    {
        auto settings = SettingsIn(dir);
        TSiteSettings sites(*settings);
        sites.Remember(MakeSite(false, "127.0.0.1", "8080", "/dav/", "bob"));
        sites.Remember(MakeSite(true, "dav.example.org", "8443", "/files/", "alice"));
    }
    TFakeDialogs dialogs;
    TRemembering w = OpenRemembering(dialogs, &dir);
    ASSERT_EQ(w->edHost->count(), 5);
    EXPECT_EQ(w->edHost->itemText(0), "https://alice@dav.example.org:8443/files/");

    ChooseHostEntry(*w.Window, 1);
    EXPECT_EQ(w->edHost->currentText(), "127.0.0.1");
    EXPECT_EQ(w->edPort->text(), "8080");
    EXPECT_EQ(w->edPath->text(), "/dav/");
    EXPECT_EQ(w->edUser->text(), "bob");
    EXPECT_FALSE(w->cbTLS->isChecked());

    ChooseHostEntry(*w.Window, 0);
    EXPECT_EQ(w->edHost->currentText(), "dav.example.org");
    EXPECT_TRUE(w->cbTLS->isChecked());
    EXPECT_EQ(w->edPort->text(), "8443"); // the TLS box's port rule left it alone
    EXPECT_EQ(w->edPath->text(), "/files/");
    EXPECT_EQ(w->edUser->text(), "alice");

    // The menu entry forgets the site in the fields, in the list and in the file.
    w.Memory->actForgetSite->trigger();
    ASSERT_EQ(w->edHost->count(), 4);
    EXPECT_EQ(w->edHost->itemText(0), "http://bob@127.0.0.1:8080/dav/");
    EXPECT_TRUE(w->StatusBar1->currentMessage().startsWith("Forgot https://alice@dav.example.org"));
    auto settings = SettingsIn(dir);
    EXPECT_EQ(TSiteSettings(*settings).Recent().size(), 1u);
}

TEST(SiteMemory, NoSettingsStartsFromTheDefaultsAndWritesNothing) {
    TempDir dir;
    TScriptedServer server({Answer(ListingAnswer())});
    TFakeDialogs dialogs;
    TRemembering w = OpenRemembering(dialogs, nullptr);
    EXPECT_EQ(w->edHost->currentText(), "localhost");
    EXPECT_EQ(w->edHost->count(), 3);
    EXPECT_EQ(w->edPort->text(), "80");
    EXPECT_EQ(w->edPath->text(), "/dav/");
    EXPECT_FALSE(w.Memory->cbRememberPwd->isEnabled());
    EXPECT_TRUE(w.Memory->cbRememberPwd->toolTip().contains("--no-settings"));
    EXPECT_FALSE(w.Memory->actForgetSite->isEnabled());
    EXPECT_FALSE(w.Memory->actKeptPins->isEnabled());
    SetFields(*w.Window, "127.0.0.1", server.Port(), "/dav/", "alice", "pw");
    Click(w->btnGo);
    ASSERT_EQ(RowCount(*w.Window), 1);
    w.Close();
    EXPECT_EQ(FileCount(dir.Path()), 0);
}

TEST(SiteMemory, WithoutAKeyringTheBoxIsOffAndSaysWhy) {
    TempDir dir;
    TFakeDialogs dialogs;
    TRemembering w = OpenRemembering(dialogs, &dir, false);
    QCheckBox* box = w.Memory->cbRememberPwd;
    EXPECT_EQ(box->text(), "Remember password");
    EXPECT_TRUE(box->isVisible());
    EXPECT_FALSE(box->isEnabled());
    EXPECT_FALSE(box->isChecked());
    EXPECT_FALSE(box->toolTip().isEmpty());
    EXPECT_EQ(box->toolTip(), w.Memory->KeyringProblem());
    // Both stand whole in the status bar, clear of each other.
    QWidget* sites = w.Memory->btnSites;
    EXPECT_TRUE(sites->isVisible());
    EXPECT_EQ(box->parentWidget()->window(), w.Window.get());
    EXPECT_TRUE(w->StatusBar1->isAncestorOf(box));
    EXPECT_TRUE(w->StatusBar1->isAncestorOf(sites));
    EXPECT_GE(box->width(), box->sizeHint().width());
    EXPECT_FALSE(box->geometry().intersects(sites->geometry()));
}

} // namespace
} // namespace zyn::test
