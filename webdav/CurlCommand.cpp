#include "webdav/CurlCommand.h"

#include "platform/Errors.h"
#include "platform/TextUtils.h"
#include "webdav/ExchangeLog.h"

namespace zyn {

namespace {

bool PlainShellByte(char C) {
    if ((C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || (C >= '0' && C <= '9'))
        return true;
    return std::string_view("_-./:@%+=,").find(C) != std::string_view::npos;
}

// Text that a shell argument can carry as it is: no NUL (an argument ends
// there) and no control bytes but tabs and line ends.
bool IsText(std::string_view Bytes) {
    for (char c : Bytes) {
        const auto b = static_cast<unsigned char>(c);
        if ((b < 0x20 && c != '\t' && c != '\r' && c != '\n') || b == 0x7f)
            return false;
    }
    return true;
}

void Arg(std::string& Command, std::string_view Text) {
    Command += ' ';
    Command += ShellQuoted(Text);
}

bool IsCredentialsHeader(std::string_view Name) {
    return SameText(Name, "Authorization") || SameText(Name, "Proxy-Authorization");
}

} // namespace

bool CurlCarriesBody(const TExchangeRecord& R) {
    return R.RequestBodySize == 0 ||
           (static_cast<std::int64_t>(R.RequestBodyStart.size()) == R.RequestBodySize &&
            IsText(R.RequestBodyStart));
}

std::string ShellQuoted(std::string_view Text) {
    if (!Text.empty()) {
        bool plain = true;
        for (char c : Text)
            plain = plain && PlainShellByte(c);
        if (plain)
            return std::string(Text);
    }
    std::string out = "'";
    for (char c : Text) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

std::string CurlCommand(const TExchangeRecord& R, bool WithCredentials,
                        const std::string& BodyFile) {
    std::string cmd = "curl --http1.1 --globoff --path-as-is";
    if (R.Method == "HEAD") {
        cmd += " --head";
    } else {
        cmd += " -X";
        Arg(cmd, R.Method);
    }
    bool hasType = false;
    bool digest = false;
    for (std::size_t i = 1; i < R.RequestHead.size(); ++i) {
        const std::string& line = R.RequestHead[i];
        if (line.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
            throw ERequestError("Header line holds CR, LF or NUL: \"" + line + "\"");
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos)
            throw ERequestError("Header line without a colon: \"" + line + "\"");
        const std::string_view name = TrimView(std::string_view(line).substr(0, colon));
        const std::string_view value = TrimView(std::string_view(line).substr(colon + 1));
        if (SameText(name, "Host") || SameText(name, "Content-Length"))
            continue;
        if (IsCredentialsHeader(name)) {
            digest = digest || (SameText(name, "Authorization") &&
                                SameText(value.substr(0, value.find(' ')), "Digest"));
            // A user name goes as -u; a line of the caller's own stays only
            // when it is in the clear and credentials are asked for.
            if (!R.User.empty() || IsMaskedCredentials(line) || !WithCredentials)
                continue;
        }
        hasType = hasType || SameText(name, "Content-Type");
        // curl drops a header given as "Name:" but sends "Name;" as an empty one.
        Arg(cmd, "-H");
        Arg(cmd, value.empty() ? std::string(name) + ";"
                               : std::string(name) + ": " + std::string(value));
    }
    if (!BodyFile.empty() || R.RequestBodySize > 0) {
        // curl would add these two of its own accord.
        if (!hasType)
            cmd += " -H 'Content-Type:'";
        if (R.RequestHeader("Expect").empty())
            cmd += " -H 'Expect:'";
    }
    if (!BodyFile.empty()) {
        cmd += " --data-binary";
        Arg(cmd, "@" + BodyFile);
    } else if (R.RequestBodySize > 0) {
        if (!CurlCarriesBody(R))
            throw ERequestError("The request body (" + std::to_string(R.RequestBodySize) +
                                " bytes) is not kept whole as text: name a file that holds it");
        // --data-binary would read a body that starts with "@" from a file.
        cmd += R.RequestBodyStart.front() == '@' ? " --data-raw" : " --data-binary";
        Arg(cmd, R.RequestBodyStart);
    }
    if (!R.User.empty()) {
        if (digest)
            cmd += " --digest";
        cmd += " -u";
        Arg(cmd, WithCredentials && !R.Password.empty() ? R.User + ":" + R.Password : R.User);
    }
    Arg(cmd, R.Url());
    return cmd;
}

} // namespace zyn
