// "Get list" in the window against Refresh alone, on the same replayed
// Apache answer of N entries:
//
//   zyn-bench-window [ROUNDS] N [N...]
//
// The window's figure runs from the click on "Get list" until the table and
// the tree are filled and painted (the tree's page brought to the front and
// drawn, then the table's); Refresh's from Connect to the end of Refresh, as
// the window runs them. The rounds alternate which one goes first. Prints
// the medians and "ratio window/refresh: <value>" per size.
#include "app/ResourceTableModel.h"
#include "app/UnDAVmain.h"
#include "app/XmlTreeModel.h"
#include "app/XmlTreeView.h"
#include "bench/listing/ApacheListing.h"

#include <QApplication>
#include <QComboBox>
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

// The replay server of the listing benchmark, answering with one saved answer.
class TReplay {
public:
    explicit TReplay(const std::string& Answer) {
        if (!FFile.open())
            throw std::runtime_error("cannot create the answer file");
        FFile.write(Answer.data(), static_cast<qint64>(Answer.size()));
        FFile.flush();
        FProcess.start(QStringLiteral(ZYN_REPLAY_SERVER), {FFile.fileName()});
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

double TimeWindow(zyn::TfrmMain& W, int Expected) {
    W.PageControl1->setCurrentIndex(2);
    QCoreApplication::processEvents();
    const auto start = Clock::now();
    W.btnGo->click();
    QCoreApplication::processEvents();
    W.PageControl1->setCurrentIndex(1);
    W.tv->viewport()->repaint();
    W.PageControl1->setCurrentIndex(2);
    W.tr->viewport()->repaint();
    const double ms = Ms(start);
    if (W.ResourceModel().rowCount() != Expected || W.TreeModel().NodeCount() < Expected)
        throw std::runtime_error("the window shows " +
                                 std::to_string(W.ResourceModel().rowCount()) + " rows, not " +
                                 std::to_string(Expected));
    return ms;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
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
            window.show();
            if (!QTest::qWaitForWindowExposed(&window))
                throw std::runtime_error("the window was not shown");
            window.edHost->setEditText(QStringLiteral("127.0.0.1"));
            window.edPort->setText(QString::number(replay.Port()));
            window.edPath->setText(QStringLiteral("/dav/"));

            const int expected = n + 1; // the collection itself and its files
            zyn::TZynWebDav dav;
            TimeRefresh(dav, replay.Port(), expected); // warm-up of both
            TimeWindow(window, expected);
            std::vector<double> refresh, shown;
            for (int r = 0; r < rounds; ++r) {
                if (r % 2 == 0) {
                    refresh.push_back(TimeRefresh(dav, replay.Port(), expected));
                    shown.push_back(TimeWindow(window, expected));
                } else {
                    shown.push_back(TimeWindow(window, expected));
                    refresh.push_back(TimeRefresh(dav, replay.Port(), expected));
                }
            }
            if (qEnvironmentVariableIsSet("ZYN_BENCH_VERBOSE"))
                for (int r = 0; r < rounds; ++r)
                    std::printf("  round %d: window %.1f ms, Refresh %.1f ms\n", r, shown[r],
                                refresh[r]);
            const double w = Median(shown), f = Median(refresh);
            std::printf("entries %d: window Get list %.1f ms, Refresh %.1f ms (medians of %d)\n", n,
                        w, f, rounds);
            rusage usage{};
            getrusage(RUSAGE_SELF, &usage);
            std::printf("  peak memory of the process so far %ld KiB (window and Refresh's client "
                        "together)\n",
                        usage.ru_maxrss);
            std::printf("ratio window/refresh: %.3f\n", w / f);
            std::fflush(stdout);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zyn-bench-window: %s\n", e.what());
        return 1;
    }
    return 0;
}
