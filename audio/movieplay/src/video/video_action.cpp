// The video action: construction, control, the decoding thread, the pacing against the time source and the
// display of each picture through the filter into the overlay.
#include <algorithm>
#include <cstring>

#include "mp_memory.h"
#include "mpeg_stream.h"
#include "mpeg_video.h"

namespace {

constexpr Uint32 kYV12 = 0x32315659;
constexpr uint32_t kGroupCode = 0x1B8;
constexpr Uint16 kLargestDisplay = 0xFFFF;

double read_sys_clock() { return double(SDL_GetTicks()) / 1000.0; }

}  // namespace

MPEGvideo::MPEGvideo(MPEGstream *s) noexcept : stream(s), bits(s) {
  std::memset(intra_matrix, 0, sizeof intra_matrix);
  std::memset(non_intra_matrix, 16, sizeof non_intra_matrix);
  set_noise_matrix();
  filter_lock = SDL_CreateMutex();
  filter = MOVIEPLAYfilter_null();
  if (filter_lock == nullptr || filter == nullptr) {
    SetError("Out of memory");
    return;
  }
  if (!read_size()) {
    SetError("Not a valid MPEG video stream");
    return;
  }
  // The first sequence header is taken in at once, so that decoding from a seek or from the last group
  // knows the picture size, rate and matrices; the stream goes back to its start, whose packets the marker
  // keeps until then.
  MPEGstream_marker *start = stream->new_marker(0);
  if (start == nullptr) return;
  find_sequence(true);
  stream->seek_marker(start);
  stream->delete_marker(start);
  bits.reset();
}

MPEGvideo::~MPEGvideo() {
  Stop();
  if (overlay != nullptr) SDL_FreeYUVOverlay(overlay);
  if (filter != nullptr && filter->on_destroy != nullptr) filter->on_destroy(filter);
  if (filter_lock != nullptr) SDL_DestroyMutex(filter_lock);
  std::free(pixel_noise);
  free_pictures();
}

// Looks ahead for the first sequence header without consuming the stream.
bool MPEGvideo::read_size() noexcept {
  MPEGstream_marker *marker = stream->new_marker(0);
  if (marker == nullptr) return false;
  uint32_t window = 0;
  bool found = false;
  for (int n = 0; !found; ++n) {
    const int byte = stream->copy_byte();
    if (byte < 0) break;
    window = window << 8 | uint32_t(byte);
    found = n >= 3 && window == 0x1B3;
  }
  uint8_t head[4] = {0, 0, 0, 0};
  if (found && stream->copy_data(head, 4) == 4) {
    source_width = head[0] * 16 + (head[1] >> 4);
    source_height = (head[1] & 15) * 256 + head[2];
  } else {
    found = false;
  }
  stream->seek_marker(marker);
  stream->delete_marker(marker);
  source_region = SDL_Rect{0, 0, Uint16(source_width), Uint16(source_height)};
  return found && source_width > 0 && source_height > 0;
}

void MPEGvideo::Play() {
  paused = false;
  if (ErrorText() != nullptr) return;
  if (playing) Stop();
  playing = true;
  stop_request = false;
  thread = SDL_CreateThread(Play_MPEGvideo, this);
  if (thread == nullptr) playing = false;
}

void MPEGvideo::Stop() {
  if (thread != nullptr) {
    stop_request = true;
    SDL_WaitThread(thread, nullptr);
    thread = nullptr;
    // Decoding on the control thread (rendering, skipping) must not see the old request.
    stop_request = false;
  }
  playing = false;
  paused = false;
}

void MPEGvideo::Rewind() {
  Stop();
  reset_decoder();
  frame_number = frames_counted = 0;
  skip_frames = 0;
  skip_level = 0.0;
  play_time = 0.0;
  shown_time = 0.0;
  clock_base = 0.0;
}

// After a seek: the clock restarts at the time, and the first group's time code numbers the pictures.
void MPEGvideo::ResetSynchro(double time) {
  target_frame = -1;
  clock_base = -time;
  play_time = time;
  shown_time = time;
  if (time <= 0) return;
  frame_number = 0;
  resync_from_group = true;
  frames_counted = frame_time > 0 ? int(time / frame_time) : 0;
}

void MPEGvideo::Skip(float seconds) {
  if (frame_time <= 0.0) return;
  target_frame = frames_counted + int(seconds / frame_time);
  while (frames_counted < target_frame && DecodeNext()) {
  }
  target_frame = -1;
  ResetSynchro(0);
}

int MPEGvideo::GetStatus() {
  if (ErrorText() != nullptr) return -1;
  if (thread == nullptr) return 0;
  return playing && !ended ? 1 : 0;
}

bool MPEGvideo::GetVideoInfo(MPEG_VideoInfo *info) {
  if (info != nullptr) {
    SDL_mutexP(filter_lock);
    info->width = source_width;
    info->height = source_height;
    SDL_mutexV(filter_lock);
    info->shown_frame = frame_number;
    const double base = clock_base.load();
    const double elapsed = playing ? read_sys_clock() - base : -base;
    info->measured_fps = elapsed > 0 ? frames_counted / elapsed : 0.0;
  }
  return ErrorText() == nullptr;
}

// Under the filter lock: the display of a picture holds it, so the overlay it uses is never freed under it.
bool MPEGvideo::make_overlay() noexcept {
  if (overlay != nullptr) SDL_FreeYUVOverlay(overlay);
  overlay = nullptr;
  if (surface == nullptr || source_region.w == 0 || source_region.h == 0) return false;
  overlay = SDL_CreateYUVOverlay(source_region.w, source_region.h, kYV12, surface);
  return overlay != nullptr;
}

bool MPEGvideo::SetDisplay(SDL_Surface *dst, SDL_mutex *lock, MOVIEPLAY_UpdateCallback callback) {
  if (ErrorText() != nullptr) return false;
  SDL_mutexP(filter_lock);
  surface = dst;
  display_lock = lock;
  update_callback = callback;
  if (dst != nullptr && (display_region.w == 0 || display_region.h == 0)) {
    display_region.w = Uint16(dst->w);
    display_region.h = Uint16(dst->h);
  }
  const bool made = make_overlay();
  SDL_mutexV(filter_lock);
  return made;
}

void MPEGvideo::MoveDisplay(int x, int y) {
  SDL_mutexP(filter_lock);
  display_region.x = Sint16(x);
  display_region.y = Sint16(y);
  SDL_mutexV(filter_lock);
}

// The region's sizes are 16-bit: a larger size is held as the largest display, never wrapped.
void MPEGvideo::ScaleDisplayXY(int w, int h) {
  const auto fit = [](int size) { return Uint16(std::clamp(size, 0, int(kLargestDisplay))); };
  SDL_mutexP(filter_lock);
  display_region.w = fit(w);
  display_region.h = fit(h);
  SDL_mutexV(filter_lock);
}

// The region is clipped to the picture, so that a filter never reads outside it.
void MPEGvideo::SetDisplayRegion(int x, int y, int w, int h) {
  SDL_mutexP(filter_lock);
  x = x < 0 ? 0 : x > source_width ? source_width : x;
  y = y < 0 ? 0 : y > source_height ? source_height : y;
  w = w < 0 ? 0 : w > source_width - x ? source_width - x : w;
  h = h < 0 ? 0 : h > source_height - y ? source_height - y : h;
  source_region = SDL_Rect{Sint16(x), Sint16(y), Uint16(w), Uint16(h)};
  if (overlay != nullptr) make_overlay();
  SDL_mutexV(filter_lock);
}

void MPEGvideo::RenderFrame(int frame) {
  if (frame < frame_number) {
    stream->rewind_stream();
    stream->next_packet(true, true);
    Rewind();
  }
  target_frame = frame;
  // The picture that reaches the target number is shown, those before it are not.
  while (frame_number <= frame && DecodeNext()) {
  }
  target_frame = -1;
  // Playing on shows the pictures that follow, rather than dropping the next one as part of the jump.
  skip_frames = 0;
}

// Moves the stream to the last group of pictures in what is left of it, or back to its start when none is
// left, so that only that group is decoded to reach the last picture.
void MPEGvideo::seek_last_group() noexcept {
  MPEGstream_marker *last = nullptr;
  uint32_t window = 0;
  for (int n = 0;; ++n) {
    const int byte = stream->copy_byte();
    if (byte < 0) break;
    window = window << 8 | uint32_t(byte);
    if (n < 3 || window != kGroupCode) continue;
    // A start code split over two packets gets no marker; the group before it stays the last one found.
    MPEGstream_marker *marker = stream->new_marker(-4);
    if (marker == nullptr) continue;
    stream->delete_marker(last);
    last = marker;
    stream->garbage_collect();
  }
  const bool found = last != nullptr && stream->seek_marker(last);
  stream->delete_marker(last);
  if (!found) {
    stream->rewind_stream();
    stream->next_packet(true, true);
    frame_number = frames_counted = 0;
  }
  reset_decoder();
}

void MPEGvideo::RenderFinal(SDL_Surface *dst, int x, int y) {
  Stop();
  SDL_Surface *old_surface = surface;
  const Sint16 old_x = display_region.x, old_y = display_region.y;
  SetDisplay(dst, display_lock, update_callback);
  MoveDisplay(x, y);
  // The last group can be decoded on its own once the sequence header before it is known.
  if (!ended && find_sequence()) {
    seek_last_group();
    // The pictures before that group were not counted: its time code numbers them.
    resync_from_group = true;
    // Everything left is decoded without being shown; then the last reference, the film's last picture.
    RenderFrame(0x7FFFFFFF);
    stream->garbage_collect();
  }
  if (references > 0) display(pictures[backward_ref]);
  SetDisplay(old_surface, display_lock, update_callback);
  MoveDisplay(old_x, old_y);
}

MOVIEPLAY_Filter *MPEGvideo::Filter(MOVIEPLAY_Filter *f) {
  if (f == nullptr) return nullptr;
  SDL_mutexP(filter_lock);
  MOVIEPLAY_Filter *old = filter;
  filter = f;
  SDL_mutexV(filter_lock);
  return old;
}

// A picture in display order: shown unless skipped, then paced.
void MPEGvideo::reach_display(int index) noexcept {
  const bool show = target_frame >= 0 ? frames_counted == target_frame : skip_frames == 0;
  if (show) display(pictures[index]);
  ++frame_number;
  ++frames_counted;
  skip_frames = time_sync();
}

int MPEGvideo::time_sync() noexcept {
  play_time += frame_time;
  shown_time = play_time;
  if (target_frame >= 0) return frames_counted == target_frame ? 0 : 1;
  if (skip_frames > 0) return skip_frames - 1;
  if (frame_time <= 0.0 || !on_thread) return skip_frames;
  const double reference = time_source != nullptr ? time_source->Time() : read_sys_clock() - clock_base.load();
  const double lag = reference - play_time;
  if (lag < -0.01) {
    skip_level = 0;
    // Slept in short steps, so that a stop request is seen soon.
    for (Uint32 wait = Uint32((-lag - 0.01) * 1000); wait > 0 && !stop_request;) {
      const Uint32 step = wait < 10 ? wait : 10;
      SDL_Delay(step);
      wait -= step;
    }
    return skip_frames;
  }
  if (lag < 2 * frame_time) {
    if (skip_level > 0) skip_level /= 2;
    return skip_frames;
  }
  if (lag < 4 * frame_time) {
    if (skip_level > 0) skip_level -= 1.0;
    return int(skip_level * 0.5) + 1;
  }
  skip_level += 1.0;
  if (skip_level > 4.0) {
    skip_level = 4.0;
    return 4;
  }
  return int(skip_level + 0.9);
}

// The noise of each luminance sample of the picture: its macroblock's quantiser scale times the noise of its
// place in the block, in 1/256. The buffer is kept from picture to picture; null when it cannot be made.
uint16_t *MPEGvideo::fill_pixel_noise(const VideoPicture &p) noexcept {
  const size_t samples = size_t(coded_width) * size_t(coded_height);
  const size_t entries = samples * 12 / 8;
  if (entries != pixel_noise_entries) {
    std::free(pixel_noise);
    pixel_noise = static_cast<uint16_t *>(std::calloc(entries, sizeof(uint16_t)));
    pixel_noise_entries = pixel_noise != nullptr ? entries : 0;
    if (pixel_noise == nullptr) return nullptr;
  }
  for (int i = 0; i < coded_height; ++i) {
    const uint16_t *quant = p.quant + (i >> 4) * mb_width;
    uint16_t *row = pixel_noise + size_t(i) * size_t(coded_width);
    for (int j = 0; j < coded_width; ++j)
      row[j] = uint16_t((uint32_t(quant[j >> 4]) * uint32_t(int32_t(noise_matrix[(j & 7) * 8 + (i & 7)]))) >> 8);
  }
  return pixel_noise;
}

void MPEGvideo::display(const VideoPicture &p) noexcept {
  SDL_mutexP(filter_lock);
  // A sequence of another size leaves a region that no longer fits: it becomes the whole new picture.
  if (source_region.x + source_region.w > source_width || source_region.y + source_region.h > source_height)
    source_region = SDL_Rect{0, 0, Uint16(source_width), Uint16(source_height)};
  if (overlay != nullptr && (overlay->w != source_region.w || overlay->h != source_region.h)) make_overlay();
  if (overlay == nullptr || SDL_LockYUVOverlay(overlay) != 0) {
    SDL_mutexV(filter_lock);
    return;
  }
  MOVIEPLAY_FrameInfo info = {nullptr, nullptr};
  if (filter->info_flags & MOVIEPLAY_INFO_MACROBLOCK) info.macroblock_quant = p.quant;
  if (filter->info_flags & MOVIEPLAY_INFO_PIXEL) info.pixel_noise = fill_pixel_noise(p);
  Uint16 pitches[3] = {Uint16(coded_width), Uint16(coded_width / 2), Uint16(coded_width / 2)};
  Uint8 *planes[3] = {p.luma, p.cr, p.cb};
  SDL_Overlay source;
  std::memset(&source, 0, sizeof source);
  source.format = kYV12;
  source.w = coded_width;
  source.h = coded_height;
  source.planes = 3;
  source.pitches = pitches;
  source.pixels = planes;
  SDL_Rect region = source_region;
  filter->on_frame(overlay, &source, &region, &info, filter->private_data);
  SDL_mutex *const caller_lock = display_lock;
  if (caller_lock != nullptr) SDL_mutexP(caller_lock);
  SDL_Rect where = display_region;
  SDL_DisplayYUVOverlay(overlay, &where);
  if (update_callback != nullptr)
    update_callback(surface, display_region.x, display_region.y, display_region.w, display_region.h);
  SDL_UnlockYUVOverlay(overlay);
  SDL_mutexV(filter_lock);
  if (caller_lock != nullptr) SDL_mutexV(caller_lock);
}

int Play_MPEGvideo(void *object) {
  MPEGvideo *v = static_cast<MPEGvideo *>(object);
  v->clock_base = v->clock_base.load() + read_sys_clock();
  v->on_thread = true;
  while (v->playing && !v->stop_request) {
    if (!v->DecodeNext() || v->stop_request) break;
  }
  v->on_thread = false;
  v->playing = false;
  v->clock_base = v->clock_base.load() - read_sys_clock();
  return 0;
}
