// The command line: the fields it fills (options, a URL, both), the words
// it refuses, --no-settings, --version and --help.
#include "WindowFixture.h"

#include "app/CommandLine.h"

#include <QCheckBox>
#include <QLineEdit>

namespace zyn::test {
namespace {

TCommandLine Parse(std::initializer_list<const char*> Words) {
    QStringList arguments{QStringLiteral("zynwebdav-demo")};
    for (const char* w : Words)
        arguments << QString::fromUtf8(w);
    return ParseCommandLine(arguments);
}

TEST(CommandLine, OptionsAndAUrlFillTheFields) {
    struct TCase {
        std::initializer_list<const char*> Words;
        const char *Host, *Port, *Path, *User; // nullptr: left as the window has it
        int Secure;                            // -1 left, 0 off, 1 on
    };
    const TCase cases[] = {
        {{}, nullptr, nullptr, nullptr, nullptr, -1},
        {{"--host", "dav.example.org", "--port", "8080", "--path", "/files/", "--user", "bob"},
         "dav.example.org",
         "8080",
         "/files/",
         "bob",
         -1},
        {{"--tls", "--host", "h"}, "h", nullptr, nullptr, nullptr, 1},
        {{"https://alice@[::1]:8443/dav/"}, "::1", "8443", "/dav/", "alice", 1},
        {{"http://dav.example.org"}, "dav.example.org", "80", "/", nullptr, 0},
        {{"https://dav.example.org/x/"}, "dav.example.org", "443", "/x/", nullptr, 1},
        // Options override the URL's parts.
        {{"https://a.example:9/dav/", "--port", "8443", "--user", "carol"},
         "a.example",
         "8443",
         "/dav/",
         "carol",
         1},
    };
    for (const TCase& c : cases) {
        const TCommandLine line = Parse(c.Words);
        ASSERT_EQ(line.Action, TCommandLine::caRun) << line.Text.toStdString();
        const TStartOptions& o = line.Options;
        auto same = [](const std::optional<QString>& Got, const char* Want) {
            return Want == nullptr ? !Got.has_value() : Got == QString::fromUtf8(Want);
        };
        EXPECT_TRUE(same(o.Host, c.Host)) << o.Host.value_or("-").toStdString();
        EXPECT_TRUE(same(o.Port, c.Port)) << o.Port.value_or("-").toStdString();
        EXPECT_TRUE(same(o.Path, c.Path)) << o.Path.value_or("-").toStdString();
        EXPECT_TRUE(same(o.User, c.User)) << o.User.value_or("-").toStdString();
        EXPECT_EQ(o.Secure.has_value() ? int(*o.Secure) : -1, c.Secure);
        EXPECT_FALSE(o.NoSettings);
    }
    EXPECT_TRUE(Parse({"--no-settings"}).Options.NoSettings);
}

TEST(CommandLine, RefusesWhatItCannotUseAndSaysWhy) {
    struct TCase {
        std::initializer_list<const char*> Words;
        const char* Says;
    };
    const TCase cases[] = {
        {{"--bogus"}, "Unknown option 'bogus'"},
        {{"--port", "0"}, "--port wants a number from 1 to 65535, not '0'"},
        {{"--port", "65536"}, "not '65536'"},
        {{"--port", "8o"}, "not '8o'"},
        {{"--host"}, "Missing value after '--host'"},
        {{"ftp://host/"}, "'ftp://host/' is no http:// or https:// URL"},
        {{"https://a/", "https://b/"}, "one URL at most"},
        {{"https://alice:secret@dav.example.org/"},
         "a password does not belong in the command line"},
    };
    for (const TCase& c : cases) {
        const TCommandLine line = Parse(c.Words);
        EXPECT_EQ(line.Action, TCommandLine::caError) << c.Says;
        EXPECT_TRUE(line.Text.startsWith("zynwebdav-demo: ")) << line.Text.toStdString();
        EXPECT_TRUE(line.Text.contains(QString::fromUtf8(c.Says))) << line.Text.toStdString();
        EXPECT_FALSE(line.Text.contains("secret")) << line.Text.toStdString();
    }
}

TEST(CommandLine, VersionAndHelp) {
    for (const char* word : {"--version", "-v"}) {
        const TCommandLine line = Parse({word});
        EXPECT_EQ(line.Action, TCommandLine::caVersion);
        EXPECT_EQ(line.Text, "zynwebdav-demo 1.0.0");
    }
    const TCommandLine help = Parse({"--help"});
    EXPECT_EQ(help.Action, TCommandLine::caHelp);
    EXPECT_TRUE(help.Text.startsWith("Usage: zynwebdav-demo [options] [url]\n"));
    for (const char* option : {"--host <host>", "--port <port>", "--path <path>", "--user <user>",
                               "--tls", "--no-settings", "--version", "--help", "url"})
        EXPECT_TRUE(help.Text.contains(QString::fromUtf8(option))) << option;
}

TEST(CommandLine, TheFieldsGetWhatItGives) {
    TFakeDialogs dialogs;
    auto w = ShowWindow(dialogs);
    w->edPort->setText(QStringLiteral("8080"));
    ApplyStartOptions(*w, Parse({"https://alice@dav.example.org/files/"}).Options);
    EXPECT_EQ(w->edHost->currentText(), "dav.example.org");
    EXPECT_TRUE(w->cbTLS->isChecked());
    EXPECT_EQ(w->edPort->text(), "443");
    EXPECT_EQ(w->edPath->text(), "/files/");
    EXPECT_EQ(w->edUser->text(), "alice");
    EXPECT_TRUE(w->edPwd->text().isEmpty());
    // Options alone change only their own fields.
    ApplyStartOptions(*w, Parse({"--port", "8443"}).Options);
    EXPECT_EQ(w->edHost->currentText(), "dav.example.org");
    EXPECT_EQ(w->edPort->text(), "8443");
    EXPECT_TRUE(w->cbTLS->isChecked());
}

} // namespace
} // namespace zyn::test
