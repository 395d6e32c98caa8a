// The stand-in's TLS channel. The library reads and writes through a socket BIO of our own: it waits with
// poll() under the request's time-outs, sends with MSG_NOSIGNAL (a server gone away must not raise SIGPIPE
// in the caller's process) and remembers the socket's failures, so that a time-out keeps its own code.
#include "winhttp_tls.h"

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "winhttp_internal.h"

namespace winhttp {

struct TlsChannel {
  SSL *ssl;
  int fd;
  int send_timeout;
  int receive_timeout;
  DWORD socket_error;  // why the last socket call failed, or ERROR_SUCCESS
  bool ended;  // the socket reached its end
  bool arrived_only;  // a read that would wait ends the call instead
};

namespace {

int bio_write(BIO *bio, const char *data, int size) {
  auto *channel = static_cast<TlsChannel *>(BIO_get_data(bio));
  BIO_clear_retry_flags(bio);
  for (;;) {
    ssize_t n = send(channel->fd, data, static_cast<size_t>(size), MSG_NOSIGNAL);
    if (n >= 0) return static_cast<int>(n);
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      channel->socket_error = wait_for(channel->fd, POLLOUT, channel->send_timeout);
      if (channel->socket_error != ERROR_SUCCESS) return -1;
    } else if (errno != EINTR) {
      channel->socket_error = ERROR_WINHTTP_CONNECTION_ERROR;
      return -1;
    }
  }
}

int bio_read(BIO *bio, char *buffer, int size) {
  auto *channel = static_cast<TlsChannel *>(BIO_get_data(bio));
  BIO_clear_retry_flags(bio);
  for (;;) {
    ssize_t n = recv(channel->fd, buffer, static_cast<size_t>(size), 0);
    if (n > 0) return static_cast<int>(n);
    if (n == 0) {
      channel->ended = true;
      return 0;
    }
    if ((errno == EAGAIN || errno == EWOULDBLOCK) && channel->arrived_only) {
      BIO_set_retry_read(bio);
      return -1;
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      channel->socket_error = wait_for(channel->fd, POLLIN, channel->receive_timeout);
      if (channel->socket_error != ERROR_SUCCESS) return -1;
    } else if (errno != EINTR) {
      channel->socket_error = ERROR_WINHTTP_CONNECTION_ERROR;
      return -1;
    }
  }
}

long bio_control(BIO *bio, int command, long, void *) {
  auto *channel = static_cast<TlsChannel *>(BIO_get_data(bio));
  if (command == BIO_CTRL_FLUSH) return 1;
  // The library tells a cut connection from a clean close_notify by this.
  if (command == BIO_CTRL_EOF) return channel->ended ? 1 : 0;
  return 0;
}

int bio_create(BIO *bio) {
  BIO_set_init(bio, 1);
  return 1;
}

const BIO_METHOD *socket_method() {
  static BIO_METHOD *method = [] {
    BIO_METHOD *m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "winhttp socket");
    if (m != nullptr && (BIO_meth_set_write(m, bio_write) != 1 || BIO_meth_set_read(m, bio_read) != 1 ||
                         BIO_meth_set_ctrl(m, bio_control) != 1 || BIO_meth_set_create(m, bio_create) != 1)) {
      BIO_meth_free(m);
      m = nullptr;
    }
    return m;
  }();
  return method;
}

// One client context for the process: the trust store is read once, at the first secure request.
SSL_CTX *client_context() {
  static SSL_CTX *context = [] {
    SSL_CTX *c = SSL_CTX_new(TLS_client_method());
    if (c == nullptr) return c;
    SSL_CTX_set_verify(c, SSL_VERIFY_PEER, nullptr);
    if (SSL_CTX_set_min_proto_version(c, TLS1_2_VERSION) != 1 || SSL_CTX_set_purpose(c, X509_PURPOSE_SSL_SERVER) != 1 ||
        SSL_CTX_set_default_verify_paths(c) != 1) {
      SSL_CTX_free(c);
      return static_cast<SSL_CTX *>(nullptr);
    }
    // Socket reads of several records at once rather than of a record header and then its body; and
    // AES-128-GCM first, the fastest of TLS 1.3's suites where the processor has AES instructions.
    SSL_CTX_set_read_ahead(c, 1);
    SSL_CTX_set_default_read_buffer_len(c, 64 * 1024);
    SSL_CTX_set_ciphersuites(c, "TLS_AES_128_GCM_SHA256:TLS_CHACHA20_POLY1305_SHA256:TLS_AES_256_GCM_SHA384");
    return c;
  }();
  return context;
}

// The WinHTTP code a user would see for the first check a certificate failed.
DWORD verify_failure(long result) {
  switch (result) {
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_CERT_UNTRUSTED: return ERROR_WINHTTP_SECURE_INVALID_CA;
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH: return ERROR_WINHTTP_SECURE_CERT_CN_INVALID;
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_CERT_NOT_YET_VALID: return ERROR_WINHTTP_SECURE_CERT_DATE_INVALID;
    case X509_V_ERR_INVALID_PURPOSE: return ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE;
    default: return ERROR_WINHTTP_SECURE_FAILURE;
  }
}

// The host the certificate must name: an address literal is matched against the certificate's addresses
// and sends no server name (RFC 6066 allows names only).
bool expect_host(SSL *ssl, const char *host) {
  char name[256];
  size_t length = strlen(host);
  if (length >= sizeof name) return false;
  if (length >= 2 && host[0] == '[' && host[length - 1] == ']') {
    memcpy(name, host + 1, length - 2);
    name[length - 2] = '\0';
  } else {
    memcpy(name, host, length + 1);
  }
  unsigned char address[16];
  X509_VERIFY_PARAM *param = SSL_get0_param(ssl);
  if (inet_pton(AF_INET, name, address) == 1 || inet_pton(AF_INET6, name, address) == 1)
    return X509_VERIFY_PARAM_set1_ip_asc(param, name) == 1;
  X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
  return SSL_set1_host(ssl, name) == 1 && SSL_set_tlsext_host_name(ssl, name) == 1;
}

// The code for a failed call on the channel: the socket's own failure when there was one.
DWORD channel_failure(TlsChannel *channel, DWORD otherwise) {
  ERR_clear_error();
  return channel->socket_error != ERROR_SUCCESS ? channel->socket_error : otherwise;
}

}  // namespace

DWORD tls_open(int fd, const char *host, int send_timeout_ms, int receive_timeout_ms, TlsChannel **out) noexcept {
  *out = nullptr;
  SSL_CTX *context = client_context();
  const BIO_METHOD *method = socket_method();
  if (context == nullptr || method == nullptr) return ERROR_WINHTTP_SECURE_FAILURE;
  auto *channel = static_cast<TlsChannel *>(calloc(1, sizeof(TlsChannel)));
  if (channel == nullptr) return ERROR_NOT_ENOUGH_MEMORY;
  channel->fd = fd;
  channel->send_timeout = send_timeout_ms;
  channel->receive_timeout = receive_timeout_ms;
  channel->ssl = SSL_new(context);
  BIO *bio = channel->ssl != nullptr ? BIO_new(method) : nullptr;
  if (bio == nullptr) {
    tls_close(channel);
    ERR_clear_error();
    return ERROR_NOT_ENOUGH_MEMORY;
  }
  BIO_set_data(bio, channel);
  SSL_set_bio(channel->ssl, bio, bio);
  if (!expect_host(channel->ssl, host)) {
    tls_close(channel);
    ERR_clear_error();
    return ERROR_WINHTTP_SECURE_FAILURE;
  }
  ERR_clear_error();
  if (SSL_connect(channel->ssl) != 1) {
    long verified = SSL_get_verify_result(channel->ssl);
    DWORD status = verified != X509_V_OK                            ? verify_failure(verified)
                   : channel->socket_error == ERROR_WINHTTP_TIMEOUT ? ERROR_WINHTTP_TIMEOUT
                                                                    : ERROR_WINHTTP_SECURE_CHANNEL_ERROR;
    ERR_clear_error();
    tls_close(channel);
    return status;
  }
  *out = channel;
  return ERROR_SUCCESS;
}

DWORD tls_send(TlsChannel *channel, const void *data, size_t size) noexcept {
  const char *p = static_cast<const char *>(data);
  while (size > 0) {
    size_t written = 0;
    channel->socket_error = ERROR_SUCCESS;
    ERR_clear_error();
    if (SSL_write_ex(channel->ssl, p, size, &written) != 1)
      return channel_failure(channel, ERROR_WINHTTP_CONNECTION_ERROR);
    p += written;
    size -= written;
  }
  return ERROR_SUCCESS;
}

DWORD tls_receive(TlsChannel *channel, char *buffer, size_t size, size_t *got) noexcept {
  *got = 0;
  channel->socket_error = ERROR_SUCCESS;
  channel->arrived_only = false;
  ERR_clear_error();
  if (SSL_read_ex(channel->ssl, buffer, size, got) != 1) {
    if (SSL_get_error(channel->ssl, 0) == SSL_ERROR_ZERO_RETURN) {
      ERR_clear_error();
      return ERROR_SUCCESS;
    }
    return channel_failure(channel, ERROR_WINHTTP_CONNECTION_ERROR);
  }
  // Records are at most 16 KiB: take as many more as have arrived. Whatever stops this (no data yet, the
  // end, a failure) stops the next call again, which then reports it.
  channel->arrived_only = true;
  size_t more;
  while (*got < size && SSL_read_ex(channel->ssl, buffer + *got, size - *got, &more) == 1) *got += more;
  ERR_clear_error();
  return ERROR_SUCCESS;
}

void tls_close(TlsChannel *channel) noexcept {
  if (channel == nullptr) return;
  SSL_free(channel->ssl);
  free(channel);
}

}  // namespace winhttp
