/* The forward DCT kernels: a W x H block of samples to the 8 x 8 coefficients (8 times the orthonormal
 * DCT for 8 x 8; in general 64/(W H) a(v) a(u) sum (s - 128) cos cos). Two passes: rows with the
 * kernel's pass-1 shift P (plain sums << P, products descaled by 13 - P), then columns with its factor f
 * folded into the constants and descaled by D. The 8-, 6- and 4-point passes use the factorisations
 * below; the other lengths the cosine matrices of fdct_constants.h, accumulated in 64 bits. */
#include "brisa_internal.h"
#include "fdct_constants.h"

namespace {

/* The 8-point step of the accurate kernel, on centred inputs, results in 13-bit scale (plain outputs
 * x 8192), not yet descaled. */
inline void fwd8(const int64_t *x, int64_t *acc) {
  int64_t t0 = x[0] + x[7], t1 = x[1] + x[6], t2 = x[2] + x[5], t3 = x[3] + x[4];
  int64_t p10 = t0 + t3, p12 = t0 - t3, p11 = t1 + t2, p13 = t1 - t2;
  int64_t d0 = x[0] - x[7], d1 = x[1] - x[6], d2 = x[2] - x[5], d3 = x[3] - x[4];
  acc[0] = (p10 + p11) * 8192;
  acc[4] = (p10 - p11) * 8192;
  int64_t z1 = (p12 + p13) * 4433;
  acc[2] = z1 + p12 * 6270;
  acc[6] = z1 - p13 * 15137;
  int64_t q10 = d0 + d3, q11 = d1 + d2, q12 = d0 + d2, q13 = d1 + d3;
  z1 = (q12 + q13) * 9633;
  q12 = z1 - q12 * 3196;
  q13 = z1 - q13 * 16069;
  q10 = -q10 * 7373;
  q11 = -q11 * 20995;
  acc[1] = d0 * 12299 + q10 + q12;
  acc[3] = d1 * 25172 + q11 + q13;
  acc[5] = d2 * 16819 + q11 + q12;
  acc[7] = d3 * 2446 + q10 + q13;
}

/* The 4-point transform: sums and the rotation 4433, 6270, 15137. */
inline void fwd4(const int64_t *x, int64_t *acc) {
  int64_t t0 = x[0] + x[3], t1 = x[1] + x[2], d0 = x[0] - x[3], d1 = x[1] - x[2];
  acc[0] = (t0 + t1) * 8192;
  acc[2] = (t0 - t1) * 8192;
  int64_t z1 = (d0 + d1) * 4433;
  acc[1] = z1 + d0 * 6270;
  acc[3] = z1 - d1 * 15137;
}

/* The 6-point transform with its factor folded in: k = f, c2, c4, c5 = f times 1.224744871, 0.707106781,
 * 0.366025404, each round(8192 x). */
struct six_point {
  int64_t k, c2, c4, c5;
};
constexpr six_point six_f1 = {8192, 10033, 5793, 2998};
constexpr six_point six_f16_9 = {14564, 17837, 10298, 5331};

inline void fwd6(const int64_t *x, int64_t *acc, const six_point &c) {
  int64_t t0 = x[0] + x[5], t11 = x[1] + x[4], t2 = x[2] + x[3];
  int64_t t10 = t0 + t2, t12 = t0 - t2;
  int64_t d0 = x[0] - x[5], d1 = x[1] - x[4], d2 = x[2] - x[3];
  acc[0] = (t10 + t11) * c.k;
  acc[2] = t12 * c.c2;
  acc[4] = (t10 - 2 * t11) * c.c4;
  int64_t o = (d0 + d2) * c.c5;
  acc[1] = o + (d0 + d1) * c.k;
  acc[3] = (d0 - d1 - d2) * c.k;
  acc[5] = o + (d2 - d1) * c.k;
}

/* An N-point pass by its cosine matrix: acc[u] = sum over x of in[x] c[x][u], u < K. The constants are
 * symmetric (even u) or antisymmetric (odd u) about the middle, so mirrored samples are folded first. */
template <int N, int K> inline void fwd_matrix(const int64_t *x, int64_t *acc, const int32_t (*c)[K]) {
  constexpr int HALF = N / 2, EVEN_TERMS = (N + 1) / 2;
  int64_t sum[EVEN_TERMS], dif[HALF > 0 ? HALF : 1];
  for (int i = 0; i < HALF; i++) {
    sum[i] = x[i] + x[N - 1 - i];
    dif[i] = x[i] - x[N - 1 - i];
  }
  if constexpr (N % 2 == 1) sum[HALF] = x[HALF];
  for (int u = 0; u < K; u++) {
    int64_t s = 0;
    if (u % 2 == 0) {
      for (int i = 0; i < EVEN_TERMS; i++) s += sum[i] * c[i][u];
    } else {
      for (int i = 0; i < HALF; i++) s += dif[i] * c[i][u];
    }
    acc[u] = s;
  }
}

/* The pass of length N with factor FN/FD. */
template <int N, int FN, int FD> inline void fwd_pass(const int64_t *x, int64_t *acc) {
  constexpr int K = N < 8 ? N : 8;
  if constexpr (N == 8) {
    static_assert(FN == FD);
    fwd8(x, acc);
  } else if constexpr (N == 4) {
    static_assert(FN == FD);
    fwd4(x, acc);
  } else if constexpr (N == 6) {
    fwd6(x, acc, FN == FD ? six_f1 : six_f16_9);
  } else {
#define MATRIX(n, p, q) \
  if constexpr (N == n && FN == p && FD == q) fwd_matrix<N, K>(x, acc, fdct_cos_##n##_##p##_##q);
    MATRIX(2, 1, 1)
    MATRIX(3, 1, 1)
    MATRIX(3, 16, 9)
    MATRIX(5, 1, 1)
    MATRIX(5, 32, 25)
    MATRIX(7, 1, 1)
    MATRIX(7, 64, 49)
    MATRIX(9, 1, 1)
    MATRIX(9, 128, 81)
    MATRIX(10, 1, 1)
    MATRIX(10, 32, 25)
    MATRIX(11, 1, 1)
    MATRIX(11, 128, 121)
    MATRIX(12, 1, 1)
    MATRIX(12, 8, 9)
    MATRIX(13, 1, 1)
    MATRIX(13, 128, 169)
    MATRIX(14, 1, 1)
    MATRIX(14, 32, 49)
    MATRIX(15, 1, 1)
    MATRIX(15, 256, 225)
    MATRIX(16, 1, 1)
#undef MATRIX
  }
}

static inline int32_t descale(int64_t v, int n) { return (int32_t)((v + ((int64_t)1 << (n - 1))) >> n); }

/* A scaled kernel: W x H samples, pass-1 shift P, pass-2 factor FN/FD, pass-2 descale D. */
template <int W, int H, int P, int FN, int FD, int D>
inline void fdct_scaled(int32_t *data, JSAMPARRAY sample_data, JDIMENSION start_col) {
  constexpr int KU = W < 8 ? W : 8;
  constexpr int KV = H < 8 ? H : 8;
  int32_t ws[H][8];
  for (int y = 0; y < H; y++) {
    const JSAMPLE *row = sample_data[y] + start_col;
    int64_t x[W], acc[KU];
    for (int i = 0; i < W; i++) x[i] = (int64_t)row[i] - CENTERJSAMPLE;
    fwd_pass<W, 1, 1>(x, acc);
    for (int u = 0; u < KU; u++) ws[y][u] = descale(acc[u], 13 - P);
  }
  for (int i = 0; i < DCTSIZE2; i++) data[i] = 0;
  for (int u = 0; u < KU; u++) {
    int64_t x[H], acc[KV];
    for (int y = 0; y < H; y++) x[y] = ws[y][u];
    fwd_pass<H, FN, FD>(x, acc);
    for (int v = 0; v < KV; v++) data[v * 8 + u] = descale(acc[v], D);
  }
}

}  // namespace

void jpeg_fdct_islow(int32_t *data, JSAMPARRAY sample_data, JDIMENSION start_col) {
  fdct_scaled<8, 8, 2, 1, 1, 15>(data, sample_data, start_col);
}

#define SCALED_FDCT(w, h, p, fn, fd, d)                                                   \
  void jpeg_fdct_##w##x##h(int32_t *data, JSAMPARRAY sample_data, JDIMENSION start_col) { \
    fdct_scaled<w, h, p, fn, fd, d>(data, sample_data, start_col);                        \
  }
SCALED_FDCT(3, 3, 4, 16, 9, 15)
SCALED_FDCT(4, 4, 4, 1, 1, 15)
SCALED_FDCT(5, 5, 3, 32, 25, 15)
SCALED_FDCT(6, 6, 2, 16, 9, 15)
SCALED_FDCT(7, 7, 2, 64, 49, 15)
SCALED_FDCT(9, 9, 1, 128, 81, 15)
SCALED_FDCT(10, 10, 1, 32, 25, 15)
SCALED_FDCT(11, 11, 1, 128, 121, 15)
SCALED_FDCT(12, 12, 0, 8, 9, 14)
SCALED_FDCT(13, 13, 0, 128, 169, 14)
SCALED_FDCT(14, 14, 0, 32, 49, 14)
SCALED_FDCT(15, 15, 0, 256, 225, 15)
SCALED_FDCT(16, 16, 2, 1, 1, 17)
SCALED_FDCT(16, 8, 2, 1, 1, 16)
SCALED_FDCT(14, 7, 2, 64, 49, 16)
SCALED_FDCT(12, 6, 2, 16, 9, 16)
SCALED_FDCT(10, 5, 2, 32, 25, 15)
SCALED_FDCT(8, 4, 3, 1, 1, 15)
SCALED_FDCT(6, 3, 3, 16, 9, 15)
SCALED_FDCT(4, 2, 5, 1, 1, 15)
SCALED_FDCT(8, 16, 2, 1, 1, 16)
SCALED_FDCT(7, 14, 2, 32, 49, 15)
SCALED_FDCT(6, 12, 2, 8, 9, 15)
SCALED_FDCT(5, 10, 2, 32, 25, 15)
SCALED_FDCT(4, 8, 3, 1, 1, 15)
SCALED_FDCT(3, 6, 3, 16, 9, 15)
SCALED_FDCT(2, 4, 3, 1, 1, 13)
#undef SCALED_FDCT

void jpeg_fdct_1x1(int32_t *data, JSAMPARRAY sample_data, JDIMENSION start_col) {
  for (int i = 0; i < DCTSIZE2; i++) data[i] = 0;
  data[0] = ((int32_t)sample_data[0][start_col] - CENTERJSAMPLE) * 64;
}

void jpeg_fdct_2x2(int32_t *data, JSAMPARRAY sample_data, JDIMENSION start_col) {
  for (int i = 0; i < DCTSIZE2; i++) data[i] = 0;
  int32_t a = sample_data[0][start_col], b = sample_data[0][start_col + 1];
  int32_t c = sample_data[1][start_col], d = sample_data[1][start_col + 1];
  data[0] = (a + b + c + d - 4 * CENTERJSAMPLE) * 16;
  data[1] = (a - b + c - d) * 16;
  data[8] = (a + b - c - d) * 16;
  data[9] = (a - b - c + d) * 16;
}

void jpeg_fdct_2x1(int32_t *data, JSAMPARRAY sample_data, JDIMENSION start_col) {
  for (int i = 0; i < DCTSIZE2; i++) data[i] = 0;
  int32_t a = sample_data[0][start_col], b = sample_data[0][start_col + 1];
  data[0] = (a + b - 2 * CENTERJSAMPLE) * 32;
  data[1] = (a - b) * 32;
}

void jpeg_fdct_1x2(int32_t *data, JSAMPARRAY sample_data, JDIMENSION start_col) {
  for (int i = 0; i < DCTSIZE2; i++) data[i] = 0;
  int32_t a = sample_data[0][start_col], b = sample_data[1][start_col];
  data[0] = (a + b - 2 * CENTERJSAMPLE) * 32;
  data[8] = (a - b) * 32;
}

/* Fast integer kernel: the Arai-Agui-Nakajima factorisation with 8-bit constants, products truncated;
 * results carry the factors A(v) A(u) that the divisors remove. */
static inline int32_t aan_mul(int32_t x, int32_t k) { return (x * k) >> 8; }

static inline void aan_forward(int32_t *d, int stride, int center) {
  int32_t t0 = d[0] + d[7 * stride], t7 = d[0] - d[7 * stride];
  int32_t t1 = d[stride] + d[6 * stride], t6 = d[stride] - d[6 * stride];
  int32_t t2 = d[2 * stride] + d[5 * stride], t5 = d[2 * stride] - d[5 * stride];
  int32_t t3 = d[3 * stride] + d[4 * stride], t4 = d[3 * stride] - d[4 * stride];
  int32_t p10 = t0 + t3, p13 = t0 - t3, p11 = t1 + t2, p12 = t1 - t2;
  d[0] = p10 + p11 - center;
  d[4 * stride] = p10 - p11;
  int32_t z1 = aan_mul(p12 + p13, 181);
  d[2 * stride] = p13 + z1;
  d[6 * stride] = p13 - z1;
  int32_t q10 = t4 + t5, q11 = t5 + t6, q12 = t6 + t7;
  int32_t z5 = aan_mul(q10 - q12, 98);
  int32_t z2 = aan_mul(q10, 139) + z5;
  int32_t z4 = aan_mul(q12, 334) + z5;
  int32_t z3 = aan_mul(q11, 181);
  int32_t z11 = t7 + z3, z13 = t7 - z3;
  d[5 * stride] = z13 + z2;
  d[3 * stride] = z13 - z2;
  d[1 * stride] = z11 + z4;
  d[7 * stride] = z11 - z4;
}

void jpeg_fdct_ifast(int32_t *data, JSAMPARRAY sample_data, JDIMENSION start_col) {
  for (int y = 0; y < 8; y++) {
    const JSAMPLE *row = sample_data[y] + start_col;
    for (int x = 0; x < 8; x++) data[y * 8 + x] = row[x];
    aan_forward(data + y * 8, 1, 8 * CENTERJSAMPLE);
  }
  for (int u = 0; u < 8; u++) aan_forward(data + u, 8, 0);
}

static inline void float_forward(float *d, int stride) {
  float t0 = d[0] + d[7 * stride], t7 = d[0] - d[7 * stride];
  float t1 = d[stride] + d[6 * stride], t6 = d[stride] - d[6 * stride];
  float t2 = d[2 * stride] + d[5 * stride], t5 = d[2 * stride] - d[5 * stride];
  float t3 = d[3 * stride] + d[4 * stride], t4 = d[3 * stride] - d[4 * stride];
  float p10 = t0 + t3, p13 = t0 - t3, p11 = t1 + t2, p12 = t1 - t2;
  d[0] = p10 + p11;
  d[4 * stride] = p10 - p11;
  float z1 = (p12 + p13) * 0.707106781f;
  d[2 * stride] = p13 + z1;
  d[6 * stride] = p13 - z1;
  float q10 = t4 + t5, q11 = t5 + t6, q12 = t6 + t7;
  float z5 = (q10 - q12) * 0.382683433f;
  float z2 = 0.541196100f * q10 + z5;
  float z4 = 1.306562965f * q12 + z5;
  float z3 = q11 * 0.707106781f;
  float z11 = t7 + z3, z13 = t7 - z3;
  d[5 * stride] = z13 + z2;
  d[3 * stride] = z13 - z2;
  d[1 * stride] = z11 + z4;
  d[7 * stride] = z11 - z4;
}

void jpeg_fdct_float(float *data, JSAMPARRAY sample_data, JDIMENSION start_col) {
  for (int y = 0; y < 8; y++) {
    const JSAMPLE *row = sample_data[y] + start_col;
    // Sums and differences of two samples are formed as integers, then converted.
    int t[8];
    for (int x = 0; x < 4; x++) {
      t[x] = row[x] + row[7 - x];
      t[7 - x] = row[x] - row[7 - x];
    }
    float *d = data + y * 8;
    float s0 = (float)t[0], s1 = (float)t[1], s2 = (float)t[2], s3 = (float)t[3];
    float p10 = s0 + s3, p13 = s0 - s3, p11 = s1 + s2, p12 = s1 - s2;
    d[0] = p10 + p11 - 8 * CENTERJSAMPLE;
    d[4] = p10 - p11;
    float z1 = (p12 + p13) * 0.707106781f;
    d[2] = p13 + z1;
    d[6] = p13 - z1;
    float t4 = (float)t[4], t5 = (float)t[5], t6 = (float)t[6], t7 = (float)t[7];
    // t[7 - x] holds row[x] - row[7 - x]: t7 is x = 0, t4 is x = 3.
    float q10 = t4 + t5, q11 = t5 + t6, q12 = t6 + t7;
    float z5 = (q10 - q12) * 0.382683433f;
    float z2 = 0.541196100f * q10 + z5;
    float z4 = 1.306562965f * q12 + z5;
    float z3 = q11 * 0.707106781f;
    float z11 = t7 + z3, z13 = t7 - z3;
    d[5] = z13 + z2;
    d[3] = z13 - z2;
    d[1] = z11 + z4;
    d[7] = z11 - z4;
  }
  for (int u = 0; u < 8; u++) float_forward(data + u, 8);
}
