// The page synchroniser: buffers bytes fed in arbitrary pieces and hands out whole pages whose CRC checks.
#include <cstdlib>
#include <cstring>

#include "page.h"

using namespace corvel;

namespace {

// Holds a byte buffer in which returned marks what has been handed out or skipped and fill marks
// the end of the input. Callers loop: ogg_sync_buffer for room, copy, ogg_sync_wrote, then
// ogg_sync_pageout until it returns 0. Pages point into the buffer, so they last only until the
// next ogg_sync_buffer, which may move or reallocate it. A negative storage marks the object
// unusable.
constexpr int32_t kBufferSlack = 4096;

bool unusable(const ogg_sync *oy) { return oy->storage < 0; }

}  // namespace

extern "C" {

int ogg_sync_init(ogg_sync *oy) {
  if (oy) std::memset(oy, 0, sizeof(*oy));
  return 0;
}

int ogg_sync_clear(ogg_sync *oy) {
  if (!oy) return 0;
  std::free(oy->data);
  std::memset(oy, 0, sizeof(*oy));
  return 0;
}

int ogg_sync_destroy(ogg_sync *oy) {
  ogg_sync_clear(oy);
  std::free(oy);
  return 0;
}

int ogg_sync_check(ogg_sync *oy) { return unusable(oy) ? -1 : 0; }

int ogg_sync_reset(ogg_sync *oy) {
  if (unusable(oy)) return -1;
  oy->fill = 0;
  oy->returned = 0;
  oy->unsynced = 0;
  oy->headerbytes = 0;
  oy->bodybytes = 0;
  return 0;
}

char *ogg_sync_buffer(ogg_sync *oy, int32_t size) {
  if (unusable(oy) || size < 0) return nullptr;
  if (oy->returned) {
    oy->fill -= oy->returned;
    if (oy->fill > 0) std::memmove(oy->data, oy->data + oy->returned, static_cast<size_t>(oy->fill));
    oy->returned = 0;
  }
  if (size > oy->storage - oy->fill) {
    // The sum is formed in 64 bits so it cannot overflow before the check; 100 bytes on an empty
    // buffer ask for 4196.
    const int64_t wanted = int64_t{size} + oy->fill + kBufferSlack;
    void *bigger = wanted <= INT32_MAX ? std::realloc(oy->data, static_cast<size_t>(wanted)) : nullptr;
    if (!bigger) {
      // Buffered input is lost, but the cleared object has storage 0 and can be used again.
      ogg_sync_clear(oy);
      return nullptr;
    }
    oy->data = static_cast<unsigned char *>(bigger);
    oy->storage = static_cast<int32_t>(wanted);
  }
  return reinterpret_cast<char *>(oy->data + oy->fill);
}

int ogg_sync_wrote(ogg_sync *oy, int32_t bytes) {
  if (unusable(oy) || bytes < 0 || bytes > oy->storage - oy->fill) return -1;
  oy->fill += bytes;
  return 0;
}

int32_t ogg_sync_pageseek(ogg_sync *oy, ogg_page *og) {
  if (unusable(oy)) return 0;
  unsigned char *page = oy->data + oy->returned;
  const int32_t available = oy->fill - oy->returned;

  bool synced = true;
  // Nonzero lengths are left from an earlier call that recognised the header but lacked body
  // bytes, so it is not parsed again.
  if (oy->headerbytes == 0) {
    if (available < kHeaderBase) return 0;
    if (std::memcmp(page, kCapture, sizeof(kCapture)) != 0) {
      synced = false;
    } else {
      const int32_t headerbytes = kHeaderBase + page[kSegmentsAt];
      if (available < headerbytes) return 0;
      int32_t bodybytes = 0;
      for (int32_t i = kHeaderBase; i < headerbytes; ++i) bodybytes += page[i];
      oy->headerbytes = headerbytes;
      oy->bodybytes = bodybytes;
    }
  }

  if (synced) {
    const int32_t total = oy->headerbytes + oy->bodybytes;
    if (available < total) return 0;
    const uint32_t stored = load_le32(page + kChecksumAt);
    if (page_checksum(page, oy->headerbytes, page + oy->headerbytes, oy->bodybytes) == stored) {
      if (og) {
        og->header = page;
        og->header_len = oy->headerbytes;
        og->body = page + oy->headerbytes;
        og->body_len = oy->bodybytes;
      }
      oy->unsynced = 0;
      oy->returned += total;
      oy->headerbytes = 0;
      oy->bodybytes = 0;
      return total;
    }
  }

  // Lost sync: skip to the next possible capture pattern after this position.
  oy->headerbytes = 0;
  oy->bodybytes = 0;
  // Starting one byte on guarantees progress even when the current position holds a false capture
  // pattern. With "xy" before a page, 2 bytes are skipped and -2 returned.
  const void *next = available > 1 ? std::memchr(page + 1, kCapture[0], static_cast<size_t>(available - 1)) : nullptr;
  const int32_t skipped = next ? static_cast<int32_t>(static_cast<const unsigned char *>(next) - page) : available;
  oy->returned += skipped;
  return -skipped;
}

int ogg_sync_pageout(ogg_sync *oy, ogg_page *og) {
  if (unusable(oy)) return 0;
  for (;;) {
    const int32_t ret = ogg_sync_pageseek(oy, og);
    if (ret > 0) return 1;
    if (ret == 0) return 0;
    // Only the first skip of a run is reported; the flag stays set until a page passes its CRC.
    if (!oy->unsynced) {
      oy->unsynced = 1;
      return -1;
    }
  }
}

}  // extern "C"
