/* The standard file source: compressed data from a C stream the caller opened. It never suspends; at the
 * end of the file it warns and supplies an EOI marker, and a read failure is an error. */
#include "brisa_internal.h"

#define INPUT_BUF_SIZE 4096

// pub comes first so that cinfo->src can be cast back to this struct.
typedef struct {
  struct jpeg_source_mgr pub;
  FILE *infile;
  JOCTET *buffer;
  // Stays 1 until a read delivers data, which tells an empty file from one that ends too soon.
  int start_of_file;
} stdio_source_mgr;

static const JOCTET fake_eoi[2] = {0xFF, JPEG_EOI};

BRISA_LOCAL void init_source(j_decompress_ptr cinfo) { ((stdio_source_mgr *)cinfo->src)->start_of_file = 1; }

// Returns 1 whenever it returns, so callers can count on at least one byte. A short read is normal
// and simply sets a smaller count.
BRISA_LOCAL int fill_input_buffer(j_decompress_ptr cinfo) {
  stdio_source_mgr *src = (stdio_source_mgr *)cinfo->src;
  size_t nbytes = fread(src->buffer, 1, INPUT_BUF_SIZE, src->infile);
  if (nbytes == 0) {
    if (ferror(src->infile)) ERREXIT(cinfo, JERR_FILE_READ);
    if (src->start_of_file) ERREXIT(cinfo, JERR_INPUT_EMPTY);
    WARNMS(cinfo, JWRN_JPEG_EOF);
    // Each further call at the end of the file warns again and supplies the same two bytes.
    src->pub.next_input_byte = fake_eoi;
    src->pub.bytes_in_buffer = 2;
    return 1;
  }
  src->pub.next_input_byte = src->buffer;
  src->pub.bytes_in_buffer = nbytes;
  src->start_of_file = 0;
  return 1;
}

// Skips by discarding buffers, without seeking, so it also works on a pipe. Skipping 5000 bytes
// with 1000 buffered leaves 4000; a refill of 4096 then ends with 96 bytes unread.
BRISA_LOCAL void skip_input_data(j_decompress_ptr cinfo, int32_t num_bytes) {
  struct jpeg_source_mgr *src = cinfo->src;
  if (num_bytes <= 0) return;
  size_t n = (size_t)num_bytes;
  // An exact match leaves the buffer empty, and the refill waits until data is next wanted.
  while (n > src->bytes_in_buffer) {
    n -= src->bytes_in_buffer;
    src->fill_input_buffer(cinfo);
  }
  src->next_input_byte += n;
  src->bytes_in_buffer -= n;
}

BRISA_LOCAL void term_source(j_decompress_ptr) {}

void jpeg_stdio_src(j_decompress_ptr cinfo, FILE *infile) {
  // The permanent pool lets a later image reuse the struct and buffer. An existing cinfo->src is
  // taken to be of this type.
  if (cinfo->src == nullptr) {
    stdio_source_mgr *src = BRISA_ALLOC_SMALL(cinfo, JPOOL_PERMANENT, stdio_source_mgr);
    src->buffer = (JOCTET *)cinfo->mem->alloc_small((j_common_ptr)cinfo, JPOOL_PERMANENT, INPUT_BUF_SIZE);
    cinfo->src = &src->pub;
  }
  stdio_source_mgr *src = (stdio_source_mgr *)cinfo->src;
  src->pub.init_source = init_source;
  src->pub.fill_input_buffer = fill_input_buffer;
  src->pub.skip_input_data = skip_input_data;
  src->pub.resync_to_restart = jpeg_resync_to_restart;
  src->pub.term_source = term_source;
  src->infile = infile;
  // An empty buffer makes the first request for data call fill_input_buffer.
  src->pub.bytes_in_buffer = 0;
  src->pub.next_input_byte = nullptr;
}

/* The standard file destination: a 4096-byte buffer per image, written with fwrite; a short write or a
 * stream error is error 38. */
#define OUTPUT_BUF_SIZE 4096

typedef struct {
  struct jpeg_destination_mgr pub;
  FILE *outfile;
  JOCTET *buffer;
} stdio_destination_mgr;

// The buffer belongs to the image pool, so it must be allocated again for each image, while the
// struct itself persists.
BRISA_LOCAL void init_destination(j_compress_ptr cinfo) {
  stdio_destination_mgr *dest = (stdio_destination_mgr *)cinfo->dest;
  dest->buffer = (JOCTET *)cinfo->mem->alloc_small((j_common_ptr)cinfo, JPOOL_IMAGE, OUTPUT_BUF_SIZE);
  dest->pub.next_output_byte = dest->buffer;
  dest->pub.free_in_buffer = OUTPUT_BUF_SIZE;
}

BRISA_LOCAL int empty_output_buffer(j_compress_ptr cinfo) {
  stdio_destination_mgr *dest = (stdio_destination_mgr *)cinfo->dest;
  // Writes the whole buffer without looking at free_in_buffer, so it must be called when the
  // buffer is full.
  if (fwrite(dest->buffer, 1, OUTPUT_BUF_SIZE, dest->outfile) != OUTPUT_BUF_SIZE) ERREXIT(cinfo, JERR_FILE_WRITE);
  dest->pub.next_output_byte = dest->buffer;
  dest->pub.free_in_buffer = OUTPUT_BUF_SIZE;
  return 1;
}

BRISA_LOCAL void term_destination(j_compress_ptr cinfo) {
  stdio_destination_mgr *dest = (stdio_destination_mgr *)cinfo->dest;
  // Just the used part remains to be written: 4000 bytes free means 96 go out.
  size_t datacount = OUTPUT_BUF_SIZE - dest->pub.free_in_buffer;
  if (datacount > 0 && fwrite(dest->buffer, 1, datacount, dest->outfile) != datacount) ERREXIT(cinfo, JERR_FILE_WRITE);
  // Flushing first pushes out data held by the C library, so a late write failure shows up in
  // ferror. The stream stays open for the caller to close.
  fflush(dest->outfile);
  if (ferror(dest->outfile)) ERREXIT(cinfo, JERR_FILE_WRITE);
}

void jpeg_stdio_dest(j_compress_ptr cinfo, FILE *outfile) {
  if (cinfo->dest == nullptr)
    cinfo->dest = (struct jpeg_destination_mgr *)BRISA_ALLOC_SMALL(cinfo, JPOOL_PERMANENT, stdio_destination_mgr);
  stdio_destination_mgr *dest = (stdio_destination_mgr *)cinfo->dest;
  dest->pub.init_destination = init_destination;
  dest->pub.empty_output_buffer = empty_output_buffer;
  dest->pub.term_destination = term_destination;
  dest->outfile = outfile;
}
