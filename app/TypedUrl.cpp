/*
 * Cuts a typed URL from the outside in: scheme, then path, then user part, then port, leaving the
 * host.
 */
#include "app/TypedUrl.h"

namespace zyn {

TTypedUrl SplitTypedUrl(const QString& Text) {
    TTypedUrl url;
    QString rest;
    for (const char* scheme : {"https://", "http://"}) {
        const QString prefix = QString::fromLatin1(scheme);
        if (Text.startsWith(prefix, Qt::CaseInsensitive)) {
            url.HasScheme = true;
            url.Secure = prefix.size() == 8;
            rest = Text.mid(prefix.size());
            break;
        }
    }
    if (!url.HasScheme)
        return url;
    const qsizetype slash = rest.indexOf(QLatin1Char('/'));
    // The path comes off first, so an "@" or ":" inside it is not mistaken for a user part or a
    // port.
    QString authority = slash < 0 ? rest : rest.left(slash);
    if (slash >= 0)
        url.Path = rest.mid(slash);
    // Credentials in a URL never go into the host field.
    if (const qsizetype at = authority.lastIndexOf(QLatin1Char('@')); at >= 0)
        authority = authority.mid(at + 1);
    QString port;
    if (authority.startsWith(QLatin1Char('['))) {
        // Brackets enclose an IPv6 address, whose own colons must not be read as the port's:
        // "[::1]:8080" gives host "::1" and port "8080".
        const qsizetype close = authority.indexOf(QLatin1Char(']'));
        url.Host = close < 0 ? authority.mid(1) : authority.mid(1, close - 1);
        if (close >= 0 && authority.mid(close + 1).startsWith(QLatin1Char(':')))
            port = authority.mid(close + 2);
    } else if (const qsizetype colon = authority.lastIndexOf(QLatin1Char(':')); colon >= 0) {
        url.Host = authority.left(colon);
        port = authority.mid(colon + 1);
    } else {
        url.Host = authority;
    }
    // Only a port made wholly of digits is taken, with no range check; "host:abc" still gives
    // "host" but leaves Port empty.
    bool digits = !port.isEmpty();
    for (QChar c : port)
        digits = digits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    if (digits)
        url.Port = port;
    return url;
}

} // namespace zyn
