// The tests' certificates: P-256 keys, version 3 certificates signed with SHA-256.
#include "tls_authority.h"

#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace streamio_test {

namespace {

// Makes throwaway TLS identities for tests and sets up one signer as the process's source of
// trust. An Authority holds a self-signed certificate and its key; issue() hands that identity to
// make(), which fills in, extends and then signs a new certificate. trusted_authority() writes the
// signer's certificate to disk and points the TLS library's environment variables at it. A failed
// step that goes through check() throws std::runtime_error.
void check(bool ok, const char *what) {
  if (!ok) throw std::runtime_error(std::string("test certificates: ") + what);
}

Key new_key() {
  EVP_PKEY *key = EVP_EC_gen("P-256");
  check(key != nullptr, "key");
  return Key(key, EVP_PKEY_free);
}

void add_extension(X509 *certificate, X509 *issuer, int nid, const std::string &value) {
  if (value.empty()) return;
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
  X509_EXTENSION *extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
  check(extension != nullptr && X509_add_ext(certificate, extension, -1) == 1, "extension");
  // X509_add_ext stores a copy, so this one is still owned here.
  X509_EXTENSION_free(extension);
}

// Filled by position, so the last four strings must keep this order: a swap would still compile.
struct Profile {
  std::string common_name;
  long from_days, until_days;
  std::string basic_constraints, key_usage, extended_key_usage, alt_names;
};

// A certificate for key, signed by the issuer (itself when there is none).
Certificate make(const Profile &profile, EVP_PKEY *key, const Identity *issuer) {
  Certificate certificate(X509_new(), X509_free);
  X509 *c = certificate.get();
  uint64_t serial = 0;
  // Version numbers count from zero, so 2 means version 3, which extensions require.
  check(c != nullptr && X509_set_version(c, 2) == 1 && RAND_bytes(reinterpret_cast<unsigned char *>(&serial), 8) == 1,
        "certificate");
  // The shift clears the top bit, so even 64 set bits become 0x7fffffffffffffff, which encodes as
  // a positive integer in eight bytes. Days may be negative: -1 gives -86400 seconds, one day ago.
  check(ASN1_INTEGER_set_uint64(X509_get_serialNumber(c), serial >> 1) == 1 &&
            X509_gmtime_adj(X509_getm_notBefore(c), profile.from_days * 86400) != nullptr &&
            X509_gmtime_adj(X509_getm_notAfter(c), profile.until_days * 86400) != nullptr &&
            X509_set_pubkey(c, key) == 1,
        "fields");
  X509_NAME *subject = X509_get_subject_name(c);
  check(
      X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_UTF8,
                                 reinterpret_cast<const unsigned char *>(profile.common_name.c_str()), -1, -1, 0) == 1,
      "name");
  X509 *issuer_certificate = issuer != nullptr ? issuer->certificate.get() : c;
  // A self-signed certificate copies its own subject here, so the name must already be set.
  check(X509_set_issuer_name(c, X509_get_subject_name(issuer_certificate)) == 1, "issuer");
  add_extension(c, issuer_certificate, NID_basic_constraints, profile.basic_constraints);
  add_extension(c, issuer_certificate, NID_key_usage, profile.key_usage);
  add_extension(c, issuer_certificate, NID_ext_key_usage, profile.extended_key_usage);
  add_extension(c, issuer_certificate, NID_subject_alt_name, profile.alt_names);
  // Signing comes last because the signature covers the fields and extensions above; success
  // returns its length, not 1.
  check(X509_sign(c, issuer != nullptr ? issuer->key.get() : key, EVP_sha256()) > 0, "signature");
  return certificate;
}

// The trust files, removed when the process ends.
struct TrustFiles {
  std::string folder, file;
  ~TrustFiles() {
    unlink(file.c_str());
    rmdir(folder.c_str());
  }
};

}  // namespace

Authority::Authority(const std::string &name) {
  self_.key = new_key();
  self_.certificate = make({name, -1, 3650, "critical,CA:TRUE", "critical,keyCertSign,cRLSign", "", ""},
                           self_.key.get(), nullptr);
}

Identity Authority::issue(const CertificateSpec &spec) const {
  Identity identity;
  identity.key = new_key();
  identity.certificate = make({spec.common_name, spec.valid_from_days, spec.valid_until_days, "CA:FALSE",
                               spec.key_usage, spec.extended_key_usage, spec.alt_names},
                              identity.key.get(), &self_);
  return identity;
}

const Authority &trusted_authority() {
  static TrustFiles files;
  static const Authority authority = [] {
    Authority made(trusted_authority_name);
    // A writable array, since mkdtemp puts the chosen name over the X's.
    char folder[] = "/tmp/streamio-trust-XXXXXX";
    check(mkdtemp(folder) != nullptr, "trust folder");
    files.folder = folder;
    // Beside the folder, not in it, which leaves the folder empty for SSL_CERT_DIR and for rmdir.
    files.file = files.folder + ".pem";
    FILE *out = fopen(files.file.c_str(), "w");
    // fclose is tested too, as buffered data may fail to reach the disk only then.
    check(out != nullptr && PEM_write_X509(out, made.identity().certificate.get()) == 1 && fclose(out) == 0,
          "trust file");
    setenv("SSL_CERT_FILE", files.file.c_str(), 1);
    setenv("SSL_CERT_DIR", files.folder.c_str(), 1);
    return made;
  }();
  return authority;
}

}  // namespace streamio_test
