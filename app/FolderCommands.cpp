/*
 * Carries out commands on several rows or whole trees as one batch each. A command collects its
 * resources or local paths on the window's thread, then runs them through the runner: trees by a
 * TTreeTransfer, single steps by a loop that selects each resource in turn. The worker publishes
 * its figures through a locked copy that the progress dialog reads. Either way a TTreeResult comes
 * back, and one closing step turns it into the status line, a summary box if needed, and a
 * refreshed view.
 */
#include "app/FolderCommands.h"

#include "app/Dialogs.h"
#include "app/DropTarget.h"
#include "app/ErrorGuard.h"
#include "app/ExchangeText.h"
#include "app/ProgressDialog.h"
#include "app/ResourceTableModel.h"
#include "app/Utf8.h"
#include "platform/Errors.h"

#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QStatusBar>
#include <QTreeView>

#include <algorithm>

#include <memory>
#include <mutex>

namespace zyn {

namespace {

// How many failures the summary box names one by one.
constexpr int ShownFailures = 20;

// Encodes a path the way Qt passes file names to the system, so the worker can open it without
// Qt's strings.
std::string LocalName(const QString& Text) {
    return QFile::encodeName(Text).toStdString();
}

// The batch's figures, written by the transfer's thread and read by the
// window's at the dialog's pace.
class TBatchFigures {
public:
    // The whole struct is copied under the lock, so a reader cannot see one file's name beside
    // another's counts, or a string half written.
    void Store(const TTreeProgress& P) {
        const std::lock_guard<std::mutex> lock(FLock);
        FProgress = P;
    }
    TTreeProgress Load() const {
        const std::lock_guard<std::mutex> lock(FLock);
        return FProgress;
    }

private:
    mutable std::mutex FLock;
    TTreeProgress FProgress;
};

// A name from the server on one line of the box: a line break or another
// control byte in it cannot make it look like more than one failure.
QString OneLine(const std::string& Text) {
    QString line = Utf8(Text);
    for (QChar& c : line)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = QChar(0xFFFD);
    return line;
}

QString SizeText(std::int64_t Bytes) {
    // The dialog's own way of telling sizes, without its rate.
    return ProgressText(Bytes, -1, 0);
}

} // namespace

// The window owns this object as its QObject parent. W copies the struct, but the controls, client
// and runner it refers to must outlive the commands.
TFolderCommands::TFolderCommands(const TFolderWindow& Window) : QObject(&Window.Window), W(Window) {
    // Beside Upload: what stands to its right on the same row moves over.
    QPushButton* upload = &W.Upload;
    btnUploadFolder = new QPushButton(QStringLiteral("Upload folder\u2026"), &W.Panel);
    btnUploadFolder->setObjectName(QStringLiteral("btnUploadFolder"));
    btnUploadFolder->setAutoDefault(true);
    // At least as wide as Upload, wider if the label needs it.
    const int width = std::max(upload->width(), btnUploadFolder->sizeHint().width());
    const QRect at = upload->geometry();
    // Moves each direct child that starts right of Upload and overlaps its row, before the new
    // button takes the space. With Upload at 100, 80 wide, and a new width of 110, a neighbour at
    // 184 moves to 296; the button fills 182 to 291, so the neighbour's old gap of 4 pixels
    // remains.
    for (QWidget* child : W.Panel.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        const QRect g = child->geometry();
        if (child != btnUploadFolder && g.left() > at.left() && g.bottom() >= at.top() &&
            g.top() <= at.bottom())
            child->move(g.left() + width + 2, g.top());
    }
    btnUploadFolder->setGeometry(at.right() + 3, at.top(), width, at.height());
    // Measured after the moves. QRect's right edge is inclusive, hence the 1 to make it a width;
    // the 4 is a margin. A larger minimum already set is kept.
    W.Panel.setMinimumWidth(
        std::max(W.Panel.minimumWidth(), W.Panel.childrenRect().right() + 1 + 4));
    QWidget::setTabOrder(upload, btnUploadFolder);
    connect(btnUploadFolder, &QPushButton::clicked, this, &TFolderCommands::btnUploadFolderClick);

    // Ctrl-click, Shift-click and Ctrl+A choose several rows.
    W.Table.setSelectionMode(QAbstractItemView::ExtendedSelection);
    new TDropTarget(W.Table.viewport(), [this](const QStringList& Paths) {
        RunGuarded(W.Dialogs(), &W.Window, [&] { UploadPaths(Paths); });
    });
}

std::vector<TResourcePtr> TFolderCommands::SelectedResources() const {
    // Qt promises no order for selected rows, so they are sorted to make the batch run from the
    // top of the table down.
    QModelIndexList rows = W.Table.selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex& A, const QModelIndex& B) { return A.row() < B.row(); });
    std::vector<TResourcePtr> resources;
    for (const QModelIndex& row : rows) {
        const TResourcePtr res = W.Rows.Resource(row.row());
        // The index is used later to select the resource in the client, so it must still lead to
        // this very object. Rows that fail the test are dropped, and the result can be shorter
        // than the selection.
        if (res && res->FListIndex >= 0 && W.Client.GetResource(res->FListIndex) == res)
            resources.push_back(res);
    }
    return resources;
}

// ---- the hooks -------------------------------------------------------------

bool TFolderCommands::DeleteSelected() {
    const std::vector<TResourcePtr> resources = SelectedResources();
    // Fewer than two leaves the command to the caller's own handler. A refused confirmation below
    // returns true instead, so that handler does not go on to delete one row.
    if (resources.size() < 2)
        return false;
    // Several at once are asked about once, naming how many.
    if (!W.Dialogs().Confirm(&W.Window, ErrorBoxTitle(&W.Window),
                             QStringLiteral("Delete %1 resources?").arg(resources.size())))
        return true;
    TZynWebDav& dav = W.Client;
    // The step names no resource: it acts on the one RunEach has just selected in the client.
    const TTreeResult result =
        RunEach(QStringLiteral("Deleting %1 resources").arg(resources.size()), resources,
                [&dav] { return dav.DeleteResource(); });
    Finish(result, QStringLiteral("resources"), QStringLiteral("deleted"));
    return true;
}

bool TFolderCommands::LockSelected(bool Lock) {
    const std::vector<TResourcePtr> resources = SelectedResources();
    if (resources.size() < 2)
        return false;
    TZynWebDav& dav = W.Client;
    const QString what =
        (Lock ? QStringLiteral("Locking %1 resources") : QStringLiteral("Unlocking %1 resources"))
            .arg(resources.size());
    // Lock is captured by value and picks the same call for every resource, so one batch either
    // locks or unlocks throughout.
    const TTreeResult result = RunEach(what, resources, [&dav, Lock] {
        return Lock ? dav.LockResource("My Lock", ltWrite, lsExclusive) : dav.UnlockResource();
    });
    Finish(result, QStringLiteral("resources"),
           Lock ? QStringLiteral("locked") : QStringLiteral("unlocked"));
    return true;
}

bool TFolderCommands::DownloadSelected() {
    const std::vector<TResourcePtr> resources = SelectedResources();
    // A single plain file is left to the caller's handler; a single collection goes on as a tree.
    // Past this test the list is not empty, so front() below is valid.
    if (resources.empty() || (resources.size() == 1 && !IsDirectory(*resources.front())))
        return false;
    const std::optional<QString> folder =
        W.Dialogs().ChooseFolder(&W.Window, QStringLiteral("Download into folder"));
    if (!folder) {
        W.ShowLastExchange(true); // as after a cancelled save dialog
        return true;
    }
    const std::string local = LocalName(*folder);
    const QString what = resources.size() == 1
                             ? QStringLiteral("Downloading ") + Utf8(resources.front()->FName)
                             : QStringLiteral("Downloading %1 resources").arg(resources.size());
    // The lambda refers to locals of this method, which works because Run waits for the worker to
    // end before they go out of scope.
    const TTreeResult result = RunTree(what, TExchangeRunner::drReceive, [&](TTreeTransfer& Tree) {
        return Tree.DownloadItems(resources, local);
    });
    Finish(result, QStringLiteral("files"), QStringLiteral("downloaded"));
    return true;
}

void TFolderCommands::btnUploadFolderClick() {
    // The batch can raise errors, so both ways into UploadPaths, this button and the drop, go
    // through RunGuarded.
    RunGuarded(W.Dialogs(), &W.Window, [this] {
        const std::optional<QString> folder =
            W.Dialogs().ChooseFolder(&W.Window, QStringLiteral("Upload folder"));
        if (!folder) {
            W.ShowLastExchange(true); // as after a cancelled open dialog
            return;
        }
        UploadPaths({*folder});
    });
}

void TFolderCommands::UploadPaths(const QStringList& Paths) {
    if (Paths.isEmpty())
        return;
    // Into the listed collection, as Upload: nothing before a listing.
    W.Client.RequireSelection();
    // Paths are converted here, before the worker starts; the worker then reads only this finished
    // list.
    std::vector<std::string> local;
    for (const QString& path : Paths)
        local.push_back(LocalName(path));
    const QString what = Paths.size() == 1
                             ? QStringLiteral("Uploading ") + QFileInfo(Paths.front()).fileName()
                             : QStringLiteral("Uploading %1 items").arg(Paths.size());
    const TTreeResult result = RunTree(what, TExchangeRunner::drSend, [&](TTreeTransfer& Tree) {
        return Tree.UploadItems(local);
    });
    Finish(result, QStringLiteral("files"), QStringLiteral("uploaded"));
}

// ---- running a batch -------------------------------------------------------

TTreeResult TFolderCommands::RunTree(const QString& What, TExchangeRunner::TDirection Direction,
                                     const TTreeWork& Work) {
    // Checked before anything starts: if it raises, no worker runs and nothing is transferred.
    W.RequireListed();
    TExchangeRunner& runner = W.Runner;
    // Shared, since the runner holds the display function in a field of its own; that function's
    // copy of the pointer keeps the figures alive independently of this call.
    auto figures = std::make_shared<TBatchFigures>();
    TTreeResult result;
    runner.Run(
        What, Direction,
        [&] {
            TTreeTransfer tree(W.Client);
            // Called on the worker's thread. The figures are stored first, so the dialog has the
            // latest ones even when the check then raises ECancelled out of the transfer.
            tree.FOnProgress = [&](const TTreeProgress& P) {
                figures->Store(P);
                // The dialog's Cancel, or the window being closed.
                runner.CheckCancelled();
            };
            // Written by the worker and read here only after Run has returned, so it needs no
            // lock. If Work raises, Run raises that error again and no result is returned.
            result = Work(tree);
        },
        [figures](TProgressDialog& Dialog, double Seconds) {
            const TTreeProgress p = figures->Load();
            Dialog.ShowBatch(Utf8(p.Current), p.FilesDone, p.FilesKnown, p.BytesDone, p.BytesKnown,
                             Seconds);
        });
    return result;
}

TTreeResult TFolderCommands::RunEach(const QString& What,
                                     const std::vector<TResourcePtr>& Resources,
                                     const TOneStep& Step) {
    W.RequireListed();
    TExchangeRunner& runner = W.Runner;
    TZynWebDav& dav = W.Client;
    auto figures = std::make_shared<TBatchFigures>();
    TTreeResult result;
    // Set before the run, so a batch that stops at its first resource still reports "0 of 5".
    result.FilesKnown = static_cast<std::int64_t>(Resources.size());
    runner.Run(
        What, TExchangeRunner::drReceive,
        [&] {
            TTreeProgress p;
            p.FilesKnown = result.FilesKnown;
            for (const TResourcePtr& res : Resources) {
                p.Current = res->FName;
                // Stored before the step, so the dialog names the resource being worked on, not
                // the last one finished.
                figures->Store(p);
                try {
                    // Inside the try, so a Cancel between two resources ends up in the result
                    // together with what was done before it.
                    runner.CheckCancelled();
                    dav.SetItemIndex(res->FListIndex);
                    // False records the server's status as this resource's failure, and the loop
                    // goes on to the next.
                    if (Step())
                        ++result.FilesDone;
                    else
                        result.Failures.push_back(
                            {res->FName, std::to_string(dav.FStatusCode) + " " + dav.FStatusText});
                } catch (const ECancelled&) {
                    // Handlers are tried in order, so a cancel is taken here before the one for
                    // EZynError can see it.
                    result.Cancelled = true;
                    return;
                } catch (const EZynError& e) {
                    // The connection or the client: the rest would fail alike.
                    result.StoppedBy = e.what();
                    // An error at the third of five leaves two done and the reason in StoppedBy;
                    // the last three are not listed as failures.
                    return;
                }
                // Counts resources tried, refused ones included, so the bar advances past a
                // failure. With one of three refused, this reaches 3 while the result's FilesDone
                // is 2.
                ++p.FilesDone;
            }
        },
        [figures](TProgressDialog& Dialog, double Seconds) {
            // These steps count no bytes, so the dialog gets zeros for them and moves by resources
            // alone.
            const TTreeProgress p = figures->Load();
            Dialog.ShowBatch(Utf8(p.Current), p.FilesDone, p.FilesKnown, 0, 0, Seconds);
        });
    return result;
}

void TFolderCommands::Finish(const TTreeResult& Result, const QString& Noun, const QString& Verb) {
    // Written before the box opens, so the outcome already stands in the status bar while the user
    // reads the details. A cancel with no failures brings no box.
    W.WriteStatus(StatusText(Result, Noun, Verb));
    if (!Result.Failures.empty() || !Result.StoppedBy.empty())
        W.Dialogs().ShowSummary(&W.Window, ErrorBoxTitle(&W.Window),
                                SummaryText(Result, Noun, Verb));
    // RunEach does not set this flag, so its batches take the other branch, where a new listing
    // depends on "Auto refresh".
    if (Result.ListingChanged)
        W.ListAgain(); // the table shows the listed collection again, with what came
    else
        W.ShowLastExchange(true);
}

QString TFolderCommands::SummaryText(const TTreeResult& Result, const QString& Noun,
                                     const QString& Verb) {
    // Only folders can have failed (an empty one, say): no count to give.
    QString text = Result.FilesNotDone() > 0 ? QStringLiteral("%1 of %2 %3 were not %4:")
                                                   .arg(Result.FilesNotDone())
                                                   .arg(Result.FilesKnown)
                                                   .arg(Noun, Verb)
                                             : QStringLiteral("Not everything was %1:").arg(Verb);
    int shown = 0;
    for (const TTreeFailure& f : Result.Failures) {
        // Compared before counting up: 23 failures give 20 lines and "(and 3 more)", exactly 20
        // give no such line.
        if (shown++ == ShownFailures) {
            text += QStringLiteral("\n(and %1 more)").arg(Result.Failures.size() - ShownFailures);
            break;
        }
        text += QStringLiteral("\n") + OneLine(f.Name) + QStringLiteral(": ") + OneLine(f.Reason);
    }
    // Added after the loop, so the stop reason appears even when the list of failures was cut
    // short.
    if (!Result.StoppedBy.empty())
        text += QStringLiteral("\nStopped: ") + OneLine(Result.StoppedBy);
    return text;
}

QString TFolderCommands::StatusText(const TTreeResult& Result, const QString& Noun,
                                    const QString& Verb) {
    // The verb comes in lower case for the summary's sentence and gets its capital here: "deleted"
    // gives "Deleted 2 of 3 resources".
    QString text =
        Verb.left(1).toUpper() + Verb.mid(1) +
        QStringLiteral(" %1 of %2 %3").arg(Result.FilesDone).arg(Result.FilesKnown).arg(Noun);
    // Left out when no bytes were counted, as for deleting and locking.
    if (Result.BytesDone > 0)
        text += QStringLiteral(" (") + SizeText(Result.BytesDone) + QStringLiteral(")");
    // A cancel takes precedence: the line names one ending, even if a stop reason is also set.
    if (Result.Cancelled)
        text += QStringLiteral(", cancelled");
    else if (!Result.StoppedBy.empty())
        text += QStringLiteral(", stopped: ") + Utf8(Result.StoppedBy);
    return text;
}

} // namespace zyn
