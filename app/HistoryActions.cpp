// The window's side of the History page: a past exchange shown again, a
// past request sent again as edited, and the server report, each through
// the window's exchange runner like every other command.
#include "app/ErrorGuard.h"
#include "app/HistoryPane.h"
#include "app/SendAgainDialog.h"
#include "app/UnDAVmain.h"
#include "app/Utf8.h"
#include "platform/Authority.h"
#include "webdav/ServerReport.h"

#include <QTabWidget>

namespace zyn {

namespace {

std::string Bytes(const QString& Text) {
    return Text.toUtf8().toStdString();
}

TStringList Lines(const std::vector<std::string>& From) {
    TStringList out;
    for (const auto& l : From)
        out.Add(l);
    return out;
}

} // namespace

void TfrmMain::ShowRecord(const TExchangeRecord& Record) {
    // The record's bytes, held for as long as the panes and the tree show them.
    const auto body = std::make_shared<const std::string>(Record.ResponseBodyStart);
    const TSharedBytes shared{body, *body};
    ShowBuffers(Lines(Record.RequestHead), Record.RequestBodyStart, Lines(Record.ResponseHead),
                shared);
    if (Record.StatusCode == 207 && !Record.ResponseBodyInFile)
        ShowTreeOf(shared);
}

void TfrmMain::btnSendAgainClick() {
    RunGuarded(*FDialogs, this, [this] {
        TExchangeRecord past;
        if (!History->CurrentRecord(past))
            return;
        TRequestDraft draft = DraftOf(past);
        if (!FDialogs->EditRequest(this, draft))
            return;
        const std::string method = Bytes(draft.Method);
        const std::string target = Bytes(draft.Target);
        const std::string body = Bytes(draft.Body);
        const std::vector<std::string> headers = DraftHeaderLines(draft);
        RunExchange({QStringLiteral("Sending ") + draft.Method,
                     QStringLiteral("Sent ") + draft.Method, draft.Target},
                    TExchangeRunner::drSend,
                    [&] { FDav->SendRequest(method, target, headers, body); });
        ShowExchange(false);
        History->Refresh();
        History->SelectExchange(FLog.LastSerial());
    });
}

void TfrmMain::btnServerReportClick() {
    RunGuarded(*FDialogs, this, [this] {
        const std::string path = FDav->GetPath();
        TServerReportOptions options;
        // A lock is the one thing the report would leave on the server, however briefly.
        options.TryLock = FDialogs->Confirm(
            this, QStringLiteral("Server report"),
            QStringLiteral("Also learn the lock timeout the server grants? That locks %1 and "
                           "releases the lock at once; nothing else on the server changes.")
                .arg(Utf8(path)));
        std::vector<TReportFinding> findings;
        RunExchange({QStringLiteral("Reporting on"), QStringLiteral("Reported on"),
                     Utf8(PlaceText(FDav->FHost, FDav->FPort))},
                    TExchangeRunner::drReceive,
                    [&] { findings = ServerReport(*FDav, path, options); });
        ShowExchange(false);
        History->Refresh();
        History->ShowReport(findings);
        PageControl1->setCurrentWidget(TabSheet4);
    });
}

} // namespace zyn
