// TLS for the stand-in's secure requests: TLS 1.2 or 1.3 over a connected non-blocking socket, with server
// name indication and certificate checks that are always on (the chain against the default trust store,
// SSL_CERT_FILE and SSL_CERT_DIR included, the host name, the dates and the key usage).
#pragma once

#include <stddef.h>

#include "win32_types.h"

namespace winhttp {

struct TlsChannel;

// Shakes hands with the server at host (a name or an address literal, IPv6 in brackets) on socket fd. On
// ERROR_SUCCESS *channel is the open channel; otherwise the WinHTTP code of what failed and no channel.
DWORD tls_open(int fd, const char *host, int send_timeout_ms, int receive_timeout_ms, TlsChannel **channel) noexcept;
// Sends all of data.
DWORD tls_send(TlsChannel *channel, const void *data, size_t size) noexcept;
// Receives at least one byte of plain text, waiting up to the receive time-out; *got is 0 only after the
// server's close_notify. An end of the connection without one is ERROR_WINHTTP_CONNECTION_ERROR, so a body
// read to the connection's end cannot be cut short unnoticed.
DWORD tls_receive(TlsChannel *channel, char *buffer, size_t size, size_t *got) noexcept;
// Frees the channel; the socket stays the caller's to close.
void tls_close(TlsChannel *channel) noexcept;

}  // namespace winhttp
