/*
 * Shows the exchanges of a log as a tree and offers actions on them. Rows hold texts and a serial,
 * not records, so whatever needs a record looks it up in the log by that serial. Refresh compares
 * the serials shown with the log's and either appends through AddRow or starts over through
 * Rebuild. A change of the current row hands its record to OnShow, and a double click in the
 * report table arrives there through SelectExchange. Sending again and reporting go out through
 * callbacks, while copying and saving run here once SetDialogs was called.
 */
#include "app/HistoryPane.h"

#include "app/Dialogs.h"
#include "app/ErrorGuard.h"
#include "app/Utf8.h"
#include "webdav/CurlCommand.h"
#include "webdav/HarWriter.h"

#include <QAction>
#include <QClipboard>
#include <QDateTime>
#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QTreeView>
#include <QVBoxLayout>

#include <fstream>
#include <set>

namespace zyn {

namespace {

// Item data role for the exchange serial, used by the history rows and by the third column of the
// report table alike.
constexpr int SerialRole = Qt::UserRole + 1;

// The unit is chosen before rounding: 12.34 gives "12.3 ms", 1500 gives "1.50 s".
QString Duration(double Ms) {
    return Ms < 1000 ? QString::number(Ms, 'f', 1) + QStringLiteral(" ms")
                     : QString::number(Ms / 1000, 'f', 2) + QStringLiteral(" s");
}

} // namespace

// The texts stand in the order of TColumn, because AddRow picks items by hcStatus, hcSize and
// hcDuration; a column added to one must be added to the other.
QStringList HistoryRowTexts(const TExchangeRecord& R) {
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(
        std::chrono::duration_cast<std::chrono::milliseconds>(R.Start.time_since_epoch()).count());
    // A cancelled exchange says so even when a head had arrived. A failed one shows its error only
    // when no head came; with a head, say 200 and a body cut short, the status stays here and the
    // error goes to the tooltip that AddRow sets.
    QString status;
    if (R.Outcome == roCancelled)
        status = QStringLiteral("cancelled");
    else if (R.Outcome == roFailed && R.ResponseHead.empty())
        status = QStringLiteral("failed: ") + Utf8(R.Error);
    else
        status = QString::number(R.StatusCode) + u' ' + Utf8(R.StatusText());
    // Without a head the size stays blank, which tells "no answer" from an answer with an empty
    // body, shown as 0.
    return {start.toString(QStringLiteral("HH:mm:ss.zzz")),
            Utf8(R.Method),
            Utf8(R.Target),
            status,
            R.ResponseHead.empty() ? QString() : QString::number(R.ResponseBodySize),
            Duration(R.TotalMs)};
}

// The log is held by reference and must outlive the pane. The tree starts empty; rows come with
// the first Refresh.
THistoryPane::THistoryPane(TExchangeLog& Log, QWidget* Parent) : QWidget(Parent), FLog(Log) {
    setObjectName(QStringLiteral("HistoryPane"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    auto* buttons = new QHBoxLayout;
    auto button = [&](const char* Name, const QString& Text) {
        auto* b = new QPushButton(Text, this);
        b->setObjectName(QString::fromLatin1(Name));
        buttons->addWidget(b);
        return b;
    };
    btnCopyCurl = button("btnCopyCurl", QStringLiteral("Copy as curl"));
    btnSaveHar = button("btnSaveHar", QStringLiteral("Save as HAR…"));
    btnSendAgain = button("btnSendAgain", QStringLiteral("Send again…"));
    btnServerReport = button("btnServerReport", QStringLiteral("Server report…"));
    buttons->addStretch(1);
    layout->addLayout(buttons);

    auto* split = new QSplitter(Qt::Vertical, this);
    layout->addWidget(split, 1);
    Model = new QStandardItemModel(0, HistoryColumns, this);
    Model->setHorizontalHeaderLabels({QStringLiteral("Time"), QStringLiteral("Method"),
                                      QStringLiteral("Path"), QStringLiteral("Status"),
                                      QStringLiteral("Size"), QStringLiteral("Duration")});
    tvHistory = new QTreeView(split);
    tvHistory->setObjectName(QStringLiteral("tvHistory"));
    tvHistory->setModel(Model);
    // Lets the view measure one row instead of all of them, which holds as long as the rows are
    // equally high.
    tvHistory->setUniformRowHeights(true);
    tvHistory->setAllColumnsShowFocus(true);
    tvHistory->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Several rows can be selected, but just one is current: the HAR export of the selection takes
    // the former, curl and sending again take the latter.
    tvHistory->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tvHistory->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The actions added to the tree below become its context menu.
    tvHistory->setContextMenuPolicy(Qt::ActionsContextMenu);
    // The time whole, beside the indent of a linked row.
    const QFontMetrics metrics(tvHistory->font());
    // One width per column in the order of TColumn; the loop below reads HistoryColumns entries,
    // so a new column needs a width here.
    const int widths[] = {2 * tvHistory->indentation() +
                              metrics.horizontalAdvance(QStringLiteral("00:00:00.000 ")),
                          80,
                          200,
                          130,
                          70,
                          70};
    for (int c = 0; c < HistoryColumns; ++c)
        tvHistory->setColumnWidth(c, widths[c]);

    tbReport = new QTableWidget(0, 3, split);
    tbReport->setObjectName(QStringLiteral("tbReport"));
    tbReport->setHorizontalHeaderLabels(
        {QStringLiteral("Topic"), QStringLiteral("Finding"), QStringLiteral("Exchange")});
    tbReport->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tbReport->setSelectionBehavior(QAbstractItemView::SelectRows);
    tbReport->horizontalHeader()->setStretchLastSection(false);
    tbReport->setColumnWidth(0, 160);
    tbReport->setColumnWidth(1, 420);
    tbReport->verticalHeader()->hide();
    tbReport->hide(); // until a report has run
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);

    // The action belongs to the tree, while the pane is the context of the connection.
    auto action = [this](const QString& Text, const std::function<void()>& Run) {
        auto* a = new QAction(Text, tvHistory);
        connect(a, &QAction::triggered, this, Run);
        tvHistory->addAction(a);
    };
    action(QStringLiteral("Copy as curl"), [this] { CopyAsCurl(); });
    action(QStringLiteral("Save as HAR…"), [this] { SaveAsHar(false); });
    action(QStringLiteral("Save selection as HAR…"), [this] { SaveAsHar(true); });
    // The callbacks are tested at the click, not here, since the window can set them only after
    // the pane is constructed.
    action(QStringLiteral("Send again…"), [this] {
        if (OnSendAgain)
            OnSendAgain();
    });
    connect(btnCopyCurl, &QPushButton::clicked, this, [this] { CopyAsCurl(); });
    connect(btnSaveHar, &QPushButton::clicked, this, [this] { SaveAsHar(false); });
    connect(btnSendAgain, &QPushButton::clicked, this, [this] {
        if (OnSendAgain)
            OnSendAgain();
    });
    connect(btnServerReport, &QPushButton::clicked, this, [this] {
        if (OnServerReport)
            OnServerReport();
    });
    // Reacts to the row, not the cell, so moving sideways within a row does not show the exchange
    // again. Rows made current by SelectExchange come through here too. A row whose record the log
    // has since dropped shows nothing.
    connect(tvHistory->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& Current) {
                TExchangeRecord r;
                if (OnShow && FLog.Find(SerialOf(Current), r))
                    OnShow(r);
            });
    // Whichever cell was hit, the serial is read from column 2, where ShowReport stored it.
    connect(tbReport, &QTableWidget::cellDoubleClicked, this, [this](int Row, int) {
        if (const QTableWidgetItem* item = tbReport->item(Row, 2))
            SelectExchange(item->data(SerialRole).toULongLong());
    });
}

// Gives 0 for an invalid index, the same value that FFirst and FLast use for "no row".
std::uint64_t THistoryPane::SerialOf(const QModelIndex& Index) const {
    if (!Index.isValid())
        return 0;
    return Index.siblingAtColumn(0).data(SerialRole).toULongLong();
}

// Expects records oldest first: the first one added to an empty tree sets FFirst, and each one
// moves FLast, from which the next Refresh goes on.
void THistoryPane::AddRow(const TExchangeRecord& R) {
    QList<QStandardItem*> items;
    for (const QString& text : HistoryRowTexts(R)) {
        auto* item = new QStandardItem(text);
        item->setData(QVariant::fromValue<qulonglong>(R.Serial), SerialRole);
        items.push_back(item);
    }
    items[hcSize]->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    items[hcDuration]->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    if (R.Outcome != roAnswered)
        items[hcStatus]->setToolTip(Utf8(R.Error));
    // A hop of a chain stands beneath its first request, when that is still here.
    const auto chain = FChainRows.find(R.Chain);
    // If the log dropped hop 0, hop 1 becomes a top row and is entered as the chain's row, so hop
    // 2 then hangs beneath hop 1. Children are attached to the item of column 0, the one whose
    // children a tree view shows.
    if (R.Hop > 0 && chain != FChainRows.end()) {
        chain->second->appendRow(items);
        tvHistory->expand(chain->second->index());
    } else {
        Model->appendRow(items);
        FChainRows[R.Chain] = items.front();
    }
    if (FFirst == 0)
        FFirst = R.Serial;
    FLast = R.Serial;
}

// The map holds bare pointers to items the model owns, so it must be emptied along with the rows
// and before AddRow looks into it. The selection and the current row are lost.
void THistoryPane::Rebuild() {
    Model->removeRows(0, Model->rowCount());
    FChainRows.clear();
    FFirst = FLast = 0;
    for (const TExchangeRecord& r : FLog.Records())
        AddRow(r);
}

void THistoryPane::Refresh() {
    // Records dropped by the log's bounds take their rows along.
    if (FFirst != 0 && FLog.FirstSerial() != FFirst) {
        Rebuild();
        return;
    }
    for (const TExchangeRecord& r : FLog.Since(FLast))
        AddRow(r);
}

bool THistoryPane::CurrentRecord(TExchangeRecord& Out) const {
    return FLog.Find(SerialOf(tvHistory->currentIndex()), Out);
}

// The set puts the serials in ascending order, whatever order the rows were selected in. Records
// the log no longer has are left out.
std::vector<TExchangeRecord> THistoryPane::SelectedRecords() const {
    std::set<std::uint64_t> chosen;
    for (const QModelIndex& index : tvHistory->selectionModel()->selectedRows())
        chosen.insert(SerialOf(index));
    std::vector<TExchangeRecord> out;
    for (std::uint64_t serial : chosen) {
        TExchangeRecord r;
        if (FLog.Find(serial, r))
            out.push_back(std::move(r));
    }
    return out;
}

// Finds only exchanges that already have a row, so call Refresh first for one just made. The
// search stops at the first hit and goes into linked rows as well.
bool THistoryPane::SelectExchange(std::uint64_t Serial) {
    const QModelIndexList hits =
        Model->match(Model->index(0, 0), SerialRole, QVariant::fromValue<qulonglong>(Serial), 1,
                     Qt::MatchExactly | Qt::MatchRecursive);
    if (hits.isEmpty())
        return false;
    // Making the row current is what triggers OnShow. The explicit select then leaves this row as
    // the whole selection, whatever was selected before.
    tvHistory->setCurrentIndex(hits.front());
    tvHistory->selectionModel()->select(hits.front(), QItemSelectionModel::ClearAndSelect |
                                                          QItemSelectionModel::Rows);
    tvHistory->scrollTo(hits.front());
    return true;
}

void THistoryPane::CopyAsCurl() {
    if (FDialogs == nullptr)
        return;
    RunGuarded(*FDialogs, window(), [this] {
        TExchangeRecord r;
        if (!CurrentRecord(r))
            return;
        // A body the log did not keep whole (an upload, say) is sent from
        // the file the user names as holding it.
        std::string bodyFile;
        // The path stays empty when the record carries its body; cancelling the file dialog leaves
        // the clipboard as it was.
        if (!CurlCarriesBody(r)) {
            TOpenDialog dialog;
            if (!FDialogs->Execute(window(), dialog))
                return;
            bodyFile = QFile::encodeName(dialog.FileName).toStdString();
        }
        QGuiApplication::clipboard()->setText(Utf8(CurlCommand(r, false, bodyFile)));
    });
}

void THistoryPane::SaveAsHar(bool SelectionOnly) {
    if (FDialogs == nullptr)
        return;
    // The records are copied before the dialog opens, so exchanges logged while it is open do not
    // get into the file.
    RunGuarded(*FDialogs, window(), [&] {
        const std::vector<TExchangeRecord> records =
            SelectionOnly ? SelectedRecords() : FLog.Records();
        TSaveDialog dialog{QStringLiteral("exchanges.har")};
        if (!FDialogs->Execute(window(), dialog))
            return;
        const std::string file = QFile::encodeName(dialog.FileName).toStdString();
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        if (!out)
            throw EFileError("Cannot create " + file);
        // Buffered bytes may reach the disk only on closing, so the stream is tested after close,
        // which also catches a failure during WriteHar.
        WriteHar(records, out);
        out.close();
        if (!out)
            throw EFileError("Cannot write " + file);
    });
}

// Replaces the findings of the previous report. The table, hidden since construction, stays
// visible from here on, even for an empty list.
void THistoryPane::ShowReport(const std::vector<TReportFinding>& Findings) {
    tbReport->setRowCount(0);
    for (const TReportFinding& f : Findings) {
        const int row = tbReport->rowCount();
        tbReport->insertRow(row);
        tbReport->setItem(row, 0, new QTableWidgetItem(Utf8(f.Topic)));
        auto* finding = new QTableWidgetItem(Utf8(f.Finding));
        finding->setToolTip(Utf8(f.Finding));
        tbReport->setItem(row, 1, finding);
        // A finding tied to exchange 12 reads "#12"; 0 means no exchange and leaves the cell
        // blank.
        auto* exchange =
            new QTableWidgetItem(f.Exchange == 0 ? QString() : u'#' + QString::number(f.Exchange));
        exchange->setData(SerialRole, QVariant::fromValue<qulonglong>(f.Exchange));
        tbReport->setItem(row, 2, exchange);
    }
    tbReport->show();
}

} // namespace zyn
