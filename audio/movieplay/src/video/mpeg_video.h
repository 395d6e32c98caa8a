// The video action: the MPEG-1 video decoder (headers, macroblocks, reconstruction), its thread, the pacing
// against the audio clock or the system clock, and the display through the current filter into a YV12
// overlay on the caller's surface.
#pragma once

#include <SDL.h>
#include <stdint.h>

#include <atomic>

#include "mpeg_action.h"
#include "mpeg_error.h"
#include "video_bits.h"

class MPEGstream;

// One decoded picture: planar YV12 of the coded size (luminance, Cr, Cb) and one quantiser scale per
// macroblock, 0 for intra macroblocks.
struct VideoPicture {
  uint8_t *luma = nullptr;
  uint8_t *cr = nullptr;
  uint8_t *cb = nullptr;
  uint16_t *quant = nullptr;
};

// The inverse DCT of one 8 x 8 block of dequantised coefficients (raster order), in place, each result
// limited to -256..255, by the kernel chosen for this processor; every kernel gives the same results. The
// exact form rounds without limiting. The sparse form handles a block whose only coefficient is the DC one.
void video_idct(int16_t block[64]) noexcept;
void video_idct_portable(int16_t block[64]) noexcept;
void video_idct_sse2(int16_t block[64]) noexcept;  // the two vector kernels: only with the x86 kernels built
void video_idct_avx2(int16_t block[64]) noexcept;
void video_idct_exact(int16_t block[64]) noexcept;
void video_idct_dc(int16_t block[64]) noexcept;

class MPEGvideo : public MPEGerror, public MPEGvideoaction {
 public:
  explicit MPEGvideo(MPEGstream *stream) noexcept;
  MPEGvideo(const MPEGvideo &) = delete;
  MPEGvideo &operator=(const MPEGvideo &) = delete;
  virtual ~MPEGvideo();

  // The play time, read by the control thread while the video thread moves it.
  double Time() override { return shown_time; }
  void Play() override;
  void Stop() override;
  void Rewind() override;
  void ResetSynchro(double time) override;
  void Skip(float seconds) override;
  int GetStatus() override;
  bool GetVideoInfo(MPEG_VideoInfo *info) override;
  bool SetDisplay(SDL_Surface *dst, SDL_mutex *lock, MOVIEPLAY_UpdateCallback callback) override;
  void MoveDisplay(int x, int y) override;
  void ScaleDisplayXY(int w, int h) override;
  void SetDisplayRegion(int x, int y, int w, int h) override;
  void RenderFrame(int frame) override;
  void RenderFinal(SDL_Surface *dst, int x, int y) override;
  MOVIEPLAY_Filter *Filter(MOVIEPLAY_Filter *filter) override;

  // Decodes until the next picture reaches display order (it is then shown unless pictures are being
  // skipped) and paces it; false at the end of the stream.
  bool DecodeNext() noexcept;
  // Seconds per picture, 0 until a sequence header gave a usable rate.
  double FrameTime() const noexcept { return frame_time; }
  int FramesShown() const noexcept { return frame_number; }

  friend int Play_MPEGvideo(void *video);

 private:
  bool read_size() noexcept;
  bool sequence_header() noexcept;
  bool allocate_pictures(int width, int height) noexcept;
  void free_pictures() noexcept;
  bool picture() noexcept;
  bool slice(int vertical) noexcept;
  bool macroblock_blocks(int address, int type, int cbp) noexcept;
  bool block(int component, bool intra, int16_t out[64]) noexcept;
  void motion_vector(int f_code, int &pred_x, int &pred_y) noexcept;
  void predict(int address, int type, int fx, int fy, int bx, int by) noexcept;
  void skipped(int address, int type, int fx, int fy, int bx, int by) noexcept;
  void picture_done() noexcept;
  void reach_display(int index) noexcept;
  void show_pending() noexcept;
  int time_sync() noexcept;
  void display(const VideoPicture &p) noexcept;
  bool make_overlay() noexcept;
  void reset_decoder() noexcept;
  void set_noise_matrix() noexcept;
  void group_header() noexcept;
  void seek_last_group() noexcept;
  bool find_sequence(bool first_only = false) noexcept;
  uint16_t *fill_pixel_noise(const VideoPicture &p) noexcept;

  MPEGstream *stream;
  VideoBits bits;

  // Sequence.
  int source_width = 0, source_height = 0, coded_width = 0, coded_height = 0;
  int mb_width = 0, mb_height = 0;
  int rate_code = 0;
  double picture_rate = 0.0;  // pictures per second, 0 for the reserved codes
  double frame_time = 0.0;
  uint8_t intra_matrix[64];
  uint8_t non_intra_matrix[64];
  // The squared inverse transform of the non-intra matrix (wrapping in 16 bits): the noise a quantiser step
  // leaves at each place of a block, handed to filters that ask for it, per sample, by the display.
  int16_t noise_matrix[64];
  uint16_t *pixel_noise = nullptr;
  size_t pixel_noise_entries = 0;
  uint8_t *picture_memory = nullptr;
  VideoPicture pictures[3];
  bool have_sequence = false;

  // Picture in progress.
  int picture_type = 0;
  int forward_f = 1, backward_f = 1;
  bool forward_full = false, backward_full = false;
  int quant_scale = 1;
  int dc_pred[3] = {1024, 1024, 1024};
  int current = 0;  // picture being decoded
  int forward_ref = 0, backward_ref = 0;
  int references = 0;  // references decoded since the start: P needs one, B two
  bool pending = false;  // the newest reference still waits for display
  std::atomic<bool> ended{false};  // read by GetStatus on the control thread

  // Pacing and counters.
  std::atomic<int> frame_number{0};  // pictures that reached display order
  std::atomic<int> frames_counted{0};
  std::atomic<double> shown_time{0.0};
  int skip_frames = 0;
  double skip_level = 0.0;
  int target_frame = -1;
  bool resync_from_group = false;  // the next group's time code sets the frame counters (after a seek)
  // Minus the time played while stopped; while playing, the system clock at the start minus that time, so
  // that the clock less this is the film's time.
  std::atomic<double> clock_base{0.0};

  // Display.
  SDL_Surface *surface = nullptr;
  SDL_mutex *display_lock = nullptr;
  MOVIEPLAY_UpdateCallback update_callback = nullptr;
  SDL_Rect source_region = {0, 0, 0, 0};
  SDL_Rect display_region = {0, 0, 0, 0};
  SDL_Overlay *overlay = nullptr;
  MOVIEPLAY_Filter *filter = nullptr;
  SDL_mutex *filter_lock = nullptr;

  SDL_Thread *thread = nullptr;
  bool on_thread = false;  // decoding on the video thread, which paces; the control thread does not
};

int Play_MPEGvideo(void *video);
