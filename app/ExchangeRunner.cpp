/*
 * Runs blocking work on a worker thread while the window's thread waits in a nested event loop, so
 * the window still repaints and Cancel still works. Run posts the work, whose end wakes the loop
 * through a queued call; an error is carried over and rethrown to Run's caller. Progress crosses
 * as atomic figures that Tick reads, and work that needs the user goes through Ask, which blocks
 * the worker until the answer is there. While FRunning is set, eventFilter keeps input from the
 * window.
 */
#include "app/ExchangeRunner.h"

#include "app/ErrorGuard.h"
#include "app/ProgressDialog.h"
#include "platform/Errors.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <exception>
#include <system_error>

namespace zyn {

namespace {

// How often the runner looks at the worker's progress.
constexpr int TickMs = 20;
// How often the dialog's figures change.
constexpr qint64 ShowEveryMs = 100;

// The events by which a user acts on a control.
bool IsInput(QEvent::Type Type) {
    // Painting, resizing and timers are not listed, so the blocked window keeps drawing itself.
    switch (Type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}

} // namespace

TExchangeRunner::TExchangeRunner(QWidget* Window, TZynWebDav& Dav)
    : QObject(Window), FWindow(Window), FDav(Dav), FDialog(new TProgressDialog(Window)),
      FTimer(new QTimer(this)) {
    FDialog->hide();
    connect(FDialog, &QDialog::rejected, this, &TExchangeRunner::Cancel);
    FTimer->setInterval(TickMs);
    connect(FTimer, &QTimer::timeout, this, &TExchangeRunner::Tick);
    // Stores only: the dialog reads the figures at its own pace.
    FDav.FOnProgress = [this](TZynWebDav&, const TTransferProgress& P) {
        // Relaxed order is enough because the figures are independent and nothing else is
        // published through them; at worst one display mixes two reports.
        FSent.store(P.Sent, std::memory_order_relaxed);
        FSendTotal.store(P.SendTotal, std::memory_order_relaxed);
        FReceived.store(P.Received, std::memory_order_relaxed);
        FReceiveTotal.store(P.ReceiveTotal, std::memory_order_relaxed);
    };
}

TExchangeRunner::~TExchangeRunner() {
    // The callback holds this, so it must go before the runner does. FDav therefore has to outlive
    // the runner.
    FDav.FOnProgress = nullptr;
}

void TExchangeRunner::Run(const QString& What, TDirection Direction,
                          const std::function<void()>& Work) {
    Run(What, Direction, Work, nullptr);
}

void TExchangeRunner::Run(const QString& What, TDirection Direction,
                          const std::function<void()>& Work, TShowFigures Show) {
    // The nested loop can deliver events whose handlers call Run again. That is refused before any
    // state changes, so the running exchange keeps its figures and its dialog.
    if (FRunning)
        throw EZynError("An exchange is already running");
    FShowFigures = std::move(Show);
    FRunning = true;
    FDirection = Direction;
    FDialogShown = false;
    FCloseAfter = false;
    FCancelled = false;
    FSent = 0;
    FSendTotal = 0;
    FReceived = 0;
    FReceiveTotal = -1;
    FDialog->Begin(What);

    std::exception_ptr error;
    std::atomic<bool> done{false};
    QEventLoop loop;
    FLoop = &loop;
    // Tells this run's wake-up from an older one: a call left over from run 1 carries 1, finds
    // FRunSerial at 2 and leaves the second loop alone.
    const std::uint64_t serial = ++FRunSerial;
    qApp->installEventFilter(this);
    QApplication::setOverrideCursor(Qt::BusyCursor);
    FClock.start();
    FTimer->start();
    try {
        FWorker.Post([&, serial] {
            std::exception_ptr failure;
            try {
                // One span for all the work's exchanges: a Cancel is sent
                // once and ends them all.
                FDav.RunCommand([&] {
                    // Catches a Cancel pressed after Run began but before the worker got this far.
                    CheckCancelled();
                    Work();
                });
            } catch (...) {
                failure = std::current_exception();
            }
            // Must come before done: once done is true, Run may return and its locals, error among
            // them, are gone.
            error = failure;
            done = true; // the last touch of Run's locals
            // Wakes the window's thread. The loop may be gone by then, and
            // another Run's loop may stand in its place: that one must not end.
            QMetaObject::invokeMethod(
                this,
                [this, serial] {
                    if (FLoop != nullptr && FRunSerial == serial)
                        FLoop->quit();
                },
                Qt::QueuedConnection);
        });
        // If the work ends between this test and exec(), the queued wake-up is delivered inside
        // exec(), so the loop cannot hang.
        while (!done) {
            loop.exec();
            // Every loop also ends when the application quits: then the
            // work is cancelled and waited for, so nothing outlives it.
            if (!done)
                Cancel();
        }
    } catch (const std::system_error&) {
        error = std::current_exception(); // no thread to be had
    }
    // Reached after success and failure alike, since errors are held in error until the cursor,
    // the filter and the flags are restored.
    FTimer->stop();
    FLastSeconds = static_cast<double>(FClock.elapsed()) / 1000.0;
    FLastBytes = FDirection == drSend ? FSent.load() : FReceived.load();
    FLoop = nullptr;
    FDialog->hide();
    QApplication::restoreOverrideCursor();
    qApp->removeEventFilter(this);
    FRunning = false;
    // Let go here because the function may refer to the caller's locals.
    FShowFigures = nullptr;

    if (FCloseAfter) {
        // After the handler that called Run has returned: the window may be
        // freed by its closing.
        QMetaObject::invokeMethod(
            FWindow,
            [w = QPointer<QWidget>(FWindow)] {
                if (w)
                    w->close();
            },
            Qt::QueuedConnection);
        // The handler's later steps must not run for a window being closed.
        if (!error)
            error = std::make_exception_ptr(ECancelled());
    }
    if (error)
        std::rethrow_exception(error);
}

// Runs Step on the window's thread and returns when it is done, from whichever thread it is
// called. A blocking queued call to one's own thread would deadlock, hence the direct call.
void TExchangeRunner::RunOnWindow(const std::function<void()>& Step) {
    if (QThread::currentThread() == thread()) {
        Step();
        return;
    }
    // Step's error is carried back by hand, as an exception must not pass through the event loop.
    // Capturing locals by reference works because the caller waits.
    std::exception_ptr error;
    QMetaObject::invokeMethod(
        this,
        [&] {
            try {
                Step();
            } catch (...) {
                error = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (error)
        std::rethrow_exception(error);
}

void TExchangeRunner::Ask(const std::function<void(QWidget* Parent)>& Question) {
    RunOnWindow([&] { AskNow(Question); });
}

void TExchangeRunner::AskNow(const std::function<void(QWidget* Parent)>& Question) {
    // After a Cancel nothing is asked, and the caller's answer keeps its initial value; it should
    // start as a refusal, as yes does in AskToClose.
    if (FCancelled)
        return;
    // The question becomes a child of the progress dialog, so that dialog is shown now even if
    // ShowAfter has not passed.
    if (FRunning && !FDialogShown)
        ShowDialog();
    ++FQuestions;
    // Lowers the count even when Question throws.
    struct TClosed {
        int& Count;
        ~TClosed() { --Count; }
    } closed{FQuestions};
    Question(FRunning ? static_cast<QWidget*>(FDialog) : FWindow);
}

void TExchangeRunner::DismissQuestions() {
    // Rejecting a question ends its wait with the answer of its Cancel, which also frees a worker
    // blocked in Ask.
    for (QDialog* question : FDialog->findChildren<QDialog*>(Qt::FindDirectChildrenOnly))
        if (question->isVisible())
            question->reject();
}

void TExchangeRunner::Cancel() {
    if (!FRunning)
        return;
    // The flag comes first, so work between two exchanges stops at CheckCancelled; FDav.Cancel
    // then ends the exchange under way, and open questions are dismissed.
    FCancelled = true;
    FDav.Cancel();
    DismissQuestions();
}

void TExchangeRunner::CheckCancelled() const {
    if (FCancelled)
        throw ECancelled();
}

void TExchangeRunner::ShowDialog() {
    FDialogShown = true;
    FDialog->show();
    FDialog->raise();
}

// Shows the dialog once ShowAfter has passed, so short exchanges do not flash it, then thins out
// the updates: with figures last shown at 500 ms, ticks at 520 to 580 return and the one at 600
// updates.
void TExchangeRunner::Tick() {
    const qint64 elapsed = FClock.elapsed();
    if (!FDialogShown && elapsed >= ShowAfter.count())
        ShowDialog();
    else if (!FDialogShown || elapsed - FShownAt < ShowEveryMs)
        return;
    FShownAt = elapsed;
    if (FShowFigures) {
        FShowFigures(*FDialog, static_cast<double>(elapsed) / 1000.0);
        return;
    }
    const bool send = FDirection == drSend;
    const std::int64_t done = send ? FSent.load() : FReceived.load();
    const std::int64_t total = send ? FSendTotal.load() : FReceiveTotal.load();
    FDialog->Show(done, total, static_cast<double>(elapsed) / 1000.0);
}

bool TExchangeRunner::eventFilter(QObject* Watched, QEvent* Event) {
    if (!FRunning || !Watched->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(Watched);
    // The filter sits on the whole application, so other windows must be let through or Cancel
    // could not be pressed.
    if (widget->window() != FWindow)
        return false; // the progress dialog, a question box
    if (Event->type() == QEvent::Close && widget == FWindow) {
        // The work still needs the window, so the close is refused for now; Run repeats it after
        // the work has ended if the user agrees.
        Event->ignore();
        AskToClose();
        return true;
    }
    return IsInput(Event->type());
}

void TExchangeRunner::AskToClose() {
    // A second close while the question is open, or after a yes, asks nothing more. Without
    // FDialogs the close is simply refused.
    if (FAsking || FCloseAfter || FDialogs == nullptr)
        return;
    FAsking = true;
    bool yes = false;
    // Keeps an error from leaving the event filter; yes then stays false and the exchange goes on.
    RunGuarded(*FDialogs, FWindow, [&] {
        AskNow([&](QWidget* Parent) {
            yes = FDialogs->Confirm(Parent, ErrorBoxTitle(FWindow),
                                    QStringLiteral("An exchange is running. Cancel it and close "
                                                   "the window?"));
        });
    });
    FAsking = false;
    // Even if the work ended while the question was open, Run cannot go on before this returns, so
    // it still sees FCloseAfter.
    if (yes) {
        FCloseAfter = true;
        Cancel();
    }
}

} // namespace zyn
