#pragma once
// The dialog that a long exchange shows over the window: what runs, a bar
// with the bytes done of the total (a busy bar while the total is unknown),
// the rate, the time left, and a Cancel button.
#include <QDialog>

#include <cstdint>

class QLabel;
class QProgressBar;
class QPushButton;

namespace zyn {

// "1.5 MB of 3.0 MB, 2.0 MB/s, 1 s left"; without a total (Total < 0)
// "1.5 MB, 2.0 MB/s"; nothing done yet "0 bytes after 12 s". Sizes in
// bytes, kB, MB or GB (powers of 1000); the rate and the time left appear
// once Seconds and Done allow an estimate.
QString ProgressText(std::int64_t Done, std::int64_t Total, double Seconds);

class TProgressDialog final : public QDialog {
public:
    explicit TProgressDialog(QWidget* Parent);

    // Starts a new exchange's showing: its text, an empty bar.
    void Begin(const QString& What);
    // Bytes done of Total (-1: unknown) after Seconds.
    void Show(std::int64_t Done, std::int64_t Total, double Seconds);
    // For a batch of files: the one in hand in place of the text of Begin,
    // the files done of those known on a line of their own, and the bar, the
    // rate and the time left over the bytes of the whole batch.
    void ShowBatch(const QString& Current, std::int64_t FilesDone, std::int64_t FilesKnown,
                   std::int64_t BytesDone, std::int64_t BytesKnown, double Seconds);

    QLabel* lblWhat;
    QProgressBar* pbBytes;
    QLabel* lblBytes;
    QLabel* lblFiles; // shown for a batch only
    QPushButton* btnCancel;

protected:
    // Escape and the title bar's close button mean Cancel, as the button does.
    void reject() override;
};

} // namespace zyn
