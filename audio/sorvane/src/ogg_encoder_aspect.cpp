// The Ogg layer of the encoder: every write of the encoder becomes one packet of the Ogg FLAC mapping (the
// marker and STREAMINFO becoming the 51-byte first packet), and the page routines with which finish reads
// pages back and rewrites them.
#include <cstdlib>
#include <cstring>

#include "encoder_private.h"

namespace {

constexpr size_t kMarkerBytes = 4;
constexpr size_t kStreamInfoWriteBytes = 4 + 34;  // block header and body
// Type byte, mapping magic, major and minor version, two-byte metadata count, marker and
// STREAMINFO: 1 + 4 + 1 + 1 + 2 + 4 + 38 = 51.
constexpr size_t kFirstPacketBytes = 1 + 4 + 1 + 1 + 2 + kMarkerBytes + kStreamInfoWriteBytes;
constexpr FLAC__byte kMappingMajor = 1;
constexpr FLAC__byte kMappingMinor = 0;
constexpr size_t kPageHeaderFixedBytes = 27;
// The segment count is a single byte, so 27 + 255 = 282 bytes hold the largest possible page
// header.
constexpr size_t kPageHeaderMaxBytes = kPageHeaderFixedBytes + 255;
constexpr unsigned kLacingMax = 255;
constexpr unsigned kMaxEmptyReads = 64;  // reads answering CONTINUE with nothing before the reader gives up

// A page goes out as two client writes, header then body, both with a sample count of 0. If the
// header write fails the body is not attempted, and any status other than OK becomes a fatal
// error.
FLAC__StreamEncoderWriteStatus write_page(const ogg_page &page, FLAC__StreamEncoderWriteCallback write_callback,
                                          void *encoder, void *client_data, unsigned current_frame) {
  const auto *e = static_cast<const FLAC__StreamEncoder *>(encoder);
  if (write_callback(e, page.header, static_cast<size_t>(page.header_len), 0, current_frame, client_data) !=
          FLAC__STREAM_ENCODER_WRITE_STATUS_OK ||
      write_callback(e, page.body, static_cast<size_t>(page.body_len), 0, current_frame, client_data) !=
          FLAC__STREAM_ENCODER_WRITE_STATUS_OK)
    return FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
  return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
}

// Every page due (or, with flush, every page holding queued packets) goes to the client.
FLAC__StreamEncoderWriteStatus write_pages(FLAC__OggEncoderAspect *aspect, bool flush,
                                           FLAC__StreamEncoderWriteCallback write_callback, void *encoder,
                                           void *client_data, unsigned current_frame) {
  for (;;) {
    // pageout yields a page only once enough data is queued, while flush also forces out a
    // part-filled one. Both answer 0 when nothing is left to emit, which ends the loop.
    const int got = flush ? ogg_stream_flush(&aspect->stream_state, &aspect->page)
                          : ogg_stream_pageout(&aspect->stream_state, &aspect->page);
    if (got == 0) return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
    if (write_page(aspect->page, write_callback, encoder, client_data, current_frame) !=
        FLAC__STREAM_ENCODER_WRITE_STATUS_OK)
      return FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
  }
}

}  // namespace

namespace sorvane {

// The serial number has to be set before this call, because the stream state is created with it.
// num_metadata is left untouched and is read later, when the first packet is built.
FLAC__bool FLAC__ogg_encoder_aspect_init(FLAC__OggEncoderAspect *aspect) {
  if (ogg_stream_init(&aspect->stream_state, aspect->serial_number) != 0) return false;
  aspect->seen_magic = false;
  aspect->is_first_packet = true;
  aspect->samples_written = 0;
  return true;
}

void FLAC__ogg_encoder_aspect_finish(FLAC__OggEncoderAspect *aspect) { ogg_stream_clear(&aspect->stream_state); }

void FLAC__ogg_encoder_aspect_set_serial_number(FLAC__OggEncoderAspect *aspect, long value) {
  aspect->serial_number = static_cast<FLAC__int32>(value);
}

FLAC__bool FLAC__ogg_encoder_aspect_set_num_metadata(FLAC__OggEncoderAspect *aspect, unsigned value) {
  // The count is stored in two bytes of the first packet: 65535 is accepted, 65536 is refused.
  if (value > 0xFFFF) return false;
  aspect->num_metadata = value;
  return true;
}

void FLAC__ogg_encoder_aspect_set_defaults(FLAC__OggEncoderAspect *aspect) {
  aspect->serial_number = 0;
  aspect->num_metadata = 0;
}

// Expects the encoder's writes in a fixed order: the 4-byte marker alone, then the 38-byte
// STREAMINFO block, then one metadata block or frame per call. The marker is held back and
// reappears inside the first packet.
FLAC__StreamEncoderWriteStatus FLAC__ogg_encoder_aspect_write_callback_wrapper(
    FLAC__OggEncoderAspect *aspect, const FLAC__byte buffer[], size_t bytes, unsigned samples, unsigned current_frame,
    FLAC__bool is_last_block, FLAC__StreamEncoderWriteCallback write_callback, void *encoder, void *client_data) {
  if (!aspect->seen_magic) {
    // Anything but the bare marker as the first write is fatal, and nothing has entered the Ogg
    // stream by then.
    if (bytes == kMarkerBytes && samples == 0 && current_frame == 0 &&
        memcmp(buffer, FLAC__STREAM_SYNC_STRING, kMarkerBytes) == 0) {
      aspect->seen_magic = true;
      return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
    }
    return FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
  }
  ogg_packet packet;
  memset(&packet, 0, sizeof packet);
  // The granule position is the sample count at the end of this packet: with 4096 samples written
  // and 4096 in this block it is 8192. Metadata written before any audio gets 0, the value
  // simple_ogg_page__get_at checks for.
  packet.granulepos = static_cast<int64_t>(aspect->samples_written + samples);
  FLAC__byte first[kFirstPacketBytes];
  if (aspect->is_first_packet) {
    if (bytes != kStreamInfoWriteBytes) return FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
    FLAC__byte *b = first;
    *b++ = FLAC__OGG_MAPPING_FIRST_HEADER_PACKET_TYPE;
    memcpy(b, FLAC__OGG_MAPPING_MAGIC, 4);
    b += 4;
    *b++ = kMappingMajor;
    *b++ = kMappingMinor;
    *b++ = static_cast<FLAC__byte>(aspect->num_metadata >> 8);
    *b++ = static_cast<FLAC__byte>(aspect->num_metadata);
    memcpy(b, FLAC__STREAM_SYNC_STRING, kMarkerBytes);
    b += kMarkerBytes;
    memcpy(b, buffer, bytes);
    packet.packet = first;
    packet.bytes = static_cast<int32_t>(kFirstPacketBytes);
    packet.b_o_s = 1;
    aspect->is_first_packet = false;
  } else {
    if (bytes > INT32_MAX) return FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
    // The cast is needed only because ogg_packet holds a non-const pointer; nothing here writes
    // through it.
    packet.packet = const_cast<FLAC__byte *>(buffer);
    packet.bytes = static_cast<int32_t>(bytes);
  }
  if (is_last_block) packet.e_o_s = 1;
  if (ogg_stream_packetin(&aspect->stream_state, &packet) != 0) return FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
  // Each metadata packet ends its page, so finish can find it again.
  if (write_pages(aspect, samples == 0, write_callback, encoder, client_data, current_frame) !=
      FLAC__STREAM_ENCODER_WRITE_STATUS_OK)
    return FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
  // Counted only after the pages went out, so a failed write leaves the total as it was.
  aspect->samples_written += samples;
  return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
}

// Closes a stream with a zero-length packet that carries the end mark, for use when no block was
// sent as the last one. The forced flush puts it on a page at once, and the granule position stays
// at the samples already written.
FLAC__StreamEncoderWriteStatus ogg_encoder_aspect_end_empty_stream(FLAC__OggEncoderAspect *aspect,
                                                                   FLAC__StreamEncoderWriteCallback write_callback,
                                                                   void *encoder, void *client_data) {
  // Gives the empty packet a non-null address.
  static FLAC__byte nothing[1];
  ogg_packet packet;
  memset(&packet, 0, sizeof packet);
  packet.packet = nothing;
  packet.bytes = 0;
  packet.e_o_s = 1;
  packet.granulepos = static_cast<int64_t>(aspect->samples_written);
  if (ogg_stream_packetin(&aspect->stream_state, &packet) != 0) return FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
  return write_pages(aspect, true, write_callback, encoder, client_data, 0);
}

void simple_ogg_page__init(ogg_page *page) {
  page->header = nullptr;
  page->header_len = 0;
  page->body = nullptr;
  page->body_len = 0;
}

// Meant for pages filled by simple_ogg_page__get_at, whose header and body come from malloc.
// Setting the fields back to null lets a second clear do no harm.
void simple_ogg_page__clear(ogg_page *page) {
  free(page->header);
  free(page->body);
  simple_ogg_page__init(page);
}

// Repeats the client's read until the whole request is met, since one call may return less. On
// failure the encoder's state tells the reason, except for an unsupported read, which leaves the
// state alone.
FLAC__bool full_read_(FLAC__StreamEncoder *encoder, FLAC__byte *buffer, size_t bytes,
                      FLAC__StreamEncoderReadCallback read_callback, void *client_data) {
  unsigned empty_reads = 0;
  while (bytes > 0) {
    size_t got = bytes;
    const FLAC__StreamEncoderReadStatus status = read_callback(encoder, buffer, &got, client_data);
    // A client claiming more than was asked for would otherwise make the subtraction below wrap
    // around.
    if (got > bytes) got = bytes;
    switch (status) {
      case FLAC__STREAM_ENCODER_READ_STATUS_CONTINUE:
        // Only consecutive empty reads count: 63 of them followed by one byte start the count
        // again, while the 64th in a row gives up.
        empty_reads = got == 0 ? empty_reads + 1 : 0;
        if (empty_reads >= kMaxEmptyReads) {
          encoder->protected_->state = FLAC__STREAM_ENCODER_CLIENT_ERROR;
          return false;
        }
        break;
      case FLAC__STREAM_ENCODER_READ_STATUS_END_OF_STREAM:
        // An end reported along with data is accepted; it is an error only when nothing came and
        // bytes are still missing.
        if (got == 0) {
          encoder->protected_->state = FLAC__STREAM_ENCODER_OGG_ERROR;
          return false;
        }
        break;
      case FLAC__STREAM_ENCODER_READ_STATUS_UNSUPPORTED: return false;
      default: encoder->protected_->state = FLAC__STREAM_ENCODER_CLIENT_ERROR; return false;
    }
    buffer += got;
    bytes -= got;
  }
  return true;
}

// Reads the page at position and accepts it only if it holds one packet or one piece of one. Pass
// an empty page, as its pointers are overwritten. After a failure it may still own memory, so
// clear it in either case. The caller says through continuation whether the page must carry on an
// earlier packet.
FLAC__bool simple_ogg_page__get_at(FLAC__StreamEncoder *encoder, FLAC__uint64 position, ogg_page *page,
                                   FLAC__StreamEncoderSeekCallback seek_callback,
                                   FLAC__StreamEncoderReadCallback read_callback, void *client_data,
                                   FLAC__bool continuation, FLAC__bool *ends_packet) {
  FLAC__StreamEncoderState &state = encoder->protected_->state;
  if (seek_callback == nullptr) return false;
  switch (seek_callback(encoder, position, client_data)) {
    case FLAC__STREAM_ENCODER_SEEK_STATUS_OK: break;
    case FLAC__STREAM_ENCODER_SEEK_STATUS_UNSUPPORTED: return false;
    default: state = FLAC__STREAM_ENCODER_CLIENT_ERROR; return false;
  }
  page->header = static_cast<unsigned char *>(malloc(kPageHeaderMaxBytes));
  if (page->header == nullptr) {
    state = FLAC__STREAM_ENCODER_MEMORY_ALLOCATION_ERROR;
    return false;
  }
  FLAC__byte *h = page->header;
  if (!full_read_(encoder, h, kPageHeaderFixedBytes, read_callback, client_data)) return false;
  const unsigned segments = h[26];
  // Bit 0 of byte 5 marks a page that continues a packet. Zero segments are refused here because
  // the index of the last lacing value below would underflow.
  if (memcmp(h, "OggS", 4) != 0 || ((h[5] & 1) != 0) != (continuation != 0) || segments == 0) {
    state = FLAC__STREAM_ENCODER_OGG_ERROR;
    return false;
  }
  page->header_len = static_cast<int32_t>(kPageHeaderFixedBytes + segments);
  if (!full_read_(encoder, h + kPageHeaderFixedBytes, segments, read_callback, client_data)) return false;
  // A lacing value under 255 ends a packet, so one before the last would mean that a second packet
  // shares the page.
  for (unsigned i = 0; i + 1 < segments; ++i) {
    if (h[kPageHeaderFixedBytes + i] != kLacingMax) {
      state = FLAC__STREAM_ENCODER_OGG_ERROR;
      return false;
    }
  }
  const unsigned last = h[kPageHeaderFixedBytes + segments - 1];
  *ends_packet = last < kLacingMax;
  // A page on which the packet ends carries its granule (0 for metadata); one it only crosses carries -1.
  const FLAC__byte granule_byte = *ends_packet ? 0x00 : 0xFF;
  // All eight granule bytes are equal in both accepted cases, so byte order does not matter.
  for (unsigned i = 6; i < 14; ++i) {
    if (h[i] != granule_byte) {
      state = FLAC__STREAM_ENCODER_OGG_ERROR;
      return false;
    }
  }
  // Lacing values 255, 255, 10 give 255 * 2 + 10 = 520 bytes, and the final 10 says the packet
  // ends here.
  const size_t body_len = static_cast<size_t>(kLacingMax) * (segments - 1) + last;
  // Asking for at least one byte keeps a null result from meaning anything but a failed
  // allocation.
  page->body = static_cast<unsigned char *>(malloc(body_len > 0 ? body_len : 1));
  if (page->body == nullptr) {
    state = FLAC__STREAM_ENCODER_MEMORY_ALLOCATION_ERROR;
    return false;
  }
  page->body_len = static_cast<int32_t>(body_len);
  if (!full_read_(encoder, page->body, body_len, read_callback, client_data)) return false;
  FLAC__byte stored[4];
  // The checksum routine overwrites bytes 22 to 25 of the header, so the stored value has to be
  // copied first for the comparison.
  memcpy(stored, h + 22, 4);
  ogg_page_checksum_set(page);
  if (memcmp(stored, h + 22, 4) != 0) {
    state = FLAC__STREAM_ENCODER_OGG_ERROR;
    return false;
  }
  return true;
}

// Writes a page back over the one at position. Its length must be unchanged, or it would run into
// the following page or leave a gap before it.
FLAC__bool simple_ogg_page__set_at(FLAC__StreamEncoder *encoder, FLAC__uint64 position, ogg_page *page,
                                   FLAC__StreamEncoderSeekCallback seek_callback,
                                   FLAC__StreamEncoderWriteCallback write_callback, void *client_data) {
  if (seek_callback == nullptr) return false;
  switch (seek_callback(encoder, position, client_data)) {
    case FLAC__STREAM_ENCODER_SEEK_STATUS_OK: break;
    case FLAC__STREAM_ENCODER_SEEK_STATUS_UNSUPPORTED: return false;
    default: encoder->protected_->state = FLAC__STREAM_ENCODER_CLIENT_ERROR; return false;
  }
  // The caller may have changed the contents, so the old checksum no longer holds.
  ogg_page_checksum_set(page);
  if (write_page(*page, write_callback, encoder, client_data, 0) != FLAC__STREAM_ENCODER_WRITE_STATUS_OK) {
    encoder->protected_->state = FLAC__STREAM_ENCODER_CLIENT_ERROR;
    return false;
  }
  return true;
}

}  // namespace sorvane
