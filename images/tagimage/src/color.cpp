// Colour conversion: TIFF 6.0 YCbCr to RGB through integer tables, and CIE L*a*b* to XYZ to display RGB.
#include <cmath>
#include <cstring>

#include "handle.h"

namespace {

// Converts pixels through tables built beforehand, so each init call must run on a record before
// the per-pixel calls that read it. For YCbCr, the init fills tables in the caller's block, and a
// pixel is then a few table sums and a clamp. For Lab, the init copies the display and samples its
// gamma curves; a pixel goes to XYZ, then through the display matrix to a table index. Working
// state stays in the caller's record. The fixed-point values here carry 16 fraction bits.
constexpr int shift = 16;
constexpr int32_t one_half = int32_t{1} << (shift - 1);

// Rounds to nearest for non-negative input only, since the cast truncates toward zero; that is why
// d2 and d4 below negate the result and not the argument. 1.402 gives 91881.
int32_t fix(float v) { return static_cast<int32_t>(v * static_cast<float>(1 << shift) + 0.5f); }

// A code value scaled from the reference black-white range onto `scale`.
int32_t code_to_value(int32_t c, float black, float white, float scale) {
  float range = white - black;
  if (range == 0) range = 1;
  // With black 16, white 235 and scale 255, code 235 gives 219 * 255 / 219 = 255 and code 16 gives
  // 0.
  return static_cast<int32_t>(static_cast<float>(c - static_cast<int32_t>(black)) * scale / range);
}

}  // namespace

extern "C" {

const TIFFDisplay display_sRGB = {
    {{3.2410f, -1.5374f, -0.4986f}, {-0.9692f, 1.8760f, 0.0416f}, {0.0556f, -0.2040f, 1.0570f}},
    {100.0f, 100.0f, 100.0f},
    {255, 255, 255},
    {1.0f, 1.0f, 1.0f},
    {2.4f, 2.4f, 2.4f},
};

// The caller's block needs 6144 bytes after the record: 1024 for clamping and five tables of 256
// int32. Nothing here checks that, and luma[1] is a divisor, so it must not be zero.
int TIFFYCbCrToRGBInit(TIFFYCbCrToRGB *ycbcr, float *luma, float *refBlackWhite) {
  // The clamp area and the five tables lie behind the record in the caller's block.
  unsigned char *clamp = reinterpret_cast<unsigned char *>(ycbcr + 1);
  std::memset(clamp, 0, 256);
  for (int i = 0; i < 256; i++) clamp[256 + i] = static_cast<unsigned char>(i);
  std::memset(clamp + 512, 255, 512);
  // The pointer starts at the identity ramp, so indexes from -256 to 767 are valid: -10 reads 0
  // and 300 reads 255.
  ycbcr->clamp_table = clamp + 256;
  int32_t *tables = reinterpret_cast<int32_t *>(clamp + 1024);
  ycbcr->cr_to_red = tables;
  ycbcr->cb_to_blue = tables + 256;
  ycbcr->cr_to_green = tables + 512;
  ycbcr->cb_to_green = tables + 768;
  ycbcr->luma_table = tables + 1024;
  float lr = luma[0], lg = luma[1], lb = luma[2];
  int32_t d1 = fix(2 - 2 * lr);
  int32_t d2 = -fix(lr * (2 - 2 * lr) / lg);
  int32_t d3 = fix(2 - 2 * lb);
  int32_t d4 = -fix(lb * (2 - 2 * lb) / lg);
  for (int i = 0, x = -128; i < 256; i++, x++) {
    int32_t cr = code_to_value(x, refBlackWhite[4] - 128.0f, refBlackWhite[5] - 128.0f, 127);
    int32_t cb = code_to_value(x, refBlackWhite[2] - 128.0f, refBlackWhite[3] - 128.0f, 127);
    ycbcr->cr_to_red[i] = static_cast<int32_t>((int64_t{d1} * cr + one_half) >> shift);
    ycbcr->cb_to_blue[i] = static_cast<int32_t>((int64_t{d3} * cb + one_half) >> shift);
    ycbcr->cr_to_green[i] = d2 * cr;
    // The green halves stay unshifted so that their sum is rounded once, in TIFFYCbCrtoRGB; the
    // rounding half therefore goes into this table alone.
    ycbcr->cb_to_green[i] = d4 * cb + one_half;
    ycbcr->luma_table[i] = code_to_value(i, refBlackWhite[0], refBlackWhite[1], 255);
  }
  return 0;
}

void TIFFYCbCrtoRGB(TIFFYCbCrToRGB *ycbcr, uint32_t Y, int32_t Cb, int32_t Cr, uint32_t *r, uint32_t *g, uint32_t *b) {
  // Sums beyond the clamp table's reach are settled before they can become an index.
  auto clamp = [&](int64_t v) -> uint32_t {
    if (v < -256 || v > 767) return v < 0 ? 0 : 255;
    return ycbcr->clamp_table[v];
  };
  if (Y > 255) Y = 255;
  Cb = Cb < 0 ? 0 : (Cb > 255 ? 255 : Cb);
  Cr = Cr < 0 ? 0 : (Cr > 255 ? 255 : Cr);
  int64_t l = ycbcr->luma_table[Y];
  *r = clamp(l + ycbcr->cr_to_red[Cr]);
  *g = clamp(l + ((int64_t{ycbcr->cb_to_green[Cb]} + ycbcr->cr_to_green[Cr]) >> shift));
  *b = clamp(l + ycbcr->cb_to_blue[Cb]);
}

int TIFFCIELabToRGBInit(TIFFCIELabToRGB *cielab, const TIFFDisplay *display, float *refWhite) {
  cielab->range = CIELABTORGB_TABLE_RANGE;
  std::memcpy(&cielab->display, display, sizeof(TIFFDisplay));
  float *tables[3] = {cielab->red_table, cielab->green_table, cielab->blue_table};
  float *steps[3] = {&cielab->red_step, &cielab->green_step, &cielab->blue_step};
  for (int c = 0; c < 3; c++) {
    *steps[c] = (display->white_light[c] - display->black_light[c]) / static_cast<float>(cielab->range);
    // The table maps light to code, so the exponent is inverted: at gamma 2.4 and white code 255,
    // half light gives about 191.
    double gamma = 1.0 / display->gamma[c];
    for (int i = 0; i <= cielab->range; i++)
      tables[c][i] = static_cast<float>(display->white_code[c] *
                                        std::pow(static_cast<double>(i) / cielab->range, gamma));
  }
  cielab->white_x = refWhite[0];
  cielab->white_y = refWhite[1];
  cielab->white_z = refWhite[2];
  return 0;
}

void TIFFCIELabToXYZ(TIFFCIELabToRGB *cielab, uint32_t l, int32_t a, int32_t b, float *X, float *Y, float *Z) {
  float L = static_cast<float>(l) * 100.0f / 255.0f;
  float cby, tmp;
  if (L < 8.856f) {
    *Y = (L * cielab->white_y) / 903.292f;
    cby = 7.787f * (*Y / cielab->white_y) + 16.0f / 116.0f;
  } else {
    cby = (L + 16.0f) / 116.0f;
    *Y = cielab->white_y * cby * cby * cby;
  }
  // With a = 0, tmp equals cby, so X keeps the same proportion to its white as Y does.
  tmp = static_cast<float>(a) / 500.0f + cby;
  *X = tmp < 0.2069f ? cielab->white_x * (tmp - 0.13793f) / 7.787f : cielab->white_x * tmp * tmp * tmp;
  tmp = cby - static_cast<float>(b) / 200.0f;
  *Z = tmp < 0.2069f ? cielab->white_z * (tmp - 0.13793f) / 7.787f : cielab->white_z * tmp * tmp * tmp;
}

void TIFFXYZToRGB(TIFFCIELabToRGB *cielab, float X, float Y, float Z, uint32_t *r, uint32_t *g, uint32_t *b) {
  const TIFFDisplay &d = cielab->display;
  const float *tables[3] = {cielab->red_table, cielab->green_table, cielab->blue_table};
  const float steps[3] = {cielab->red_step, cielab->green_step, cielab->blue_step};
  uint32_t *out[3] = {r, g, b};
  for (int c = 0; c < 3; c++) {
    float light = d.matrix[c][0] * X + d.matrix[c][1] * Y + d.matrix[c][2] * Z;
    if (light < d.black_light[c]) light = d.black_light[c];
    if (light > d.white_light[c]) light = d.white_light[c];
    // A zero step, from equal white and black light, would divide by zero, so it selects entry 0.
    int i = steps[c] > 0 ? static_cast<int>((light - d.black_light[c]) / steps[c]) : 0;
    if (i > cielab->range) i = cielab->range;
    if (i < 0) i = 0;
    uint32_t code = static_cast<uint32_t>(std::lround(tables[c][i]));
    *out[c] = code > d.white_code[c] ? d.white_code[c] : code;
  }
}

}  // extern "C"
