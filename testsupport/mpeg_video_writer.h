// A test-side MPEG-1 video writer, written from ISO/IEC 11172-2 and the transcribed tables: intra pictures
// (DC and AC coefficients through a forward DCT and the quantiser), P pictures (skipped, zero-vector,
// full- and half-sample motion and intra macroblocks), B pictures (forward, backward, both, skipped) and D
// pictures (DC only), quantiser scales changed per macroblock, custom quantiser matrices, any size. Its own
// reconstruction in double precision is the expectation a decoder's output is held to (within 1).
#pragma once

#include <stdint.h>

#include <functional>
#include <optional>
#include <vector>

namespace mpegtest {

// Planar 4:2:0 picture: width x height luminance, (width / 2) x (height / 2) chrominance, rounded up.
struct YuvPicture {
  int width = 0, height = 0;
  std::vector<uint8_t> y, cb, cr;
  YuvPicture() = default;
  YuvPicture(int w, int h);
  int chroma_width() const { return (width + 1) / 2; }
  int chroma_height() const { return (height + 1) / 2; }
};

enum class MbMode { Intra, Skip, Zero, Forward, Backward, Both };

// How one macroblock is coded; vectors in half samples.
struct MbChoice {
  MbMode mode = MbMode::Intra;
  int fx = 0, fy = 0, bx = 0, by = 0;
  // A new quantiser scale (1..31) from this macroblock on, for the rest of its slice; 0 keeps the scale.
  // It takes effect only where the macroblock codes blocks: intra, or with coefficients left.
  int quant = 0;
};

struct TimeCode {
  int hours = 0, minutes = 0, seconds = 0, pictures = 0;
};

struct VideoPictureSpec {
  char type = 'I';  // 'I', 'P', 'B' or 'D'
  int source = 0;  // index of the source picture
  int quant = 8;  // quantiser scale, 1..31
  int temporal_reference = 0;
  bool full_pel = false;  // vectors in whole samples (the given ones must then be even)
  // A group of pictures begins before this picture, with this time code (the first one always does).
  std::optional<TimeCode> group;
  // Chosen per macroblock; null: intra in I pictures, zero vector in P pictures, both references in B.
  std::function<MbChoice(int mx, int my)> choose;
};

struct VideoParams {
  int width = 32, height = 32;
  int rate_code = 9;  // 9: reserved, no pacing by picture rate
  int f_code = 2;
  bool custom_intra = false, custom_non_intra = false;
  uint8_t intra[64] = {}, non_intra[64] = {};  // raster order
  bool sequence_end = true;
};

struct EncodedVideo {
  std::vector<uint8_t> stream;
  std::vector<YuvPicture> shown;  // the writer's reconstruction in display order, at the source size
  // For each shown picture, the quantiser scale of each macroblock in raster order: 0 for intra ones, the
  // scale in effect for the others (skipped ones included).
  std::vector<std::vector<uint16_t>> quant;
};

// Pictures in coded order; each source picture has the sequence's size.
EncodedVideo encode_video(const VideoParams &params, const std::vector<YuvPicture> &sources,
                          const std::vector<VideoPictureSpec> &pictures);

// A moving test pattern: smooth gradients and a few edges, shifted by (dx, dy) samples per frame `t`.
YuvPicture pattern_picture(int width, int height, double t, double dx = 1.0, double dy = 0.5);

}  // namespace mpegtest
