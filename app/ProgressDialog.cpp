#include "app/ProgressDialog.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace zyn {

namespace {

QString SizeText(std::int64_t Bytes) {
    const double b = static_cast<double>(Bytes);
    if (Bytes < 1000)
        return QStringLiteral("%1 bytes").arg(Bytes);
    if (b < 1e6)
        return QStringLiteral("%1 kB").arg(b / 1e3, 0, 'f', 1);
    if (b < 1e9)
        return QStringLiteral("%1 MB").arg(b / 1e6, 0, 'f', 1);
    return QStringLiteral("%1 GB").arg(b / 1e9, 0, 'f', 2);
}

QString DurationText(double Seconds) {
    const auto s = static_cast<long long>(std::ceil(Seconds));
    if (s < 60)
        return QStringLiteral("%1 s").arg(s);
    if (s < 3600)
        return QStringLiteral("%1 min %2 s").arg(s / 60).arg(s % 60);
    return QStringLiteral("%1 h %2 min").arg(s / 3600).arg(s % 3600 / 60);
}

} // namespace

QString ProgressText(std::int64_t Done, std::int64_t Total, double Seconds) {
    QString text = SizeText(Done);
    if (Total >= 0)
        text += QStringLiteral(" of ") + SizeText(Total);
    if (Seconds > 0.2 && Done == 0) {
        // A server that answers nothing: how long it has been waited for.
        text += QStringLiteral(" after ") + DurationText(Seconds);
    } else if (Seconds > 0.2 && Done > 0) {
        const double rate = static_cast<double>(Done) / Seconds;
        text +=
            QStringLiteral(", ") + SizeText(static_cast<std::int64_t>(rate)) + QStringLiteral("/s");
        if (Total >= Done)
            text += QStringLiteral(", ") + DurationText(static_cast<double>(Total - Done) / rate) +
                    QStringLiteral(" left");
    }
    return text;
}

TProgressDialog::TProgressDialog(QWidget* Parent) : QDialog(Parent) {
    setObjectName(QStringLiteral("dlgProgress"));
    // Not modal: the exchange runner keeps input from the window while the
    // exchange runs, and a modal dialog would keep the window's close from
    // reaching it (and block any question asked meanwhile).
    setWindowModality(Qt::NonModal);
    setWindowTitle(Parent != nullptr ? Parent->windowTitle() : QString());
    auto* layout = new QVBoxLayout(this);
    lblWhat = new QLabel(this);
    lblWhat->setObjectName(QStringLiteral("lblWhat"));
    lblWhat->setMinimumWidth(320);
    pbBytes = new QProgressBar(this);
    pbBytes->setObjectName(QStringLiteral("pbBytes"));
    pbBytes->setTextVisible(false);
    lblBytes = new QLabel(this);
    lblBytes->setObjectName(QStringLiteral("lblBytes"));
    lblFiles = new QLabel(this);
    lblFiles->setObjectName(QStringLiteral("lblFiles"));
    lblFiles->hide();
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    layout->addWidget(lblWhat);
    layout->addWidget(pbBytes);
    layout->addWidget(lblBytes);
    layout->addWidget(lblFiles);
    layout->addWidget(btnCancel, 0, Qt::AlignRight);
    // Enter does nothing here: a long transfer is not to end by a key meant
    // for the window. Cancel takes a click, Space on the button or Escape.
    btnCancel->setAutoDefault(false);
    btnCancel->setDefault(false);
    connect(btnCancel, &QPushButton::clicked, this, &TProgressDialog::reject);
}

void TProgressDialog::Begin(const QString& What) {
    lblWhat->setText(What);
    pbBytes->setRange(0, 0);
    lblBytes->setText(ProgressText(0, -1, 0));
    lblFiles->hide();
}

void TProgressDialog::Show(std::int64_t Done, std::int64_t Total, double Seconds) {
    // The bar counts in thousandths: a total above the bar's int range fits too.
    if (Total > 0) {
        pbBytes->setRange(0, 1000);
        pbBytes->setValue(static_cast<int>(std::min<std::int64_t>(Done, Total) * 1000 / Total));
    } else if (Total < 0) {
        pbBytes->setRange(0, 0); // busy: no telling how much is left
    } else {
        pbBytes->setRange(0, 1000);
        pbBytes->setValue(1000);
    }
    lblBytes->setText(ProgressText(Done, Total, Seconds));
}

void TProgressDialog::ShowBatch(const QString& Current, std::int64_t FilesDone,
                                std::int64_t FilesKnown, std::int64_t BytesDone,
                                std::int64_t BytesKnown, double Seconds) {
    if (!Current.isEmpty())
        lblWhat->setText(Current);
    lblFiles->setText(QStringLiteral("%1 of %2 files").arg(FilesDone).arg(FilesKnown));
    lblFiles->show();
    Show(BytesDone, BytesKnown, Seconds);
}

void TProgressDialog::reject() {
    // The runner hides the dialog when the exchange has ended; until then a
    // Cancel only asks for the end.
    emit rejected();
}

} // namespace zyn
