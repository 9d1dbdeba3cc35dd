#pragma once
// Certificates for the TLS tests, made when first asked for (once per test
// process) with the OpenSSL library in a temporary folder that goes at exit:
// a small test CA and server certificates that pass or fail verification in
// one way each. Keys are P-256, which every server here reads.
#include <string>

namespace zyn::test {

struct TTestCertificate {
    std::string CertFile;     // PEM: the certificate alone (no chain)
    std::string KeyFile;      // PEM: its unencrypted key
    std::string Fingerprint;  // SHA-256, upper-case hex pairs joined by ":"
    std::string NotBeforeDay; // "2026-12-20", UTC
    std::string NotAfterDay;
};

struct TTestCertificates {
    std::string CaFile;        // the test CA, trusted by the tests that say so
    std::string CaDir;         // the test CA alone in a folder hashed as the system's store is
    std::string UnknownCaFile; // the CA of UnknownCa, trusted by nobody
    // For localhost and 127.0.0.1, issued by the test CA: passes.
    TTestCertificate Valid;
    // For other.example only, issued by the test CA.
    TTestCertificate OtherName;
    // For localhost and 127.0.0.1, ended yesterday.
    TTestCertificate Expired;
    // For localhost and 127.0.0.1, valid from tomorrow on.
    TTestCertificate NotYetValid;
    // For localhost and 127.0.0.1, signed by its own key.
    TTestCertificate SelfSigned;
    // For localhost and 127.0.0.1, issued by a CA that nobody trusts.
    TTestCertificate UnknownCa;
    // Issued by the test CA with the common name localhost and no
    // subjectAltName at all.
    TTestCertificate CommonNameOnly;
    // Issued by the test CA with the common name localhost and the
    // subjectAltName IP:127.0.0.1 alone.
    TTestCertificate CommonNameAndAddress;
};

// The certificates of this process, made at the first call. Raises
// std::runtime_error when they cannot be made.
const TTestCertificates& TestCertificates();

// The SHA-256 fingerprint of the first certificate in the PEM file File.
std::string CertificateFingerprint(const std::string& File);

} // namespace zyn::test
