#include "app/UnDAVmain.h"

#include "app/EnterKey.h"
#include "app/ErrorGuard.h"
#include "app/ExchangeText.h"
#include "app/FlatField.h"
#include "app/FocusRingButton.h"
#include "app/FolderCommands.h"
#include "app/HistoryPane.h"
#include "app/LazyTree.h"
#include "app/ReachText.h"
#include "app/ResourceOrder.h"
#include "app/ResourceTableModel.h"
#include "app/SizeColumn.h"
#include "app/TableColumns.h"
#include "app/TextPane.h"
#include "app/TypedUrl.h"
#include "app/UpIcon.h"
#include "app/UrlLineEdit.h"
#include "app/Utf8.h"
#include "app/XmlTreeModel.h"
#include "app/XmlTreeView.h"
#include "platform/Authority.h"
#include "platform/Errors.h"
#include "platform/HttpProxy.h"
#include "platform/TextUtils.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

namespace zyn {

TfrmMain* frmMain = nullptr;

TfrmMain* CreateMainWindow() {
    auto* window = new TfrmMain;
    window->setAttribute(Qt::WA_DeleteOnClose);
    frmMain = window;
    return window;
}

namespace {

constexpr int PanelHeight = 172;
constexpr int StatusBarHeight = 19;
constexpr int Panel1Border = 4;

// The password box shows one "*" per character, not the style's bullet.
class TStarPasswordStyle final : public QProxyStyle {
public:
    // No base style given: one built on the application's style would take
    // that style over and free it with itself.
    TStarPasswordStyle() = default;
    int styleHint(StyleHint Hint, const QStyleOption* Option, const QWidget* Widget,
                  QStyleHintReturn* Return) const override {
        if (Hint == SH_LineEdit_PasswordCharacter)
            return '*';
        return QProxyStyle::styleHint(Hint, Option, Widget, Return);
    }
};

// Restores the cursor however the step ends.
class TBusyCursor {
public:
    TBusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TBusyCursor() { QApplication::restoreOverrideCursor(); }
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;
};

// From the window's text to the class family's bytes: Text encoded as UTF-8
// (the way back is Utf8()).
std::string Bytes(const QString& Text) {
    return Text.toUtf8().toStdString();
}
std::string LocalFileName(const QString& Text) {
    return QFile::encodeName(Text).toStdString();
}

template <class W> W* Place(W* Widget, const char* Name, int Left, int Top, int Width, int Height) {
    Widget->setObjectName(QString::fromLatin1(Name));
    Widget->setGeometry(Left, Top, Width, Height);
    return Widget;
}

QLabel* PlaceLabel(QWidget* Parent, const char* Name, const char* Text, int Left, int Top) {
    auto* label = new QLabel(QString::fromLatin1(Text), Parent);
    label->setObjectName(QString::fromLatin1(Name));
    label->adjustSize();
    label->move(Left, Top);
    return label;
}

// The edit boxes, panes, tree and table are drawn with a flat border.
void FlatFrame(QFrame* Frame) {
    Frame->setFrameShape(QFrame::Box);
    Frame->setFrameShadow(QFrame::Plain);
    Frame->setLineWidth(1);
}

QPlainTextEdit* MakePane(QWidget* Parent, const char* Name, bool Wrap,
                         Qt::ScrollBarPolicy Horizontal) {
    auto* pane = new QPlainTextEdit(Parent);
    pane->setObjectName(QString::fromLatin1(Name));
    pane->setLineWrapMode(Wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    pane->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    pane->setHorizontalScrollBarPolicy(Horizontal);
    // Tab moves on to the next control, as everywhere else in the window.
    pane->setTabChangesFocus(true);
    FlatFrame(pane);
    return pane;
}

QWidget* MakePage(QTabWidget* Pages, const char* Name, const char* Title, QWidget* Content) {
    auto* page = new QWidget;
    page->setObjectName(QString::fromLatin1(Name));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(Content);
    Pages->addTab(page, QString::fromLatin1(Title));
    return page;
}

} // namespace

TfrmMain::TfrmMain(QWidget* Parent) : QWidget(Parent) {
    CreateControls();
    FormCreate();
    FFolders = new TFolderCommands(TFolderWindow{
        .Window = *this,
        .Panel = *Panel1,
        .Upload = *btnUpload,
        .Table = *tr,
        .Rows = *FResourceModel,
        .Client = *FDav,
        .Runner = *FExchanges,
        .Dialogs = [this]() -> TDialogs& { return *FDialogs; },
        .RequireListed = [this] { RequireListedPlace(); },
        .WriteStatus = [this](const QString& Text) { ShowStatusLine(Text); },
        .ListAgain = [this] { GetList(); },
        .ShowLastExchange = [this](bool AutoRefresh) { ShowExchange(AutoRefresh); },
    });
}

TfrmMain::~TfrmMain() {
    FormDestroy();
    if (frmMain == this)
        frmMain = nullptr;
}

void TfrmMain::FormCreate() {
    FDav = std::make_unique<TZynWebDav>();
    // A user who types a collection without its "/" wants its listing.
    FDav->SetFollowRedirects(true);
    // The window builds the tree from the body when it is looked at; the
    // listing itself keeps no tree.
    FDav->SetKeepListingTree(false);
    FExchanges = std::make_unique<TExchangeRunner>(this, *FDav);
    FExchanges->SetDialogs(FDialogs);
    // The window's uploads never replace a change the user has not seen.
    FDav->FConditionalUpload = true;
    // Bodies up to 1 MiB are kept whole, so that a past listing shows its tree.
    FLog.BodyBytes = std::size_t{1} << 20;
    FLog.FOnAdd = [pane = History](std::uint64_t) {
        QMetaObject::invokeMethod(
            pane, [pane] { pane->Refresh(); }, Qt::QueuedConnection);
    };
    FDav->SetExchangeLog(&FLog);
}

void TfrmMain::FormDestroy() {
    FExchanges.reset();
    FLog.FOnAdd = nullptr;
    FDav.reset();
}

void TfrmMain::SetDialogs(TDialogs* Dialogs) {
    FDialogs = Dialogs ? Dialogs : &FQtDialogs;
    FExchanges->SetDialogs(FDialogs);
    History->SetDialogs(FDialogs);
}

void TfrmMain::CreateControls() {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("WebDav 1.0 demo - Zyncomponents"));
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
    resize(585, 477);
    // The controls stand at fixed places on the panel, laid out for a small
    // sans-serif face 11 pixels high; the toolkit's own family stands in.
    QFont face = font();
    face.setStyleHint(QFont::SansSerif);
    face.setPixelSize(11);
    setFont(face);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::NoFrame);
    Panel1->setFixedHeight(PanelHeight);
    layout->addWidget(Panel1);

    Bevel1 = Place(new QFrame(Panel1), "Bevel1", 6, 6, 469, 55);
    Bevel1->setFrameShape(QFrame::Box);
    Bevel1->setFrameShadow(QFrame::Sunken);

    Label1 = PlaceLabel(Panel1, "Label1", "URL", 12, 15);
    edHost = Place(new QComboBox(Panel1), "edHost", 42, 12, 172, 21);
    edHost->setEditable(true);
    auto* urlEdit = new TUrlLineEdit(edHost);
    urlEdit->OnLeave = [this] { edHostExit(); };
    edHost->setLineEdit(urlEdit);
    edHost->setInsertPolicy(QComboBox::NoInsert);
    edHost->addItems({QStringLiteral("localhost"), QStringLiteral("test.webdav.org"),
                      QStringLiteral("dav.example.org")});
    edHost->setCurrentIndex(0);
    edHost->setEditText(QStringLiteral("localhost"));
    FlatField(edHost);

    Label7 = PlaceLabel(Panel1, "Label7", "Port", 225, 15);
    edPort = Place(new QLineEdit(QStringLiteral("80"), Panel1), "edPort", 249, 12, 37, 21);
    FlatField(edPort);
    // Wide enough for any port's five digits in the window's face.
    edPort->resize(std::max(edPort->width(), WidthToShow(edPort, QStringLiteral("65535"))),
                   edPort->height());
    // HTTPS, beside the port it usually changes.
    cbTLS = Place(new QCheckBox(QStringLiteral("TLS"), Panel1), "cbTLS",
                  edPort->geometry().right() + 7, 14, 45, 17);
    cbTLS->setAccessibleName(QStringLiteral("Use TLS (HTTPS)"));
    Label3 = PlaceLabel(Panel1, "Label3", "User", 11, 39);
    edUser = Place(new QLineEdit(Panel1), "edUser", 42, 36, 79, 21);
    FlatField(edUser);
    Label4 = PlaceLabel(Panel1, "Label4", "Pwd", 128, 39);
    edPwd = Place(new QLineEdit(Panel1), "edPwd", 153, 36, 61, 21);
    edPwd->setEchoMode(QLineEdit::Password);
    auto* starStyle = new TStarPasswordStyle;
    starStyle->setParent(edPwd);
    edPwd->setStyle(starStyle);
    FlatField(edPwd);
    Label8 = PlaceLabel(Panel1, "Label8", "Path", 225, 39);
    edPath = Place(new QLineEdit(QStringLiteral("/dav/"), Panel1), "edPath", 249, 36, 193, 21);
    FlatField(edPath);

    btnUp = Place(new TFocusRingButton(Panel1), "btnUp", 447, 36, 22, 22);
    btnUp->setAutoRaise(true);
    btnUp->setIcon(UpFolderIcon());
    btnUp->setIconSize(QSize(16, 16));
    // Its hint "UP" is not shown as a tooltip (hints are off in this window);
    // it names the button for accessibility tools.
    btnUp->setAccessibleName(QStringLiteral("UP"));

    btnGo = Place(new QPushButton(QStringLiteral("Get list"), Panel1), "btnGo", 481, 6, 96, 31);
    Button1 =
        Place(new QPushButton(QStringLiteral("Disconnect"), Panel1), "Button1", 481, 39, 96, 22);
    // "Get list" is the window's default command; Enter on any focused
    // command button presses that button.
    btnGo->setDefault(true);

    Label5 = PlaceLabel(Panel1, "Label5", "Content Header", 6, 63);
    Label2 = PlaceLabel(Panel1, "Label2", "Content Body", 198, 63);
    Label6 = PlaceLabel(Panel1, "Label6", "Response Header", 390, 63);
    Memo4 =
        Place(MakePane(Panel1, "Memo4", false, Qt::ScrollBarAlwaysOff), "Memo4", 6, 78, 190, 58);
    Memo3 =
        Place(MakePane(Panel1, "Memo3", false, Qt::ScrollBarAlwaysOff), "Memo3", 198, 78, 190, 58);
    Memo1 =
        Place(MakePane(Panel1, "Memo1", true, Qt::ScrollBarAlwaysOff), "Memo1", 390, 78, 190, 58);

    btnMKcol = Place(new QPushButton(QStringLiteral("MKCOL"), Panel1), "btnMKcol", 6, 141, 63, 22);
    btnDelete =
        Place(new QPushButton(QStringLiteral("DELETE"), Panel1), "btnDelete", 70, 141, 63, 22);
    btnUpload =
        Place(new QPushButton(QStringLiteral("Upload"), Panel1), "btnUpload", 135, 141, 63, 22);
    btnDownload =
        Place(new QPushButton(QStringLiteral("Download"), Panel1), "btnDownload", 200, 141, 63, 22);
    btnLOCK = Place(new QPushButton(QStringLiteral("Lock"), Panel1), "btnLOCK", 265, 141, 63, 22);
    btnUNLOCK =
        Place(new QPushButton(QStringLiteral("Unlock"), Panel1), "btnUNLOCK", 330, 141, 63, 22);
    cbAutoRefresh = Place(new QCheckBox(QStringLiteral("Auto refresh"), Panel1), "cbAutoRefresh",
                          399, 144, 97, 17);
    cbAutoRefresh->setChecked(false);
    for (QPushButton* button : Panel1->findChildren<QPushButton*>())
        button->setAutoDefault(true);
    // The window never gets so small that the panel's controls are cut.
    Panel1->setMinimumWidth(Panel1->childrenRect().right() + 1 + Panel1Border);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    layout->addWidget(PageControl1, 1);

    // The response body can be a listing of many megabytes: its pane draws
    // only the lines in view.
    Memo2 = new TTextPane;
    Memo2->setObjectName(QStringLiteral("Memo2"));
    Memo2->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo2->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont fixed = Memo2->font();
    fixed.setPixelSize(face.pixelSize());
    Memo2->setFont(fixed);
    FlatFrame(Memo2);
    TabSheet2 = MakePage(PageControl1, "TabSheet2", "Response Body", Memo2);

    FTreeModel = new TXmlTreeModel(this);
    tv = new TXmlTreeView;
    tv->setObjectName(QStringLiteral("tv"));
    tv->SetTreeModel(FTreeModel);
    tv->setIndentation(19);
    FlatFrame(tv);
    TabSheet1 = MakePage(PageControl1, "TabSheet1", "Response to Tree", tv);
    FLazyTree = std::make_unique<TLazyTree>(*FTreeModel, *tv);
    connect(PageControl1, &QTabWidget::currentChanged, this, [this] {
        if (PageControl1->currentWidget() == TabSheet1)
            FLazyTree->Ensure();
    });

    FResourceModel = new TResourceTableModel(this);
    tr = new QTreeView;
    tr->setObjectName(QStringLiteral("tr"));
    tr->setModel(FResourceModel);
    tr->setRootIsDecorated(false);
    tr->setItemsExpandable(false);
    tr->setUniformRowHeights(true);
    tr->setAllColumnsShowFocus(true);
    tr->setSelectionBehavior(QAbstractItemView::SelectRows);
    tr->setSelectionMode(QAbstractItemView::SingleSelection);
    tr->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tr->setSortingEnabled(false);
    tr->setExpandsOnDoubleClick(false);
    tr->header()->setSectionsClickable(false);
    tr->header()->setSortIndicatorShown(false);
    tr->header()->setStretchLastSection(false);
    tr->header()->setSectionsMovable(false);
    CutSizesOnTheLeft(tr);
    for (int c = 0; c < TResourceTableModel::ColumnCount; ++c)
        tr->setColumnWidth(c, TResourceTableModel::ColumnWidth(c));
    FitDateColumns(tr, *FResourceModel);
    // The chosen row stays highlighted while a command button has the focus.
    QPalette palette = tr->palette();
    for (auto role : {QPalette::Highlight, QPalette::HighlightedText})
        palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
    tr->setPalette(palette);
    FlatFrame(tr);
    TabSheet3 = MakePage(PageControl1, "TabSheet3", "Resources List", tr);
    History = new THistoryPane(FLog);
    History->SetDialogs(FDialogs);
    History->OnShow = [this](const TExchangeRecord& R) { Guarded([&] { ShowRecord(R); }); };
    History->OnSendAgain = [this] { btnSendAgainClick(); };
    History->OnServerReport = [this] { btnServerReportClick(); };
    TabSheet4 = MakePage(PageControl1, "TabSheet4", "History", History);
    PageControl1->setCurrentIndex(2);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setFixedHeight(StatusBarHeight);
    layout->addWidget(StatusBar1);

    CreateWriteControls();
    connect(btnGo, &QPushButton::clicked, this, &TfrmMain::btnGoClick);
    connect(btnUp, &QToolButton::clicked, this, &TfrmMain::btnUpClick);
    connect(btnMKcol, &QPushButton::clicked, this, &TfrmMain::btnMKcolClick);
    connect(btnDelete, &QPushButton::clicked, this, &TfrmMain::btnDeleteClick);
    connect(btnUpload, &QPushButton::clicked, this, &TfrmMain::btnUploadClick);
    connect(btnDownload, &QPushButton::clicked, this, &TfrmMain::btnDownloadClick);
    connect(Button1, &QPushButton::clicked, this, &TfrmMain::Button1Click);
    connect(btnLOCK, &QPushButton::clicked, this, &TfrmMain::btnLOCKClick);
    connect(btnUNLOCK, &QPushButton::clicked, this, &TfrmMain::btnUNLOCKClick);
    connect(tr, &QTreeView::doubleClicked, this, &TfrmMain::trDblClick);
    connect(edHost, &QComboBox::editTextChanged, this, &TfrmMain::edHostEdited);
    connect(cbTLS, &QCheckBox::toggled, this, &TfrmMain::cbTLSToggled);

    // Enter in a connection field runs "Get list"; Enter on a row does what
    // a double-click on it does.
    auto* enterFields = new TEnterKey(this, [this] { btnGo->click(); });
    for (QWidget* field : std::initializer_list<QWidget*>{edHost, edPort, edUser, edPwd, edPath})
        enterFields->Watch(field);
    auto* enterRow = new TEnterKey(this, [this] {
        const QModelIndex current = tr->currentIndex();
        if (current.isValid() && !tr->selectionModel()->isRowSelected(current.row()))
            tr->selectionModel()->select(current, QItemSelectionModel::ClearAndSelect |
                                                      QItemSelectionModel::Rows);
        trDblClick();
    });
    enterRow->Watch(tr);

    // Tab from "Get list", where the focus starts, goes to the connection
    // fields first, then on through the panel to the pages below.
    QWidget* chain[] = {btnGo,         edHost,    edPort,      cbTLS,       edUser,  edPwd,
                        edPath,        btnUp,     Button1,     Memo4,       Memo3,   Memo1,
                        btnMKcol,      btnDelete, btnUpload,   btnDownload, btnLOCK, btnUNLOCK,
                        cbAutoRefresh, btnMore,   PageControl1};
    for (std::size_t i = 1; i < std::size(chain); ++i)
        setTabOrder(chain[i - 1], chain[i]);

    btnGo->setFocus();
    // The style draws the focus ring only once the keyboard has moved the
    // focus; the user is to see from the start which button Enter presses.
    setAttribute(Qt::WA_KeyboardFocusChange);
}

void TfrmMain::showEvent(QShowEvent* Event) {
    QWidget::showEvent(Event);
    if (FCentred || isMaximized() || isFullScreen())
        return;
    FCentred = true;
    if (const QScreen* s = screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(s->availableGeometry().center());
        move(frame.topLeft());
    }
    btnGo->setFocus();
}

TXmlTreeModel& TfrmMain::TreeModel() const {
    FLazyTree->Ensure();
    return *FTreeModel;
}

int TfrmMain::trCompare(const TResource& Item1, const TResource& Item2) {
    return CompareResources(Item1, Item2);
}

template <class F> void TfrmMain::Guarded(F&& Step) {
    FStatusFresh = false;
    RunGuarded(*FDialogs, this, std::forward<F>(Step));
}

void TfrmMain::RunExchange(const TCommandWords& Command, TExchangeRunner::TDirection Direction,
                           const std::function<void()>& Work) {
    RequireListedPlace();
    TExchangeOutcome outcome;
    outcome.UserGiven = !FDav->FUser.empty();
    outcome.TableShows = FTableListing;
    try {
        FExchanges->Run(Command.Doing + QLatin1Char(' ') + Command.Target, Direction, Work);
    } catch (const ECancelled&) {
        outcome.End = TExchangeEnd::eeCancelled;
        if (isVisible()) {
            ShowStatus(Command, outcome);
            ShowExchange(false);
        }
        throw;
    } catch (const std::bad_alloc&) {
        outcome.End = TExchangeEnd::eeFailed;
        outcome.Error = "Out of memory";
        ShowStatus(Command, outcome);
        throw;
    } catch (const std::exception& e) {
        outcome.End = TExchangeEnd::eeFailed;
        outcome.Error = e.what();
        ShowStatus(Command, outcome);
        throw;
    }
    outcome.StatusCode = FDav->FStatusCode;
    outcome.StatusText = FDav->FStatusText;
    outcome.Entries = FDav->Count();
    outcome.Bytes = FExchanges->LastBytes();
    outcome.Seconds = FExchanges->LastSeconds();
    ShowStatus(Command, outcome);
}

void TfrmMain::ShowStatus(const TCommandWords& Command, const TExchangeOutcome& Outcome) {
    ShowStatusLine(JoinedStatus(FStatusBefore, StatusText(Command, Outcome)));
}

void TfrmMain::ShowStatusLine(const QString& Text) {
    StatusBar1->showMessage(Text);
    FStatusFresh = true;
}

// ---- handlers --------------------------------------------------------------

void TfrmMain::btnGoClick() {
    Guarded([this] { GetList(); });
}

void TfrmMain::btnUpClick() {
    Guarded([this] {
        edPath->setText(Utf8(ParentPath(Bytes(edPath->text()))));
        GetList();
    });
}

void TfrmMain::btnMKcolClick() {
    Guarded([this] {
        const std::optional<QString> name = FDialogs->InputQuery(
            this, QStringLiteral("Create new directory"), QStringLiteral("Directory name"), 255);
        if (!name)
            return;
        const std::string text = Bytes(*name);
        RunExchange({QStringLiteral("Creating"), QStringLiteral("Created"), *name},
                    TExchangeRunner::drReceive, [this, &text] { FDav->CreateCollection(text); });
        ShowExchange(true);
    });
}

void TfrmMain::ForChosenRow(const std::function<bool()>& Several,
                            const std::function<void(const TResourcePtr& Selected)>& One) {
    Guarded([&] {
        if (Several())
            return;
        if (!SelectCurrent())
            return;
        // Held here: the exchange may take the record out of the client's list.
        const TResourcePtr selected = FDav->Selected();
        if (!selected)
            return;
        One(selected);
        ShowExchange(true);
    });
}

void TfrmMain::btnDeleteClick() {
    ForChosenRow([this] { return FFolders->DeleteSelected(); },
                 [this](const TResourcePtr& Selected) {
                     RunExchange({QStringLiteral("Deleting"), QStringLiteral("Deleted"),
                                  Utf8(Selected->FName)},
                                 TExchangeRunner::drReceive, [this] { FDav->DeleteResource(); });
                 });
}

void TfrmMain::btnUploadClick() {
    Guarded([this] {
        if (FDialogs->Execute(this, OpenDialog1)) {
            const std::string file = LocalFileName(OpenDialog1.FileName);
            UploadAsking(file, QFileInfo(OpenDialog1.FileName).fileName());
        }
        ShowExchange(true);
    });
}

void TfrmMain::btnDownloadClick() {
    ForChosenRow([this] { return FFolders->DownloadSelected(); },
                 [this](const TResourcePtr& Selected) {
                     // The name comes from the server: only a safe base name is proposed.
                     SaveDialog1.FileName = Utf8(SafeSaveName(Selected->FName));
                     if (!FDialogs->Execute(this, SaveDialog1))
                         return;
                     const std::string file = LocalFileName(SaveDialog1.FileName);
                     RunExchange({QStringLiteral("Downloading"), QStringLiteral("Downloaded"),
                                  Utf8(Selected->FName), false, true},
                                 TExchangeRunner::drReceive,
                                 [this, &file] { FDav->Download(file); });
                 });
}

void TfrmMain::Button1Click() {
    Guarded([this] { FDav->Disconnect(); });
}

void TfrmMain::btnLOCKClick() {
    ForChosenRow([this] { return FFolders->LockSelected(true); },
                 [this](const TResourcePtr& Selected) {
                     RunExchange({QStringLiteral("Locking"), QStringLiteral("Locked"),
                                  Utf8(Selected->FName)},
                                 TExchangeRunner::drReceive,
                                 [this] { FDav->LockResource("My Lock", ltWrite, lsExclusive); });
                 });
}

void TfrmMain::btnUNLOCKClick() {
    ForChosenRow([this] { return FFolders->LockSelected(false); },
                 [this](const TResourcePtr& Selected) {
                     RunExchange({QStringLiteral("Unlocking"), QStringLiteral("Unlocked"),
                                  Utf8(Selected->FName)},
                                 TExchangeRunner::drReceive, [this] { FDav->UnlockResource(); });
                 });
}

void TfrmMain::trDblClick() {
    Guarded([this] {
        if (!SelectCurrent())
            return;
        const TResourcePtr res = FDav->Selected();
        if (!res || !IsDirectory(*res) || !IsStatusOK(*res))
            return;
        if (res->FName == ".")
            edPath->setText(Utf8(ParentPath(Bytes(edPath->text()))));
        else
            edPath->setText(Utf8(res->FPath));
        GetList();
    });
}

void TfrmMain::edHostEdited(const QString& Text) {
    // Typed key by key, a URL is split once it is complete: when the user
    // leaves the field or presses Enter. Pasted, dropped or set whole, at once.
    (void)Text;
    if (auto* edit = dynamic_cast<TUrlLineEdit*>(edHost->lineEdit()); edit && edit->Typing())
        return;
    SplitHostField();
}

void TfrmMain::edHostExit() {
    SplitHostField();
}

void TfrmMain::SplitHostField() {
    const TTypedUrl url = SplitTypedUrl(edHost->currentText());
    if (!url.HasScheme)
        return;
    // The scheme goes into the check box, port and path into their fields.
    cbTLS->setChecked(url.Secure);
    if (!url.Port.isEmpty())
        edPort->setText(url.Port);
    if (!url.Path.isEmpty())
        edPath->setText(url.Path);
    edHost->setEditText(url.Host);
}

void TfrmMain::cbTLSToggled(bool Checked) {
    // The usual ports follow the choice; any other port stays as typed.
    if (Checked && edPort->text() == QStringLiteral("80"))
        edPort->setText(QStringLiteral("443"));
    else if (!Checked && edPort->text() == QStringLiteral("443"))
        edPort->setText(QStringLiteral("80"));
}

// ---- steps -----------------------------------------------------------------

void TfrmMain::GetList() {
    TZynWebDav& dav = *FDav;
    // A listing after a command of the same handler ("Auto refresh", a
    // batch): the status bar then tells both, the command, then the listing.
    struct TForget {
        QString& Status;
        ~TForget() { Status.clear(); }
    } forget{FStatusBefore};
    FStatusBefore = FStatusFresh ? StatusBar1->currentMessage() : QString();
    // A URL typed into the URL field and not split yet (Enter pressed in it).
    SplitHostField();
    dav.SetHost(Bytes(edHost->currentText()));
    dav.SetUser(Bytes(edUser->text()));
    dav.SetPassword(Bytes(edPwd->text()));
    try {
        dav.SetPort(StrToInt(Bytes(edPort->text())));
    } catch (const EConvertError& e) {
        // The conversion's text alone does not say which field holds it.
        throw EConvertError(std::string("Port: ") + e.what());
    }
    dav.SetPath(Bytes(edPath->text()));
    dav.SetSecure(cbTLS->isChecked());
    FListedFields = ReadConnectionFields(*edHost, *edPort, *cbTLS);
    dav.SetProxy(ProxyFromEnvironment(dav.FSecure, dav.FHost, dav.FPort));
    const std::string where = zyn::PlaceText(dav.FHost, dav.FPort);
    std::vector<std::string> trusted = FPins.For(where);
    const QString path = edPath->text();
    RunExchange({QStringLiteral("Listing"), QStringLiteral("Listed"), path, true},
                TExchangeRunner::drReceive, [this, &dav, &where, &trusted] {
                    ConnectTrusting(where, std::move(trusted));
                    FExchanges->CheckCancelled();
                    dav.Refresh();
                });
    dav.FRequestBody.SetPosition(0);
    // Where a redirect landed is what was listed.
    if (dav.FRedirected)
        edPath->setText(Utf8(dav.GetPath()));
    if (const QString note = ReachNote(dav); !note.isEmpty())
        ShowStatusLine(WithReachNote(StatusBar1->currentMessage(), note));
    ShowExchange(false);
    ShowTreeOf(dav.FResponseBody.Share());
    FillResourceList();
    FTableListing = FResourceModel->rowCount() > 0 ? edPath->text() : QString();
    if (OnListed)
        OnListed();
}

void TfrmMain::TrustPin(const std::string& Where, const std::string& Fingerprint) {
    FPins.Add(Where, Fingerprint);
}

void TfrmMain::UntrustPin(const std::string& Where, const std::string& Fingerprint) {
    FPins.Remove(Where, Fingerprint);
}

void TfrmMain::ConnectTrusting(const std::string& Where, std::vector<std::string> Trusted) {
    TZynWebDav& dav = *FDav;
    const std::string& where = Where;
    std::vector<std::string>& trusted = Trusted;
    // A certificate that fails verification is shown, and trusted (pinned
    // for this host and port) only when the user says so; a server that
    // offers yet another one after that is asked about again.
    for (;;) {
        dav.SetTrustedFingerprints(trusted);
        try {
            dav.Connect();
            return;
        } catch (const ECertificateError& e) {
            const TTrustPrompt prompt{Utf8(where),
                                      Utf8(e.what()),
                                      Utf8(e.Peer.Subject),
                                      Utf8(e.Peer.Issuer),
                                      Utf8(e.Peer.NotBefore),
                                      Utf8(e.Peer.NotAfter),
                                      Utf8(e.Peer.Fingerprint)};
            const bool known =
                std::find(trusted.begin(), trusted.end(), e.Peer.Fingerprint) != trusted.end();
            // The connect runs on the exchange's worker thread; the question
            // is asked on the window's thread while the worker waits for it,
            // and the pin is stored there too.
            bool trust = false;
            if (!known)
                FExchanges->Ask([&](QWidget* Parent) {
                    trust = FDialogs->TrustCertificate(Parent, prompt);
                    if (trust) {
                        FPins.Add(where, e.Peer.Fingerprint);
                        if (OnTrusted)
                            OnTrusted(where, prompt);
                    }
                });
            FExchanges->CheckCancelled(); // a Cancel dismissed the question
            if (!trust)
                throw; // the listing fails as a failed one does
            trusted.push_back(e.Peer.Fingerprint);
        }
    }
}

void TfrmMain::ShowExchange(bool AutoRefresh) {
    TZynWebDav& dav = *FDav;
    // The panes show the buffers whole, whatever their positions. The
    // request body is left at its end, as sending leaves it, and the answer
    // body at its start, where a reader of it begins.
    dav.FRequestBody.SetPosition(dav.FRequestBody.Size());
    dav.FResponseBody.SetPosition(0);
    ShowBuffers(dav.FRequestHeaders, dav.FRequestBody.View(), dav.FResponseHeaders,
                dav.FResponseBody.Share());
    // After a redirect or an authentication retry the heads pane shows every
    // hop's lines, the earlier ones first.
    if (!dav.FEarlierHops.empty()) {
        Memo4->setPlainText(HopsRequestText(dav.FEarlierHops, dav.FRequestHeaders));
        Memo1->setPlainText(HopsResponseText(dav.FEarlierHops, dav.FResponseHeaders));
    }
    if (AutoRefresh && cbAutoRefresh->isChecked())
        GetList();
}

void TfrmMain::ShowBuffers(const TStringList& RequestLines, std::string_view RequestBody,
                           const TStringList& ResponseLines, TSharedBytes ResponseBody) {
    Memo4->setPlainText(RequestLinesText(RequestLines));
    Memo3->setPlainText(BodyText(RequestBody));
    Memo1->setPlainText(ResponseLinesText(ResponseLines));
    Memo2->SetSharedBytes(std::move(ResponseBody));
}

void TfrmMain::ShowTreeOf(TSharedBytes Body) {
    FLazyTree->SetBody(std::move(Body));
}

bool TfrmMain::SelectCurrent() {
    const QModelIndexList rows = tr->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return false;
    const TResourcePtr res = FResourceModel->Resource(rows.constFirst().row());
    // A record without a server path names nothing a request may act on.
    if (!res || res->FListIndex < 0 || res->FPath.empty())
        return false;
    // After a listing that failed part-way the table may still show rows of
    // the listing before; their index then names another resource or none.
    if (FDav->GetResource(res->FListIndex) != res)
        return false;
    FDav->SetItemIndex(res->FListIndex);
    return FDav->Selected() == res;
}

void TfrmMain::FillResourceList() {
    TBusyCursor busy;
    FResourceModel->Clear();
    FResourceModel->Fill(*FDav);
    FitSizeColumn(tr, *FResourceModel);
    FitNameColumn(tr, *FResourceModel);
}

} // namespace zyn
