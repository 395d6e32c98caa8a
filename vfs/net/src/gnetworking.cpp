// Family numbers between GSocketFamily and the platform. POSIX sockets need no start-up call, so the
// networking start-up that address registration implies has nothing to do here.
#include "gnetworking.h"

int _g_socket_family_to_native(GSocketFamily family) {
  switch (family) {
    case G_SOCKET_FAMILY_UNIX: return AF_UNIX;
    case G_SOCKET_FAMILY_IPV4: return AF_INET;
    case G_SOCKET_FAMILY_IPV6: return AF_INET6;
    case G_SOCKET_FAMILY_INVALID: break;
  }
  return AF_UNSPEC;
}

GSocketFamily _g_socket_family_from_native(int family) {
  switch (family) {
    case AF_UNIX: return G_SOCKET_FAMILY_UNIX;
    case AF_INET: return G_SOCKET_FAMILY_IPV4;
    case AF_INET6: return G_SOCKET_FAMILY_IPV6;
    default: return G_SOCKET_FAMILY_INVALID;
  }
}
