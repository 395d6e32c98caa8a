// The audio action: construction, output format, control, the decoding thread, the consumer and the
// frame loop with its readers.
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>

#include "frame_header.h"
#include "mp_memory.h"
#include "mpeg_audio.h"

namespace {

constexpr int kRingSlots = 16;
constexpr Uint16 kS16LE = 0x8010, kS16BE = 0x9010;

// The decoding thread runs ahead of playback; a raised priority is best effort.
void raise_priority() {
  const pid_t tid = pid_t(syscall(SYS_gettid));
  (void)setpriority(PRIO_PROCESS, id_t(tid), -2);
}

}  // namespace

MPEGaudio::MPEGaudio(MPEGstream *s, bool device) noexcept : owns_device(device), stream(s) {
  std::memset(frame_buf, 0, sizeof frame_buf);
  bit_window.write_pos = bit_window.read_bit = 0;
  std::memset(bit_window.buffer, 0, sizeof bit_window.buffer);
  initialize();
  stream->set_reader_stop(&stop_request);
  if (!loadheader()) return;
  // The frame just read is the first one played.
  frame_ready = true;
  SDL_AudioSpec wanted{};
  WantedSpec(&wanted);
  samples_per_frame = (layer == 1 ? 384 : layer == 3 && version == 1 ? 576 : 1152) * wanted.channels;
  volume = 128;
  if (owns_device) {
    SDL_AudioSpec actual;
    if (SDL_OpenAudio(&wanted, &actual) == 0) {
      ActualSpec(&actual);
      stream_valid = 1;
    } else {
      SetError(SDL_GetError());
    }
    SDL_PauseAudio(0);
  } else {
    stream_valid = 1;
  }
}

MPEGaudio::~MPEGaudio() {
  StopDecoding();
  Stop();
  if (owns_device) SDL_CloseAudio();
}

bool MPEGaudio::WantedSpec(SDL_AudioSpec *wanted) noexcept {
  if (layer == 0) return false;
  wanted->freq = mpegtab::sampling_hz(version, sampling_frequency);
  wanted->format = kS16LE;
  wanted->channels = out_stereo ? 2 : 1;
  wanted->samples = 4096;
  wanted->callback = Play_MPEGaudioSDL;
  wanted->userdata = this;
  return true;
}

void MPEGaudio::ActualSpec(const SDL_AudioSpec *actual) noexcept {
  if (actual->channels == 1 && out_stereo) to_mono = true;
  if (actual->channels == 2 && !out_stereo) {
    to_stereo = true;
    samples_per_frame *= 2;
  }
  const int rate = mpegtab::sampling_hz(version, sampling_frequency);
  if (actual->freq / 100 == rate / 200) half_rate = 1;
  // Any other format than the two 16-bit ones gets little-endian 16-bit samples anyway.
  if (actual->format == kS16BE) swap_bytes = true;
  device_stereo = actual->channels > 1;
  // The frame already in hand follows the output too.
  to_mono = in_stereo && !device_stereo;
  to_stereo = device_stereo && !in_stereo;
  out_stereo = to_mono ? 0 : in_stereo;
  bytes_per_second = double((actual->format & 0xFF) / 8) * actual->channels * actual->freq;
}

void MPEGaudio::Play() {
  paused = false;
  if (!stream_valid) return;
  StartDecoding();
  playing = true;
}

void MPEGaudio::Stop() {
  if (stream_valid) {
    if (owns_device) SDL_LockAudio();
    playing = false;
    if (owns_device) SDL_UnlockAudio();
  }
  paused = false;
}

void MPEGaudio::Rewind() {
  Stop();
  StopDecoding();
  pcm_count = 0;
  pcm = nullptr;
  frames_decoded = 0;
  frames_played = 0;
  read_phase = 0;
  call_count = 0;
  // The player moves the stream; the frame in hand is stale then, and so are the filterbanks' history and
  // the bit reservoir: they belong to another place of the stream.
  frame_ready = false;
  end_of_data = false;
  searching = false;
  synth_offset = 15;
  synth_buffer = 0;
  std::memset(synth_left, 0, sizeof synth_left);
  std::memset(synth_right, 0, sizeof synth_right);
  layer3initialize();
}

void MPEGaudio::ResetSynchro(double time) {
  play_time = time;
  clock_tick = 0;
}

void MPEGaudio::Skip(float seconds) {
  frame_ready = false;
  while (seconds > 0) {
    const int samples = samples_per_frame, stereo = in_stereo;
    const int rate = mpegtab::sampling_hz(version, sampling_frequency);
    if (!loadheader()) break;
    seconds -= float(samples) / (float(rate) * float(stereo + 1));
  }
}

int MPEGaudio::GetStatus() {
  if (!stream_valid) return -1;
  if (stream->eof() && frames_decoded <= frames_played) return 0;
  return playing ? 1 : 0;
}

double MPEGaudio::Time() {
  if (clock_tick == 0) return play_time;
  return play_time + double(Uint32(SDL_GetTicks() - clock_tick)) / 1000.0;
}

bool MPEGaudio::GetAudioInfo(MPEG_AudioInfo *info) {
  if (layer == 0) return false;  // no frame header was ever found
  if (info != nullptr) {
    info->version = version;
    info->mode = mode;
    info->frequency = mpegtab::sampling_hz(version, sampling_frequency);
    info->layer = layer;
    info->bitrate = mpegtab::bitrate_kbps(version, layer, bitrate_index);
    info->current_frame = frames_played;
  }
  return true;
}

void MPEGaudio::Volume(int v) {
  if (v >= 0 && v <= 100) volume = v * 128 / 100;
}

void MPEGaudio::StartDecoding() noexcept {
  decoding = true;
  // Every slot holds the largest frame, whatever layer or version later frames have.
  if (ring == nullptr) ring = mp_new<MPEG_ring>(uint32_t(kMaxFrameSamples * 2), uint32_t(kRingSlots));
  if (ring != nullptr && decode_thread == nullptr) {
    stop_request = false;
    decode_thread = SDL_CreateThread(Decode_MPEGaudio, this);
    if (decode_thread == nullptr) decoding = false;
  }
}

void MPEGaudio::StopDecoding() noexcept {
  decoding = false;
  if (decode_thread != nullptr) {
    stop_request = true;
    stream->wake_reader();
    if (ring != nullptr) ring->ReleaseThreads();
    SDL_WaitThread(decode_thread, nullptr);
    decode_thread = nullptr;
  }
  mp_delete(ring);
  ring = nullptr;
}

int Decode_MPEGaudio(void *action) {
  MPEGaudio *a = static_cast<MPEGaudio *>(action);
  raise_priority();
  double stamp = -1.0;
  while (a->decoding && !a->stop_request) {
    int16_t *slot = reinterpret_cast<int16_t *>(a->ring->NextWriteBuffer());
    if (slot == nullptr) break;  // the ring was released
    // A damaged frame gives no slot: the same slot takes the next frame.
    bool produced = false;
    while (!produced && !a->stop_request) {
      a->set_output(slot);
      while (a->run(1, &stamp) && a->pcm_count == 0) {
      }
      produced = a->pcm_count > 0;
      if (!produced && a->end_of_data) break;
    }
    if (!produced && !a->end_of_data) break;  // stopped
    // The end of the data commits an empty slot, which tells a waiting consumer the sound has ended.
    a->ring->WriteDone(uint32_t(a->pcm_count * 2), stamp);
    if (!produced) break;
  }
  // A reader may be past its test of `decoding` and about to wait: the ring's end wakes it.
  a->decoding = false;
  a->ring->Finish();
  return 0;
}

namespace {

// Adds 16-bit samples into `dst` at `volume` (0 to 128) with clipping, as SDL_MixAudio does. SDL_MixAudio
// itself takes the format of SDL's audio device, and mixes nothing while the audio subsystem is initialised
// without an open device, so a caller that pulls the sound gets this mix in the decoder's own format. A
// caller may pull any number of bytes: `phase` 1 says `src` starts in the middle of a sample (its first
// byte at src[-1]), and a sample cut at either end is mixed as into silence for the part not in `dst`.
void mix_s16(Uint8 *dst, const Uint8 *src, int bytes, int volume, bool big_endian, int phase) {
  const int lo = big_endian ? 1 : 0, hi = 1 - lo;
  for (int i = -phase; i < bytes; i += 2) {
    auto in_dst = [&](int k) { return i + k >= 0 && i + k < bytes; };
    const int s = int16_t(uint16_t(src[i + lo] | src[i + hi] << 8)) * volume / SDL_MIX_MAXVOLUME;
    const int d_lo = in_dst(lo) ? dst[i + lo] : 0, d_hi = in_dst(hi) ? dst[i + hi] : 0;
    int d = int16_t(uint16_t(d_lo | d_hi << 8)) + s;
    d = d > 32767 ? 32767 : d < -32768 ? -32768 : d;
    if (in_dst(lo)) dst[i + lo] = uint8_t(d);
    if (in_dst(hi)) dst[i + hi] = uint8_t(uint16_t(d) >> 8);
  }
}

}  // namespace

void MPEGaudio::mix(Uint8 *dst, const Uint8 *src, int bytes) const noexcept {
  if (owns_device) SDL_MixAudio(dst, src, Uint32(bytes), volume);
  else mix_s16(dst, src, bytes, volume, swap_bytes, read_phase);
}

int Play_MPEGaudio(MPEGaudio *a, Uint8 *stream, int len) {
  if (a->GetStatus() != 1) return 0;
  const int calls = a->call_count++;
  if (calls == 1) {
    a->clock_tick = SDL_GetTicks();
  } else if (calls >= 2) {
    a->clock_tick = SDL_GetTicks();
    a->play_time = a->play_time + len / a->bytes_per_second;
  }
  int mixed = 0;
  while (len > 0 && !a->stop_request && (a->frames_played < a->frames_decoded || a->decoding)) {
    Uint8 *data = nullptr;
    const int have = int(a->ring->NextReadBuffer(&data));
    if (data == nullptr) break;
    if (have > len) {
      a->mix(stream, data, len);
      mixed += len;
      a->read_phase ^= len & 1;
      a->ring->ReadSome(Uint32(len));
      len = 0;
      break;
    }
    if (have > 0) a->mix(stream, data, have);
    mixed += have;
    len -= have;
    stream += have;
    if (have > 0) ++a->frames_played;
    a->read_phase = 0;  // slots hold whole samples
    a->ring->ReadDone();
    if (have == 0) break;
  }
  return mixed;
}

void Play_MPEGaudioSDL(void *action, Uint8 *stream, int len) {
  (void)Play_MPEGaudio(static_cast<MPEGaudio *>(action), stream, len);
}

void MPEGaudio::initialize() noexcept {
  last_rate = 0;
  device_stereo = true;
  to_mono = to_stereo = swap_bytes = false;
  half_rate = 0;
  output_scale = 32768.0f;
  decode_thread = nullptr;
  ring = nullptr;
  Rewind();
  ResetSynchro(0);
}

bool MPEGaudio::fillbuffer(int size) noexcept {
  bit_pos = 0;
  frame_buf_pos = Uint32(stream->position);
  if (size <= 0) return false;
  if (size > kFrameBufSize) size = kFrameBufSize;
  const int got = stream->copy_data(frame_buf, size);
  if (got < size) end_of_data = true;
  // Bits past the frame read as zero.
  if (got < frame_bytes) std::memset(frame_buf + got, 0, size_t(frame_bytes - got));
  frame_bytes = got;
  return got > 0;
}

int MPEGaudio::getbyte() noexcept {
  const int at = bit_pos >> 3;
  bit_pos += 8;
  return at < kFrameBufSize ? frame_buf[at] : 0;
}

int MPEGaudio::getbits(int bits) noexcept {
  if (bits == 0) return 0;
  const int at = bit_pos >> 3;
  uint32_t word = 0;
  if (at < kFrameBufSize)
    word = uint32_t(frame_buf[at]) << 24 | uint32_t(frame_buf[at + 1]) << 16 | uint32_t(frame_buf[at + 2]) << 8 |
           frame_buf[at + 3];
  word <<= bit_pos & 7;
  bit_pos += bits;
  return int(word >> (32 - bits));
}

namespace {

// Whether `next` may follow a frame of `h` in one stream: same version, layer and rate, and as many channels.
bool continues(const uint8_t *next, const MPEGframeheader &h) {
  MPEGframeheader n;
  if (!parse_frame_header(next, n)) return false;
  return n.version == h.version && n.layer == h.layer && n.sampling_frequency == h.sampling_frequency &&
         (n.mode == 3) == (h.mode == 3);
}

}  // namespace

// After skipped bytes a header (at the reader's place) is taken only when the bytes after its frame start
// one that continues it, or an ID3v1 tag.
bool MPEGaudio::confirmed(const MPEGframeheader &h) noexcept {
  uint8_t next[4];
  if (!stream->peek(h.frame_length, next, 4)) return false;
  return continues(next, h) || (next[0] == 'T' && next[1] == 'A' && next[2] == 'G');
}

bool MPEGaudio::loadheader() noexcept {
  for (;;) {
    // Each place is looked at before its bytes are taken, so a candidate that fails costs one byte and a
    // header right behind junk's last 0xFF is still found.
    uint8_t h[4];
    MPEGframeheader fh;
    for (;;) {
      if (!stream->peek(0, h, 4)) {
        while (stream->copy_byte() >= 0) {
        }
        end_of_data = true;
        return false;
      }
      // Sync: 0xFF, then a byte whose top four bits are set.
      if (h[0] == 0xFF && (h[1] & 0xF0) == 0xF0) {
        const bool parsed = parse_frame_header(h, fh);
        // A stream is refused at a first header it cannot read; later ones are searched past.
        if (!parsed && layer == 0) {
          for (int i = 0; i < 4; ++i) stream->copy_byte();
          return false;
        }
        if (parsed && (!searching || layer == 0 || confirmed(fh))) break;
      }
      if (stream->copy_byte() < 0) {
        end_of_data = true;
        return false;
      }
      searching = true;
    }
    for (int i = 0; i < 4; ++i) stream->copy_byte();
    searching = false;
    protection_bit = fh.protection_bit;
    layer = fh.layer;
    version = fh.version;
    padding_bit = fh.padding_bit;
    sampling_frequency = fh.sampling_frequency;
    bitrate_index = fh.bitrate_index;
    mode_extension = fh.mode_extension;
    mode = fh.mode;

    in_stereo = mode != 3;
    to_mono = in_stereo && !device_stereo;
    to_stereo = device_stereo && !in_stereo;
    out_stereo = to_mono ? 0 : in_stereo;
    const int per_channel = fh.kbps / (in_stereo ? 2 : 1);
    if (layer == 1) {
      sblimit = 32;
    } else if (version == 1) {
      alloc_table = mpegtab::kAllocLsf;
    } else if (per_channel <= 48) {
      alloc_table = sampling_frequency == 2 ? mpegtab::kAllocB2d : mpegtab::kAllocB2c;
    } else if (per_channel <= 80 || sampling_frequency == 1) {
      alloc_table = mpegtab::kAllocB2a;
    } else {
      alloc_table = mpegtab::kAllocB2b;
    }
    if (layer == 2) sblimit = mpegtab::kLayer2Alloc[alloc_table].sblimit;
    jsbound = mode == 3 ? 0 : mode == 1 ? (mode_extension + 1) * 4 : sblimit;
    if (jsbound > sblimit) jsbound = sblimit;
    frame_length = fh.frame_length;
    if (layer == 3) {
      const int side = version == 0 ? (in_stereo ? 32 : 17) : (in_stereo ? 17 : 9);
      main_slots = frame_length - 4 - side - (protection_bit == 0 ? 2 : 0);
      if (main_slots < 0) main_slots = 0;
    }
    if (!fillbuffer(frame_length - 4)) return false;
    if (protection_bit == 0) {
      getbyte();
      getbyte();
    }
    if (fh.rate != last_rate) {
      const bool first = last_rate == 0;
      last_rate = fh.rate;
      // The output keeps the first rate: a frame at another rate is passed over.
      if (!first) continue;
    }
    return true;
  }
}

bool MPEGaudio::run(int frames, double *timestamp) noexcept {
  for (int i = 0; i < frames; ++i) {
    if (frame_ready) {
      frame_ready = false;
    } else if (!loadheader()) {
      return false;
    }
    if (i == 0 && timestamp != nullptr) {
      if (stream->stamp_time == -1.0) *timestamp = -1.0;
      else if (Uint32(stream->stamp_position) <= frame_buf_pos) *timestamp = stream->stamp_time;
    }
    const int before = pcm_count;
    if (layer == 3) extractlayer3();
    else if (layer == 2) extractlayer2();
    else extractlayer1();
    finish_frame(before);
  }
  return true;
}

// Byte order and channel doubling of the frame just decoded.
void MPEGaudio::finish_frame(int from) noexcept {
  int16_t *out = pcm + from;
  const int n = pcm_count - from;
  if (swap_bytes)
    for (int k = 0; k < n; ++k) out[k] = int16_t(uint16_t(out[k]) << 8 | uint16_t(out[k]) >> 8);
  if (to_stereo) {
    for (int k = n - 1; k >= 0; --k) out[2 * k] = out[2 * k + 1] = out[k];
    pcm_count += n;
  }
  if (n != 0) ++frames_decoded;
}

// A frame whose data cannot be decoded plays as silence of its length.
void MPEGaudio::emit_silence() noexcept {
  int n = (layer == 1 ? 384 : layer == 3 && version == 1 ? 576 : 1152) * (out_stereo ? 2 : 1);
  if (half_rate) n /= 2;
  std::memset(pcm + pcm_count, 0, size_t(n) * 2);
  pcm_count += n;
}
