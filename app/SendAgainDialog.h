#pragma once
// "Send again…": a past request in a dialog for the user to edit (method,
// target, header lines, body) before it is sent once more on the
// connection, and the draft's way to and from an exchange record.
#include "app/Dialogs.h"
#include "webdav/ExchangeLog.h"

#include <QDialog>

#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace zyn {

// The draft of R: its method and target, its header lines but
// Content-Length (counted anew) with credentials as the log masked them
// (the client puts its own in), and its body when the log kept it whole.
TRequestDraft DraftOf(const TExchangeRecord& R);

// The header lines of a draft: one per line, empty lines left out.
std::vector<std::string> DraftHeaderLines(const TRequestDraft& Draft);

class TSendAgainDialog final : public QDialog {
public:
    TSendAgainDialog(QWidget* Parent, const TRequestDraft& Draft);
    TRequestDraft Draft() const;

    QComboBox* cbMethod;
    QLineEdit* edTarget;
    QPlainTextEdit* mmHeaders;
    QPlainTextEdit* mmBody;
    QLabel* lbNote;
};

} // namespace zyn
