// "Get list" in the window against Refresh alone, on the same replayed
// Apache answer of N entries:
//
//   zyn-bench-window [ROUNDS] N [N...]
//   zyn-bench-window --peak N ANSWER
//
// The window's figure runs from the click on "Get list" until the table, the
// page in front, is filled and painted; then the tree's page is brought to
// the front and drawn (the tree is built when first shown), timed on its
// own and, added to the first, as "window-and-tree". Refresh's figure runs
// from Connect to the end of Refresh, as the window runs them (with the
// window's listing settings). The rounds alternate which one goes first. Prints
// the medians and "ratio window/refresh: <value>" per size.
//
// With --peak the process holds the window alone (the answer of N entries
// saved by zyn-bench-listing-gen in ANSWER, its body beside it in
// ANSWER.body, so that making it costs this process nothing): one "Get
// list" with the table in front, as the window opens, then the tree's
// page shown; it prints the peak resident memory of the process after each
// over the size of the body, "ratio window-peak-rss/body@N" and
// "ratio window-tree-peak-rss/body@N".
#include "app/ResourceTableModel.h"
#include "app/UnDAVmain.h"
#include "app/XmlTreeModel.h"
#include "app/XmlTreeView.h"
#include "bench/support/ApacheListing.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryFile>
#include <QTest>
#include <QTreeView>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point Start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - Start).count();
}

double Median(std::vector<double> V) {
    std::sort(V.begin(), V.end());
    const std::size_t n = V.size();
    return n % 2 ? V[n / 2] : (V[n / 2 - 1] + V[n / 2]) / 2;
}

// The benchmarks' replay server, answering with one saved answer.
class TReplay {
public:
    explicit TReplay(const std::string& Answer) {
        if (!FFile.open())
            throw std::runtime_error("cannot create the answer file");
        FFile.write(Answer.data(), static_cast<qint64>(Answer.size()));
        FFile.flush();
        Start(FFile.fileName());
    }
    // The answer saved in File.
    explicit TReplay(const QString& File) { Start(File); }
    void Start(const QString& File) {
        FProcess.start(QStringLiteral(ZYN_REPLAY_SERVER), {File});
        if (!FProcess.waitForStarted(5000) || !FProcess.waitForReadyRead(10000))
            throw std::runtime_error("the replay server did not start");
        const QList<QByteArray> words = FProcess.readLine().trimmed().split(' ');
        if (words.size() != 2)
            throw std::runtime_error("the replay server did not tell its port");
        FPort = words[1].toInt();
    }
    ~TReplay() {
        FProcess.closeWriteChannel();
        FProcess.terminate();
        if (!FProcess.waitForFinished(3000))
            FProcess.kill();
        FProcess.waitForFinished(1000);
    }
    int Port() const { return FPort; }

private:
    QTemporaryFile FFile;
    QProcess FProcess;
    int FPort = 0;
};

// One client for every round, as in the window: each Refresh also drops the
// listing before it.
double TimeRefresh(zyn::TZynWebDav& dav, int Port, int Expected) {
    dav.SetHost("127.0.0.1");
    dav.SetPort(Port);
    dav.SetPath("/dav/");
    const auto start = Clock::now();
    dav.Connect();
    dav.Refresh();
    const double ms = Ms(start);
    if (dav.Count() != Expected)
        throw std::runtime_error("Refresh listed " + std::to_string(dav.Count()) +
                                 " entries, not " + std::to_string(Expected));
    return ms;
}

struct TWindowTimes {
    double Table; // the click until the table (the page in front) is painted
    double Tree;  // then the tree's page, built when first shown, painted
};

TWindowTimes TimeWindow(zyn::TfrmMain& W, int Expected) {
    W.PageControl1->setCurrentIndex(2);
    QCoreApplication::processEvents();
    const auto start = Clock::now();
    W.btnGo->click();
    QCoreApplication::processEvents();
    W.tr->viewport()->repaint();
    const double table = Ms(start);
    const auto treeStart = Clock::now();
    W.PageControl1->setCurrentIndex(1);
    W.tv->viewport()->repaint();
    const double tree = Ms(treeStart);
    W.PageControl1->setCurrentIndex(2);
    W.tr->viewport()->repaint();
    if (W.ResourceModel().rowCount() != Expected || W.TreeModel().NodeCount() < Expected)
        throw std::runtime_error("the window shows " +
                                 std::to_string(W.ResourceModel().rowCount()) + " rows, not " +
                                 std::to_string(Expected));
    return {table, tree};
}

long PeakKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Shows Window with the fields set for /dav/ on the replaying server at Port.
void ShowAt(zyn::TfrmMain& Window, int Port) {
    Window.show();
    if (!QTest::qWaitForWindowExposed(&Window))
        throw std::runtime_error("the window was not shown");
    Window.edHost->setEditText(QStringLiteral("127.0.0.1"));
    Window.edPort->setText(QString::number(Port));
    Window.edPath->setText(QStringLiteral("/dav/"));
}

// The window's memory with one listing, in a process of its own.
int PeakRun(int N, const QString& Answer) {
    const double bodyKiB = static_cast<double>(QFileInfo(Answer + ".body").size()) / 1024;
    TReplay replay(Answer);
    zyn::TfrmMain window;
    ShowAt(window, replay.Port());
    const long before = PeakKiB();
    window.btnGo->click();
    QCoreApplication::processEvents();
    window.tr->viewport()->repaint();
    if (window.ResourceModel().rowCount() != N + 1)
        throw std::runtime_error("the window shows " +
                                 std::to_string(window.ResourceModel().rowCount()) + " rows");
    const long table = PeakKiB();
    window.PageControl1->setCurrentIndex(1);
    window.tv->viewport()->repaint();
    const long tree = PeakKiB();
    std::printf("entries %d: body %.0f KiB; peak %ld KiB before Get list, %ld KiB with the table, "
                "%ld KiB with the tree shown too\n",
                N, bodyKiB, before, table, tree);
    std::printf("ratio window-peak-rss/body@%d: %.3f\n", N, static_cast<double>(table) / bodyKiB);
    std::printf("ratio window-tree-peak-rss/body@%d: %.3f\n", N,
                static_cast<double>(tree) / bodyKiB);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc == 4 && std::string(argv[1]) == "--peak") {
        try {
            return PeakRun(std::atoi(argv[2]), QString::fromLocal8Bit(argv[3]));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "zyn-bench-window: %s\n", e.what());
            return 1;
        }
    }
    int rounds = 5;
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::atoi(argv[i]));
    if (!sizes.empty() && sizes.size() > 1 && sizes[0] < 100) {
        rounds = sizes[0];
        sizes.erase(sizes.begin());
    }
    if (sizes.empty())
        sizes = {10000, 100000};
    try {
        for (int n : sizes) {
            const std::string answer =
                zyn::bench::ApacheChunkedAnswer(zyn::bench::ApacheListingBody(n, "/dav/"));
            TReplay replay(answer);
            zyn::TfrmMain window;
            ShowAt(window, replay.Port());

            const int expected = n + 1; // the collection itself and its files
            // Refresh with the settings the window lists with.
            zyn::TZynWebDav dav;
            dav.SetKeepListingTree(window.Dav().KeepListingTree());
            dav.SetKeepListingBody(window.Dav().KeepListingBody());
            TimeRefresh(dav, replay.Port(), expected); // warm-up of both
            TimeWindow(window, expected);
            std::vector<double> refresh, shown, tree, both;
            auto timeWindow = [&] {
                const TWindowTimes t = TimeWindow(window, expected);
                shown.push_back(t.Table);
                tree.push_back(t.Tree);
                both.push_back(t.Table + t.Tree);
            };
            for (int r = 0; r < rounds; ++r) {
                if (r % 2 == 0) {
                    refresh.push_back(TimeRefresh(dav, replay.Port(), expected));
                    timeWindow();
                } else {
                    timeWindow();
                    refresh.push_back(TimeRefresh(dav, replay.Port(), expected));
                }
            }
            if (qEnvironmentVariableIsSet("ZYN_BENCH_VERBOSE"))
                for (int r = 0; r < rounds; ++r)
                    std::printf("  round %d: window %.1f ms, tree page %.1f ms, Refresh %.1f ms\n",
                                r, shown[r], tree[r], refresh[r]);
            const double w = Median(shown), f = Median(refresh);
            std::printf("entries %d: window Get list %.1f ms, Refresh %.1f ms (medians of %d); "
                        "then the tree's page first shown %.1f ms\n",
                        n, w, f, rounds, Median(tree));
            rusage usage{};
            getrusage(RUSAGE_SELF, &usage);
            std::printf("  peak memory of the process so far %ld KiB (window and Refresh's client "
                        "together)\n",
                        usage.ru_maxrss);
            std::printf("ratio window/refresh: %.3f\n", w / f);
            std::printf("ratio window-and-tree/refresh: %.3f\n", Median(both) / f);
            std::fflush(stdout);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zyn-bench-window: %s\n", e.what());
        return 1;
    }
    return 0;
}
