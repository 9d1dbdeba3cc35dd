// The runner on its own: the work runs off the window's thread, its error
// comes back on the window's thread, a step asked of the window runs there,
// and a second Run while one runs is refused.
#include "app/ExchangeRunner.h"
#include "platform/Errors.h"

#include <QThread>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace zyn::test {
namespace {

struct ExchangeRunner : ::testing::Test {
    QWidget Window;
    TZynWebDav Dav;
    TExchangeRunner Runner{&Window, Dav};
};

TEST_F(ExchangeRunner, WorkRunsOffTheWindowThreadAndItsErrorComesBack) {
    QThread* worker = nullptr;
    QThread* asked = nullptr;
    try {
        Runner.Run(QStringLiteral("Listing /"), TExchangeRunner::drReceive, [&] {
            worker = QThread::currentThread();
            Runner.RunOnWindow([&] { asked = QThread::currentThread(); });
            EXPECT_THROW(Runner.RunOnWindow([] { throw EFileError("No room"); }), EFileError);
            throw ESocketError("Connection refused (127.0.0.1:1)");
        });
        ADD_FAILURE() << "no error came back";
    } catch (const ESocketError& e) {
        EXPECT_STREQ(e.what(), "Connection refused (127.0.0.1:1)");
    }
    EXPECT_NE(worker, nullptr);
    EXPECT_NE(worker, QThread::currentThread());
    EXPECT_EQ(asked, QThread::currentThread());
    EXPECT_FALSE(Runner.Running());
}

TEST_F(ExchangeRunner, ASecondRunWhileOneRunsIsRefused) {
    std::string inner;
    Runner.Run(QStringLiteral("Listing /"), TExchangeRunner::drReceive, [&] {
        Runner.RunOnWindow([&] {
            try {
                Runner.Run(QStringLiteral("Listing /"), TExchangeRunner::drReceive, [] {});
            } catch (const EZynError& e) {
                inner = e.what();
            }
        });
    });
    EXPECT_EQ(inner, "An exchange is already running");
}

TEST_F(ExchangeRunner, CancelBetweenTwoExchangesOfTheWorkIsNotLost) {
    // The cancel falls where no exchange runs; the next exchange's start
    // forgets the client's own cancel, but the runner's stays.
    EXPECT_THROW(Runner.Run(QStringLiteral("Listing /"), TExchangeRunner::drReceive,
                            [&] {
                                Runner.RunOnWindow([&] { Runner.Cancel(); });
                                Runner.CheckCancelled();
                            }),
                 ECancelled);
}

TEST_F(ExchangeRunner, TheWakeUpOfAnEndedRunDoesNotEndTheNext) {
    // A work that ends before its Run waits leaves its wake-up queued; the
    // next Run (an auto refresh after a command) must neither end early nor
    // take it for the application quitting and cancel.
    for (int i = 0; i < 20; ++i) {
        Runner.Run(QStringLiteral("Creating x"), TExchangeRunner::drReceive, [] {});
        EXPECT_NO_THROW(Runner.Run(QStringLiteral("Listing /"), TExchangeRunner::drReceive,
                                   [&] {
                                       std::this_thread::sleep_for(std::chrono::milliseconds(20));
                                       Runner.CheckCancelled();
                                   }))
            << "round " << i;
    }
}

} // namespace
} // namespace zyn::test
