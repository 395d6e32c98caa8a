// Fonts of a PDF document: the font resources content streams select, and at finish one font per collected
// subset: an embedded font program when a subsetter makes one (CFF, TrueType or Type 1), else a Type 3 font
// whose glyph procedures the Type 3 glyph surface draws in glyph space (one em, y up); each with its
// ToUnicode map.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "font_subsetters.h"

#include "pdf_fonts.h"
#include "suite/checked.h"
#include "type3_glyph_surface.h"
#include "utf8.h"

namespace {

// The CMap format allows at most 100 entries in one bfchar block, so longer maps are split into
// several blocks.
constexpr int kCMapBlock = 100;

// Linear search on the pair of ids; both must match, since one font can have several subsets. The
// cast only satisfies the array accessors, and nothing is modified. The result points at the
// array's element, so copy it before the array changes.
const canvas_pdf_font_t *find_font(const canvas_array_t *fonts, unsigned int font_id, unsigned int subset_id) {
  auto *list = const_cast<canvas_array_t *>(fonts);
  for (int i = 0; i < _canvas_array_num_elements(list); ++i) {
    auto *font = static_cast<const canvas_pdf_font_t *>(_canvas_array_index(list, static_cast<unsigned>(i)));
    if (font->font_id == font_id && font->subset_id == subset_id) return font;
  }
  return nullptr;
}

// Decides where the ToUnicode map starts: slot 0 of a user font is an ordinary glyph, while in
// other subsets it is .notdef.
bool is_user_font(canvas_scaled_font_t *scaled_font) {
  return canvas_font_face_get_type(canvas_scaled_font_get_font_face(scaled_font)) == CANVAS_FONT_TYPE_USER;
}

// One "<code> <utf16>" line of a bfchar block.
canvas_status_t emit_unicode_entry(canvas_output_stream_t *out, const canvas_scaled_font_subset_t *subset,
                                   unsigned int i, bool is_composite) {
  // The code is written as wide as the codespace range the caller declared: index 10 becomes
  // <000a> in a composite font and <0a> in a simple one.
  _canvas_output_stream_printf(out, is_composite ? "<%04x> <" : "<%02x> <", i);
  const char *utf8 = subset->utf8 != nullptr ? subset->utf8[i] : nullptr;
  // The subset's text for the glyph comes first because it can hold several characters or one
  // beyond 0xffff: "fi" on one glyph gives 00660069, and U+1F600 gives the surrogate pair
  // d83dde00. A null or empty string falls through to the single code point.
  if (utf8 != nullptr && utf8[0] != '\0') {
    uint16_t *utf16 = nullptr;
    int count = 0;
    // The -1 marks the text as null-terminated. The converted buffer belongs to this function and
    // is freed once its units are printed.
    canvas_status_t status = _canvas_utf8_to_utf16(utf8, -1, &utf16, &count);
    if (status != CANVAS_STATUS_SUCCESS) return status;
    for (int k = 0; k < count; ++k) _canvas_output_stream_printf(out, "%04x", utf16[k]);
    std::free(utf16);
  } else if (subset->to_unicode != nullptr && subset->to_unicode[i] != 0xfffd && subset->to_unicode[i] <= 0xffff) {
    // A code point up to 0xffff is its own UTF-16 unit, so it needs no conversion. Larger ones
    // would need a surrogate pair and end in the fffd branch instead.
    _canvas_output_stream_printf(out, "%04x", subset->to_unicode[i]);
  } else {
    _canvas_output_stream_printf(out, "fffd");
  }
  _canvas_output_stream_printf(out, ">\n");
  return CANVAS_STATUS_SUCCESS;
}

// ToUnicode CMap for the subset's codes; index 0 of an outline subset is .notdef and maps to nothing.
canvas_status_t emit_to_unicode_stream(canvas_pdf_surface_t *surface, const canvas_scaled_font_subset_t *subset,
                                       bool is_composite, canvas_pdf_resource_t *stream) {
  canvas_pdf_document_t *document = &surface->document;
  // Past this point the function must run through to the close below, even on failure, because
  // document output is now redirected into this stream.
  canvas_status_t status = _canvas_pdf_document_open_stream(document, nullptr, document->compress_content, nullptr);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  *stream = document->pdf_stream.self;
  // Taken after the open, when output leads into the new stream. A pointer fetched earlier would
  // write around the compression and outside the stream object.
  canvas_output_stream_t *out = document->output;
  _canvas_output_stream_printf(out,
                               "/CIDInit /ProcSet findresource begin\n"
                               "12 dict begin\n"
                               "begincmap\n"
                               "/CIDSystemInfo\n"
                               "<< /Registry (Adobe)\n"
                               "   /Ordering (UCS)\n"
                               "   /Supplement 0\n"
                               ">> def\n"
                               "/CMapName /Adobe-Identity-UCS def\n"
                               "/CMapType 2 def\n"
                               "1 begincodespacerange\n");
  // Two-byte codes for Type 0 fonts, one-byte codes for simple fonts. This has to agree with how
  // the entries below are printed, or a reader cannot match them to the text.
  _canvas_output_stream_printf(out, is_composite ? "<0000> <ffff>\n" : "<00> <ff>\n");
  _canvas_output_stream_printf(out, "endcodespacerange\n");
  unsigned int first = is_user_font(subset->scaled_font) ? 0 : 1;
  for (unsigned int i = first; i < subset->num_glyphs && status == CANVAS_STATUS_SUCCESS; ++i) {
    // The entry count is written ahead of the entries, so it must be exact. With 251 glyphs and
    // first = 1, blocks open at i = 1, 101 and 201, where 250, 150 and 50 entries are left, and
    // announce 100, 100 and 50.
    if ((i - first) % kCMapBlock == 0) {
      if (i != first) _canvas_output_stream_printf(out, "endbfchar\n");
      unsigned int left = subset->num_glyphs - i;
      _canvas_output_stream_printf(out, "%d beginbfchar\n", left < kCMapBlock ? left : kCMapBlock);
    }
    // A failed entry ends the loop through its condition rather than by returning, so that the
    // stream still gets closed.
    status = emit_unicode_entry(out, subset, i, is_composite);
  }
  // Ends the last block. A subset holding only .notdef opened none, so nothing is written for it.
  if (subset->num_glyphs > first) _canvas_output_stream_printf(out, "endbfchar\n");
  _canvas_output_stream_printf(out,
                               "endcmap\n"
                               "CMapName currentdict /CMap defineresource pop\n"
                               "end\n"
                               "end\n");
  // Closed on success and failure alike, which puts document output back. An earlier failure takes
  // precedence over the result of the close.
  canvas_status_t closed = _canvas_pdf_document_close_stream(document);
  return status != CANVAS_STATUS_SUCCESS ? status : closed;
}

// Owns the two per-glyph arrays of emit_type3_font, so that each of its early returns frees them.
// Null members are fine, as free ignores them.
struct type3_arrays {
  canvas_pdf_resource_t *procs = nullptr;
  double *widths = nullptr;
  ~type3_arrays() {
    std::free(procs);
    std::free(widths);
  }
};

// Writes the subset as a Type 3 font: one stream object per glyph, then the encoding, the
// CharProcs dictionary and the ToUnicode map, and last the font dictionary that refers to them
// all. It serves scaled and user subsets directly, and unscaled ones that no subsetter could
// embed.
canvas_status_t emit_type3_font(canvas_pdf_surface_t *surface, canvas_scaled_font_subset_t *subset) {
  canvas_pdf_resource_t font = _canvas_pdf_surface_get_font_resource(surface, subset->font_id, subset->subset_id);
  // An id of 0 means no content selected this subset, so there is nothing to write. The check for
  // zero glyphs also keeps the num_glyphs - 1 of /LastChar from wrapping round.
  if (font.id == 0 || subset->num_glyphs == 0) return CANVAS_STATUS_SUCCESS;
  canvas_pdf_document_t *document = &surface->document;
  // The resources of the glyph procedures collect here.
  _canvas_pdf_group_resources_clear(&document->resources);
  type3_arrays arrays;
  size_t proc_bytes = 0, width_bytes = 0;
  // Where size_t is 32 bits wide the product could wrap and yield buffers too small for the loops
  // below, so an overflow is treated as running out of memory.
  if (!suite::checked_mul(size_t{subset->num_glyphs}, sizeof(canvas_pdf_resource_t), proc_bytes) ||
      !suite::checked_mul(size_t{subset->num_glyphs}, sizeof(double), width_bytes))
    return _canvas_error(CANVAS_STATUS_NO_MEMORY);
  arrays.procs = static_cast<canvas_pdf_resource_t *>(std::malloc(proc_bytes));
  arrays.widths = static_cast<double *>(std::malloc(width_bytes));
  if (arrays.procs == nullptr || arrays.widths == nullptr) return _canvas_error(CANVAS_STATUS_NO_MEMORY);

  // The glyph surface is created over a stream that discards what it gets; the real destination is
  // handed over with each emit_glyph call, because every glyph goes to a stream of its own.
  canvas_output_stream_t *null = _canvas_null_stream_create();
  canvas_surface_t *glyphs = _canvas_type3_glyph_surface_create(subset->scaled_font, null, _canvas_pdf_emit_imagemask,
                                                                surface->font_subsets);
  canvas_status_t status = canvas_surface_status(glyphs);
  if (status == CANVAS_STATUS_SUCCESS) {
    // Fonts shown inside a glyph are reported to _canvas_pdf_surface_add_font, which records them
    // in the document's current resources. That is how they reach the /Resources of this font.
    _canvas_type3_glyph_surface_set_font_subsets_callback(glyphs, _canvas_pdf_surface_add_font, surface);
  }
  canvas_type3_glyph_box_t font_box = {0, 0, 0, 0};
  for (unsigned int i = 0; i < subset->num_glyphs && status == CANVAS_STATUS_SUCCESS; ++i) {
    status = _canvas_pdf_document_open_stream(document, nullptr, document->compress_content, nullptr);
    if (status != CANVAS_STATUS_SUCCESS) break;
    // The object number is read while the stream is open and kept for the CharProcs dictionary,
    // which can only be written after all the glyph streams.
    arrays.procs[i] = document->pdf_stream.self;
    canvas_type3_glyph_box_t box;
    // document->output is evaluated here, after the open, so the glyph lands in its own stream. If
    // this fails, box is not read, as the loop ends first.
    status = _canvas_type3_glyph_surface_emit_glyph(glyphs, document->output, subset->glyphs[i], &box,
                                                    &arrays.widths[i]);
    // The stream is closed even when the glyph failed, so output does not stay redirected; the
    // glyph's own failure is the one reported.
    canvas_status_t closed = _canvas_pdf_document_close_stream(document);
    if (status == CANVAS_STATUS_SUCCESS) status = closed;
    if (status != CANVAS_STATUS_SUCCESS) break;
    // The first box replaces the zeroed one instead of being added to it. Glyphs spanning x 0.2 to
    // 0.5 and 0.3 to 0.7 give 0.2 to 0.7; starting from zeros would drag the origin in and give 0
    // to 0.7.
    if (i == 0) {
      font_box = box;
    } else {
      _canvas_type3_glyph_box_add(&font_box, box);
    }
  }
  // The surface goes first, since it was created over the null stream and may still use it while
  // being destroyed.
  canvas_surface_destroy(glyphs);
  _canvas_output_stream_destroy(null);
  if (status != CANVAS_STATUS_SUCCESS) return status;

  // All glyph streams are closed, so this is the surrounding output again. It stays right across
  // the ToUnicode stream below, which redirects output only until it closes.
  canvas_output_stream_t *out = document->output;
  // A new object takes the current position as its offset, so its "n 0 obj" line must follow at
  // once. Anything written in between would make the cross-reference entry point at the wrong
  // bytes.
  canvas_pdf_resource_t encoding = _canvas_pdf_document_new_object(document);
  if (encoding.id == 0) return CANVAS_STATUS_NO_MEMORY;
  // Character code i is given the glyph name /i. Three glyphs produce [0 /0 /1 /2], where the
  // leading 0 is the first code.
  _canvas_output_stream_printf(out, "%d 0 obj\n<< /Type /Encoding\n   /Differences [0", encoding.id);
  for (unsigned int i = 0; i < subset->num_glyphs; ++i) _canvas_output_stream_printf(out, " /%d", i);
  _canvas_output_stream_printf(out, "]\n>>\nendobj\n");

  canvas_pdf_resource_t char_procs = _canvas_pdf_document_new_object(document);
  if (char_procs.id == 0) return CANVAS_STATUS_NO_MEMORY;
  _canvas_output_stream_printf(out, "%d 0 obj\n<<\n", char_procs.id);
  // The keys must be the names used in /Differences, because a reader goes from code to name to
  // procedure.
  for (unsigned int i = 0; i < subset->num_glyphs; ++i)
    _canvas_output_stream_printf(out, " /%d %d 0 R\n", i, arrays.procs[i].id);
  _canvas_output_stream_printf(out, ">>\nendobj\n");

  canvas_pdf_resource_t to_unicode = {0};
  // False selects one-byte codes, as a Type 3 font is a simple font. The call writes a whole
  // object, so it has to come before the font object is started.
  status = emit_to_unicode_stream(surface, subset, false, &to_unicode);
  if (status != CANVAS_STATUS_SUCCESS) return status;

  // The font's number was handed out when content first selected it, with the offset of that
  // moment. The offset is moved here, directly before the object is written, and no other object
  // may come in between.
  _canvas_pdf_document_update_object(document, font);
  // The identity /FontMatrix makes glyph space one em, so the box and the widths are fractions of
  // an em, not thousandths: a glyph half an em wide has width 0.5.
  _canvas_output_stream_printf(out,
                               "%d 0 obj\n"
                               "<< /Type /Font\n"
                               "   /Subtype /Type3\n"
                               "   /FontBBox [%f %f %f %f]\n"
                               "   /FontMatrix [ 1 0 0 1 0 0 ]\n"
                               "   /Encoding %d 0 R\n"
                               "   /CharProcs %d 0 R\n"
                               "   /FirstChar 0\n"
                               "   /LastChar %d\n",
                               font.id, font_box.x1, font_box.y1, font_box.x2, font_box.y2, encoding.id, char_procs.id,
                               subset->num_glyphs - 1);
  // One width for each code from /FirstChar to /LastChar, which is num_glyphs values in subset
  // order.
  _canvas_output_stream_printf(out, "   /Widths [");
  for (unsigned int i = 0; i < subset->num_glyphs; ++i) _canvas_output_stream_printf(out, " %f", arrays.widths[i]);
  _canvas_output_stream_printf(out, "]\n   /Resources\n");
  // Writes what the glyph procedures have added since the resources were cleared at the top. It
  // must therefore come after the last glyph has been drawn.
  _canvas_pdf_document_emit_group_resources(document, &document->resources);
  if (to_unicode.id != 0) _canvas_output_stream_printf(out, "    /ToUnicode %d 0 R\n", to_unicode.id);
  _canvas_output_stream_printf(out, ">>\nendobj\n");
  // The results of the single prints are not checked; a write failure is picked up from the
  // stream's status here.
  return _canvas_output_stream_get_status(out);
}

// Tries the subsetters in order of preference; when none can embed the subset, its outlines become a Type 3
// font, so that no content selects a font that is not written.
canvas_status_t emit_unscaled_font_subset(canvas_scaled_font_subset_t *subset, void *closure) {
  // Each attempt either writes the font and returns, or reports UNSUPPORTED and lets the next one
  // try. Composite subsets try CFF, TrueType and the CFF fallback; the others try Type 1 and its
  // fallback.
  auto *surface = static_cast<canvas_pdf_surface_t *>(closure);
  char name[64];
  // Font and subset id together keep the names distinct within the document. With two ten-digit
  // ids the name takes 32 characters, well within the buffer.
  std::snprintf(name, sizeof name, "CanvasFont-%u-%u", subset->font_id, subset->subset_id);
  canvas_int_status_t status;
  if (subset->is_composite) {
    canvas_cff_subset_t cff = {};
    status = _canvas_cff_subset_init(&cff, name, subset);
    if (status == CANVAS_STATUS_SUCCESS) {
      canvas_status_t written = _canvas_pdf_surface_emit_cff_font(surface, subset, &cff);
      // Released only after the font is written, because the emitter reads the program and metrics
      // from the struct. Fini is called only after an init that succeeded.
      _canvas_cff_subset_fini(&cff);
      return written;
    }
    // Only UNSUPPORTED moves on to the next format; any other failure, such as lack of memory,
    // ends the attempt. The test also keeps that internal code from being cast into a public
    // status.
    if (status != CANVAS_INT_STATUS_UNSUPPORTED) return static_cast<canvas_status_t>(status);
    canvas_truetype_subset_t truetype = {};
    status = _canvas_truetype_subset_init(&truetype, subset);
    if (status == CANVAS_STATUS_SUCCESS) {
      canvas_status_t written = _canvas_pdf_surface_emit_truetype_font(surface, subset, &truetype);
      _canvas_truetype_subset_fini(&truetype);
      return written;
    }
    if (status != CANVAS_INT_STATUS_UNSUPPORTED) return static_cast<canvas_status_t>(status);
    // The fallback fills the same struct type but has a fini of its own, so the init and fini
    // calls must stay paired when this is edited.
    status = _canvas_cff_fallback_init(&cff, name, subset);
    if (status == CANVAS_STATUS_SUCCESS) {
      canvas_status_t written = _canvas_pdf_surface_emit_cff_font(surface, subset, &cff);
      _canvas_cff_fallback_fini(&cff);
      return written;
    }
  } else {
    canvas_type1_subset_t type1 = {};
    status = _canvas_type1_subset_init(&type1, name, subset, false);
    if (status == CANVAS_STATUS_SUCCESS) {
      canvas_status_t written = _canvas_pdf_surface_emit_type1_font(surface, subset, &type1);
      _canvas_type1_subset_fini(&type1);
      return written;
    }
    if (status != CANVAS_INT_STATUS_UNSUPPORTED) return static_cast<canvas_status_t>(status);
    status = _canvas_type1_fallback_init_binary(&type1, name, subset);
    if (status == CANVAS_STATUS_SUCCESS) {
      canvas_status_t written = _canvas_pdf_surface_emit_type1_font(surface, subset, &type1);
      _canvas_type1_fallback_fini(&type1);
      return written;
    }
  }
  // Reached by both branches once their last attempt has failed. Only UNSUPPORTED goes on to the
  // Type 3 font.
  if (status != CANVAS_INT_STATUS_UNSUPPORTED) return static_cast<canvas_status_t>(status);
  return emit_type3_font(surface, subset);
}

// Scaled and user subsets skip the subsetters and go straight to Type 3.
canvas_status_t emit_scaled_font_subset(canvas_scaled_font_subset_t *subset, void *closure) {
  return emit_type3_font(static_cast<canvas_pdf_surface_t *>(closure), subset);
}

// Selects (and so collects) every font the user glyphs themselves show, before any font is written.
canvas_status_t analyze_user_font_subset(canvas_scaled_font_subset_t *subset, void *closure) {
  // Sets up the same glyph surface and callback as emit_type3_font but only analyzes the glyphs.
  // The callback also adds to the document's current resources, which emit_type3_font clears
  // before it collects its own.
  auto *surface = static_cast<canvas_pdf_surface_t *>(closure);
  canvas_output_stream_t *null = _canvas_null_stream_create();
  canvas_surface_t *glyphs = _canvas_type3_glyph_surface_create(subset->scaled_font, null, _canvas_pdf_emit_imagemask,
                                                                surface->font_subsets);
  canvas_status_t status = canvas_surface_status(glyphs);
  if (status == CANVAS_STATUS_SUCCESS)
    _canvas_type3_glyph_surface_set_font_subsets_callback(glyphs, _canvas_pdf_surface_add_font, surface);
  for (unsigned int i = 0; i < subset->num_glyphs && status == CANVAS_STATUS_SUCCESS; ++i)
    status = _canvas_type3_glyph_surface_analyze_glyph(glyphs, subset->glyphs[i]);
  canvas_surface_destroy(glyphs);
  // The stream outlives the surface created over it. Its closing status counts only when every
  // glyph was analyzed successfully.
  canvas_status_t closed = _canvas_output_stream_destroy(null);
  return status != CANVAS_STATUS_SUCCESS ? status : closed;
}

// The descriptor of an embedded font; `file_key` names its program (FontFile, FontFile2 or FontFile3).
void emit_descriptor(canvas_output_stream_t *out, canvas_pdf_resource_t descriptor, const char *name, long x_min,
                     long y_min, long x_max, long y_max, long ascent, long descent, long cap_height,
                     const char *file_key, canvas_pdf_resource_t program) {
  // The caller must have just created the descriptor object, so that its recorded offset is this
  // position. All metrics are expected in thousandths of an em, already converted.
  _canvas_output_stream_printf(out, "%d 0 obj\n<< /Type /FontDescriptor\n   /FontName ", descriptor.id);
  _canvas_pdf_emit_name(out, name);
  _canvas_output_stream_printf(out,
                               "\n"
                               "   /Flags 4\n"
                               "   /FontBBox [ %ld %ld %ld %ld ]\n"
                               "   /ItalicAngle 0\n"
                               "   /Ascent %ld\n"
                               "   /Descent %ld\n"
                               "   /CapHeight %ld\n"
                               "   /StemV 80\n"
                               "   /StemH 80\n"
                               "   /%s %u 0 R\n"
                               ">>\n"
                               "endobj\n",
                               x_min, y_min, x_max, y_max, ascent, descent, cap_height, file_key, program.id);
}

// The Type 0 font at the subset's resource object, over its CID-keyed descendant.
void emit_type0_font(canvas_output_stream_t *out, canvas_pdf_resource_t font, const char *name,
                     canvas_pdf_resource_t descendant, canvas_pdf_resource_t to_unicode) {
  // With Identity-H the two-byte codes in the content are the CIDs themselves: code 0005 selects
  // CID 5, whose width is the sixth in the descendant's /W list. The caller moves the font's
  // offset here first.
  _canvas_output_stream_printf(out, "%d 0 obj\n<< /Type /Font\n   /Subtype /Type0\n   /BaseFont ", font.id);
  _canvas_pdf_emit_name(out, name);
  _canvas_output_stream_printf(out, "\n   /Encoding /Identity-H\n   /DescendantFonts [ %d 0 R]\n", descendant.id);
  if (to_unicode.id != 0) _canvas_output_stream_printf(out, "   /ToUnicode %d 0 R\n", to_unicode.id);
  _canvas_output_stream_printf(out, ">>\nendobj\n");
}

void emit_cid_font_head(canvas_output_stream_t *out, canvas_pdf_resource_t cid_font, const char *subtype,
                        const char *name, canvas_pdf_resource_t descriptor) {
  // Leaves both the dictionary and the /W array open. The caller appends one width per glyph,
  // starting at CID 0, and then closes everything: widths 500 and 600 end up as [0 [ 500 600 ]].
  _canvas_output_stream_printf(out, "%d 0 obj\n<< /Type /Font\n   /Subtype /%s\n   /BaseFont ", cid_font.id, subtype);
  _canvas_pdf_emit_name(out, name);
  _canvas_output_stream_printf(out,
                               "\n"
                               "   /CIDSystemInfo\n"
                               "   << /Registry (Adobe)\n"
                               "      /Ordering (Identity)\n"
                               "      /Supplement 0\n"
                               "   >>\n"
                               "   /FontDescriptor %d 0 R\n"
                               "   /W [0 [",
                               descriptor.id);
}

// A compressed stream holding a font program; `entries` are its extra dictionary lines.
canvas_status_t emit_program(canvas_pdf_document_t *document, const void *data, unsigned long length,
                             const char *entries, canvas_pdf_resource_t *program) {
  // The write call takes an unsigned int, so a longer program would be cut short by the cast
  // below.
  if (length > 0xffffffffUL) return _canvas_error(CANVAS_STATUS_NO_MEMORY);
  // Deflated whatever compress_content says, unlike the glyph and ToUnicode streams. The entries
  // pass through "%s" so that a percent sign in them is not taken as a format.
  canvas_status_t status = _canvas_pdf_document_open_stream(document, nullptr, true, "%s", entries);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  *program = document->pdf_stream.self;
  _canvas_output_stream_write(document->output, data, static_cast<unsigned int>(length));
  return _canvas_pdf_document_close_stream(document);
}

}  // namespace

// Keeps two records: surface->fonts holds one object number per font and subset for the whole
// document, while the document's resources list what the current content uses. A subset shown on
// two pages has one number but is entered in the resources of both.
canvas_status_t _canvas_pdf_surface_add_font(unsigned int font_id, unsigned int subset_id, void *closure) {
  auto *surface = static_cast<canvas_pdf_surface_t *>(closure);
  const canvas_pdf_font_t *known = find_font(&surface->fonts, font_id, subset_id);
  canvas_pdf_font_t font;
  if (known != nullptr) {
    font = *known;
  } else {
    // Only the number is reserved now, so content can refer to the font before it exists. The
    // object itself is written by the emit functions, which then correct its offset.
    font = {font_id, subset_id, _canvas_pdf_document_new_object(&surface->document)};
    // The status is returned as it is, since new_object has already latched the failure in the
    // document.
    if (font.subset_resource.id == 0) return CANVAS_STATUS_NO_MEMORY;
    canvas_status_t status = _canvas_array_append(&surface->fonts, &font);
    if (status != CANVAS_STATUS_SUCCESS) return status;
  }
  // Done for known fonts too, because the current content's dictionary may not list them yet.
  return _canvas_pdf_document_add_font(&surface->document, &font);
}

// Yields id 0 for a subset that was never selected; the emit functions take that as a reason to
// write nothing and succeed.
canvas_pdf_resource_t _canvas_pdf_surface_get_font_resource(canvas_pdf_surface_t *surface, unsigned int font_id,
                                                            unsigned int subset_id) {
  const canvas_pdf_font_t *font = find_font(&surface->fonts, font_id, subset_id);
  return font != nullptr ? font->subset_resource : canvas_pdf_resource_t{0};
}

// The order matters: user glyphs may show text in other fonts, so they are analyzed first, and
// each subset is complete before it is written. A glyph collected after its font had gone out
// would be missing from it. The first failure stops the remaining passes.
canvas_status_t _canvas_pdf_surface_emit_fonts(canvas_pdf_surface_t *surface) {
  canvas_scaled_font_subsets_t *subsets = surface->font_subsets;
  canvas_status_t status = _canvas_scaled_font_subsets_foreach_user(subsets, analyze_user_font_subset, surface);
  if (status == CANVAS_STATUS_SUCCESS)
    status = _canvas_scaled_font_subsets_foreach_unscaled(subsets, emit_unscaled_font_subset, surface);
  if (status == CANVAS_STATUS_SUCCESS)
    status = _canvas_scaled_font_subsets_foreach_scaled(subsets, emit_scaled_font_subset, surface);
  if (status == CANVAS_STATUS_SUCCESS)
    status = _canvas_scaled_font_subsets_foreach_user(subsets, emit_scaled_font_subset, surface);
  return status;
}

// Writes complete objects one after another: program, ToUnicode map, descriptor, CID font, and
// last the Type 0 font under the number reserved earlier. Each refers only to objects whose
// numbers are already known.
canvas_status_t _canvas_pdf_surface_emit_cff_font(canvas_pdf_surface_t *surface, canvas_scaled_font_subset_t *subset,
                                                  const canvas_cff_subset_t *cff) {
  canvas_pdf_resource_t font = _canvas_pdf_surface_get_font_resource(surface, subset->font_id, subset->subset_id);
  if (font.id == 0) return CANVAS_STATUS_SUCCESS;
  canvas_pdf_document_t *document = &surface->document;
  canvas_pdf_resource_t program = {0}, to_unicode = {0};
  // A /FontFile3 program can be in several formats, so the stream's /Subtype has to say that this
  // one is CID-keyed CFF.
  canvas_status_t status = emit_program(document, cff->data, cff->data_length, "   /Subtype /CIDFontType0C\n",
                                        &program);
  if (status == CANVAS_STATUS_SUCCESS) status = emit_to_unicode_stream(surface, subset, true, &to_unicode);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  canvas_pdf_resource_t descriptor = _canvas_pdf_document_new_object(document);
  if (descriptor.id == 0) return CANVAS_STATUS_NO_MEMORY;
  canvas_output_stream_t *out = document->output;
  // The subsetter measures in font units; PDF glyph space is a thousandth of the em whatever the font's em.
  const double em = cff->units_per_em;
  // In a 2048-unit em, 1229 units are 600.1 thousandths and become 600. The factor 1000.0 makes
  // the arithmetic floating point, so nothing overflows or truncates before the rounding.
  auto milli = [em](int32_t units) { return std::lround(units * 1000.0 / em); };
  emit_descriptor(out, descriptor, cff->base_font, milli(cff->x_min), milli(cff->y_min), milli(cff->x_max),
                  milli(cff->y_max), milli(cff->ascent), milli(cff->descent), 500, "FontFile3", program);
  canvas_pdf_resource_t cid_font = _canvas_pdf_document_new_object(document);
  if (cid_font.id == 0) return CANVAS_STATUS_NO_MEMORY;
  emit_cid_font_head(out, cid_font, "CIDFontType0", cff->base_font, descriptor);
  // The position in the list is the CID, so the widths must follow subset order and cover every
  // glyph.
  for (unsigned int i = 0; i < subset->num_glyphs; ++i)
    _canvas_output_stream_printf(out, " %ld", milli(cff->widths[i]));
  _canvas_output_stream_printf(out, " ]]\n>>\nendobj\n");
  _canvas_pdf_document_update_object(document, font);
  emit_type0_font(out, font, cff->base_font, cid_font, to_unicode);
  return _canvas_output_stream_get_status(out);
}

canvas_status_t _canvas_pdf_surface_emit_truetype_font(canvas_pdf_surface_t *surface,
                                                       canvas_scaled_font_subset_t *subset,
                                                       const canvas_truetype_subset_t *truetype) {
  canvas_pdf_resource_t font = _canvas_pdf_surface_get_font_resource(surface, subset->font_id, subset->subset_id);
  if (font.id == 0) return CANVAS_STATUS_SUCCESS;
  canvas_pdf_document_t *document = &surface->document;
  canvas_pdf_resource_t program = {0}, to_unicode = {0};
  char entries[64];
  // /Length1 is the size of the program before compression; the stream's own /Length covers the
  // deflated bytes.
  std::snprintf(entries, sizeof entries, "   /Length1 %lu\n", truetype->data_length);
  canvas_status_t status = emit_program(document, truetype->data, truetype->data_length, entries, &program);
  if (status == CANVAS_STATUS_SUCCESS) status = emit_to_unicode_stream(surface, subset, true, &to_unicode);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  canvas_pdf_resource_t descriptor = _canvas_pdf_document_new_object(document);
  if (descriptor.id == 0) return CANVAS_STATUS_NO_MEMORY;
  canvas_output_stream_t *out = document->output;
  // The subsetter measures in ems; PDF wants thousandths, rounded (1001 units of a 1000-unit em truncate to
  // 1000).
  auto milli = [](double em) { return std::lround(em * 1000); };
  // The cap height passed is the top of the font box, where the CFF and Type 1 emitters pass a
  // fixed 500.
  emit_descriptor(out, descriptor, truetype->base_font, milli(truetype->x_min), milli(truetype->y_min),
                  milli(truetype->x_max), milli(truetype->y_max), milli(truetype->ascent), milli(truetype->descent),
                  milli(truetype->y_max), "FontFile2", program);
  canvas_pdf_resource_t cid_font = _canvas_pdf_document_new_object(document);
  if (cid_font.id == 0) return CANVAS_STATUS_NO_MEMORY;
  // No /CIDToGIDMap is written, so its default, Identity, applies: CID 5 is glyph 5 of the
  // embedded program. The subsetter's glyph order must therefore match the subset's.
  emit_cid_font_head(out, cid_font, "CIDFontType2", truetype->base_font, descriptor);
  for (unsigned int i = 0; i < subset->num_glyphs; ++i)
    _canvas_output_stream_printf(out, " %ld", milli(truetype->widths[i]));
  _canvas_output_stream_printf(out, " ]]\n>>\nendobj\n");
  _canvas_pdf_document_update_object(document, font);
  emit_type0_font(out, font, truetype->base_font, cid_font, to_unicode);
  return _canvas_output_stream_get_status(out);
}

// Produces a simple font with one-byte codes, so there is no descendant font, and the widths and
// descriptor sit in the font dictionary itself.
canvas_status_t _canvas_pdf_surface_emit_type1_font(canvas_pdf_surface_t *surface, canvas_scaled_font_subset_t *subset,
                                                    const canvas_type1_subset_t *type1) {
  canvas_pdf_resource_t font = _canvas_pdf_surface_get_font_resource(surface, subset->font_id, subset->subset_id);
  if (font.id == 0) return CANVAS_STATUS_SUCCESS;
  canvas_pdf_document_t *document = &surface->document;
  canvas_pdf_resource_t program = {0}, to_unicode = {0};
  // The clear-text part and the encrypted part; the trailer of zeros is not embedded.
  char entries[96];
  // The two lengths tell a reader where the clear text ends. A header of 1200 bytes and 8000
  // encrypted bytes give /Length1 1200 and /Length2 8000, and 9200 bytes are embedded from one
  // contiguous buffer.
  std::snprintf(entries, sizeof entries, "   /Length1 %lu\n   /Length2 %lu\n   /Length3 0\n", type1->header_length,
                type1->data_length);
  canvas_status_t status = emit_program(document, type1->data, type1->header_length + type1->data_length, entries,
                                        &program);
  if (status == CANVAS_STATUS_SUCCESS) status = emit_to_unicode_stream(surface, subset, false, &to_unicode);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  canvas_pdf_resource_t descriptor = _canvas_pdf_document_new_object(document);
  if (descriptor.id == 0) return CANVAS_STATUS_NO_MEMORY;
  canvas_output_stream_t *out = document->output;
  // The metrics go out without conversion, unlike in the other two emitters, so they must arrive
  // in thousandths of an em.
  emit_descriptor(out, descriptor, type1->base_font, type1->x_min, type1->y_min, type1->x_max, type1->y_max,
                  type1->ascent, type1->descent, 500, "FontFile", program);
  _canvas_pdf_document_update_object(document, font);
  _canvas_output_stream_printf(out, "%d 0 obj\n<< /Type /Font\n   /Subtype /Type1\n   /BaseFont ", font.id);
  _canvas_pdf_emit_name(out, type1->base_font);
  // Three glyphs give /LastChar 2 and three widths. With no /Encoding entry, the encoding built
  // into the font program decides which glyph a code shows, so it must follow subset order.
  _canvas_output_stream_printf(out, "\n   /FirstChar 0\n   /LastChar %d\n   /FontDescriptor %d 0 R\n   /Widths [",
                               subset->num_glyphs - 1, descriptor.id);
  for (unsigned int i = 0; i < subset->num_glyphs; ++i) _canvas_output_stream_printf(out, " %d", type1->widths[i]);
  _canvas_output_stream_printf(out, " ]\n");
  if (to_unicode.id != 0) _canvas_output_stream_printf(out, "    /ToUnicode %d 0 R\n", to_unicode.id);
  _canvas_output_stream_printf(out, ">>\nendobj\n");
  return _canvas_output_stream_get_status(out);
}
