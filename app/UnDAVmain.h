#pragma once
// UnDAVmain: the demo's one window. Connection fields, the three panes of
// the last exchange and the command buttons on a panel along the top; below
// it the response body, the tree of the parsed answer and the table of
// listed resources on three tabs. The window owns the one WebDAV client it
// drives.
#include "app/Dialogs.h"
#include "app/ExchangeRunner.h"
#include "app/ListedFields.h"
#include "app/StatusText.h"
#include "app/TrustPins.h"
#include "webdav/ExchangeLog.h"
#include "webdav/ZynResManager.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QToolButton;
class QTreeView;

namespace zyn {

class TFolderCommands;
class THistoryPane;
class TLazyTree;
class TResourceTableModel;
class TTextPane;
class TXmlTreeModel;
class TXmlTreeView;

// Without Q_OBJECT on purpose: its translation function is named tr, the
// name of the resource table here. The handlers are connected directly.
class TfrmMain : public QWidget {
public:
    explicit TfrmMain(QWidget* Parent = nullptr);
    ~TfrmMain() override;

    // The client the window drives; it lives exactly as long as the window.
    TZynWebDav& Dav() const { return *FDav; }

    // Puts another seam in place of the toolkit's dialogs (tests answer
    // through it); nullptr goes back to the toolkit's. Not owned.
    void SetDialogs(TDialogs* Dialogs);

    // Order of two table rows: collections first, then names compared with
    // only a to z taken as capitals. Negative, zero or positive.
    static int trCompare(const TResource& Item1, const TResource& Item2);

    // The tree view's model; a tree still waiting to be built (see
    // ShowTreeOf) is built first.
    TXmlTreeModel& TreeModel() const;
    // Runs each command's exchange off the window's thread (with its
    // progress dialog); the handler's later steps follow on this thread.
    TExchangeRunner& Exchanges() const { return *FExchanges; }
    TResourceTableModel& ResourceModel() const { return *FResourceModel; }
    // Writes the status bar: what the handler running now came to. A listing
    // that follows in the same handler adds its own text after it.
    void ShowStatusLine(const QString& Text);
    // The commands on several rows and whole trees, and "Upload folder…".
    TFolderCommands& Folders() const { return *FFolders; }
    // Every exchange of the window's client, for the "History" page.
    TExchangeLog& Log() { return FLog; }

    // Hooks for what the program keeps between runs (app/SiteMemory), run on
    // the window's thread: after every listing, and when the user has
    // trusted a certificate for a place ("host:port").
    std::function<void()> OnListed;
    std::function<void(const std::string& Where, const TTrustPrompt& Prompt)> OnTrusted;
    // Trusts a certificate at a place as if the user had, or no longer;
    // window thread, while no exchange runs.
    void TrustPin(const std::string& Where, const std::string& Fingerprint);
    void UntrustPin(const std::string& Where, const std::string& Fingerprint);
    // The first showing keeps the place the window was given (a remembered
    // one) instead of centring it.
    void KeepPlace() { FCentred = true; }

    // The controls, by their names.
    QFrame* Panel1;
    QFrame* Bevel1;
    QLabel* Label1;
    QComboBox* edHost;
    QLabel* Label7;
    QLineEdit* edPort;
    QCheckBox* cbTLS;
    QLabel* Label3;
    QLineEdit* edUser;
    QLabel* Label4;
    QLineEdit* edPwd;
    QLabel* Label8;
    QLineEdit* edPath;
    QToolButton* btnUp;
    QPushButton* btnGo;
    QPushButton* Button1;
    QLabel* Label5;
    QLabel* Label2;
    QLabel* Label6;
    QPlainTextEdit* Memo4; // the exchange's request lines, every hop's after a redirect or retry
    QPlainTextEdit* Memo3; // the exchange's request body, as text
    QPlainTextEdit* Memo1; // the exchange's answer lines, every hop's after a redirect or retry
    QPushButton* btnMKcol;
    QPushButton* btnDelete;
    QPushButton* btnUpload;
    QPushButton* btnDownload;
    QPushButton* btnLOCK;
    QPushButton* btnUNLOCK;
    QCheckBox* cbAutoRefresh;
    // "More": Rename (F2 on the table too), Move to…, Copy to… of the selected row.
    QPushButton* btnMore;
    QAction* actRename;
    QAction* actMoveTo;
    QAction* actCopyTo;
    QTabWidget* PageControl1;
    QWidget* TabSheet2;
    TTextPane* Memo2; // the exchange's answer body, on the "Response Body" page
    QWidget* TabSheet1;
    TXmlTreeView* tv;
    QWidget* TabSheet3;
    QTreeView* tr;
    QWidget* TabSheet4;
    THistoryPane* History;
    QStatusBar* StatusBar1;

    TOpenDialog OpenDialog1;
    TSaveDialog SaveDialog1;

    // Shows one exchange's buffers: request lines, request body and answer
    // lines in the panel's panes, the answer body (shared, not copied) in the
    // response pane. ShowExchange passes the client's.
    void ShowBuffers(const TStringList& RequestLines, std::string_view RequestBody,
                     const TStringList& ResponseLines, TSharedBytes ResponseBody);
    // Shows the XML tree of Body in the tree view, every item expanded: built
    // when the tree's page is first shown (at once when it is in front).
    void ShowTreeOf(TSharedBytes Body);

    // Event handlers.
    void btnGoClick();
    void btnUpClick();
    void btnMKcolClick();
    void btnDeleteClick();
    void btnUploadClick();
    void btnDownloadClick();
    void Button1Click();
    void btnLOCKClick();
    void btnUNLOCKClick();
    void btnRenameClick();
    void btnMoveToClick();
    void btnCopyToClick();
    void trDblClick();
    void edHostEdited(const QString& Text);
    // Leaving the URL field (or "Get list") splits a URL typed into it.
    void edHostExit();
    void cbTLSToggled(bool Checked);
    // The History page's actions that send requests (HistoryActions.cpp).
    void btnSendAgainClick();
    void btnServerReportClick();

protected:
    void showEvent(QShowEvent* Event) override;

private:
    void FormCreate();
    void FormDestroy();
    void CreateControls();
    // The controls of the rename, move and copy commands (WriteCommands.cpp).
    void CreateWriteControls();

    // The steps of the handlers; they raise, and only the handlers catch.
    void GetList();
    // On the worker: connects, asking the user about a certificate that
    // fails verification; Trusted holds the pins of Where, taken on the
    // window's thread.
    void ConnectTrusting(const std::string& Where, std::vector<std::string> Trusted);
    // Splits a URL in the URL field into the host, port, path and TLS fields.
    void SplitHostField();
    void ShowExchange(bool AutoRefresh);
    // Shows a past exchange in the panes (and its tree, for a 207) without a request.
    void ShowRecord(const TExchangeRecord& Record);
    bool SelectCurrent();
    void FillResourceList();
    // Uploads File; when the server refuses because the name changed since
    // the listing (or was created there), asks whether to replace it anyway.
    void UploadAsking(const std::string& File, const QString& Name);
    // COPY or MOVE of the selected resource with Overwrite F first; a 412
    // asks whether to replace the target, a 207 shows the members that failed.
    void CopyOrMoveAsking(bool Move, const std::string& Destination, const QString& Title);
    // Move to… (Move) or Copy to…: asks for the target path of the selected
    // row, then CopyOrMoveAsking.
    void CopyOrMoveTo(bool Move);
    // DELETE, Download, Lock and Unlock: Several runs the command on several
    // chosen rows (true when it did); otherwise the one chosen row becomes
    // the client's selection, One runs its exchange, and the panes show it
    // (with "Auto refresh", a listing follows). Nothing runs without a row.
    void ForChosenRow(const std::function<bool()>& Several,
                      const std::function<void(const TResourcePtr& Selected)>& One);

    template <class F> void Guarded(F&& Step);
    // Runs Work (the client's part of a command) through the runner, named
    // by Command in the progress dialog and the status bar. After a cancel
    // the panes show what was exchanged up to then, and the handler stops
    // without an error box. The status bar says how it ended, every way.
    void RunExchange(const TCommandWords& Command, TExchangeRunner::TDirection Direction,
                     const std::function<void()>& Work);
    // The one place that writes the status bar: what Command came to.
    void ShowStatus(const TCommandWords& Command, const TExchangeOutcome& Outcome);

    TExchangeLog FLog;
    std::unique_ptr<TZynWebDav> FDav;
    std::unique_ptr<TExchangeRunner> FExchanges;
    TXmlTreeModel* FTreeModel = nullptr;
    std::unique_ptr<TLazyTree> FLazyTree;
    TResourceTableModel* FResourceModel = nullptr;
    TFolderCommands* FFolders = nullptr;
    TQtDialogs FQtDialogs;
    TDialogs* FDialogs = &FQtDialogs;
    bool FCentred = false;
    // The connection fields as the last "Get list" took them; every
    // exchange of a command but "Get list" runs only while they still
    // stand (RequireListedPlace, in ListedFields.cpp).
    std::optional<TConnectionFields> FListedFields;
    void RequireListedPlace();
    // Certificates the user chose to trust, for as long as the window lives.
    TTrustPins FPins;
    // The path whose listing the table shows; "" while it is empty.
    QString FTableListing;
    // The status of a command whose listing ("Auto refresh") runs after it.
    QString FStatusBefore;
    // The status bar tells of the handler that runs now (not of an earlier one).
    bool FStatusFresh = false;
};

// The one main window of the program.
extern TfrmMain* frmMain;

// Creates the main window as the program does: stored in frmMain, destroyed
// when it is closed (which frees the client and its connection).
TfrmMain* CreateMainWindow();

} // namespace zyn
