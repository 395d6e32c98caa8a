// LogLuv coding (schemes 34676 and 34677): high-dynamic-range luminance as LogL16 and colour as LogLuv32
// (both in byte planes with a run-length code) or LogLuv24 (three bytes a pixel, the chromaticity an index
// into the uv grid); the conversions are exported too.
#include <pthread.h>

#include <array>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "handle.h"
#include "tagimage_io.h"

namespace {

// Shortest run that ends the search in encode_planes. Runs of 2 or 3 are coded as runs only when
// they fill the whole gap before a longer one.
constexpr int MINRUN = 4;
// The neutral point is 4/19 and 9/19, which is what X = Y = Z gives: the divisor X + 15Y + 3Z is
// then 19Y. It stands in wherever a pixel has no usable chromaticity.
constexpr double U_NEU = 0.210526316;
constexpr double V_NEU = 0.473684211;
constexpr float UV_SQSIZ = 0.0035f;
constexpr float UV_VSTART = 0.01694f;
constexpr int UV_NVS = 163;
// Cells in the whole grid. Indices run from 0 to 16288, so a 14-bit field can also hold 95 values
// that name no cell.
constexpr int UV_NDIVS = 16289;
constexpr int UV_NBINS = 100;

// One row of the grid: the u' at its left edge, its number of cells, and the number of cells in
// the rows before it, which is also the index of its first cell.
struct UvRow {
  float ustart;
  short nus, ncum;
};

// The grid of T. Ward Larson's LogLuv encoding: row r covers v' from UV_VSTART + r x UV_SQSIZ.
constexpr std::array<UvRow, UV_NVS> uv_rows = [] {
  constexpr struct {
    float ustart;
    short nus;
  } rows[UV_NVS] = {
      {0.247663f, 4},   {0.243779f, 6},   {0.241684f, 7},   {0.237874f, 9},   {0.235906f, 10},  {0.232153f, 12},
      {0.228352f, 14},  {0.226259f, 15},  {0.222371f, 17},  {0.220410f, 18},  {0.214710f, 21},  {0.212714f, 22},
      {0.210721f, 23},  {0.204976f, 26},  {0.202986f, 27},  {0.199245f, 29},  {0.195525f, 31},  {0.193560f, 32},
      {0.189878f, 34},  {0.186216f, 36},  {0.186216f, 36},  {0.182592f, 38},  {0.179003f, 40},  {0.175466f, 42},
      {0.172001f, 44},  {0.172001f, 44},  {0.168612f, 46},  {0.168612f, 46},  {0.163575f, 49},  {0.158642f, 52},
      {0.158642f, 52},  {0.158642f, 52},  {0.153815f, 55},  {0.153815f, 55},  {0.149097f, 58},  {0.149097f, 58},
      {0.142746f, 62},  {0.142746f, 62},  {0.142746f, 62},  {0.138270f, 65},  {0.138270f, 65},  {0.138270f, 65},
      {0.132166f, 69},  {0.132166f, 69},  {0.126204f, 73},  {0.126204f, 73},  {0.126204f, 73},  {0.120381f, 77},
      {0.120381f, 77},  {0.120381f, 77},  {0.120381f, 77},  {0.112962f, 82},  {0.112962f, 82},  {0.112962f, 82},
      {0.107450f, 86},  {0.107450f, 86},  {0.107450f, 86},  {0.107450f, 86},  {0.100343f, 91},  {0.100343f, 91},
      {0.100343f, 91},  {0.095126f, 95},  {0.095126f, 95},  {0.095126f, 95},  {0.095126f, 95},  {0.088276f, 100},
      {0.088276f, 100}, {0.088276f, 100}, {0.088276f, 100}, {0.081523f, 105}, {0.081523f, 105}, {0.081523f, 105},
      {0.081523f, 105}, {0.074861f, 110}, {0.074861f, 110}, {0.074861f, 110}, {0.074861f, 110}, {0.068290f, 115},
      {0.068290f, 115}, {0.068290f, 115}, {0.068290f, 115}, {0.063573f, 119}, {0.063573f, 119}, {0.063573f, 119},
      {0.063573f, 119}, {0.057219f, 124}, {0.057219f, 124}, {0.057219f, 124}, {0.057219f, 124}, {0.050985f, 129},
      {0.050985f, 129}, {0.050985f, 129}, {0.050985f, 129}, {0.050985f, 129}, {0.044859f, 134}, {0.044859f, 134},
      {0.044859f, 134}, {0.044859f, 134}, {0.040571f, 138}, {0.040571f, 138}, {0.040571f, 138}, {0.040571f, 138},
      {0.036339f, 142}, {0.036339f, 142}, {0.036339f, 142}, {0.036339f, 142}, {0.032139f, 146}, {0.032139f, 146},
      {0.032139f, 146}, {0.032139f, 146}, {0.027947f, 150}, {0.027947f, 150}, {0.027947f, 150}, {0.023739f, 154},
      {0.023739f, 154}, {0.023739f, 154}, {0.023739f, 154}, {0.019504f, 158}, {0.019504f, 158}, {0.019504f, 158},
      {0.016976f, 161}, {0.016976f, 161}, {0.016976f, 161}, {0.016976f, 161}, {0.012639f, 165}, {0.012639f, 165},
      {0.012639f, 165}, {0.009991f, 168}, {0.009991f, 168}, {0.009991f, 168}, {0.009016f, 170}, {0.009016f, 170},
      {0.009016f, 170}, {0.006217f, 173}, {0.006217f, 173}, {0.005097f, 175}, {0.005097f, 175}, {0.005097f, 175},
      {0.003909f, 177}, {0.003909f, 177}, {0.002340f, 177}, {0.002389f, 170}, {0.001068f, 164}, {0.001653f, 157},
      {0.000717f, 150}, {0.001614f, 143}, {0.000270f, 136}, {0.000484f, 129}, {0.001103f, 123}, {0.001242f, 115},
      {0.001188f, 109}, {0.001011f, 103}, {0.000709f, 97},  {0.000301f, 89},  {0.002416f, 82},  {0.003251f, 76},
      {0.003246f, 69},  {0.004141f, 62},  {0.005963f, 55},  {0.008839f, 47},  {0.010490f, 40},  {0.016994f, 31},
      {0.023659f, 21},
  };
  // The running total gives each row its first index: the rows of 4, 6 and 7 cells start at 0, 4
  // and 10. The final total of 16289 still fits a short.
  std::array<UvRow, UV_NVS> out{};
  short cum = 0;
  for (int i = 0; i < UV_NVS; i++) {
    out[i] = {rows[i].ustart, rows[i].nus, cum};
    cum = static_cast<short>(cum + rows[i].nus);
  }
  return out;
}();
// Checks the table at compile time: a mistyped cell count would shift the index of every later
// row, and uv_encode and uv_decode rely on the exact total.
static_assert(uv_rows[UV_NVS - 1].ncum + uv_rows[UV_NVS - 1].nus == UV_NDIVS, "the grid holds 16289 cells");

// Without dither the fraction is cut off. Otherwise a random amount from -0.5 to 0.5 is added
// first, so 86.3 becomes 86 about four times in five and 85 otherwise; as decoding adds half a
// step, the average comes back as 86.3. Callers set their limits knowing that the result can move
// by half a step.
int quantise(double x, int mode) {
  if (mode == LOGLUV_ENCODE_NODITHER) return static_cast<int>(x);
  return static_cast<int>(x + std::rand() * (1.0 / RAND_MAX) - 0.5);
}

// ---- the out-of-gamut table: the border cell nearest each hue angle, made once per process ----

int oog_table[UV_NBINS];
// Guards the build of oog_table, so threads that encode at the same time neither build it twice
// nor read it half filled.
pthread_once_t oog_once = PTHREAD_ONCE_INIT;

// Angle around the neutral point, scaled by 100 / 2 pi and shifted by 50, so a full turn covers 0
// to 100 and the whole part is the bin number. The direction of growing u' gives 50.
double hue_angle(double u, double v) { return 15.915494277358546 * std::atan2(v - V_NEU, u - U_NEU) + UV_NBINS / 2; }

// Goes over the border cells of the grid and keeps, for each of the 100 hue bins, the cell whose
// angle lies closest to the middle of the bin. Bins that no border cell falls in are then filled
// from their neighbours.
void build_oog_table() {
  double err[UV_NBINS];
  // A real distance from the middle of a bin is at most about 0.5, so 2.0 marks a bin that has not
  // been hit; the tests against 1.5 below tell the two apart.
  for (double &e : err) e = 2.0;
  for (int vi = UV_NVS - 1; vi >= 0; vi--) {
    const int nus = uv_rows[vi].nus;
    // In the first and last rows every cell is on the border, so the step is 1. In the rows
    // between, a step of nus - 1 visits just the last cell and the first.
    const int step = vi == 0 || vi == UV_NVS - 1 || nus - 1 <= 0 ? 1 : nus - 1;
    for (int ui = nus - 1; ui >= 0; ui -= step) {
      const double u = uv_rows[vi].ustart + (ui + 0.5) * UV_SQSIZ;
      const double v = UV_VSTART + (vi + 0.5) * UV_SQSIZ;
      const double a = hue_angle(u, v);
      const int i = static_cast<int>(a);
      // An angle of exactly 100 falls outside the table and is passed over here; oog_encode folds
      // it into bin 99.
      if (i < 0 || i >= UV_NBINS) continue;
      const double d = std::fabs(a - (i + 0.5));
      if (d < err[i]) {
        err[i] = d;
        oog_table[i] = uv_rows[vi].ncum + ui;
      }
    }
  }
  // Looks both ways around the circle for the nearest bin that was hit. The err of a filled bin is
  // left at 2.0, so a copied entry never serves as the source for another bin.
  for (int i = UV_NBINS - 1; i >= 0; i--) {
    if (err[i] <= 1.5) continue;
    int i1, i2;
    for (i1 = 1; i1 < UV_NBINS / 2; i1++)
      if (err[(i + i1) % UV_NBINS] < 1.5) break;
    for (i2 = 1; i2 < UV_NBINS / 2; i2++)
      if (err[(i + UV_NBINS - i2) % UV_NBINS] < 1.5) break;
    // On a tie the lower neighbour wins. The modulo wraps the search, so bin 99 can borrow from
    // bin 0.
    oog_table[i] = i1 < i2 ? oog_table[(i + i1) % UV_NBINS] : oog_table[(i + UV_NBINS - i2) % UV_NBINS];
  }
}

// Gives the border cell in the direction of (u, v) from the neutral point, so a colour outside the
// grid keeps its approximate hue and loses saturation. The clamp covers the angle that comes out
// as exactly 100.
int oog_encode(double u, double v) {
  pthread_once(&oog_once, build_oog_table);
  int i = static_cast<int>(hue_angle(u, v));
  if (i < 0) i = 0;
  if (i >= UV_NBINS) i = UV_NBINS - 1;
  return oog_table[i];
}

}  // namespace

extern "C" {

// Sign bit plus 15 bits of 256 (log2 |Y| + 64), so Y = 1 gives 16384. The upper limit corresponds
// to 32766.5 and the lower to -0.5, which leaves room for half a step of dither without spilling
// into the sign bit. Magnitudes at or below the lower limit become 0.
int LogL16fromY(double Y, int em) {
  if (Y >= 1.8371976e19) return 0x7fff;
  if (Y <= -1.8371976e19) return 0xffff;
  if (Y > 5.4136769e-20) return quantise(256.0 * (std::log2(Y) + 64.0), em);
  if (Y < -5.4136769e-20) return 0x8000 | quantise(256.0 * (std::log2(-Y) + 64.0), em);
  return 0;
}

// Inverse of LogL16fromY, taking the middle of the step: 16384 comes back as 2^(0.5/256), about
// 1.0014. A magnitude of 0 means exactly zero, whatever the sign bit.
double LogL16toY(int p16) {
  const int Le = p16 & 0x7fff;
  if (!Le) return 0.0;
  const double Y = std::exp(M_LN2 / 256.0 * (Le + 0.5) - M_LN2 * 64.0);
  return (p16 & 0x8000) ? -Y : Y;
}

// Ten bits of 64 (log2 Y + 12), so Y = 1 gives 768. There is no sign: negative and very small
// values become 0. The upper limit lies at about 1022.5, so dither cannot push the code past 1023.
int LogL10fromY(double Y, int em) {
  if (Y >= 15.742) return 0x3ff;
  if (Y <= 0.00024283) return 0;
  return quantise(64.0 * (std::log2(Y) + 12.0), em);
}

double LogL10toY(int p10) {
  if (p10 == 0) return 0.0;
  return std::exp(M_LN2 / 64.0 * (p10 + 0.5) - M_LN2 * 12.0);
}

// Finds the row from v', then the cell from the distance to that row's left edge; whatever misses
// the grid goes to oog_encode, so the result is always a valid index. Without dither the neutral
// point lands in row 130 (130.498 cut off) and, from the row start 0.009016, in cell 57.
int uv_encode(double u, double v, int em) {
  const double k = 1.0 / static_cast<double>(UV_SQSIZ);
  // Tested before quantising because the conversion to int cuts towards zero: a v' slightly below
  // the grid would otherwise count as row 0. The test of u against ustart is there for the same
  // reason.
  if (v < UV_VSTART) return oog_encode(u, v);
  const int vi = quantise((v - UV_VSTART) * k, em);
  if (vi < 0 || vi >= UV_NVS) return oog_encode(u, v);
  if (u < uv_rows[vi].ustart) return oog_encode(u, v);
  const int ui = quantise((u - uv_rows[vi].ustart) * k, em);
  if (ui < 0 || ui >= uv_rows[vi].nus) return oog_encode(u, v);
  return uv_rows[vi].ncum + ui;
}

// Returns the centre of cell c, or -1 with both outputs untouched when c names no cell, so callers
// must supply a chromaticity of their own in that case.
int uv_decode(double *up, double *vp, int c) {
  if (c < 0 || c >= UV_NDIVS) return -1;
  int lower = 0, upper = UV_NVS, vi;
  // Binary search for the last row whose ncum is not above c. The row at lower always starts at or
  // before c, and the row at upper, if there is one, starts after it. Index 7 ends in row 1, which
  // starts at 4, and so is cell 3 of that row.
  while (upper - lower > 1) {
    vi = (lower + upper) >> 1;
    const int ui = c - uv_rows[vi].ncum;
    if (ui > 0) lower = vi;
    else if (ui < 0) upper = vi;
    else {
      lower = vi;
      break;
    }
  }
  vi = lower;
  const int ui = c - uv_rows[vi].ncum;
  *up = uv_rows[vi].ustart + (ui + 0.5) * UV_SQSIZ;
  *vp = UV_VSTART + (vi + 0.5) * UV_SQSIZ;
  return 0;
}

// Linear matrix to RGB, then a square root as the gamma curve, so a linear 0.25 gives 128. Values
// at or below 0 and at or above 1 are clamped first, which keeps 256 times the root within a byte.
void XYZtoRGB24(float *xyz, uint8_t *rgb) {
  const double r = 2.690 * xyz[0] + -1.276 * xyz[1] + -0.414 * xyz[2];
  const double g = -1.022 * xyz[0] + 1.978 * xyz[1] + 0.044 * xyz[2];
  const double b = 0.061 * xyz[0] + -0.224 * xyz[1] + 1.163 * xyz[2];
  auto gamma = [](double x) -> uint8_t {
    return x <= 0 ? 0 : x >= 1 ? 255 : static_cast<uint8_t>(256.0 * std::sqrt(x));
  };
  rgb[0] = gamma(r);
  rgb[1] = gamma(g);
  rgb[2] = gamma(b);
}

// Chromaticity from u', v' and Y (CIE 1976 UCS back to XYZ).
static void xyz_from_uv(double u, double v, double Y, float *XYZ) {
  // Turns u', v' into x, y and scales by Y / y. The neutral point gives x = y = 1/3 and therefore
  // X = Y = Z. v must not be 0, as y is a divisor; the decoders meet this by passing cell centres,
  // which lie above 0.
  const double s = 1.0 / (6.0 * u - 16.0 * v + 12.0);
  const double x = 9.0 * u * s, y = 4.0 * v * s;
  XYZ[0] = static_cast<float>(x / y * Y);
  XYZ[1] = static_cast<float>(Y);
  XYZ[2] = static_cast<float>((1.0 - x - y) / y * Y);
}

// Ten bits of luminance above 14 bits of grid index. Luminance code 0 is black whatever the index
// says, and an index beyond the grid is read as the neutral colour.
void LogLuv24toXYZ(uint32_t p, float *XYZ) {
  const double L = LogL10toY(static_cast<int>(p >> 14 & 0x3ff));
  if (L <= 0.0) {
    XYZ[0] = XYZ[1] = XYZ[2] = 0.0f;
    return;
  }
  double u, v;
  if (uv_decode(&u, &v, static_cast<int>(p & 0x3fff)) < 0) {
    u = U_NEU;
    v = V_NEU;
  }
  xyz_from_uv(u, v, L, XYZ);
}

// A pixel whose luminance code is 0, or whose weighted sum is not positive, gets the neutral
// chromaticity; this also avoids a division by zero.
uint32_t LogLuv24fromXYZ(float *XYZ, int em) {
  const int Le = LogL10fromY(XYZ[1], em);
  const double s = XYZ[0] + 15.0 * XYZ[1] + 3.0 * XYZ[2];
  double u = U_NEU, v = V_NEU;
  if (Le && s > 0) {
    u = 4.0 * XYZ[0] / s;
    v = 9.0 * XYZ[1] / s;
  }
  return static_cast<uint32_t>(Le) << 14 | static_cast<uint32_t>(uv_encode(u, v, em));
}

// Sixteen bits of LogL16 above 8 bits each of u' and v' in steps of 1/410, read at the middle of
// the step. Negative luminance comes out as black here, although the code itself can carry the
// sign.
void LogLuv32toXYZ(uint32_t p, float *XYZ) {
  const double L = LogL16toY(static_cast<int>(p >> 16));
  if (L <= 0.0) {
    XYZ[0] = XYZ[1] = XYZ[2] = 0.0f;
    return;
  }
  const double u = ((p >> 8 & 0xff) + 0.5) / 410.0;
  const double v = ((p & 0xff) + 0.5) / 410.0;
  xyz_from_uv(u, v, L, XYZ);
}

uint32_t LogLuv32fromXYZ(float *XYZ, int em) {
  const unsigned Le = static_cast<unsigned>(LogL16fromY(XYZ[1], em));
  const double s = XYZ[0] + 15.0 * XYZ[1] + 3.0 * XYZ[2];
  double u = U_NEU, v = V_NEU;
  if (Le && s > 0) {
    u = 4.0 * XYZ[0] / s;
    v = 9.0 * XYZ[1] / s;
  }
  // Scales by 410 and clamps to a byte: the neutral u' gives 86.3 and so 86, the neutral v' gives
  // 194.2 and so 194, without dither. Anything above 255 stays at 255 and so cannot run into the
  // neighbouring field.
  auto code = [em](double x) -> unsigned {
    if (x <= 0) return 0;
    const int c = quantise(410.0 * x, em);
    return c > 255 ? 255u : static_cast<unsigned>(c);
  };
  return (Le & 0xffffu) << 16 | code(u) << 8 | code(v);
}

}  // extern "C"

namespace {

struct LogLuvState;
using Translate = void (*)(LogLuvState *, uint8_t *, int32_t);

// Allocated with _TIFFmalloc and zeroed in TIFFInitOrlinLog, so it must stay a plain type without
// constructors. It owns tbuf.
struct LogLuvState {
  // The caller's pixel format, or -1 until the data format tag sets it or set-up derives it from
  // the directory.
  int user_format;
  int encode_mode;
  // Bytes of one whole pixel in the caller's buffer, all samples included; pixels_of divides by
  // it.
  int pixel_size;
  uint8_t *tbuf;  // one strip's or tile's coded values
  int32_t tbuflen;  // pixels it holds
  // Converts between the caller's pixels and tbuf, in the direction chosen by the last set-up. It
  // is nop where both sides hold the same values, and the row coders copy the bytes instead.
  Translate translate;
  TIFFVGetMethod vgetparent;
  TIFFVSetMethod vsetparent;
};

LogLuvState *state(TIFF *tif) { return static_cast<LogLuvState *>(tif->tif_data); }

const TIFFFieldInfo logluv_field_info[] = {
    {TIFFTAG_ORLINLOGDATAFMT, 0, 0, TIFF_SHORT, FIELD_IGNORE, 1, 0, const_cast<char *>("OrlinLogDataFmt")},
    {TIFFTAG_ORLINLOGENCODE, 0, 0, TIFF_SHORT, FIELD_IGNORE, 1, 0, const_cast<char *>("OrlinLogEncode")},
};

// The same buffer seen as 16-bit values for LogL and as 32-bit values for both LogLuv forms;
// LogLuv24 leaves the top byte of each value at 0.
uint16_t *codes16(LogLuvState *sp) { return reinterpret_cast<uint16_t *>(sp->tbuf); }
uint32_t *codes32(LogLuvState *sp) { return reinterpret_cast<uint32_t *>(sp->tbuf); }

// ---- translations between the caller's pixels and the coded values ----

void nop(LogLuvState *, uint8_t *, int32_t) {}

// Values go through memcpy because the caller's byte buffer need not be aligned for floats; the
// other translations do the same.
void l16_to_y(LogLuvState *sp, uint8_t *op, int32_t n) {
  for (int32_t i = 0; i < n; i++) {
    const float y = static_cast<float>(LogL16toY(codes16(sp)[i]));
    std::memcpy(op + 4 * i, &y, 4);
  }
}
// Square-root grey, the same curve as in XYZtoRGB24: a luminance of 0.25 gives 128, and 1 or more
// gives 255.
void l16_to_grey(LogLuvState *sp, uint8_t *op, int32_t n) {
  for (int32_t i = 0; i < n; i++) {
    const double Y = LogL16toY(codes16(sp)[i]);
    op[i] = Y <= 0 ? 0 : Y >= 1 ? 255 : static_cast<uint8_t>(256.0 * std::sqrt(Y));
  }
}
void l16_from_y(LogLuvState *sp, uint8_t *ip, int32_t n) {
  for (int32_t i = 0; i < n; i++) {
    float y;
    std::memcpy(&y, ip + 4 * i, 4);
    codes16(sp)[i] = static_cast<uint16_t>(LogL16fromY(y, sp->encode_mode));
  }
}

// The conversion is a template argument, so one loop serves both the 24-bit and the 32-bit codes.
// Each pixel takes 12 bytes, three floats.
template <void (*ToXYZ)(uint32_t, float *)> void luv_to_xyz(LogLuvState *sp, uint8_t *op, int32_t n) {
  for (int32_t i = 0; i < n; i++) {
    float xyz[3];
    ToXYZ(codes32(sp)[i], xyz);
    std::memcpy(op + 12 * i, xyz, 12);
  }
}
template <void (*ToXYZ)(uint32_t, float *)> void luv_to_rgb(LogLuvState *sp, uint8_t *op, int32_t n) {
  for (int32_t i = 0; i < n; i++) {
    float xyz[3];
    ToXYZ(codes32(sp)[i], xyz);
    XYZtoRGB24(xyz, op + 3 * i);
  }
}
template <uint32_t (*FromXYZ)(float *, int)> void luv_from_xyz(LogLuvState *sp, uint8_t *ip, int32_t n) {
  for (int32_t i = 0; i < n; i++) {
    float xyz[3];
    std::memcpy(xyz, ip + 12 * i, 12);
    codes32(sp)[i] = FromXYZ(xyz, sp->encode_mode);
  }
}

void put48(uint8_t *op, uint16_t l, uint16_t u, uint16_t v) {
  const uint16_t w[3] = {l, u, v};
  std::memcpy(op, w, 6);
}
void get48(const uint8_t *ip, uint16_t w[3]) { std::memcpy(w, ip, 6); }

// The 48-bit form holds chromaticity as a fraction of 32768. Code 86 becomes 86.5 / 410 x 32768,
// or 6913, and luv32_from_luv48 takes that back to 86 without dither. The luminance word is passed
// on unchanged.
void luv32_to_luv48(LogLuvState *sp, uint8_t *op, int32_t n) {
  for (int32_t i = 0; i < n; i++) {
    const uint32_t p = codes32(sp)[i];
    put48(op + 6 * i, static_cast<uint16_t>(p >> 16), static_cast<uint16_t>(((p >> 8 & 0xff) + 0.5) / 410.0 * 32768),
          static_cast<uint16_t>(((p & 0xff) + 0.5) / 410.0 * 32768));
  }
}
void luv32_from_luv48(LogLuvState *sp, uint8_t *ip, int32_t n) {
  for (int32_t i = 0; i < n; i++) {
    uint16_t w[3];
    get48(ip + 6 * i, w);
    uint32_t ue, ve;
    if (sp->encode_mode == LOGLUV_ENCODE_NODITHER) {
      // Integer form of w x 410 / 32768, cut off like quantise without dither. The product is at
      // most 65535 x 410, which fits 32 bits.
      ue = (uint32_t{w[1]} * 410) >> 15;
      ve = (uint32_t{w[2]} * 410) >> 15;
    } else {
      ue = static_cast<uint32_t>(quantise(w[1] * 410.0 / 32768, sp->encode_mode));
      ve = static_cast<uint32_t>(quantise(w[2] * 410.0 / 32768, sp->encode_mode));
    }
    codes32(sp)[i] = uint32_t{w[0]} << 16 | (ue & 0xff) << 8 | (ve & 0xff);
  }
}

// The 48-bit form's luminance is LogL16, L16 = 256 (log2 Y + 64); LogLuv24's is L10 = 64 (log2 Y + 12), so
// L16 = 4 L10 + 13312, and a 10-bit code stands for the centre of its range, 4 L10 + 13314.
void luv24_to_luv48(LogLuvState *sp, uint8_t *op, int32_t n) {
  for (int32_t i = 0; i < n; i++) {
    const uint32_t p = codes32(sp)[i];
    const uint32_t l10 = p >> 14 & 0x3ff;
    double u, v;
    if (uv_decode(&u, &v, static_cast<int>(p & 0x3fff)) < 0) {
      u = U_NEU;
      v = V_NEU;
    }
    put48(op + 6 * i, static_cast<uint16_t>(l10 == 0 ? 0 : 4 * l10 + 13314), static_cast<uint16_t>(u * 32768),
          static_cast<uint16_t>(v * 32768));
  }
}
void luv24_from_luv48(LogLuvState *sp, uint8_t *ip, int32_t n) {
  for (int32_t i = 0; i < n; i++) {
    uint16_t w[3];
    get48(ip + 6 * i, w);
    // Negative luminance (the sign bit) and values at or below 2^-12 are black.
    int l10 = 0;
    if (!(w[0] & 0x8000) && w[0] > 13312) {
      // Undoes the scale given above luv24_to_luv48: 16384 is 3072 above the offset and gives 768,
      // the code of Y = 1. Words near 32767 would give over 4800, hence the clamp to 1023.
      const int q = quantise(0.25 * (w[0] - 13312), sp->encode_mode);
      l10 = q > 0x3ff ? 0x3ff : q < 0 ? 0 : q;
    }
    const int c = uv_encode((w[1] + 0.5) / 32768, (w[2] + 0.5) / 32768, sp->encode_mode);
    codes32(sp)[i] = static_cast<uint32_t>(l10) << 14 | static_cast<uint32_t>(c);
  }
}

// ---- set-up ----

// Rows are coded one at a time (strips and tiles row by row), so the buffer holds one row, whatever a strip
// declares.
bool alloc_translation(TIFF *tif, LogLuvState *sp, int element, const char *module) {
  const TIFFDirectory *td = &tif->tif_dir;
  const uint32_t pixels = isTiled(tif) ? td->td_tilewidth : td->td_imagewidth;
  uint32_t bytes;
  // Refuses a zero width and any row whose byte count overflows or passes INT32_MAX, since sizes
  // and lengths are signed 32-bit values from here on.
  if (__builtin_mul_overflow(pixels, static_cast<uint32_t>(element), &bytes) || bytes > INT32_MAX || pixels == 0) {
    TIFFErrorExt(tif->tif_clientdata, module, "%s: No space for OrlinLog translation buffer", tif->tif_name);
    return false;
  }
  if (sp->tbuflen != static_cast<int32_t>(pixels)) {
    _TIFFfree(sp->tbuf);
    sp->tbuf = static_cast<uint8_t *>(_TIFFmalloc(static_cast<int32_t>(bytes)));
    // After a failed allocation the length is 0, so pixels_of lets no row touch the null buffer.
    sp->tbuflen = sp->tbuf != nullptr ? static_cast<int32_t>(pixels) : 0;
    if (sp->tbuf == nullptr) {
      TIFFErrorExt(tif->tif_clientdata, module, "%s: No space for OrlinLog translation buffer", tif->tif_name);
      return false;
    }
  }
  return true;
}

// When no format was set, derives it from the sample count, depth and sample format of the
// directory. The result stays in the state, so a later set-up uses it without looking at the
// directory again.
bool init_logl(TIFF *tif, LogLuvState *sp) {
  const TIFFDirectory *td = &tif->tif_dir;
  if (sp->user_format == -1) {
    const uint16_t f = td->td_sampleformat;
    if (td->td_samplesperpixel == 1 && td->td_bitspersample == 32 && f == SAMPLEFORMAT_IEEEFP)
      sp->user_format = LOGLUV_DATAFMT_FLOAT;
    else if (td->td_samplesperpixel == 1 && td->td_bitspersample == 16 &&
             (f == SAMPLEFORMAT_VOID || f == SAMPLEFORMAT_INT || f == SAMPLEFORMAT_UINT))
      sp->user_format = LOGLUV_DATAFMT_16BIT;
    else if (td->td_samplesperpixel == 1 && td->td_bitspersample == 8 &&
             (f == SAMPLEFORMAT_VOID || f == SAMPLEFORMAT_UINT))
      sp->user_format = LOGLUV_DATAFMT_8BIT;
  }
  switch (sp->user_format) {
    case LOGLUV_DATAFMT_FLOAT: sp->pixel_size = 4; break;
    case LOGLUV_DATAFMT_16BIT: sp->pixel_size = 2; break;
    case LOGLUV_DATAFMT_8BIT: sp->pixel_size = 1; break;
    default:
      TIFFErrorExt(tif->tif_clientdata, tif->tif_name, "No support for converting user data format to LogL");
      return false;
  }
  return alloc_translation(tif, sp, 2, "LogL16InitState");
}

bool init_logluv(TIFF *tif, LogLuvState *sp) {
  static const char module[] = "LogLuvInitState";
  const TIFFDirectory *td = &tif->tif_dir;
  if (td->td_planarconfig != PLANARCONFIG_CONTIG) {
    TIFFErrorExt(tif->tif_clientdata, module, "OrlinLog compression cannot handle non-contiguous data");
    return false;
  }
  if (sp->user_format == -1) {
    const uint16_t f = td->td_sampleformat;
    if (td->td_bitspersample == 32 && f == SAMPLEFORMAT_IEEEFP) sp->user_format = LOGLUV_DATAFMT_FLOAT;
    else if (td->td_bitspersample == 32) sp->user_format = LOGLUV_DATAFMT_RAW;
    else if (td->td_bitspersample == 16 && f != SAMPLEFORMAT_IEEEFP) sp->user_format = LOGLUV_DATAFMT_16BIT;
    else if (td->td_bitspersample == 8 && (f == SAMPLEFORMAT_VOID || f == SAMPLEFORMAT_UINT))
      sp->user_format = LOGLUV_DATAFMT_8BIT;
    // A guess holds only with the right sample count: one packed 32-bit value for raw data, three
    // samples otherwise. A mismatch puts back -1, which the switch below reports as unsupported.
    if (sp->user_format == LOGLUV_DATAFMT_RAW ? td->td_samplesperpixel != 1 : td->td_samplesperpixel != 3)
      sp->user_format = -1;
  }
  switch (sp->user_format) {
    case LOGLUV_DATAFMT_FLOAT: sp->pixel_size = 12; break;
    case LOGLUV_DATAFMT_16BIT: sp->pixel_size = 6; break;
    case LOGLUV_DATAFMT_RAW: sp->pixel_size = 4; break;
    case LOGLUV_DATAFMT_8BIT: sp->pixel_size = 3; break;
    default:
      TIFFErrorExt(tif->tif_clientdata, tif->tif_name, "No support for converting user data format to LogLuv");
      return false;
  }
  return alloc_translation(tif, sp, 4, module);
}

// Declared here because the set-up functions store their addresses before the bodies appear.
int decode_logl16(TIFF *tif, uint8_t *op, int32_t cc, uint16_t);
int decode_logluv24(TIFF *tif, uint8_t *op, int32_t cc, uint16_t);
int decode_logluv32(TIFF *tif, uint8_t *op, int32_t cc, uint16_t);
int encode_logl16(TIFF *tif, uint8_t *bp, int32_t cc, uint16_t);
int encode_logluv24(TIFF *tif, uint8_t *bp, int32_t cc, uint16_t);
int encode_logluv32(TIFF *tif, uint8_t *bp, int32_t cc, uint16_t);

bool inappropriate(TIFF *tif) {
  TIFFErrorExt(tif->tif_clientdata, tif->tif_name,
               "Inappropriate photometric interpretation %d for OrlinLog compression; %s", tif->tif_dir.td_photometric,
               "must be either LogLUV or LogL");
  return false;
}

// Picks the row decoder from the photometric tag and the scheme, and the translation from the
// caller's format. The strip and tile decoders read tif_decoderow at each call, so this must have
// succeeded before any data is decoded.
int logluv_setup_decode(TIFF *tif) {
  LogLuvState *sp = state(tif);
  const bool b24 = tif->tif_dir.td_compression == COMPRESSION_ORLINLOG24;
  // Decoded values are already in host order, so the library must not swap their bytes afterwards.
  tif->tif_postdecode = _TIFFNoPostDecode;
  switch (tif->tif_dir.td_photometric) {
    case PHOTOMETRIC_LOGLUV:
      if (!init_logluv(tif, sp)) return 0;
      tif->tif_decoderow = b24 ? decode_logluv24 : decode_logluv32;
      switch (sp->user_format) {
        case LOGLUV_DATAFMT_FLOAT: sp->translate = b24 ? luv_to_xyz<LogLuv24toXYZ> : luv_to_xyz<LogLuv32toXYZ>; break;
        case LOGLUV_DATAFMT_16BIT: sp->translate = b24 ? luv24_to_luv48 : luv32_to_luv48; break;
        case LOGLUV_DATAFMT_8BIT: sp->translate = b24 ? luv_to_rgb<LogLuv24toXYZ> : luv_to_rgb<LogLuv32toXYZ>; break;
        // What remains here is raw data, which decode_logluv24 and decode_logluv32 copy straight
        // from the buffer.
        default: sp->translate = nop; break;
      }
      return 1;
    case PHOTOMETRIC_LOGL:
      if (!init_logl(tif, sp)) return 0;
      tif->tif_decoderow = decode_logl16;
      sp->translate = sp->user_format == LOGLUV_DATAFMT_FLOAT  ? l16_to_y
                      : sp->user_format == LOGLUV_DATAFMT_8BIT ? l16_to_grey
                                                               : nop;
      return 1;
    default: return inappropriate(tif);
  }
}

// Mirror of logluv_setup_decode with fewer formats: 8-bit RGB and grey can be produced when
// decoding but are refused as input.
int logluv_setup_encode(TIFF *tif) {
  LogLuvState *sp = state(tif);
  const bool b24 = tif->tif_dir.td_compression == COMPRESSION_ORLINLOG24;
  // The caller's values are taken in host order; the coders write their own byte order.
  tif->tif_postdecode = _TIFFNoPostDecode;
  switch (tif->tif_dir.td_photometric) {
    case PHOTOMETRIC_LOGLUV:
      if (!init_logluv(tif, sp)) return 0;
      tif->tif_encoderow = b24 ? encode_logluv24 : encode_logluv32;
      switch (sp->user_format) {
        case LOGLUV_DATAFMT_FLOAT:
          sp->translate = b24 ? luv_from_xyz<LogLuv24fromXYZ> : luv_from_xyz<LogLuv32fromXYZ>;
          return 1;
        case LOGLUV_DATAFMT_16BIT: sp->translate = b24 ? luv24_from_luv48 : luv32_from_luv48; return 1;
        case LOGLUV_DATAFMT_RAW: sp->translate = nop; return 1;
        default: break;
      }
      TIFFErrorExt(tif->tif_clientdata, tif->tif_name, "OrlinLog compression supported only for %s, or raw data",
                   "XYZ, Luv");
      return 0;
    case PHOTOMETRIC_LOGL:
      if (!init_logl(tif, sp)) return 0;
      tif->tif_encoderow = encode_logl16;
      if (sp->user_format == LOGLUV_DATAFMT_FLOAT || sp->user_format == LOGLUV_DATAFMT_16BIT) {
        sp->translate = sp->user_format == LOGLUV_DATAFMT_FLOAT ? l16_from_y : nop;
        return 1;
      }
      TIFFErrorExt(tif->tif_clientdata, tif->tif_name, "OrlinLog compression supported only for %s, or raw data",
                   "Y, L");
      return 0;
    default: return inappropriate(tif);
  }
}

// ---- row coders ----

// Pixels of one call, limited to what the translation buffer holds.
int32_t pixels_of(LogLuvState *sp, int32_t cc) {
  int32_t n = sp->pixel_size > 0 ? cc / sp->pixel_size : 0;
  return n < sp->tbuflen ? n : sp->tbuflen;
}

// Byte planes, most significant first, each a run-length code of the row's bytes of that plane.
template <class T> int decode_planes(TIFF *tif, T *values, int32_t npixels, const char *name) {
  const int planes = sizeof(T);
  // The planes are ORed in, so values left from the previous row would mix with the new ones.
  std::memset(values, 0, sizeof(T) * static_cast<size_t>(npixels));
  const uint8_t *bp = tif->tif_rawcp;
  int32_t cc = tif->tif_rawcc;
  for (int shift = 8 * (planes - 1); shift >= 0; shift -= 8) {
    int32_t i = 0;
    while (i < npixels && cc > 0) {
      const int code = *bp++;
      cc--;
      // A code from 128 up repeats the next byte code - 126 times, which gives 2 to 129; 133 means
      // 7 copies. Smaller codes announce that many literal bytes. The loops also stop at npixels,
      // so an overlong run cannot write past the buffer.
      if (code >= 128) {
        if (cc <= 0) break;
        const T b = static_cast<T>(T{*bp++} << shift);
        cc--;
        for (int rc = code - 126; rc-- > 0 && i < npixels;) values[i++] |= b;
      } else {
        for (int rc = code; rc-- > 0 && i < npixels && cc > 0; cc--) values[i++] |= static_cast<T>(T{*bp++} << shift);
      }
    }
    if (i != npixels) {
      TIFFErrorExt(tif->tif_clientdata, tif->tif_name, "%s: Not enough data at row %d (short %d pixels)", name,
                   static_cast<int>(tif->tif_row), static_cast<int>(npixels - i));
      return 0;
    }
  }
  tif->tif_rawcp = const_cast<uint8_t *>(bp);
  tif->tif_rawcc = cc;
  return 1;
}

int decode_logl16(TIFF *tif, uint8_t *op, int32_t cc, uint16_t) {
  LogLuvState *sp = state(tif);
  const int32_t n = pixels_of(sp, cc);
  if (!decode_planes(tif, codes16(sp), n, "LogL16Decode")) return 0;
  // For this format the translation is nop, so the codes themselves are copied out.
  if (sp->user_format == LOGLUV_DATAFMT_16BIT) std::memcpy(op, sp->tbuf, 2 * static_cast<size_t>(n));
  else (*sp->translate)(sp, op, n);
  return 1;
}

int decode_logluv32(TIFF *tif, uint8_t *op, int32_t cc, uint16_t) {
  LogLuvState *sp = state(tif);
  const int32_t n = pixels_of(sp, cc);
  if (!decode_planes(tif, codes32(sp), n, "LogLuvDecode32")) return 0;
  if (sp->user_format == LOGLUV_DATAFMT_RAW) std::memcpy(op, sp->tbuf, 4 * static_cast<size_t>(n));
  else (*sp->translate)(sp, op, n);
  return 1;
}

// No run-length code here: each pixel is three bytes, most significant first. The raw pointer
// moves past the pixels that were read even when the row turns out short.
int decode_logluv24(TIFF *tif, uint8_t *op, int32_t cc, uint16_t) {
  LogLuvState *sp = state(tif);
  const int32_t n = pixels_of(sp, cc);
  const uint8_t *bp = tif->tif_rawcp;
  int32_t left = tif->tif_rawcc, i = 0;
  uint32_t *values = codes32(sp);
  for (; i < n && left >= 3; i++, left -= 3, bp += 3) values[i] = uint32_t{bp[0]} << 16 | uint32_t{bp[1]} << 8 | bp[2];
  tif->tif_rawcp = const_cast<uint8_t *>(bp);
  tif->tif_rawcc = left;
  if (i != n) {
    TIFFErrorExt(tif->tif_clientdata, tif->tif_name, "LogLuvDecode24: Not enough data at row %d (short %d pixels)",
                 static_cast<int>(tif->tif_row), static_cast<int>(n - i));
    return 0;
  }
  if (sp->user_format == LOGLUV_DATAFMT_RAW) std::memcpy(op, sp->tbuf, 4 * static_cast<size_t>(n));
  else (*sp->translate)(sp, op, n);
  return 1;
}

// Room for `need` more bytes in the raw buffer, flushing it when full.
bool room(TIFF *tif, int32_t need) {
  if (tif->tif_rawdatasize - tif->tif_rawcc >= need) return true;
  if (!TIFFFlushData1(tif)) return false;
  return tif->tif_rawdatasize - tif->tif_rawcc >= need;
}

void put(TIFF *tif, uint8_t b) {
  *tif->tif_rawcp++ = b;
  tif->tif_rawcc++;
}

// Codes each plane as runs and literals that decode_planes reads back, returning 1 or -1. The
// bytes 7 7 9 9 9 9 9 become 128 7 131 9: two sevens as a short run, then 131 - 126 = 5 nines.
template <class T> int encode_planes(TIFF *tif, const T *values, int32_t npixels) {
  for (int shift = 8 * (static_cast<int>(sizeof(T)) - 1); shift >= 0; shift -= 8) {
    auto byte = [&](int32_t k) { return static_cast<uint8_t>(values[k] >> shift); };
    for (int32_t i = 0; i < npixels;) {
      // Four bytes cover a short run followed directly by a long one, two bytes each. Literals
      // between them ask for their own room below.
      if (!room(tif, 4)) return -1;
      // The next run of at least MINRUN equal bytes.
      int32_t beg = i, rc = 0;
      // Steps from run to run until one has MINRUN bytes or the row ends; beg is then the start of
      // that run or npixels. The limit of 129 is the longest run whose code, 255, still fits a
      // byte.
      for (; beg < npixels; beg += rc) {
        const uint8_t b = byte(beg);
        rc = 1;
        while (rc < 127 + 2 && beg + rc < npixels && byte(beg + rc) == b) rc++;
        if (rc >= MINRUN) break;
      }
      // A short run of 2 or 3 just before it.
      if (beg - i > 1 && beg - i < MINRUN) {
        // Used only if the 2 or 3 bytes in the gap are all equal; otherwise j stops before beg and
        // they go out as literals.
        const uint8_t b = byte(i);
        int32_t j = i + 1;
        while (j < beg && byte(j) == b) j++;
        if (j == beg) {
          put(tif, static_cast<uint8_t>(128 - 2 + j - i));
          put(tif, b);
          i = beg;
        }
      }
      // Literals up to the run.
      while (i < beg) {
        // A literal count must stay below 128, where run codes start, so 200 bytes go out as 127
        // and 73. The extra 3 bytes asked for are the count itself and the two bytes of the run
        // that may follow.
        const int32_t n = beg - i < 127 ? beg - i : 127;
        if (!room(tif, n + 3)) return -1;
        put(tif, static_cast<uint8_t>(n));
        for (int32_t k = 0; k < n; k++) put(tif, byte(i + k));
        i += n;
      }
      if (beg < npixels && rc >= MINRUN) {
        put(tif, static_cast<uint8_t>(128 - 2 + rc));
        put(tif, byte(beg));
        i = beg + rc;
      }
    }
  }
  return 1;
}

int encode_logl16(TIFF *tif, uint8_t *bp, int32_t cc, uint16_t) {
  LogLuvState *sp = state(tif);
  const int32_t n = pixels_of(sp, cc);
  // The caller's codes are copied into tbuf since encode_planes reads from there; other formats
  // reach it through the translation.
  if (sp->user_format == LOGLUV_DATAFMT_16BIT) std::memcpy(sp->tbuf, bp, 2 * static_cast<size_t>(n));
  else (*sp->translate)(sp, bp, n);
  return encode_planes(tif, codes16(sp), n);
}

int encode_logluv32(TIFF *tif, uint8_t *bp, int32_t cc, uint16_t) {
  LogLuvState *sp = state(tif);
  const int32_t n = pixels_of(sp, cc);
  if (sp->user_format == LOGLUV_DATAFMT_RAW) std::memcpy(sp->tbuf, bp, 4 * static_cast<size_t>(n));
  else (*sp->translate)(sp, bp, n);
  return encode_planes(tif, codes32(sp), n);
}

int encode_logluv24(TIFF *tif, uint8_t *bp, int32_t cc, uint16_t) {
  LogLuvState *sp = state(tif);
  const int32_t n = pixels_of(sp, cc);
  if (sp->user_format == LOGLUV_DATAFMT_RAW) std::memcpy(sp->tbuf, bp, 4 * static_cast<size_t>(n));
  else (*sp->translate)(sp, bp, n);
  const uint32_t *values = codes32(sp);
  for (int32_t i = 0; i < n; i++) {
    // Room is asked for pixel by pixel, so a flush can fall between two pixels but never inside
    // one.
    if (!room(tif, 3)) return -1;
    put(tif, static_cast<uint8_t>(values[i] >> 16));
    put(tif, static_cast<uint8_t>(values[i] >> 8));
    put(tif, static_cast<uint8_t>(values[i]));
  }
  return 1;
}

// Strips and tiles are coded row by row.
int code_rows(TIFF *tif, uint8_t *bp, int32_t cc, int32_t rowlen, TIFFCodeMethod row, bool encoding) {
  if (rowlen <= 0) return 0;
  for (; cc >= rowlen; cc -= rowlen, bp += rowlen) {
    const int r = (*row)(tif, bp, rowlen, 0);
    if (encoding ? r != 1 : r == 0) return 0;
  }
  return 1;
}
int decode_strip(TIFF *tif, uint8_t *bp, int32_t cc, uint16_t) {
  return code_rows(tif, bp, cc, TIFFScanlineSize(tif), tif->tif_decoderow, false);
}
int decode_tile(TIFF *tif, uint8_t *bp, int32_t cc, uint16_t) {
  return code_rows(tif, bp, cc, TIFFTileRowSize(tif), tif->tif_decoderow, false);
}
int encode_strip(TIFF *tif, uint8_t *bp, int32_t cc, uint16_t) {
  return code_rows(tif, bp, cc, TIFFScanlineSize(tif), tif->tif_encoderow, true);
}
int encode_tile(TIFF *tif, uint8_t *bp, int32_t cc, uint16_t) {
  return code_rows(tif, bp, cc, TIFFTileRowSize(tif), tif->tif_encoderow, true);
}

// The directory records the stored form, whatever the caller's.
void logluv_close(TIFF *tif) {
  TIFFDirectory *td = &tif->tif_dir;
  td->td_samplesperpixel = td->td_photometric == PHOTOMETRIC_LOGL ? 1 : 3;
  td->td_bitspersample = 16;
  td->td_sampleformat = SAMPLEFORMAT_INT;
}

// Handles the two codec tags and hands all others to the method that was in place before. Setting
// the data format also changes the sample layout in the directory, so the library's size functions
// describe the caller's pixels.
int logluv_vsetfield(TIFF *tif, uint32_t tag, va_list ap) {
  LogLuvState *sp = state(tif);
  switch (tag) {
    case TIFFTAG_ORLINLOGDATAFMT: {
      sp->user_format = va_arg(ap, int);
      int bits, format;
      switch (sp->user_format) {
        case LOGLUV_DATAFMT_FLOAT: bits = 32, format = SAMPLEFORMAT_IEEEFP; break;
        case LOGLUV_DATAFMT_16BIT: bits = 16, format = SAMPLEFORMAT_INT; break;
        case LOGLUV_DATAFMT_RAW:
          bits = 32, format = SAMPLEFORMAT_UINT;
          // Raw data packs a whole pixel into one 32-bit sample. This call and the two below come
          // back into this function and pass through its default case to the parent.
          TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
          break;
        case LOGLUV_DATAFMT_8BIT: bits = 8, format = SAMPLEFORMAT_UINT; break;
        default:
          TIFFErrorExt(tif->tif_clientdata, tif->tif_name, "Unknown data format %d for LogLuv compression",
                       sp->user_format);
          return 0;
      }
      TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
      TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, format);
      // The cached sizes depend on the depth just set and must be worked out again: a row of 100
      // three-sample pixels is 1200 bytes as floats but 300 as 8-bit data.
      tif->tif_tilesize = isTiled(tif) ? TIFFTileSize(tif) : -1;
      tif->tif_scanlinesize = TIFFScanlineSize(tif);
      return 1;
    }
    case TIFFTAG_ORLINLOGENCODE:
      sp->encode_mode = va_arg(ap, int);
      if (sp->encode_mode != LOGLUV_ENCODE_NODITHER && sp->encode_mode != LOGLUV_ENCODE_RANDITHER) {
        TIFFErrorExt(tif->tif_clientdata, tif->tif_name, "Unknown encoding %d for LogLuv compression", sp->encode_mode);
        return 0;
      }
      return 1;
    default: return (*sp->vsetparent)(tif, tag, ap);
  }
}

// The data format reads as -1 until it has been set or derived by set-up.
int logluv_vgetfield(TIFF *tif, uint32_t tag, va_list ap) {
  LogLuvState *sp = state(tif);
  if (tag == TIFFTAG_ORLINLOGDATAFMT) {
    *va_arg(ap, int *) = sp->user_format;
    return 1;
  }
  return (*sp->vgetparent)(tif, tag, ap);
}

// The parent methods are taken out of the state before it is freed, and tbuf goes before the block
// that points to it. Without putting the parents back, a later tag call would enter this codec
// with no state.
void logluv_cleanup(TIFF *tif) {
  LogLuvState *sp = state(tif);
  tif->tif_tagmethods.vgetfield = sp->vgetparent;
  tif->tif_tagmethods.vsetfield = sp->vsetparent;
  _TIFFfree(sp->tbuf);
  _TIFFfree(sp);
  tif->tif_data = nullptr;
  _TIFFSetDefaultCompressionState(tif);
}

}  // namespace

// Installs the codec for either scheme. Both failures return 0 before any method of the handle is
// replaced. The choice of row coders and the translation buffer wait for set-up, when the
// directory is known.
extern "C" int TIFFInitOrlinLog(TIFF *tif, int scheme) {
  static const char module[] = "TIFFInitOrlinLog";
  if (!_TIFFMergeFieldInfo(tif, logluv_field_info, 2)) {
    TIFFErrorExt(tif->tif_clientdata, module, "Merging OrlinLog codec-specific tags failed");
    return 0;
  }
  auto *sp = static_cast<LogLuvState *>(_TIFFmalloc(sizeof(LogLuvState)));
  if (sp == nullptr) {
    TIFFErrorExt(tif->tif_clientdata, module, "%s: No space for LogLuv state block", tif->tif_name);
    return 0;
  }
  std::memset(sp, 0, sizeof *sp);
  tif->tif_data = sp;
  // Marks the format as not chosen, so init_logl and init_logluv derive it from the directory.
  sp->user_format = -1;
  // The 24-bit scheme dithers by default, so coding the same pixels twice may give different
  // bytes; the encode tag can change this for either scheme.
  sp->encode_mode = scheme == COMPRESSION_ORLINLOG24 ? LOGLUV_ENCODE_RANDITHER : LOGLUV_ENCODE_NODITHER;
  sp->translate = nop;
  tif->tif_setupdecode = logluv_setup_decode;
  tif->tif_decodestrip = decode_strip;
  tif->tif_decodetile = decode_tile;
  tif->tif_setupencode = logluv_setup_encode;
  tif->tif_encodestrip = encode_strip;
  tif->tif_encodetile = encode_tile;
  tif->tif_close = logluv_close;
  tif->tif_cleanup = logluv_cleanup;
  // Each parent method must be saved before it is replaced; the other way round, the codec would
  // store its own method and call itself without end for tags it does not know.
  sp->vgetparent = tif->tif_tagmethods.vgetfield;
  tif->tif_tagmethods.vgetfield = logluv_vgetfield;
  sp->vsetparent = tif->tif_tagmethods.vsetfield;
  tif->tif_tagmethods.vsetfield = logluv_vsetfield;
  return 1;
}
