/*
 * Makes a throwaway set of certificates and keys with OpenSSL in a new temporary directory: two
 * root CAs, and server certificates that differ in names, validity or issuer. TestCertificates()
 * builds the set on its first call, and the directory is removed when that static object is
 * destroyed at program exit. The roots are made first because their keys sign most of the leaves.
 * Leaf then creates a key, lets MakeCert build and sign the certificate, writes both PEM files and
 * records the fingerprint and validity days. Steps that go through Check throw std::runtime_error
 * when they fail.
 */
#include "tests/support/TestCertificates.h"

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <vector>

namespace zyn::test {
namespace {

namespace fs = std::filesystem;

constexpr long Day = 24 * 60 * 60;

// These deleters free the OpenSSL objects also when a Check throws halfway.
struct TKeyFree {
    void operator()(EVP_PKEY* K) const { EVP_PKEY_free(K); }
};
struct TCertFree {
    void operator()(X509* C) const { X509_free(C); }
};
using TKey = std::unique_ptr<EVP_PKEY, TKeyFree>;
using TCert = std::unique_ptr<X509, TCertFree>;

void Check(bool Ok, const char* What) {
    if (!Ok)
        throw std::runtime_error(std::string("making the test certificates: ") + What + " failed");
}

TKey NewKey() {
    TKey key(EVP_EC_gen("P-256"));
    Check(key != nullptr, "EVP_EC_gen");
    return key;
}

// Value is in OpenSSL's configuration syntax. The context carries both certificates because "hash"
// is computed from the subject's public key, while "keyid:always" is read from the issuer's own
// key identifier.
void AddExtension(X509* Cert, X509* Issuer, int Nid, const char* Value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, Issuer, Cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, Nid, Value);
    Check(ext != nullptr, "X509V3_EXT_conf_nid");
    Check(X509_add_ext(Cert, ext, -1) == 1, "X509_add_ext");
    // X509_add_ext stores a copy, so this one is still ours to free.
    X509_EXTENSION_free(ext);
}

// A certificate for Key named CommonName, valid from now + From to now + To
// (seconds), signed by IssuerKey as IssuerCert (itself when null).
TCert MakeCert(EVP_PKEY* Key, const std::string& CommonName, const std::string& AltNames, bool IsCa,
               long From, long To, X509* IssuerCert, EVP_PKEY* IssuerKey) {
    // Starts from the low 24 bits of the clock and grows with each certificate, so two
    // certificates of one run never share a serial number under the same issuer.
    static long serial = static_cast<long>(std::time(nullptr)) & 0xffffff;
    TCert cert(X509_new());
    Check(cert != nullptr, "X509_new");
    // Versions count from zero: 2 means X.509 v3, the version that allows extensions.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), ++serial);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), From);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), To);
    X509_set_pubkey(cert.get(), Key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("ZynWebDAV tests"), -1, -1,
                               0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(CommonName.c_str()), -1, -1,
                               0);
    // The subject must be complete by now, since a self-signed certificate takes its issuer name
    // from its own subject.
    X509* issuer = IssuerCert != nullptr ? IssuerCert : cert.get();
    Check(X509_set_issuer_name(cert.get(), X509_get_subject_name(issuer)) == 1, "set issuer");
    if (IsCa) {
        AddExtension(cert.get(), issuer, NID_basic_constraints, "critical,CA:TRUE");
        AddExtension(cert.get(), issuer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        AddExtension(cert.get(), issuer, NID_basic_constraints, "CA:FALSE");
        AddExtension(cert.get(), issuer, NID_ext_key_usage, "serverAuth");
        // With no alternative names the extension is left out entirely, so the common name is the
        // only name in the certificate.
        if (!AltNames.empty())
            AddExtension(cert.get(), issuer, NID_subject_alt_name, AltNames.c_str());
    }
    // The hash needs the public key set above. Roots get this identifier too, and the authority
    // identifier of the leaves they issue is taken from it.
    AddExtension(cert.get(), issuer, NID_subject_key_identifier, "hash");
    if (IssuerCert != nullptr)
        AddExtension(cert.get(), issuer, NID_authority_key_identifier, "keyid:always");
    // Signing comes last because the signature covers every field and extension; a later change
    // would invalidate it.
    Check(X509_sign(cert.get(), IssuerKey, EVP_sha256()) > 0, "X509_sign");
    return cert;
}

// Writes Cert when it is given and otherwise Key, which goes out unencrypted, so no passphrase is
// needed to load it.
void WritePem(const std::string& File, X509* Cert, EVP_PKEY* Key) {
    FILE* out = std::fopen(File.c_str(), "w");
    Check(out != nullptr, "opening a certificate file");
    bool ok = Cert != nullptr
                  ? PEM_write_X509(out, Cert) == 1
                  : PEM_write_PrivateKey(out, Key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    // Buffered data may fail to reach the disk only at fclose, so its result counts too. It stands
    // first in the expression so that the file is closed even after a failed write.
    ok = std::fclose(out) == 0 && ok;
    Check(ok, "writing a certificate file");
}

// SHA-256 of the DER form as upper-case hex pairs with colons between them: 32 bytes give 95
// characters. A byte 0x3A becomes "3A", from 3 in the high half and 10 in the low half.
std::string FingerprintOf(X509* Cert) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned len = 0;
    Check(X509_digest(Cert, EVP_sha256(), md, &len) == 1, "X509_digest");
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned i = 0; i < len; ++i) {
        if (i > 0)
            out += ':';
        out += digits[md[i] >> 4];
        out += digits[md[i] & 15];
    }
    return out;
}

// The date is in UTC, as certificate times are; its ten characters and the terminator fit in buf.
std::string DayOf(const ASN1_TIME* Time) {
    std::tm tm{};
    Check(ASN1_TIME_to_tm(Time, &tm) == 1, "ASN1_TIME_to_tm");
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
    return buf;
}

class TMadeCertificates {
public:
    TMadeCertificates() {
        std::string base = fs::temp_directory_path().string() + "/zyn-certs-XXXXXX";
        // mkdtemp replaces the X characters in place, so it needs a writable, null-terminated
        // copy.
        std::vector<char> name(base.begin(), base.end());
        name.push_back('\0');
        Check(::mkdtemp(name.data()) != nullptr, "mkdtemp");
        FDir = name.data();
        // Servers that drop root (Apache's workers) still reach the files.
        fs::permissions(FDir, fs::perms(0755));

        TKey caKey = NewKey(), otherCaKey = NewKey();
        TCert ca =
            MakeCert(caKey.get(), "Zyn Test CA", "", true, -Day, 30 * Day, nullptr, caKey.get());
        TCert otherCa = MakeCert(otherCaKey.get(), "Zyn Unknown CA", "", true, -Day, 30 * Day,
                                 nullptr, otherCaKey.get());
        FAll.CaFile = FDir + "/ca.pem";
        WritePem(FAll.CaFile, ca.get(), nullptr);
        FAll.CaDir = FDir + "/store";
        fs::create_directory(FAll.CaDir);
        // OpenSSL looks up a CA in a directory by file name: the subject hash as eight hex digits,
        // then a counter that starts at 0.
        char hashed[16];
        std::snprintf(
            hashed, sizeof hashed, "%08lx.0",
            X509_NAME_hash_ex(X509_get_subject_name(ca.get()), nullptr, nullptr, nullptr));
        WritePem(FAll.CaDir + "/" + hashed, ca.get(), nullptr);
        FAll.UnknownCaFile = FDir + "/unknown-root.pem";
        WritePem(FAll.UnknownCaFile, otherCa.get(), nullptr);

        const std::string local = "DNS:localhost,IP:127.0.0.1";
        FAll.Valid = Leaf("valid", local, -Day, 2 * Day, ca.get(), caKey.get());
        FAll.OtherName =
            Leaf("other-name", "DNS:other.example", -Day, 2 * Day, ca.get(), caKey.get());
        // The window runs from three days ago to one day ago, so only the dates are wrong; the
        // next one opens a day from now.
        FAll.Expired = Leaf("expired", local, -3 * Day, -Day, ca.get(), caKey.get());
        FAll.NotYetValid = Leaf("not-yet-valid", local, Day, 3 * Day, ca.get(), caKey.get());
        // A null issuer makes the certificate its own issuer, and Leaf then signs with the new
        // key.
        FAll.SelfSigned = Leaf("self-signed", local, -Day, 2 * Day, nullptr, nullptr);
        FAll.UnknownCa = Leaf("unknown-ca", local, -Day, 2 * Day, otherCa.get(), otherCaKey.get());
        FAll.CommonNameOnly =
            Leaf("cn-only", "", -Day, 2 * Day, ca.get(), caKey.get(), "localhost");
        FAll.CommonNameAndAddress =
            Leaf("cn-and-ip", "IP:127.0.0.1", -Day, 2 * Day, ca.get(), caKey.get(), "localhost");
    }
    ~TMadeCertificates() {
        std::error_code ec;
        // The error_code overload reports a failed removal without throwing, which a destructor
        // must not do.
        fs::remove_all(FDir, ec);
    }
    const TTestCertificates& All() const { return FAll; }

private:
    // The common name is the first alternative name unless one is given.
    TTestCertificate Leaf(const std::string& Name, const std::string& AltNames, long From, long To,
                          X509* IssuerCert, EVP_PKEY* IssuerKey,
                          const std::string& CommonName = "") {
        TKey key = NewKey();
        const std::string cn =
            !CommonName.empty() ? CommonName : AltNames.substr(4, AltNames.find(',') - 4);
        TCert cert = MakeCert(key.get(), cn, AltNames, false, From, To, IssuerCert,
                              IssuerKey != nullptr ? IssuerKey : key.get());
        TTestCertificate out;
        out.CertFile = FDir + "/" + Name + ".pem";
        out.KeyFile = FDir + "/" + Name + ".key";
        WritePem(out.CertFile, cert.get(), nullptr);
        WritePem(out.KeyFile, nullptr, key.get());
        // Lets a server process running as another user load the key.
        fs::permissions(out.KeyFile, fs::perms(0644));
        out.Fingerprint = FingerprintOf(cert.get());
        out.NotBeforeDay = DayOf(X509_get0_notBefore(cert.get()));
        out.NotAfterDay = DayOf(X509_get0_notAfter(cert.get()));
        return out;
    }

    std::string FDir;
    TTestCertificates FAll;
};

} // namespace

const TTestCertificates& TestCertificates() {
    // Initialised once even when several threads call at the same time; the returned reference
    // stays valid until static objects are destroyed.
    static const TMadeCertificates made;
    return made.All();
}

} // namespace zyn::test

namespace zyn::test {

std::string CertificateFingerprint(const std::string& File) {
    FILE* in = std::fopen(File.c_str(), "r");
    if (in == nullptr)
        throw std::runtime_error("cannot read " + File);
    // Reads the first certificate in the file. The result is checked only after fclose, so the
    // file is closed on both paths.
    TCert cert(PEM_read_X509(in, nullptr, nullptr, nullptr));
    std::fclose(in);
    if (cert == nullptr)
        throw std::runtime_error("no certificate in " + File);
    return FingerprintOf(cert.get());
}

} // namespace zyn::test
