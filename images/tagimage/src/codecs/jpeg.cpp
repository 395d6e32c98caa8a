// JPEG coding (scheme 7) over brisa: each strip or tile is one JPEG stream, usually abbreviated against the
// tables kept in JPEGTables. Every brisa call goes through one guard, so a brisa error comes back as a
// failure return instead of ending the process.
#include <fcntl.h>

#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "brisa.h"
#include "codecs/brisa_guard.h"
#include "codecs/jpeg_state.h"
#include "handle.h"
#include "tagimage_io.h"

namespace {

// These bits mark which of the codec's own tags are set in the directory. A new tag must take an
// unused offset from FIELD_CODEC, since a shared one would make setting one tag look like setting
// another.
constexpr uint32_t FIELD_JPEGTABLES = FIELD_CODEC + 0;
constexpr uint32_t FIELD_RECVPARAMS = FIELD_CODEC + 1;
constexpr uint32_t FIELD_SUBADDRESS = FIELD_CODEC + 2;
constexpr uint32_t FIELD_RECVTIME = FIELD_CODEC + 3;
constexpr uint32_t FIELD_FAXDCS = FIELD_CODEC + 4;

// A registered tag 33918 asks to keep the directory's sampling whatever the data says.
constexpr uint32_t TAG_KEEP_SAMPLING = 33918;

constexpr uint32_t TABLES_PLACEHOLDER = 2000;
// Both the first size of the buffer that jpeg_setup_encode allocates for the tables and the amount
// added each time it fills.
constexpr uint32_t TABLES_STEP = 1000;

// Made in TIFFInitJPEG, hung on tif_data and given up in jpeg_cleanup. It holds one brisa object
// at a time. What pre-decode or pre-encode works out for the current strip or tile stays here for
// the row coders that follow.
struct JPEGState {
  // The brisa object comes first: brisa's callbacks find the state from the object pointer they get.
  union {
    // The leading fields common to both object kinds, readable whichever one is live. Use c or d
    // only after is_decompressor, or the set-up path taken, has settled the direction.
    jpeg_common comm;
    jpeg_compress c;
    jpeg_decompress d;
  } cinfo;
  int object_created;
  jpeg_error_mgr error_manager;
  // Shared by every guarded call on this state. It is a valid target only while such a call is on
  // the stack, so brisa must not be entered outside guarded once report_exit is hooked.
  jmp_buf error_jump;
  jpeg_destination_mgr destination;
  jpeg_source_mgr source;
  TIFF *handle;
  uint16_t photometric;
  // Luma samples per chroma sample, across and down. They are 1 and 1 unless the photometric is
  // YCbCr, and jpeg_pre_decode lowers them when the stream uses smaller factors than the
  // directory.
  uint16_t sampling_h, sampling_v;
  int32_t row_bytes;
  // Rows from brisa's per-image pool. They dangle once the image is finished or aborted or the
  // object destroyed, so the raw coders check image_started before touching them.
  JSAMPARRAY plane_buffers[MAX_COMPONENTS];
  // Clump lines in plane_buffers, from 0 to DCTSIZE. The encoder counts lines filled, the decoder
  // lines already handed out, so "nothing held" is 0 when encoding but DCTSIZE when decoding.
  int32_t rows_buffered;
  // Distance in bytes from one clump to the next in the caller's buffer: the sum of h x v over the
  // components, such as 4 + 1 + 1 = 6 for 2x2 sampling.
  int32_t samples_per_clump;
  uint32_t clump_width;  // clumps per clump line of the strip or tile
  int32_t clump_line_bytes;
  // Set between pre-decode or pre-encode and a brisa error: the per-image pool exists only then.
  bool image_started;
  TIFFVGetMethod vgetparent;
  TIFFVSetMethod vsetparent;
  TIFFPrintMethod printdir_parent;
  TIFFStripMethod defstripsize_parent;
  TIFFTileMethod deftilesize_parent;
  // Heap block owned by the state. tables_length counts its valid bytes, except while brisa is
  // writing the tables, when it holds the allocated size.
  uint8_t *tables;
  uint32_t tables_length;
  int quality;
  int color_mode;
  int tables_mode;
  // Once set, probe_sampling leaves the directory's sampling alone. Setting the tag counts as well
  // as a finished probe.
  int sampling_probed;
  uint32_t fax_recv_params;
  char *fax_subaddress;
  uint32_t fax_recv_time;
  char *fax_dcs;
};

// state_of turns an object pointer into a state pointer with a plain cast, which works only at
// offset zero. A member placed ahead of cinfo must break the build here rather than the callbacks
// at run time.
static_assert(offsetof(JPEGState, cinfo) == 0);
// brisa's records as this platform lays them out; jpeg_Create* checks the size passed again at run time.
#if defined(__x86_64__)
static_assert(sizeof(struct jpeg_compress) == 568 && sizeof(struct jpeg_decompress) == 640);
#endif

JPEGState *state(TIFF *tif) { return static_cast<JPEGState *>(tif->tif_data); }
JPEGState *state_of(j_common_ptr cinfo) { return reinterpret_cast<JPEGState *>(cinfo); }

// Entries with FIELD_IGNORE are codec settings, not file data: they own no field bit, and setting
// them does not mark the directory changed. JPEGTables passes a count, so set and get both take a
// length ahead of the pointer.
const TIFFFieldInfo jpeg_field_info[] = {
    {TIFFTAG_JPEGTABLES, TIFF_VARIABLE2, TIFF_VARIABLE2, TIFF_UNDEFINED, FIELD_JPEGTABLES, 0, 1,
     const_cast<char *>("JPEGTables")},
    {TIFFTAG_JPEGQUALITY, 0, 0, TIFF_ANY, FIELD_IGNORE, 1, 0, const_cast<char *>("")},
    {TIFFTAG_JPEGCOLORMODE, 0, 0, TIFF_ANY, FIELD_IGNORE, 0, 0, const_cast<char *>("")},
    {TIFFTAG_JPEGTABLESMODE, 0, 0, TIFF_ANY, FIELD_IGNORE, 0, 0, const_cast<char *>("")},
    {TIFFTAG_FAXRECVPARAMS, 1, 1, TIFF_LONG, FIELD_RECVPARAMS, 1, 0, const_cast<char *>("FaxRecvParams")},
    {TIFFTAG_FAXSUBADDRESS, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_ASCII, FIELD_SUBADDRESS, 1, 0,
     const_cast<char *>("FaxSubAddress")},
    {TIFFTAG_FAXRECVTIME, 1, 1, TIFF_LONG, FIELD_RECVTIME, 1, 0, const_cast<char *>("FaxRecvTime")},
    {TIFFTAG_FAXDCS, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_ASCII, FIELD_FAXDCS, 1, 0, const_cast<char *>("FaxDcs")},
};

// ---- the guard ----

void report_exit(j_common_ptr cinfo) {
  JPEGState *sp = state_of(cinfo);
  char buffer[JMSG_LENGTH_MAX];
  (*cinfo->err->format_message)(cinfo, buffer);
  TIFFErrorExt(sp->handle->tif_clientdata, "brisa", "%s", buffer);
  // Back to brisa's idle state: the per-image pool goes, the tables and the object stay.
  jpeg_abort(cinfo);
  // plane_buffers point into the pool just released. Clearing the flag makes image_ready turn away
  // later row calls for this strip or tile.
  sp->image_started = false;
  // brisa relies on error_exit not returning. The jump lands in the guard that began the call, and
  // runs no destructors on the way, so the callables passed to guarded must capture only plain
  // pointers, references and values.
  std::longjmp(sp->error_jump, 1);
}

// Returns normally, so coding goes on after the message; only report_exit ends a call.
void report_message(j_common_ptr cinfo) {
  JPEGState *sp = state_of(cinfo);
  char buffer[JMSG_LENGTH_MAX];
  (*cinfo->err->format_message)(cinfo, buffer);
  TIFFWarningExt(sp->handle->tif_clientdata, "brisa", "%s", buffer);
}

// Raises a brisa error from inside one of brisa's callbacks; the jump leaves through report_exit.
[[noreturn]] void raise(j_common_ptr cinfo, int code, int parameter) {
  cinfo->err->msg_code = code;
  cinfo->err->msg_params.i[0] = parameter;
  (*cinfo->err->error_exit)(cinfo);
  // Holds only because hook_errors installs report_exit, which jumps away. A handler that returned
  // would make this point undefined behaviour.
  __builtin_unreachable();
}

// True when the call ran to its end, false when brisa raised an error, which has been reported by
// then. Results written through the callable's captures count only on true.
bool guarded(JPEGState *sp, auto call) { return tagimage::brisa_guarded(sp->error_jump, call); }

// Has to run before the object is created, because creation can itself raise an error, such as a
// mismatch of version or structure size. The two overrides follow jpeg_std_error, which would
// otherwise replace them with its defaults.
void hook_errors(JPEGState *sp) {
  jpeg_std_error(&sp->error_manager);
  sp->error_manager.error_exit = report_exit;
  sp->error_manager.output_message = report_message;
  sp->cinfo.comm.err = &sp->error_manager;
}

bool create_compress(JPEGState *sp) {
  hook_errors(sp);
  return guarded(sp, [sp] { jpeg_CreateCompress(&sp->cinfo.c, JPEG_LIB_VERSION, sizeof(struct jpeg_compress)); });
}

bool create_decompress(JPEGState *sp) {
  hook_errors(sp);
  return guarded(sp, [sp] { jpeg_CreateDecompress(&sp->cinfo.d, JPEG_LIB_VERSION, sizeof(struct jpeg_decompress)); });
}

bool set_quality(JPEGState *sp) {
  return guarded(sp, [sp] { jpeg_set_quality(&sp->cinfo.c, sp->quality, 0); });
}

bool set_colorspace(JPEGState *sp, J_COLOR_SPACE space) {
  return guarded(sp, [sp, space] { jpeg_set_colorspace(&sp->cinfo.c, space); });
}

// A raised error gives -1, which matches none of brisa's header codes, so callers compare with the
// one code they want and treat the rest as failure. With require_image at 0 a stream holding only
// tables is accepted; at 1 it is an error.
int read_header(JPEGState *sp, int require_image) {
  int r = -1;
  if (!guarded(sp, [sp, require_image, &r] { r = jpeg_read_header(&sp->cinfo.d, require_image); })) return -1;
  return r;
}

bool abort_object(JPEGState *sp) {
  sp->image_started = false;
  return guarded(sp, [sp] { jpeg_abort(&sp->cinfo.comm); });
}

void destroy_object(JPEGState *sp) {
  sp->image_started = false;
  guarded(sp, [sp] { jpeg_destroy(&sp->cinfo.comm); });
  sp->object_created = 0;
}

// An array of rows from brisa's per-image pool, or null after a report.
JSAMPARRAY alloc_rows(JPEGState *sp, JDIMENSION width, JDIMENSION rows) {
  JSAMPARRAY a = nullptr;
  if (!guarded(sp, [sp, width, rows, &a] {
        a = (*sp->cinfo.comm.mem->alloc_sarray)(&sp->cinfo.comm, JPOOL_IMAGE, width, rows);
      }))
    return nullptr;
  return a;
}

// ---- the brisa object ----

bool data_is_empty(TIFF *tif) {
  const TIFFDirectory *td = &tif->tif_dir;
  // Only the first strip or tile is consulted; missing byte counts or a directory without strips
  // also count as empty.
  return td->td_stripbytecount == nullptr || td->td_nstrips == 0 || td->td_stripbytecount[0] == 0;
}

// Makes the brisa object of the direction needed, replacing one of the other direction.
bool initialize_brisa(TIFF *tif, bool force_encode, bool force_decode) {
  JPEGState *sp = state(tif);
  if (sp->object_created) {
    // With neither direction forced, an existing object of either kind is kept. Such a caller must
    // check which one it has, as probe_sampling does.
    bool decompressor = sp->cinfo.comm.is_decompressor != 0;
    if ((force_encode && decompressor) || (force_decode && !decompressor)) destroy_object(sp);
    else return true;
  }
  bool decode;
  // When nothing is forced, the file decides: read-only means decode, and a writable file decodes
  // only if its first strip or tile already holds data.
  if (force_decode) decode = true;
  else if (force_encode) decode = false;
  else if (tif->tif_mode == O_RDONLY) decode = true;
  else decode = !data_is_empty(tif);
  if (!(decode ? create_decompress(sp) : create_compress(sp))) return false;
  sp->object_created = 1;
  return true;
}

bool is_compressor(const JPEGState *sp) { return sp->object_created && !sp->cinfo.comm.is_decompressor; }
bool is_decompressor(const JPEGState *sp) { return sp->object_created && sp->cinfo.comm.is_decompressor; }

void sampling_from_directory(TIFF *tif, JPEGState *sp) {
  // Other photometrics get 1x1 whatever the subsampling tag says, so its value cannot switch them
  // to the raw clump path.
  sp->photometric = tif->tif_dir.td_photometric;
  if (sp->photometric == PHOTOMETRIC_YCBCR) {
    sp->sampling_h = tif->tif_dir.td_ycbcrsubsampling[0];
    sp->sampling_v = tif->tif_dir.td_ycbcrsubsampling[1];
  } else {
    sp->sampling_h = 1;
    sp->sampling_v = 1;
  }
}

bool valid_sampling(uint16_t f) { return f == 1 || f == 2 || f == 4; }

// The strip or tile being coded: its width and height in samples and its row size.
void segment_size(TIFF *tif, JPEGState *sp, uint16_t sample, uint32_t *width, uint32_t *height) {
  // The sampling factors must be set before this runs, since the chroma sizes below divide by
  // them, rounding up: a 101-sample row at factor 2 gives a chroma plane 51 wide.
  const TIFFDirectory *td = &tif->tif_dir;
  if (isTiled(tif)) {
    *width = td->td_tilewidth;
    *height = td->td_tilelength;
    sp->row_bytes = TIFFTileRowSize(tif);
  } else {
    *width = td->td_imagewidth;
    // Rows left from tif_row on, so the last strip may be short: 100 rows in strips of 16 leave 4
    // at row 96. A row past the end gives 0 instead of wrapping round.
    uint32_t left = td->td_imagelength > tif->tif_row ? td->td_imagelength - tif->tif_row : 0;
    *height = td->td_rowsperstrip < left ? td->td_rowsperstrip : left;
    sp->row_bytes = TIFFOldScanlineSize(tif);
  }
  // A chroma plane of separate planes is down-sampled.
  if (td->td_planarconfig == PLANARCONFIG_SEPARATE && sample != 0) {
    *width = (*width + sp->sampling_h - 1) / sp->sampling_h;
    *height = (*height + sp->sampling_v - 1) / sp->sampling_v;
  }
}

// Clump lines: sampling_h x sampling_v luma samples then Cb and Cr per clump, at 8 bits.
void clump_geometry(JPEGState *sp, uint32_t width) {
  // Rounding up gives an odd last column a clump of its own. Width 101 at 2x2 makes 51 clumps of 4
  // + 2 bytes, so one clump line is 306 bytes and covers two image rows.
  sp->clump_width = (width + sp->sampling_h - 1) / sp->sampling_h;
  sp->clump_line_bytes = static_cast<int32_t>(sp->clump_width * (uint32_t{sp->sampling_h} * sp->sampling_v + 2));
}

// One plane buffer per component, as wide as its blocks and as tall as one iMCU row.
bool alloc_planes(JPEGState *sp, int ncomponents, jpeg_component_info *comp) {
  sp->samples_per_clump = 0;
  for (int ci = 0; ci < ncomponents; ci++) {
    // Called after brisa's start call, when the block counts are settled. With 2x2 sampling and
    // 8-sample blocks, luma gets 16 rows and each chroma plane 8. A failure part-way needs no
    // clean-up, as the pool owns the rows.
    sp->plane_buffers[ci] = alloc_rows(sp,
                                       comp[ci].width_in_blocks * static_cast<JDIMENSION>(comp[ci].dct_h_scaled_size),
                                       static_cast<JDIMENSION>(comp[ci].v_samp_factor * comp[ci].dct_v_scaled_size));
    if (sp->plane_buffers[ci] == nullptr) return false;
    sp->samples_per_clump += comp[ci].h_samp_factor * comp[ci].v_samp_factor;
  }
  return true;
}

// ---- destinations ----

void std_init_destination(j_compress_ptr cinfo) {
  // brisa calls this itself as a stream starts, and from then on writes straight into the TIFF's
  // raw buffer.
  TIFF *tif = state_of(reinterpret_cast<j_common_ptr>(cinfo))->handle;
  cinfo->dest->next_output_byte = tif->tif_rawdata;
  cinfo->dest->free_in_buffer = static_cast<size_t>(tif->tif_rawdatasize);
}

int std_empty_output_buffer(j_compress_ptr cinfo) {
  TIFF *tif = state_of(reinterpret_cast<j_common_ptr>(cinfo))->handle;
  // brisa calls this when the buffer is full, so the whole size counts, whatever free_in_buffer
  // says. After the flush the same buffer is offered again from its start, and returning 1 tells
  // brisa to carry on.
  tif->tif_rawcc = tif->tif_rawdatasize;
  // A failed write fails the strip instead of being lost.
  if (!TIFFFlushData1(tif)) raise(reinterpret_cast<j_common_ptr>(cinfo), JERR_FILE_WRITE, 0);
  cinfo->dest->next_output_byte = tif->tif_rawdata;
  cinfo->dest->free_in_buffer = static_cast<size_t>(tif->tif_rawdatasize);
  return 1;
}

void std_term_destination(j_compress_ptr cinfo) {
  TIFF *tif = state_of(reinterpret_cast<j_common_ptr>(cinfo))->handle;
  tif->tif_rawcp = cinfo->dest->next_output_byte;
  // What is left since the last flush: with a buffer of 8192 bytes and 3000 free, 5192 remain for
  // the TIFF layer to write.
  tif->tif_rawcc = tif->tif_rawdatasize - static_cast<int32_t>(cinfo->dest->free_in_buffer);
}

void tables_init_destination(j_compress_ptr cinfo) {
  JPEGState *sp = state_of(reinterpret_cast<j_common_ptr>(cinfo));
  cinfo->dest->next_output_byte = sp->tables;
  cinfo->dest->free_in_buffer = sp->tables_length;
}

int tables_empty_output_buffer(j_compress_ptr cinfo) {
  JPEGState *sp = state_of(reinterpret_cast<j_common_ptr>(cinfo));
  // Growing may move the block, so brisa's pointer is set again from the new base at the old
  // length. From 1000 bytes the block becomes 2000, and writing resumes at offset 1000 with 1000
  // free.
  void *grown = _TIFFrealloc(sp->tables, static_cast<int32_t>(sp->tables_length + TABLES_STEP));
  if (grown == nullptr) raise(reinterpret_cast<j_common_ptr>(cinfo), JERR_OUT_OF_MEMORY, 100);
  // Stored only after the null check, so a failed growth leaves the old block with the state, to
  // be freed in jpeg_cleanup.
  sp->tables = static_cast<uint8_t *>(grown);
  cinfo->dest->next_output_byte = sp->tables + sp->tables_length;
  cinfo->dest->free_in_buffer = TABLES_STEP;
  sp->tables_length += TABLES_STEP;
  return 1;
}

void tables_term_destination(j_compress_ptr cinfo) {
  JPEGState *sp = state_of(reinterpret_cast<j_common_ptr>(cinfo));
  // Turns the allocated size into the size used: 1300 bytes of tables sit in a 2000-byte block
  // with 700 free, so the length becomes 1300.
  sp->tables_length -= static_cast<uint32_t>(cinfo->dest->free_in_buffer);
}

// Only installs callbacks; brisa runs init_destination when it starts writing. jpeg_setup_encode
// must switch back after writing the tables, or strip data would land in the tables buffer.
void point_destination(JPEGState *sp, bool tables) {
  sp->destination.init_destination = tables ? tables_init_destination : std_init_destination;
  sp->destination.empty_output_buffer = tables ? tables_empty_output_buffer : std_empty_output_buffer;
  sp->destination.term_destination = tables ? tables_term_destination : std_term_destination;
  sp->cinfo.c.dest = &sp->destination;
}

// ---- sources ----

const JOCTET dummy_eoi[2] = {0xFF, JPEG_EOI};

void std_init_source(j_decompress_ptr cinfo) {
  TIFF *tif = state_of(reinterpret_cast<j_common_ptr>(cinfo))->handle;
  cinfo->src->next_input_byte = tif->tif_rawdata;
  // A negative count cast to size_t would become enormous, so anything not above zero counts as no
  // data, and the first read goes to std_fill_input_buffer.
  cinfo->src->bytes_in_buffer = tif->tif_rawcc > 0 ? static_cast<size_t>(tif->tif_rawcc) : 0;
}

// A stream cut short ends as if complete, after one warning.
int std_fill_input_buffer(j_decompress_ptr cinfo) {
  // All the input is offered at once, so a call here means it has run out. The two bytes supplied
  // form an end-of-image marker, which lets decoding come to an end. Level -1 marks the message as
  // a warning.
  cinfo->err->msg_code = JWRN_JPEG_EOF;
  (*cinfo->err->emit_message)(reinterpret_cast<j_common_ptr>(cinfo), -1);
  cinfo->src->next_input_byte = dummy_eoi;
  cinfo->src->bytes_in_buffer = 2;
  return 1;
}

void std_skip_input_data(j_decompress_ptr cinfo, int32_t n) {
  if (n <= 0) return;
  // The length comes from the stream and may reach past the buffer; the end marker then takes over
  // instead of the pointer running off. A skip of exactly what is left is allowed and leaves 0
  // bytes, so the next read asks for a refill.
  if (static_cast<size_t>(n) > cinfo->src->bytes_in_buffer) {
    std_fill_input_buffer(cinfo);
    return;
  }
  cinfo->src->next_input_byte += n;
  cinfo->src->bytes_in_buffer -= static_cast<size_t>(n);
}

void std_term_source(j_decompress_ptr) {}

void tables_init_source(j_decompress_ptr cinfo) {
  JPEGState *sp = state_of(reinterpret_cast<j_common_ptr>(cinfo));
  cinfo->src->next_input_byte = sp->tables;
  cinfo->src->bytes_in_buffer = sp->tables_length;
}

// The source stays empty until brisa calls init_source at the start of a header, which picks up
// the buffer as it is at that moment. Tables and strips share the refill and skip callbacks.
void point_source(JPEGState *sp, bool tables) {
  sp->source.next_input_byte = nullptr;
  sp->source.bytes_in_buffer = 0;
  sp->source.init_source = tables ? tables_init_source : std_init_source;
  sp->source.fill_input_buffer = std_fill_input_buffer;
  sp->source.skip_input_data = std_skip_input_data;
  sp->source.resync_to_restart = jpeg_resync_to_restart;
  sp->source.term_source = std_term_source;
  sp->cinfo.d.src = &sp->source;
}

// ---- decoding ----

int jpeg_setup_decode(TIFF *tif) {
  static const char module[] = "JPEGSetupDecode";
  JPEGState *sp = state(tif);
  if (!initialize_brisa(tif, false, true)) return 0;
  if (TIFFFieldSet(tif, FIELD_JPEGTABLES)) {
    // The tables must be read before the first strip or tile: brisa keeps them in the object, and
    // abbreviated streams depend on them. A field that holds a whole image returns another code
    // and is refused like a damaged one.
    point_source(sp, true);
    if (read_header(sp, 0) != JPEG_HEADER_TABLES_ONLY) {
      TIFFErrorExt(tif->tif_clientdata, module, "Bogus JPEGTables field");
      return 0;
    }
  }
  sampling_from_directory(tif, sp);
  // Leaves the tables buffer, so that the next header, read by jpeg_pre_decode, comes from the raw
  // strip data.
  point_source(sp, false);
  tif->tif_postdecode = _TIFFNoPostDecode;
  return 1;
}

int jpeg_decode(TIFF *tif, uint8_t *buf, int32_t cc, uint16_t);
int jpeg_decode_raw(TIFF *tif, uint8_t *buf, int32_t cc, uint16_t);

// jpeg_pre_decode picks the handler again for each strip or tile, as the choice between plain rows
// and clumps depends on the stream's header.
void set_decoder(TIFF *tif, TIFFCodeMethod m) {
  tif->tif_decoderow = m;
  tif->tif_decodestrip = m;
  tif->tif_decodetile = m;
}

int jpeg_pre_decode(TIFF *tif, uint16_t sample) {
  static const char module[] = "JPEGPreDecode";
  JPEGState *sp = state(tif);
  const TIFFDirectory *td = &tif->tif_dir;
  if (!is_decompressor(sp)) return 0;
  // The previous strip or tile may have been left half read, and brisa must be idle before it can
  // take a new header. The tables loaded at set-up survive this.
  if (!abort_object(sp)) return 0;
  if (read_header(sp, 1) != JPEG_HEADER_OK) return 0;
  jpeg_decompress *d = &sp->cinfo.d;
  uint32_t width, height;
  segment_size(tif, sp, sample, &width, &height);
  if (width > d->image_width || height > d->image_height)
    TIFFWarningExt(tif->tif_clientdata, module, "Improper JPEG strip/tile size, expected %dx%d, got %dx%d",
                   static_cast<int>(width), static_cast<int>(height), static_cast<int>(d->image_width),
                   static_cast<int>(d->image_height));
  // The two directions differ: a smaller stream has only been warned about and goes on, while one
  // that is wider or taller would produce more than the strip or tile has room for.
  if (width < d->image_width || height < d->image_height) {
    TIFFErrorExt(tif->tif_clientdata, module,
                 "JPEG strip/tile size exceeds expected dimensions, expected %dx%d, got %dx%d", static_cast<int>(width),
                 static_cast<int>(height), static_cast<int>(d->image_width), static_cast<int>(d->image_height));
    return 0;
  }
  bool contig = td->td_planarconfig == PLANARCONFIG_CONTIG;
  // Interleaved data has one component per sample of a pixel; with separate planes each stream
  // carries just one.
  if (d->num_components != (contig ? td->td_samplesperpixel : 1)) {
    TIFFErrorExt(tif->tif_clientdata, module, "Improper JPEG component count");
    return 0;
  }
  if (d->data_precision != td->td_bitspersample) {
    TIFFErrorExt(tif->tif_clientdata, module, "Improper JPEG data precision");
    return 0;
  }
  jpeg_component_info *comp = d->comp_info;
  if (contig) {
    if (comp[0].h_samp_factor != sp->sampling_h || comp[0].v_samp_factor != sp->sampling_v) {
      TIFFWarningExt(tif->tif_clientdata, module, "Improper JPEG sampling factors %d,%d\nApparently should be %d,%d.",
                     comp[0].h_samp_factor, comp[0].v_samp_factor, sp->sampling_h, sp->sampling_v);
      // Adjustment goes one way only: a 2x1 stream under a 2x2 directory can be adopted, but a 2x1
      // stream under a 1x1 directory is refused.
      if (comp[0].h_samp_factor > sp->sampling_h || comp[0].v_samp_factor > sp->sampling_v) {
        TIFFErrorExt(tif->tif_clientdata, module, "Cannot honour JPEG sampling factors that exceed those specified.");
        return 0;
      }
      // The clump layout follows the stream's factors; keeping other ones would misplace samples.
      if (TIFFFindFieldInfo(tif, TAG_KEEP_SAMPLING, TIFF_ANY) != nullptr) {
        TIFFErrorExt(tif->tif_clientdata, module, "Improper JPEG sampling factors");
        return 0;
      }
      TIFFWarningExt(tif->tif_clientdata, module, "Decompressor will try reading with sampling %d,%d.",
                     comp[0].h_samp_factor, comp[0].v_samp_factor);
      sp->sampling_h = static_cast<uint16_t>(comp[0].h_samp_factor);
      sp->sampling_v = static_cast<uint16_t>(comp[0].v_samp_factor);
      // Strip and tile sizes follow the data from here on.
      tif->tif_dir.td_ycbcrsubsampling[0] = sp->sampling_h;
      tif->tif_dir.td_ycbcrsubsampling[1] = sp->sampling_v;
    }
    // A clump has room for a single Cb and a single Cr, so every component after the first must be
    // 1x1.
    for (int ci = 1; ci < d->num_components; ci++)
      if (comp[ci].h_samp_factor != 1 || comp[ci].v_samp_factor != 1) {
        TIFFErrorExt(tif->tif_clientdata, module, "Improper JPEG sampling factors");
        return 0;
      }
  } else if (comp[0].h_samp_factor != 1 || comp[0].v_samp_factor != 1) {
    TIFFErrorExt(tif->tif_clientdata, module, "Improper JPEG sampling factors");
    return 0;
  }
  bool raw = false;
  // In RGB mode brisa up-samples and converts. Otherwise JCS_UNKNOWN on both sides turns
  // conversion off and samples come out as stored; sub-sampled data then needs the raw path, as
  // its components differ in size.
  if (contig && sp->photometric == PHOTOMETRIC_YCBCR && sp->color_mode == JPEGCOLORMODE_RGB) {
    d->jpeg_color_space = JCS_YCbCr;
    d->out_color_space = JCS_RGB;
  } else {
    d->jpeg_color_space = JCS_UNKNOWN;
    d->out_color_space = JCS_UNKNOWN;
    raw = contig && (sp->sampling_h != 1 || sp->sampling_v != 1);
  }
  if (raw && (d->num_components != 3 || !valid_sampling(sp->sampling_h) || !valid_sampling(sp->sampling_v))) {
    TIFFErrorExt(tif->tif_clientdata, module, "Improper JPEG sampling factors");
    return 0;
  }
  d->raw_data_out = raw;
  // Clumps hold chroma at its own resolution: no up-sampling inside brisa's inverse DCT.
  if (raw) d->fancy_upsampling = 0;
  set_decoder(tif, raw ? jpeg_decode_raw : jpeg_decode);
  // The output settings must all be in place before this call, which sets decoding up from them.
  if (!guarded(sp, [d] { jpeg_start_decompress(d); })) return 0;
  sp->image_started = true;
  if (raw) {
    if (!alloc_planes(sp, d->num_components, comp)) return 0;
    // Computed from the expected width, so clump_line_bytes stays the stride of the caller's
    // buffer even when clump_width is cut to a narrower stream.
    clump_geometry(sp, width);
    // The stream may be narrower than the strip: only its clumps are filled.
    if (comp[1].downsampled_width < sp->clump_width) sp->clump_width = comp[1].downsampled_width;
    // Marks the buffers as used up, so the first jpeg_decode_raw call fetches an iMCU row before
    // copying anything.
    sp->rows_buffered = DCTSIZE;
  }
  return 1;
}

// Finishes the stream once its last row is out; a report while finishing leaves the rows delivered.
void finish_if_done(JPEGState *sp) {
  jpeg_decompress *d = &sp->cinfo.d;
  if (d->output_scanline < d->output_height) return;
  guarded(sp, [d] { jpeg_finish_decompress(d); });
  // Finishing releases the per-image pool, and so does an error while finishing, so the image
  // counts as closed either way.
  sp->image_started = false;
}

// Catches row calls made after a failed pre-decode or pre-encode, or after a brisa error earlier
// in the same strip or tile.
bool image_ready(TIFF *tif, JPEGState *sp) {
  if (sp->image_started) return true;
  TIFFErrorExt(tif->tif_clientdata, tif->tif_name, "JPEG strip or tile is not started");
  return false;
}

int jpeg_decode(TIFF *tif, uint8_t *buf, int32_t cc, uint16_t) {
  JPEGState *sp = state(tif);
  if (!image_ready(tif, sp)) return 0;
  jpeg_decompress *d = &sp->cinfo.d;
  if (sp->row_bytes <= 0) return 0;
  if (cc % sp->row_bytes) TIFFWarningExt(tif->tif_clientdata, tif->tif_name, "fractional scanline not read");
  // Only whole rows are delivered: 1000 bytes with 300-byte rows give a warning and then 3 rows.
  uint32_t rows = static_cast<uint32_t>(cc / sp->row_bytes);
  if (rows == 0) {
    TIFFErrorExt(tif->tif_clientdata, tif->tif_name, "JPEG read of %d bytes holds no whole row", static_cast<int>(cc));
    return 0;
  }
  if (rows > d->image_height) rows = d->image_height;
  // Several rows a call, straight into the caller's buffer.
  constexpr uint32_t batch = 16;
  while (rows > 0) {
    JSAMPROW row[batch];
    // 40 rows are asked for as 16, 16 and 8. brisa may return fewer than asked, so everything
    // advances by got and the row pointers are rebuilt on each pass. They step by the directory's
    // row size, not by the stream's width.
    const uint32_t want = rows < batch ? rows : batch;
    for (uint32_t i = 0; i < want; i++) row[i] = buf + i * static_cast<uint32_t>(sp->row_bytes);
    JDIMENSION got = 0;
    if (!guarded(sp, [d, &row, want, &got] { got = jpeg_read_scanlines(d, row, want); }) || got == 0 || got > want)
      return 0;
    tif->tif_row += got;
    buf += got * static_cast<uint32_t>(sp->row_bytes);
    rows -= got;
  }
  finish_if_done(sp);
  return 1;
}

int jpeg_decode_raw(TIFF *tif, uint8_t *buf, int32_t cc, uint16_t) {
  JPEGState *sp = state(tif);
  if (!image_ready(tif, sp)) return 0;
  jpeg_decompress *d = &sp->cinfo.d;
  int32_t lines = cc / sp->clump_line_bytes;
  // A scanline of clumps holds less than one clump line: say so rather than deliver nothing.
  if (lines == 0) {
    TIFFErrorExt(tif->tif_clientdata, tif->tif_name, "JPEG YCbCr clumps are read by strip or tile, not by scanline");
    return 0;
  }
  // Counted in image rows, of which each clump line covers sampling_v. A height of 5 at factor 2
  // runs the loop at 5, 3 and 1, giving three clump lines, the last only partly backed by image
  // rows.
  int64_t rows = int64_t{lines} * sp->sampling_v;
  if (rows > d->image_height) rows = d->image_height;
  // brisa hands out raw data in whole iMCU rows: 16 luma rows at vertical factor 2, with 8 of each
  // chroma plane alongside.
  const uint32_t max_rows = static_cast<uint32_t>(d->max_v_samp_factor * DCTSIZE);
  for (; rows > 0; rows -= sp->sampling_v) {
    if (sp->rows_buffered == DCTSIZE) {
      JDIMENSION got = 0;
      if (!guarded(sp, [sp, d, max_rows, &got] { got = jpeg_read_raw_data(d, sp->plane_buffers, max_rows); }) ||
          got != max_rows)
        return 0;
      sp->rows_buffered = 0;
    }
    // Position inside the clump. For 2x2 the two luma rows start at 0 and 2, Cb at 4 and Cr at 5;
    // each pass drops one plane row into all clumps of the line, stepping 6 bytes in the output.
    int offset = 0;
    for (int ci = 0; ci < d->num_components; ci++) {
      const jpeg_component_info &comp = d->comp_info[ci];
      const int h = comp.h_samp_factor, v = comp.v_samp_factor;
      for (int y = 0; y < v; y++, offset += h) {
        const JSAMPLE *in = sp->plane_buffers[ci][sp->rows_buffered * v + y];
        uint8_t *out = buf + offset;
        for (uint32_t n = 0; n < sp->clump_width; n++, in += h, out += sp->samples_per_clump)
          std::memcpy(out, in, static_cast<size_t>(h));
      }
    }
    sp->rows_buffered++;
    tif->tif_row += sp->sampling_v;
    buf += sp->clump_line_bytes;
  }
  finish_if_done(sp);
  return 1;
}

// ---- encoding ----

int jpeg_setup_encode(TIFF *tif) {
  static const char module[] = "JPEGSetupEncode";
  JPEGState *sp = state(tif);
  TIFFDirectory *td = &tif->tif_dir;
  if (!initialize_brisa(tif, true, false)) return 0;
  jpeg_compress *c = &sp->cinfo.c;
  // jpeg_set_defaults needs an input colour space to start from. This neutral one is replaced in
  // jpeg_pre_encode, where the layout of the strip or tile is known.
  c->in_color_space = JCS_UNKNOWN;
  c->input_components = 1;
  if (!guarded(sp, [c] { jpeg_set_defaults(c); })) return 0;
  sp->photometric = td->td_photometric;
  switch (sp->photometric) {
    case PHOTOMETRIC_PALETTE:
    case PHOTOMETRIC_MASK:
      TIFFErrorExt(tif->tif_clientdata, module, "PhotometricInterpretation %d not allowed for JPEG",
                   static_cast<int>(sp->photometric));
      return 0;
    case PHOTOMETRIC_YCBCR: {
      sp->sampling_h = td->td_ycbcrsubsampling[0];
      sp->sampling_v = td->td_ycbcrsubsampling[1];
      if (!valid_sampling(sp->sampling_h) || !valid_sampling(sp->sampling_v)) {
        TIFFErrorExt(tif->tif_clientdata, module, "Invalid YCbCr subsampling %d,%d for JPEG", sp->sampling_h,
                     sp->sampling_v);
        return 0;
      }
      float *ref;
      // Without a caller's value, full-range reference levels are stored: at 8 bits 0 and 255 for
      // luma, 128 and 255 for each chroma component.
      if (!TIFFGetField(tif, TIFFTAG_REFERENCEBLACKWHITE, &ref) && td->td_bitspersample < 32) {
        const float top = static_cast<float>((1u << td->td_bitspersample) - 1);
        const float mid = static_cast<float>(1u << (td->td_bitspersample - 1));
        float refbw[6] = {0.0f, top, mid, top, mid, top};
        TIFFSetField(tif, TIFFTAG_REFERENCEBLACKWHITE, refbw);
      }
      break;
    }
    default: sp->sampling_h = sp->sampling_v = 1; break;
  }
  if (td->td_bitspersample != 8) {
    TIFFErrorExt(tif->tif_clientdata, module, "BitsPerSample %d not allowed for JPEG",
                 static_cast<int>(td->td_bitspersample));
    return 0;
  }
  c->data_precision = 8;
  // Each tile, and each strip when there are several, must span whole iMCU rows: a multiple of 16
  // rows at vertical factor 2. A strip that covers the whole image is exempt, as only the bottom
  // of the image may end part-way.
  if (isTiled(tif)) {
    if (td->td_tilelength % (sp->sampling_v * DCTSIZE)) {
      TIFFErrorExt(tif->tif_clientdata, module, "JPEG tile height must be multiple of %d", sp->sampling_v * DCTSIZE);
      return 0;
    }
    if (td->td_tilewidth % (sp->sampling_h * DCTSIZE)) {
      TIFFErrorExt(tif->tif_clientdata, module, "JPEG tile width must be multiple of %d", sp->sampling_h * DCTSIZE);
      return 0;
    }
  } else if (td->td_rowsperstrip < td->td_imagelength && td->td_rowsperstrip % (sp->sampling_v * DCTSIZE)) {
    TIFFErrorExt(tif->tif_clientdata, module, "RowsPerStrip must be multiple of %d for JPEG", sp->sampling_v * DCTSIZE);
    return 0;
  }
  if (sp->tables_mode & (JPEGTABLESMODE_QUANT | JPEGTABLESMODE_HUFF)) {
    // All tables are first marked as sent, then the chosen ones are unmarked, so jpeg_write_tables
    // writes just those. Writing marks them as sent again, which keeps them out of the strips
    // started later.
    if (!set_quality(sp) || !guarded(sp, [c] { jpeg_suppress_tables(c, 1); })) return 0;
    // Index 1 holds the chroma tables, needed only for YCbCr; jpeg_pre_encode gives separate
    // chroma planes the same index.
    const int last = sp->photometric == PHOTOMETRIC_YCBCR ? 1 : 0;
    for (int t = 0; t <= last; t++) {
      if ((sp->tables_mode & JPEGTABLESMODE_QUANT) && c->quant_tables[t] != nullptr) c->quant_tables[t]->sent_table = 0;
      if (sp->tables_mode & JPEGTABLESMODE_HUFF) {
        if (c->dc_huff_tables[t] != nullptr) c->dc_huff_tables[t]->sent_table = 0;
        if (c->ac_huff_tables[t] != nullptr) c->ac_huff_tables[t]->sent_table = 0;
      }
    }
    // Replaces the placeholder from TIFFInitJPEG, or the tables of an earlier set-up. If the new
    // allocation fails, the length is zeroed along with the pointer so the two keep matching.
    _TIFFfree(sp->tables);
    sp->tables = static_cast<uint8_t *>(_TIFFmalloc(TABLES_STEP));
    if (sp->tables == nullptr) {
      sp->tables_length = 0;
      TIFFErrorExt(tif->tif_clientdata, "TIFFjpeg_tables_dest", "No space for JPEGTables");
      return 0;
    }
    sp->tables_length = TABLES_STEP;
    point_destination(sp, true);
    if (!guarded(sp, [c] { jpeg_write_tables(c); })) return 0;
    TIFFSetFieldBit(tif, FIELD_JPEGTABLES);
    tif->tif_flags |= TIFF_DIRTYDIRECT;
  } else {
    TIFFClrFieldBit(tif, FIELD_JPEGTABLES);
  }
  point_destination(sp, false);
  return 1;
}

int jpeg_encode(TIFF *tif, uint8_t *buf, int32_t cc, uint16_t);
int jpeg_encode_raw(TIFF *tif, uint8_t *buf, int32_t cc, uint16_t);

void set_encoder(TIFF *tif, TIFFCodeMethod m) {
  tif->tif_encoderow = m;
  tif->tif_encodestrip = m;
  tif->tif_encodetile = m;
}

int jpeg_pre_encode(TIFF *tif, uint16_t sample) {
  static const char module[] = "JPEGPreEncode";
  JPEGState *sp = state(tif);
  const TIFFDirectory *td = &tif->tif_dir;
  if (!is_compressor(sp) || !abort_object(sp)) return 0;
  jpeg_compress *c = &sp->cinfo.c;
  uint32_t width, height;
  segment_size(tif, sp, sample, &width, &height);
  // JPEG headers store width and height in 16 bits. A height of 0 means tif_row already lies at or
  // past the end of the image.
  if (width > 65535 || height > 65535 || width == 0 || height == 0) {
    TIFFErrorExt(tif->tif_clientdata, module, "Strip/tile too large for JPEG");
    return 0;
  }
  c->image_width = width;
  c->image_height = height;
  bool raw = false;
  if (td->td_planarconfig == PLANARCONFIG_CONTIG) {
    c->input_components = td->td_samplesperpixel;
    if (sp->photometric == PHOTOMETRIC_YCBCR) {
      if (sp->color_mode == JPEGCOLORMODE_RGB) {
        c->in_color_space = JCS_RGB;
      } else {
        c->in_color_space = JCS_YCbCr;
        raw = sp->sampling_h != 1 || sp->sampling_v != 1;
      }
      // This call fills in the component records, sampling included, so the directory's factors
      // have to be written after it.
      if (!set_colorspace(sp, JCS_YCbCr)) return 0;
      c->comp_info[0].h_samp_factor = sp->sampling_h;
      c->comp_info[0].v_samp_factor = sp->sampling_v;
    } else {
      c->in_color_space = JCS_UNKNOWN;
      if (!set_colorspace(sp, JCS_UNKNOWN)) return 0;
    }
  } else {
    c->input_components = 1;
    c->in_color_space = JCS_UNKNOWN;
    if (!set_colorspace(sp, JCS_UNKNOWN)) return 0;
    // Each separate plane is a one-component stream, numbered by its sample. For YCbCr, planes 1
    // and 2 also switch to the chroma tables, which the defaults would not do for a lone
    // component.
    c->comp_info[0].component_id = sample;
    if (sp->photometric == PHOTOMETRIC_YCBCR && sample != 0) {
      c->comp_info[0].quant_tbl_no = 1;
      c->comp_info[0].dc_tbl_no = 1;
      c->comp_info[0].ac_tbl_no = 1;
    }
  }
  if (raw && c->num_components != 3) {
    TIFFErrorExt(tif->tif_clientdata, module, "Improper JPEG component count");
    return 0;
  }
  c->write_jfif_marker = 0;
  c->write_adobe_marker = 0;
  // Quantization tables that are not shared through JPEGTables must travel in each stream, so they
  // are rebuilt from the quality and marked as not yet sent.
  if (!(sp->tables_mode & JPEGTABLESMODE_QUANT)) {
    if (!set_quality(sp)) return 0;
    for (int t = 0; t < 2; t++)
      if (c->quant_tables[t] != nullptr) c->quant_tables[t]->sent_table = 0;
  }
  // Optimised Huffman tables are made for one stream, so they can be used only when the streams do
  // not rely on shared ones.
  c->optimize_coding = !(sp->tables_mode & JPEGTABLESMODE_HUFF);
  c->raw_data_in = raw;
  // Clumps hold chroma already down-sampled: brisa's DCT must not down-sample again.
  if (raw) c->fancy_downsampling = 0;
  set_encoder(tif, raw ? jpeg_encode_raw : jpeg_encode);
  if (!guarded(sp, [c] { jpeg_start_compress(c, 0); })) return 0;
  sp->image_started = true;
  if (raw) {
    // The plane sizes come from the block counts that jpeg_start_compress works out, so the
    // buffers cannot be made earlier.
    if (!alloc_planes(sp, c->num_components, c->comp_info)) return 0;
    clump_geometry(sp, width);
  }
  sp->rows_buffered = 0;
  return 1;
}

int jpeg_encode(TIFF *tif, uint8_t *buf, int32_t cc, uint16_t) {
  JPEGState *sp = state(tif);
  if (!image_ready(tif, sp)) return 0;
  jpeg_compress *c = &sp->cinfo.c;
  if (sp->row_bytes <= 0) return 0;
  if (cc % sp->row_bytes) TIFFWarningExt(tif->tif_clientdata, tif->tif_name, "fractional scanline discarded");
  uint32_t rows = static_cast<uint32_t>(cc / sp->row_bytes);
  if (!isTiled(tif)) {
    // Rows beyond the bottom of the image are dropped for strips. Tiles keep their full height,
    // padding included, to match the size given to brisa.
    uint32_t left = tif->tif_dir.td_imagelength > tif->tif_row ? tif->tif_dir.td_imagelength - tif->tif_row : 0;
    if (rows > left) rows = left;
  }
  for (; rows > 0; rows--) {
    JSAMPROW row = buf;
    JDIMENSION took = 0;
    if (!guarded(sp, [c, &row, &took] { took = jpeg_write_scanlines(c, &row, 1); }) || took != 1) return 0;
    buf += sp->row_bytes;
    // The last row of a call is not counted here: writing 8 rows moves tif_row on by 7.
    if (rows > 1) tif->tif_row++;
  }
  return 1;
}

bool write_raw_rows(JPEGState *sp) {
  jpeg_compress *c = &sp->cinfo.c;
  // brisa accepts raw data only as a full iMCU row, so callers must have all DCTSIZE clump lines
  // filled. It takes 0 rows once the image is complete, which counts as failure here.
  const JDIMENSION n = static_cast<JDIMENSION>(c->max_v_samp_factor * DCTSIZE);
  JDIMENSION took = 0;
  return guarded(sp, [sp, c, n, &took] { took = jpeg_write_raw_data(c, sp->plane_buffers, n); }) && took == n;
}

int jpeg_encode_raw(TIFF *tif, uint8_t *buf, int32_t cc, uint16_t) {
  JPEGState *sp = state(tif);
  if (!image_ready(tif, sp)) return 0;
  jpeg_compress *c = &sp->cinfo.c;
  if (cc % sp->clump_line_bytes) TIFFWarningExt(tif->tif_clientdata, tif->tif_name, "fractional scanline discarded");
  for (int32_t lines = cc / sp->clump_line_bytes; lines > 0; lines--) {
    int offset = 0;
    for (int ci = 0; ci < c->num_components; ci++) {
      const jpeg_component_info &comp = c->comp_info[ci];
      const int h = comp.h_samp_factor, v = comp.v_samp_factor;
      // Plane rows are whole blocks wide. For width 100 at 2x2, luma fills 100 of 104 samples and
      // chroma 50 of 56; the rest is padded below.
      const uint32_t padded = comp.width_in_blocks * DCTSIZE;
      // The reverse of jpeg_decode_raw: offset walks through the clump in the same order, and each
      // component row is gathered from all clumps of the line into its plane.
      for (int y = 0; y < v; y++, offset += h) {
        JSAMPLE *out = sp->plane_buffers[ci][sp->rows_buffered * v + y];
        const uint8_t *in = buf + offset;
        for (uint32_t n = 0; n < sp->clump_width; n++, out += h, in += sp->samples_per_clump)
          std::memcpy(out, in, static_cast<size_t>(h));
        // Blocks past the image repeat its last sample.
        const JSAMPLE *row = sp->plane_buffers[ci][sp->rows_buffered * v + y];
        const uint32_t filled = sp->clump_width * static_cast<uint32_t>(h);
        if (filled < padded) std::memset(out, row[filled - 1], padded - filled);
      }
    }
    if (++sp->rows_buffered == DCTSIZE) {
      if (!write_raw_rows(sp)) return 0;
      sp->rows_buffered = 0;
    }
    tif->tif_row += sp->sampling_v;
    buf += sp->clump_line_bytes;
  }
  return 1;
}

int jpeg_post_encode(TIFF *tif) {
  JPEGState *sp = state(tif);
  if (!image_ready(tif, sp)) return 0;
  jpeg_compress *c = &sp->cinfo.c;
  // Fills up a partial iMCU row. With 3 clump lines held at 2x2, luma rows 6 to 15 copy row 5 and
  // chroma rows 3 to 7 copy row 2. At least one line is held here, so rows[y - 1] exists.
  if (c->raw_data_in && sp->rows_buffered > 0) {
    // The last iMCU row repeats its last clump line downwards.
    for (int ci = 0; ci < c->num_components; ci++) {
      const jpeg_component_info &comp = c->comp_info[ci];
      const int v = comp.v_samp_factor;
      const size_t width = comp.width_in_blocks * DCTSIZE;
      JSAMPARRAY rows = sp->plane_buffers[ci];
      for (int y = sp->rows_buffered * v; y < DCTSIZE * v; y++) std::memcpy(rows[y], rows[y - 1], width);
    }
    if (!write_raw_rows(sp)) return 0;
  }
  // Cleared before finishing, so no more rows are accepted whether or not the finish succeeds.
  sp->image_started = false;
  return guarded(sp, [c] { jpeg_finish_compress(c); });
}

// ---- tags ----

void reset_upsampled(TIFF *tif) {
  JPEGState *sp = state(tif);
  const TIFFDirectory *td = &tif->tif_dir;
  // Worked out afresh each time, because a change of either photometric or colour mode can switch
  // it. It must be settled before the cached sizes below are computed.
  tif->tif_flags &= ~TIFF_UPSAMPLED;
  if (td->td_planarconfig == PLANARCONFIG_CONTIG && td->td_photometric == PHOTOMETRIC_YCBCR &&
      sp->color_mode == JPEGCOLORMODE_RGB)
    tif->tif_flags |= TIFF_UPSAMPLED;
  tif->tif_tilesize = isTiled(tif) ? TIFFTileSize(tif) : -1;
  // Scanlines count RGB rows or clump rows as the flag now says.
  tif->tif_scanlinesize = TIFFScanlineSize(tif);
}

int jpeg_vsetfield(TIFF *tif, uint32_t tag, va_list ap) {
  JPEGState *sp = state(tif);
  switch (tag) {
    case TIFFTAG_PHOTOMETRIC: {
      // The parent goes first, since reset_upsampled reads the photometric it stores.
      int r = (*sp->vsetparent)(tif, tag, ap);
      reset_upsampled(tif);
      return r;
    }
    case TIFFTAG_JPEGTABLES: {
      uint32_t n = va_arg(ap, uint32_t);
      void *bytes = va_arg(ap, void *);
      // An empty table is refused before anything changes, so the previous tables stay in place.
      if (n == 0) return 0;
      _TIFFsetByteArray(reinterpret_cast<void **>(&sp->tables), bytes, n);
      if (sp->tables == nullptr) return 0;
      sp->tables_length = n;
      break;
    }
    case TIFFTAG_YCBCRSUBSAMPLING: sp->sampling_probed = 1; return (*sp->vsetparent)(tif, tag, ap);
    case TIFFTAG_FAXRECVPARAMS: sp->fax_recv_params = va_arg(ap, uint32_t); break;
    case TIFFTAG_FAXSUBADDRESS: _TIFFsetString(&sp->fax_subaddress, va_arg(ap, char *)); break;
    case TIFFTAG_FAXRECVTIME: sp->fax_recv_time = va_arg(ap, uint32_t); break;
    case TIFFTAG_FAXDCS: _TIFFsetString(&sp->fax_dcs, va_arg(ap, char *)); break;
    case TIFFTAG_JPEGQUALITY: sp->quality = va_arg(ap, int); return 1;
    case TIFFTAG_JPEGCOLORMODE:
      sp->color_mode = va_arg(ap, int);
      reset_upsampled(tif);
      return 1;
    case TIFFTAG_JPEGTABLESMODE: sp->tables_mode = va_arg(ap, int); return 1;
    default: return (*sp->vsetparent)(tif, tag, ap);
  }
  // Reached only by tags that belong in the file, whose cases break out of the switch; they get
  // their field bit and mark the directory for writing. The codec settings have returned already.
  const TIFFFieldInfo *fip = TIFFFieldWithTag(tif, tag);
  if (fip == nullptr) return 0;
  TIFFSetFieldBit(tif, fip->field_bit);
  tif->tif_flags |= TIFF_DIRTYDIRECT;
  return 1;
}

// A YCbCr directory may disagree with its data's sampling: strip or tile 0 tells, once.
void probe_sampling(TIFF *tif) {
  JPEGState *sp = state(tif);
  if (!initialize_brisa(tif, false, false)) return;
  if (!is_decompressor(sp) || sp->sampling_probed || tif->tif_dir.td_photometric != PHOTOMETRIC_YCBCR) return;
  // Not while the directory is still being read: its strips are not known yet.
  if (tif->tif_dir.td_nstrips == 0 || tif->tif_dir.td_stripbytecount == nullptr ||
      tif->tif_dir.td_stripoffset == nullptr)
    return;
  // Set before the fill, so that a query of the same tag while the strip is being prepared cannot
  // start a second probe. It also means a failed fill is not tried again.
  sp->sampling_probed = 1;
  if (isTiled(tif) ? TIFFFillTile(tif, 0) : TIFFFillStrip(tif, 0))
    TIFFSetField(tif, TIFFTAG_YCBCRSUBSAMPLING, static_cast<int>(sp->sampling_h), static_cast<int>(sp->sampling_v));
}

int jpeg_vgetfield(TIFF *tif, uint32_t tag, va_list ap) {
  // Pointers given out here are the state's own storage. The caller must not free them, and they
  // may go stale when the tag is set again, when the encoder is set up or when the codec is
  // cleaned up.
  JPEGState *sp = state(tif);
  switch (tag) {
    case TIFFTAG_JPEGTABLES:
      *va_arg(ap, uint32_t *) = sp->tables_length;
      *va_arg(ap, void **) = sp->tables;
      return 1;
    // The probe comes first, as it may correct the directory values that the parent then returns.
    case TIFFTAG_YCBCRSUBSAMPLING: probe_sampling(tif); return (*sp->vgetparent)(tif, tag, ap);
    case TIFFTAG_FAXRECVPARAMS: *va_arg(ap, uint32_t *) = sp->fax_recv_params; return 1;
    case TIFFTAG_FAXSUBADDRESS: *va_arg(ap, char **) = sp->fax_subaddress; return 1;
    case TIFFTAG_FAXRECVTIME: *va_arg(ap, uint32_t *) = sp->fax_recv_time; return 1;
    case TIFFTAG_FAXDCS: *va_arg(ap, char **) = sp->fax_dcs; return 1;
    case TIFFTAG_JPEGQUALITY: *va_arg(ap, int *) = sp->quality; return 1;
    case TIFFTAG_JPEGCOLORMODE: *va_arg(ap, int *) = sp->color_mode; return 1;
    case TIFFTAG_JPEGTABLESMODE: *va_arg(ap, int *) = sp->tables_mode; return 1;
    default: return (*sp->vgetparent)(tif, tag, ap);
  }
}

void jpeg_printdir(TIFF *tif, FILE *fd, long) {
  JPEGState *sp = state(tif);
  // Each value is printed only if its field bit is set, so string pointers never given a value are
  // not passed to fprintf.
  if (TIFFFieldSet(tif, FIELD_JPEGTABLES))
    std::fprintf(fd, "  JPEG Tables: (%lu bytes)\n", static_cast<unsigned long>(sp->tables_length));
  if (TIFFFieldSet(tif, FIELD_RECVPARAMS))
    std::fprintf(fd, "  Fax Receive Parameters: %08lx\n", static_cast<unsigned long>(sp->fax_recv_params));
  if (TIFFFieldSet(tif, FIELD_SUBADDRESS)) std::fprintf(fd, "  Fax SubAddress: %s\n", sp->fax_subaddress);
  if (TIFFFieldSet(tif, FIELD_RECVTIME))
    std::fprintf(fd, "  Fax Receive Time: %lu secs\n", static_cast<unsigned long>(sp->fax_recv_time));
  if (TIFFFieldSet(tif, FIELD_FAXDCS)) std::fprintf(fd, "  Fax DCS: %s\n", sp->fax_dcs);
}

uint32_t jpeg_default_strip_size(TIFF *tif, uint32_t rows) {
  JPEGState *sp = state(tif);
  rows = (*sp->defstripsize_parent)(tif, rows);
  // A single strip for the whole image is left as it is, which jpeg_setup_encode accepts.
  // Otherwise rows round up to whole iMCU rows: 21 at vertical factor 2 becomes (21 + 15) / 16 *
  // 16 = 32.
  if (rows < tif->tif_dir.td_imagelength) {
    const uint32_t unit = DCTSIZE * uint32_t{tif->tif_dir.td_ycbcrsubsampling[1]};
    if (unit != 0) rows = (rows + unit - 1) / unit * unit;
  }
  return rows;
}

void jpeg_default_tile_size(TIFF *tif, uint32_t *tw, uint32_t *th) {
  JPEGState *sp = state(tif);
  (*sp->deftilesize_parent)(tif, tw, th);
  // Each side rounds up by its own factor, so 250 at factor 2 becomes 256. A factor of 0 leaves
  // the side unchanged instead of dividing by zero.
  const uint32_t uh = DCTSIZE * uint32_t{tif->tif_dir.td_ycbcrsubsampling[0]};
  const uint32_t uv = DCTSIZE * uint32_t{tif->tif_dir.td_ycbcrsubsampling[1]};
  if (uh != 0) *tw = (*tw + uh - 1) / uh * uh;
  if (uv != 0) *th = (*th + uv - 1) / uv * uv;
}

void jpeg_cleanup(TIFF *tif) {
  JPEGState *sp = state(tif);
  if (sp->object_created) destroy_object(sp);
  tif->tif_flags &= ~TIFF_UPSAMPLED;
  _TIFFfree(sp->tables);
  _TIFFfree(sp->fax_subaddress);
  _TIFFfree(sp->fax_dcs);
  // Last, because the lines above still read the brisa object and the pointers out of the state.
  tagimage::release_jpeg_state(tif, sp);
}

}  // namespace

extern "C" int TIFFInitJPEG(TIFF *tif, int) {
  auto *sp = tagimage::new_jpeg_state<JPEGState>(tif, jpeg_field_info, "TIFFInitJPEG", "JPEG", "JPEG");
  if (sp == nullptr) return 0;
  tif->tif_data = sp;
  sp->handle = tif;
  sp->quality = 75;
  sp->color_mode = JPEGCOLORMODE_RAW;
  sp->tables_mode = JPEGTABLESMODE_QUANT | JPEGTABLESMODE_HUFF;
  // Each handler is saved before it is replaced. The other way round, the codec would save its own
  // function and forward to itself without end.
  sp->vgetparent = tif->tif_tagmethods.vgetfield;
  tif->tif_tagmethods.vgetfield = jpeg_vgetfield;
  sp->vsetparent = tif->tif_tagmethods.vsetfield;
  tif->tif_tagmethods.vsetfield = jpeg_vsetfield;
  sp->printdir_parent = tif->tif_tagmethods.printdir;
  tif->tif_tagmethods.printdir = jpeg_printdir;
  sp->defstripsize_parent = tif->tif_defstripsize;
  tif->tif_defstripsize = jpeg_default_strip_size;
  sp->deftilesize_parent = tif->tif_deftilesize;
  tif->tif_deftilesize = jpeg_default_tile_size;
  tif->tif_setupdecode = jpeg_setup_decode;
  tif->tif_predecode = jpeg_pre_decode;
  // A starting value only; jpeg_pre_decode chooses between this and the raw version, as
  // jpeg_pre_encode does for the encoder.
  set_decoder(tif, jpeg_decode);
  tif->tif_setupencode = jpeg_setup_encode;
  tif->tif_preencode = jpeg_pre_encode;
  tif->tif_postencode = jpeg_post_encode;
  set_encoder(tif, jpeg_encode);
  tif->tif_cleanup = jpeg_cleanup;
  // Fill order never applies to JPEG data.
  tif->tif_flags |= TIFF_NOBITREV;
  // The first directory written keeps room for the tables, which replace this at encoder set-up.
  if (tif->tif_diroff == 0) {
    sp->tables = static_cast<uint8_t *>(_TIFFmalloc(TABLES_PLACEHOLDER));
    // Failing to get this block is not fatal: the field stays unset and the codec is still
    // installed.
    if (sp->tables != nullptr) {
      std::memset(sp->tables, 0, TABLES_PLACEHOLDER);
      sp->tables_length = TABLES_PLACEHOLDER;
      TIFFSetFieldBit(tif, FIELD_JPEGTABLES);
    }
  }
  // Queries of YCbCrSubsampling always reach the codec, which may correct the directory from the data.
  TIFFSetFieldBit(tif, FIELD_YCBCRSUBSAMPLING);
  return 1;
}
