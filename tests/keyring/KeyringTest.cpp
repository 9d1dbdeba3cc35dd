// Passwords in a real Secret Service (gnome-keyring in a private D-Bus
// session, tests/keyring/in-private-keyring.sh): stored, read back and
// forgotten through the store and through the window's "Remember password",
// never in a settings file; and without a D-Bus session, the box disabled
// with the reason.
#include "app/PasswordStore.h"
#include "tests/app/MemoryFixture.h"
#include "tests/support/ScriptedServer.h"

#include <QAction>
#include <QCheckBox>
#include <QEventLoop>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

namespace zyn::test {
namespace {

// Runs the event loop until Done() holds, at most 10 s.
template <class F> bool Await(F&& Done) {
    QElapsedTimer clock;
    clock.start();
    while (!Done() && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return Done();
}

std::optional<QString> ReadBack(TPasswordStore& Store, const QString& Key) {
    bool done = false;
    std::optional<QString> password;
    QString error;
    Store.Read(Key, [&](std::optional<QString> P, QString E) {
        password = std::move(P);
        error = std::move(E);
        done = true;
    });
    EXPECT_TRUE(Await([&] { return done; }));
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    return password;
}

// What the Secret Service itself holds for Key, asked without QtKeychain.
QString SecretToolLookup(const QString& Key) {
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"),
               {QStringLiteral("lookup"), QStringLiteral("server"), TPasswordStore::Service,
                QStringLiteral("user"), Key});
    tool.waitForFinished(10000);
    return QString::fromUtf8(tool.readAllStandardOutput());
}

// The keyring tests run only in the session in-private-keyring.sh makes
// (ZYN_KEYRING_SESSION), never against a session the user may have.
#define REQUIRE_PRIVATE_KEYRING()                                                                  \
    do {                                                                                           \
        if (qEnvironmentVariableIsEmpty("ZYN_KEYRING_SESSION"))                                    \
            GTEST_SKIP() << "run through keyring_tests --in-private-keyring";                      \
        ASSERT_TRUE(TPasswordStore::Unavailable().isEmpty())                                       \
            << TPasswordStore::Unavailable().toStdString();                                        \
    } while (false)

TEST(Keyring, StoresReadsBackAndForgetsInTheSecretService) {
    REQUIRE_PRIVATE_KEYRING();
    TPasswordStore store;
    const QString key = QStringLiteral("https://alice@[::1]:8443");
    const QString password = QStringLiteral("pässwörd with spaces & \"quotes\"");
    QString error = QStringLiteral("unanswered");
    store.Write(key, password, [&](QString E) { error = std::move(E); });
    ASSERT_TRUE(Await([&] { return error != QStringLiteral("unanswered"); }));
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(ReadBack(store, key), password);
    EXPECT_EQ(SecretToolLookup(key), password);
    EXPECT_FALSE(ReadBack(store, QStringLiteral("https://bob@[::1]:8443")));

    error = QStringLiteral("unanswered");
    store.Forget(key, [&](QString E) { error = std::move(E); });
    ASSERT_TRUE(Await([&] { return error != QStringLiteral("unanswered"); }));
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_FALSE(ReadBack(store, key));
    EXPECT_TRUE(SecretToolLookup(key).isEmpty());
}

TEST(Keyring, RememberedPasswordIsFilledWhenTheSiteComesBackAndGoesWhenUnticked) {
    REQUIRE_PRIVATE_KEYRING();
    TScriptedServer server({Answer(ListingAnswer()), Answer(ListingAnswer())});
    TempDir dir;
    const QByteArray secret = "kept-in-the-keyring-only";
    QString key;
    {
        TFakeDialogs dialogs;
        TRemembering w = OpenRemembering(dialogs, &dir, true);
        QCheckBox* box = w.Memory->cbRememberPwd;
        ASSERT_TRUE(box->isEnabled()) << box->toolTip().toStdString();
        EXPECT_FALSE(box->isChecked()); // off by default
        SetFields(*w.Window, "127.0.0.1", server.Port(), "/dav/", "alice", secret);
        Click(box);
        ASSERT_TRUE(box->isChecked());
        Click(w->btnGo);
        ASSERT_EQ(RowCount(*w.Window), 1);
        ASSERT_TRUE(Await([&] { return w.Memory->Pending() == 0; }));
        key = w.Memory->CurrentSite().Key();
        w.Close();
    }
    EXPECT_EQ(SecretToolLookup(key), secret);
    EXPECT_TRUE(FilesHolding(dir, secret).empty());
    EXPECT_TRUE(FilesHolding(dir, secret.toBase64()).empty());

    // The next run: the last site's password comes from the keyring.
    TFakeDialogs dialogs;
    TRemembering w = OpenRemembering(dialogs, &dir, true);
    ASSERT_TRUE(Await([&] { return w.Memory->Pending() == 0; }));
    EXPECT_EQ(w->edPwd->text(), secret);
    EXPECT_TRUE(w.Memory->cbRememberPwd->isChecked());

    // Another site chosen, then this one again from the list: filled again.
    ChooseHostEntry(*w.Window, 1); // "localhost", the window's own entry
    w->edPwd->clear();
    ChooseHostEntry(*w.Window, 0);
    EXPECT_EQ(w->edHost->currentText(), "127.0.0.1");
    ASSERT_TRUE(Await([&] { return w.Memory->Pending() == 0; }));
    EXPECT_EQ(w->edPwd->text(), secret);
    Click(w->btnGo);
    EXPECT_EQ(RowCount(*w.Window), 1);

    // Unticked: gone from the keyring at once.
    Click(w.Memory->cbRememberPwd);
    ASSERT_TRUE(Await([&] { return w.Memory->Pending() == 0; }));
    EXPECT_TRUE(SecretToolLookup(key).isEmpty());
    w.Close();
    EXPECT_TRUE(FilesHolding(dir, secret).empty());
}

TEST(Keyring, ForgettingTheSiteForgetsItsPassword) {
    REQUIRE_PRIVATE_KEYRING();
    TScriptedServer server({Answer(ListingAnswer())});
    TempDir dir;
    TFakeDialogs dialogs;
    TRemembering w = OpenRemembering(dialogs, &dir, true);
    SetFields(*w.Window, "127.0.0.1", server.Port(), "/dav/", "carol", "carols-password");
    Click(w.Memory->cbRememberPwd);
    Click(w->btnGo);
    ASSERT_TRUE(Await([&] { return w.Memory->Pending() == 0; }));
    const QString key = w.Memory->CurrentSite().Key();
    ASSERT_EQ(SecretToolLookup(key), "carols-password");
    w.Memory->actForgetSite->trigger();
    ASSERT_TRUE(Await([&] { return w.Memory->Pending() == 0; }));
    EXPECT_TRUE(SecretToolLookup(key).isEmpty());
    EXPECT_FALSE(w.Memory->cbRememberPwd->isChecked());
}

// Run with DBUS_SESSION_BUS_ADDRESS naming no bus (see CMakeLists.txt).
TEST(KeyringWithoutASession, TheBoxIsDisabledAndSaysWhy) {
    if (qEnvironmentVariableIsEmpty("ZYN_EXPECT_NO_DBUS"))
        GTEST_SKIP() << "run with DBUS_SESSION_BUS_ADDRESS naming no bus and ZYN_EXPECT_NO_DBUS=1";
    TempDir dir;
    TFakeDialogs dialogs;
    TRemembering w = OpenRemembering(dialogs, &dir, true);
    QCheckBox* box = w.Memory->cbRememberPwd;
    EXPECT_FALSE(box->isEnabled());
    EXPECT_FALSE(box->isChecked());
#if ZYN_HAVE_KEYCHAIN
    EXPECT_TRUE(box->toolTip().startsWith("No D-Bus session")) << box->toolTip().toStdString();
#endif
    EXPECT_EQ(box->toolTip(), TPasswordStore::Unavailable());
}

} // namespace
} // namespace zyn::test
