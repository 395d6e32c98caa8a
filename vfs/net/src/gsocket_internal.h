// What the socket object shares with its operations: the private record, the readiness record and the
// error helpers.
#pragma once

#include "gnetworking.h"

// Events of the readiness record. poll() is level-triggered; its results are kept here as sticky events
// until the operation that consumes them clears them, so a wait after a consuming operation sees only what
// the platform reports anew.
enum SocketEvent : guint32 {
  SOCKET_EVENT_READ = 1,
  SOCKET_EVENT_WRITE = 2,
  SOCKET_EVENT_ACCEPT = 8,
  SOCKET_EVENT_CONNECT = 16,
  SOCKET_EVENT_CLOSE = 32,
};

struct _GSocketPrivate {
  GSocketFamily family;
  GSocketType type;
  GSocketProtocol protocol;
  int fd;
  int listen_backlog;
  GError *construct_error;
  guint inited : 1;
  guint blocking : 1;
  guint keepalive : 1;
  guint closed : 1;
  guint connected : 1;
  guint listening : 1;
  guint connecting : 1;  // a non-blocking connect is under way: writability means it finished
  guint32 current_events;
  guint32 current_errors;
  GSList *requested_conditions;  // of GIOCondition *, one per active wait, check or source
};

// Fails with the socket's state when it cannot be used (not initialised, failed, closed).
gboolean _g_socket_check(GSocket *socket, GError **error);
// The G_IO_ERROR code for an errno value of a socket call.
GIOErrorEnum _g_socket_io_error_from_errno(int err);
// Sets error to format (one %s: the system text of err) with err's code.
void _g_socket_set_errno_error(GError **error, int err, const char *format);
// Consumes events from the readiness record.
void _g_socket_clear_events(GSocket *socket, guint32 events);
