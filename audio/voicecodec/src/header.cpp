// The 80-byte Speex stream header: built for encoders, checked and copied for decoders.
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "messages.h"
#include "voicecodec.h"

// Builds the stream header from a mode, serialises it and parses it back. speex_init_header fills
// a caller's struct, speex_header_to_packet copies it to a fresh buffer, and
// speex_packet_to_header validates a received one before handing out a copy. Both directions copy
// the struct's bytes directly, which is why its size and offsets are pinned at compile time.
static_assert(sizeof(speex_header) == 80, "the header record is its packet");
static_assert(offsetof(speex_header, version_id) == 28 && offsetof(speex_header, sample_rate) == 36 &&
                  offsetof(speex_header, frames_per_packet) == 64 && offsetof(speex_header, reserved2) == 76,
              "header offsets are the packet's");

namespace {

constexpr char kMagic[] = "Speex   ";
constexpr char kVersionText[] = "1.2rc1";
constexpr int kHeaderBytes = static_cast<int>(sizeof(speex_header));
constexpr int32_t kMaxRate = 192000;
constexpr int32_t kMaxFramesPerPacket = 10;

}  // namespace

extern "C" {

void speex_init_header(speex_header *header, int rate, int channels, const speex_mode *mode) {
  // Zeroing leaves frames_per_packet at 0 for the caller to set; the parser accepts 0 to 10.
  std::memset(header, 0, sizeof *header);
  std::memcpy(header->magic, kMagic, SPEEX_HEADER_STRING_LENGTH);
  // The record was zeroed above and one byte is held back, so the text is always terminated.
  std::strncpy(header->version_text, kVersionText, SPEEX_HEADER_VERSION_LENGTH - 1);
  header->version_id = 1;
  header->header_size = kHeaderBytes;
  header->sample_rate = rate;
  header->mode_id = mode->mode_id;
  header->mode_bitstream_version = mode->bitstream_version;
  if (mode->mode_id < 0) voicecodec::warn("This mode is meant to be used alone");
  header->channel_count = channels;
  header->bitrate = -1;
  int frame_size = 0;
  speex_mode_query(mode, SPEEX_QUERY_FRAME_SIZE, &frame_size);
  header->frame_size = frame_size;
}

// The caller owns the returned buffer and releases it with speex_header_free; on allocation
// failure the result is null and size is 0.
char *speex_header_to_packet(speex_header *header, int *size) {
  auto *packet = static_cast<char *>(std::malloc(sizeof(speex_header)));
  if (packet == nullptr) {
    *size = 0;
    return nullptr;
  }
  std::memcpy(packet, header, sizeof *header);
  *size = kHeaderBytes;
  return packet;
}

// The length is checked before the magic so that a short packet is never read past its end, and the
// values a decoder sizes its work by are checked before anyone relies on them.
speex_header *speex_packet_to_header(const char *packet, int size) {
  if (packet == nullptr || size < kHeaderBytes) {
    voicecodec::notify("Speex header too small");
    return nullptr;
  }
  if (std::memcmp(packet, kMagic, SPEEX_HEADER_STRING_LENGTH) != 0) {
    voicecodec::notify("This doesn't look like a Speex file");
    return nullptr;
  }
  speex_header fields;
  // Copying into a local avoids reading fields through a packet pointer that may not be aligned
  // for them.
  std::memcpy(&fields, packet, sizeof fields);
  // The unsigned cast folds both bounds into one test: -1 becomes 4294967295 and is refused.
  if (static_cast<uint32_t>(fields.mode_id) >= SPEEX_NB_MODES) {
    voicecodec::notify("Invalid mode specified in Speex header");
    return nullptr;
  }
  if (fields.header_size < kHeaderBytes || fields.sample_rate <= 0 || fields.sample_rate > kMaxRate ||
      fields.channel_count < 1 || fields.channel_count > 2 || fields.frames_per_packet < 0 ||
      fields.frames_per_packet > kMaxFramesPerPacket) {
    voicecodec::notify("Invalid Speex header values");
    return nullptr;
  }
  auto *header = static_cast<speex_header *>(std::malloc(sizeof(speex_header)));
  if (header == nullptr) return nullptr;
  *header = fields;
  return header;
}

void speex_header_free(void *ptr) { std::free(ptr); }

}  // extern "C"
