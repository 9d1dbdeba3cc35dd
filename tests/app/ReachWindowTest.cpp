// The window reaching servers as they are: a URL with an IPv6 literal, a
// collection typed without its "/" that Apache redirects, a folder behind
// Digest credentials, and a proxy named by the environment.
#include "WindowFixture.h"

#include "app/ReachText.h"
#include "tests/support/CannedAnswers.h"
#include "tests/support/DavServer.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/TestKit.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>

#include <cstdlib>
#include <filesystem>

namespace zyn::test {
namespace {

namespace fs = std::filesystem;

class ReachWindow : public ::testing::Test {
protected:
    void Start(DavServerOptions Options) {
        if (!DavServer::Available(ServerKind::Apache))
            GTEST_SKIP() << "Apache is not installed (scripts/setup.sh installs it)";
        TempDir seed;
        fs::create_directories(seed.Path() + "/sub");
        // The two files tell the listings apart: top.txt is in the served folder itself, in.txt
        // only in its sub folder.
        WriteFile(seed.Path() + "/sub/in.txt", "inside\n");
        WriteFile(seed.Path() + "/top.txt", "top\n");
        Options.SeedDir = seed.Path();
        try {
            Server = std::make_unique<DavServer>(Options);
        } catch (const std::runtime_error& e) {
            GTEST_SKIP() << e.what();
        }
        W = ShowWindow(Dialogs);
    }
    // The text of the last error box is read only when the check fails, so an empty list of errors
    // is no problem for back().
    void GetList() {
        Click(W->btnGo);
        ASSERT_TRUE(Dialogs.Errors.empty()) << Dialogs.Errors.back().Text.toStdString();
    }
    QString Port() const { return QString::number(Server->Port()); }

    // Members are destroyed in reverse order, so the window goes first, while the server it is
    // connected to and the dialogs it was given still exist.
    TFakeDialogs Dialogs;
    std::unique_ptr<DavServer> Server;
    std::unique_ptr<TfrmMain> W;
};

// Two ways of typing the address: a full URL that brings its own port and path, and a bare literal
// in brackets that takes both from the other fields.
TEST_F(ReachWindow, AnIpv6UrlInTheHostFieldLists) {
    DavServerOptions options;
    options.Ipv6 = true;
    Start(options);
    for (const QString& typed : {QStringLiteral("http://[::1]:") + Port() + QStringLiteral("/dav/"),
                                 QStringLiteral("[::1]")}) {
        SCOPED_TRACE(typed.toStdString());
        // The fields are filled anew in each round, so the second does not depend on what the
        // first left in them.
        SetFields(*W, QString(), Server->Port(), QStringLiteral("/dav/"));
        W->edHost->setEditText(typed);
        GetList();
        EXPECT_GE(RowNamed(*W, QStringLiteral("top.txt")), 0);
        // The Host line keeps the brackets, without which the port could not be told from the last
        // group of the address.
        EXPECT_TRUE(W->Memo4->toPlainText().contains(QStringLiteral("Host: [::1]:") + Port()));
    }
}

TEST_F(ReachWindow, ACollectionWithoutItsSlashShowsWhereItLanded) {
    Start({});
    SetFields(*W, QStringLiteral("127.0.0.1"), Server->Port(), QStringLiteral("/dav/sub"));
    GetList();
    // The path field takes over the address the redirect led to, and the second listing at the end
    // of this test relies on that.
    EXPECT_EQ(W->edPath->text(), QStringLiteral("/dav/sub/"));
    EXPECT_GE(RowNamed(*W, QStringLiteral("in.txt")), 0);
    // The window's status line for the listing, with where it landed after it.
    const QString status = W->StatusBar1->currentMessage();
    EXPECT_TRUE(status.startsWith(QStringLiteral("Listed "))) << status.toStdString();
    EXPECT_TRUE(status.endsWith(QStringLiteral("; redirected to http://127.0.0.1:") + Port() +
                                QStringLiteral("/dav/sub/")))
        << status.toStdString();
    // Both hops in the panes, the redirect's above the listing's.
    const QStringList answer = W->Memo1->toPlainText().split(u'\n');
    // The lines are indexed below, so their number is checked first. Were the separator absent,
    // indexOf would give -1 and the line looked at would be the first one, which fails the
    // comparison instead of reading outside the list.
    ASSERT_GE(answer.size(), 3);
    EXPECT_TRUE(answer[0].startsWith(QStringLiteral("HTTP/1.1 301")));
    EXPECT_TRUE(answer.contains(HopSeparator));
    EXPECT_TRUE(
        answer[answer.indexOf(HopSeparator) + 1].startsWith(QStringLiteral("HTTP/1.1 207")));
    const QStringList request = W->Memo4->toPlainText().split(u'\n');
    EXPECT_EQ(request[0], QStringLiteral("PROPFIND /dav/sub HTTP/1.1"));
    EXPECT_EQ(request[request.indexOf(HopSeparator) + 1],
              QStringLiteral("PROPFIND /dav/sub/ HTTP/1.1"));
    // A listing that is not redirected has no such note.
    GetList();
    // The path field already holds "/dav/sub/" from the first listing, so this one goes straight
    // to the folder.
    EXPECT_FALSE(W->StatusBar1->currentMessage().contains(QStringLiteral("redirected")));
}

TEST_F(ReachWindow, ADigestFolderListsAndItsCredentialsStayMasked) {
    Start({});
    SetFields(*W, QStringLiteral("127.0.0.1"), Server->Port(), QStringLiteral("/digest/"),
              QStringLiteral("alice"), QStringLiteral("secret"));
    GetList();
    // The file can be listed only once the server has accepted the Digest answer, so this shows
    // that the masking below changes the pane and not what was sent.
    EXPECT_GE(RowNamed(*W, QStringLiteral("top.txt")), 0);
    const QString lines = W->Memo4->toPlainText();
    EXPECT_TRUE(lines.contains(QStringLiteral("Authorization: Digest ********")))
        << lines.toStdString();
    // A Digest header carries its nonce and response as named parameters after the scheme word;
    // the mask has to cover all of them, not just the first.
    EXPECT_FALSE(lines.contains(QStringLiteral("nonce"))) << lines.toStdString();
    EXPECT_FALSE(lines.contains(QStringLiteral("response="))) << lines.toStdString();
}

// Sets an environment variable for the length of a test.
class TEnvVar {
public:
    // The old value is copied before setenv runs, because the pointer from getenv need not stay
    // valid after the environment changes. FHad tells a variable that was set but empty from one
    // that was not set, which FOld alone could not.
    TEnvVar(const char* Name, const std::string& Value) : FName(Name) {
        if (const char* old = std::getenv(Name))
            FOld = old, FHad = true;
        ::setenv(Name, Value.c_str(), 1);
    }
    // A variable that was not there before is removed again, not left behind as an empty one.
    ~TEnvVar() {
        if (FHad)
            ::setenv(FName, FOld.c_str(), 1);
        else
            ::unsetenv(FName);
    }

private:
    // Only the pointer is kept, and the destructor still uses it, so the name has to outlive the
    // object, as a string literal does.
    const char* FName;
    std::string FOld;
    bool FHad = false;
};

TEST(ProxyWindow, TheEnvironmentsProxyCarriesTheListingAndTheStatusBarSaysSo) {
    // The scripted server plays the proxy and answers the listing itself, so the target host is
    // never contacted. Its 207 has an empty body, which the window must accept without an error
    // box.
    TScriptedServer proxy({Answer(Http("207 Multi-Status", ""))});
    const TEnvVar http("http_proxy", "http://pete:pw@127.0.0.1:" + std::to_string(proxy.Port()));
    // Names a host other than the target, so that a no_proxy value from outside the test cannot
    // exempt the target from the proxy.
    const TEnvVar none("no_proxy", "other.example.org");
    TFakeDialogs dialogs;
    auto w = ShowWindow(dialogs);
    SetFields(*w, QStringLiteral("dav.example.org"), 8080, QStringLiteral("/dav/"));
    Click(w->btnGo);
    ASSERT_TRUE(dialogs.Errors.empty()) << dialogs.Errors.back().Text.toStdString();
    // The wait comes before the first recorded request is read, which would otherwise be an index
    // into an empty list.
    ASSERT_TRUE(proxy.WaitForRequests(1));
    // A proxy gets the full URL in the request line, where a server asked directly gets just the
    // path.
    EXPECT_EQ(proxy.Requests()[0].substr(0, proxy.Requests()[0].find("\r\n")),
              "PROPFIND http://dav.example.org:8080/dav/ HTTP/1.1");
    const QString status = w->StatusBar1->currentMessage();
    // The proxy's address follows the words directly, so the user name and password in the
    // variable do not appear in this note.
    EXPECT_TRUE(status.endsWith(QStringLiteral("; through proxy 127.0.0.1:") +
                                QString::number(proxy.Port())))
        << status.toStdString();
    const QString lines = w->Memo4->toPlainText();
    EXPECT_TRUE(lines.contains(QStringLiteral("Proxy-Authorization: Basic ********")))
        << lines.toStdString();
}

} // namespace
} // namespace zyn::test
