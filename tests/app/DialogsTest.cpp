// The toolkit's dialogs as the program builds them: the save dialog asks
// before it replaces a file, the text input holds at most 255 characters,
// the open dialog offers the last chosen file again.
#include "WindowFixture.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <fstream>

namespace zyn::test {
namespace {

TEST(Dialogs, SaveDialogConfirmsBeforeReplacingAFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString existing = dir.filePath("kept.txt");
    std::ofstream(existing.toStdString()) << "mine";

    TSaveDialog save{existing};
    auto dialog = MakeSaveDialog(nullptr, save);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_FALSE(dialog->testOption(QFileDialog::DontConfirmOverwrite));
    EXPECT_LE(dialog->nameFilters().size(), 1); // no filter beyond the toolkit's "all files"
    EXPECT_TRUE(dialog->defaultSuffix().isEmpty());

    // Accepting the existing name brings up the question; "No" keeps the dialog open.
    bool asked = false;
    QTimer poll;
    int tries = 0;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* box = dialog->findChild<QMessageBox*>(); box && box->isVisible()) {
            asked = true;
            poll.stop();
            box->done(QMessageBox::No);
        } else if (++tries > 500) {
            poll.stop();
        }
    });
    poll.start(10);
    dialog->open();
    static_cast<QDialog*>(dialog.get())->accept(); // waits in the question until answered
    EXPECT_TRUE(asked);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_NE(dialog->result(), QDialog::Accepted);
    dialog->reject();
}

TEST(Dialogs, OpenDialogTakesAnyNameAndOffersTheLastOne) {
    TOpenDialog open{QStringLiteral("/tmp/last-chosen.txt")};
    auto dialog = MakeOpenDialog(nullptr, open);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptOpen);
    EXPECT_EQ(dialog->fileMode(), QFileDialog::AnyFile);
    EXPECT_TRUE(dialog->defaultSuffix().isEmpty());
    const QStringList selected = dialog->selectedFiles();
    ASSERT_FALSE(selected.isEmpty());
    EXPECT_TRUE(selected.constFirst().endsWith("last-chosen.txt"))
        << selected.constFirst().toStdString();
}

TEST(Dialogs, TextInputHoldsAtMost255Characters) {
    auto dialog = MakeInputDialog(nullptr, "Create new directory", "Directory name", 255);
    EXPECT_EQ(dialog->windowTitle(), "Create new directory");
    EXPECT_EQ(dialog->labelText(), "Directory name");
    EXPECT_TRUE(dialog->textValue().isEmpty());
    auto* edit = dialog->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->maxLength(), 255);
    dialog->show();
    edit->setText(QString(300, u'x'));
    EXPECT_EQ(dialog->textValue().size(), 255);
    auto* buttons = dialog->findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    EXPECT_TRUE(buttons->button(QDialogButtonBox::Ok) != nullptr);
    EXPECT_TRUE(buttons->button(QDialogButtonBox::Cancel) != nullptr);
    EXPECT_TRUE(buttons->button(QDialogButtonBox::Ok)->isDefault());
}

} // namespace
} // namespace zyn::test
