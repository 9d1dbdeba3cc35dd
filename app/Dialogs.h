#pragma once
// The one seam through which the window asks the user: file open, file save,
// text input, the error box and whether to trust a server's certificate. The program uses the
// toolkit's dialogs; tests put in their own answers.
#include <QString>

#include <memory>
#include <optional>

class QFileDialog;
class QInputDialog;
class QMessageBox;
class QWidget;

namespace zyn {

// The window's file-open dialog: it offers the last chosen file again.
struct TOpenDialog {
    QString FileName;
};

// The window's file-save dialog: FileName is the proposed name before it is
// shown and the chosen file afterwards.
struct TSaveDialog {
    QString FileName;
};

// A server certificate that failed verification, as the trust dialog shows
// it: the place ("host:port"), the reason (the error's text) and the
// certificate's subject, issuer, validity and SHA-256 fingerprint.
struct TTrustPrompt {
    QString Where;
    QString Reason;
    QString Subject;
    QString Issuer;
    QString NotBefore;
    QString NotAfter;
    QString Fingerprint;
};

// A request to send again, as the user edits it: method, target, the
// header lines one per line, the body as text; Note says what was not kept.
struct TRequestDraft {
    QString Method;
    QString Target;
    QString Headers;
    QString Body;
    QString Note;
};

class TDialogs {
public:
    virtual ~TDialogs() = default;
    // True when a file was chosen; Dialog.FileName then holds its full name.
    virtual bool Execute(QWidget* Parent, TOpenDialog& Dialog) = 0;
    virtual bool Execute(QWidget* Parent, TSaveDialog& Dialog) = 0;
    // The typed text on OK, nothing on Cancel.
    virtual std::optional<QString> InputQuery(QWidget* Parent, const QString& Title,
                                              const QString& Prompt, int MaxLength) = 0;
    // The same with Text in the box at first, all of it selected (a name to
    // change). A seam without its own form answers as InputQuery does.
    virtual std::optional<QString> InputText(QWidget* Parent, const QString& Title,
                                             const QString& Prompt, const QString& Text,
                                             int MaxLength) {
        (void)Text;
        return InputQuery(Parent, Title, Prompt, MaxLength);
    }
    // A critical message box with an OK button.
    virtual void ShowError(QWidget* Parent, const QString& Title, const QString& Text) = 0;
    // A question with Yes and No (the default); true on Yes.
    virtual bool Confirm(QWidget* Parent, const QString& Title, const QString& Text) = 0;
    // True when the user trusts the certificate for Prompt.Where; false on
    // Cancel, which is also the answer of a seam that does not ask.
    virtual bool TrustCertificate(QWidget* Parent, const TTrustPrompt& Prompt) {
        (void)Parent;
        (void)Prompt;
        return false;
    }
    // A folder chosen by the user (its full name), nothing on Cancel, which
    // is also the answer of a seam that does not ask.
    virtual std::optional<QString> ChooseFolder(QWidget* Parent, const QString& Title) {
        (void)Parent;
        (void)Title;
        return std::nullopt;
    }
    // The summary of a batch that did not go whole: a warning box with an
    // OK button. A seam that has no box of its own shows it as an error.
    virtual void ShowSummary(QWidget* Parent, const QString& Title, const QString& Text) {
        ShowError(Parent, Title, Text);
    }
    // The request as the user edited it (true: send it); false on Cancel,
    // which is also the answer of a seam that does not ask.
    virtual bool EditRequest(QWidget* Parent, TRequestDraft& Draft) {
        (void)Parent;
        (void)Draft;
        return false;
    }
};

// The toolkit's own dialogs.
class TQtDialogs final : public TDialogs {
public:
    bool Execute(QWidget* Parent, TOpenDialog& Dialog) override;
    bool Execute(QWidget* Parent, TSaveDialog& Dialog) override;
    std::optional<QString> InputQuery(QWidget* Parent, const QString& Title, const QString& Prompt,
                                      int MaxLength) override;
    std::optional<QString> InputText(QWidget* Parent, const QString& Title, const QString& Prompt,
                                     const QString& Text, int MaxLength) override;
    void ShowError(QWidget* Parent, const QString& Title, const QString& Text) override;
    bool Confirm(QWidget* Parent, const QString& Title, const QString& Text) override;
    bool TrustCertificate(QWidget* Parent, const TTrustPrompt& Prompt) override;
    std::optional<QString> ChooseFolder(QWidget* Parent, const QString& Title) override;
    void ShowSummary(QWidget* Parent, const QString& Title, const QString& Text) override;
    bool EditRequest(QWidget* Parent, TRequestDraft& Draft) override; // SendAgainDialog.cpp
};

// The dialogs as the program shows them, built apart so that their settings
// can be checked: no filter, no default extension; the open dialog takes a
// typed name that does not exist; the save dialog asks before it replaces a file.
std::unique_ptr<QFileDialog> MakeOpenDialog(QWidget* Parent, const TOpenDialog& Dialog);
std::unique_ptr<QFileDialog> MakeSaveDialog(QWidget* Parent, const TSaveDialog& Dialog);
// Title, prompt, an empty box holding at most MaxLength characters, OK (the default) and Cancel;
// wide enough for the title to show whole.
std::unique_ptr<QInputDialog> MakeInputDialog(QWidget* Parent, const QString& Title,
                                              const QString& Prompt, int MaxLength);
// The reason, then subject, issuer, validity and fingerprint; the buttons
// "Trust for host:port" and Cancel, which is the default (Enter or Escape
// does not trust). The trust button's role is QMessageBox::AcceptRole.
std::unique_ptr<QMessageBox> MakeTrustDialog(QWidget* Parent, const TTrustPrompt& Prompt);

} // namespace zyn
