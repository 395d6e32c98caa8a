// Deflate coding (schemes 8 and 32946): each strip or tile is one zlib stream made and read by squeeze,
// with the level pseudo-tag and the predictor layer in front.
#include <cstring>

#include "codecs/deflate_stream.h"
#include "codecs/predict.h"

namespace {

constexpr int ZSTATE_INIT_DECODE = 0x01;
constexpr int ZSTATE_INIT_ENCODE = 0x02;

struct ZIPState {
  TIFFPredictorState predict;  // first, as the predictor layer expects
  z_stream_rec stream;
  int zipquality;
  int state;
  TIFFVGetMethod vgetparent;
  TIFFVSetMethod vsetparent;
};

ZIPState *state(TIFF *tif) { return static_cast<ZIPState *>(tif->tif_data); }

const TIFFFieldInfo zip_field_info[] = {
    {TIFFTAG_ZIPQUALITY, 0, 0, TIFF_ANY, FIELD_IGNORE, 1, 0, const_cast<char *>("")},
};

int zip_setup_decode(TIFF *tif) {
  ZIPState *sp = state(tif);
  if (sp->state & ZSTATE_INIT_ENCODE) {
    deflateEnd(&sp->stream);
    sp->state = 0;
  }
  // A set-up retried after the predictor refused the layout keeps the inflater it started.
  if (sp->state & ZSTATE_INIT_DECODE) return 1;
  if (inflateInit_(&sp->stream, SQ_VERSION_TEXT, static_cast<int>(sizeof(z_stream_rec))) != STATUS_OK) {
    TIFFErrorExt(tif->tif_clientdata, "ZIPSetupDecode", "%s: %s", tif->tif_name, deflate_stream::message(sp->stream));
    return 0;
  }
  sp->state |= ZSTATE_INIT_DECODE;
  return 1;
}

int zip_pre_decode(TIFF *tif, uint16_t) {
  ZIPState *sp = state(tif);
  if (!(sp->state & ZSTATE_INIT_DECODE) && !(*tif->tif_setupdecode)(tif)) return 0;
  sp->stream.in_ptr = tif->tif_rawcp;
  sp->stream.in_left = static_cast<uint32_t>(tif->tif_rawcc);
  return inflateReset(&sp->stream) == STATUS_OK;
}

// The stream keeps the input position, so row decodes of one strip continue one stream.
int zip_decode(TIFF *tif, uint8_t *op, int32_t occ, uint16_t) {
  ZIPState *sp = state(tif);
  sp->stream.out_ptr = op;
  sp->stream.out_left = static_cast<uint32_t>(occ);
  return deflate_stream::inflate_all(tif, sp->stream, "ZIPDecode");
}

int zip_setup_encode(TIFF *tif) {
  ZIPState *sp = state(tif);
  if (sp->state & ZSTATE_INIT_DECODE) {
    inflateEnd(&sp->stream);
    sp->state = 0;
  }
  if (sp->state & ZSTATE_INIT_ENCODE) return 1;
  if (deflateInit_(&sp->stream, sp->zipquality, SQ_VERSION_TEXT, static_cast<int>(sizeof(z_stream_rec))) != STATUS_OK) {
    TIFFErrorExt(tif->tif_clientdata, "ZIPSetupEncode", "%s: %s", tif->tif_name, deflate_stream::message(sp->stream));
    return 0;
  }
  sp->state |= ZSTATE_INIT_ENCODE;
  return 1;
}

int zip_pre_encode(TIFF *tif, uint16_t) {
  ZIPState *sp = state(tif);
  if (sp->state != ZSTATE_INIT_ENCODE && !(*tif->tif_setupencode)(tif)) return 0;
  sp->stream.out_ptr = tif->tif_rawdata;
  sp->stream.out_left = static_cast<uint32_t>(tif->tif_rawdatasize);
  return deflateReset(&sp->stream) == STATUS_OK;
}

int zip_encode(TIFF *tif, uint8_t *bp, int32_t cc, uint16_t) {
  ZIPState *sp = state(tif);
  sp->stream.in_ptr = bp;
  sp->stream.in_left = static_cast<uint32_t>(cc);
  return deflate_stream::deflate_all(tif, sp->stream, "ZIPEncode");
}

int zip_post_encode(TIFF *tif) { return deflate_stream::finish(tif, state(tif)->stream, "ZIPPostEncode"); }

int zip_vsetfield(TIFF *tif, uint32_t tag, va_list ap) {
  ZIPState *sp = state(tif);
  if (tag != TIFFTAG_ZIPQUALITY) return (*sp->vsetparent)(tif, tag, ap);
  sp->zipquality = va_arg(ap, int);
  if ((sp->state & ZSTATE_INIT_ENCODE) && deflateParams(&sp->stream, sp->zipquality, STRATEGY_DEFAULT) != STATUS_OK) {
    TIFFErrorExt(tif->tif_clientdata, "ZIPVSetField", "%s: zlib error: %s", tif->tif_name,
                 deflate_stream::message(sp->stream));
    return 0;
  }
  return 1;
}

int zip_vgetfield(TIFF *tif, uint32_t tag, va_list ap) {
  ZIPState *sp = state(tif);
  if (tag != TIFFTAG_ZIPQUALITY) return (*sp->vgetparent)(tif, tag, ap);
  *va_arg(ap, int *) = sp->zipquality;
  return 1;
}

void zip_cleanup(TIFF *tif) {
  TIFFPredictorCleanup(tif);
  ZIPState *sp = state(tif);
  tif->tif_tagmethods.vgetfield = sp->vgetparent;
  tif->tif_tagmethods.vsetfield = sp->vsetparent;
  if (sp->state & ZSTATE_INIT_ENCODE) deflateEnd(&sp->stream);
  else if (sp->state & ZSTATE_INIT_DECODE) inflateEnd(&sp->stream);
  _TIFFfree(sp);
  tif->tif_data = nullptr;
  _TIFFSetDefaultCompressionState(tif);
}

}  // namespace

extern "C" int TIFFInitZIP(TIFF *tif, int) {
  static const char module[] = "TIFFInitZIP";
  if (!_TIFFMergeFieldInfo(tif, zip_field_info, 1)) {
    TIFFErrorExt(tif->tif_clientdata, module, "Merging Deflate codec-specific tags failed");
    return 0;
  }
  auto *sp = static_cast<ZIPState *>(_TIFFmalloc(sizeof(ZIPState)));
  if (sp == nullptr) {
    TIFFErrorExt(tif->tif_clientdata, module, "No space for ZIP state block");
    return 0;
  }
  std::memset(sp, 0, sizeof *sp);
  tif->tif_data = sp;
  // Null hooks let squeeze use its own allocation.
  sp->stream.alloc_hook = nullptr;
  sp->stream.free_hook = nullptr;
  sp->stream.hook_user = nullptr;
  sp->stream.data_kind = DATA_BINARY;
  sp->zipquality = -1;
  sp->state = 0;
  sp->vgetparent = tif->tif_tagmethods.vgetfield;
  tif->tif_tagmethods.vgetfield = zip_vgetfield;
  sp->vsetparent = tif->tif_tagmethods.vsetfield;
  tif->tif_tagmethods.vsetfield = zip_vsetfield;
  tif->tif_setupdecode = zip_setup_decode;
  tif->tif_predecode = zip_pre_decode;
  tif->tif_decoderow = zip_decode;
  tif->tif_decodestrip = zip_decode;
  tif->tif_decodetile = zip_decode;
  tif->tif_setupencode = zip_setup_encode;
  tif->tif_preencode = zip_pre_encode;
  tif->tif_postencode = zip_post_encode;
  tif->tif_encoderow = zip_encode;
  tif->tif_encodestrip = zip_encode;
  tif->tif_encodetile = zip_encode;
  tif->tif_cleanup = zip_cleanup;
  TIFFPredictorInit(tif);
  return 1;
}
