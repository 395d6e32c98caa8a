// The socket's operations: bind, listen, accept, connect, send and receive (plain and vectored), shutdown and
// the address queries. The descriptor is non-blocking; on a blocking socket a transfer that would block waits
// for readiness and tries again (trying first saves a poll per call when data or room is there already).
// Each operation consumes the events it acted on.
#include <limits.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "gsocket_internal.h"

// Carries out the operations on the descriptor in priv->fd and turns a failing errno into a
// GError. The two sending functions share send_retrying, while accept and the two receiving
// functions loop on their own because they clear events at other points. The _from and _to forms
// pass a single vector to the message functions. A connect that can't finish at once sets
// connecting, and g_socket_check_connect_result later ends the attempt and reads its outcome.
// Where a loop goes on to clear events or wait, errno is copied first, since those calls may
// overwrite it.
static gboolean is_would_block(int err) { return err == EAGAIN || err == EWOULDBLOCK; }

// Sends through send_once until it gives a count: again after an interruption and, on a blocking socket,
// after waiting for room; otherwise the errno error under message (translated only when reported).
template <typename Send> static gssize send_retrying(GSocket *socket, Send send_once, const char *message,
                                                     GCancellable *cancellable, GError **error) {
  for (;;) {
    gssize count = send_once();
    if (count >= 0) return count;
    int err = errno;
    if (err == EINTR) continue;
    if (is_would_block(err)) {
      // The call has just shown that there is no room, so the recorded writability is stale. A
      // successful send leaves it standing, because there may be room for more.
      _g_socket_clear_events(socket, SOCKET_EVENT_WRITE);
      if (socket->priv->blocking) {
        // A cancelled or failed wait passes its own error through, so message is not used on this
        // path.
        if (!g_socket_condition_wait(socket, G_IO_OUT, cancellable, error)) return -1;
        continue;
      }
    }
    // On a non-blocking socket a would-block ends here too: the caller gets -1 and an error, not a
    // count of 0.
    _g_socket_set_errno_error(error, err, _(message));
    return -1;
  }
}

// Converts address into a native record; its length, or 0 with error set.
static socklen_t native_address(GSocketAddress *address, sockaddr_storage *record, GError **error) {
  // sockaddr_storage is large enough for the address families of the platform, so one record on
  // the caller's stack serves them all.
  if (!g_socket_address_to_native(address, record, sizeof *record, error)) return 0;
  return static_cast<socklen_t>(g_socket_address_get_native_size(address));
}

gboolean g_socket_bind(GSocket *socket, GSocketAddress *address, gboolean, GError **error) {
  g_return_val_if_fail(G_IS_SOCKET(socket) && G_IS_SOCKET_ADDRESS(address), FALSE);
  if (!_g_socket_check(socket, error)) return FALSE;
  sockaddr_storage record;
  // A length of 0 means that the conversion failed and has filled in error, so bind is not
  // reached.
  socklen_t length = native_address(address, &record, error);
  if (length == 0) return FALSE;
  if (bind(socket->priv->fd, reinterpret_cast<sockaddr *>(&record), length) != 0) {
    _g_socket_set_errno_error(error, errno, _("Error binding to address: %s"));
    return FALSE;
  }
  return TRUE;
}

gboolean g_socket_listen(GSocket *socket, GError **error) {
  g_return_val_if_fail(G_IS_SOCKET(socket), FALSE);
  if (!_g_socket_check(socket, error)) return FALSE;
  // The backlog is read at this moment; a value stored in priv later has no effect until listen is
  // called again.
  if (listen(socket->priv->fd, socket->priv->listen_backlog) != 0) {
    _g_socket_set_errno_error(error, errno, _("could not listen: %s"));
    return FALSE;
  }
  // Set only once the kernel has agreed, so a failed listen leaves the flag as it was.
  socket->priv->listening = TRUE;
  return TRUE;
}

GSocket *g_socket_accept(GSocket *socket, GCancellable *cancellable, GError **error) {
  g_return_val_if_fail(G_IS_SOCKET(socket), NULL);
  if (!_g_socket_check(socket, error)) return nullptr;
  int fd;
  for (;;) {
    // Unlike the transfers, a blocking accept waits before it tries, and it does so again on every
    // turn of the loop.
    if (socket->priv->blocking && !g_socket_condition_wait(socket, G_IO_IN, cancellable, error)) return nullptr;
    // On Linux an accepted descriptor does not inherit the listener's non-blocking mode, so it is
    // requested here. Setting close-on-exec in the same call leaves no moment in which a child
    // started by another thread could inherit the descriptor.
    fd = accept4(socket->priv->fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    int err = errno;
    _g_socket_clear_events(socket, SOCKET_EVENT_ACCEPT);
    if (fd >= 0) break;
    // Another thread or process sharing the listener may take the connection between the wait and
    // the accept. A blocking socket then waits for the next one instead of failing.
    if (err == EINTR || (is_would_block(err) && socket->priv->blocking)) continue;
    _g_socket_set_errno_error(error, err, _("Error accepting connection: %s"));
    return nullptr;
  }
  GSocket *accepted = g_socket_new_from_fd(fd, error);
  if (accepted == nullptr) {
    // Without a socket object nobody else owns the descriptor, so it would leak if it were not
    // closed here.
    close(fd);
    return nullptr;
  }
  accepted->priv->protocol = socket->priv->protocol;
  return accepted;
}

// Shared by the connect that succeeds at once and the one that had to wait. In the second case
// g_socket_check_connect_result has already reset connecting and cleared the event, and doing so
// again changes nothing.
static void finish_connect(GSocket *socket) {
  socket->priv->connecting = FALSE;
  _g_socket_clear_events(socket, SOCKET_EVENT_CONNECT);
  socket->priv->connected = TRUE;
}

gboolean g_socket_connect(GSocket *socket, GSocketAddress *address, GCancellable *cancellable, GError **error) {
  g_return_val_if_fail(G_IS_SOCKET(socket) && G_IS_SOCKET_ADDRESS(address), FALSE);
  if (!_g_socket_check(socket, error)) return FALSE;
  sockaddr_storage record;
  socklen_t length = native_address(address, &record, error);
  if (length == 0) return FALSE;
  int result;
  do result = connect(socket->priv->fd, reinterpret_cast<sockaddr *>(&record), length);
  while (result != 0 && errno == EINTR);
  if (result == 0) {
    finish_connect(socket);
    return TRUE;
  }
  // A non-blocking connect reports that it goes on with EINPROGRESS.
  if (errno != EINPROGRESS && !is_would_block(errno)) {
    _g_socket_set_errno_error(error, errno, _("Error connecting: %s"));
    return FALSE;
  }
  // Set before both the pending return and the wait, because in either case the attempt is still
  // going on.
  socket->priv->connecting = TRUE;
  if (!socket->priv->blocking) {
    // FALSE with G_IO_ERROR_PENDING is not a failure: the caller waits for writability and then
    // calls g_socket_check_connect_result.
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_PENDING, _("Connection in progress"));
    return FALSE;
  }
  // A local error is needed so that the prefix can be put before whatever the wait or the check
  // reports. Writability alone proves nothing, as a refused connection also makes the socket
  // writable; the check decides.
  GError *wait_error = nullptr;
  if (g_socket_condition_wait(socket, G_IO_OUT, cancellable, &wait_error) &&
      g_socket_check_connect_result(socket, &wait_error)) {
    finish_connect(socket);
    return TRUE;
  }
  g_propagate_prefixed_error(error, wait_error, _("Error connecting: "));
  return FALSE;
}

// Two errors are kept apart here: getsockopt itself failing, and the error of the attempt that it
// delivers in pending. Reading SO_ERROR also clears it in the kernel, so the outcome of a failed
// attempt can be fetched only once.
gboolean g_socket_check_connect_result(GSocket *socket, GError **error) {
  int pending = 0;
  socklen_t length = sizeof pending;
  if (getsockopt(socket->priv->fd, SOL_SOCKET, SO_ERROR, &pending, &length) != 0) {
    _g_socket_set_errno_error(error, errno, _("Unable to get pending error: %s"));
    return FALSE;
  }
  // The attempt is over either way: later writability is the connection's own.
  socket->priv->connecting = FALSE;
  _g_socket_clear_events(socket, SOCKET_EVENT_CONNECT);
  if (pending != 0) {
    // pending is itself an errno value, so errno is not consulted. ECONNREFUSED, for example,
    // gives the text for that number although getsockopt succeeded.
    g_set_error_literal(error, G_IO_ERROR, _g_socket_io_error_from_errno(pending), g_strerror(pending));
    return FALSE;
  }
  return TRUE;
}

gssize g_socket_receive(GSocket *socket, gchar *buffer, gsize size, GCancellable *cancellable, GError **error) {
  g_return_val_if_fail(G_IS_SOCKET(socket) && buffer != NULL, -1);
  // Cancellation is tested up front because a recv that finds data at once never gets to the wait,
  // which is the other place that looks at cancellable.
  if (!_g_socket_check(socket, error) || g_cancellable_set_error_if_cancelled(cancellable, error)) return -1;
  for (;;) {
    gssize count = recv(socket->priv->fd, buffer, size, 0);
    // A count of 0 is a result and not an error: on a stream socket, with size above 0, it means
    // that the peer has finished sending.
    if (count >= 0) {
      _g_socket_clear_events(socket, SOCKET_EVENT_READ);
      return count;
    }
    int err = errno;
    if (err == EINTR) continue;
    if (is_would_block(err) && socket->priv->blocking) {
      if (!g_socket_condition_wait(socket, G_IO_IN, cancellable, error)) return -1;
      continue;
    }
    _g_socket_clear_events(socket, SOCKET_EVENT_READ);
    _g_socket_set_errno_error(error, err, _("Error receiving data: %s"));
    return -1;
  }
}

// Returns after the first send that succeeds, so the count may be smaller than size and the caller
// has to send the rest.
gssize g_socket_send(GSocket *socket, const gchar *buffer, gsize size, GCancellable *cancellable, GError **error) {
  g_return_val_if_fail(G_IS_SOCKET(socket) && buffer != NULL, -1);
  if (!_g_socket_check(socket, error) || g_cancellable_set_error_if_cancelled(cancellable, error)) return -1;
  // A peer that has gone must give an error, not a SIGPIPE that ends the process.
  return send_retrying(
      socket, [&] { return send(socket->priv->fd, buffer, size, MSG_NOSIGNAL); }, "Error sending data: %s", cancellable,
      error);
}

gssize g_socket_receive_from(GSocket *socket, GSocketAddress **address, gchar *buffer, gsize size,
                             GCancellable *cancellable, GError **error) {
  GInputVector vector = {buffer, size};
  return g_socket_receive_message(socket, address, &vector, 1, nullptr, nullptr, nullptr, cancellable, error);
}

gssize g_socket_send_to(GSocket *socket, GSocketAddress *address, const gchar *buffer, gsize size,
                        GCancellable *cancellable, GError **error) {
  // A null address is passed on as it is and leaves the destination to the connection of the
  // socket.
  GOutputVector vector = {buffer, size};
  return g_socket_send_message(socket, address, &vector, 1, nullptr, 0, 0, cancellable, error);
}

// The vector count -1 stands for "up to the first null buffer".
template <class Vector> static gint count_vectors(const Vector *vectors, gint count) {
  // Other counts pass unchanged, including 0, for which the callers substitute a one-byte vector.
  // With -1, the buffers {a, b, null} give 2.
  if (count != -1) return count;
  count = 0;
  while (vectors != nullptr && vectors[count].buffer != nullptr) count++;
  return count;
}

// TRUE means refused, with error set. A count equal to IOV_MAX still passes: where that is 1024,
// 1024 is accepted and 1025 is not. The test must come before g_newa, since it also bounds the
// stack used: 1024 entries of 16 bytes are 16 KiB.
static gboolean too_many_vectors(gint count, GError **error) {
  if (count <= IOV_MAX) return FALSE;
  g_set_error(error, G_IO_ERROR, G_IO_ERROR_INVALID_ARGUMENT, _("Too many buffers (%d, at most %d)"), count, IOV_MAX);
  return TRUE;
}

gssize g_socket_receive_message(GSocket *socket, GSocketAddress **address, GInputVector *vectors, gint num_vectors,
                                GSocketControlMessage ***messages, gint *num_messages, gint *flags,
                                GCancellable *cancellable, GError **error) {
  if (!_g_socket_check(socket, error) || g_cancellable_set_error_if_cancelled(cancellable, error)) return -1;
  num_vectors = count_vectors(vectors, num_vectors);
  if (too_many_vectors(num_vectors, error)) return -1;
  char one_byte;
  // With no vectors one byte is still received and dropped, so a stream loses that byte and the
  // result is 1.
  GInputVector fallback = {&one_byte, 1};
  if (num_vectors <= 0) {
    vectors = &fallback;
    num_vectors = 1;
  }
  iovec *iov = g_newa(iovec, num_vectors);
  // Only pointers and sizes are copied; the kernel writes straight into the caller's buffers,
  // filling them in order.
  for (gint i = 0; i < num_vectors; i++) iov[i] = {vectors[i].buffer, vectors[i].size};
  sockaddr_storage from;
  msghdr message = {};
  message.msg_iov = iov;
  message.msg_iovlen = num_vectors;
  for (;;) {
    // recvmsg replaces msg_namelen with the length it found, so name and capacity are set afresh
    // for each try.
    message.msg_name = address != nullptr ? &from : nullptr;
    message.msg_namelen = address != nullptr ? sizeof from : 0;
    gssize count = recvmsg(socket->priv->fd, &message, flags != nullptr ? *flags : 0);
    int err = errno;
    if (count < 0 && err == EINTR) continue;
    _g_socket_clear_events(socket, SOCKET_EVENT_READ);
    if (count < 0) {
      if (is_would_block(err) && socket->priv->blocking) {
        if (!g_socket_condition_wait(socket, G_IO_IN, cancellable, error)) return -1;
        continue;
      }
      _g_socket_set_errno_error(error, err, _("Error receiving message: %s"));
      return -1;
    }
    // A connected stream socket usually reports no sender, which leaves the length at 0 and gives
    // a null address.
    if (address != nullptr)
      *address = message.msg_namelen > 0 ? g_socket_address_new_from_native(&from, message.msg_namelen) : nullptr;
    // flags serves as input and output. It is written only on success, so a retry passes the
    // caller's original flags. MSG_TRUNC here tells that a datagram did not fit.
    if (flags != nullptr) *flags = message.msg_flags;
    // recvmsg was given no control buffer, so there is nothing to return; the outputs are still
    // set so that the caller reads no leftovers.
    if (messages != nullptr) *messages = nullptr;
    if (num_messages != nullptr) *num_messages = 0;
    return count;
  }
}

gssize g_socket_send_message(GSocket *socket, GSocketAddress *address, GOutputVector *vectors, gint num_vectors,
                             GSocketControlMessage **messages, gint num_messages, gint flags, GCancellable *cancellable,
                             GError **error) {
  if (!_g_socket_check(socket, error) || g_cancellable_set_error_if_cancelled(cancellable, error)) return -1;
  num_vectors = count_vectors(vectors, num_vectors);
  if (too_many_vectors(num_vectors, error)) return -1;
  if (num_messages == -1) {
    num_messages = 0;
    while (messages != nullptr && messages[num_messages] != nullptr) num_messages++;
  }
  // Refused before anything is sent, so that a caller never sees success for data whose control
  // messages were dropped.
  if (num_messages > 0) {
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED,
                        _("GSocketControlMessage not supported on windows"));
    return -1;
  }
  static const char zero = 0;
  // The counterpart of the one-byte receive: with no vectors a single zero byte goes out and the
  // result is 1.
  GOutputVector fallback = {&zero, 1};
  if (num_vectors <= 0) {
    vectors = &fallback;
    num_vectors = 1;
  }
  iovec *iov = g_newa(iovec, num_vectors);
  // iovec serves both directions and so has no const pointer; sendmsg only reads through it.
  for (gint i = 0; i < num_vectors; i++) iov[i] = {const_cast<void *>(vectors[i].buffer), vectors[i].size};
  sockaddr_storage to;
  msghdr message = {};
  message.msg_iov = iov;
  message.msg_iovlen = num_vectors;
  // Without an address, msg_name stays null from the zero initialisation. The record lives outside
  // the lambda because a retry uses the same message again, and sendmsg does not alter it.
  if (address != nullptr) {
    message.msg_namelen = native_address(address, &to, error);
    if (message.msg_namelen == 0) return -1;
    message.msg_name = &to;
  }
  return send_retrying(
      socket, [&] { return sendmsg(socket->priv->fd, &message, flags | MSG_NOSIGNAL); }, "Error sending message: %s",
      cancellable, error);
}

gboolean g_socket_shutdown(GSocket *socket, gboolean shutdown_read, gboolean shutdown_write, GError **error) {
  g_return_val_if_fail(G_IS_SOCKET(socket), FALSE);
  if (!_g_socket_check(socket, nullptr)) return FALSE;
  if (!shutdown_read && !shutdown_write) return TRUE;
  int how = shutdown_read && shutdown_write ? SHUT_RDWR : shutdown_read ? SHUT_RD : SHUT_WR;
  if (shutdown(socket->priv->fd, how) != 0) {
    _g_socket_set_errno_error(error, errno, _("Unable to shutdown socket: %s"));
    return FALSE;
  }
  // A half-closed socket still counts as connected: after SHUT_WR, for example, it can go on
  // receiving.
  if (how == SHUT_RDWR) socket->priv->connected = FALSE;
  return TRUE;
}

// Asks the kernel each time instead of remembering what was bound, so after binding to port 0 it
// gives the port that was really assigned.
GSocketAddress *g_socket_get_local_address(GSocket *socket, GError **error) {
  g_return_val_if_fail(G_IS_SOCKET(socket), NULL);
  sockaddr_storage record;
  socklen_t length = sizeof record;
  if (getsockname(socket->priv->fd, reinterpret_cast<sockaddr *>(&record), &length) != 0) {
    _g_socket_set_errno_error(error, errno, _("could not get local address: %s"));
    return nullptr;
  }
  return g_socket_address_new_from_native(&record, length);
}

GSocketAddress *g_socket_get_remote_address(GSocket *socket, GError **error) {
  g_return_val_if_fail(G_IS_SOCKET(socket), NULL);
  sockaddr_storage record;
  socklen_t length = sizeof record;
  // Fails while there is no peer, so on a connect still under way it gives an error and not the
  // address being tried.
  if (getpeername(socket->priv->fd, reinterpret_cast<sockaddr *>(&record), &length) != 0) {
    _g_socket_set_errno_error(error, errno, _("could not get remote address: %s"));
    return nullptr;
  }
  return g_socket_address_new_from_native(&record, length);
}
