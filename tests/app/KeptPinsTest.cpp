// Trusted certificates kept between runs: trusted once, not asked again in
// the next run of the window; another certificate at the same place asks
// again; the dialog lists the kept pins and removes them.
#include "MemoryFixture.h"

#include "app/KeptPins.h"
#include "app/KeptPinsDialog.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/TestCertificates.h"

#include <QCheckBox>
#include <QDialog>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

namespace zyn::test {
namespace {

std::vector<TScriptedAnswer> Listings(int N) {
    std::vector<TScriptedAnswer> script;
    for (int i = 0; i < N; ++i)
        script.push_back(Answer(ListingAnswer()));
    return script;
}

void OpenOverTls(TRemembering& W, const TScriptedServer& Server) {
    SetFields(*W.Window, "127.0.0.1", Server.Port(), "/dav/");
    W->cbTLS->setChecked(true);
    W->edPort->setText(QString::number(Server.Port()));
}

TEST(KeptPins, TrustedCertificateIsKeptForTheNextRunAndAnotherOneAsksAgain) {
    const TTestCertificate& cert = TestCertificates().SelfSigned;
    TScriptedServer server(Listings(3), TScriptedTls{cert.CertFile, cert.KeyFile});
    const QString place = "127.0.0.1:" + QString::number(server.Port());
    TempDir dir;
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    {
        TFakeDialogs dialogs;
        TRemembering w = OpenRemembering(dialogs, &dir);
        OpenOverTls(w, server);
        dialogs.TrustAnswers = {true};
        Click(w->btnGo);
        ASSERT_EQ(dialogs.TrustPrompts.size(), 1u);
        ASSERT_EQ(RowCount(*w.Window), 1);
        w.Close();
    }
    TKeptPins pins(PinsFileIn(dir));
    ASSERT_EQ(pins.All().size(), 1u);
    const TKeptPin kept = pins.All()[0];
    EXPECT_EQ(kept.Place, place);
    EXPECT_EQ(kept.Fingerprint, QString::fromStdString(cert.Fingerprint));
    EXPECT_TRUE(kept.Subject.contains("CN=localhost")) << kept.Subject.toStdString();
    EXPECT_GE(kept.Trusted, before);
    EXPECT_LE(kept.Trusted, QDateTime::currentDateTimeUtc().addSecs(1));

    {
        // The next run lists without asking.
        TFakeDialogs dialogs;
        TRemembering w = OpenRemembering(dialogs, &dir);
        Click(w->btnGo); // the fields came back from the last run
        EXPECT_TRUE(dialogs.TrustPrompts.empty());
        EXPECT_EQ(RowCount(*w.Window), 1);
        EXPECT_TRUE(dialogs.Errors.empty());
        w.Close();
    }

    // The place keeps another certificate's pin only: this one asks again.
    pins.Remove(place, kept.Fingerprint);
    pins.Add({place, QString::fromStdString(TestCertificates().Valid.Fingerprint), "CN=other",
              QDateTime::currentDateTimeUtc()});
    TFakeDialogs dialogs;
    TRemembering w = OpenRemembering(dialogs, &dir);
    dialogs.TrustAnswers = {false};
    Click(w->btnGo);
    ASSERT_EQ(dialogs.TrustPrompts.size(), 1u);
    EXPECT_EQ(dialogs.TrustPrompts[0].Fingerprint, QString::fromStdString(cert.Fingerprint));
    EXPECT_EQ(RowCount(*w.Window), 0);
    EXPECT_EQ(pins.All().size(), 1u); // Cancel keeps nothing
}

TEST(KeptPins, TheDialogListsThePinsAndRemovesTheChosenOne) {
    const TTestCertificate& cert = TestCertificates().SelfSigned;
    TScriptedServer server(Listings(2), TScriptedTls{cert.CertFile, cert.KeyFile});
    const QString place = "127.0.0.1:" + QString::number(server.Port());
    TempDir dir;
    {
        TKeptPins pins(PinsFileIn(dir));
        pins.Add({place, QString::fromStdString(cert.Fingerprint), "CN=localhost",
                  QDateTime(QDate(2026, 12, 1), QTime(9, 30), Qt::UTC)});
        pins.Add({"[::1]:8443", "AA:BB", "CN=ipv6", QDateTime::currentDateTimeUtc()});
    }
    TFakeDialogs dialogs;
    TRemembering w = OpenRemembering(dialogs, &dir);
    OpenOverTls(w, server);
    Click(w->btnGo);
    EXPECT_TRUE(dialogs.TrustPrompts.empty()); // kept from before
    ASSERT_EQ(RowCount(*w.Window), 1);

    // The menu entry opens the dialog; it lists both, by place.
    bool shown = false;
    QTimer::singleShot(0, [&] {
        // The dialog is the modal one now; closed at the end whatever the checks find.
        auto* dialog =
            static_cast<TKeptPinsDialog*>(w->findChild<QDialog*>(QStringLiteral("dlgKeptPins")));
        ASSERT_NE(dialog, nullptr);
        const std::unique_ptr<QObject, void (*)(QObject*)> closer(
            dialog, [](QObject* D) { static_cast<QDialog*>(D)->reject(); });
        shown = true;
        QTreeWidget* list = dialog->lvPins;
        ASSERT_EQ(list->topLevelItemCount(), 2);
        EXPECT_EQ(list->headerItem()->text(0), "Server");
        QTreeWidgetItem* ours = list->topLevelItem(0);
        EXPECT_EQ(ours->text(0), place);
        EXPECT_EQ(ours->text(1), "CN=localhost");
        EXPECT_EQ(ours->text(2), QDateTime(QDate(2026, 12, 1), QTime(9, 30), Qt::UTC)
                                     .toLocalTime()
                                     .toString("yyyy-MM-dd HH:mm"));
        EXPECT_EQ(ours->text(3), QString::fromStdString(cert.Fingerprint));
        EXPECT_EQ(list->topLevelItem(1)->text(0), "[::1]:8443");
        EXPECT_FALSE(dialog->btnRemove->isEnabled());
        list->setCurrentItem(ours);
        EXPECT_TRUE(dialog->btnRemove->isEnabled());
        Click(dialog->btnRemove);
        EXPECT_EQ(list->topLevelItemCount(), 1);
    });
    w.Memory->actKeptPins->trigger();
    EXPECT_TRUE(shown);
    ASSERT_EQ(TKeptPins(PinsFileIn(dir)).All().size(), 1u);

    // Removed from the window too: a new connection asks again.
    Click(w->Button1);
    Click(w->btnGo);
    EXPECT_EQ(dialogs.TrustPrompts.size(), 1u);
}

} // namespace
} // namespace zyn::test
