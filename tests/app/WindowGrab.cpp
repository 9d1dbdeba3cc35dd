// Shows the window, optionally runs "Get list" against a server, and saves
// a picture of it: the widget as drawn, or with "screen" the whole screen as
// the display shows it (under Xvfb).
//
//   app_grab OUT.png [HOST PORT PATH [screen] [tab N] [select ROW] [size W H]]
//   app_grab OUT.png --screen-only     the screen as it is, no window of its own
//
// "size W H" resizes the window first (a size below its minimum gives the
// minimum); without a server, "size" comes right after OUT.png.
#include "app/UnDAVmain.h"

#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: app_grab OUT.png [HOST PORT PATH [screen] [tab N] [select ROW] "
                     "[size W H]]\n");
        return 2;
    }
    QApplication app(argc, argv);
    if (argc == 3 && std::strcmp(argv[2], "--screen-only") == 0)
        return QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromLocal8Bit(argv[1]))
                   ? 0
                   : 1;
    zyn::TfrmMain* w = zyn::CreateMainWindow();
    w->show();
    if (!QTest::qWaitForWindowExposed(w)) {
        std::fprintf(stderr, "app_grab: the window was not shown\n");
        return 1;
    }
    bool screen = false;
    int tab = -1;
    int select = -1;
    QSize size;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "screen") == 0)
            screen = true;
        if (std::strcmp(argv[i], "tab") == 0 && i + 1 < argc)
            tab = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "select") == 0 && i + 1 < argc)
            select = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "size") == 0 && i + 2 < argc)
            size = QSize(std::atoi(argv[i + 1]), std::atoi(argv[i + 2]));
    }
    if (size.isValid())
        w->resize(size);
    if (argc >= 5 && std::strcmp(argv[2], "size") != 0) {
        // An error box is modal: the picture is taken while it stands, then it is closed.
        QTimer::singleShot(800, [&] {
            if (QWidget* box = QApplication::activeModalWidget()) {
                const QPixmap shot =
                    screen ? QGuiApplication::primaryScreen()->grabWindow(0) : box->grab();
                shot.save(QString::fromLocal8Bit(argv[1]) + QStringLiteral(".error.png"));
                box->close();
            }
        });
        w->edHost->setEditText(QString::fromLocal8Bit(argv[2]));
        w->edPort->setText(QString::fromLocal8Bit(argv[3]));
        w->edPath->setText(QString::fromLocal8Bit(argv[4]));
        QTest::mouseClick(w->btnGo, Qt::LeftButton);
    }
    if (select >= 0) {
        // The row chosen with the mouse, then the focus on a command button.
        const QModelIndex row = w->tr->model()->index(select, 0);
        QTest::mouseClick(w->tr->viewport(), Qt::LeftButton, {}, w->tr->visualRect(row).center());
        w->btnLOCK->setFocus();
    }
    if (tab >= 0)
        w->PageControl1->setCurrentIndex(tab);
    QTest::qWait(300);
    const QPixmap picture = screen ? QGuiApplication::primaryScreen()->grabWindow(0) : w->grab();
    if (!picture.save(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "app_grab: cannot write %s\n", argv[1]);
        return 1;
    }
    w->close();
    return 0;
}
