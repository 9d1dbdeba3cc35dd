/*
 * Turns a recorded exchange into a request the user can edit, and hands back the result. DraftOf
 * fills the draft from the record, the dialog's constructor copies it into the widgets, and Draft
 * reads them back. EditRequest runs the dialog over the caller's draft, and DraftHeaderLines cuts
 * the edited header text into separate lines.
 */
#include "app/SendAgainDialog.h"

#include "app/Utf8.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace zyn {

namespace {

// Only the part before the first colon counts, trimmed and without regard to case: "content-length
// : 5" matches "Content-Length", "Content-Length-X: 5" does not. A line without a colon matches
// nothing.
bool IsHeader(const std::string& Line, const char* Name) {
    const std::size_t colon = Line.find(':');
    if (colon == std::string::npos)
        return false;
    return QString::fromLatin1(Line.substr(0, colon))
               .trimmed()
               .compare(QLatin1String(Name), Qt::CaseInsensitive) == 0;
}

// Text here means bytes that survive the way through QString and back. A lone byte 0xFF turns into
// the replacement character and returns as three bytes, so it fails. A zero byte would survive, so
// it is ruled out separately.
bool IsText(const std::string& Bytes) {
    for (char c : Bytes)
        if (c == '\0')
            return false;
    return QString::fromUtf8(Bytes).toUtf8().toStdString() == Bytes;
}

} // namespace

TRequestDraft DraftOf(const TExchangeRecord& R) {
    TRequestDraft d;
    d.Method = Utf8(R.Method);
    d.Target = Utf8(R.Target);
    QStringList lines;
    // Entry 0 is left out, as method and target have fields of their own. Content-Length is
    // dropped because the body may be edited and the former count would no longer fit.
    for (std::size_t i = 1; i < R.RequestHead.size(); ++i)
        if (!IsHeader(R.RequestHead[i], "Content-Length"))
            lines.push_back(Utf8(R.RequestHead[i]));
    d.Headers = lines.join(u'\n');
    // The record may hold just the start of a body: 100 bytes kept of 5000 sent is not whole, so
    // the draft gets the note instead of a cut body. An empty body is whole, 0 of 0, and gets no
    // note.
    const bool whole = static_cast<std::int64_t>(R.RequestBodyStart.size()) == R.RequestBodySize;
    if (whole && IsText(R.RequestBodyStart))
        d.Body = Utf8(R.RequestBodyStart);
    else if (R.RequestBodySize > 0)
        d.Note = QStringLiteral("The body sent (%1 bytes) was not kept whole as text: type or "
                                "paste the body to send.")
                     .arg(R.RequestBodySize);
    return d;
}

// "A: 1", a blank line and "B: 2" give two entries. Blank lines are dropped because an empty line
// ends the headers in HTTP. The trimming serves only that test: a kept line retains its spaces.
std::vector<std::string> DraftHeaderLines(const TRequestDraft& Draft) {
    std::vector<std::string> out;
    for (QString line : Draft.Headers.split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (!line.trimmed().isEmpty())
            out.push_back(line.toUtf8().toStdString());
    }
    return out;
}

TSendAgainDialog::TSendAgainDialog(QWidget* Parent, const TRequestDraft& Draft) : QDialog(Parent) {
    setObjectName(QStringLiteral("SendAgainDialog"));
    setWindowTitle(QStringLiteral("Send again"));
    auto* form = new QFormLayout(this);
    cbMethod = new QComboBox(this);
    cbMethod->setObjectName(QStringLiteral("cbMethod"));
    cbMethod->setEditable(true);
    cbMethod->addItems({QStringLiteral("GET"), QStringLiteral("HEAD"), QStringLiteral("OPTIONS"),
                        QStringLiteral("PROPFIND"), QStringLiteral("PROPPATCH"),
                        QStringLiteral("REPORT"), QStringLiteral("SEARCH"), QStringLiteral("MKCOL"),
                        QStringLiteral("PUT"), QStringLiteral("DELETE"), QStringLiteral("COPY"),
                        QStringLiteral("MOVE"), QStringLiteral("LOCK"), QStringLiteral("UNLOCK"),
                        QStringLiteral("POST")});
    // Set after addItems, since filling an empty box selects its first item and would put GET over
    // the draft's method.
    cbMethod->setEditText(Draft.Method);
    form->addRow(QStringLiteral("Method"), cbMethod);
    edTarget = new QLineEdit(Draft.Target, this);
    edTarget->setObjectName(QStringLiteral("edTarget"));
    form->addRow(QStringLiteral("Target"), edTarget);
    mmHeaders = new QPlainTextEdit(Draft.Headers, this);
    mmHeaders->setObjectName(QStringLiteral("mmHeaders"));
    mmHeaders->setLineWrapMode(QPlainTextEdit::NoWrap);
    form->addRow(QStringLiteral("Headers"), mmHeaders);
    auto* hint = new QLabel(QStringLiteral("A masked Authorization line sends the credentials of "
                                           "the connection; Content-Length is counted from the "
                                           "body."),
                            this);
    hint->setWordWrap(true);
    form->addRow(QString(), hint);
    mmBody = new QPlainTextEdit(Draft.Body, this);
    mmBody->setObjectName(QStringLiteral("mmBody"));
    mmBody->setLineWrapMode(QPlainTextEdit::NoWrap);
    form->addRow(QStringLiteral("Body"), mmBody);
    lbNote = new QLabel(Draft.Note, this);
    lbNote->setWordWrap(true);
    // The label holds the note even while hidden, and Draft reads it back from there.
    lbNote->setVisible(!Draft.Note.isEmpty());
    form->addRow(lbNote);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    // As the default button, Send is also triggered by Enter in the Target line; in the two
    // multi-line boxes Enter starts a new line.
    buttons->addButton(QStringLiteral("Send"), QDialogButtonBox::AcceptRole)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
    resize(560, 460);
}

// The values are matched to the draft's members by position, so their order here counts. Method
// and target lose surrounding spaces; headers and body are taken as they stand in the boxes.
TRequestDraft TSendAgainDialog::Draft() const {
    return {cbMethod->currentText().trimmed(), edTarget->text().trimmed(), mmHeaders->toPlainText(),
            mmBody->toPlainText(), lbNote->text()};
}

bool TQtDialogs::EditRequest(QWidget* Parent, TRequestDraft& Draft) {
    TSendAgainDialog dialog(Parent, Draft);
    // exec blocks in an event loop of its own until the dialog closes. After Cancel or Escape the
    // caller's draft is unchanged.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    Draft = dialog.Draft();
    return true;
}

} // namespace zyn
