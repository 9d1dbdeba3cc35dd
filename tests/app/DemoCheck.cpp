// The demo run without a person: opens the program's window as the program
// does, runs "Get list" once on the given server, checks that the table holds
// the collection itself (".") and every entry at the top of the served
// folder, closes the window and ends with the result of that check.
//
//   zynwebdav-demo-check HOST PORT PATH FOLDER
//
// FOLDER is the tree the server was seeded with. Used by scripts/run.sh --check.
#include "app/Dialogs.h"
#include "app/ResourceTableModel.h"
#include "app/UnDAVmain.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

namespace {

// Error boxes are written to the output instead of waiting for a person to
// press OK; every other dialog answers Cancel or No (the check asks for none).
class TReportingDialogs final : public zyn::TDialogs {
public:
    int Errors = 0;
    bool Execute(QWidget*, zyn::TOpenDialog&) override { return false; }
    bool Execute(QWidget*, zyn::TSaveDialog&) override { return false; }
    std::optional<QString> InputQuery(QWidget*, const QString&, const QString&, int) override {
        return std::nullopt;
    }
    void ShowError(QWidget*, const QString& Title, const QString& Text) override {
        ++Errors;
        std::fprintf(stderr, "demo check: error box \"%s\": %s\n", qPrintable(Title),
                     qPrintable(Text));
    }
    bool Confirm(QWidget*, const QString&, const QString&) override { return false; }
};

std::set<QString> TableNames(const zyn::TfrmMain& W) {
    const auto& m = W.ResourceModel();
    std::set<QString> names;
    for (int r = 0; r < m.rowCount(); ++r)
        names.insert(m.data(m.index(r, zyn::TResourceTableModel::colName)).toString());
    return names;
}

QString Joined(const std::set<QString>& Names) {
    QStringList list(Names.begin(), Names.end());
    return list.join(QStringLiteral(", "));
}

// Drives the shown window; true when the table lists exactly the expected rows.
bool GetListAndCheck(zyn::TfrmMain& W, TReportingDialogs& Dialogs, const QString& Host,
                     const QString& Port, const QString& Path, const std::set<QString>& Expected) {
    if (!QTest::qWaitForWindowExposed(&W)) {
        std::fprintf(stderr, "demo check: the window was not shown\n");
        return false;
    }
    W.edHost->setEditText(Host);
    W.edPort->setText(Port);
    W.edPath->setText(Path);
    QTest::mouseClick(W.btnGo, Qt::LeftButton);
    // The listing may end after the click returns: wait for it, boundedly.
    (void)QTest::qWaitFor([&] { return Dialogs.Errors > 0 || TableNames(W) == Expected; }, 60000);
    const std::set<QString> shown = TableNames(W);
    if (Dialogs.Errors > 0 || shown != Expected) {
        std::fprintf(stderr,
                     "demo check: the table does not hold the demo tree\n"
                     "  expected: %s\n  shown:    %s\n  status:   %s\n",
                     qPrintable(Joined(Expected)), qPrintable(Joined(shown)),
                     qPrintable(W.StatusBar1->currentMessage()));
        return false;
    }
    std::printf("demo check: \"Get list\" on %s:%s%s listed %zu rows: %s\n", qPrintable(Host),
                qPrintable(Port), qPrintable(Path), shown.size(), qPrintable(Joined(shown)));
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: zynwebdav-demo-check HOST PORT PATH FOLDER\n");
        return 2;
    }
    std::set<QString> expected{QStringLiteral(".")};
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(argv[4], ec))
        expected.insert(QString::fromStdString(entry.path().filename().string()));
    if (ec || expected.size() == 1) {
        std::fprintf(stderr, "demo check: no demo tree in %s\n", argv[4]);
        return 2;
    }

    // As the program starts: the one window, destroyed when it closes, and
    // the event loop until then.
    QApplication app(argc, argv);
    TReportingDialogs dialogs;
    zyn::TfrmMain* w = zyn::CreateMainWindow();
    w->SetDialogs(&dialogs);
    w->show();
    bool passed = false;
    QTimer::singleShot(0, [&] {
        passed = GetListAndCheck(*w, dialogs, QString::fromLocal8Bit(argv[1]),
                                 QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                                 expected);
        w->close();
    });
    const int rc = app.exec();
    // A window closed with WA_DeleteOnClose is deleted by the event loop's
    // deferred deletes; the ones still pending when it ended are run here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (zyn::frmMain != nullptr) {
        std::fprintf(stderr, "demo check: closing the window did not destroy it\n");
        return 1;
    }
    return rc == 0 && passed ? 0 : 1;
}
