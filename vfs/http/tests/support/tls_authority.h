// Certificates of the tests' own, made at run time through the TLS library's API (RFC 5280 profiles): an
// authority that signs server certificates, each with the one property a test varies. No key or certificate
// is kept in a file but the trusted authority's certificate, which SSL_CERT_FILE names.
#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>

namespace streamio_test {

using Key = std::shared_ptr<EVP_PKEY>;
using Certificate = std::shared_ptr<X509>;

struct Identity {
  Certificate certificate;
  Key key;
};

// A server certificate: extension values in the library's configuration syntax, an empty one left out.
struct CertificateSpec {
  std::string common_name = "localhost";
  std::string alt_names = "DNS:localhost,IP:127.0.0.1,IP:::1";
  long valid_from_days = -1;  // days from now
  long valid_until_days = 30;
  std::string key_usage = "critical,digitalSignature";
  std::string extended_key_usage = "serverAuth";
};

class Authority {
 public:
  explicit Authority(const std::string &name);
  Identity issue(const CertificateSpec &spec) const;
  const Identity &identity() const { return self_; }

 private:
  Identity self_;
};

inline constexpr const char *trusted_authority_name = "streamio test authority";

// The authority the https tests trust, made once per process. Its first use writes its certificate to a
// file of its own, points SSL_CERT_FILE there and SSL_CERT_DIR at an empty folder, so that nothing else is
// trusted; it must come before the process's first secure request, when the trust store is read.
const Authority &trusted_authority();

}  // namespace streamio_test
