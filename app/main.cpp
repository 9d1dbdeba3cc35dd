// The demo program: the toolkit's application object, the one window, the
// event loop until that window is closed.
#include "app/UnDAVmain.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    zyn::CreateMainWindow()->show();
    return app.exec();
}
