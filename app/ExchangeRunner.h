#pragma once
// Runs the window's exchanges off the window's thread. While one runs the
// window keeps drawing and resizing, but its controls take no input: every
// click and key press made meanwhile is dropped, never run later. After a
// short while a progress dialog shows what runs, with a Cancel button.
// Closing the window meanwhile, however it is closed, asks whether to cancel
// the exchange; yes cancels it and closes the window once it has ended.
//
// The runner alone decides what is modal while an exchange runs. The window
// drops input by the runner's filter, not by a modal dialog, so its close
// always reaches the runner. Every question asked meanwhile (trust a
// certificate, close the window) is asked over the progress dialog, which
// shows at once for it: the question is on top and answerable, the dialog's
// Cancel stays live, and a Cancel dismisses every open question.
//
// Run waits in a nested event loop rather than returning at once: a handler
// reads as the manager's blocking calls do (run, then show the answer), and
// the window still paints, resizes and hears its close while it waits. The
// loop drops input because a click or key it delivered would run another
// handler inside this one, on a client the worker is still using, or change
// the fields the waiting handler reads once Run returns. So the loop must
// never deliver input to the window, never start a second Run while one
// waits (Run is not re-entrant), and never let the window or the client be
// destroyed under it: a close waits for the work to end.
#include "app/Dialogs.h"
#include "app/WorkerThread.h"
#include "webdav/ZynResManager.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>

class QEventLoop;
class QTimer;
class QWidget;

namespace zyn {

class TProgressDialog;

class TExchangeRunner final : public QObject {
public:
    // Which body the dialog's bar follows.
    enum TDirection : std::uint8_t { drReceive, drSend };

    // Drives Dav for Window; Dav must outlive the runner. Sets Dav's
    // FOnProgress for the runner's lifetime.
    TExchangeRunner(QWidget* Window, TZynWebDav& Dav);
    ~TExchangeRunner() override;
    TExchangeRunner(const TExchangeRunner&) = delete;
    TExchangeRunner& operator=(const TExchangeRunner&) = delete;

    // The seam that asks whether to cancel when the window is closed.
    void SetDialogs(TDialogs* Dialogs) { FDialogs = Dialogs; }

    // Runs Work on a worker thread and returns on the window's thread when
    // it has ended, raising the error Work raised (ECancelled when it was
    // cancelled). What names the work in the dialog ("Listing /dav/").
    // Work must touch nothing of the window; the window must touch nothing
    // of the client until Run returns. Not re-entrant.
    void Run(const QString& What, TDirection Direction, const std::function<void()>& Work);
    // The same for a batch of files, whose figures Show puts into the dialog
    // (on the window's thread, at the dialog's pace) in place of the bytes
    // of the exchange in flight.
    using TShowFigures = std::function<void(TProgressDialog& Dialog, double Seconds)>;
    void Run(const QString& What, TDirection Direction, const std::function<void()>& Work,
             TShowFigures Show);

    // For Work: runs Step on the window's thread (a question to the user in
    // the middle of an exchange, say) and waits until it has ended; Step's
    // error is raised here. Called on the window's thread, it runs Step at once.
    void RunOnWindow(const std::function<void()>& Step);
    // For Work, or on the window's thread: asks the user through Question,
    // on the window's thread, and waits for the answer. Question gets the
    // parent to ask over: the progress dialog while an exchange runs (shown
    // for it), otherwise the window. Nothing is asked after a Cancel; the
    // caller then checks CheckCancelled.
    void Ask(const std::function<void(QWidget* Parent)>& Question);

    bool Running() const { return FRunning; }
    // Ends the running work as soon as it can (its Run raises ECancelled)
    // and dismisses any question open meanwhile; nothing while none runs.
    // The client is told once: the work's exchanges run as one span.
    // Window thread only.
    void Cancel();
    // For Work, between its exchanges: raises ECancelled after a Cancel.
    void CheckCancelled() const;

    // How long an exchange runs before the dialog shows.
    std::chrono::milliseconds ShowAfter{400};
    // The dialog, and whether the last Run showed it.
    TProgressDialog& Dialog() const { return *FDialog; }
    bool DialogShown() const { return FDialogShown; }
    // Questions open now (Ask, the close question).
    int QuestionsOpen() const { return FQuestions; }
    // The last Run's body bytes in its direction (sent or received) and its
    // length in seconds.
    std::int64_t LastBytes() const { return FLastBytes; }
    double LastSeconds() const { return FLastSeconds; }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void Tick();
    void ShowDialog();
    void AskNow(const std::function<void(QWidget* Parent)>& Question);
    void DismissQuestions();
    void AskToClose();

    QWidget* FWindow;
    TZynWebDav& FDav;
    TWorkerThread FWorker;
    TDialogs* FDialogs = nullptr;
    TProgressDialog* FDialog;
    QTimer* FTimer;
    QEventLoop* FLoop = nullptr;
    std::uint64_t FRunSerial = 0; // counts the Runs: tells a late wake-up from the current one
    QElapsedTimer FClock;
    qint64 FShownAt = 0; // when the dialog's figures last changed, on FClock
    TDirection FDirection = drReceive;
    TShowFigures FShowFigures; // set for the Run of a batch
    bool FRunning = false;
    bool FDialogShown = false;
    bool FCloseAfter = false;
    bool FAsking = false;
    int FQuestions = 0;
    std::int64_t FLastBytes = 0;
    double FLastSeconds = 0;
    std::atomic<bool> FCancelled{false};
    std::atomic<std::int64_t> FSent{0}, FSendTotal{0}, FReceived{0}, FReceiveTotal{-1};
};

} // namespace zyn
