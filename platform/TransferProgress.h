#pragma once
// How far the bodies of one exchange have come, and the meter that counts
// them as they pass and tells an observer at a bounded rate.
#include "platform/Export.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace zyn {

// The bytes of one exchange's bodies. Received counts the answer's body as
// it came over the connection (still coded, when it was sent coded); the
// heads are not counted.
struct TTransferProgress {
    std::int64_t Sent = 0;          // request body bytes sent so far
    std::int64_t SendTotal = 0;     // the request body's size
    std::int64_t Received = 0;      // answer body bytes received so far
    std::int64_t ReceiveTotal = -1; // the answer's announced length; -1 while unknown
};

// Counts body bytes and hands the counts to Report: once at least ReportBytes
// more have passed or ReportInterval has gone by since the last report (with
// at least one new byte), and once more by Finish. Report runs on the thread
// that moves the bytes; an error it raises ends the transfer as a failure
// of the connection would. Not thread-safe; one transfer at a time.
class ZYN_API TProgressMeter {
public:
    using TReport = std::function<void(const TTransferProgress&)>;
    using TClock = std::chrono::steady_clock;
    static constexpr std::int64_t ReportBytes = 64 * 1024;
    static constexpr std::chrono::milliseconds ReportInterval{100};

    explicit TProgressMeter(TReport Report) : FReport(std::move(Report)) {}

    // Starts a transfer: counts at 0, SendTotal as given, the answer's length unknown.
    void Begin(std::int64_t SendTotal);
    // The answer's announced body length (-1: unknown).
    void SetReceiveTotal(std::int64_t Total) { FProgress.ReceiveTotal = Total; }
    void AddSent(std::size_t Count) {
        FProgress.Sent += static_cast<std::int64_t>(Count);
        Moved();
    }
    void AddReceived(std::size_t Count) {
        FProgress.Received += static_cast<std::int64_t>(Count);
        Moved();
    }
    // The last report, with the final counts.
    void Finish() { Report(); }

    const TTransferProgress& Progress() const { return FProgress; }

private:
    void Moved() {
        const std::int64_t moved = FProgress.Sent + FProgress.Received;
        if (moved - FReportedAt >= ReportBytes || TClock::now() >= FNextTime)
            Report();
    }
    void Report();

    TReport FReport;
    TTransferProgress FProgress;
    std::int64_t FReportedAt = 0; // bytes moved at the last report
    TClock::time_point FNextTime; // when the next report is due anyway
};

} // namespace zyn
