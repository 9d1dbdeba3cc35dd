#pragma once
// What the window tests share: a dialog seam that answers from a script and
// records what was asked, and helpers that drive the window as a user does.
#include "app/Dialogs.h"
#include "app/ResourceTableModel.h"
#include "app/TextPane.h"
#include "app/UnDAVmain.h"
#include "app/XmlTreeModel.h"
#include "app/XmlTreeView.h"
#include "xml/ZynXML.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zyn::test {

class TFakeDialogs final : public TDialogs {
public:
    // The answers, taken in order; an empty queue answers Cancel.
    std::deque<std::optional<QString>> OpenAnswers, SaveAnswers, InputAnswers;

    struct TError {
        QString Title, Text;
    };
    std::vector<TError> Errors;
    std::vector<QString> OpenOffered;   // the file name each open dialog offered
    std::vector<QString> SaveProposals; // the name each save dialog proposed
    struct TInput {
        QString Title, Prompt;
        int MaxLength;
    };
    std::vector<TInput> Inputs;

    bool Execute(QWidget*, TOpenDialog& Dialog) override {
        OpenOffered.push_back(Dialog.FileName);
        return Take(OpenAnswers, Dialog.FileName);
    }
    bool Execute(QWidget*, TSaveDialog& Dialog) override {
        SaveProposals.push_back(Dialog.FileName);
        return Take(SaveAnswers, Dialog.FileName);
    }
    std::optional<QString> InputQuery(QWidget*, const QString& Title, const QString& Prompt,
                                      int MaxLength) override {
        Inputs.push_back({Title, Prompt, MaxLength});
        QString text;
        if (!Take(InputAnswers, text))
            return std::nullopt;
        return text;
    }
    // The text each prefilled input box held at first.
    std::vector<QString> Prefills;
    std::optional<QString> InputText(QWidget* Parent, const QString& Title, const QString& Prompt,
                                     const QString& Text, int MaxLength) override {
        Prefills.push_back(Text);
        return InputQuery(Parent, Title, Prompt, MaxLength);
    }
    void ShowError(QWidget*, const QString& Title, const QString& Text) override {
        Errors.push_back({Title, Text});
    }
    // The answers to questions, taken in order; an empty queue answers No.
    std::deque<bool> ConfirmAnswers;
    std::vector<QString> Confirms; // the text of each question asked
    bool Confirm(QWidget*, const QString&, const QString& Text) override {
        Confirms.push_back(Text);
        if (ConfirmAnswers.empty())
            return false;
        const bool yes = ConfirmAnswers.front();
        ConfirmAnswers.pop_front();
        return yes;
    }
    // The trust dialog's answers in order (true: trust); none left answers Cancel.
    std::deque<bool> TrustAnswers;
    std::vector<TTrustPrompt> TrustPrompts;
    bool TrustCertificate(QWidget*, const TTrustPrompt& Prompt) override {
        TrustPrompts.push_back(Prompt);
        if (TrustAnswers.empty())
            return false;
        const bool trust = TrustAnswers.front();
        TrustAnswers.pop_front();
        return trust;
    }
    // The folder dialog's answers in order; none left answers Cancel.
    std::deque<std::optional<QString>> FolderAnswers;
    std::vector<QString> FolderTitles;
    std::optional<QString> ChooseFolder(QWidget*, const QString& Title) override {
        FolderTitles.push_back(Title);
        QString folder;
        if (!Take(FolderAnswers, folder))
            return std::nullopt;
        return folder;
    }
    // The text of each summary box shown.
    std::vector<QString> Summaries;
    void ShowSummary(QWidget*, const QString&, const QString& Text) override {
        Summaries.push_back(Text);
    }
    // "Send again" answers in order: each edits the draft it is shown and
    // says whether to send; none left answers Cancel.
    std::deque<std::function<bool(TRequestDraft&)>> EditAnswers;
    std::vector<TRequestDraft> Drafts; // each draft as the dialog was shown it
    bool EditRequest(QWidget*, TRequestDraft& Draft) override {
        Drafts.push_back(Draft);
        if (EditAnswers.empty())
            return false;
        auto answer = std::move(EditAnswers.front());
        EditAnswers.pop_front();
        return answer(Draft);
    }
    int DialogsShown() const {
        return static_cast<int>(OpenOffered.size() + SaveProposals.size() + Inputs.size());
    }

private:
    static bool Take(std::deque<std::optional<QString>>& Queue, QString& Out) {
        if (Queue.empty())
            return false;
        std::optional<QString> a = Queue.front();
        Queue.pop_front();
        if (!a)
            return false;
        Out = *a;
        return true;
    }
};

// Asks the questions of a running exchange (trust a certificate, close the
// window) with the toolkit's own boxes, as the program does; files, input
// and errors go to a scripted seam.
class TRealQuestions final : public TDialogs {
public:
    explicit TRealQuestions(TFakeDialogs& Fake) : FFake(Fake) {}
    bool Execute(QWidget* Parent, TOpenDialog& Dialog) override {
        return FFake.Execute(Parent, Dialog);
    }
    bool Execute(QWidget* Parent, TSaveDialog& Dialog) override {
        return FFake.Execute(Parent, Dialog);
    }
    std::optional<QString> InputQuery(QWidget* Parent, const QString& Title, const QString& Prompt,
                                      int MaxLength) override {
        return FFake.InputQuery(Parent, Title, Prompt, MaxLength);
    }
    void ShowError(QWidget* Parent, const QString& Title, const QString& Text) override {
        FFake.ShowError(Parent, Title, Text);
    }
    bool Confirm(QWidget* Parent, const QString& Title, const QString& Text) override {
        return FReal.Confirm(Parent, Title, Text);
    }
    bool TrustCertificate(QWidget* Parent, const TTrustPrompt& Prompt) override {
        return FReal.TrustCertificate(Parent, Prompt);
    }

private:
    TFakeDialogs& FFake;
    TQtDialogs FReal;
};

// The message box that is open now, if any.
inline QMessageBox* OpenQuestion() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box != nullptr && box->isVisible())
            return box;
    return nullptr;
}

// The button of Box with Role.
inline QAbstractButton* ButtonOfRole(QMessageBox* Box, QMessageBox::ButtonRole Role) {
    for (QAbstractButton* b : Box->buttons())
        if (Box->buttonRole(b) == Role)
            return b;
    return nullptr;
}

// Clicks Button through the window system, as a user's click comes: a
// window that a modal dialog blocks drops it.
inline void ClickThroughWindow(QAbstractButton* Button) {
    QWidget* top = Button->window();
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {},
                      Button->mapTo(top, Button->rect().center()));
}

inline std::unique_ptr<TfrmMain> ShowWindow(TDialogs& Dialogs) {
    auto window = std::make_unique<TfrmMain>();
    window->SetDialogs(&Dialogs);
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    return window;
}

inline void Click(QAbstractButton* Button) {
    QTest::mouseClick(Button, Qt::LeftButton);
    QCoreApplication::processEvents();
}

// Points the fields at a server; nothing reaches the client until "Get list".
inline void SetFields(TfrmMain& W, const QString& Host, int Port, const QString& Path,
                      const QString& User = {}, const QString& Password = {}) {
    W.edHost->setEditText(Host);
    W.edPort->setText(QString::number(Port));
    W.edPath->setText(Path);
    W.edUser->setText(User);
    W.edPwd->setText(Password);
}

inline int RowCount(const TfrmMain& W) {
    return W.ResourceModel().rowCount();
}

inline QString Cell(const TfrmMain& W, int Row, int Column) {
    const auto& m = W.ResourceModel();
    return m.data(m.index(Row, Column)).toString();
}

inline std::vector<QString> Names(const TfrmMain& W) {
    std::vector<QString> names;
    for (int r = 0; r < RowCount(W); ++r)
        names.push_back(Cell(W, r, TResourceTableModel::colName));
    return names;
}

inline int RowNamed(const TfrmMain& W, const QString& Name) {
    for (int r = 0; r < RowCount(W); ++r)
        if (Cell(W, r, TResourceTableModel::colName) == Name)
            return r;
    return -1;
}

// The centre of a table row in the window's coordinates, scrolled into view.
inline QPoint RowCentre(TfrmMain& W, int Row) {
    const QModelIndex index = W.ResourceModel().index(Row, 0);
    W.tr->scrollTo(index);
    const QRect rect = W.tr->visualRect(index);
    return W.tr->viewport()->mapTo(&W, rect.center());
}

// Clicks a row with the mouse, as a user chooses it.
inline void ClickRow(TfrmMain& W, int Row) {
    ASSERT_GE(Row, 0);
    W.PageControl1->setCurrentWidget(W.TabSheet3);
    const QModelIndex index = W.ResourceModel().index(Row, 0);
    W.tr->scrollTo(index);
    QTest::mouseClick(W.tr->viewport(), Qt::LeftButton, {}, W.tr->visualRect(index).center());
    QCoreApplication::processEvents();
}

// Double-clicks a row. Item views ignore a lone double-click event sent to
// the viewport, so the whole sequence goes to the window.
inline void DoubleClickRow(TfrmMain& W, int Row) {
    ASSERT_GE(Row, 0);
    W.PageControl1->setCurrentWidget(W.TabSheet3);
    const QPoint at = RowCentre(W, Row);
    QTest::mouseDClick(W.windowHandle(), Qt::LeftButton, {}, at);
    QCoreApplication::processEvents();
}

// The tree shows Root's nodes in document order, one row each, labelled by
// Describe, indented by depth, every item with children expanded.
inline void ExpectTreeShows(const TXmlTreeModel& Model, const TZynXMLNode& Root) {
    struct TStep {
        const TZynXMLNode* Node;
        int Depth;
    };
    std::vector<TStep> pending{{&Root, 0}};
    int row = 0;
    while (!pending.empty()) {
        const TStep step = pending.back();
        pending.pop_back();
        ASSERT_LT(row, Model.rowCount());
        EXPECT_EQ(Model.Label(row), step.Node->Describe()) << "row " << row;
        EXPECT_EQ(Model.Depth(row), step.Depth) << "row " << row;
        const int children = step.Node->FChildren.Count();
        EXPECT_EQ(Model.ChildCount(row), children) << "row " << row;
        EXPECT_EQ(Model.IsExpanded(row), children > 0) << "row " << row;
        for (int i = children - 1; i >= 0; --i)
            pending.push_back({step.Node->FChildren.Items(i), step.Depth + 1});
        ++row;
    }
    EXPECT_EQ(Model.rowCount(), row);
    EXPECT_EQ(Model.NodeCount(), row);
}

// The answer body of the client's last exchange, read afresh: the tree that
// the window must show (the window takes the reader's own tree over).
inline std::unique_ptr<TZynXMLReader> ReadAnswerBody(TZynWebDav& Dav) {
    auto reader = std::make_unique<TZynXMLReader>();
    Dav.FResponseBody.SetPosition(0);
    reader->LoadFromStream(Dav.FResponseBody);
    Dav.FResponseBody.SetPosition(0);
    return reader;
}

inline std::vector<std::string> TreeLabels(const TXmlTreeModel& Model) {
    std::vector<std::string> labels;
    for (int r = 0; r < Model.rowCount(); ++r)
        labels.push_back(Model.Label(r));
    return labels;
}

inline int SelectedRow(const TfrmMain& W) {
    const QModelIndexList rows = W.tr->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.constFirst().row();
}

} // namespace zyn::test
