/*
 * Decodes JPEG data held in memory to pixels or to coefficients, and offers file, photo and PSNR
 * helpers. Both decoders install a catcher that records messages and turns fatal errors into a
 * longjmp, then attach a memory source. With a piece size above 0 the source reports suspension
 * until feed widens its window, so each library step that can suspend sits in a loop that calls
 * feed and tries again. The source's end field marks how much of the data has been handed out, and
 * is shared by the fill, skip and feed functions.
 */
#include "jpeg_support.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace bt {

// The library does not expect this to return, so it jumps to the caller's setjmp, which must
// already have run. The code and formatted text are stored first, because the buffer here is lost
// with the jump.
static void catcher_error_exit(j_common_ptr cinfo) {
  Catcher *c = reinterpret_cast<Catcher *>(cinfo->err);
  char buffer[JMSG_LENGTH_MAX];
  cinfo->err->format_message(cinfo, buffer);
  c->code = cinfo->err->msg_code;
  c->message = buffer;
  longjmp(c->jump, 1);
}

static void catcher_emit_message(j_common_ptr cinfo, int level) {
  Catcher *c = reinterpret_cast<Catcher *>(cinfo->err);
  // Negative levels are warnings and are recorded regardless of trace_level. A trace is kept only
  // up to that level, so level 0 is recorded even when trace_level is 0.
  if (level < 0) {
    c->warnings.push_back(cinfo->err->msg_code);
    cinfo->err->num_warnings++;
  } else if (level <= cinfo->err->trace_level) {
    c->traces.push_back(cinfo->err->msg_code);
  }
}

void install_catcher(Catcher &catcher, j_common_ptr cinfo) {
  // jpeg_std_error fills in the whole table, so the two overrides must follow it. Install before
  // creating the codec object, since creation can already report errors.
  cinfo->err = jpeg_std_error(&catcher.pub);
  catcher.pub.error_exit = catcher_error_exit;
  catcher.pub.emit_message = catcher_emit_message;
}

static void mem_init(j_decompress_ptr) {}

static const uint8_t fake_eoi[2] = {0xFF, 0xD9};

// A suspending source never hands out bytes itself: feed() extends the window between calls, keeping
// every byte from the committed position on, as the suspension contract asks.
static int mem_fill(j_decompress_ptr cinfo) {
  MemorySource *s = reinterpret_cast<MemorySource *>(cinfo->src);
  // Data is left: a suspending source returns 0 and waits for feed, while with piece 0 the whole
  // remainder is handed over at once.
  if (s->end < s->data->size()) {
    if (s->piece > 0) {
      s->suspensions++;
      return 0;
    }
    s->pub.next_input_byte = s->data->data() + s->end;
    s->pub.bytes_in_buffer = s->data->size() - s->end;
    s->end = s->data->size();
    return 1;
  }
  // The data has run out. The warning code must be set before emit_message, which reads it; the
  // invented EOI then lets the decoder finish a truncated file.
  cinfo->err->msg_code = JWRN_JPEG_EOF;
  cinfo->err->emit_message(reinterpret_cast<j_common_ptr>(cinfo), -1);
  s->pub.next_input_byte = fake_eoi;
  s->pub.bytes_in_buffer = 2;
  return 1;
}

// Adds up to piece bytes to the window. An unread remainder simply grows in place, because the
// data is contiguous; an empty window is first pointed at end, before end moves. max_piece must
// not be 0, as it is the divisor below.
void feed(MemorySource &s) {
  size_t n = std::min(s.piece, s.data->size() - s.end);
  if (s.pub.next_input_byte == nullptr || s.pub.bytes_in_buffer == 0) s.pub.next_input_byte = s.data->data() + s.end;
  s.pub.bytes_in_buffer += n;
  s.end += n;
  // Vary the next piece so that suspensions fall everywhere.
  s.rng = s.rng * 1103515245u + 12345u;
  // The new size lies between 1 and max_piece, so a call makes progress while data remains.
  s.piece = 1 + (s.rng >> 16) % s.max_piece;
}

static void mem_skip(j_decompress_ptr cinfo, int32_t num) {
  MemorySource *s = reinterpret_cast<MemorySource *>(cinfo->src);
  if (num <= 0) return;
  size_t n = (size_t)num;
  // To skip 100 bytes with 30 in the window, the 30 are dropped and end moves on by up to 70. The
  // window is then empty, and the next read goes through mem_fill. Skipping past the end uses up
  // invented EOI pairs until the count is met.
  while (n > s->pub.bytes_in_buffer) {
    // Skipped bytes need not be kept: take the next ones directly.
    n -= s->pub.bytes_in_buffer;
    s->pub.bytes_in_buffer = 0;
    if (s->end < s->data->size()) {
      size_t take = std::min(n, s->data->size() - s->end);
      s->end += take;
      n -= take;
      s->pub.next_input_byte = s->data->data() + s->end;
      if (n == 0) return;
    } else {
      s->pub.next_input_byte = fake_eoi;
      s->pub.bytes_in_buffer = 2;
    }
  }
  s->pub.next_input_byte += n;
  s->pub.bytes_in_buffer -= n;
}
static void mem_term(j_decompress_ptr) {}

// Keeps pointers to src and data, so both must outlive the decompression. piece is the size of the
// first feed and the upper bound for later ones; 0 means no suspension while data is left.
void use_memory_source(j_decompress_ptr cinfo, MemorySource &src, const std::vector<uint8_t> &data, size_t piece) {
  src.pub.init_source = mem_init;
  src.pub.fill_input_buffer = mem_fill;
  src.pub.skip_input_data = mem_skip;
  src.pub.resync_to_restart = jpeg_resync_to_restart;
  src.pub.term_source = mem_term;
  src.pub.next_input_byte = nullptr;
  src.pub.bytes_in_buffer = 0;
  src.data = &data;
  src.end = 0;
  src.piece = piece;
  src.max_piece = piece;
  src.suspensions = 0;
  cinfo->src = &src.pub;
}

// The locals a longjmp must keep are static-free heap objects reached through pointers set before setjmp.
Decoded decode(const std::vector<uint8_t> &file, const DecodeOptions &o) {
  Decoded *result = new Decoded;
  Catcher *catcher = new Catcher;
  MemorySource *src = new MemorySource;
  jpeg_decompress *cinfo = new jpeg_decompress;
  std::vector<JSAMPROW> *rows = new std::vector<JSAMPROW>;
  install_catcher(*catcher, reinterpret_cast<j_common_ptr>(cinfo));
  if (setjmp(catcher->jump) == 0) {
    jpeg_create_decompress(cinfo);
    use_memory_source(cinfo, *src, file, o.piece);
    jpeg_set_scan_limit(cinfo, o.scan_limit);
    if (o.save_markers) {
      // Must be requested before the header is read, because markers are kept or dropped as they
      // are met. 0xFFFF exceeds the largest possible payload, so nothing is cut off.
      jpeg_save_markers(cinfo, JPEG_COM, 0xFFFF);
      for (int code = JPEG_APP0; code <= JPEG_APP0 + 15; code++) jpeg_save_markers(cinfo, code, 0xFFFF);
    }
    while (jpeg_read_header(cinfo, 1) == JPEG_SUSPENDED) feed(*src);
    for (jpeg_saved_marker_ptr m = cinfo->marker_list; m != nullptr; m = m->next)
      result->markers.push_back({m->marker_code, m->segment_length, m->data_length});
    // jpeg_read_header sets defaults for the output parameters, so the options are applied only
    // after it succeeds.
    if (o.out_color_space >= 0) cinfo->out_color_space = o.out_color_space;
    cinfo->scale_num = o.scale_num;
    cinfo->scale_denom = o.scale_denom;
    cinfo->dct_method = o.dct_method;
    cinfo->fancy_upsampling = o.fancy_upsampling;
    cinfo->block_smoothing = o.block_smoothing;
    cinfo->quantize_colors = o.quantize_colors;
    cinfo->two_pass_quantize = o.two_pass_quantize;
    cinfo->dither_mode = o.dither_mode;
    cinfo->desired_colors = o.desired_colors;
    cinfo->buffered_image = o.buffered_image;
    while (!jpeg_start_decompress(cinfo)) feed(*src);
    Image &img = result->image;
    // The output size is taken after the start call, when scaling, colour conversion and
    // quantisation have been settled.
    img.width = cinfo->output_width;
    img.height = cinfo->output_height;
    img.components = cinfo->output_components;
    size_t row_bytes = (size_t)img.width * img.components;
    img.pixels.assign(row_bytes * img.height, 0);
    JDIMENSION per_call = o.rows_per_call ? o.rows_per_call : (JDIMENSION)cinfo->recommended_rows;
    rows->resize(per_call);
    auto read_all = [&]() {
      while (cinfo->output_scanline < cinfo->output_height) {
        JDIMENSION n = std::min<JDIMENSION>(per_call, cinfo->output_height - cinfo->output_scanline);
        // Row pointers are worked out again from output_scanline on each turn, so a suspended or
        // partial read resumes at the right row.
        for (JDIMENSION i = 0; i < n; i++) (*rows)[i] = img.pixels.data() + (cinfo->output_scanline + i) * row_bytes;
        if (jpeg_read_scanlines(cinfo, rows->data(), n) == 0) feed(*src);
      }
    };
    if (o.buffered_image) {
      // Show every scan as it arrives; the last pass must equal a plain decode.
      while (!jpeg_input_complete(cinfo)) {
        // A pass shows the newest scan and writes over the same pixels, so only the pass after the
        // loop, made with the input complete, remains in the image.
        if (jpeg_consume_input(cinfo) == JPEG_SUSPENDED) feed(*src);
        while (!jpeg_start_output(cinfo, cinfo->input_scan_number)) feed(*src);
        read_all();
        while (!jpeg_finish_output(cinfo)) feed(*src);
      }
      while (!jpeg_start_output(cinfo, cinfo->input_scan_number)) feed(*src);
      read_all();
      while (!jpeg_finish_output(cinfo)) feed(*src);
    } else {
      read_all();
    }
    result->actual_colors = cinfo->quantize_colors ? cinfo->actual_colors : 0;
    if (cinfo->quantize_colors) {
      // Stored one component after another: with 3 components and 256 colours, entries 0 to 255
      // belong to the first.
      for (int c = 0; c < cinfo->out_color_components; c++)
        result->colormap.insert(result->colormap.end(), cinfo->colormap[c], cinfo->colormap[c] + cinfo->actual_colors);
    }
    while (!jpeg_finish_decompress(cinfo)) feed(*src);
    result->scans = cinfo->input_scan_number;
    result->ok = true;
  } else {
    // The longjmp lands here; image may already hold its size and some of its rows.
    result->code = catcher->code;
    result->message = catcher->message;
  }
  result->warnings = catcher->warnings;
  // Runs on both paths and before the deletes, since cinfo still points to the catcher and source.
  jpeg_destroy_decompress(cinfo);
  Decoded out = std::move(*result);
  delete result;
  delete catcher;
  delete src;
  delete cinfo;
  delete rows;
  return out;
}

// Returns the stored coefficients without an inverse transform. The heap objects serve the same
// purpose as in decode. On failure only the code is set, not a message.
Coefficients read_coefficients(const std::vector<uint8_t> &file, size_t piece) {
  Coefficients *result = new Coefficients;
  Catcher *catcher = new Catcher;
  MemorySource *src = new MemorySource;
  jpeg_decompress *cinfo = new jpeg_decompress;
  install_catcher(*catcher, reinterpret_cast<j_common_ptr>(cinfo));
  if (setjmp(catcher->jump) == 0) {
    jpeg_create_decompress(cinfo);
    use_memory_source(cinfo, *src, file, piece);
    while (jpeg_read_header(cinfo, 1) == JPEG_SUSPENDED) feed(*src);
    jvirt_barray_ptr *arrays;
    while ((arrays = jpeg_read_coefficients(cinfo)) == nullptr) feed(*src);
    result->width = cinfo->image_width;
    result->height = cinfo->image_height;
    result->max_h = cinfo->max_h_samp_factor;
    result->max_v = cinfo->max_v_samp_factor;
    result->color_space = cinfo->jpeg_color_space;
    for (int ci = 0; ci < cinfo->num_components; ci++) {
      jpeg_component_info *comp = &cinfo->comp_info[ci];
      Coefficients::Component c;
      c.id = comp->component_id;
      c.h = comp->h_samp_factor;
      c.v = comp->v_samp_factor;
      c.width_in_blocks = comp->width_in_blocks;
      c.height_in_blocks = comp->height_in_blocks;
      // Rounded up to the sampling factor to include the padding blocks: 13 blocks with factor 2
      // give a stride of 14. Index blocks by this stride, not by width_in_blocks.
      c.stride_blocks = (uint32_t)jround_up((int32_t)comp->width_in_blocks, comp->h_samp_factor);
      c.rows_blocks = (uint32_t)jround_up((int32_t)comp->height_in_blocks, comp->v_samp_factor);
      if (comp->quant_table) memcpy(c.quant, comp->quant_table->quant_values, sizeof(c.quant));
      c.blocks.resize((size_t)c.stride_blocks * c.rows_blocks * 64);
      for (uint32_t row = 0; row < c.rows_blocks; row++) {
        // Asks for one block row, read-only. The pointer is good only until the next access, so
        // the row is copied straight away.
        JBLOCKARRAY b = cinfo->mem->access_virt_barray(reinterpret_cast<j_common_ptr>(cinfo), arrays[ci], row, 1, 0);
        // A block is 64 coefficients of 2 bytes, hence 128.
        memcpy(c.blocks.data() + (size_t)row * c.stride_blocks * 64, b[0], (size_t)c.stride_blocks * 128);
      }
      // The copies must be complete before jpeg_finish_decompress, which releases the arrays.
      result->components.push_back(std::move(c));
    }
    while (!jpeg_finish_decompress(cinfo)) feed(*src);
    result->ok = true;
  } else {
    result->code = catcher->code;
  }
  jpeg_destroy_decompress(cinfo);
  Coefficients out = std::move(*result);
  delete result;
  delete catcher;
  delete src;
  delete cinfo;
  return out;
}

// A file that cannot be opened gives an empty vector, not an error.
std::vector<uint8_t> read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> debian_photos() {
  std::vector<std::string> out;
  const char *env = getenv("BRISA_PHOTO_DIR");
  std::string root = env ? env : "/usr/share/backgrounds";
  // With an error code, a missing or unreadable root gives an empty list instead of an exception.
  std::error_code ec;
  if (!std::filesystem::exists(root, ec)) return out;
  for (auto &entry : std::filesystem::recursive_directory_iterator(root, ec)) {
    std::string p = entry.path().string();
    std::string ext = entry.path().extension().string();
    // Lower case lets names such as A.JPG match.
    std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
    if (entry.is_regular_file() && (ext == ".jpg" || ext == ".jpeg")) out.push_back(p);
  }
  // Directory order is unspecified; sorting keeps an index into this list pointing at the same
  // photo from run to run.
  std::sort(out.begin(), out.end());
  return out;
}

// Peak signal-to-noise ratio in decibels for 8-bit samples. b must be at least as long as a. If
// every sample differs by 1, the mean square error is 1 and the result is about 48.13.
double psnr(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b) {
  double se = 0;
  for (size_t i = 0; i < a.size(); i++) {
    double d = (double)a[i] - b[i];
    se += d * d;
  }
  // Identical or empty input would divide by zero below, so it gets the fixed value 99.
  if (se == 0) return 99.0;
  double mse = se / (double)a.size();
  return 10.0 * std::log10(255.0 * 255.0 / mse);
}

}  // namespace bt
