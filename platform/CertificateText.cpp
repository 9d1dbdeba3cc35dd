/*
 * Turns OpenSSL's certificate objects into plain strings and keeps no state between calls.
 * CertificateInfo gathers names, dates and fingerprint through the smaller routines, while
 * CertificateIssuedFor reads the certificate itself. Hex and NormalFingerprint write the same
 * form, so a computed fingerprint and one given as text can be compared as strings. Failure shows
 * in the text returned: an empty string for a name or fingerprint, a question mark for a date.
 */
#include "platform/CertificateText.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <cstddef>
#include <ctime>
#include <netinet/in.h>
#include <sys/socket.h>

namespace zyn {

namespace {

std::string Hex(const unsigned char* Bytes, unsigned Count) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned i = 0; i < Count; ++i) {
        if (i > 0)
            out += ':';
        // High half of the byte first: 0x0A gives "0A".
        out += digits[Bytes[i] >> 4];
        out += digits[Bytes[i] & 15];
    }
    return out;
}

std::string NameText(const X509_NAME* Name) {
    if (Name == nullptr)
        return "";
    BIO* bio = BIO_new(BIO_s_mem());
    if (bio == nullptr)
        return "";
    // RFC 2253 form, with UTF-8 left as it is rather than escaped.
    X509_NAME_print_ex(bio, Name, 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB);
    // The pointer leads into the BIO's own buffer, which need not end in a zero byte; the text is
    // copied by length before BIO_free takes the buffer away.
    char* data = nullptr;
    long len = BIO_get_mem_data(bio, &data);
    std::string text(data != nullptr && len > 0 ? std::string(data, static_cast<std::size_t>(len))
                                                : std::string());
    BIO_free(bio);
    return text;
}

} // namespace

std::string CertificateFingerprint(X509* Cert) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned len = 0;
    if (Cert == nullptr || X509_digest(Cert, EVP_sha256(), md, &len) != 1)
        return "";
    return Hex(md, len);
}

std::string NormalFingerprint(const std::string& Text) {
    std::string hex;
    for (char c : Text) {
        // Folded to upper case first, so the test below needs only A to F and the result matches
        // what Hex writes.
        if (c >= 'a' && c <= 'f')
            c = static_cast<char>(c - 'a' + 'A');
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))
            hex += c;
        else if (c != ':' && c != ' ' && c != '\t')
            return ""; // not a fingerprint: matches nothing
    }
    // Pairs are formed from the digits alone, wherever the separators stood: "ab cd:0f" gives
    // "AB:CD:0F". A digit left over refuses the text.
    if (hex.size() % 2 != 0)
        return "";
    std::string out;
    // Appended piece by piece: GCC 12 misreads "":" + substr" as an
    // overlapping copy in optimised builds (-Wrestrict).
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        if (!out.empty())
            out += ':';
        out.append(hex, i, 2);
    }
    return out;
}

std::string CertificateTimeText(const ASN1_TIME* Time, bool DayOnly) {
    std::tm tm{};
    // Null has to be caught here, because ASN1_TIME_to_tm takes it as the current time.
    if (Time == nullptr || ASN1_TIME_to_tm(Time, &tm) != 1)
        return "?";
    char buf[32];
    std::strftime(buf, sizeof buf, DayOnly ? "%Y-%m-%d" : "%Y-%m-%d %H:%M:%S UTC", &tm);
    return buf;
}

std::string CertificateIssuedFor(X509* Cert) {
    std::string names;
    auto add = [&](const std::string& Name) { names += (names.empty() ? "" : ", ") + Name; };
    // The decoded list is a new object that this function owns and must free; null means there is
    // no usable extension.
    auto* sans =
        static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(Cert, NID_subject_alt_name, nullptr, nullptr));
    if (sans != nullptr) {
        for (int i = 0; i < sk_GENERAL_NAME_num(sans); ++i) {
            const GENERAL_NAME* gn = sk_GENERAL_NAME_value(sans, i);
            // Kinds other than DNS names and IP addresses, such as e-mail addresses, are passed
            // over.
            if (gn->type == GEN_DNS) {
                const ASN1_STRING* s = gn->d.dNSName;
                add(std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(s)),
                                static_cast<std::size_t>(ASN1_STRING_length(s))));
            } else if (gn->type == GEN_IPADD) {
                const ASN1_STRING* s = gn->d.iPAddress;
                char buf[INET6_ADDRSTRLEN] = "";
                // The address is raw bytes in network order: 4 for IPv4, 16 for IPv6.
                const int len = ASN1_STRING_length(s);
                if (len == 4 || len == 16)
                    inet_ntop(len == 4 ? AF_INET : AF_INET6, ASN1_STRING_get0_data(s), buf,
                              sizeof buf);
                add(buf);
            }
        }
        GENERAL_NAMES_free(sans);
    }
    if (names.empty()) {
        const X509_NAME* subject = X509_get_subject_name(Cert);
        // The -1 starts the search at the first entry; a negative result means no common name.
        const int at = X509_NAME_get_index_by_NID(subject, NID_commonName, -1);
        if (at >= 0) {
            const ASN1_STRING* s = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, at));
            return "no DNS name or address (its common name " +
                   std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(s)),
                               static_cast<std::size_t>(ASN1_STRING_length(s))) +
                   " is not used)";
        }
    }
    return names.empty() ? "no name" : names;
}

TCertificateInfo CertificateInfo(X509* Cert) {
    TCertificateInfo info;
    if (Cert == nullptr)
        return info;
    info.Subject = NameText(X509_get_subject_name(Cert));
    info.Issuer = NameText(X509_get_issuer_name(Cert));
    info.NotBefore = CertificateTimeText(X509_get0_notBefore(Cert), false);
    info.NotAfter = CertificateTimeText(X509_get0_notAfter(Cert), false);
    info.Fingerprint = CertificateFingerprint(Cert);
    return info;
}

} // namespace zyn
