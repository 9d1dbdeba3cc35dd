/*
 * Resets the counts and both report thresholds for a new transfer, and moves the thresholds
 * forward before the observer receives the counts.
 */
#include "platform/TransferProgress.h"

namespace zyn {

void TProgressMeter::Begin(std::int64_t SendTotal) {
    FProgress = TTransferProgress{};
    FProgress.SendTotal = SendTotal;
    FReportedAt = 0;
    FNextTime = TClock::now() + ReportInterval;
}

void TProgressMeter::Report() {
    FReportedAt = FProgress.Sent + FProgress.Received;
    FNextTime = TClock::now() + ReportInterval;
    if (FReport)
        FReport(FProgress);
}

} // namespace zyn
