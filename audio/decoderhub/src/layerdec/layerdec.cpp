// layerdec's stream record: the input chain, frame assembly with resynchronisation, the header decoder and
// the bit reader every layer reads through.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "decoderhub.h"
#include "layerdec_internal.h"
#include "mpeg_audio_tables.h"
#include "suite/mutex.h"

extern "C" {
DECODERHUB_EXPORT unsigned char *wordpointer;
DECODERHUB_EXPORT int bitindex;
DECODERHUB_EXPORT int tabsel_123[2][3][16];
DECODERHUB_EXPORT int layerdec_freqs[9] = {44100, 48000, 32000, 22050, 24000, 16000, 11025, 12000, 8000};
DECODERHUB_EXPORT int param[4] = {1, 1, 0, 0};
DECODERHUB_EXPORT unsigned char *pcm_sample;
DECODERHUB_EXPORT int pcm_point;
}

namespace layerdec {
namespace {

// The bit reader is process-wide, so whole calls of decodeMP3 run one at a time.
suite::static_mutex decode_lock;
const unsigned char *bit_start, *bit_end;

void build_tables() {
  static const bool built = [] {
    for (int lsf = 0; lsf < 2; ++lsf)
      for (int layer = 1; layer <= 3; ++layer)
        for (int i = 0; i < 16; ++i) tabsel_123[lsf][layer - 1][i] = mpegtab::bitrate_kbps(lsf, layer, i);
    make_decode_tables(32767);
    init_layer2();
    init_layer3(32);
    return true;
  }();
  (void)built;
}

// Field tests of a header word that need no text: sync, a known version and layer, bit-rate index 1..14,
// a rate code, a body that fits a frame buffer.
int body_size(uint32_t h) {
  const int version = h >> 19 & 3;  // 0 MPEG 2.5, 1 reserved, 2 MPEG-2, 3 MPEG-1
  const int lsf = version == 3 ? 0 : 1;
  const int layer = 4 - (h >> 17 & 3);
  const int code = h >> 10 & 3;
  const int rate = layerdec_freqs[version == 0 ? 6 + code : code + 3 * lsf];
  const int kbps = mpegtab::bitrate_kbps(lsf, layer, h >> 12 & 15);
  const int padding = h >> 9 & 1;
  if (layer == 1) return (kbps * 12000 / rate + padding) * 4 - 4;
  if (layer == 2) return kbps * 144000 / rate + padding - 4;
  return kbps * 144000 / (rate << lsf) + padding - 4;
}

bool plausible(uint32_t h) {
  if ((h >> 21) != 0x7FF || (h >> 19 & 3) == 1 || (h >> 17 & 3) == 0) return false;
  const unsigned index = h >> 12 & 15;
  if (index == 0 || index == 15 || (h >> 10 & 3) == 3) return false;
  return body_size(h) <= kMaxBody;
}

// A header that may continue a stream: same version, layer and rate, and the same channel count.
bool continues(uint32_t h, uint32_t previous) {
  const bool mono = (h >> 6 & 3) == 3, previous_mono = (previous >> 6 & 3) == 3;
  return plausible(h) && (h & 0xFFFE0C00u) == (previous & 0xFFFE0C00u) && mono == previous_mono;
}

// Copies n bytes at `offset` past the chain's first unconsumed byte; the caller checked `buffered`.
void peek(const MP3State *s, int offset, unsigned char *dst, int n) {
  const MP3InputBuffer *b = s->oldest;
  int at = b->pos + offset;
  while (at >= b->size) {
    at -= b->size;
    b = b->next;
  }
  while (n > 0) {
    const int k = b->size - at < n ? b->size - at : n;
    std::memcpy(dst, b->data + at, size_t(k));
    dst += k;
    n -= k;
    at = 0;
    b = b->next;
  }
}

uint32_t peek_word(const MP3State *s, int offset) {
  unsigned char b[4];
  peek(s, offset, b, 4);
  return uint32_t(b[0]) << 24 | b[1] << 16 | b[2] << 8 | b[3];
}

// Consumes n bytes (copying them to dst when given), freeing each piece it empties.
void take(MP3State *s, unsigned char *dst, int n) {
  s->buffered -= n;
  while (n > 0) {
    MP3InputBuffer *b = s->oldest;
    const int k = b->size - b->pos < n ? b->size - b->pos : n;
    if (dst != nullptr) {
      std::memcpy(dst, b->data + b->pos, size_t(k));
      dst += k;
    }
    b->pos += k;
    n -= k;
    if (b->pos == b->size) {
      s->oldest = b->next;
      if (s->oldest != nullptr) s->oldest->prev = nullptr;
      else s->newest = nullptr;
      std::free(b->data);
      std::free(b);
    }
  }
}

bool append(MP3State *s, const unsigned char *in, int in_size) {
  auto *b = static_cast<MP3InputBuffer *>(std::calloc(1, sizeof(MP3InputBuffer)));
  auto *data = static_cast<unsigned char *>(std::malloc(size_t(in_size)));
  if (b == nullptr || data == nullptr) {
    std::free(b);
    std::free(data);
    return false;
  }
  std::memcpy(data, in, size_t(in_size));
  b->data = data;
  b->size = in_size;
  b->prev = s->newest;
  if (s->newest != nullptr) s->newest->next = b;
  else s->oldest = b;
  s->newest = b;
  s->buffered += in_size;
  return true;
}

// Skips an ID3v2 tag in front of the first frame; false while more bytes are needed to get past it. Until
// the first frame previous_frame_size is negative; while a tag is being skipped it holds -1 minus the tag
// bytes still to skip, so the record keeps that count without a field of its own.
bool skip_leading_tag(MP3State *s) {
  for (;;) {
    if (s->previous_frame_size < -1) {
      const int32_t left = -1 - s->previous_frame_size;
      const int n = left < s->buffered ? left : s->buffered;
      take(s, nullptr, n);
      s->previous_frame_size += n;
      if (s->previous_frame_size < -1) return false;
    }
    if (s->buffered < 3) return true;
    unsigned char t[10];
    peek(s, 0, t, 3);
    if (std::memcmp(t, "ID3", 3) != 0) return true;
    if (s->buffered < 10) return false;
    peek(s, 0, t, 10);
    if (t[3] == 0xFF || t[4] == 0xFF || ((t[6] | t[7] | t[8] | t[9]) & 0x80) != 0) return true;
    const int32_t size = int32_t(t[6]) << 21 | t[7] << 14 | t[8] << 7 | t[9];
    s->previous_frame_size = -1 - (10 + size + ((t[5] & 0x10) != 0 ? 10 : 0));
  }
}

// pending_frame_size while bytes are being skipped in search of the stream again.
constexpr int32_t kSearching = -1;
constexpr int kId3v1Size = 128;

bool id3v1_at(const MP3State *s, int offset) {
  unsigned char t[3];
  peek(s, offset, t, 3);
  return std::memcmp(t, "TAG", 3) == 0;
}

// Finds the next frame and waits for all of it. The first header of a stream must decode; later ones must
// continue the stream. A frame right where the last one ended is taken on its header, so the frame before
// junk is kept; once bytes have been skipped, a candidate is taken only when the header after its frame
// continues the stream too (or an ID3v1 tag follows), so junk that merely looks like a frame never plays.
// Anything else is skipped a byte at a time, an ID3v1 tag right after a frame by its size. Returns 0 with a
// whole frame at the chain's start, 1 for more input, -1 for a refused first header.
int find_frame(MP3State *s) {
  const bool first = s->previous_frame_size < 0;
  for (;;) {
    if (s->pending_frame_size <= 0) {
      const bool searching = s->pending_frame_size == kSearching;
      if (s->buffered < 4) return 1;
      const uint32_t h = peek_word(s, 0);
      if (first) {
        if (!decode_header(&s->frame, h)) {
          take(s, nullptr, 4);
          return -1;
        }
      } else if (!continues(h, s->header)) {
        if (!searching && s->buffered >= 3 && id3v1_at(s, 0)) {
          if (s->buffered < kId3v1Size) return 1;
          take(s, nullptr, kId3v1Size);
          continue;
        }
        s->pending_frame_size = kSearching;
        take(s, nullptr, 1);
        continue;
      } else {
        decode_header(&s->frame, h);
        if (searching) {
          const int whole = 4 + s->frame.frame_size;
          if (s->buffered < whole + 4) return 1;
          if (!continues(peek_word(s, whole), h) && !id3v1_at(s, whole)) {
            take(s, nullptr, 1);
            continue;
          }
        }
      }
      s->header = h;
      s->pending_frame_size = s->frame.frame_size;
    }
    return s->buffered < 4 + s->pending_frame_size ? 1 : 0;
  }
}

}  // namespace

void set_reader(unsigned char *start, const unsigned char *end) {
  wordpointer = start;
  bitindex = 0;
  bit_start = start;
  bit_end = end;
}

uint32_t peekbits32() {
  const ptrdiff_t left = bit_end - wordpointer;
  uint64_t w = 0;
  for (int i = 0; i < 5; ++i) w = w << 8 | (i < left ? wordpointer[i] : 0u);
  return uint32_t(w >> (8 - bitindex));
}

long bit_offset() { return long(wordpointer - bit_start) * 8 + bitindex; }

void seek_bits(long offset) {
  const long size = long(bit_end - bit_start);
  if (offset < 0) offset = 0;
  if (offset / 8 >= size) {
    wordpointer = const_cast<unsigned char *>(bit_end);
    bitindex = 0;
    return;
  }
  wordpointer = const_cast<unsigned char *>(bit_start) + offset / 8;
  bitindex = int(offset % 8);
}

int set_pointer(long backstep, MP3State *state) {
  if (backstep > 0 && state->previous_frame_size < 0) {
    char text[64];
    snprintf(text, sizeof(text), "LAYERDEC: Can't step back! %ld!", backstep);
    __Tone_SetError(text);
    return -1;
  }
  // Over the side information already read, and into the back-reference area before the body.
  unsigned char *main_data = wordpointer - backstep;
  if (backstep > 0) {
    const unsigned char *previous = state->frame_buffers[state->buffer_index] + kBackArea;
    std::memmove(main_data, previous + state->previous_frame_size - backstep, size_t(backstep));
  }
  set_reader(main_data, bit_end);
  return 0;
}

unsigned getbits(int n) {
  if (n == 0) return 0;
  const unsigned char *p = wordpointer;
  const ptrdiff_t left = bit_end - p;
  uint32_t w;
  if (left >= 3) {
    w = uint32_t(p[0]) << 16 | p[1] << 8 | p[2];
  } else {
    w = 0;
    for (int i = 0; i < 3; ++i) w = w << 8 | (i < left ? p[i] : 0u);
  }
  w = ((w << bitindex) & 0xFFFFFF) >> (24 - n);
  bitindex += n;
  const int advance = bitindex >> 3;
  bitindex &= 7;
  if (advance >= left) {
    wordpointer += left > 0 ? left : 0;
    if (advance > left) bitindex = 0;
  } else {
    wordpointer += advance;
  }
  return w;
}

unsigned get1bit() { return getbits(1); }

bool decode_header(MP3Frame *f, uint32_t h) {
  if ((h >> 20 & 1) != 0) {
    f->mpeg25 = 0;
    f->lsf = 1 - int(h >> 19 & 1);
  } else {
    f->lsf = 1;
    f->mpeg25 = 1;
  }
  f->layer = 4 - int(h >> 17 & 3);
  const int code = h >> 10 & 3;
  if ((h >> 21) != 0x7FF || (h >> 19 & 3) == 1 || code == 3) {
    __Tone_SetError("LAYERDEC: Corrupted header");
    return false;
  }
  f->sampling_frequency = f->mpeg25 ? 6 + code : code + 3 * f->lsf;
  f->error_protection = 1 - int(h >> 16 & 1);
  f->bitrate_index = h >> 12 & 15;
  f->padding = h >> 9 & 1;
  f->extension = h >> 8 & 1;
  f->mode = h >> 6 & 3;
  f->mode_ext = h >> 4 & 3;
  f->copyright_bit = h >> 3 & 1;
  f->home_bit = h >> 2 & 1;
  f->emphasis = h & 3;
  f->channels = f->mode == 3 ? 1 : 2;
  if (f->bitrate_index == 0) {
    __Tone_SetError("LAYERDEC: Free format not supported.");
    return false;
  }
  if (f->layer == 4) {
    __Tone_SetError("LAYERDEC: Unknown layer type.");
    return false;
  }
  if (f->bitrate_index == 15 || body_size(h) > kMaxBody) {
    __Tone_SetError("LAYERDEC: Corrupted header");
    return false;
  }
  f->frame_size = body_size(h);
  return true;
}

}  // namespace layerdec

using namespace layerdec;

extern "C" {

DECODERHUB_EXPORT int InitMP3(MP3State *state) {
  std::memset(state, 0, sizeof(*state));
  state->previous_frame_size = -1;
  state->frame.channel_select = -1;
  state->synth_offset = 1;
  build_tables();
  return 1;
}

DECODERHUB_EXPORT int decodeMP3(MP3State *state, const unsigned char *in, int in_size, unsigned char *out, int out_size,
                                int *done) {
  if (out_size < kMinOutput) {
    __Tone_SetError("LAYERDEC: Output buffer too small");
    return -1;
  }
  if (in != nullptr && in_size > 0 && !append(state, in, in_size)) {
    __Tone_SetError("Out of memory");
    return -1;
  }
  suite::scoped_lock hold(decode_lock);
  if (state->previous_frame_size < 0 && state->pending_frame_size == 0 && !skip_leading_tag(state)) return 1;
  const int found = find_frame(state);
  if (found != 0) return found;

  take(state, nullptr, 4);
  unsigned char *body = state->frame_buffers[state->buffer_index] + kBackArea;
  state->buffer_index ^= 1;
  take(state, body, state->pending_frame_size);
  set_reader(body, body + state->pending_frame_size);
  *done = 0;
  if (state->frame.error_protection) getbits(16);
  if (state->frame.layer == 1) do_layer1(&state->frame, out, done, state);
  else if (state->frame.layer == 2) do_layer2(&state->frame, out, done, state);
  else do_layer3(&state->frame, out, done, state);
  state->previous_frame_size = state->pending_frame_size;
  state->pending_frame_size = 0;
  return 0;
}

DECODERHUB_EXPORT void ExitMP3(MP3State *state) {
  for (MP3InputBuffer *b = state->oldest; b != nullptr;) {
    MP3InputBuffer *next = b->next;
    std::free(b->data);
    std::free(b);
    b = next;
  }
}

}  // extern "C"
