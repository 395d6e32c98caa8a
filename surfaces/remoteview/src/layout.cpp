// The connection record is allocated by callers: its layout on x86-64 is part of the interface.
#include <stddef.h>

#include "remoteview.h"

#if defined(__x86_64__)
static_assert(sizeof(vncPixelFormat) == 16);
static_assert(sizeof(vncServerInit) == 1048);
static_assert(offsetof(vncConnection, server_init) == 12);
static_assert(offsetof(vncConnection, update_request) == 1060);
static_assert(offsetof(vncConnection, running) == 1072);
static_assert(offsetof(vncConnection, thread) == 1096);
static_assert(offsetof(vncConnection, framebuffer) == 1144);
static_assert(offsetof(vncConnection, cursor_hotspot) == 1184);
static_assert(sizeof(vncConnection) == 1192);
#endif
