// The MPEG-1 video decoder: sequence, group, picture and slice headers, macroblocks with their motion
// vectors and coded blocks, and the reconstruction of each macroblock from its references.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "mpeg_video.h"
#include "mpeg_video_tables.h"

namespace {

constexpr uint32_t kPictureCode = 0x100, kUserData = 0x1B2, kSequenceCode = 0x1B3, kExtension = 0x1B5,
                   kSequenceEnd = 0x1B7, kGroupCode = 0x1B8, kSliceLast = 0x1AF;
constexpr int kPictureI = 1, kPictureP = 2, kPictureB = 3, kPictureD = 4;

// Sizes up to 4095 fit the 12-bit fields; the pictures of one sequence take this many bytes at most.
constexpr int kMaxDimension = 4095;

uint8_t clamp255(int v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

// Fills a w x h block of predicted samples from plane (pw x ph, pitch pw) at the sample position (x, y) in
// half samples; positions outside the plane read its nearest edge sample.
void predict_block(int *out, int w, int h, const uint8_t *plane, int pw, int ph, int hx, int hy) {
  const int x0 = hx >> 1, y0 = hy >> 1, fx = hx & 1, fy = hy & 1;
  const bool inside = x0 >= 0 && y0 >= 0 && x0 + w + fx <= pw && y0 + h + fy <= ph;
  auto at = [&](int x, int y) -> int {
    if (!inside) {
      x = std::clamp(x, 0, pw - 1);
      y = std::clamp(y, 0, ph - 1);
    }
    return plane[y * pw + x];
  };
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) {
      const int x = x0 + i, y = y0 + j;
      int v;
      if (fx == 0 && fy == 0) v = at(x, y);
      else if (fy == 0) v = (at(x, y) + at(x + 1, y) + 1) >> 1;
      else if (fx == 0) v = (at(x, y) + at(x, y + 1) + 1) >> 1;
      else v = (at(x, y) + at(x + 1, y) + at(x, y + 1) + at(x + 1, y + 1) + 2) >> 2;
      out[j * w + i] = v;
    }
}

}  // namespace

void MPEGvideo::free_pictures() noexcept {
  std::free(picture_memory);
  picture_memory = nullptr;
  for (VideoPicture &p : pictures) p = VideoPicture{};
  coded_width = coded_height = mb_width = mb_height = 0;
}

bool MPEGvideo::allocate_pictures(int width, int height) noexcept {
  const int cw = (width + 15) & ~15, ch = (height + 15) & ~15;
  if (cw == coded_width && ch == coded_height && picture_memory != nullptr) return true;
  free_pictures();
  const size_t luma = size_t(cw) * size_t(ch), mbs = luma / 256;
  const size_t one = luma + luma / 2 + mbs * sizeof(uint16_t);
  picture_memory = static_cast<uint8_t *>(std::malloc(one * 3));
  if (picture_memory == nullptr) return false;
  for (int i = 0; i < 3; ++i) {
    uint8_t *base = picture_memory + one * size_t(i);
    pictures[i].luma = base;
    pictures[i].cr = base + luma;
    pictures[i].cb = base + luma + luma / 4;
    pictures[i].quant = reinterpret_cast<uint16_t *>(base + luma + luma / 2);
    // A reference that was never decoded is mid grey: damaged streams predict from something defined.
    std::memset(base, 128, luma + luma / 2);
    std::memset(pictures[i].quant, 0, mbs * sizeof(uint16_t));
  }
  coded_width = cw;
  coded_height = ch;
  mb_width = cw / 16;
  mb_height = ch / 16;
  return true;
}

// The header after its start code. A later header of another size gets new pictures; the references of
// the old size are gone then.
bool MPEGvideo::sequence_header() noexcept {
  const int width = int(bits.get(12)), height = int(bits.get(12));
  bits.skip(4);  // pel aspect ratio
  rate_code = int(bits.get(4));
  bits.skip(18 + 1 + 10 + 1);  // bit rate, marker, VBV buffer size, constrained parameters
  if (bits.get1())
    for (int i = 0; i < 64; ++i) intra_matrix[mpegtab::kZigzag[i]] = uint8_t(bits.get(8));
  else std::memcpy(intra_matrix, mpegtab::kDefaultIntraMatrix, 64);
  if (bits.get1())
    for (int i = 0; i < 64; ++i) non_intra_matrix[mpegtab::kZigzag[i]] = uint8_t(bits.get(8));
  else std::memset(non_intra_matrix, 16, 64);
  // A zero weight would make every coefficient of its position vanish; it is not a valid matrix entry.
  for (int i = 0; i < 64; ++i) {
    if (intra_matrix[i] == 0) intra_matrix[i] = 1;
    if (non_intra_matrix[i] == 0) non_intra_matrix[i] = 1;
  }
  set_noise_matrix();
  // A damaged header leaves the pictures after it undecoded until a good one comes.
  if (bits.exhausted() || width == 0 || height == 0 || width > kMaxDimension || height > kMaxDimension) return false;
  // Codes 9-15 are reserved: no rate, so no pacing by the picture clock.
  picture_rate = rate_code < 16 ? mpegtab::kPictureRate[rate_code] : 0.0;
  frame_time = picture_rate > 0.0 ? 1.0 / picture_rate : 0.0;
  const int old_w = coded_width, old_h = coded_height;
  // The last reference of the old size is shown before its picture goes.
  if (pending && (((width + 15) & ~15) != old_w || ((height + 15) & ~15) != old_h)) {
    pending = false;
    reach_display(backward_ref);
  }
  if (!allocate_pictures(width, height)) {
    SetError("Out of memory");
    return false;
  }
  if (coded_width != old_w || coded_height != old_h) {
    references = 0;
    pending = false;
  }
  // A region that showed the whole picture, or no longer fits, shows the whole new one.
  SDL_mutexP(filter_lock);
  const bool whole = source_region.x == 0 && source_region.y == 0 && source_region.w == source_width &&
                     source_region.h == source_height;
  source_width = width;
  source_height = height;
  if (whole || source_region.x + source_region.w > width || source_region.y + source_region.h > height)
    source_region = SDL_Rect{0, 0, Uint16(width), Uint16(height)};
  SDL_mutexV(filter_lock);
  have_sequence = true;
  return true;
}

void MPEGvideo::set_noise_matrix() noexcept {
  for (int i = 0; i < 64; ++i) noise_matrix[i] = int16_t(non_intra_matrix[i]);
  video_idct_exact(noise_matrix);
  for (int16_t &v : noise_matrix) v = int16_t(int32_t(v) * v);
}

void MPEGvideo::motion_vector(int f_code, int &pred_x, int &pred_y) noexcept {
  const int r_size = f_code - 1, f = 1 << r_size;
  int *pred[2] = {&pred_x, &pred_y};
  for (int *p : pred) {
    const mpegtab::VlcHit hit = mpegtab::vlc_lookup(mpegtab::kMotionCode, bits.peek32());
    bits.skip(hit.length == 0 ? 1 : hit.length);
    const int code = hit.length == 0 ? 0 : hit.value;
    int delta = code;
    if (f != 1 && code != 0) {
      const int r = int(bits.get(r_size));
      delta = (std::abs(code) - 1) * f + r + 1;
      if (code < 0) delta = -delta;
    }
    // The predictor is kept in the vector's own unit; full-sample vectors are doubled when used.
    int v = *p + delta;
    if (v > 16 * f - 1) v -= 32 * f;
    else if (v < -16 * f) v += 32 * f;
    *p = v;
  }
}

bool MPEGvideo::block(int component, bool intra, int16_t out[64]) noexcept {
  std::memset(out, 0, 64 * sizeof(int16_t));
  int i = 0;
  bool only_dc = true;
  const uint8_t *matrix = intra ? intra_matrix : non_intra_matrix;
  if (intra) {
    const mpegtab::VlcTable &t = component == 0 ? mpegtab::kDcSizeLuma : mpegtab::kDcSizeChroma;
    const mpegtab::VlcHit hit = mpegtab::vlc_lookup(t, bits.peek32());
    if (hit.length == 0) return false;
    bits.skip(hit.length);
    const int size = hit.value;
    int diff = 0;
    if (size > 0) {
      diff = int(bits.get(size));
      if ((diff & (1 << (size - 1))) == 0) diff -= (1 << size) - 1;
    }
    int &pred = dc_pred[component];
    pred = std::clamp(pred + diff * 8, 0, 2047);
    out[0] = int16_t(pred);
    i = 1;
  }
  bool first = !intra;
  for (;;) {
    const mpegtab::VlcHit hit = mpegtab::vlc_lookup(first ? mpegtab::kCoeffFirst : mpegtab::kCoeffNext, bits.peek32());
    if (hit.length == 0) return false;
    bits.skip(hit.length);
    first = false;
    if (hit.value == mpegtab::kCoeffEnd) break;
    int run, level;
    if (hit.value == mpegtab::kCoeffEscape) {
      run = int(bits.get(6));
      level = int(bits.get(8));
      if (level == 0) level = int(bits.get(8));
      else if (level == 128) level = int(bits.get(8)) - 256;
      else if (level > 128) level -= 256;
    } else {
      run = hit.value >> 6;
      level = hit.value & 63;
      if (bits.get1()) level = -level;
    }
    i += run;
    if (i > 63 || bits.exhausted()) return false;
    const int pos = mpegtab::kZigzag[i];
    int v = intra ? (2 * level * quant_scale * matrix[pos]) / 16
                  : ((2 * level + (level > 0 ? 1 : -1)) * quant_scale * matrix[pos]) / 16;
    if ((v & 1) == 0 && v != 0) v -= v > 0 ? 1 : -1;
    out[pos] = int16_t(std::clamp(v, -2048, 2047));
    if (pos != 0) only_dc = false;
    ++i;
  }
  if (only_dc) video_idct_dc(out);
  else video_idct(out);
  return true;
}

// The prediction of one macroblock into the current picture: forward, backward or their average.
void MPEGvideo::predict(int address, int type, int fx, int fy, int bx, int by) noexcept {
  VideoPicture &cur = pictures[current];
  const VideoPicture &fwd = pictures[forward_ref], &bwd = pictures[backward_ref];
  const int mx = address % mb_width, my = address / mb_width;
  const bool use_f = (type & mpegtab::kMbForward) != 0, use_b = (type & mpegtab::kMbBackward) != 0;
  const int cw = coded_width / 2, ch = coded_height / 2;
  int a[256], b[256];
  struct Plane {
    uint8_t *dst;
    const uint8_t *f, *b;
    int size, pw, ph, x, y;
    bool chroma;
  } planes[3] = {
      {cur.luma, fwd.luma, bwd.luma, 16, coded_width, coded_height, mx * 16, my * 16, false},
      {cur.cr, fwd.cr, bwd.cr, 8, cw, ch, mx * 8, my * 8, true},
      {cur.cb, fwd.cb, bwd.cb, 8, cw, ch, mx * 8, my * 8, true},
  };
  for (const Plane &p : planes) {
    // Chrominance vectors are half the luminance ones, truncated toward zero, in chrominance half samples.
    auto pos = [&](int vx, int vy, int &hx, int &hy) {
      if (p.chroma) {
        vx /= 2;
        vy /= 2;
      }
      hx = p.x * 2 + vx;
      hy = p.y * 2 + vy;
    };
    int hx, hy;
    if (use_f) {
      pos(fx, fy, hx, hy);
      predict_block(a, p.size, p.size, p.f, p.pw, p.ph, hx, hy);
    }
    if (use_b) {
      pos(bx, by, hx, hy);
      predict_block(use_f ? b : a, p.size, p.size, p.b, p.pw, p.ph, hx, hy);
    }
    for (int j = 0; j < p.size; ++j)
      for (int i = 0; i < p.size; ++i) {
        const int k = j * p.size + i;
        p.dst[(p.y + j) * p.pw + p.x + i] = uint8_t(use_f && use_b ? (a[k] + b[k] + 1) >> 1 : a[k]);
      }
  }
}

// Adds the coded blocks of the macroblock to its prediction, or writes them for an intra macroblock.
bool MPEGvideo::macroblock_blocks(int address, int type, int cbp) noexcept {
  VideoPicture &cur = pictures[current];
  const bool intra = (type & mpegtab::kMbIntra) != 0;
  const int mx = address % mb_width, my = address / mb_width;
  int16_t coeff[64];
  for (int n = 0; n < 6; ++n) {
    if ((cbp & (32 >> n)) == 0) continue;
    const int component = n < 4 ? 0 : n == 4 ? 1 : 2;
    if (!block(component, intra, coeff)) return false;
    uint8_t *plane;
    int pitch, x, y;
    if (n < 4) {
      plane = cur.luma;
      pitch = coded_width;
      x = mx * 16 + (n & 1) * 8;
      y = my * 16 + (n >> 1) * 8;
    } else {
      plane = n == 4 ? cur.cb : cur.cr;
      pitch = coded_width / 2;
      x = mx * 8;
      y = my * 8;
    }
    for (int j = 0; j < 8; ++j) {
      uint8_t *row = plane + (y + j) * pitch + x;
      for (int i = 0; i < 8; ++i) row[i] = clamp255((intra ? 0 : row[i]) + coeff[8 * j + i]);
    }
  }
  return true;
}

void MPEGvideo::skipped(int address, int type, int fx, int fy, int bx, int by) noexcept {
  pictures[current].quant[address] = uint16_t(quant_scale);
  if (picture_type == kPictureP) predict(address, mpegtab::kMbForward, 0, 0, 0, 0);
  else predict(address, type, fx, fy, bx, by);
}

// The slice after its start code; false when it was damaged (the rest of it is dropped).
bool MPEGvideo::slice(int vertical) noexcept {
  const int mb_count = mb_width * mb_height;
  quant_scale = std::max(1, int(bits.get(5)));
  while (bits.get1()) bits.skip(8);  // extra information
  dc_pred[0] = dc_pred[1] = dc_pred[2] = 1024;
  int pfx = 0, pfy = 0, pbx = 0, pby = 0;  // motion vector predictors
  int fx = 0, fy = 0, bx = 0, by = 0;  // the last macroblock's vectors in half samples
  int last_type = 0;
  int address = (vertical - 1) * mb_width - 1;
  bool first = true;
  while (bits.peek(23) != 0) {
    int increment = 0;
    for (;;) {
      const mpegtab::VlcHit hit = mpegtab::vlc_lookup(mpegtab::kMbAddrInc, bits.peek32());
      if (hit.length == 0 || bits.exhausted()) return false;
      bits.skip(hit.length);
      if (hit.value == mpegtab::kMbStuffing) continue;
      if (hit.value == mpegtab::kMbEscape) {
        increment += 33;
        continue;
      }
      increment += hit.value;
      break;
    }
    if (address + increment >= mb_count) return false;
    if (!first && increment > 1) {
      // Skipping is for predicted pictures; a skipped B macroblock repeats the last one, never an intra one.
      if (picture_type == kPictureI) return false;
      if (picture_type == kPictureB && (last_type & mpegtab::kMbIntra)) return false;
      dc_pred[0] = dc_pred[1] = dc_pred[2] = 1024;
      if (picture_type == kPictureP) pfx = pfy = 0;
      for (int a = address + 1; a < address + increment; ++a) skipped(a, last_type, fx, fy, bx, by);
    }
    address += increment;
    first = false;

    const mpegtab::VlcTable &types = picture_type == kPictureI   ? mpegtab::kMbTypeI
                                     : picture_type == kPictureP ? mpegtab::kMbTypeP
                                     : picture_type == kPictureB ? mpegtab::kMbTypeB
                                                                 : mpegtab::kMbTypeD;
    const mpegtab::VlcHit hit = mpegtab::vlc_lookup(types, bits.peek32());
    if (hit.length == 0) return false;
    bits.skip(hit.length);
    const int type = hit.value;
    if (type & mpegtab::kMbQuant) quant_scale = std::max(1, int(bits.get(5)));
    const bool intra = (type & mpegtab::kMbIntra) != 0;
    if (intra) {
      pfx = pfy = pbx = pby = 0;
    } else {
      dc_pred[0] = dc_pred[1] = dc_pred[2] = 1024;
      if (type & mpegtab::kMbForward) {
        motion_vector(forward_f, pfx, pfy);
      } else if (picture_type == kPictureP) {
        pfx = pfy = 0;
      }
      if (type & mpegtab::kMbBackward) motion_vector(backward_f, pbx, pby);
      fx = forward_full ? pfx * 2 : pfx;
      fy = forward_full ? pfy * 2 : pfy;
      bx = backward_full ? pbx * 2 : pbx;
      by = backward_full ? pby * 2 : pby;
    }
    int cbp = intra ? 63 : 0;
    if (type & mpegtab::kMbPattern) {
      const mpegtab::VlcHit c = mpegtab::vlc_lookup(mpegtab::kCodedBlockPattern, bits.peek32());
      if (c.length == 0) return false;
      bits.skip(c.length);
      cbp = c.value;
    }
    pictures[current].quant[address] = uint16_t(intra ? 0 : quant_scale);
    if (!intra) {
      // A P macroblock without forward motion predicts from the reference with a zero vector.
      const int t = picture_type == kPictureP ? mpegtab::kMbForward : type;
      predict(address, t, (type & mpegtab::kMbForward) ? fx : 0, (type & mpegtab::kMbForward) ? fy : 0, bx, by);
    }
    if (!macroblock_blocks(address, type, cbp)) return false;
    last_type = type;
    if (bits.exhausted()) return false;
  }
  return true;
}

// The picture after its start code: header, then its slices up to the next start code of another kind.
bool MPEGvideo::picture() noexcept {
  bits.skip(10);  // temporal reference
  picture_type = int(bits.get(3));
  bits.skip(16);  // VBV delay
  if (picture_type < kPictureI || picture_type > kPictureD) return false;
  if (picture_type == kPictureD) {
    // D pictures are not played: the film ends with the pictures decoded before.
    SetError("ERROR:  MPEG-1 Streams with D-frames are not supported\n");
    ended = true;
    return false;
  }
  if (picture_type == kPictureP || picture_type == kPictureB) {
    forward_full = bits.get1();
    forward_f = int(bits.get(3));
    if (forward_f == 0) return false;
  }
  if (picture_type == kPictureB) {
    backward_full = bits.get1();
    backward_f = int(bits.get(3));
    if (backward_f == 0) return false;
  }
  while (bits.get1()) bits.skip(8);
  // A P picture needs one decoded reference, a B picture two; without them it is dropped.
  const bool reference = picture_type != kPictureB;
  bool usable = picture_type == kPictureI || (picture_type == kPictureP ? references >= 1 : references >= 2);
  // A picture the pacing skips, B only, is not decoded at all.
  if (!reference && skip_frames > 0 && target_frame < 0) usable = false;
  if (usable && reference) {
    // Before the references move on, the newest one reaches display order; the new reference goes over
    // a picture that is no longer needed, and the newest becomes the forward reference.
    show_pending();
    forward_ref = backward_ref;
    current = (backward_ref + 1) % 3;
  } else if (usable) {
    current = 3 - forward_ref - backward_ref;
  }
  for (;;) {
    if (!bits.next_start_code()) break;
    const uint32_t code = bits.peek32();
    if (code == kExtension || code == kUserData) {
      bits.skip(32);
      continue;
    }
    if (code < kPictureCode + 1 || code > kSliceLast) break;
    bits.skip(32);
    if (usable) slice(int(code & 0xFF));
  }
  if (!usable) return true;
  if (reference) {
    backward_ref = current;
    ++references;
    pending = true;
  } else {
    reach_display(current);
  }
  return true;
}

// The header after its start code. After a seek its time code says which picture of the film comes next.
void MPEGvideo::group_header() noexcept {
  const uint32_t code = bits.get(25);  // drop frame, hours, minutes, marker, seconds, pictures
  if (!resync_from_group || bits.exhausted()) return;
  resync_from_group = false;
  const double hours = (code >> 19) & 31, minutes = (code >> 13) & 63, seconds = (code >> 6) & 63;
  const int count = int(hours * 3600 * picture_rate + minutes * 60 * picture_rate + seconds * picture_rate +
                        double(code & 63));
  frame_number = count;
  frames_counted = count;
}

// Reads on to the first good sequence header, unless one is known, or only to the first one; false when
// none was taken.
bool MPEGvideo::find_sequence(bool first_only) noexcept {
  while (!have_sequence && bits.next_start_code()) {
    if (bits.get(32) != kSequenceCode) continue;
    have_sequence = sequence_header();
    if (first_only) break;
  }
  return have_sequence;
}

void MPEGvideo::reset_decoder() noexcept {
  bits.reset();
  resync_from_group = false;
  references = 0;
  pending = false;
  ended = false;
  forward_ref = backward_ref = current = 0;
}

// The newest reference, held back for the next one, reaches display order now.
void MPEGvideo::show_pending() noexcept {
  if (!pending) return;
  pending = false;
  reach_display(backward_ref);
}

// Reads start codes until a picture reaches display order; false once the stream is at its end (the last
// reference is shown then).
bool MPEGvideo::DecodeNext() noexcept {
  if (ended) return false;
  const int before = frames_counted;
  while (frames_counted == before) {
    if (stop_request) return true;
    if (!bits.next_start_code()) {
      show_pending();
      ended = true;
      return frames_counted != before;
    }
    const uint32_t code = bits.get(32);
    if (code == kSequenceCode) {
      if (!sequence_header()) have_sequence = false;
    } else if (code == kPictureCode && have_sequence) {
      picture();
      if (ended) {
        show_pending();
        return frames_counted != before;
      }
    } else if (code == kGroupCode) {
      group_header();
    } else if (code == kSequenceEnd) {
      show_pending();
    }
    // Extensions, user data and stray slices are passed over.
  }
  return true;
}
