// The one place where streamio's socket family numbers meet the platform's: GSocketFamily keeps its own values
// (IPv6 is 23) while native records and calls use the platform's (AF_INET6).
#pragma once

#include <sys/socket.h>

#include "streamio_internal.h"

// The platform's address family for family, or AF_UNSPEC for one it has no number for.
int _g_socket_family_to_native(GSocketFamily family);
// The GSocketFamily of a platform address family, or G_SOCKET_FAMILY_INVALID.
GSocketFamily _g_socket_family_from_native(int family);

// The enumerator that every socket address yields: the address itself, once.
GSocketAddressEnumerator *_g_socket_address_address_enumerator_new(GSocketConnectable *address);
