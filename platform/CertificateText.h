#pragma once
// A server's certificate as text: for the user deciding whether to trust
// it, for the errors that name why it failed, and the fingerprint form in
// which accepted certificates are pinned. On OpenSSL 3.
#include "platform/Errors.h"

#include <string>

struct x509_st;
struct asn1_string_st;

namespace zyn {

// Subject, issuer, dates (UTC, "2026-01-01 12:00:00 UTC") and SHA-256
// fingerprint of Cert; all empty without one.
TCertificateInfo CertificateInfo(x509_st* Cert);

// The SHA-256 of Cert's DER bytes as upper-case hex pairs joined by ":";
// "" without a certificate.
std::string CertificateFingerprint(x509_st* Cert);

// The fingerprint form of Text, whatever its letter case, with or without
// ":" or blanks between the pairs; "" for a text that is no fingerprint.
std::string NormalFingerprint(const std::string& Text);

// A certificate date in UTC as "2026-01-01 12:00:00 UTC", or with DayOnly
// only the day; "?" for none.
std::string CertificateTimeText(const asn1_string_st* Time, bool DayOnly);

// The names Cert is issued for: its subjectAltName DNS names and IP
// addresses. Without any, its common name is shown as one that is not used
// for the check.
std::string CertificateIssuedFor(x509_st* Cert);

} // namespace zyn
