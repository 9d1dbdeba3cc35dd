// HTTPS in the window: "https://" typed or pasted into the URL field and the
// TLS check box beside the port choose it (the port following between 80
// and 443), and a certificate that fails verification is shown through the
// trust dialog, which pins it for its host and port or leaves the listing
// failed.
#include "MemoryFixture.h"

#include "app/ExchangeRunner.h"
#include "app/ProgressDialog.h"
#include "app/TypedUrl.h"
#include "platform/TcpClient.h"
#include "tests/support/DavServer.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/TestCertificates.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

namespace zyn::test {
namespace {

TEST(TypedUrl, SchemeChoosesTlsAndHostPortAndPathGoApart) {
    struct TCase {
        const char* Text;
        bool HasScheme, Secure;
        const char *Host, *Port, *Path;
    };
    const TCase cases[] = {
        {"dav.example.org", false, false, "", "", ""},
        {"https://", true, true, "", "", ""},
        {"HTTPS://dav.example.org", true, true, "dav.example.org", "", ""},
        {"http://dav.example.org:8080/dav/sub/", true, false, "dav.example.org", "8080",
         "/dav/sub/"},
        {"https://alice:secret@dav.example.org/dav/", true, true, "dav.example.org", "", "/dav/"},
        {"https://[::1]:8443/dav/", true, true, "::1", "8443", "/dav/"},
        {"https://host:port/", true, true, "host", "", "/"},
        {"ftp://host/", false, false, "", "", ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        const TTypedUrl url = SplitTypedUrl(QString::fromUtf8(c.Text));
        EXPECT_EQ(url.HasScheme, c.HasScheme);
        EXPECT_EQ(url.Secure, c.Secure);
        EXPECT_EQ(url.Host, QString::fromUtf8(c.Host));
        EXPECT_EQ(url.Port, QString::fromUtf8(c.Port));
        EXPECT_EQ(url.Path, QString::fromUtf8(c.Path));
    }
}

TEST(TlsWindow, HttpsIsChosenByTypingItOrByTheCheckBoxAndThePortFollows) {
    TFakeDialogs dialogs;
    auto w = ShowWindow(dialogs);
    EXPECT_FALSE(w->cbTLS->isChecked());
    EXPECT_TRUE(w->cbTLS->isVisible());
    EXPECT_EQ(w->cbTLS->text(), "TLS");
    EXPECT_GT(w->cbTLS->geometry().left(), w->edPort->geometry().right());

    // A URL goes into the fields once it is whole: typed key by key, when the
    // user leaves the field or presses Enter; pasted, at once. Every way ends
    // the same.
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    struct TCase {
        const char* Url;
        bool Tls;
        const char *Host, *Port, *Path;
    };
    const TCase cases[] = {
        {"https://127.0.0.1:39111/dav/", true, "127.0.0.1", "39111", "/dav/"},
        {"http://localhost:39112/files/", false, "localhost", "39112", "/files/"},
        {"HTTPS://127.0.0.1", true, "127.0.0.1", "443", "/dav/"},
    };
    enum TWay { wyTypedThenTab, wyTypedThenEnter, wyPasted };
    QLineEdit* edit = w->edHost->lineEdit();
    for (const TCase& c : cases) {
        for (TWay way : {wyTypedThenTab, wyTypedThenEnter, wyPasted}) {
            SCOPED_TRACE(std::string(c.Url) + (way == wyTypedThenTab     ? " typed, Tab"
                                               : way == wyTypedThenEnter ? " typed, Enter"
                                                                         : " pasted"));
            w->cbTLS->setChecked(false);
            w->edPort->setText(QStringLiteral("80"));
            w->edPath->setText(QStringLiteral("/dav/"));
            w->edHost->setFocus();
            edit->selectAll();
            const QString url = QString::fromLatin1(c.Url);
            if (way == wyPasted) {
                QApplication::clipboard()->setText(url);
                QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
            } else {
                QTest::keyClicks(edit, url);
                // Nothing is split while the URL is typed.
                EXPECT_EQ(w->edHost->currentText(), url);
                EXPECT_FALSE(w->cbTLS->isChecked());
                EXPECT_EQ(w->edPort->text(), "80");
                QTest::keyClick(edit, way == wyTypedThenTab ? Qt::Key_Tab : Qt::Key_Return);
            }
            EXPECT_EQ(w->cbTLS->isChecked(), c.Tls);
            EXPECT_EQ(w->edHost->currentText(), QString::fromLatin1(c.Host));
            EXPECT_EQ(w->edPort->text(), QString::fromLatin1(c.Port));
            EXPECT_EQ(w->edPath->text(), QString::fromLatin1(c.Path));
        }
    }
    dialogs.Errors.clear(); // Enter listed, at ports where nothing listens

    // Set whole by the program, as by a paste.
    w->edHost->setEditText(QStringLiteral("https://dav.example.org:8443/files/"));
    EXPECT_TRUE(w->cbTLS->isChecked());
    EXPECT_EQ(w->edHost->currentText(), "dav.example.org");
    EXPECT_EQ(w->edPort->text(), "8443");
    EXPECT_EQ(w->edPath->text(), "/files/");

    // The check box: 80 and 443 follow it, any other port stays.
    Click(w->cbTLS);
    EXPECT_FALSE(w->cbTLS->isChecked());
    EXPECT_EQ(w->edPort->text(), "8443");
    w->edPort->setText(QStringLiteral("80"));
    Click(w->cbTLS);
    EXPECT_TRUE(w->cbTLS->isChecked());
    EXPECT_EQ(w->edPort->text(), "443");
    Click(w->cbTLS);
    EXPECT_EQ(w->edPort->text(), "80");
}

TEST(TlsWindow, TrustDialogShowsTheCertificateAndPinsItOnlyWhenTrusted) {
    const TTestCertificate& cert = TestCertificates().SelfSigned;
    TScriptedServer server({Answer(ListingAnswer()), Answer(ListingAnswer())},
                           TScriptedTls{cert.CertFile, cert.KeyFile});
    TFakeDialogs dialogs;
    auto w = ShowWindow(dialogs);
    SetFields(*w, "127.0.0.1", server.Port(), "/dav/");
    w->cbTLS->setChecked(true);
    const QString where = "127.0.0.1:" + QString::number(server.Port());

    // Cancel: the listing fails as a failed one does, nothing was sent.
    dialogs.TrustAnswers = {false};
    Click(w->btnGo);
    ASSERT_EQ(dialogs.TrustPrompts.size(), 1u);
    const TTrustPrompt& p = dialogs.TrustPrompts[0];
    EXPECT_EQ(p.Where, where);
    EXPECT_EQ(p.Reason, "Certificate not trusted (" + where + "): self-signed certificate");
    EXPECT_TRUE(p.Subject.contains("CN=localhost")) << p.Subject.toStdString();
    EXPECT_EQ(p.Issuer, p.Subject);
    EXPECT_TRUE(p.NotBefore.startsWith(QString::fromStdString(cert.NotBeforeDay)));
    EXPECT_TRUE(p.NotAfter.startsWith(QString::fromStdString(cert.NotAfterDay)));
    EXPECT_EQ(p.Fingerprint, QString::fromStdString(cert.Fingerprint));
    ASSERT_EQ(dialogs.Errors.size(), 1u);
    EXPECT_EQ(dialogs.Errors[0].Text, p.Reason + ".");
    EXPECT_EQ(RowCount(*w), 0);
    EXPECT_TRUE(server.Requests().empty());

    // Trust: pinned for this host and port, and the listing runs.
    dialogs.TrustAnswers = {true};
    Click(w->btnGo);
    EXPECT_EQ(dialogs.TrustPrompts.size(), 2u);
    EXPECT_EQ(dialogs.Errors.size(), 1u);
    EXPECT_EQ(RowCount(*w), 1);
    EXPECT_TRUE(w->Dav().Client().SecureConnected());

    // A new connection to the same place does not ask again.
    Click(w->Button1);
    Click(w->btnGo);
    EXPECT_EQ(dialogs.TrustPrompts.size(), 2u);
    EXPECT_EQ(dialogs.Errors.size(), 1u);
    EXPECT_EQ(server.Requests().size(), 2u);
}

// The trust question stays on top and answerable after the progress
// dialog's delay: the dialog shows beneath it at once, blocks nothing, and
// its Cancel ends the exchange and dismisses the question.
TEST(TlsWindow, TrustQuestionIsAnsweredAfterTheProgressDialogsDelay) {
    enum TAnswer : std::uint8_t { anTrust, anCancel, anProgressCancel };
    for (TAnswer answer : {anTrust, anCancel, anProgressCancel}) {
        SCOPED_TRACE(answer == anTrust    ? "trust"
                     : answer == anCancel ? "cancel"
                                          : "progress cancel");
        const TTestCertificate& cert = TestCertificates().SelfSigned;
        TScriptedServer server({Answer(ListingAnswer())},
                               TScriptedTls{cert.CertFile, cert.KeyFile});
        TFakeDialogs fake;
        TRealQuestions dialogs(fake);
        auto w = ShowWindow(dialogs);
        SetFields(*w, "127.0.0.1", server.Port(), "/dav/");
        w->cbTLS->setChecked(true);
        bool asked = false, overProgress = false, nothingModal = false, stuck = false;
        QTimer::singleShot(900, [&] { // well after the progress dialog's delay
            QMessageBox* box = OpenQuestion();
            if (box == nullptr)
                return;
            asked = true;
            TProgressDialog& progress = w->Exchanges().Dialog();
            overProgress = progress.isVisible() && box->parentWidget() == &progress;
            nothingModal = QGuiApplication::modalWindow() == nullptr;
            ClickThroughWindow(answer == anTrust    ? ButtonOfRole(box, QMessageBox::AcceptRole)
                               : answer == anCancel ? box->button(QMessageBox::Cancel)
                                                    : progress.btnCancel);
        });
        // A question nobody can answer must not hang the test.
        QTimer::singleShot(3000, [&] {
            if (QMessageBox* box = OpenQuestion()) {
                stuck = true;
                box->reject();
            }
        });
        Click(w->btnGo);
        EXPECT_TRUE(asked);
        EXPECT_TRUE(overProgress);
        EXPECT_TRUE(nothingModal);
        EXPECT_FALSE(stuck);
        EXPECT_EQ(OpenQuestion(), nullptr);
        EXPECT_FALSE(w->Exchanges().Running());
        const QString status = w->StatusBar1->currentMessage();
        switch (answer) {
        case anTrust:
            EXPECT_TRUE(fake.Errors.empty());
            EXPECT_EQ(RowCount(*w), 1);
            EXPECT_EQ(status, "Listed 1 entry of /dav/ (207 Multi-Status)");
            break;
        case anCancel:
            ASSERT_EQ(fake.Errors.size(), 1u);
            EXPECT_TRUE(fake.Errors[0].Text.startsWith("Certificate not trusted"));
            EXPECT_EQ(RowCount(*w), 0);
            break;
        case anProgressCancel:
            EXPECT_TRUE(fake.Errors.empty());
            EXPECT_EQ(RowCount(*w), 0);
            EXPECT_EQ(status, "Cancelled: nothing was listed");
            break;
        }
        EXPECT_TRUE(server.Requests().size() == (answer == anTrust ? 1u : 0u));
    }
}

TEST(TlsWindow, DemoLikeApacheOverHttpsListsAfterTrustAndWorksOn) {
    // As the demo runs it: Apache with mod_ssl and a certificate from a CA
    // made for the run, which the window asks about once.
    if (!DavServer::TlsAvailable(ServerKind::Apache))
        GTEST_SKIP() << "Apache with mod_ssl is not installed (scripts/setup.sh installs it)";
    DavServerOptions options;
    options.Tls = true;
    DavServer server(options);
    TFakeDialogs dialogs;
    auto w = ShowWindow(dialogs);
    w->edHost->setEditText(QStringLiteral("https://127.0.0.1:%1/dav/").arg(server.Port()));
    ASSERT_TRUE(w->cbTLS->isChecked());
    dialogs.TrustAnswers = {true};
    Click(w->btnGo);
    ASSERT_TRUE(dialogs.Errors.empty()) << dialogs.Errors[0].Text.toStdString();
    ASSERT_EQ(dialogs.TrustPrompts.size(), 1u);
    EXPECT_TRUE(dialogs.TrustPrompts[0].Reason.startsWith("Certificate not trusted"));
    EXPECT_EQ(dialogs.TrustPrompts[0].Fingerprint, QString::fromStdString(server.Fingerprint()));
    EXPECT_EQ(Names(*w), std::vector<QString>{"."});
    // A further operation and the listing after it ask nothing more.
    dialogs.InputAnswers = {QStringLiteral("made-over-tls")};
    w->cbAutoRefresh->setChecked(true);
    Click(w->btnMKcol);
    EXPECT_TRUE(dialogs.Errors.empty());
    EXPECT_GE(RowNamed(*w, "made-over-tls"), 0);
    EXPECT_EQ(dialogs.TrustPrompts.size(), 1u);
}

TEST(TlsWindow, TrustDialogNamesReasonCertificateAndPlaceAndDefaultsToCancel) {
    const TTrustPrompt prompt{"dav.example.org:443",
                              "Certificate expired (dav.example.org:443) on 2026-01-01",
                              "O=Example,CN=dav.example.org",
                              "CN=Example CA",
                              "2025-01-01 00:00:00 UTC",
                              "2026-01-01 00:00:00 UTC",
                              "AB:CD:EF"};
    auto box = MakeTrustDialog(nullptr, prompt);
    const QString all = box->text() + "\n" + box->informativeText();
    for (const QString& part : {prompt.Reason, prompt.Subject, prompt.Issuer, prompt.NotBefore,
                                prompt.NotAfter, prompt.Fingerprint})
        EXPECT_TRUE(all.contains(part)) << part.toStdString();
    ASSERT_EQ(box->buttons().size(), 2);
    QAbstractButton* trust = nullptr;
    for (QAbstractButton* b : box->buttons())
        if (box->buttonRole(b) == QMessageBox::AcceptRole)
            trust = b;
    ASSERT_NE(trust, nullptr);
    EXPECT_EQ(trust->text(), "Trust for dav.example.org:443");
    EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::Cancel));
    EXPECT_EQ(box->escapeButton(), box->button(QMessageBox::Cancel));
}

} // namespace
} // namespace zyn::test
