// The window while a long exchange runs: clicks and keys made meanwhile are
// dropped, not run afterwards; the progress dialog shows for a slow exchange
// only, and its Cancel ends the exchange without an error box; closing the
// window meanwhile asks whether to cancel.
#include "ScriptedWindowFixture.h"

#include "app/ProgressDialog.h"
#include "platform/TcpClient.h"
#include "tests/support/SilentListener.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <functional>

namespace zyn::test {
namespace {

using namespace std::chrono_literals;

std::string Listing() {
    return Http("207 Multi-Status",
                MultiStatus(Response("/dav/", CollectionProps) +
                            Response("/dav/a%20b.txt", FileProps("65536"))),
                "Content-Type: text/xml\r\n");
}

std::string FileAnswer(std::size_t Size) {
    return Http("200 OK", std::string(Size, 'x'));
}

// About 1.3 s for 64 KiB.
TScriptedAnswer SlowFile(std::size_t Size = 64 * 1024) {
    return Answer(FileAnswer(Size)).Slowly(1024, 20ms);
}

bool AnyRequestStartsWith(const TScriptedServer& Server, const std::string& Method) {
    for (const std::string& r : Server.Requests())
        if (r.rfind(Method + " ", 0) == 0)
            return true;
    return false;
}

// Runs Step from the window's event loop after Delay, that is while a
// command started next is still running.
template <class F> void After(std::chrono::milliseconds Delay, F Step) {
    QTimer::singleShot(Delay, Step);
}

class LongExchangeWindow : public TScriptedWindowTest {
protected:
    // Lists /dav/, chooses the file and downloads it; Meanwhile runs just
    // before the click on Download (to schedule what happens during it).
    void Download(const std::function<void()>& Meanwhile = {}) {
        Click(W->btnGo);
        ASSERT_TRUE(Dialogs.Errors.empty());
        ClickRow(*W, RowNamed(*W, "a b.txt"));
        Dialogs.SaveAnswers.push_back(Target());
        if (Meanwhile)
            Meanwhile();
        Click(W->btnDownload);
    }
    QString Target() const { return Dir.filePath("a b.txt"); }
    QTemporaryDir Dir;
};

TEST_F(LongExchangeWindow, ClicksAndKeysDuringADownloadAreNotRunAfterwards) {
    Start({Answer(Listing()), SlowFile(), Answer(Listing())});
    W->cbAutoRefresh->setChecked(false);
    const auto deleteEveryWay = [this] {
        Click(W->btnDelete);
        QTest::keyClick(W->btnDelete, Qt::Key_Space);
        QTest::keyClick(W->btnDelete, Qt::Key_Return);
        Click(W->btnGo);
    };
    const int width = W->width();
    int pagesWidth = -1;
    Download([&] {
        After(150ms, deleteEveryWay); // before the dialog shows
        After(800ms, deleteEveryWay); // while it shows
        // Meanwhile the window still follows a resize.
        After(900ms, [&] {
            W->resize(width + 120, W->height());
            QCoreApplication::processEvents();
            pagesWidth = W->PageControl1->width();
        });
    });
    EXPECT_GT(pagesWidth, width);
    QTest::qWait(200); // anything queued would have run by now
    EXPECT_TRUE(Dialogs.Errors.empty());
    EXPECT_FALSE(AnyRequestStartsWith(*Server, "DELETE"));
    ASSERT_EQ(Server->Requests().size(), 2u); // the listing and the download, nothing after
    QFile file(Target());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.size(), 64 * 1024);
    // The window takes clicks again once the exchange has ended.
    Click(W->btnGo);
    EXPECT_EQ(Server->Requests().size(), 3u);
}

TEST_F(LongExchangeWindow, TheProgressDialogShowsForASlowExchangeOnly) {
    struct Case {
        const char* Name;
        TScriptedAnswer File;
        bool Shown;
        int BarMaximum; // 0: a busy bar, while the length is unknown
    };
    const Case cases[] = {
        {"quick download", Answer(FileAnswer(64 * 1024)), false, 0},
        {"slow download", SlowFile(), true, 1000},
        {"slow download without a length",
         Answer("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10000\r\n" +
                std::string(64 * 1024, 'x') + "\r\n0\r\n\r\n")
             .Slowly(1024, 20ms),
         true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Start({Answer(Listing()), c.File});
        bool visible = false;
        QString what;
        int maximum = -1;
        Download([&] {
            if (c.Shown)
                After(900ms, [&] {
                    TProgressDialog& d = W->Exchanges().Dialog();
                    visible = d.isVisible();
                    what = d.lblWhat->text();
                    maximum = d.pbBytes->maximum();
                });
        });
        EXPECT_EQ(W->Exchanges().DialogShown(), c.Shown);
        EXPECT_FALSE(W->Exchanges().Dialog().isVisible()); // gone with the exchange
        if (c.Shown) {
            EXPECT_TRUE(visible);
            EXPECT_EQ(what, "Downloading a b.txt");
            EXPECT_EQ(maximum, c.BarMaximum);
        }
        TearDown();
    }
}

TEST_F(LongExchangeWindow, CancelFromTheDialogEndsTheExchangeWithoutAnErrorBox) {
    struct Case {
        const char* Name;
        bool Listing;   // cancel "Get list" at its connect; otherwise a download
        bool EscapeKey; // Escape in the dialog instead of its button
    };
    const Case cases[] = {
        {"download, Cancel button", false, false},
        {"download, Escape", false, true},
        {"listing whose connect never completes", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Start({Answer(Listing()), SlowFile(1024 * 1024), Answer(Listing())});
        TSilentListener silent(TSilentListener::smNeverConnects);
        if (c.Listing && !silent.Ready())
            continue; // this system completes every connect to a full backlog
        double latency = -1;
        QElapsedTimer clock;
        const auto cancelSoon = [&] {
            After(900ms, [&] {
                TProgressDialog& d = W->Exchanges().Dialog();
                ASSERT_TRUE(d.isVisible());
                clock.start();
                if (c.EscapeKey)
                    QTest::keyClick(&d, Qt::Key_Escape);
                else
                    QTest::mouseClick(d.btnCancel, Qt::LeftButton);
            });
        };
        if (c.Listing) {
            W->edPort->setText(QString::number(silent.Port()));
            cancelSoon();
            Click(W->btnGo);
        } else {
            Download(cancelSoon);
        }
        latency = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        std::printf("window cancel latency: %.1f ms\n", latency);
        EXPECT_LT(latency, 5000.0); // it ended at all, long before the download would have
        EXPECT_TRUE(Dialogs.Errors.empty());
        EXPECT_FALSE(W->Dav().Client().Connected());
        if (!c.Listing) {
            // The panes show the exchange up to the cancel.
            EXPECT_EQ(W->Memo4->toPlainText().split(u'\n').value(0), "GET /dav/a%20b.txt HTTP/1.1");
            EXPECT_EQ(W->Memo1->toPlainText().split(u'\n').value(0), "HTTP/1.1 200 OK");
        }
        // The window goes on: the next listing works.
        W->edPort->setText(QString::number(Server->Port()));
        Click(W->btnGo);
        EXPECT_TRUE(Dialogs.Errors.empty());
        EXPECT_EQ(RowCount(*W), 2);
        TearDown();
    }
}

TEST_F(LongExchangeWindow, ClosingDuringAnExchangeAsksWhetherToCancel) {
    for (bool yes : {true, false}) {
        SCOPED_TRACE(yes ? "yes" : "no");
        Start({Answer(Listing()), SlowFile()});
        Dialogs.ConfirmAnswers.push_back(yes);
        Download([this] { After(300ms, [this] { W->close(); }); });
        QTest::qWait(50);
        ASSERT_EQ(Dialogs.Confirms.size(), 1u);
        EXPECT_FALSE(Dialogs.Confirms[0].isEmpty());
        EXPECT_TRUE(Dialogs.Errors.empty());
        EXPECT_FALSE(W->Exchanges().Running());
        EXPECT_EQ(W->isVisible(), !yes);
        QFile file(Target());
        EXPECT_EQ(file.size() == 64 * 1024, !yes); // only "no" let the download end
        Dialogs.Confirms.clear();
        TearDown();
    }
}

// Closing the window during an exchange, before the progress dialog shows
// or while it shows: the question comes on top of the dialog and answers
// to a click; yes closes the window within a second, no lets the exchange
// go on. Nothing modal stands in the way of the window manager's close.
TEST_F(LongExchangeWindow, CloseQuestionOnTopOfTheProgressDialogBothAnswers) {
    struct TCase {
        const char* Name;
        std::chrono::milliseconds CloseAt;
        bool Yes;
    };
    const TCase cases[] = {
        {"before the dialog, yes", 150ms, true},
        {"before the dialog, no", 150ms, false},
        {"with the dialog, yes", 600ms, true},
        {"with the dialog, no", 600ms, false},
    };
    // About 2.6 s: time enough, on a busy machine too, for the question to
    // open and be answered while the download runs.
    constexpr std::size_t Size = 128 * 1024;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TRealQuestions questions(Dialogs);
        QFile::remove(Target());
        Start({Answer(Listing()), SlowFile(Size)});
        W->SetDialogs(&questions);
        bool nothingModal = false, overProgress = false, stuck = false;
        QElapsedTimer clicked;
        // The steps' timers go with this case: none fires into the next one.
        QObject scope;
        const auto later = [&scope](std::chrono::milliseconds Delay, std::function<void()> Step) {
            QTimer::singleShot(Delay, &scope, std::move(Step));
        };
        // Answers the question as soon as it stands over the progress dialog
        // (which shows 400 ms into the exchange), looking every 50 ms.
        std::function<void()> answer = [&] {
            QMessageBox* box = OpenQuestion();
            if (box == nullptr || !W->Exchanges().Dialog().isVisible()) {
                if (!clicked.isValid() && !stuck)
                    later(50ms, answer);
                return;
            }
            overProgress = box->parentWidget() == &W->Exchanges().Dialog();
            clicked.start();
            ClickThroughWindow(box->button(c.Yes ? QMessageBox::Yes : QMessageBox::No));
        };
        Download([&] {
            later(c.CloseAt, [&] {
                nothingModal = QGuiApplication::modalWindow() == nullptr;
                later(50ms, answer); // first: the close waits for the question's answer
                W->close();
            });
            later(2200ms, [&] { // no answer got through: end it so the test goes on
                if (QMessageBox* box = OpenQuestion()) {
                    stuck = true;
                    box->reject();
                } else if (!clicked.isValid()) {
                    stuck = true;
                }
            });
        });
        EXPECT_TRUE(nothingModal);
        EXPECT_TRUE(overProgress);
        EXPECT_FALSE(stuck);
        ASSERT_TRUE(clicked.isValid());
        if (c.Yes) {
            // Closed at once, not after the download: it had seconds to go.
            EXPECT_TRUE(QTest::qWaitFor([&] { return !W->isVisible(); }, 2000));
            EXPECT_NE(QFile(Target()).size(), static_cast<qint64>(Size));
        } else {
            EXPECT_TRUE(W->isVisible());
            EXPECT_EQ(QFile(Target()).size(),
                      static_cast<qint64>(Size)); // the download went on to its end
        }
        EXPECT_TRUE(Dialogs.Errors.empty());
        TearDown();
    }
}

TEST_F(LongExchangeWindow, EnterInTheProgressDialogDoesNotCancel) {
    Start({Answer(Listing()), SlowFile()});
    bool shown = false;
    Download([&] {
        After(700ms, [&] {
            TProgressDialog& d = W->Exchanges().Dialog();
            shown = d.isVisible();
            for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter})
                QTest::keyClick(d.windowHandle(), key);
        });
    });
    EXPECT_TRUE(shown);
    EXPECT_TRUE(Dialogs.Errors.empty());
    EXPECT_EQ(QFile(Target()).size(), 64 * 1024);
    EXPECT_TRUE(W->StatusBar1->currentMessage().startsWith("Downloaded a b.txt (65.5 kB in "))
        << W->StatusBar1->currentMessage().toStdString();
}

TEST(ProgressDialogText, SizesRateAndTimeLeft) {
    struct Case {
        std::int64_t Done, Total;
        double Seconds;
        const char* Text;
    };
    const Case cases[] = {
        {0, -1, 0, "0 bytes"},
        {0, 1000, 0, "0 bytes of 1.0 kB"},
        {1500, -1, 1.0, "1.5 kB, 1.5 kB/s"},
        {1500000, 3000000, 1.0, "1.5 MB of 3.0 MB, 1.5 MB/s, 1 s left"},
        {1000000000, 4000000000, 10.0, "1.00 GB of 4.00 GB, 100.0 MB/s, 30 s left"},
        {1000, 1000000000, 1.0, "1.0 kB of 1.00 GB, 1.0 kB/s, 277 h 46 min left"},
        // A server that says nothing: how long it has been waited for.
        {0, -1, 12.3, "0 bytes after 13 s"},
        {0, 1000, 0.5, "0 bytes of 1.0 kB after 1 s"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProgressText(c.Done, c.Total, c.Seconds), QString::fromLatin1(c.Text));
}

} // namespace
} // namespace zyn::test
