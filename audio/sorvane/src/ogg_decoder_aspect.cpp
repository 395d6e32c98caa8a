// The Ogg layer of the decoder: client bytes go into corvel's synchroniser, the pages of one logical
// stream into its stream state, and the packets' bytes on to the bit reader as a native stream, the
// mapping header of the first packet stripped.
#include <cstring>

#include "decoder_private.h"

namespace {

using sorvane::OggReadStatus;

// One type byte, four magic bytes, two version bytes and two more that are skipped unread: 1 + 4 +
// 2 + 2 = 9.
constexpr size_t kMappingHeaderBytes = 9;
constexpr size_t kMinSyncRead = 8192;
constexpr unsigned kVersionMajor = 1;

}  // namespace

namespace sorvane {

// Pins the decoder to one logical stream. Call it before ogg_aspect_init, which passes the number
// to the stream state and derives need_serial_number from the flag cleared here.
void ogg_aspect_set_serial_number(FLAC__OggDecoderAspect *aspect, long value) {
  aspect->use_first_serial_number = false;
  aspect->serial_number = static_cast<FLAC__int32>(value);
}

void ogg_aspect_set_defaults(FLAC__OggDecoderAspect *aspect) { aspect->use_first_serial_number = true; }

FLAC__bool ogg_aspect_init(FLAC__OggDecoderAspect *aspect) {
  if (ogg_stream_init(&aspect->stream_state, aspect->serial_number) != 0) return false;
  // The stream state already exists at this point, so a failure here has to release it.
  if (ogg_sync_init(&aspect->sync_state) != 0) {
    ogg_stream_clear(&aspect->stream_state);
    return false;
  }
  aspect->version_major = ~0u;
  aspect->version_minor = ~0u;
  aspect->need_serial_number = aspect->use_first_serial_number;
  aspect->end_of_stream = false;
  aspect->have_working_page = false;
  aspect->have_working_packet = false;
  return true;
}

void ogg_aspect_finish(FLAC__OggDecoderAspect *aspect) {
  ogg_sync_clear(&aspect->sync_state);
  ogg_stream_clear(&aspect->stream_state);
}

// Drops buffered input but leaves serial_number and need_serial_number alone, so the same logical
// stream is followed afterwards.
void ogg_aspect_flush(FLAC__OggDecoderAspect *aspect) {
  ogg_stream_reset(&aspect->stream_state);
  ogg_sync_reset(&aspect->sync_state);
  aspect->end_of_stream = false;
  aspect->have_working_page = false;
  aspect->have_working_packet = false;
}

void ogg_aspect_reset(FLAC__OggDecoderAspect *aspect) {
  ogg_aspect_flush(aspect);
  // After a rewind the first page may name another stream; a pinned serial number is kept.
  if (aspect->use_first_serial_number) aspect->need_serial_number = true;
}

// Each pass does one step: drain the working packet, else take a packet from the page, else take a
// page, else ask the client for bytes. Each return stores in *bytes what was delivered so far.
OggReadStatus ogg_aspect_read(FLAC__OggDecoderAspect *aspect, FLAC__byte buffer[], size_t *bytes, OggReadProxy proxy,
                              const FLAC__StreamDecoder *decoder, void *client_data) {
  const size_t wanted = *bytes;
  size_t delivered = 0;
  *bytes = 0;
  while (delivered < wanted && !aspect->end_of_stream) {
    if (aspect->have_working_packet) {
      ogg_packet &pk = aspect->working_packet;
      const size_t have = static_cast<size_t>(pk.bytes);
      const size_t take = have < wanted - delivered ? have : wanted - delivered;
      memcpy(buffer + delivered, pk.packet, take);
      delivered += take;
      if (take == have) {
        aspect->have_working_packet = false;
      } else {
        // With 100 bytes held and 40 wanted, 40 are copied and the other 60 wait here for the next
        // call.
        pk.packet += take;
        pk.bytes -= static_cast<int32_t>(take);
      }
    } else if (aspect->have_working_page) {
      ogg_packet &pk = aspect->working_packet;
      const int ret = ogg_stream_packetout(&aspect->stream_state, &pk);
      if (ret > 0) {
        aspect->have_working_packet = true;
        // Tested on every packet, not just the first. The length check comes before the reads of
        // bytes 1 to 6.
        if (pk.bytes > 0 && pk.packet[0] == FLAC__OGG_MAPPING_FIRST_HEADER_PACKET_TYPE) {
          if (static_cast<size_t>(pk.bytes) < kMappingHeaderBytes ||
              memcmp(pk.packet + 1, FLAC__OGG_MAPPING_MAGIC, 4) != 0) {
            *bytes = delivered;
            return OggReadStatus::not_flac;
          }
          aspect->version_major = pk.packet[5];
          aspect->version_minor = pk.packet[6];
          if (aspect->version_major != kVersionMajor) {
            *bytes = delivered;
            return OggReadStatus::unsupported_mapping_version;
          }
          // The encoder's 51-byte first packet shrinks to 42 bytes, beginning with the native
          // stream marker.
          pk.packet += kMappingHeaderBytes;
          pk.bytes -= static_cast<int32_t>(kMappingHeaderBytes);
        }
      } else if (ret == 0) {
        aspect->have_working_page = false;
      } else {
        *bytes = delivered;
        return OggReadStatus::lost_sync;
      }
    } else {
      const int ret = ogg_sync_pageout(&aspect->sync_state, &aspect->working_page);
      if (ret > 0) {
        // Has to precede pagein, which refuses a page whose serial number differs from the stream
        // state's.
        if (aspect->need_serial_number) {
          aspect->serial_number = ogg_page_serialno(&aspect->working_page);
          aspect->stream_state.serialno = aspect->serial_number;
          aspect->need_serial_number = false;
        }
        if (ogg_stream_pagein(&aspect->stream_state, &aspect->working_page) == 0) {
          aspect->have_working_page = true;
          aspect->have_working_packet = false;
        }
      } else if (ret == 0) {
        // 100 bytes wanted still asks for 8192; 20000 wanted asks for 20000.
        const size_t ask = wanted - delivered > kMinSyncRead ? wanted - delivered : kMinSyncRead;
        char *sync_buffer = ogg_sync_buffer(&aspect->sync_state, static_cast<int32_t>(ask));
        if (sync_buffer == nullptr) {
          *bytes = delivered;
          return OggReadStatus::memory_allocation_error;
        }
        size_t got = ask;
        switch (proxy(decoder, reinterpret_cast<FLAC__byte *>(sync_buffer), &got, client_data)) {
          case OggReadStatus::ok: break;
          case OggReadStatus::end_of_stream: aspect->end_of_stream = true; break;
          default: *bytes = delivered; return OggReadStatus::abort;
        }
        if (got > ask || ogg_sync_wrote(&aspect->sync_state, static_cast<int32_t>(got)) < 0) {
          *bytes = delivered;
          return OggReadStatus::error;
        }
      } else {
        *bytes = delivered;
        return OggReadStatus::lost_sync;
      }
    }
  }
  *bytes = delivered;
  // Bytes delivered together with the end are reported as ok; the next call, finding nothing more,
  // reports the end.
  if (aspect->end_of_stream && delivered == 0) return OggReadStatus::end_of_stream;
  return OggReadStatus::ok;
}

}  // namespace sorvane
