#pragma once
// The one seam through which the window asks the user: file open, file save,
// text input and the error box. The program uses the toolkit's dialogs; tests
// put in their own answers.
#include <QString>

#include <memory>
#include <optional>

class QFileDialog;
class QInputDialog;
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

class TDialogs {
public:
    virtual ~TDialogs() = default;
    // True when a file was chosen; Dialog.FileName then holds its full name.
    virtual bool Execute(QWidget* Parent, TOpenDialog& Dialog) = 0;
    virtual bool Execute(QWidget* Parent, TSaveDialog& Dialog) = 0;
    // The typed text on OK, nothing on Cancel.
    virtual std::optional<QString> InputQuery(QWidget* Parent, const QString& Title,
                                              const QString& Prompt, int MaxLength) = 0;
    // A critical message box with an OK button.
    virtual void ShowError(QWidget* Parent, const QString& Title, const QString& Text) = 0;
};

// The toolkit's own dialogs.
class TQtDialogs final : public TDialogs {
public:
    bool Execute(QWidget* Parent, TOpenDialog& Dialog) override;
    bool Execute(QWidget* Parent, TSaveDialog& Dialog) override;
    std::optional<QString> InputQuery(QWidget* Parent, const QString& Title, const QString& Prompt,
                                      int MaxLength) override;
    void ShowError(QWidget* Parent, const QString& Title, const QString& Text) override;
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

} // namespace zyn
