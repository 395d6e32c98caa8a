// The codec framework: the default codec slots, the built-in codec table, the registered codecs and the
// choice of a codec when the Compression tag is set.
#include <cstdio>
#include <cstring>

#include "handle.h"

namespace {

// A node shares one allocation with the TIFFCodec that info points to and with that codec's name,
// so freeing the node releases all three.
struct CodecLink {
  CodecLink *next;
  TIFFCodec *info;
};

// Head of a list shared by all TIFF handles in the process. New nodes go in front, so the latest
// registration of a scheme is found first.
CodecLink *registered_codecs = nullptr;

int NotConfigured(TIFF *tif, int scheme);

// Returns either the codec's own name or the caller's buffer filled with the scheme number, so the
// result must not outlive that buffer. A 16-bit scheme needs at most 6 bytes, as in "65535" with
// its terminator.
const char *codec_name(TIFF *tif, char *number, size_t size) {
  const TIFFCodec *c = TIFFFindCODEC(tif->tif_dir.td_compression);
  if (c != nullptr) return c->name;
  std::snprintf(number, size, "%u", tif->tif_dir.td_compression);
  return number;
}

// Sits in both setup slots, where its 0 makes setup fail after the scheme has been named in the
// error.
int not_configured(TIFF *tif) {
  char number[16];
  TIFFErrorExt(tif->tif_clientdata, tif->tif_name, "%s compression support is not configured",
               codec_name(tif, number, sizeof number));
  return 0;
}

// Returns 1 so that choosing the scheme still succeeds and the failure waits until decoding or
// encoding is set up. It relies on the defaults having been stored first, since it changes only
// four fields.
int NotConfigured(TIFF *tif, int) {
  tif->tif_decodestatus = 0;
  tif->tif_encodestatus = 0;
  tif->tif_setupdecode = not_configured;
  tif->tif_setupencode = not_configured;
  return 1;
}

// Builds the message from its two words, for example "LZW strip encoding is not implemented", and
// falls back to the scheme number when no codec is known. The -1 is passed straight back by the
// row, strip and tile defaults.
int no_code(TIFF *tif, const char *method, const char *what) {
  const TIFFCodec *c = TIFFFindCODEC(tif->tif_dir.td_compression);
  if (c != nullptr)
    TIFFErrorExt(tif->tif_clientdata, tif->tif_name, "%s %s %s is not implemented", c->name, method, what);
  else
    TIFFErrorExt(tif->tif_clientdata, tif->tif_name, "Compression scheme %u %s %s is not implemented",
                 tif->tif_dir.td_compression, method, what);
  return -1;
}

}  // namespace

extern "C" {

// Schemes whose codec is not built in yet are known by name and report themselves as not configured.
TIFFCodec _TIFFBuiltinCODECS[] = {
    {const_cast<char *>("None"), COMPRESSION_NONE, TIFFInitDumpMode},
    {const_cast<char *>("LZW"), COMPRESSION_LZW, TIFFInitLZW},
    {const_cast<char *>("PackBits"), COMPRESSION_PACKBITS, TIFFInitPackBits},
    {const_cast<char *>("ThunderScan"), COMPRESSION_THUNDERSCAN, TIFFInitThunderScan},
    {const_cast<char *>("NeXT"), COMPRESSION_NEXT, TIFFInitNeXT},
    {const_cast<char *>("JPEG"), COMPRESSION_JPEG, TIFFInitJPEG},
    {const_cast<char *>("Old-style JPEG"), COMPRESSION_OJPEG, TIFFInitOJPEG},
    {const_cast<char *>("CCITT RLE"), COMPRESSION_CCITTRLE, TIFFInitCCITTRLE},
    {const_cast<char *>("CCITT RLE/W"), COMPRESSION_CCITTRLEW, TIFFInitCCITTRLEW},
    {const_cast<char *>("CCITT Group 3"), COMPRESSION_CCITTFAX3, TIFFInitCCITTFax3},
    {const_cast<char *>("CCITT Group 4"), COMPRESSION_CCITTFAX4, TIFFInitCCITTFax4},
    {const_cast<char *>("ISO JBIG"), COMPRESSION_JBIG, NotConfigured},
    {const_cast<char *>("Deflate"), COMPRESSION_DEFLATE, TIFFInitZIP},
    {const_cast<char *>("AdobeDeflate"), COMPRESSION_ADOBE_DEFLATE, TIFFInitZIP},
    {const_cast<char *>("PixarLog"), COMPRESSION_PIXARLOG, TIFFInitPixarLog},
    {const_cast<char *>("OrlinLog"), COMPRESSION_ORLINLOG, TIFFInitOrlinLog},
    {const_cast<char *>("OrlinLog24"), COMPRESSION_ORLINLOG24, TIFFInitOrlinLog},
    {nullptr, 0, nullptr},
};

int _TIFFtrue(TIFF *) { return 1; }
void _TIFFvoid(TIFF *) {}
int _TIFFNoPreCode(TIFF *, uint16_t) { return 1; }
int _TIFFNoRowDecode(TIFF *tif, uint8_t *, int32_t, uint16_t) { return no_code(tif, "scanline", "decoding"); }
int _TIFFNoStripDecode(TIFF *tif, uint8_t *, int32_t, uint16_t) { return no_code(tif, "strip", "decoding"); }
int _TIFFNoTileDecode(TIFF *tif, uint8_t *, int32_t, uint16_t) { return no_code(tif, "tile", "decoding"); }
int _TIFFNoRowEncode(TIFF *tif, uint8_t *, int32_t, uint16_t) { return no_code(tif, "scanline", "encoding"); }
int _TIFFNoStripEncode(TIFF *tif, uint8_t *, int32_t, uint16_t) { return no_code(tif, "strip", "encoding"); }
int _TIFFNoTileEncode(TIFF *tif, uint8_t *, int32_t, uint16_t) { return no_code(tif, "tile", "encoding"); }

int _TIFFNoSeek(TIFF *tif, uint32_t) {
  TIFFErrorExt(tif->tif_clientdata, tif->tif_name, "Compression algorithm does not support random access");
  return 0;
}

// Only overwrites the slots: it does not call the tif_cleanup already there, so state owned by an
// earlier codec has to be released before this runs.
void _TIFFSetDefaultCompressionState(TIFF *tif) {
  tif->tif_decodestatus = 1;
  tif->tif_setupdecode = _TIFFtrue;
  tif->tif_predecode = _TIFFNoPreCode;
  tif->tif_setupencode = _TIFFtrue;
  tif->tif_encodestatus = 1;
  tif->tif_preencode = _TIFFNoPreCode;
  tif->tif_postencode = _TIFFtrue;
  tif->tif_decoderow = _TIFFNoRowDecode;
  tif->tif_encoderow = _TIFFNoRowEncode;
  tif->tif_decodestrip = _TIFFNoStripDecode;
  // Reset along with the procedures, so that what one codec declared about kept rows does not
  // carry over to the next.
  tif->tif_keeps_rows = false;
  tif->tif_kept_row_bytes = 0;
  tif->tif_encodestrip = _TIFFNoStripEncode;
  tif->tif_decodetile = _TIFFNoTileDecode;
  tif->tif_encodetile = _TIFFNoTileEncode;
  tif->tif_close = _TIFFvoid;
  tif->tif_seek = _TIFFNoSeek;
  tif->tif_cleanup = _TIFFvoid;
  tif->tif_defstripsize = _TIFFDefaultStripSize;
  tif->tif_deftilesize = _TIFFDefaultTileSize;
  // Clears just the two flags that belong to a codec's choice and leaves the other bits of
  // tif_flags as they were.
  tif->tif_flags &= ~(TIFF_NOBITREV | TIFF_NOREADRAW);
  // A codec that swapped its own data (or read the file itself) leaves no post-decode behind.
  tagimage::set_post_decode(tif);
}

// Registered codecs are searched before the built-in table, so a registration can replace a
// built-in scheme. The table has no count; its last row, with a null name, ends the loop.
const TIFFCodec *TIFFFindCODEC(uint16_t scheme) {
  for (CodecLink *cd = registered_codecs; cd != nullptr; cd = cd->next)
    if (cd->info->scheme == scheme) return cd->info;
  for (const TIFFCodec *c = _TIFFBuiltinCODECS; c->name != nullptr; c++)
    if (c->scheme == scheme) return c;
  return nullptr;
}

// The defaults must be stored before init runs, or they would wipe out the slots the codec has
// just set. With an unknown scheme they stay in place, and its decode calls report the error.
int TIFFSetCompressionScheme(TIFF *tif, int scheme) {
  const TIFFCodec *c = TIFFFindCODEC(static_cast<uint16_t>(scheme));
  _TIFFSetDefaultCompressionState(tif);
  // An unknown scheme is accepted so the directory still reads; only its data cannot be decoded.
  return c != nullptr ? (*c->init)(tif, scheme) : 1;
}

// Returns the handle that TIFFUnRegisterCODEC needs, or null when there is no memory. Registering
// a scheme twice is allowed and makes two separate nodes.
TIFFCodec *TIFFRegisterCODEC(uint16_t scheme, const char *name, TIFFInitMethod init) {
  size_t len = std::strlen(name);
  size_t bytes = sizeof(CodecLink) + sizeof(TIFFCodec) + len + 1;
  // The allocator takes a signed 32-bit size, so a total that would not fit is handled like a
  // failed allocation instead of being cut short by the cast.
  CodecLink *cd = bytes < INT32_MAX ? static_cast<CodecLink *>(_TIFFmalloc(static_cast<int32_t>(bytes))) : nullptr;
  if (cd == nullptr) {
    TIFFErrorExt(nullptr, "TIFFRegisterCODEC", "No space to register compression scheme %s", name);
    return nullptr;
  }
  // The block is laid out as node, then TIFFCodec, then name characters; each pointer is found by
  // stepping one whole object past the previous one.
  cd->info = reinterpret_cast<TIFFCodec *>(cd + 1);
  cd->info->name = reinterpret_cast<char *>(cd->info + 1);
  // Copies the terminator too, so the three-letter name "ABC" takes 4 bytes. The caller's string
  // may go away afterwards.
  std::memcpy(cd->info->name, name, len + 1);
  cd->info->scheme = scheme;
  cd->info->init = init;
  cd->next = registered_codecs;
  registered_codecs = cd;
  return cd->info;
}

// Matches by address and not by scheme, so only the pointer returned by registration works and a
// built-in row is never removed. On success c and its name are freed and must not be used again.
void TIFFUnRegisterCODEC(TIFFCodec *c) {
  // Walks the links themselves rather than the nodes, so unlinking the first node updates
  // registered_codecs with no special case.
  for (CodecLink **pcd = &registered_codecs; *pcd != nullptr; pcd = &(*pcd)->next) {
    if ((*pcd)->info == c) {
      CodecLink *cd = *pcd;
      *pcd = cd->next;
      _TIFFfree(cd);
      return;
    }
  }
  TIFFErrorExt(nullptr, "TIFFUnRegisterCODEC", "Cannot remove compression scheme %s; not registered", c->name);
}

// Goes through TIFFFindCODEC, so a registered codec can make a scheme count as configured even
// where the built-in row holds NotConfigured.
int TIFFIsCODECConfigured(uint16_t scheme) {
  const TIFFCodec *c = TIFFFindCODEC(scheme);
  return c != nullptr && c->init != nullptr && c->init != NotConfigured;
}

// Builds an array that the caller must free, ended by a row with a null name. Rows are shallow
// copies: a registered codec's name still points into its node and dies when it is unregistered.
TIFFCodec *TIFFGetConfiguredCODECs(void) {
  TIFFCodec *codecs = nullptr;
  int32_t n = 0;
  auto append = [&](const TIFFCodec &row) {
    void *grown = _TIFFrealloc(codecs, static_cast<int32_t>((n + 1) * sizeof(TIFFCodec)));
    if (grown == nullptr) {
      // A failed realloc leaves the old block allocated, so it is freed here and the callers can
      // simply return null.
      _TIFFfree(codecs);
      codecs = nullptr;
      return false;
    }
    codecs = static_cast<TIFFCodec *>(grown);
    codecs[n++] = row;
    return true;
  };
  for (CodecLink *cd = registered_codecs; cd != nullptr; cd = cd->next)
    if (!append(*cd->info)) return nullptr;
  for (const TIFFCodec *c = _TIFFBuiltinCODECS; c->name != nullptr; c++)
    if (TIFFIsCODECConfigured(c->scheme) && !append(*c)) return nullptr;
  if (!append(TIFFCodec{nullptr, 0, nullptr})) return nullptr;
  return codecs;
}

}  // extern "C"
