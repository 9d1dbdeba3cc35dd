#pragma once
// The "History" page: one row per exchange of the session from the
// exchange log, the requests that followed a first one in a redirect or an
// authentication retry as rows linked beneath it; choosing a row shows that
// exchange again, and the row actions copy it as a curl command, save
// exchanges as a HAR file, send it again edited, and report on the server.
#include "webdav/ExchangeLog.h"
#include "webdav/ServerReport.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

class QPushButton;
class QStandardItem;
class QStandardItemModel;
class QTableWidget;
class QTreeView;

namespace zyn {

class TDialogs;

class THistoryPane final : public QWidget {
public:
    enum TColumn { hcTime, hcMethod, hcPath, hcStatus, hcSize, hcDuration, HistoryColumns };

    THistoryPane(TExchangeLog& Log, QWidget* Parent = nullptr);

    // The seam for the save dialog and error boxes. Not owned.
    void SetDialogs(TDialogs* Dialogs) { FDialogs = Dialogs; }

    // Takes in the records added to the log since the last call (and drops
    // the rows of records the log has dropped).
    void Refresh();

    // The record of the current row; false when no row is current.
    bool CurrentRecord(TExchangeRecord& Out) const;
    // The records of the selected rows, oldest first.
    std::vector<TExchangeRecord> SelectedRecords() const;
    // Makes the row of the exchange Serial the current one (which shows it).
    bool SelectExchange(std::uint64_t Serial);

    // The row actions. Each shows its error in the error box.
    void CopyAsCurl();
    void SaveAsHar(bool SelectionOnly);

    // Shows the findings of a server report in the report table.
    void ShowReport(const std::vector<TReportFinding>& Findings);

    // Called with the record of a row the user chose.
    std::function<void(const TExchangeRecord&)> OnShow;
    // The window runs these, since they send requests.
    std::function<void()> OnSendAgain;
    std::function<void()> OnServerReport;

    QTreeView* tvHistory;
    QStandardItemModel* Model;
    QPushButton* btnCopyCurl;
    QPushButton* btnSaveHar;
    QPushButton* btnSendAgain;
    QPushButton* btnServerReport;
    // The findings of the last report: topic, finding, exchange number.
    QTableWidget* tbReport;

private:
    void AddRow(const TExchangeRecord& R);
    void Rebuild();
    std::uint64_t SerialOf(const QModelIndex& Index) const;

    TExchangeLog& FLog;
    TDialogs* FDialogs = nullptr;
    // The oldest and the newest serial shown; the records stay in the log.
    std::uint64_t FFirst = 0;
    std::uint64_t FLast = 0;
    std::map<std::uint64_t, QStandardItem*> FChainRows; // first row of each chain
};

// The texts of a row: "17:24:29.123", "PROPFIND", "/dav/", "207 Multi-Status"
// (or "failed: ..." / "cancelled"), the answer body's size, "12.3 ms".
QStringList HistoryRowTexts(const TExchangeRecord& R);

} // namespace zyn
