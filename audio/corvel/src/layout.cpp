// The records callers allocate keep the layout other deliverables and programs were built against (x86-64 Linux).
#include <cstddef>

#include "corvel.h"

// Stops the build when the size of a record that callers allocate, or the offset of a listed
// field, moves. The checks run at compile time and add nothing to the program.
static_assert(sizeof(oggpack) == 32 && offsetof(oggpack, buffer) == 8 && offsetof(oggpack, ptr) == 16 &&
              offsetof(oggpack, storage) == 24);
static_assert(sizeof(ogg_page) == 32 && offsetof(ogg_page, body) == 16 && offsetof(ogg_page, body_len) == 24);
static_assert(sizeof(ogg_packet) == 40 && offsetof(ogg_packet, bytes) == 8 && offsetof(ogg_packet, e_o_s) == 16 &&
              offsetof(ogg_packet, granulepos) == 24 && offsetof(ogg_packet, packetno) == 32);
static_assert(sizeof(ogg_iovec) == 16);
// From header at 56 to header_fill at 340 there are 284 bytes, enough for the 27 fixed bytes and
// up to 255 lacing values (282) that make_page writes there.
static_assert(offsetof(ogg_stream, lacing_vals) == 24 && offsetof(ogg_stream, granule_vals) == 32 &&
              offsetof(ogg_stream, lacing_returned) == 52 && offsetof(ogg_stream, header) == 56 &&
              offsetof(ogg_stream, header_fill) == 340 && offsetof(ogg_stream, serialno) == 352 &&
              offsetof(ogg_stream, pageno) == 356 && offsetof(ogg_stream, packetno) == 360 &&
              offsetof(ogg_stream, granulepos) == 368 && sizeof(ogg_stream) == 376);
static_assert(sizeof(ogg_sync) == 32 && offsetof(ogg_sync, storage) == 8 && offsetof(ogg_sync, bodybytes) == 28);
