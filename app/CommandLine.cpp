/*
 * Turns the argument list into a TCommandLine and later copies its fields into the window.
 * ParseCommandLine goes through fixed stages: syntax, help, version, the URL, then the single
 * options, which overwrite what the URL gave. The first stage that fails or answers by itself
 * returns at once, with failures built by Error. No window is touched until ApplyStartOptions, and
 * a field left unset there leaves its control as it was.
 */
#include "app/CommandLine.h"

#include "app/TypedUrl.h"
#include "app/UnDAVmain.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCommandLineParser>
#include <QLineEdit>
#include <QUrl>

#ifndef ZYN_VERSION
// Must be a string literal, since VersionText puts it into QStringLiteral. A build that defines
// none reports "zynwebdav-demo 0".
#define ZYN_VERSION "0"
#endif

namespace zyn {

namespace {

const QString ProgramName = QStringLiteral("zynwebdav-demo");

QString HelpText(const QCommandLineParser& Parser) {
    // The parser's own text names the program by its file; the help names it
    // as installed, wherever it was started from.
    QString text = Parser.helpText();
    // Only the parser's usage line is replaced: the text is kept from the first line break on, the
    // break included.
    const qsizetype end = text.indexOf(QLatin1Char('\n'));
    return QStringLiteral("Usage: ") + ProgramName + QStringLiteral(" [options] [url]") +
           text.mid(end);
}

// Takes plain decimal digits from 1 to 65535. Empty text fails in toInt, 0 and 65536 fail the
// range.
bool ValidPort(const QString& Text) {
    bool ok = false;
    const int port = Text.toInt(&ok);
    // toInt also takes a sign, so "+80" would convert to 80; the digit check turns it down,
    // because the text itself, not the number, goes into the port field.
    for (QChar c : Text)
        ok = ok && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    return ok && port >= 1 && port <= 65535;
}

// Builds the result of a failed parse: the message with the program's name in front and a pointer
// to --help on a second line. Options stays at its defaults.
TCommandLine Error(const QString& Text) {
    TCommandLine result;
    result.Action = TCommandLine::caError;
    result.Text = ProgramName + QStringLiteral(": ") + Text + QStringLiteral("\nTry '") +
                  ProgramName + QStringLiteral(" --help'.");
    return result;
}

} // namespace

QString VersionText() {
    return ProgramName + QStringLiteral(" ") + QStringLiteral(ZYN_VERSION);
}

TCommandLine ParseCommandLine(const QStringList& Arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "A WebDAV client that shows every exchange raw.\n"
        "Without options it starts from the last site used (unless --no-settings)."));
    const QCommandLineOption host(QStringLiteral("host"),
                                  QStringLiteral("Server host name or address."),
                                  QStringLiteral("host"));
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("TCP port (1 to 65535)."),
                                  QStringLiteral("port"));
    const QCommandLineOption path(QStringLiteral("path"),
                                  QStringLiteral("Path of the collection to list."),
                                  QStringLiteral("path"));
    const QCommandLineOption user(QStringLiteral("user"), QStringLiteral("User name."),
                                  QStringLiteral("user"));
    const QCommandLineOption tls(QStringLiteral("tls"), QStringLiteral("Use TLS (HTTPS)."));
    const QCommandLineOption noSettings(
        QStringLiteral("no-settings"),
        QStringLiteral("Start from the defaults; remember nothing (no recent sites, window "
                       "places, passwords or trusted certificates are read or written)."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and exit."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Show the version and exit."));
    parser.addOptions({host, port, path, user, tls, noSettings, help, version});
    parser.addPositionalArgument(
        QStringLiteral("url"),
        QStringLiteral("http:// or https:// URL of a collection, e.g. https://host:8443/dav/ "
                       "(the options above override its parts)."),
        QStringLiteral("[url]"));

    // parse() only reports a failure, where process() would print and end the program itself; so
    // the caller decides what to do with the result.
    if (!parser.parse(Arguments))
        return Error(parser.errorText());
    TCommandLine result;
    // Tested before the version and before the URL is looked at: "--help --version" shows the
    // help, and a malformed URL beside --help raises no error.
    if (parser.isSet(help)) {
        result.Action = TCommandLine::caHelp;
        result.Text = HelpText(parser);
        return result;
    }
    if (parser.isSet(version)) {
        result.Action = TCommandLine::caVersion;
        result.Text = VersionText();
        return result;
    }

    // A reference into result, so each assignment below fills the value that is returned.
    TStartOptions& o = result.Options;
    const QStringList urls = parser.positionalArguments();
    if (urls.size() > 1)
        return Error(QStringLiteral("one URL at most, not %1").arg(urls.size()));
    if (!urls.isEmpty()) {
        const QString& text = urls.constFirst();
        const TTypedUrl url = SplitTypedUrl(text);
        if (!url.HasScheme || url.Host.isEmpty())
            return Error(QStringLiteral("'%1' is no http:// or https:// URL").arg(text));
        // Parsed a second time for the user name and password only; host, port, path and scheme
        // come from SplitTypedUrl.
        const QUrl parsed(text, QUrl::StrictMode);
        // A password in a command line can be read by every user of the
        // machine (the process list) and stays in the shell's history.
        if (!parsed.password().isEmpty())
            return Error(
                QStringLiteral("a password does not belong in the command line (every "
                               "user of this machine can read it); type it in the window"));
        o.Host = url.Host;
        o.Secure = url.Secure;
        // Without a port the URL means the scheme's own, whatever was there.
        o.Port = !url.Port.isEmpty() ? url.Port : QString::fromLatin1(url.Secure ? "443" : "80");
        // A URL without a path means the root. Were Path left unset, the window would keep the
        // path of another site beside the new host.
        o.Path = url.Path.isEmpty() ? QStringLiteral("/") : url.Path;
        // Without a user name in the URL, User stays unset and the window keeps the one it has.
        if (!parsed.userName().isEmpty())
            o.User = parsed.userName();
    }
    if (parser.isSet(host))
        o.Host = parser.value(host);
    if (parser.isSet(port)) {
        if (!ValidPort(parser.value(port)))
            return Error(QStringLiteral("--port wants a number from 1 to 65535, not '%1'")
                             .arg(parser.value(port)));
        o.Port = parser.value(port);
    }
    if (parser.isSet(path))
        o.Path = parser.value(path);
    if (parser.isSet(user))
        o.User = parser.value(user);
    // The option can only switch TLS on. Without it Secure keeps the URL's choice, or stays unset
    // when there is no URL.
    if (parser.isSet(tls))
        o.Secure = true;
    o.NoSettings = parser.isSet(noSettings);
    return result;
}

void ApplyStartOptions(TfrmMain& Window, const TStartOptions& Options) {
    if (Options.Host)
        Window.edHost->setEditText(*Options.Host);
    if (Options.Secure)
        Window.cbTLS->setChecked(*Options.Secure);
    if (Options.Port)
        Window.edPort->setText(*Options.Port);
    if (Options.Path)
        Window.edPath->setText(*Options.Path);
    if (Options.User)
        Window.edUser->setText(*Options.User);
}

} // namespace zyn
