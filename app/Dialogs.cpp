#include "app/Dialogs.h"

#include "app/ProgressDialog.h"

#include <QApplication>
#include <QEventLoop>
#include <QFileDialog>
#include <QFontMetrics>
#include <QInputDialog>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace zyn {

namespace {

// The width a dialog needs for its title bar to show Title whole.
int WidthForTitle(const QString& Title) {
    // The window manager draws the title, often bold and a little larger than
    // the program's face, beside the window's icon and its three buttons of
    // about twice the text's height each.
    QFont face = QApplication::font();
    face.setBold(true);
    const QFontMetrics metrics(face);
    return metrics.horizontalAdvance(Title) * 5 / 4 + 8 * metrics.height();
}

// Shows a question and waits for its answer. A question asked over the
// progress dialog of a running exchange has no modality of its own: the
// window beneath takes no input while the exchange runs anyway, the
// progress dialog's Cancel stays live (and dismisses the question), and the
// window's close still reaches the exchange. Elsewhere a question is modal.
void RunQuestion(QDialog& Question) {
    if (dynamic_cast<TProgressDialog*>(Question.parentWidget()) == nullptr) {
        Question.exec();
        return;
    }
    QEventLoop loop;
    QObject::connect(&Question, &QDialog::finished, &loop, &QEventLoop::quit);
    Question.setWindowModality(Qt::NonModal);
    Question.show();
    Question.raise();
    Question.activateWindow();
    if (Question.isVisible())
        loop.exec();
}

} // namespace

std::unique_ptr<QFileDialog> MakeOpenDialog(QWidget* Parent, const TOpenDialog& Dialog) {
    auto dialog = std::make_unique<QFileDialog>(Parent);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::AnyFile);
    if (!Dialog.FileName.isEmpty())
        dialog->selectFile(Dialog.FileName);
    return dialog;
}

std::unique_ptr<QFileDialog> MakeSaveDialog(QWidget* Parent, const TSaveDialog& Dialog) {
    auto dialog = std::make_unique<QFileDialog>(Parent);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // Replacing an existing file is confirmed first (the toolkit's default).
    dialog->setOption(QFileDialog::DontConfirmOverwrite, false);
    if (!Dialog.FileName.isEmpty())
        dialog->selectFile(Dialog.FileName);
    return dialog;
}

std::unique_ptr<QInputDialog> MakeInputDialog(QWidget* Parent, const QString& Title,
                                              const QString& Prompt, int MaxLength) {
    auto dialog = std::make_unique<QInputDialog>(Parent);
    dialog->setWindowTitle(Title);
    dialog->setLabelText(Prompt);
    dialog->setInputMode(QInputDialog::TextInput);
    dialog->setTextValue(QString());
    // The dialog has no length setting of its own; its line edit has.
    if (auto* edit = dialog->findChild<QLineEdit*>()) {
        edit->setMaxLength(MaxLength);
        // The dialog takes its size from its layout, so the input box is
        // made wide enough for the whole dialog to hold its title.
        const QLayout* layout = dialog->layout();
        const QMargins margins = layout ? layout->contentsMargins() : QMargins();
        edit->setMinimumWidth(WidthForTitle(Title) - margins.left() - margins.right());
    }
    return dialog;
}

std::unique_ptr<QMessageBox> MakeTrustDialog(QWidget* Parent, const TTrustPrompt& Prompt) {
    auto dialog = std::make_unique<QMessageBox>(Parent);
    dialog->setIcon(QMessageBox::Warning);
    dialog->setWindowTitle(QStringLiteral("Server certificate"));
    dialog->setTextFormat(Qt::PlainText);
    dialog->setText(Prompt.Reason);
    dialog->setInformativeText(
        QStringLiteral("Subject: %1\nIssuer: %2\nValid from: %3\nValid until: %4\n"
                       "SHA-256 fingerprint:\n%5\n\n"
                       "Trust this certificate for %6? Another certificate from there "
                       "will be asked about again.")
            .arg(Prompt.Subject, Prompt.Issuer, Prompt.NotBefore, Prompt.NotAfter,
                 Prompt.Fingerprint, Prompt.Where));
    dialog->addButton(QStringLiteral("Trust for %1").arg(Prompt.Where), QMessageBox::AcceptRole);
    QPushButton* cancel = dialog->addButton(QMessageBox::Cancel);
    dialog->setDefaultButton(cancel);
    dialog->setEscapeButton(cancel);
    return dialog;
}

bool TQtDialogs::TrustCertificate(QWidget* Parent, const TTrustPrompt& Prompt) {
    auto dialog = MakeTrustDialog(Parent, Prompt);
    RunQuestion(*dialog);
    const QAbstractButton* clicked = dialog->clickedButton();
    return clicked != nullptr &&
           dialog->buttonRole(const_cast<QAbstractButton*>(clicked)) == QMessageBox::AcceptRole;
}

bool TQtDialogs::Execute(QWidget* Parent, TOpenDialog& Dialog) {
    auto dialog = MakeOpenDialog(Parent, Dialog);
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return false;
    Dialog.FileName = dialog->selectedFiles().constFirst();
    return true;
}

bool TQtDialogs::Execute(QWidget* Parent, TSaveDialog& Dialog) {
    auto dialog = MakeSaveDialog(Parent, Dialog);
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return false;
    Dialog.FileName = dialog->selectedFiles().constFirst();
    return true;
}

std::optional<QString> TQtDialogs::InputQuery(QWidget* Parent, const QString& Title,
                                              const QString& Prompt, int MaxLength) {
    auto dialog = MakeInputDialog(Parent, Title, Prompt, MaxLength);
    if (dialog->exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog->textValue();
}

std::optional<QString> TQtDialogs::InputText(QWidget* Parent, const QString& Title,
                                             const QString& Prompt, const QString& Text,
                                             int MaxLength) {
    auto dialog = MakeInputDialog(Parent, Title, Prompt, MaxLength);
    dialog->setTextValue(Text);
    if (dialog->exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog->textValue();
}

void TQtDialogs::ShowError(QWidget* Parent, const QString& Title, const QString& Text) {
    QMessageBox::critical(Parent, Title, Text, QMessageBox::Ok);
}

bool TQtDialogs::Confirm(QWidget* Parent, const QString& Title, const QString& Text) {
    QMessageBox box(QMessageBox::Question, Title, Text, QMessageBox::Yes | QMessageBox::No, Parent);
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    RunQuestion(box);
    return box.clickedButton() == box.button(QMessageBox::Yes);
}

std::optional<QString> TQtDialogs::ChooseFolder(QWidget* Parent, const QString& Title) {
    const QString folder = QFileDialog::getExistingDirectory(Parent, Title);
    if (folder.isEmpty())
        return std::nullopt;
    return folder;
}

void TQtDialogs::ShowSummary(QWidget* Parent, const QString& Title, const QString& Text) {
    QMessageBox::warning(Parent, Title, Text);
}

} // namespace zyn
