// The demo program: the command line read, the toolkit's application object,
// the one window with what it remembers between runs, the event loop until
// that window is closed.
#include "app/CommandLine.h"
#include "app/ProgramIdentity.h"
#include "app/SiteMemory.h"
#include "app/UnDAVmain.h"

#include <QApplication>
#include <QCoreApplication>
#include <QSettings>

#include <cstdio>
#include <cstring>

namespace {

// --help and --version need no display: they are answered before the
// toolkit's window system is started.
bool AsksForTextOnly(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i)
        for (const char* word : {"-h", "--help", "-v", "--version", "-help", "-version"})
            if (std::strcmp(argv[i], word) == 0)
                return true;
    return false;
}

int Answer(const zyn::TCommandLine& Line) {
    const QByteArray text = Line.Text.toLocal8Bit() + '\n';
    std::fputs(text.constData(), Line.Action == zyn::TCommandLine::caError ? stderr : stdout);
    return Line.Action == zyn::TCommandLine::caError ? 2 : 0;
}

} // namespace

int main(int argc, char* argv[]) {
    zyn::SetProgramIdentity();
    if (AsksForTextOnly(argc, argv)) {
        QCoreApplication app(argc, argv);
        return Answer(zyn::ParseCommandLine(QCoreApplication::arguments()));
    }
    QApplication app(argc, argv);
    zyn::SetProgramIcon();
    const zyn::TCommandLine line = zyn::ParseCommandLine(QCoreApplication::arguments());
    if (line.Action != zyn::TCommandLine::caRun)
        return Answer(line);
    zyn::TfrmMain* window = zyn::CreateMainWindow();
    if (!line.Options.NoSettings)
        new zyn::TSiteMemory(*window, zyn::ProgramSettings(), true);
    else
        new zyn::TSiteMemory(*window, nullptr, false);
    zyn::ApplyStartOptions(*window, line.Options);
    window->show();
    return app.exec();
}
