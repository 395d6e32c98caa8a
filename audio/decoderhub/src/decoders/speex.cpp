// The SPEEX decoder: Speex speech in Ogg, split into pages and packets by corvel and decoded frame by frame
// by voicecodec into signed 16-bit mono samples. The stream is read strictly forwards in 200-byte pieces;
// there is no rewind and no seek.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "corvel.h"
#include "hub_internal.h"
#include "voicecodec.h"

namespace {

using namespace tone;

constexpr int kReadPiece = 200;
constexpr int kHeaderPackets = 2;  // the stream header and the comments, before any extra headers
constexpr float kClip = 32000.0f;
constexpr const char *kGenericFailure = "SPEEX: decoding error";
constexpr const char *kFrameFailure = "SPEEX: Decoding error";

struct Tone_SpeexPrivate {
  ogg_sync sync;
  ogg_page page;
  ogg_packet packet;
  ogg_stream stream;
  bool stream_ready;
  bool sync_ready;
  void *decoder;
  speex_bits bits;
  int header_count;
  int frame_size;
  int frames_per_packet;
  int frames_left;
  float *decode_buffer;
  int decoded;
  int position;
  bool have_packet;
  bool last_packet_read;  // the packet in `bits` carried the end-of-stream flag
};

void release(Tone_SpeexPrivate *s) {
  if (s->decoder != nullptr) speex_decoder_destroy(s->decoder);
  if (s->stream_ready) ogg_stream_clear(&s->stream);
  speex_bits_destroy(&s->bits);
  if (s->sync_ready) ogg_sync_clear(&s->sync);
  free(s->decode_buffer);
  free(s);
}

// Feeds one piece of the stream to the synchroniser; false on a read or sync failure or the stream's end.
bool feed(Tone_SpeexPrivate *s, SDL_RWops *rw) {
  char *buffer = ogg_sync_buffer(&s->sync, kReadPiece);
  if (buffer == nullptr) return false;
  const int got = SDL_RWread(rw, buffer, 1, kReadPiece);
  return got > 0 && ogg_sync_wrote(&s->sync, got) == 0;
}

// Reads the stream header and sets the decoder up. Returns null on success, else the failure's text.
const char *take_header(Tone_SpeexPrivate *s, Tone_Sample *sample) {
  speex_header *header = speex_packet_to_header(reinterpret_cast<const char *>(s->packet.packet), s->packet.bytes);
  if (header == nullptr) return "SPEEX: Cannot read header";
  const int32_t mode_id = header->mode_id;
  const int32_t version_id = header->version_id;
  const int32_t bitstream_version = header->mode_bitstream_version;
  int32_t rate = header->sample_rate;
  const int32_t frames_per_packet = header->frames_per_packet;
  const int32_t extra_headers = header->extra_headers;
  free(header);
  if (mode_id < 0 || mode_id >= SPEEX_NB_MODES || speex_mode_list[mode_id] == nullptr) return "SPEEX: Unknown mode";
  if (version_id > 1) return "SPEEX: Unknown version";
  const speex_mode *mode = speex_mode_list[mode_id];
  if (mode->bitstream_version != bitstream_version) return "SPEEX: Unsupported bitstream version";
  s->decoder = speex_decoder_init(mode);
  if (s->decoder == nullptr) return "SPEEX: Decoder initialization error";
  int enhance = 1;
  speex_decoder_ctl(s->decoder, SPEEX_REQ_SET_ENH, &enhance);
  speex_decoder_ctl(s->decoder, SPEEX_REQ_GET_FRAME_SIZE, &s->frame_size);
  s->decode_buffer = static_cast<float *>(calloc(static_cast<size_t>(s->frame_size), sizeof(float)));
  if (s->decode_buffer == nullptr) return kOutOfMemory;
  s->frames_per_packet = frames_per_packet == 0 ? 1 : frames_per_packet;
  speex_decoder_ctl(s->decoder, SPEEX_REQ_SET_SAMPLING_RATE, &rate);
  speex_decoder_ctl(s->decoder, SPEEX_REQ_GET_SAMPLING_RATE, &rate);
  sample->actual.format = AUDIO_S16LSB;
  sample->actual.channels = 1;
  sample->actual.rate = static_cast<uint32_t>(rate);
  // Extra headers are counted by the header itself, which the parser bounds; keep the sum in range.
  s->header_count = extra_headers < 0 || extra_headers > 1000 ? kHeaderPackets : extra_headers + kHeaderPackets;
  return nullptr;
}

// Gathers the header packets up to the first audio packet, which stays in `packet`.
const char *gather_headers(Tone_SpeexPrivate *s, Tone_Sample *sample) {
  SDL_RWops *rw = sample->internal->stream;
  int packets = 0;
  for (;;) {
    if (!feed(s, rw)) return kGenericFailure;
    while (ogg_sync_pageout(&s->sync, &s->page) == 1) {
      if (!s->stream_ready) {
        if (ogg_stream_init(&s->stream, ogg_page_serialno(&s->page)) != 0) return kGenericFailure;
        s->stream_ready = true;
      }
      if (ogg_stream_pagein(&s->stream, &s->page) != 0) return kGenericFailure;
      while (ogg_stream_packetout(&s->stream, &s->packet) == 1) {
        ++packets;
        if (packets > 1 && packets > s->header_count) {
          s->have_packet = true;
          return nullptr;
        }
        // A stream that ends inside its headers has no audio.
        if (s->packet.e_o_s) return kGenericFailure;
        if (packets == 1) {
          if (const char *failure = take_header(s, sample)) return failure;
        }
      }
    }
  }
}

int speex_init() { return 1; }
void speex_quit() {}

int speex_open(Tone_Sample *sample, const char *) {
  SDL_RWops *rw = sample->internal->stream;
  uint32_t magic = 0;
  if (!read_le32(rw, &magic) || magic != fourcc("OggS")) {
    __Tone_SetError("SPEEX: Not a complete ogg stream");
    return 0;
  }
  if (SDL_RWseek(rw, -4, RW_SEEK_CUR) < 0) {
    __Tone_SetError(kIoError);
    return 0;
  }
  auto *s = static_cast<Tone_SpeexPrivate *>(calloc(1, sizeof(Tone_SpeexPrivate)));
  if (s == nullptr) {
    __Tone_SetError(kOutOfMemory);
    return 0;
  }
  speex_bits_init(&s->bits);
  if (s->bits.bytes == nullptr) {
    release(s);
    __Tone_SetError(kOutOfMemory);
    return 0;
  }
  if (ogg_sync_init(&s->sync) != 0) {
    release(s);
    __Tone_SetError(kGenericFailure);
    return 0;
  }
  s->sync_ready = true;
  if (const char *failure = gather_headers(s, sample)) {
    release(s);
    __Tone_SetError(failure);
    return 0;
  }
  sample->flags = 0;
  sample->internal->private_state = s;
  return 1;
}

void speex_close(Tone_Sample *sample) {
  auto *s = static_cast<Tone_SpeexPrivate *>(sample->internal->private_state);
  if (s != nullptr) release(s);
}

uint32_t speex_read(Tone_Sample *sample) {
  auto *s = static_cast<Tone_SpeexPrivate *>(sample->internal->private_state);
  auto *out = static_cast<int16_t *>(sample->internal->buffer);
  const uint32_t room = sample->internal->buffer_size / 2;
  uint32_t total = 0;
  auto fail = [&]() {
    sample->flags |= TONE_SAMPLEFLAG_ERROR;
    __Tone_SetError(kFrameFailure);
    return total * 2;
  };
  for (;;) {
    if (s->position != s->decoded) {
      uint32_t n = static_cast<uint32_t>(s->decoded - s->position);
      if (n > room - total) n = room - total;
      for (uint32_t i = 0; i < n; ++i)
        out[total + i] = speex_sample(s->decode_buffer[s->position + static_cast<int>(i)]);
      s->position += static_cast<int>(n);
      total += n;
      if (total == room) return total * 2;
    }
    s->position = 0;
    s->decoded = 0;
    if (s->frames_left != 0) {
      const int result = speex_decode(s->decoder, &s->bits, s->decode_buffer);
      // The terminator code, or bits too few for another frame, ends the packet.
      if (result == -1) {
        s->frames_left = 0;
        continue;
      }
      if (result < 0 || speex_bits_remaining(&s->bits) < 0) return fail();
      s->decoded = s->frame_size;
      --s->frames_left;
      continue;
    }
    if (s->have_packet) {
      speex_bits_read_from(&s->bits, reinterpret_cast<const char *>(s->packet.packet), s->packet.bytes);
      s->frames_left = s->frames_per_packet;
      s->last_packet_read = s->packet.e_o_s != 0;
      if (ogg_stream_packetout(&s->stream, &s->packet) != 1) s->have_packet = false;
      continue;
    }
    if (s->last_packet_read) {
      sample->flags |= TONE_SAMPLEFLAG_EOF;
      return total * 2;
    }
    // Pages already read come first: one piece of the stream can hold several small pages.
    while (!s->have_packet) {
      if (ogg_sync_pageout(&s->sync, &s->page) != 1) {
        if (!feed(s, sample->internal->stream)) return fail();
        continue;
      }
      if (ogg_stream_pagein(&s->stream, &s->page) != 0) return fail();
      if (ogg_stream_packetout(&s->stream, &s->packet) == 1) s->have_packet = true;
    }
  }
}

int speex_rewind(Tone_Sample *) { return 0; }
int speex_seek(Tone_Sample *, uint32_t) { return 0; }

const char *speex_extensions[] = {"spx", nullptr};

}  // namespace

namespace tone {

// -32000 and 32000 bound the samples, then rounding to nearest (halves upwards) as speex_decode_int rounds.
int16_t speex_sample(float x) {
  if (!(x >= -kClip)) x = -kClip;  // also catches a value that is not a number
  if (x > kClip) x = kClip;
  return static_cast<int16_t>(std::floor(x + 0.5f));
}

}  // namespace tone

extern "C" const Tone_DecoderFunctions __Tone_DecoderFunctions_SPEEX = {
    {speex_extensions, "SPEEX speech compression format", kAuthor, kWebAddress},
    speex_init,
    speex_quit,
    speex_open,
    speex_close,
    speex_read,
    speex_rewind,
    speex_seek};
