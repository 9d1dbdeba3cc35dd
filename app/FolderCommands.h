#pragma once
// The window's commands on several rows and whole trees: Delete, Download,
// Lock and Unlock of all selected rows, a collection row downloaded as a
// tree, "Upload folder…", and files and folders dropped on the table. Each
// batch runs as one exchange of the window's runner, behind one progress
// dialog for the whole batch, and ends with the status bar's line and, when
// anything failed, a summary box.
#include "app/ExchangeRunner.h"
#include "webdav/TreeTransfer.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QPushButton;
class QTreeView;
class QWidget;

namespace zyn {

class TDialogs;
class TResourceTableModel;

// What the folder commands take from the window that holds them, handed
// over when it creates them: its controls, its client, runner and dialogs,
// and its steps that check the listed place and show how a batch ended.
// The commands know the window through this alone.
struct TFolderWindow {
    QWidget& Window;     // the boxes' parent and the commands' owner
    QWidget& Panel;      // the command panel, where "Upload folder…" goes
    QPushButton& Upload; // the button it stands beside
    QTreeView& Table;    // the listed resources, one row each
    TResourceTableModel& Rows;
    TZynWebDav& Client;
    TExchangeRunner& Runner;
    // The dialogs in use now: a test may put its own in place at any time.
    std::function<TDialogs&()> Dialogs;
    // Raises unless the connection fields still name the listed place.
    std::function<void()> RequireListed;
    // Writes the status bar's line.
    std::function<void(const QString& Text)> WriteStatus;
    // Lists the collection again into the table.
    std::function<void()> ListAgain;
    // Shows the last exchange in the panes; with AutoRefresh, and the
    // window's "Auto refresh" on, a listing follows.
    std::function<void(bool AutoRefresh)> ShowLastExchange;
};

class TFolderCommands final : public QObject {
public:
    // Adds its button beside Upload, lets the table take several rows and
    // drops of local files.
    explicit TFolderCommands(const TFolderWindow& Window);

    QPushButton* btnUploadFolder;

    // The resources of the selected rows in table order, each still the
    // manager's entry at its list index (rows left by a failed listing are not).
    std::vector<TResourcePtr> SelectedResources() const;

    // Hooks at the start of the window's handlers: true when they took the
    // command, which then does nothing more. Delete, Lock and Unlock take
    // it with several rows selected; Download also with one collection row.
    bool DeleteSelected();
    bool DownloadSelected();
    bool LockSelected(bool Lock);

    void btnUploadFolderClick();
    // Uploads local files and folders (folders as trees) into the listed collection.
    void UploadPaths(const QStringList& Paths);

    // "3 of 300 files were not uploaded:", then one line per failure (the
    // first 20 of them) and the reason the batch stopped, if it did.
    static QString SummaryText(const TTreeResult& Result, const QString& Noun, const QString& Verb);
    // The status bar's line: "Uploaded 297 of 300 files (1.2 MB)".
    static QString StatusText(const TTreeResult& Result, const QString& Noun, const QString& Verb);

private:
    using TTreeWork = std::function<TTreeResult(TTreeTransfer& Tree)>;
    using TOneStep = std::function<bool()>;
    // Runs Work through the window's runner with the batch's figures in its dialog.
    TTreeResult RunTree(const QString& What, TExchangeRunner::TDirection Direction,
                        const TTreeWork& Work);
    // Runs Step once per resource, each selected in turn.
    TTreeResult RunEach(const QString& What, const std::vector<TResourcePtr>& Resources,
                        const TOneStep& Step);
    // The status bar, the summary box, and the list again when it changed.
    void Finish(const TTreeResult& Result, const QString& Noun, const QString& Verb);

    const TFolderWindow W;
};

} // namespace zyn
