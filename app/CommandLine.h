#pragma once
// The program's command line: the connection fields to start with (as
// options or one http:// or https:// URL), --no-settings, --version and
// --help. Read before any window exists, so that --version and --help work
// without a display.
#include <QString>
#include <QStringList>

#include <optional>

namespace zyn {

class TfrmMain;

// The fields the command line fills; what it leaves out stays as the window
// (or the remembered last site) has it.
struct TStartOptions {
    std::optional<QString> Host;
    std::optional<QString> Port;
    std::optional<QString> Path;
    std::optional<QString> User;
    std::optional<bool> Secure;
    // Starts from the window's defaults and writes no settings, no password
    // and no certificate pin.
    bool NoSettings = false;
};

struct TCommandLine {
    enum TAction { caRun, caHelp, caVersion, caError };
    TAction Action = caRun;
    // The help or version text for standard output, the error for standard error.
    QString Text;
    TStartOptions Options;
};

// Reads Arguments (the program's name first, the toolkit's own options
// already taken out).
TCommandLine ParseCommandLine(const QStringList& Arguments);

// "zynwebdav-demo 1.0.0".
QString VersionText();

// Fills the window's fields from Options; the TLS box first, so that a port
// given with it stays as given.
void ApplyStartOptions(TfrmMain& Window, const TStartOptions& Options);

} // namespace zyn
