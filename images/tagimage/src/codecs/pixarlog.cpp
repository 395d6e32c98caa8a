// PixarLog coding (scheme 32909): samples become 11-bit logarithmic codes, each differenced from the same
// sample of the pixel before, and a strip's or tile's 16-bit codes are one zlib stream made by squeeze.
#include <fcntl.h>

#include <cmath>
#include <cstring>

#include "codecs/deflate_stream.h"
#include "codecs/predict.h"

namespace {

// Codes run from 0 to 2047. The same mask makes differences wrap modulo 2048 and keeps decoded
// codes inside the tables.
constexpr int CODE_MASK = 0x7FF;
constexpr int TABLE_SIZE = 2049;
// Twice FLT_SIZE, so that each value from 0 up to but not including 2 has a slot.
constexpr int LOW_RANGE_SIZE = 27300;
constexpr int INDEX14_SIZE = 16384;
// Set once the zlib stream is initialised; it tells later set-ups to reuse the stream and the
// cleanup to end it.
constexpr int STATE_STARTED = 0x01;

constexpr double LOG_C = 1.0 / 250;
constexpr double LOG_B = 0.006737946999085467;  // e^-5
// Slope of the straight part below code 250. 250 steps give LOG_B * e, just where the exponential
// part starts, so the two parts meet without a jump.
constexpr double LINEAR_STEP = LOG_B * LOG_C * 2.718281828459045;
constexpr float LOG_K1 = 250.0f;
constexpr float LOG_K2 = static_cast<float>(1.0 / LOG_B);
// Close to 1 / LINEAR_STEP, so multiplying a value by it gives its slot in low_range_index.
constexpr float FLT_SIZE = 13650.0f;

// The mapping tables, in one allocation.
struct Tables {
  float linear_float[TABLE_SIZE];
  uint16_t linear16[TABLE_SIZE];
  uint8_t linear8[TABLE_SIZE];
  uint16_t low_range_index[LOW_RANGE_SIZE];
  uint16_t index14[INDEX14_SIZE];
  uint16_t index8[256];
};

// The codec's private block behind tif_data. It owns the work buffer and the tables, and its one
// stream either inflates or deflates, depending on the mode the file was opened in.
struct PixarLogState {
  TIFFPredictorState predict;  // first, as the predictor layer expects
  z_stream_rec stream;
  uint16_t *work_buffer;  // the codes of a strip or tile, then the previous pixel's codes
  // Capacity of work_buffer without the tail for the previous pixel; 0 when there is no buffer.
  uint32_t work_codes;
  uint16_t stride;
  uint32_t row_codes;  // codes of one row of the strip or tile
  int state;
  // The form of the caller's samples, set through the tag or else guessed from the directory at
  // set-up.
  int format;
  int level;
  // The tag methods found at initialisation; they handle the tags this codec doesn't know and are
  // put back by the cleanup.
  TIFFVGetMethod vgetparent;
  TIFFVSetMethod vsetparent;
  Tables *tables;
};

PixarLogState *state(TIFF *tif) { return static_cast<PixarLogState *>(tif->tif_data); }

const TIFFFieldInfo pixarlog_field_info[] = {
    {TIFFTAG_PIXARLOGFORMAT, 0, 0, TIFF_ANY, FIELD_IGNORE, 0, 0, const_cast<char *>("")},
    {TIFFTAG_PIXARLOGLEVEL, 0, 0, TIFF_ANY, FIELD_IGNORE, 0, 0, const_cast<char *>("")},
};

// j rises past each boundary between codes j and j + 1, the geometric mean of their values.
void build_index(const float *f, uint16_t *out, int n, double step) {
  // Both the table and v ascend, so j never has to go back and one pass fills the whole index.
  // Comparing squares avoids a square root, and j stops at 2047, the highest code.
  int j = 0;
  for (int i = 0; i < n; i++) {
    const double v = i * step;
    while (j < TABLE_SIZE - 2 && v * v > static_cast<double>(f[j] * f[j + 1])) j++;
    out[i] = static_cast<uint16_t>(j);
  }
}

Tables *make_tables() {
  auto *t = static_cast<Tables *>(_TIFFmalloc(sizeof(Tables)));
  if (t == nullptr) return nullptr;
  // Codes below 250 are evenly spaced, which keeps zero representable; above that each code is a
  // constant ratio of e^(1/250) over the last. Code 1250 is e^5 * e^-5 = 1.0, and code 2047 is
  // about 24.2.
  for (int i = 0; i < TABLE_SIZE - 1; i++)
    t->linear_float[i] = static_cast<float>(i < 250 ? i * LINEAR_STEP : LOG_B * std::exp(LOG_C * i));
  // Real codes end at 2047; the extra entry repeats the last value so the loops below can read it.
  t->linear_float[TABLE_SIZE - 1] = t->linear_float[TABLE_SIZE - 2];
  for (int i = 0; i < TABLE_SIZE; i++) {
    const double v16 = t->linear_float[i] * 65535.0 + 0.5;
    // Codes above 1250 stand for values over 1.0, which integer samples can't hold, so they
    // saturate.
    t->linear16[i] = v16 > 65535 ? 65535 : static_cast<uint16_t>(v16);
    const double v8 = t->linear_float[i] * 255.0 + 0.5;
    t->linear8[i] = v8 > 255 ? 255 : static_cast<uint8_t>(v8);
  }
  // Each step has to match how the encoder forms its subscript: v * FLT_SIZE for floats, the top
  // 14 bits of a 16-bit sample, and the 8-bit sample itself. The float table must be filled before
  // this.
  build_index(t->linear_float, t->low_range_index, LOW_RANGE_SIZE, LINEAR_STEP);
  build_index(t->linear_float, t->index14, INDEX14_SIZE, 1.0 / 16383);
  build_index(t->linear_float, t->index8, 256, 1.0 / 255);
  return t;
}

// Used only when no format was set. An untyped sample format is accepted at each integer depth,
// but 32 bits must be declared floating point. The 11-bit and 12-bit results serve decoding only,
// as the encoder refuses them.
int guess_format(const TIFFDirectory *td) {
  const uint16_t bits = td->td_bitspersample, format = td->td_sampleformat;
  if (bits == 32 && format == SAMPLEFORMAT_IEEEFP) return PIXARLOG_FMT_FLOAT;
  if (bits == 16 && (format == SAMPLEFORMAT_VOID || format == SAMPLEFORMAT_UINT)) return PIXARLOG_FMT_16BIT;
  if (bits == 12 && (format == SAMPLEFORMAT_VOID || format == SAMPLEFORMAT_INT)) return PIXARLOG_FMT_12BIT;
  if (bits == 11 && (format == SAMPLEFORMAT_VOID || format == SAMPLEFORMAT_UINT)) return PIXARLOG_FMT_11BITLOG;
  if (bits == 8 && (format == SAMPLEFORMAT_VOID || format == SAMPLEFORMAT_UINT)) return PIXARLOG_FMT_8BIT;
  return PIXARLOG_FMT_UNKNOWN;
}

// The work buffer holds one strip or tile of codes; strips without RowsPerStrip are the image's rows.
bool setup_common(TIFF *tif, PixarLogState *sp) {
  const TIFFDirectory *td = &tif->tif_dir;
  if (sp->tables == nullptr) return false;
  // With separate planes each strip or tile holds one sample per pixel, so differences are taken
  // between neighbours of the same plane.
  sp->stride = td->td_planarconfig == PLANARCONFIG_CONTIG ? td->td_samplesperpixel : 1;
  const uint32_t width = isTiled(tif) ? td->td_tilewidth : td->td_imagewidth;
  const uint32_t rows = isTiled(tif)
                            ? td->td_tilelength
                            : (td->td_rowsperstrip < td->td_imagelength ? td->td_rowsperstrip : td->td_imagelength);
  uint32_t row, codes;
  // The upper limit leaves room for a stride of up to 65535 more codes: twice the sum is then at
  // most 2147483644, which still fits the int32_t given to the allocator.
  if (__builtin_mul_overflow(uint32_t{sp->stride}, width, &row) || __builtin_mul_overflow(row, rows, &codes) ||
      codes == 0 || codes > INT32_MAX / 2 - 65536)
    return false;
  if (codes != sp->work_codes) {
    _TIFFfree(sp->work_buffer);
    sp->work_buffer = static_cast<uint16_t *>(_TIFFmalloc(static_cast<int32_t>((codes + sp->stride) * 2)));
    // A failed allocation records 0, which no accepted size equals, so the next set-up allocates
    // again instead of using a null buffer.
    sp->work_codes = sp->work_buffer != nullptr ? codes : 0;
    if (sp->work_buffer == nullptr) return false;
  }
  sp->row_codes = row;
  return true;
}

int pixarlog_setup_decode(TIFF *tif) {
  static const char module[] = "PixarLogSetupDecode";
  PixarLogState *sp = state(tif);
  // pixarlog_decode swaps the codes itself and writes samples in host order; a byte swap
  // afterwards would scramble them.
  tif->tif_postdecode = _TIFFNoPostDecode;
  if (!setup_common(tif, sp)) return 0;
  if (sp->format == PIXARLOG_FMT_UNKNOWN) sp->format = guess_format(&tif->tif_dir);
  if (sp->format == PIXARLOG_FMT_UNKNOWN) {
    TIFFErrorExt(tif->tif_clientdata, module,
                 "PixarLog compression can't handle bits depth/data format combination (depth: %d)",
                 tif->tif_dir.td_bitspersample);
    return 0;
  }
  // Sizes and format are refreshed on each call, but the stream is initialised once; a second
  // initialisation would lose the zlib state already allocated.
  if (sp->state & STATE_STARTED) return 1;
  if (inflateInit_(&sp->stream, SQ_VERSION_TEXT, static_cast<int>(sizeof(z_stream_rec))) != STATUS_OK) {
    TIFFErrorExt(tif->tif_clientdata, module, "%s: %s", tif->tif_name, deflate_stream::message(sp->stream));
    return 0;
  }
  sp->state |= STATE_STARTED;
  return 1;
}

int pixarlog_setup_encode(TIFF *tif) {
  static const char module[] = "PixarLogSetupEncode";
  PixarLogState *sp = state(tif);
  // The codec takes samples in host order and puts its codes in the file's order itself.
  tif->tif_postdecode = _TIFFNoPostDecode;
  if (!setup_common(tif, sp)) return 0;
  if (sp->format == PIXARLOG_FMT_UNKNOWN) sp->format = guess_format(&tif->tif_dir);
  if (sp->format == PIXARLOG_FMT_UNKNOWN) {
    TIFFErrorExt(tif->tif_clientdata, module, "PixarLog compression can't handle %d bit linear encodings",
                 tif->tif_dir.td_bitspersample);
    return 0;
  }
  if (sp->state & STATE_STARTED) return 1;
  // The level is read here, so a level set earlier needs no deflateParams call.
  if (deflateInit_(&sp->stream, sp->level, SQ_VERSION_TEXT, static_cast<int>(sizeof(z_stream_rec))) != STATUS_OK) {
    TIFFErrorExt(tif->tif_clientdata, module, "%s: %s", tif->tif_name, deflate_stream::message(sp->stream));
    return 0;
  }
  sp->state |= STATE_STARTED;
  return 1;
}

int pixarlog_pre_decode(TIFF *tif, uint16_t) {
  PixarLogState *sp = state(tif);
  // Each strip or tile is a zlib stream of its own, hence the reset. Later row calls go on from
  // where the stream stands.
  sp->stream.in_ptr = tif->tif_rawcp;
  sp->stream.in_left = static_cast<uint32_t>(tif->tif_rawcc);
  return inflateReset(&sp->stream) == STATUS_OK;
}

int pixarlog_pre_encode(TIFF *tif, uint16_t) {
  PixarLogState *sp = state(tif);
  sp->stream.out_ptr = tif->tif_rawdata;
  sp->stream.out_left = static_cast<uint32_t>(tif->tif_rawdatasize);
  return deflateReset(&sp->stream) == STATUS_OK;
}

// Bytes of one sample the caller gives or takes; ABGR pixels are four bytes whatever the stride.
uint32_t sample_bytes(int format) {
  switch (format) {
    case PIXARLOG_FMT_FLOAT: return 4;
    case PIXARLOG_FMT_16BIT:
    case PIXARLOG_FMT_12BIT:
    case PIXARLOG_FMT_11BITLOG: return 2;
    default: return 1;
  }
}

// Whole rows of the caller's count, and their codes.
uint32_t rows_in(const PixarLogState *sp, int32_t cc) {
  // The second test also guards the division below.
  if (cc <= 0 || sp->row_codes == 0) return 0;
  // For 100 pixels of 3 samples a row is 300 codes but 400 bytes in ABGR, and 1200 bytes as
  // floats. A cc of 1000 in ABGR thus gives 2 rows, and the remainder is dropped.
  const uint32_t row_bytes = sp->format == PIXARLOG_FMT_8BITABGR && (sp->stride == 3 || sp->stride == 4)
                                 ? sp->row_codes / sp->stride * 4
                                 : sp->row_codes * sample_bytes(sp->format);
  return static_cast<uint32_t>(cc) / row_bytes;
}

int pixarlog_decode(TIFF *tif, uint8_t *op, int32_t cc, uint16_t) {
  static const char module[] = "PixarLogDecode";
  PixarLogState *sp = state(tif);
  if (sp->format == PIXARLOG_FMT_UNKNOWN) {
    TIFFErrorExt(tif->tif_clientdata, tif->tif_name, "%d bit input not supported in PixarLog",
                 tif->tif_dir.td_bitspersample);
    return 0;
  }
  const uint32_t bytes = sample_bytes(sp->format);
  const uint32_t n = static_cast<uint32_t>(cc) / bytes;
  uint32_t rows = rows_in(sp, cc);
  // A partial row only draws a warning and is left unwritten. ABGR is left out because its bytes
  // per pixel need not match the stride.
  if (n % sp->row_codes != 0 && sp->format != PIXARLOG_FMT_8BITABGR)
    TIFFWarningExt(tif->tif_clientdata, module, "%s: stride %d is not a multiple of sample count, %d, data truncated.",
                   tif->tif_name, static_cast<int>(sp->row_codes), static_cast<int>(n));
  // The stream may hold more than the strip: only what fits the work buffer is taken.
  if (uint64_t{rows} * sp->row_codes > sp->work_codes) rows = sp->work_codes / sp->row_codes;
  const uint32_t codes = rows * sp->row_codes;
  sp->stream.out_ptr = reinterpret_cast<uint8_t *>(sp->work_buffer);
  sp->stream.out_left = codes * 2;
  if (codes != 0 && !deflate_stream::inflate_all(tif, sp->stream, module)) return 0;
  // The stored differences are in the file's byte order, so they must be swapped before any are
  // added up.
  if (tif->tif_flags & TIFF_SWAB) TIFFSwabArrayOfShort(sp->work_buffer, codes);
  const Tables *t = sp->tables;
  const uint32_t stride = sp->stride, width = sp->row_codes / stride;
  const uint16_t *in = sp->work_buffer;
  // The tail past the codes, so updating prev never overwrites input still to be read.
  uint16_t *prev = sp->work_buffer + sp->work_codes;
  for (uint32_t y = 0; y < rows; y++) {
    for (uint32_t x = 0; x < width; x++) {
      uint16_t code[4] = {};
      for (uint32_t s = 0; s < stride; s++, in++) {
        // The first pixel of a row is stored whole, so rows don't depend on each other. After
        // that, a stored 2046 on a previous 5 gives 2051 & 2047 = 3, a difference of -2.
        const uint16_t c = static_cast<uint16_t>((x == 0 ? *in : prev[s] + *in) & CODE_MASK);
        prev[s] = c;
        // Kept for the ABGR output below, which needs the whole pixel before it can write in
        // reverse order.
        if (s < 4) code[s] = c;
        switch (sp->format) {
          case PIXARLOG_FMT_FLOAT: std::memcpy(op, &t->linear_float[c], 4), op += 4; break;
          case PIXARLOG_FMT_16BIT: std::memcpy(op, &t->linear16[c], 2), op += 2; break;
          case PIXARLOG_FMT_12BIT: {
            const float v = t->linear_float[c] * 2048.0f;
            // 1.0 maps to 2048, and values from about 1.5 up are held at 3071.
            const int16_t i = v < 3071.0f ? static_cast<int16_t>(v) : 3071;
            std::memcpy(op, &i, 2);
            op += 2;
            break;
          }
          case PIXARLOG_FMT_11BITLOG: std::memcpy(op, &c, 2), op += 2; break;
          case PIXARLOG_FMT_8BITABGR:
            // Nothing is written per sample here; other strides fall through to one byte per
            // sample, as rows_in assumes.
            if (stride == 3 || stride == 4) break;
            [[fallthrough]];
          default: *op++ = t->linear8[c]; break;
        }
      }
      // Four bytes a pixel: alpha (or 0), blue, green, red.
      if (sp->format == PIXARLOG_FMT_8BITABGR && (stride == 3 || stride == 4)) {
        *op++ = stride == 4 ? t->linear8[code[3]] : 0;
        *op++ = t->linear8[code[2]];
        *op++ = t->linear8[code[1]];
        *op++ = t->linear8[code[0]];
      }
    }
  }
  return 1;
}

uint16_t code_of_float(const Tables *t, float v) {
  if (v < 0) return 0;
  // The product stays below 27300 for values under 2, so the subscript is in range.
  if (v < 2) return t->low_range_index[static_cast<int>(v * FLT_SIZE)];
  // Above the last code's range; the formula below would pass 2047 and no longer fit the mask.
  if (v > 24.2f) return CODE_MASK;
  // The inverse of the exponential part in make_tables, rounded to the nearest code: 4.0 gives 250
  // * (ln 4 + 5), about 1596.6, so 1597.
  return static_cast<uint16_t>(static_cast<int>(LOG_K1 * std::log(v * LOG_K2) + 0.5));
}

// Mirrors pixarlog_decode: map the samples to codes, difference them into the work buffer, then
// compress. Set-up may have accepted other formats, so they are turned away here.
int pixarlog_encode(TIFF *tif, uint8_t *bp, int32_t cc, uint16_t) {
  static const char module[] = "PixarLogEncode";
  PixarLogState *sp = state(tif);
  if (sp->format != PIXARLOG_FMT_FLOAT && sp->format != PIXARLOG_FMT_16BIT && sp->format != PIXARLOG_FMT_8BIT) {
    TIFFErrorExt(tif->tif_clientdata, tif->tif_name, "%d bit input not supported in PixarLog",
                 tif->tif_dir.td_bitspersample);
    return 0;
  }
  uint32_t rows = rows_in(sp, cc);
  // The work buffer holds one strip or tile, so rows beyond it are not encoded in this call.
  if (uint64_t{rows} * sp->row_codes > sp->work_codes) rows = sp->work_codes / sp->row_codes;
  const Tables *t = sp->tables;
  const uint32_t stride = sp->stride, width = sp->row_codes / stride;
  uint16_t *out = sp->work_buffer;
  uint16_t *prev = sp->work_buffer + sp->work_codes;
  for (uint32_t y = 0; y < rows; y++)
    for (uint32_t x = 0; x < width; x++)
      for (uint32_t s = 0; s < stride; s++) {
        uint16_t c;
        if (sp->format == PIXARLOG_FMT_FLOAT) {
          float v;
          std::memcpy(&v, bp, 4);
          bp += 4;
          c = code_of_float(t, v);
        } else if (sp->format == PIXARLOG_FMT_16BIT) {
          uint16_t v;
          std::memcpy(&v, bp, 2);
          bp += 2;
          // The table has 14-bit resolution: 65535 >> 2 is 16383, which stands for 1.0 and gives
          // code 1250.
          c = t->index14[v >> 2];
        } else {
          c = t->index8[*bp++];
        }
        *out++ = static_cast<uint16_t>(x == 0 ? c : (c - prev[s]) & CODE_MASK);
        // prev keeps the code itself, not the difference, just as the decoder rebuilds it. 3 after
        // 5 is stored as -2 & 2047 = 2046.
        prev[s] = c;
      }
  const uint32_t codes = rows * sp->row_codes;
  // Differenced in host order, then put in the file's.
  if (tif->tif_flags & TIFF_SWAB) TIFFSwabArrayOfShort(sp->work_buffer, codes);
  sp->stream.in_ptr = reinterpret_cast<uint8_t *>(sp->work_buffer);
  sp->stream.in_left = codes * 2;
  // With no whole row there is nothing to compress, and that counts as success.
  return codes == 0 || deflate_stream::deflate_all(tif, sp->stream, module);
}

int pixarlog_post_encode(TIFF *tif) { return deflate_stream::finish(tif, state(tif)->stream, "PixarLogPostEncode"); }

// Every PixarLog file records 8-bit unsigned samples, whatever format the writer used.
void pixarlog_close(TIFF *tif) {
  tif->tif_dir.td_bitspersample = 8;
  tif->tif_dir.td_sampleformat = SAMPLEFORMAT_UINT;
}

int pixarlog_vsetfield(TIFF *tif, uint32_t tag, va_list ap) {
  PixarLogState *sp = state(tif);
  switch (tag) {
    case TIFFTAG_PIXARLOGLEVEL:
      sp->level = va_arg(ap, int);
      // Before the stream starts, storing the level is enough. In read mode the stream is an
      // inflating one, which deflateParams must not touch.
      if (tif->tif_mode != O_RDONLY && (sp->state & STATE_STARTED) &&
          deflateParams(&sp->stream, sp->level, STRATEGY_DEFAULT) != STATUS_OK) {
        TIFFErrorExt(tif->tif_clientdata, "PixarLogVSetField", "%s: zlib error: %s", tif->tif_name,
                     deflate_stream::message(sp->stream));
        return 0;
      }
      return 1;
    case TIFFTAG_PIXARLOGFORMAT: {
      sp->format = va_arg(ap, int);
      // Subscripted by the format number, so the entries must stay in the order of the
      // PIXARLOG_FMT values. The numbers describe the caller's samples: 12-bit data travels as
      // 16-bit signed.
      static const struct { int bits, sampleformat; } formats[] = {{8, 1}, {8, 1}, {16, 1}, {16, 2}, {16, 1}, {32, 3}};
      if (sp->format >= 0 && sp->format <= PIXARLOG_FMT_FLOAT) {
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, formats[sp->format].bits);
        TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, formats[sp->format].sampleformat);
      }
      // Both sizes depend on the bits per sample just set, so they are worked out again after it.
      tif->tif_tilesize = isTiled(tif) ? TIFFTileSize(tif) : -1;
      tif->tif_scanlinesize = TIFFScanlineSize(tif);
      return 1;
    }
    default: return (*sp->vsetparent)(tif, tag, ap);
  }
}

int pixarlog_vgetfield(TIFF *tif, uint32_t tag, va_list ap) {
  PixarLogState *sp = state(tif);
  switch (tag) {
    case TIFFTAG_PIXARLOGFORMAT: *va_arg(ap, int *) = sp->format; return 1;
    case TIFFTAG_PIXARLOGLEVEL: *va_arg(ap, int *) = sp->level; return 1;
    default: return (*sp->vgetparent)(tif, tag, ap);
  }
}

void pixarlog_cleanup(TIFF *tif) {
  // The predictor layer keeps its state at the start of this block, so it is undone before the
  // block is freed.
  TIFFPredictorCleanup(tif);
  PixarLogState *sp = state(tif);
  // Left in place, this codec's tag methods would read the freed state on the next tag call.
  tif->tif_tagmethods.vgetfield = sp->vgetparent;
  tif->tif_tagmethods.vsetfield = sp->vsetparent;
  _TIFFfree(sp->tables);
  if (sp->state & STATE_STARTED) {
    // The open mode decides which kind of stream was initialised, and each kind needs its own end
    // call.
    if (tif->tif_mode != O_RDONLY) deflateEnd(&sp->stream);
    else inflateEnd(&sp->stream);
  }
  _TIFFfree(sp->work_buffer);
  _TIFFfree(sp);
  tif->tif_data = nullptr;
  _TIFFSetDefaultCompressionState(tif);
}

}  // namespace

extern "C" int TIFFInitPixarLog(TIFF *tif, int) {
  static const char module[] = "TIFFInitPixarLog";
  if (!_TIFFMergeFieldInfo(tif, pixarlog_field_info, 2)) {
    TIFFErrorExt(tif->tif_clientdata, module, "Merging PixarLog codec-specific tags failed");
    return 0;
  }
  auto *sp = static_cast<PixarLogState *>(_TIFFmalloc(sizeof(PixarLogState)));
  if (sp == nullptr) {
    TIFFErrorExt(tif->tif_clientdata, module, "No space for PixarLog state block");
    return 0;
  }
  // The set-ups rely on these zeros: no buffer, no codes, no tables and a stream not yet started.
  std::memset(sp, 0, sizeof *sp);
  tif->tif_data = sp;
  sp->stream.data_kind = DATA_BINARY;
  sp->format = PIXARLOG_FMT_UNKNOWN;
  sp->level = -1;
  tif->tif_setupdecode = pixarlog_setup_decode;
  tif->tif_predecode = pixarlog_pre_decode;
  tif->tif_decoderow = pixarlog_decode;
  tif->tif_decodestrip = pixarlog_decode;
  tif->tif_decodetile = pixarlog_decode;
  tif->tif_setupencode = pixarlog_setup_encode;
  tif->tif_preencode = pixarlog_pre_encode;
  tif->tif_postencode = pixarlog_post_encode;
  tif->tif_encoderow = pixarlog_encode;
  tif->tif_encodestrip = pixarlog_encode;
  tif->tif_encodetile = pixarlog_encode;
  tif->tif_close = pixarlog_close;
  tif->tif_cleanup = pixarlog_cleanup;
  // The old method is saved before it is replaced; the other way round, unknown tags would call
  // this codec's method without end.
  sp->vgetparent = tif->tif_tagmethods.vgetfield;
  tif->tif_tagmethods.vgetfield = pixarlog_vgetfield;
  sp->vsetparent = tif->tif_tagmethods.vsetfield;
  tif->tif_tagmethods.vsetfield = pixarlog_vsetfield;
  // Called after tif_data points to the state block, whose first member is the predictor's.
  TIFFPredictorInit(tif);
  // Without tables the set-ups fail and so does the first strip.
  sp->tables = make_tables();
  return 1;
}
