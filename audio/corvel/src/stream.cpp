// Logical streams: packets into pages with lacing and CRC, and pages back into packets with gap detection.
#include <cstdlib>
#include <cstring>

#include "page.h"

using namespace corvel;

namespace {

// Keeps a queue of body bytes and, beside it, a queue of segments in two parallel arrays,
// lacing_vals and granule_vals. When encoding, ogg_stream_iovecin appends a packet and make_page
// cuts pages off the front; when decoding, ogg_stream_pagein appends a page and take_packet cuts
// packets off the front. Both consumers only advance body_returned and hand out pointers into
// body_data. Those bytes are dropped at the next ogg_stream_iovecin or ogg_stream_pagein, so a
// page body or packet must be used or copied before then.
constexpr int32_t kInitialBody = 16 * 1024;
constexpr int32_t kInitialLacing = 1024;
constexpr int32_t kBodySlack = 1024;
constexpr int32_t kLacingSlack = 32;
constexpr int32_t kPageBodyTarget = 4096;  // a page closes once its body passes this many bytes
constexpr int kSegmentMax = 255;  // a lacing value below this ends a packet

// Lacing entry flags above the 8-bit segment size.
constexpr int32_t kSizeMask = 0xff;
constexpr int32_t kFirstSegment = 0x100;  // encode: first of a packet; decode: first after a first page
constexpr int32_t kLastSegment = 0x200;  // last segment of a last page
constexpr int32_t kGap = 0x400;  // an entry of its own: pages were lost here

// On failure the array still points at its old block, which the caller goes on owning. The cap
// exists because the storage counts are kept as int32_t.
template <class T> bool resize(T *&array, int64_t count) {
  if (count > INT32_MAX) return false;
  void *bigger = std::realloc(array, static_cast<size_t>(count) * sizeof(T));
  if (!bigger) return false;
  array = static_cast<T *>(bigger);
  return true;
}

// On failure the whole stream is cleared, so every later call fails its check.
bool body_expand(ogg_stream *os, int64_t needed) {
  // The strict comparison keeps one element spare: with 16384 bytes empty, 16383 fit, while 16384
  // grow the buffer to 16384 + 16384 + 1024 = 33792.
  if (os->body_storage - needed > os->body_fill) return true;
  const int64_t storage = os->body_storage + needed + kBodySlack;
  if (!resize(os->body_data, storage)) {
    ogg_stream_clear(os);
    return false;
  }
  os->body_storage = static_cast<int32_t>(storage);
  return true;
}

bool lacing_expand(ogg_stream *os, int64_t needed) {
  if (os->lacing_storage - needed > os->lacing_fill) return true;
  const int64_t storage = os->lacing_storage + needed + kLacingSlack;
  // If only the second resize fails, lacing_vals already holds its new block, so the clear below
  // frees the right pointers.
  if (!resize(os->lacing_vals, storage) || !resize(os->granule_vals, storage)) {
    ogg_stream_clear(os);
    return false;
  }
  os->lacing_storage = static_cast<int32_t>(storage);
  return true;
}

void drop_returned_body(ogg_stream *os) {
  // Moves the unread bytes to the front, which invalidates the body and packet pointers handed out
  // earlier.
  if (!os->body_returned) return;
  os->body_fill -= os->body_returned;
  if (os->body_fill) std::memmove(os->body_data, os->body_data + os->body_returned, static_cast<size_t>(os->body_fill));
  os->body_returned = 0;
}

// Leaves lacing_packet and lacing_returned as they were; a decoding caller has to shift them
// itself, as ogg_stream_pagein does.
void drop_front_lacing(ogg_stream *os, int32_t count) {
  const size_t rest = static_cast<size_t>(os->lacing_fill - count);
  std::memmove(os->lacing_vals, os->lacing_vals + count, rest * sizeof(*os->lacing_vals));
  std::memmove(os->granule_vals, os->granule_vals + count, rest * sizeof(*os->granule_vals));
  os->lacing_fill -= count;
}

// A page is due at the end of the stream, for the very first packet, with 255 segments waiting, or
// with more than 4096 body bytes: 4096 still wait, 4097 do not.
bool page_due(const ogg_stream *os) {
  if (os->lacing_fill == 0) return false;
  return os->e_o_s || os->body_fill - os->body_returned > kPageBodyTarget || os->lacing_fill >= kSegmentMax ||
         !os->b_o_s;
}

int make_page(ogg_stream *os, ogg_page *og) {
  if (ogg_stream_check(os) || os->lacing_fill == 0) return 0;
  const int32_t max_vals = os->lacing_fill < kMaxSegments ? os->lacing_fill : kMaxSegments;
  int32_t vals = 0;
  int32_t bytes = 0;
  int64_t granule = -1;

  if (!os->b_o_s) {
    // The first page carries the first packet alone.
    granule = 0;
    while (vals < max_vals) {
      const int32_t size = os->lacing_vals[vals++] & kSizeMask;
      bytes += size;
      if (size < kSegmentMax) break;
    }
  } else {
    // The size is tested before a segment is added, so the last one may overshoot. With 300-byte
    // packets (255 + 45), 13 packets make 3900 bytes and one more 255 gives 4155, which ends the
    // page in mid-packet.
    while (vals < max_vals && bytes <= kPageBodyTarget) {
      const int32_t size = os->lacing_vals[vals] & kSizeMask;
      bytes += size;
      // The last packet that ends on the page sets its granule position; if none ends here it
      // stays -1.
      if (size < kSegmentMax) granule = os->granule_vals[vals];
      ++vals;
    }
  }

  unsigned char *h = os->header;
  std::memcpy(h, kCapture, sizeof(kCapture));
  h[4] = 0;
  h[5] = 0;
  // The front entry lacks the flag when the previous page stopped inside a packet.
  if (!(os->lacing_vals[0] & kFirstSegment)) h[5] |= kFlagContinued;
  if (!os->b_o_s) h[5] |= kFlagFirst;
  if (os->e_o_s && os->lacing_fill == vals) h[5] |= kFlagLast;
  // Set only now, because the choice of segments and the first-page flag above both depend on the
  // old value.
  os->b_o_s = 1;

  const uint64_t g = static_cast<uint64_t>(granule);
  for (int i = 0; i < 8; ++i) h[6 + i] = static_cast<unsigned char>(g >> (8 * i));
  store_le32(h + 14, static_cast<uint32_t>(os->serialno));
  // ogg_stream_reset leaves -1, which a decoder reads as "no number expected"; an encoder starts
  // at 0 instead.
  if (os->pageno == -1) os->pageno = 0;
  store_le32(h + 18, static_cast<uint32_t>(os->pageno));
  // The unsigned addition wraps, where a signed one would overflow at INT32_MAX.
  os->pageno = static_cast<int32_t>(static_cast<uint32_t>(os->pageno) + 1);
  std::memset(h + kChecksumAt, 0, kChecksumLen);
  h[kSegmentsAt] = static_cast<unsigned char>(vals);
  for (int32_t i = 0; i < vals; ++i) h[kHeaderBase + i] = static_cast<unsigned char>(os->lacing_vals[i] & kSizeMask);
  os->header_fill = kHeaderBase + vals;

  og->header = os->header;
  og->header_len = os->header_fill;
  // Must be taken before body_returned advances past this page.
  og->body = os->body_data + os->body_returned;
  og->body_len = bytes;

  drop_front_lacing(os, vals);
  os->body_returned += bytes;
  // Comes last, since the CRC covers the finished header and the body that og now describes.
  ogg_page_checksum_set(og);
  return 1;
}

int take_packet(ogg_stream *os, ogg_packet *op, bool consume) {
  int32_t at = os->lacing_returned;
  // lacing_packet is the end of the last complete packet. Staying below it guarantees that the
  // segment loop further down meets a value under 255 before it runs out of entries.
  if (os->lacing_packet <= at) return 0;
  if (os->lacing_vals[at] & kGap) {
    // A gap is reported once, even by a peek.
    os->lacing_returned++;
    // The lost data takes a packet number too, so the caller sees a jump in packetno. op is left
    // untouched.
    os->packetno++;
    return -1;
  }
  if (!op && !consume) return 1;

  int32_t entry = os->lacing_vals[at];
  int32_t size = entry & kSizeMask;
  int32_t bytes = size;
  int32_t eos = entry & kLastSegment;
  const int32_t bos = entry & kFirstSegment;
  // For lacing 255, 45 this adds up 300 bytes and leaves at on the 45, the entry whose granule
  // position belongs to the packet.
  while (size == kSegmentMax) {
    entry = os->lacing_vals[++at];
    size = entry & kSizeMask;
    if (entry & kLastSegment) eos = kLastSegment;
    bytes += size;
  }
  if (op) {
    op->e_o_s = eos;
    op->b_o_s = bos;
    op->packet = os->body_data + os->body_returned;
    op->packetno = os->packetno;
    op->granulepos = os->granule_vals[at];
    op->bytes = bytes;
  }
  // A peek skips this, so the next call returns the same packet again.
  if (consume) {
    os->body_returned += bytes;
    os->lacing_returned = at + 1;
    os->packetno++;
  }
  return 1;
}

}  // namespace

extern "C" {

int ogg_stream_init(ogg_stream *os, int serialno) {
  if (!os) return -1;
  // Zeroing first lets ogg_stream_clear free whichever allocations succeeded. It also leaves
  // pageno at 0, so a decoder that first meets a page with another number reports a gap, unlike
  // after ogg_stream_reset.
  std::memset(os, 0, sizeof(*os));
  os->body_data = static_cast<unsigned char *>(std::malloc(kInitialBody));
  os->lacing_vals = static_cast<int32_t *>(std::malloc(kInitialLacing * sizeof(*os->lacing_vals)));
  os->granule_vals = static_cast<int64_t *>(std::malloc(kInitialLacing * sizeof(*os->granule_vals)));
  if (!os->body_data || !os->lacing_vals || !os->granule_vals) {
    ogg_stream_clear(os);
    return -1;
  }
  os->body_storage = kInitialBody;
  os->lacing_storage = kInitialLacing;
  os->serialno = serialno;
  return 0;
}

int ogg_stream_check(ogg_stream *os) { return os && os->body_data ? 0 : -1; }

int ogg_stream_clear(ogg_stream *os) {
  if (!os) return 0;
  std::free(os->body_data);
  std::free(os->lacing_vals);
  std::free(os->granule_vals);
  // The null body_data left here is what ogg_stream_check recognises as unusable.
  std::memset(os, 0, sizeof(*os));
  return 0;
}

int ogg_stream_destroy(ogg_stream *os) {
  ogg_stream_clear(os);
  std::free(os);
  return 0;
}

// Empties the queues but keeps the buffers and the serial number.
int ogg_stream_reset(ogg_stream *os) {
  if (ogg_stream_check(os)) return -1;
  os->body_fill = 0;
  os->body_returned = 0;
  os->lacing_fill = 0;
  os->lacing_packet = 0;
  os->lacing_returned = 0;
  os->header_fill = 0;
  os->e_o_s = 0;
  os->b_o_s = 0;
  // No page number is expected, so the next page taken in is accepted without a gap whatever its
  // number.
  os->pageno = -1;
  os->packetno = 0;
  os->granulepos = 0;
  return 0;
}

int ogg_stream_reset_serialno(ogg_stream *os, int serialno) {
  if (ogg_stream_reset(os)) return -1;
  os->serialno = serialno;
  return 0;
}

// A stream that fails its check counts as ended.
int ogg_stream_eos(ogg_stream *os) { return ogg_stream_check(os) ? 1 : os->e_o_s; }

// Joins all the pieces into one packet. The lengths are added up and bounded before the queues
// change, so an oversized packet is refused with the stream intact; a failed allocation clears it.
int ogg_stream_iovecin(ogg_stream *os, ogg_iovec *iov, int count, int32_t e_o_s, int64_t granulepos) {
  if (!iov) return 0;
  if (ogg_stream_check(os) || count < 0) return -1;
  int64_t bytes = 0;
  for (int i = 0; i < count; ++i) {
    if (iov[i].iov_len > static_cast<size_t>(INT32_MAX)) return -1;
    bytes += static_cast<int64_t>(iov[i].iov_len);
    if (bytes > INT32_MAX) return -1;
  }
  // There is always a closing value below 255: 0 bytes give {0}, 255 give {255, 0} and 300 give
  // {255, 45}.
  const int64_t lacing_vals = bytes / kSegmentMax + 1;

  drop_returned_body(os);
  if (!body_expand(os, bytes) || !lacing_expand(os, lacing_vals)) return -1;

  for (int i = 0; i < count; ++i) {
    if (iov[i].iov_len) std::memcpy(os->body_data + os->body_fill, iov[i].iov_base, iov[i].iov_len);
    os->body_fill += static_cast<int32_t>(iov[i].iov_len);
  }

  int32_t at = os->lacing_fill;
  for (int64_t i = 0; i < lacing_vals - 1; ++i, ++at) {
    os->lacing_vals[at] = kSegmentMax;
    // Just a filler: make_page reads a granule position only where a segment ends a packet.
    os->granule_vals[at] = os->granulepos;
  }
  os->lacing_vals[at] = static_cast<int32_t>(bytes % kSegmentMax);
  os->granulepos = os->granule_vals[at] = granulepos;
  os->lacing_vals[os->lacing_fill] |= kFirstSegment;
  os->lacing_fill += static_cast<int32_t>(lacing_vals);
  os->packetno++;
  if (e_o_s) os->e_o_s = 1;
  return 0;
}

int ogg_stream_packetin(ogg_stream *os, ogg_packet *op) {
  // A negative count would turn into a huge size_t in the cast below.
  if (op->bytes < 0) return -1;
  ogg_iovec iov = {op->packet, static_cast<size_t>(op->bytes)};
  return ogg_stream_iovecin(os, &iov, 1, op->e_o_s, op->granulepos);
}

int ogg_stream_pageout(ogg_stream *os, ogg_page *og) {
  if (ogg_stream_check(os) || !page_due(os)) return 0;
  return make_page(os, og);
}

// Takes whatever is waiting, up to the page limits, so callers repeat it until it returns 0.
int ogg_stream_flush(ogg_stream *os, ogg_page *og) { return make_page(os, og); }

int ogg_stream_pagein(ogg_stream *os, ogg_page *og) {
  if (ogg_stream_check(os)) return -1;

  // Runs before the page is examined, so even a refused page ends the life of packets handed out
  // earlier.
  drop_returned_body(os);
  if (os->lacing_returned) {
    const int32_t dropped = os->lacing_returned;
    drop_front_lacing(os, dropped);
    os->lacing_packet -= dropped;
    os->lacing_returned = 0;
  }

  if (!og || !og->header || og->header_len < kHeaderBase || og->body_len < 0) return -1;
  const unsigned char *header = og->header;
  const int segments = header[kSegmentsAt];
  // Checked before the lacing values are read, since the segment count comes from the page itself.
  if (og->header_len < kHeaderBase + segments) return -1;
  int32_t laced = 0;
  for (int i = 0; i < segments; ++i) laced += header[kHeaderBase + i];
  if (laced != og->body_len) return -1;
  if (ogg_page_serialno(og) != os->serialno || ogg_page_version(og) != 0) return -1;
  // One entry more than the page has segments, for the gap marker that may come first.
  if (!lacing_expand(os, segments + 1)) return -1;

  const int32_t pageno = ogg_page_pageno(og);
  bool first = ogg_page_bos(og) != 0;
  const unsigned char *body = og->body;
  int32_t bodysize = og->body_len;
  int segptr = 0;

  if (pageno != os->pageno) {
    // Pages were lost: the partial packet at the end can never complete.
    for (int32_t i = os->lacing_packet; i < os->lacing_fill; ++i) os->body_fill -= os->lacing_vals[i] & kSizeMask;
    os->lacing_fill = os->lacing_packet;
    // After a reset there is no expected number, so joining in mid-stream is not reported as a
    // loss.
    if (os->pageno != -1) {
      os->lacing_vals[os->lacing_fill++] = kGap;
      os->lacing_packet++;
    }
  }

  // With nothing queued, or only a gap before it, there is no beginning to attach the continued
  // data to.
  if (ogg_page_continued(og) && (os->lacing_fill < 1 || (os->lacing_vals[os->lacing_fill - 1] & kGap))) {
    // The start of this packet is gone: skip its tail.
    first = false;
    while (segptr < segments) {
      const int size = header[kHeaderBase + segptr++];
      body += size;
      bodysize -= size;
      if (size < kSegmentMax) break;
    }
  }

  if (bodysize) {
    if (!body_expand(os, bodysize)) return -1;
    std::memcpy(os->body_data + os->body_fill, body, static_cast<size_t>(bodysize));
    os->body_fill += bodysize;
  }

  int32_t last_complete = -1;
  while (segptr < segments) {
    const int size = header[kHeaderBase + segptr++];
    os->lacing_vals[os->lacing_fill] = size;
    os->granule_vals[os->lacing_fill] = -1;
    if (first) {
      os->lacing_vals[os->lacing_fill] |= kFirstSegment;
      first = false;
    }
    if (size < kSegmentMax) last_complete = os->lacing_fill;
    os->lacing_fill++;
    // Moves only past a segment that ends a packet; trailing 255s stay out of take_packet's reach
    // until a later page completes them.
    if (size < kSegmentMax) os->lacing_packet = os->lacing_fill;
  }
  // The page carries one granule position, which belongs to the last packet ending on it; the
  // other packets keep -1.
  if (last_complete != -1) os->granule_vals[last_complete] = ogg_page_granulepos(og);

  if (ogg_page_eos(og)) {
    os->e_o_s = 1;
    // If the page has no segments, the mark lands on the last entry still queued, if there is one.
    if (os->lacing_fill > 0) os->lacing_vals[os->lacing_fill - 1] |= kLastSegment;
  }
  os->pageno = static_cast<int32_t>(static_cast<uint32_t>(pageno) + 1);
  return 0;
}

int ogg_stream_packetout(ogg_stream *os, ogg_packet *op) {
  if (ogg_stream_check(os)) return 0;
  return take_packet(os, op, true);
}

int ogg_stream_packetpeek(ogg_stream *os, ogg_packet *op) {
  if (ogg_stream_check(os)) return 0;
  return take_packet(os, op, false);
}

}  // extern "C"
