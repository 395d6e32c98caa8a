// The Predictor tag's layer between the data paths and the LZW and Deflate coders: horizontal differencing
// of 8-, 16- and 32-bit samples and the floating-point predictor (byte planes, then byte differencing).
// Differencing always runs on samples in host order; a swapped file gets its bytes swapped afterwards.
#include "codecs/predict.h"

#include <bit>
#include <cstdio>
#include <cstring>

#include "tagimage_io.h"

namespace {

const TIFFFieldInfo predict_field_info[] = {
    {TIFFTAG_PREDICTOR, 1, 1, TIFF_SHORT, FIELD_CODEC, 0, 0, const_cast<char *>("Predictor")},
};

// Callers' buffers need not be aligned to the sample width, so samples are moved with memcpy.
template <typename T> inline T load(const uint8_t *p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
template <typename T> inline void store(uint8_t *p, T v) { std::memcpy(p, &v, sizeof v); }

template <typename T> void hor_acc(TIFF *tif, uint8_t *buf, int32_t cc) {
  int32_t s = PredictorState(tif)->stride;
  int32_t n = cc / static_cast<int32_t>(sizeof(T));
  if (n <= s) return;
  constexpr int32_t w = sizeof(T);
  for (int32_t k = s; k < n; k++)
    store<T>(buf + k * w, static_cast<T>(load<T>(buf + k * w) + load<T>(buf + (k - s) * w)));
}

// Swaps every word of the row (a single pixel too), then accumulates.
template <typename T> void swab_hor_acc(TIFF *tif, uint8_t *buf, int32_t cc) {
  uint32_t n = static_cast<uint32_t>(cc) / sizeof(T);
  if constexpr (sizeof(T) == 2) TIFFSwabArrayOfShort(reinterpret_cast<uint16_t *>(buf), n);
  else TIFFSwabArrayOfLong(reinterpret_cast<uint32_t *>(buf), n);
  hor_acc<T>(tif, buf, cc);
}

// Each element becomes its difference from the one a pixel earlier, as it was before differencing.
template <typename T> void hor_diff(TIFF *tif, uint8_t *buf, int32_t cc) {
  int32_t s = PredictorState(tif)->stride;
  int32_t n = cc / static_cast<int32_t>(sizeof(T));
  if (n <= s) return;
  constexpr int32_t w = sizeof(T);
  for (int32_t k = n - 1; k >= s; k--)
    store<T>(buf + k * w, static_cast<T>(load<T>(buf + k * w) - load<T>(buf + (k - s) * w)));
}

// Byte j of a sample counted from its least significant end, at its place in host order.
inline int32_t host_byte(int32_t j, int32_t bytes) {
  return std::endian::native == std::endian::little ? j : bytes - 1 - j;
}

// Regroups the row into byte planes, most significant first, then differences the bytes.
void fp_diff(TIFF *tif, uint8_t *buf, int32_t cc) {
  TIFFPredictorState *sp = PredictorState(tif);
  int32_t bytes = tif->tif_dir.td_bitspersample / 8;
  int32_t n = cc / bytes;
  int32_t used = n * bytes;
  std::memcpy(sp->row, buf, static_cast<size_t>(used));
  for (int32_t i = 0; i < n; i++)
    for (int32_t j = 0; j < bytes; j++) buf[(bytes - 1 - j) * n + i] = sp->row[i * bytes + host_byte(j, bytes)];
  for (int32_t k = used - 1; k >= sp->stride; k--) buf[k] = static_cast<uint8_t>(buf[k] - buf[k - sp->stride]);
}

void fp_acc(TIFF *tif, uint8_t *buf, int32_t cc) {
  TIFFPredictorState *sp = PredictorState(tif);
  int32_t bytes = tif->tif_dir.td_bitspersample / 8;
  int32_t n = cc / bytes;
  int32_t used = n * bytes;
  for (int32_t k = sp->stride; k < used; k++) buf[k] = static_cast<uint8_t>(buf[k] + buf[k - sp->stride]);
  std::memcpy(sp->row, buf, static_cast<size_t>(used));
  for (int32_t i = 0; i < n; i++)
    for (int32_t j = 0; j < bytes; j++) buf[i * bytes + host_byte(j, bytes)] = sp->row[(bytes - 1 - j) * n + i];
}

bool grow(uint8_t **buf, int32_t *size, int32_t want) {
  if (want <= *size) return true;
  void *grown = _TIFFrealloc(*buf, want);
  if (grown == nullptr) return false;
  *buf = static_cast<uint8_t *>(grown);
  *size = want;
  return true;
}

int predictor_setup(TIFF *tif) {
  static const char module[] = "PredictorSetup";
  TIFFPredictorState *sp = PredictorState(tif);
  const TIFFDirectory *td = &tif->tif_dir;
  switch (sp->predictor) {
    case PREDICTOR_NONE: return 1;
    case PREDICTOR_HORIZONTAL:
      if (td->td_bitspersample != 8 && td->td_bitspersample != 16 && td->td_bitspersample != 32) {
        TIFFErrorExt(tif->tif_clientdata, module,
                     "Horizontal differencing \"Predictor\" not supported with %d-bit samples", td->td_bitspersample);
        return 0;
      }
      break;
    case PREDICTOR_FLOATINGPOINT:
      if (td->td_sampleformat != SAMPLEFORMAT_IEEEFP) {
        TIFFErrorExt(tif->tif_clientdata, module, "Floating point \"Predictor\" not supported with %d data format",
                     td->td_sampleformat);
        return 0;
      }
      // Below 8 bits there is no byte to regroup; only whole-byte float widths have planes.
      if (td->td_bitspersample != 16 && td->td_bitspersample != 24 && td->td_bitspersample != 32 &&
          td->td_bitspersample != 64) {
        TIFFErrorExt(tif->tif_clientdata, module, "Floating point \"Predictor\" not supported with %d-bit samples",
                     td->td_bitspersample);
        return 0;
      }
      break;
    default: TIFFErrorExt(tif->tif_clientdata, module, "\"Predictor\" value %d not supported", sp->predictor); return 0;
  }
  sp->stride = td->td_planarconfig == PLANARCONFIG_CONTIG ? td->td_samplesperpixel : 1;
  sp->rowsize = isTiled(tif) ? TIFFTileRowSize(tif) : TIFFScanlineSize(tif);
  if (sp->rowsize <= 0) return 0;
  if (sp->predictor == PREDICTOR_FLOATINGPOINT && !grow(&sp->row, &sp->rowbytes, sp->rowsize)) {
    TIFFErrorExt(tif->tif_clientdata, module, "Out of memory allocating %d byte row buffer", sp->rowsize);
    return 0;
  }
  return 1;
}

int predictor_decode_row(TIFF *tif, uint8_t *op, int32_t occ, uint16_t s) {
  TIFFPredictorState *sp = PredictorState(tif);
  if ((*sp->decoderow)(tif, op, occ, s) <= 0) return 0;
  (*sp->decodepfunc)(tif, op, occ);
  return 1;
}

// Strips and tiles are accumulated row by row; a shorter last row over its own length.
int predictor_decode_tile(TIFF *tif, uint8_t *op, int32_t occ, uint16_t s) {
  TIFFPredictorState *sp = PredictorState(tif);
  if ((*sp->decodetile)(tif, op, occ, s) <= 0) return 0;
  for (int32_t at = 0; at < occ; at += sp->rowsize) {
    int32_t n = occ - at < sp->rowsize ? occ - at : sp->rowsize;
    (*sp->decodepfunc)(tif, op + at, n);
  }
  return 1;
}

// Differences a copy of the caller's data row by row and swaps it to the file's order when needed.
uint8_t *differenced_copy(TIFF *tif, const uint8_t *bp, int32_t cc) {
  TIFFPredictorState *sp = PredictorState(tif);
  if (!grow(&sp->work, &sp->worksize, cc)) {
    TIFFErrorExt(tif->tif_clientdata, "PredictorEncodeTile", "Out of memory allocating %d byte temp buffer.", cc);
    return nullptr;
  }
  std::memcpy(sp->work, bp, static_cast<size_t>(cc));
  for (int32_t at = 0; at < cc; at += sp->rowsize) {
    int32_t n = cc - at < sp->rowsize ? cc - at : sp->rowsize;
    (*sp->encodepfunc)(tif, sp->work + at, n);
  }
  if (sp->swab_encoded) {
    if (tif->tif_dir.td_bitspersample == 16)
      TIFFSwabArrayOfShort(reinterpret_cast<uint16_t *>(sp->work), static_cast<uint32_t>(cc) / 2);
    else TIFFSwabArrayOfLong(reinterpret_cast<uint32_t *>(sp->work), static_cast<uint32_t>(cc) / 4);
  }
  return sp->work;
}

int predictor_encode_row(TIFF *tif, uint8_t *bp, int32_t cc, uint16_t s) {
  uint8_t *work = differenced_copy(tif, bp, cc);
  return work != nullptr ? (*PredictorState(tif)->encoderow)(tif, work, cc, s) : 0;
}

int predictor_encode_tile(TIFF *tif, uint8_t *bp, int32_t cc, uint16_t s) {
  uint8_t *work = differenced_copy(tif, bp, cc);
  return work != nullptr ? (*PredictorState(tif)->encodetile)(tif, work, cc, s) : 0;
}

int predictor_setup_decode(TIFF *tif) {
  TIFFPredictorState *sp = PredictorState(tif);
  if (!(*sp->setupdecode)(tif) || !predictor_setup(tif)) return 0;
  // The codec's set-up may have replaced the state (LZW allocates one late).
  sp = PredictorState(tif);
  uint16_t bits = tif->tif_dir.td_bitspersample;
  bool swab = (tif->tif_flags & TIFF_SWAB) != 0;
  if (sp->predictor == PREDICTOR_HORIZONTAL) {
    if (bits == 8) sp->decodepfunc = hor_acc<uint8_t>;
    else if (bits == 16) sp->decodepfunc = swab ? swab_hor_acc<uint16_t> : hor_acc<uint16_t>;
    else sp->decodepfunc = swab ? swab_hor_acc<uint32_t> : hor_acc<uint32_t>;
    // The accumulation swaps before it adds.
    if (swab && bits != 8) tif->tif_postdecode = _TIFFNoPostDecode;
  } else if (sp->predictor == PREDICTOR_FLOATINGPOINT) {
    sp->decodepfunc = fp_acc;
    // Byte planes have no byte order; the result is in host order already.
    tif->tif_postdecode = _TIFFNoPostDecode;
  } else {
    return 1;
  }
  if (tif->tif_decoderow != predictor_decode_row) {
    sp->decoderow = tif->tif_decoderow;
    sp->decodestrip = tif->tif_decodestrip;
    sp->decodetile = tif->tif_decodetile;
    tif->tif_decoderow = predictor_decode_row;
    tif->tif_decodestrip = predictor_decode_tile;
    tif->tif_decodetile = predictor_decode_tile;
  }
  return 1;
}

int predictor_setup_encode(TIFF *tif) {
  TIFFPredictorState *sp = PredictorState(tif);
  if (!(*sp->setupencode)(tif) || !predictor_setup(tif)) return 0;
  sp = PredictorState(tif);
  uint16_t bits = tif->tif_dir.td_bitspersample;
  bool swab = (tif->tif_flags & TIFF_SWAB) != 0;
  if (sp->predictor == PREDICTOR_HORIZONTAL) {
    sp->encodepfunc = bits == 8 ? hor_diff<uint8_t> : bits == 16 ? hor_diff<uint16_t> : hor_diff<uint32_t>;
    sp->swab_encoded = swab && bits != 8;
  } else if (sp->predictor == PREDICTOR_FLOATINGPOINT) {
    sp->encodepfunc = fp_diff;
    sp->swab_encoded = false;
  } else {
    return 1;
  }
  // The writer hands over host-order samples; this layer swaps after differencing.
  if (swab) tif->tif_postdecode = _TIFFNoPostDecode;
  if (tif->tif_encoderow != predictor_encode_row) {
    sp->encoderow = tif->tif_encoderow;
    sp->encodestrip = tif->tif_encodestrip;
    sp->encodetile = tif->tif_encodetile;
    tif->tif_encoderow = predictor_encode_row;
    tif->tif_encodestrip = predictor_encode_tile;
    tif->tif_encodetile = predictor_encode_tile;
  }
  return 1;
}

int predictor_vsetfield(TIFF *tif, uint32_t tag, va_list ap) {
  TIFFPredictorState *sp = PredictorState(tif);
  if (tag != TIFFTAG_PREDICTOR) return (*sp->vsetparent)(tif, tag, ap);
  sp->predictor = static_cast<uint16_t>(va_arg(ap, int));
  TIFFSetFieldBit(tif, FIELD_CODEC);
  tif->tif_flags |= TIFF_DIRTYDIRECT;
  return 1;
}

int predictor_vgetfield(TIFF *tif, uint32_t tag, va_list ap) {
  TIFFPredictorState *sp = PredictorState(tif);
  if (tag != TIFFTAG_PREDICTOR) return (*sp->vgetparent)(tif, tag, ap);
  *va_arg(ap, uint16_t *) = static_cast<uint16_t>(sp->predictor);
  return 1;
}

void predictor_print_dir(TIFF *tif, FILE *fd, long flags) {
  TIFFPredictorState *sp = PredictorState(tif);
  if (TIFFFieldSet(tif, FIELD_CODEC)) {
    std::fprintf(fd, "  Predictor: ");
    switch (sp->predictor) {
      case PREDICTOR_NONE: std::fprintf(fd, "none "); break;
      case PREDICTOR_HORIZONTAL: std::fprintf(fd, "horizontal differencing "); break;
      case PREDICTOR_FLOATINGPOINT: std::fprintf(fd, "floating point predictor "); break;
      default: break;
    }
    std::fprintf(fd, "%u (0x%x)\n", static_cast<unsigned>(sp->predictor), static_cast<unsigned>(sp->predictor));
  }
  if (sp->printdir != nullptr) (*sp->printdir)(tif, fd, flags);
}

}  // namespace

extern "C" {

int TIFFPredictorInit(TIFF *tif) {
  TIFFPredictorState *sp = PredictorState(tif);
  if (!_TIFFMergeFieldInfo(tif, predict_field_info, 1)) {
    TIFFErrorExt(tif->tif_clientdata, "TIFFPredictorInit", "Merging Predictor codec-specific tags failed");
    return 0;
  }
  sp->vgetparent = tif->tif_tagmethods.vgetfield;
  tif->tif_tagmethods.vgetfield = predictor_vgetfield;
  sp->vsetparent = tif->tif_tagmethods.vsetfield;
  tif->tif_tagmethods.vsetfield = predictor_vsetfield;
  sp->printdir = tif->tif_tagmethods.printdir;
  tif->tif_tagmethods.printdir = predictor_print_dir;
  sp->setupdecode = tif->tif_setupdecode;
  tif->tif_setupdecode = predictor_setup_decode;
  sp->setupencode = tif->tif_setupencode;
  tif->tif_setupencode = predictor_setup_encode;
  sp->predictor = PREDICTOR_NONE;
  sp->encodepfunc = nullptr;
  sp->decodepfunc = nullptr;
  sp->swab_encoded = false;
  sp->work = nullptr;
  sp->worksize = 0;
  sp->row = nullptr;
  sp->rowbytes = 0;
  return 1;
}

int TIFFPredictorCleanup(TIFF *tif) {
  TIFFPredictorState *sp = PredictorState(tif);
  tif->tif_tagmethods.vgetfield = sp->vgetparent;
  tif->tif_tagmethods.vsetfield = sp->vsetparent;
  tif->tif_tagmethods.printdir = sp->printdir;
  tif->tif_setupdecode = sp->setupdecode;
  tif->tif_setupencode = sp->setupencode;
  _TIFFfree(sp->work);
  _TIFFfree(sp->row);
  sp->work = nullptr;
  sp->row = nullptr;
  return 1;
}

}  // extern "C"
