// The audio action: decodes one MPEG audio elementary stream (layers I to III, MPEG-1 and the lower
// sampling frequencies) on a thread of its own into a ring of PCM slots, one frame per slot, and hands the
// PCM out through Play_MPEGaudio, as SDL's audio callback or to a caller that pulls. Its clock is the
// player's time source.
#pragma once

#include <SDL.h>
#include <stdint.h>

#include <atomic>

#include "mpeg_action.h"
#include "mpeg_audio_tables.h"
#include "mpeg_error.h"
#include "mpeg_ring.h"
#include "mpeg_stream.h"

struct MPEGframeheader;

// The largest frame's PCM: 1152 samples on two channels.
constexpr int kMaxFrameSamples = 1152 * 2;
constexpr int kFrameBufSize = 4096;
constexpr int kBitWindowSize = 8192;

struct Layer3GranuleInfo {
  int short_blocks;
  int part2_3_length;
  int big_values;
  int global_gain;
  int scalefac_compress;
  int window_switching_flag;
  int block_type;
  int mixed_block_flag;
  int table_select[3];
  int subblock_gain[3];
  int region0_count;
  int region1_count;
  int preflag;
  int scalefac_scale;
  int count1table_select;
};

struct Layer3SideInfo {
  int main_data_begin;
  int private_bits;
  struct {
    int scfsi[4];
    Layer3GranuleInfo gr[2];
  } ch[2];
};

struct Layer3ScaleFactors {
  int l[23];
  int s[3][13];
};

// The layer III bit reservoir: the first 4096 bytes hold the data, the rest mirrors the start so a read
// running over the end sees the wrapped bytes. Reads past the buffer give zero bits.
struct Mpegbitwindow {
  int write_pos;
  int read_bit;
  uint8_t buffer[kBitWindowSize + 8];

  void put(uint8_t byte) { buffer[write_pos++ & 4095] = byte; }
  uint32_t peek32() const;
  int getbits(int bits);
  int getbit() { return getbits(1); }
};

class MPEGaudio : public MPEGerror, public MPEGaudioaction {
 public:
  MPEGaudio(MPEGstream *stream, bool owns_device) noexcept;
  virtual ~MPEGaudio();

  bool WantedSpec(SDL_AudioSpec *wanted) noexcept;
  void ActualSpec(const SDL_AudioSpec *actual) noexcept;

  double Time() override;
  void Play() override;
  void Stop() override;
  void Rewind() override;
  void ResetSynchro(double time) override;
  void Skip(float seconds) override;
  int GetStatus() override;
  bool GetAudioInfo(MPEG_AudioInfo *info) override;
  void Volume(int volume) override;

  friend int Decode_MPEGaudio(void *action);
  friend int Play_MPEGaudio(MPEGaudio *audio, Uint8 *stream, int len);

  // The frame loop and the pieces the tests drive directly.
  void initialize() noexcept;
  bool loadheader() noexcept;
  bool run(int frames, double *timestamp = nullptr) noexcept;
  void subbandsynthesis(const float *left, const float *right) noexcept;
  void set_output(int16_t *out) noexcept {
    pcm = out;
    pcm_count = 0;
  }
  int output_count() const noexcept { return pcm_count; }
  int frames_done() const noexcept { return frames_decoded; }

 protected:
  void StartDecoding() noexcept;
  void StopDecoding() noexcept;

 private:
  bool confirmed(const MPEGframeheader &h) noexcept;
  bool fillbuffer(int size) noexcept;
  int getbyte() noexcept;
  int getbit() noexcept { return getbits(1); }
  int getbits8() noexcept { return getbits(8); }
  int getbits(int bits) noexcept;
  void extractlayer1() noexcept;
  void extractlayer2() noexcept;
  void extractlayer3() noexcept;
  void emit_silence() noexcept;
  void mix(Uint8 *dst, const Uint8 *src, int bytes) const noexcept;
  void rebase_window() noexcept;
  void finish_frame(int from) noexcept;

  // Layer III.
  void layer3initialize() noexcept;
  bool layer3getsideinfo() noexcept;
  void layer3getscalefactors(int ch, int gr) noexcept;
  void layer3getscalefactors_2(int ch) noexcept;
  void layer3huffmandecode(int ch, int gr, int out[576]) noexcept;
  void layer3dequantizesample(int ch, int gr, const int in[576], float out[576]) noexcept;
  void layer3fixtostereo(int gr, float xr[2][576]) noexcept;
  void layer3reorderandantialias(int ch, int gr, const float in[576], float out[576]) noexcept;
  void layer3hybrid(int ch, int gr, const float in[576], float out[18][32]) noexcept;

  bool owns_device;
  MPEGstream *stream;
  std::atomic<int> stream_valid{0};  // set last: SDL's callback may be running already
  bool device_stereo = true;
  double bytes_per_second = 0.0;
  int call_count = 0;
  int read_phase = 0;  // 1 when a pull stopped in the middle of a sample
  Uint32 clock_tick = 0;
  std::atomic<bool> decoding{false};
  SDL_Thread *decode_thread = nullptr;
  int last_rate = 0;
  bool frame_ready = false;  // the frame in frame_buf is loaded but not decoded yet
  bool end_of_data = false;  // the last load ran out of data
  bool searching = false;  // bytes were skipped since the last frame
  int layer = 0, protection_bit = 0, bitrate_index = 0, padding_bit = 0, mode_extension = 0, version = 0, mode = 0,
      sampling_frequency = 0;
  bool to_mono = false, to_stereo = false, swap_bytes = false;
  int half_rate = 0;
  std::atomic<int> frames_decoded{0};
  std::atomic<int> frames_played{0};
  int alloc_table = 0, jsbound = 0, sblimit = 0, in_stereo = 0, out_stereo = 0;
  float output_scale = 32768.0f;
  int frame_length = 0;
  int frame_bytes = 0;  // valid bytes in frame_buf
  uint8_t frame_buf[kFrameBufSize + 8];
  Uint32 frame_buf_pos = 0;
  int bit_pos = 0;

  int main_slots = 0;
  int main_start = 0;
  int part2_start = 0;
  float prev_block[2][2][32][18];
  int prev_block_index = 0;
  Layer3SideInfo side_info;
  Layer3ScaleFactors scale_factors[2];
  Mpegbitwindow bit_window;

  float synth_left[2][512];
  float synth_right[2][512];
  int synth_buffer = 0;
  int synth_offset = 15;

  int samples_per_frame = 0;
  int pcm_count = 0;
  int16_t *pcm = nullptr;
  MPEG_ring *ring = nullptr;
  int volume = 128;
};

int Decode_MPEGaudio(void *action);
int Play_MPEGaudio(MPEGaudio *audio, Uint8 *stream, int len);
void Play_MPEGaudioSDL(void *action, Uint8 *stream, int len);
