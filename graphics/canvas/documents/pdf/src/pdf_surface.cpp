// The PDF surface: creation and size, the page protocol the paginated surface drives (classify, native,
// fallback, show page), what is drawn natively (solid colours with their alpha, and surfaces that give an
// image, and opaque gradients, through patterns) and finishing the document.
#include "pdf_surface.h"

#include <cassert>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "analysis_surface.h"
#include "canvas_pdf.h"
#include "font.h"
#include "image_surface.h"
#include "meta_surface.h"
#include "pdf_fonts.h"
#include "scaled_font_subsets.h"

namespace {

// The cast goes through void *, so no pointer adjustment takes place: base has to stay at the very
// start of canvas_pdf_surface_t, or a pointer to the plain surface would give the wrong address
// here.
canvas_pdf_surface_t *as_pdf(void *abstract_surface) { return static_cast<canvas_pdf_surface_t *>(abstract_surface); }

// Registered as a document hook further down, with the surface's pdf_operators as closure, so that
// the document can have pending operators written out.
canvas_status_t operators_flush(void *closure) {
  return _canvas_pdf_operators_flush(static_cast<canvas_pdf_operators_t *>(closure));
}

void operators_set_stream(void *closure, canvas_output_stream_t *stream) {
  auto *pdf_operators = static_cast<canvas_pdf_operators_t *>(closure);
  _canvas_pdf_operators_set_stream(pdf_operators, stream);
  // What the operators had set in the old stream does not hold in the new one, so the reset has to
  // go with the switch.
  _canvas_pdf_operators_reset(pdf_operators);
}

// A new stream or group knows no colour yet.
void forget_color(canvas_pdf_surface_t *surface) { surface->current_color_valid = false; }

// With is_form true the content becomes a form that pdf_show_page can place with "Do"; with false
// it is the page's content itself.
canvas_status_t open_content(canvas_pdf_surface_t *surface, bool is_form) {
  forget_color(surface);
  return _canvas_pdf_document_open_content_stream(&surface->document, is_form);
}

canvas_status_t close_content(canvas_pdf_surface_t *surface) {
  forget_color(surface);
  // document.content still names the closed stream afterwards; start_fallback and pdf_show_page
  // read it then to list the finished piece.
  return _canvas_pdf_document_close_content_stream(&surface->document);
}

// The array holds its entries by value, but each entry owns the heap copy made by add_pattern:
// first what the copy refers to is let go, then the copy itself.
void release_patterns(canvas_pdf_surface_t *surface) {
  int count = _canvas_array_num_elements(&surface->patterns);
  for (int i = 0; i < count; ++i) {
    auto *entry = static_cast<canvas_pdf_pattern_t *>(
        _canvas_array_index(&surface->patterns, static_cast<unsigned>(i)));
    _canvas_pattern_fini(&entry->pattern->base);
    std::free(entry->pattern);
  }
  // Emptying the list keeps the freed pointers from being reached again when pdf_finish calls this
  // after the last page.
  _canvas_array_truncate(&surface->patterns, 0);
}

// Mask groups and knockout pieces hold just sizes, object ids and a colour, so truncating is
// enough. A mask's pattern copy lives in the patterns list and is released with it.
void clear_patterns(canvas_pdf_surface_t *surface) {
  release_patterns(surface);
  _canvas_array_truncate(&surface->mask_groups, 0);
  _canvas_array_truncate(&surface->knockout_group, 0);
}

// ---- what PDF draws ----

bool source_is_image(const canvas_pattern_t *pattern) {
  if (pattern->type != CANVAS_PATTERN_TYPE_SURFACE) return false;
  const canvas_surface_t *s = reinterpret_cast<const canvas_surface_pattern_t *>(pattern)->surface;
  // Recordings are left to source_is_recording, even if their back end could hand out an image, so
  // that their commands stay vector drawing.
  return !_canvas_surface_is_meta(s) && s->backend->acquire_source_image != nullptr;
}

// A bounded recording used as a source: written as a form of its own, whose commands the analysis
// classifies one by one.
bool source_is_recording(const canvas_pattern_t *pattern) {
  if (pattern->type != CANVAS_PATTERN_TYPE_SURFACE) return false;
  const canvas_surface_t *s = reinterpret_cast<const canvas_surface_pattern_t *>(pattern)->surface;
  // A negative width marks a recording without bounds, which has no box a form could be given.
  return _canvas_surface_is_meta(s) && reinterpret_cast<const canvas_meta_surface_t *>(s)->width >= 0;
}

// Null means "not a gradient", so a caller can test the kind and get the typed pointer in one
// step.
const canvas_gradient_pattern_t *as_gradient(const canvas_pattern_t *pattern) {
  bool gradient = pattern->type == CANVAS_PATTERN_TYPE_LINEAR || pattern->type == CANVAS_PATTERN_TYPE_RADIAL;
  return gradient ? reinterpret_cast<const canvas_gradient_pattern_t *>(pattern) : nullptr;
}

// Shading patterns draw radial gradients only inside the circles' cone: nested circles, no repetition.
bool radial_is_drawable(const canvas_pattern_t *pattern) {
  // The caller must have checked that the pattern is radial: nothing here looks at the type before
  // the cast.
  const auto *radial = reinterpret_cast<const canvas_radial_pattern_t *>(pattern);
  if (pattern->extend != CANVAS_EXTEND_NONE && pattern->extend != CANVAS_EXTEND_PAD) return false;
  double dx = _canvas_fixed_to_double(radial->c2.x - radial->c1.x);
  double dy = _canvas_fixed_to_double(radial->c2.y - radial->c1.y);
  // One circle lies inside the other when the distance of the centres is at most the difference of
  // the radii. With centres 3 and 4 apart the distance is 5: radii 2 and 10 pass (5 <= 8), radii 2
  // and 6 do not (5 > 4). Touching circles pass.
  return std::sqrt(dx * dx + dy * dy) <= std::fabs(_canvas_fixed_to_double(radial->r2 - radial->r1));
}

// Unbounded recordings and surfaces without an image are drawn as fallback images.
bool source_is_supported(const canvas_pattern_t *pattern) {
  if (pattern->type == CANVAS_PATTERN_TYPE_SOLID) return true;
  if (const canvas_gradient_pattern_t *gradient = as_gradient(pattern)) {
    // These need no shading at all, whatever their geometry or extend: one stop is treated as a
    // plain colour by source_color, and none makes register_source report nothing to do. The test
    // therefore comes before the radial one.
    if (gradient->n_stops <= 1) return true;
    return pattern->type == CANVAS_PATTERN_TYPE_LINEAR || radial_is_drawable(pattern);
  }
  return source_is_image(pattern) || source_is_recording(pattern);
}

// Answers for an image source under SOURCE: success if its pixels are opaque, flatten-transparency
// if not, or the error met while getting the image. The pattern must be a surface pattern.
canvas_int_status_t image_opacity(const canvas_pattern_t *pattern) {
  canvas_surface_t *s = reinterpret_cast<const canvas_surface_pattern_t *>(pattern)->surface;
  canvas_image_surface_t *image = nullptr;
  void *extra = nullptr;
  canvas_int_status_t status = _canvas_surface_acquire_source_image(s, &image, &extra);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  // The surface handed out may itself be in error, and then its pixels are not examined; the
  // release below still has to happen, so the status is returned after it.
  status = canvas_surface_status(&image->base);
  bool opaque = status == CANVAS_STATUS_SUCCESS && _canvas_image_analyze_transparency(image) == CANVAS_IMAGE_IS_OPAQUE;
  _canvas_surface_release_source_image(s, image, extra);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  return opaque ? canvas_int_status_t{CANVAS_STATUS_SUCCESS}
                : canvas_int_status_t{CANVAS_INT_STATUS_FLATTEN_TRANSPARENCY};
}

// Gives the verdict for one operation in the classify pass, without writing anything. A red of
// alpha 0.5 is drawn natively with OVER (success), but with SOURCE it answers
// flatten-transparency, because it would have to replace what lies beneath instead of blending
// with it.
canvas_int_status_t analyze_operation(canvas_operator_t op, const canvas_pattern_t *pattern) {
  if (!source_is_supported(pattern)) return CANVAS_INT_STATUS_UNSUPPORTED;
  const bool recording = source_is_recording(pattern);
  // Alpha needs no check for OVER, since PDF blends this way by itself. A recording is not judged
  // as a whole: the answer asks for its own commands to be analysed.
  if (op == CANVAS_OPERATOR_OVER)
    return recording ? canvas_int_status_t{CANVAS_INT_STATUS_ANALYZE_META_PATTERN}
                     : canvas_int_status_t{CANVAS_STATUS_SUCCESS};
  // Operators other than OVER and SOURCE have no native form here and go to the fallback images.
  if (op != CANVAS_OPERATOR_SOURCE) return CANVAS_INT_STATUS_UNSUPPORTED;
  if (recording) {
    const canvas_surface_t *s = reinterpret_cast<const canvas_surface_pattern_t *>(pattern)->surface;
    // A recording with colour content has no alpha channel, so SOURCE and OVER give the same
    // result; with alpha, SOURCE would have to erase the backdrop.
    return s->content == CANVAS_CONTENT_COLOR ? canvas_int_status_t{CANVAS_INT_STATUS_ANALYZE_META_PATTERN}
                                              : canvas_int_status_t{CANVAS_INT_STATUS_UNSUPPORTED};
  }
  // Source over a blank backdrop is over: opaque colours and gradients need nothing more.
  if (pattern->type != CANVAS_PATTERN_TYPE_SURFACE)
    return _canvas_pattern_is_opaque(pattern) ? canvas_int_status_t{CANVAS_STATUS_SUCCESS}
                                              : canvas_int_status_t{CANVAS_INT_STATUS_FLATTEN_TRANSPARENCY};
  return image_opacity(pattern);
}

// ---- selecting a source ----

// The colour a source paints with when it is one: a solid pattern, or a gradient of a single stop.
const canvas_color_t *source_color(const canvas_pattern_t *pattern) {
  // The pointer returned leads into the pattern itself, so it is good only while the pattern
  // lives.
  if (pattern->type == CANVAS_PATTERN_TYPE_SOLID)
    return &reinterpret_cast<const canvas_solid_pattern_t *>(pattern)->color;
  const canvas_gradient_pattern_t *gradient = as_gradient(pattern);
  // A gradient without stops gives null here too, although it needs no pattern object;
  // register_source tells the two cases apart.
  return gradient != nullptr && gradient->n_stops == 1 ? &gradient->stops[0].color : nullptr;
}

canvas_status_t add_alpha(canvas_pdf_surface_t *surface, double alpha, int *index) {
  *index = _canvas_pdf_document_add_alpha(&surface->document, alpha);
  // A negative index is how the document reports failure; the index is also the number in the
  // resource name, as in "/a0".
  return *index < 0 ? CANVAS_STATUS_NO_MEMORY : CANVAS_STATUS_SUCCESS;
}

// Registers a source for the page; its pattern object (and, for a translucent gradient, the soft-mask state
// carrying its alpha) is written after the page.
canvas_status_t add_pattern(canvas_pdf_surface_t *surface, const canvas_pattern_t *pattern,
                            canvas_pdf_resource_t *pattern_res, canvas_pdf_resource_t *gstate_res) {
  // The pattern is written after the content stream is closed, when the caller may have changed or
  // destroyed its own, so a copy is kept. On success the copy belongs to surface->patterns until
  // release_patterns.
  auto *copy = static_cast<canvas_pattern_union_t *>(std::malloc(sizeof(canvas_pattern_union_t)));
  if (copy == nullptr) return _canvas_error(CANVAS_STATUS_NO_MEMORY);
  canvas_status_t status = _canvas_pattern_init_copy(&copy->base, pattern);
  if (status != CANVAS_STATUS_SUCCESS) {
    std::free(copy);
    return status;
  }
  // The present size goes into the entry because the surface's size can be different by the time
  // the pattern is written; write_patterns puts it back for the writing.
  canvas_pdf_pattern_t entry = {surface->document.width,
                                surface->document.height,
                                copy,
                                _canvas_pdf_document_new_object(&surface->document),
                                {0}};
  // Shading patterns carry colour but no alpha, so a gradient with translucent stops needs a
  // second object for a soft mask. Images need none from here, as this is tested for gradients
  // alone.
  bool translucent = as_gradient(pattern) != nullptr && !_canvas_pattern_is_opaque(pattern);
  if (translucent && entry.pattern_res.id != 0) {
    entry.gstate_res = _canvas_pdf_document_new_object(&surface->document);
    // Clearing the pattern id turns a failure of the second object into the same case as a failure
    // of the first, so one test below covers both.
    if (entry.gstate_res.id == 0) entry.pattern_res = {0};
  }
  // The append is tried only with valid ids, so status tells something about it only then; that is
  // why the return below looks at the id first. On either failure the copy is still owned here and
  // must be freed.
  if (entry.pattern_res.id == 0 ||
      (status = _canvas_array_append(&surface->patterns, &entry)) != CANVAS_STATUS_SUCCESS) {
    _canvas_pattern_fini(&copy->base);
    std::free(copy);
    return entry.pattern_res.id == 0 ? CANVAS_STATUS_NO_MEMORY : status;
  }
  *pattern_res = entry.pattern_res;
  *gstate_res = entry.gstate_res;
  return CANVAS_STATUS_SUCCESS;
}

// Makes a source current in one of two ways. A colour is set directly and stays in force for later
// operations, with no "q". A pattern is set inside a "q" that unselect_pattern must close, so that
// its colour space and soft mask end with the operation.
canvas_status_t select_pattern(canvas_pdf_surface_t *surface, const canvas_pattern_t *pattern,
                               canvas_pdf_resource_t pattern_res, canvas_pdf_resource_t gstate_res, bool is_stroke) {
  canvas_output_stream_t *out = surface->document.output;
  canvas_status_t status;
  int alpha;
  if (const canvas_color_t *known = source_color(pattern)) {
    const canvas_color_t &color = *known;
    // Stroking and filling colours are separate in PDF, so a match in red, green and blue counts
    // only if it was set for the same use: red for a fill followed by red for a stroke still
    // writes "RG".
    bool same = surface->current_color_valid && surface->current_color_red == color.red &&
                surface->current_color_green == color.green && surface->current_color_blue == color.blue &&
                surface->current_color_is_stroke == is_stroke;
    if (!same) {
      // Operators still held back belong to the old colour and have to reach the stream before the
      // new one does.
      status = _canvas_pdf_operators_flush(&surface->pdf_operators);
      if (status != CANVAS_STATUS_SUCCESS) return status;
      _canvas_output_stream_printf(out, "%f %f %f %s ", color.red, color.green, color.blue, is_stroke ? "RG" : "rg");
      surface->current_color_red = color.red;
      surface->current_color_green = color.green;
      surface->current_color_blue = color.blue;
      surface->current_color_is_stroke = is_stroke;
    }
    // After a colour change the alpha is written even if the number is the same, because the
    // remembered one may come from a state that has been forgotten. Red at alpha 1, then red at
    // 0.5, writes just the "gs"; blue at 0.5 after that writes both.
    if (!same || surface->current_color_alpha != color.alpha) {
      status = add_alpha(surface, color.alpha, &alpha);
      if (status != CANVAS_STATUS_SUCCESS) return status;
      _canvas_output_stream_printf(out, "/a%d gs\n", alpha);
      surface->current_color_alpha = color.alpha;
    }
    surface->current_color_valid = true;
    return _canvas_output_stream_get_status(out);
  }
  // An alpha left over from an earlier colour would dim the pattern, so it is set back to 1; a
  // pattern's translucency comes from the image or the soft mask.
  status = add_alpha(surface, 1.0, &alpha);
  if (status == CANVAS_STATUS_SUCCESS) status = _canvas_pdf_document_add_pattern(&surface->document, pattern_res);
  if (status == CANVAS_STATUS_SUCCESS && gstate_res.id != 0)
    status = _canvas_pdf_document_add_smask(&surface->document, gstate_res);
  // Registering and flushing come before the first "q" is written: if one of them fails, the
  // stream holds no unclosed "q" from this call. Pending operators also end up outside the
  // pattern's state.
  if (status == CANVAS_STATUS_SUCCESS) status = _canvas_pdf_operators_flush(&surface->pdf_operators);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  // One "q" is enough until unselecting; a second would be left without its "Q".
  if (!surface->pattern_gstate_saved) _canvas_output_stream_printf(out, "q ");
  // Patterns are named after their object id, so object 12 is "/p12" both here and in the
  // resources.
  _canvas_output_stream_printf(out, is_stroke ? "/Pattern CS /p%d SCN " : "/Pattern cs /p%d scn ", pattern_res.id);
  _canvas_output_stream_printf(out, "/a%d gs\n", alpha);
  // The soft mask stays in force until the "Q" of unselecting.
  if (gstate_res.id != 0) _canvas_output_stream_printf(out, "/s%d gs\n", gstate_res.id);
  surface->pattern_gstate_saved = true;
  // The colour space is now Pattern. "Q" will bring back an older colour that is no longer
  // tracked, so the next colour has to be written in full.
  forget_color(surface);
  return _canvas_output_stream_get_status(out);
}

// After a plain colour there is nothing to undo, and drawing functions can call this at their end
// for either kind of source.
canvas_status_t unselect_pattern(canvas_pdf_surface_t *surface) {
  if (!surface->pattern_gstate_saved) return CANVAS_STATUS_SUCCESS;
  // Drawing still held back was meant for the pattern and has to be written before "Q" takes the
  // pattern away.
  canvas_status_t status = _canvas_pdf_operators_flush(&surface->pdf_operators);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  _canvas_output_stream_printf(surface->document.output, "Q\n");
  // "Q" restores the whole graphics state, so what the operators remember of line styles and the
  // like may no longer hold.
  _canvas_pdf_operators_reset(&surface->pdf_operators);
  surface->pattern_gstate_saved = false;
  return _canvas_output_stream_get_status(surface->document.output);
}

// The pattern object a source needs ({0} for a colour); nothing-to-do for a gradient without stops.
canvas_int_status_t register_source(canvas_pdf_surface_t *surface, const canvas_pattern_t *source,
                                    canvas_pdf_resource_t *pattern_res, canvas_pdf_resource_t *gstate_res) {
  *pattern_res = {0};
  *gstate_res = {0};
  // Both ids are zero at this point, and a zero pattern id is how write_mask_group later
  // recognises a colour.
  if (source_color(source) != nullptr) return CANVAS_STATUS_SUCCESS;
  const canvas_gradient_pattern_t *gradient = as_gradient(source);
  if (gradient != nullptr && gradient->n_stops == 0) return CANVAS_INT_STATUS_NOTHING_TO_DO;
  return add_pattern(surface, source, pattern_res, gstate_res);
}

// Registers the source and makes it current for filling or stroking: nothing-to-do when it draws nothing.
canvas_int_status_t use_source(canvas_pdf_surface_t *surface, const canvas_pattern_t *source, bool is_stroke) {
  // Callers must treat nothing-to-do as success with no drawing. In that case nothing has been
  // selected, so there is also nothing to unselect.
  canvas_pdf_resource_t pattern_res, gstate_res;
  canvas_int_status_t registered = register_source(surface, source, &pattern_res, &gstate_res);
  if (registered != CANVAS_STATUS_SUCCESS) return registered;
  return select_pattern(surface, source, pattern_res, gstate_res, is_stroke);
}

// Emitting a pattern relies on the surface's size and matrix, so they are changed to those of the
// entry's page for each pattern and put back at the end, after a failure too.
canvas_status_t write_patterns(canvas_pdf_surface_t *surface) {
  double width = surface->document.width, height = surface->document.height;
  canvas_status_t status = CANVAS_STATUS_SUCCESS;
  // Writing a pattern may register more; the list is walked by index as it grows.
  for (int i = 0; i < _canvas_array_num_elements(&surface->patterns) && status == CANVAS_STATUS_SUCCESS; ++i) {
    // The entry is copied out because registering more patterns can make the array grow and move;
    // a pointer into it would then dangle.
    canvas_pdf_pattern_t entry;
    _canvas_array_copy_element(&surface->patterns, i, &entry);
    _canvas_pdf_surface_set_size_internal(surface, entry.width, entry.height);
    status = _canvas_pdf_surface_emit_pattern(surface, &entry);
  }
  _canvas_pdf_surface_set_size_internal(surface, width, height);
  return status;
}

// In the fallback pass every paint, mask or fill begins a new piece of the page's knockout group. Between
// two pieces no stream is open: the patterns used so far are written and let go there, so that a page of
// many fallback images holds one of them at a time, not all until the page ends.
canvas_status_t start_fallback(canvas_pdf_surface_t *surface) {
  // The piece in progress has to be closed first: patterns are objects of their own and cannot be
  // written inside an open stream.
  canvas_status_t status = close_content(surface);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  // The finished piece is listed before the next one opens, since document.content then changes.
  // The order of the list is the painting order on the page.
  status = _canvas_array_append(&surface->knockout_group, &surface->document.content);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  status = write_patterns(surface);
  // Released before the status is looked at, so the copies are not kept after a failed write.
  release_patterns(surface);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  // The closed piece has its resources already; the next form should name just what it uses
  // itself.
  _canvas_pdf_group_resources_clear(&surface->document.resources);
  return open_content(surface, true);
}

// ---- back-end operations ----

canvas_surface_t *pdf_create_similar(void *, canvas_content_t content, int width, int height) {
  // Similar surfaces are recordings, not PDF surfaces, so drawing one onto the page goes through
  // source_is_recording and can stay vector output.
  return _canvas_meta_surface_create(content, width, height);
}

// Ends the document and frees what the surface owns, whatever went wrong before. The first error
// is the one returned: if the surface is already in error and the trailer then fails as well, the
// caller sees the surface's error.
canvas_status_t pdf_finish(void *abstract_surface) {
  canvas_pdf_surface_t *surface = as_pdf(abstract_surface);
  canvas_status_t status = canvas_surface_status(&surface->base);
  // Fonts come first: they are taken from font_subsets, destroyed below, and their objects have to
  // be in the file before the table that lists them.
  if (status == CANVAS_STATUS_SUCCESS) status = _canvas_pdf_surface_emit_fonts(surface);
  canvas_status_t flushed = _canvas_pdf_operators_fini(&surface->pdf_operators);
  // Ending the operators can bring up an error of its own, which counts only if there was none
  // before.
  if (status == CANVAS_STATUS_SUCCESS) status = flushed;
  _canvas_scaled_font_subsets_destroy(surface->font_subsets);
  surface->font_subsets = nullptr;
  // The table and trailer are written even when a font failed.
  canvas_status_t finished = _canvas_pdf_document_finish(&surface->document);
  if (status == CANVAS_STATUS_SUCCESS) status = finished;
  // A page that was begun but not shown may still have pattern copies in the list; they must go
  // before the arrays do.
  clear_patterns(surface);
  _canvas_array_fini(&surface->patterns);
  _canvas_array_fini(&surface->mask_groups);
  _canvas_array_fini(&surface->functions);
  _canvas_array_fini(&surface->knockout_group);
  _canvas_array_fini(&surface->fonts);
  return status;
}

canvas_int_status_t pdf_start_page(void *abstract_surface) {
  // Resources named by an earlier page must not turn up in the dictionary of this one.
  _canvas_pdf_group_resources_clear(&as_pdf(abstract_surface)->document.resources);
  return CANVAS_STATUS_SUCCESS;
}

void pdf_set_paginated_mode(void *abstract_surface, canvas_paginated_mode_t mode) {
  // The mode steers the drawing functions: in classify they answer and write nothing, and in
  // fallback paint, fill and mask first start a new piece.
  as_pdf(abstract_surface)->paginated_mode = mode;
}

canvas_int_status_t pdf_set_fallback_images_required(void *abstract_surface, bool required) {
  canvas_pdf_surface_t *surface = as_pdf(abstract_surface);
  surface->has_fallback_images = required;
  // This opens the page's content stream, so it has to run before native drawing. If fallback
  // images will follow, the native part must be a form, because pdf_show_page places it as the
  // first piece of the knockout group.
  return open_content(surface, required);
}

bool pdf_supports_fine_grained_fallbacks(void *) { return true; }

// The mask painted over its surface into a form, the form's alpha as a soft mask, and the state applying it.
canvas_status_t write_mask_group(canvas_pdf_surface_t *surface, const canvas_pdf_mask_group_t &mask) {
  canvas_pdf_document_t *document = &surface->document;
  // register_source leaves the id zero for a mask that is one colour. The colour's alpha is then
  // the mask's strength; a pattern brings its own, so the constant alpha stays 1.
  const bool is_color = mask.pattern_res.id == 0;
  const double alpha = is_color ? mask.color.alpha : 1.0;
  // Empty strings drop out of the dictionary below. The sizes suffice for ten-digit ids: the
  // longest entries take 28 and 52 characters, plus the terminator.
  char smask_entry[48] = "", pattern_entry[64] = "";
  if (mask.pattern_gstate.id != 0)
    std::snprintf(smask_entry, sizeof smask_entry, " /s%u %u 0 R", mask.pattern_gstate.id, mask.pattern_gstate.id);
  if (!is_color)
    std::snprintf(pattern_entry, sizeof pattern_entry, "         /Pattern << /p%u %u 0 R >>\n", mask.pattern_res.id,
                  mask.pattern_res.id);
  // The form names its own resources instead of using the document's lists, so "/a0" means this
  // mask's alpha here, whatever it stands for on the page. The transparency group is needed
  // because a soft mask takes its alpha from a group.
  canvas_status_t status = _canvas_pdf_document_open_stream(document, nullptr, document->compress_content,
                                                            "   /Type /XObject\n"
                                                            "   /Subtype /Form\n"
                                                            "   /FormType 1\n"
                                                            "   /BBox [ 0 0 %f %f ]\n"
                                                            "   /Resources\n"
                                                            "      << /ExtGState << /a0 << /ca %f /CA %f >>%s >>\n"
                                                            "%s"
                                                            "      >>\n"
                                                            "   /Group\n"
                                                            "      << /Type /Group\n"
                                                            "         /S /Transparency\n"
                                                            "      >>\n",
                                                            mask.width, mask.height, alpha, alpha, smask_entry,
                                                            pattern_entry);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  // Kept while the stream is open, because the mask dictionary refers to the form after it is
  // closed.
  canvas_pdf_resource_t form = document->pdf_stream.self;
  canvas_output_stream_t *out = document->output;
  if (is_color) {
    // With a mask colour of alpha 0.5, "/a0" sets 0.5, the rectangle below gives the form an alpha
    // of 0.5 all over, and the source seen through it comes out at half strength. The colour
    // itself has no effect on an alpha mask.
    _canvas_output_stream_printf(out, "q %f %f %f rg /a0 gs\n", mask.color.red, mask.color.green, mask.color.blue);
  } else {
    _canvas_output_stream_printf(out, "q /a0 gs /Pattern cs /p%d scn\n", mask.pattern_res.id);
    if (mask.pattern_gstate.id != 0) _canvas_output_stream_printf(out, "/s%d gs\n", mask.pattern_gstate.id);
  }
  // The whole page is covered; where the pattern paints nothing the form keeps alpha 0 and hides
  // the source.
  _canvas_output_stream_printf(out, "0 0 %f %f re f Q\n", mask.width, mask.height);
  status = _canvas_pdf_document_close_stream(document);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  canvas_pdf_resource_t smask = _canvas_pdf_document_new_object(document);
  if (smask.id == 0) return CANVAS_STATUS_NO_MEMORY;
  // Opening and closing a stream can change where the document writes, so the output is read
  // again.
  out = document->output;
  _canvas_output_stream_printf(out, "%d 0 obj\n<< /Type /Mask\n   /S /Alpha\n   /G %d 0 R\n>>\nendobj\n", smask.id,
                               form.id);
  // The id was given out in pdf_mask, long before the object's place in the file was known; that
  // place is settled here, right before the object is written.
  _canvas_pdf_document_update_object(document, mask.gstate);
  _canvas_output_stream_printf(
      out,
      "%d 0 obj\n<< /Type /ExtGState\n   /SMask %d 0 R\n   /ca 1\n   /CA 1\n   /AIS false\n>>\n"
      "endobj\n",
      mask.gstate.id, smask.id);
  return _canvas_output_stream_get_status(out);
}

// Writes the masks collected by pdf_mask and stops at the first failure. It has to run with no
// content stream open, as each mask adds several objects.
canvas_int_status_t write_mask_groups(canvas_pdf_surface_t *surface) {
  canvas_status_t status = CANVAS_STATUS_SUCCESS;
  for (int i = 0; i < _canvas_array_num_elements(&surface->mask_groups) && status == CANVAS_STATUS_SUCCESS; ++i) {
    canvas_pdf_mask_group_t mask;
    _canvas_array_copy_element(&surface->mask_groups, i, &mask);
    status = write_mask_group(surface, mask);
  }
  return status;
}

canvas_int_status_t pdf_show_page(void *abstract_surface) {
  canvas_pdf_surface_t *surface = as_pdf(abstract_surface);
  canvas_pdf_document_t *document = &surface->document;
  // With two fallback images, say the native part is form 10 and the images 12 and 14.
  // start_fallback has listed 10 and 12, and 14 is still open and is closed here. The group then
  // draws "/x10 Do", "/x12 Do" and "/x14 Do", and the page itself draws just the group.
  canvas_status_t status = close_content(surface);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  _canvas_pdf_group_resources_clear(&document->resources);
  if (surface->has_fallback_images) {
    // The pieces in one knockout group: each fallback image replaces what lies beneath it.
    status = _canvas_pdf_document_open_group(document, nullptr);
    if (status != CANVAS_STATUS_SUCCESS) return status;
    // Set between opening and closing the group, so that it is in place when the group is
    // completed.
    document->group_stream.is_knockout = true;
    // start_fallback lists a piece when the next one begins, so the last piece is added here. If
    // nothing was drawn in the fallback pass, this is the native part alone.
    status = _canvas_array_append(&surface->knockout_group, &document->content);
    int count = _canvas_array_num_elements(&surface->knockout_group);
    for (int i = 0; i < count && status == CANVAS_STATUS_SUCCESS; ++i) {
      canvas_pdf_resource_t piece;
      _canvas_array_copy_element(&surface->knockout_group, i, &piece);
      _canvas_output_stream_printf(document->output, "/x%d Do\n", piece.id);
      status = _canvas_pdf_document_add_xobject(document, piece);
    }
    canvas_pdf_resource_t group;
    // The group is closed even if a piece failed, so that no stream stays open; the earlier error
    // takes precedence.
    canvas_status_t closed = _canvas_pdf_document_close_group(document, &group);
    if (status == CANVAS_STATUS_SUCCESS) status = closed;
    if (status != CANVAS_STATUS_SUCCESS) return status;
    // The pieces belong to the group's resources; the page's own content needs just the group.
    _canvas_pdf_group_resources_clear(&document->resources);
    status = open_content(surface, false);
    if (status != CANVAS_STATUS_SUCCESS) return status;
    _canvas_output_stream_printf(document->output, "/x%d Do\n", group.id);
    status = _canvas_pdf_document_add_xobject(document, group);
    if (status != CANVAS_STATUS_SUCCESS) return status;
    status = close_content(surface);
    if (status != CANVAS_STATUS_SUCCESS) return status;
  }
  // The page refers to patterns and masks by object number, so those objects may follow it in the
  // file.
  status = _canvas_pdf_document_write_page(document);
  canvas_int_status_t result = status;
  if (result == CANVAS_STATUS_SUCCESS) result = write_patterns(surface);
  if (result == CANVAS_STATUS_SUCCESS) result = write_mask_groups(surface);
  clear_patterns(surface);
  return result;
}

canvas_int_status_t pdf_get_extents(void *abstract_surface, canvas_rectangle_int_t *rectangle) {
  canvas_pdf_surface_t *surface = as_pdf(abstract_surface);
  rectangle->x = 0;
  rectangle->y = 0;
  // Rounded up so that a partly covered last unit still counts: 595.2 by 841.8 gives 596 by 842.
  rectangle->width = static_cast<uint32_t>(std::ceil(surface->document.width));
  rectangle->height = static_cast<uint32_t>(std::ceil(surface->document.height));
  return CANVAS_STATUS_SUCCESS;
}

void pdf_get_font_options(void *, canvas_font_options_t *options) { _canvas_font_options_init_vector(options); }

canvas_int_status_t pdf_intersect_clip_path(void *abstract_surface, canvas_path_fixed_t *path,
                                            canvas_fill_rule_t fill_rule, double, canvas_antialias_t) {
  canvas_pdf_surface_t *surface = as_pdf(abstract_surface);
  // A clip draws nothing and does not affect the verdict, so classifying accepts it and writes
  // nothing.
  if (surface->paginated_mode == CANVAS_PAGINATED_MODE_CLASSIFY) return CANVAS_STATUS_SUCCESS;
  if (path != nullptr) return _canvas_pdf_operators_clip(&surface->pdf_operators, path, fill_rule);
  // Back to the page's own clip: every content stream opened with "q".
  canvas_status_t status = _canvas_pdf_operators_flush(&surface->pdf_operators);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  // "Q" drops the clip together with the rest of the state, and "q" saves the bare state again for
  // the next time. The pair keeps the saves and restores of the stream balanced.
  _canvas_output_stream_printf(surface->document.output, "Q q\n");
  // The "Q" has also undone colours and line settings made since the last "q", so the colour and
  // the operators' memory both start afresh.
  forget_color(surface);
  _canvas_pdf_operators_reset(&surface->pdf_operators);
  return _canvas_output_stream_get_status(surface->document.output);
}

// The source over the whole surface.
canvas_int_status_t pdf_paint_source(canvas_pdf_surface_t *surface, const canvas_pattern_t *source) {
  // Shared by pdf_paint and pdf_mask. It must not start a fallback piece itself: pdf_mask calls it
  // with a "q" open, which has to be closed in the same stream.
  canvas_int_status_t used = use_source(surface, source, false);
  if (used == CANVAS_INT_STATUS_NOTHING_TO_DO) return CANVAS_STATUS_SUCCESS;
  if (used != CANVAS_STATUS_SUCCESS) return used;
  // The rectangle is in PDF units and covers the whole page, so the flip of the y axis makes no
  // difference to it.
  _canvas_output_stream_printf(surface->document.output, "0 0 %f %f re f\n", surface->document.width,
                               surface->document.height);
  return unselect_pattern(surface);
}

canvas_int_status_t pdf_paint(void *abstract_surface, canvas_operator_t op, const canvas_pattern_t *source) {
  canvas_pdf_surface_t *surface = as_pdf(abstract_surface);
  if (surface->paginated_mode == CANVAS_PAGINATED_MODE_CLASSIFY) return analyze_operation(op, source);
  // The same analysis serves as a check: an operation classified as unsupported should have become
  // part of a fallback image and not arrive here.
  assert(analyze_operation(op, source) != CANVAS_INT_STATUS_UNSUPPORTED);
  canvas_status_t status;
  if (surface->paginated_mode == CANVAS_PAGINATED_MODE_FALLBACK &&
      (status = start_fallback(surface)) != CANVAS_STATUS_SUCCESS)
    return status;
  return pdf_paint_source(surface, source);
}

canvas_int_status_t pdf_fill(void *abstract_surface, canvas_operator_t op, const canvas_pattern_t *source,
                             canvas_path_fixed_t *path, canvas_fill_rule_t fill_rule, double, canvas_antialias_t) {
  canvas_pdf_surface_t *surface = as_pdf(abstract_surface);
  if (surface->paginated_mode == CANVAS_PAGINATED_MODE_CLASSIFY) return analyze_operation(op, source);
  assert(analyze_operation(op, source) != CANVAS_INT_STATUS_UNSUPPORTED);
  canvas_status_t status;
  // The new piece must begin before the source is chosen, because the switch of streams forgets
  // colours and releases the patterns registered so far.
  if (surface->paginated_mode == CANVAS_PAGINATED_MODE_FALLBACK &&
      (status = start_fallback(surface)) != CANVAS_STATUS_SUCCESS)
    return status;
  canvas_int_status_t used = use_source(surface, source, false);
  if (used == CANVAS_INT_STATUS_NOTHING_TO_DO) return CANVAS_STATUS_SUCCESS;
  if (used != CANVAS_STATUS_SUCCESS) return used;
  canvas_int_status_t filled = _canvas_pdf_operators_fill(&surface->pdf_operators, path, fill_rule);
  if (filled != CANVAS_STATUS_SUCCESS) return filled;
  // Reached only after a successful fill; it closes the "q" of a pattern and leaves a colour in
  // force for the next operation.
  return unselect_pattern(surface);
}

canvas_int_status_t pdf_stroke(void *abstract_surface, canvas_operator_t op, const canvas_pattern_t *source,
                               canvas_path_fixed_t *path, canvas_stroke_style_t *style, canvas_matrix_t *ctm,
                               canvas_matrix_t *ctm_inverse, double, canvas_antialias_t) {
  canvas_pdf_surface_t *surface = as_pdf(abstract_surface);
  if (surface->paginated_mode == CANVAS_PAGINATED_MODE_CLASSIFY) return analyze_operation(op, source);
  assert(analyze_operation(op, source) != CANVAS_INT_STATUS_UNSUPPORTED);
  // The last argument selects the stroking operators, "RG" or "SCN", in place of the filling ones.
  canvas_int_status_t used = use_source(surface, source, true);
  if (used == CANVAS_INT_STATUS_NOTHING_TO_DO) return CANVAS_STATUS_SUCCESS;
  if (used != CANVAS_STATUS_SUCCESS) return used;
  canvas_int_status_t stroked = _canvas_pdf_operators_stroke(&surface->pdf_operators, path, style, ctm, ctm_inverse);
  if (stroked != CANVAS_STATUS_SUCCESS) return stroked;
  return unselect_pattern(surface);
}

canvas_int_status_t pdf_fill_stroke(void *abstract_surface, canvas_operator_t fill_op,
                                    const canvas_pattern_t *fill_source, canvas_fill_rule_t fill_rule, double,
                                    canvas_antialias_t, canvas_path_fixed_t *path, canvas_operator_t stroke_op,
                                    const canvas_pattern_t *stroke_source, canvas_stroke_style_t *stroke_style,
                                    canvas_matrix_t *stroke_ctm, canvas_matrix_t *stroke_ctm_inverse, double,
                                    canvas_antialias_t) {
  canvas_pdf_surface_t *surface = as_pdf(abstract_surface);
  // One "B" needs both sources to be plain opaque colours; otherwise the caller fills, then strokes.
  if (surface->paginated_mode == CANVAS_PAGINATED_MODE_CLASSIFY || fill_op != CANVAS_OPERATOR_OVER ||
      stroke_op != CANVAS_OPERATOR_OVER || !_canvas_pattern_is_opaque_solid(fill_source) ||
      !_canvas_pattern_is_opaque_solid(stroke_source))
    return CANVAS_INT_STATUS_UNSUPPORTED;
  // The empty ids are fine because a solid source takes the colour branch of select_pattern, which
  // does not look at them.
  canvas_status_t status = select_pattern(surface, fill_source, {0}, {0}, false);
  if (status == CANVAS_STATUS_SUCCESS) status = select_pattern(surface, stroke_source, {0}, {0}, true);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  // The fill colour was written before the stroke one: both are in effect, neither is "current".
  forget_color(surface);
  // Drawn as one operator with both colours in force; the fill colour is not disturbed by setting
  // the stroke colour after it.
  canvas_int_status_t drawn = _canvas_pdf_operators_fill_stroke(&surface->pdf_operators, path, fill_rule, stroke_style,
                                                                stroke_ctm, stroke_ctm_inverse);
  if (drawn != CANVAS_STATUS_SUCCESS) return drawn;
  return unselect_pattern(surface);
}

// Announces that text can be passed along with glyphs, which brings calls to pdf_show_text_glyphs
// with UTF-8 and clusters.
bool pdf_has_show_text_glyphs(void *) { return true; }

canvas_int_status_t pdf_show_text_glyphs(void *abstract_surface, canvas_operator_t op, const canvas_pattern_t *source,
                                         const char *utf8, int utf8_len, canvas_glyph_t *glyphs, int num_glyphs,
                                         const canvas_text_cluster_t *clusters, int num_clusters,
                                         canvas_text_cluster_flags_t cluster_flags, canvas_scaled_font_t *scaled_font) {
  canvas_pdf_surface_t *surface = as_pdf(abstract_surface);
  if (surface->paginated_mode == CANVAS_PAGINATED_MODE_CLASSIFY) return analyze_operation(op, source);
  assert(analyze_operation(op, source) != CANVAS_INT_STATUS_UNSUPPORTED);
  canvas_int_status_t used = use_source(surface, source, false);
  if (used == CANVAS_INT_STATUS_NOTHING_TO_DO) return CANVAS_STATUS_SUCCESS;
  // Nothing-to-do has been dealt with above, so what is left is an ordinary status and the
  // narrowing loses nothing.
  canvas_status_t status = static_cast<canvas_status_t>(used);
  // A translucent source must not stay in effect inside a text object the next colour joins.
  if (status == CANVAS_STATUS_SUCCESS && !_canvas_pattern_is_opaque(source))
    status = _canvas_pdf_operators_flush(&surface->pdf_operators);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  canvas_int_status_t shown = _canvas_pdf_operators_show_text_glyphs(
      &surface->pdf_operators, utf8, utf8_len, glyphs, num_glyphs, clusters, num_clusters, cluster_flags, scaled_font);
  if (shown != CANVAS_STATUS_SUCCESS) return shown;
  // For a pattern this writes the pending text before the closing "Q", so the glyphs are still
  // painted with it.
  return unselect_pattern(surface);
}

// Glyphs shown without text take the same path: the core asks for text glyphs only when it has clusters.
canvas_int_status_t pdf_show_glyphs(void *abstract_surface, canvas_operator_t op, const canvas_pattern_t *source,
                                    canvas_glyph_t *glyphs, int num_glyphs, canvas_scaled_font_t *scaled_font,
                                    int *remaining_glyphs) {
  *remaining_glyphs = 0;
  // No text and no clusters are passed on. The zero set above tells the caller that no glyphs are
  // left for it to draw.
  return pdf_show_text_glyphs(abstract_surface, op, source, nullptr, 0, glyphs, num_glyphs, nullptr, 0,
                              static_cast<canvas_text_cluster_flags_t>(0), scaled_font);
}

// Paints the source through a soft mask made of the mask's alpha.
canvas_int_status_t pdf_mask(void *abstract_surface, canvas_operator_t op, const canvas_pattern_t *source,
                             const canvas_pattern_t *mask) {
  canvas_pdf_surface_t *surface = as_pdf(abstract_surface);
  if (surface->paginated_mode == CANVAS_PAGINATED_MODE_CLASSIFY) {
    // Both sources must be drawable, or the whole operation falls back. The mask is judged with
    // OVER whatever the real operator is, because it is painted into an empty form of its own and
    // not onto the page.
    canvas_int_status_t source_answer = analyze_operation(op, source);
    if (source_answer == CANVAS_INT_STATUS_UNSUPPORTED) return source_answer;
    canvas_int_status_t mask_answer = analyze_operation(CANVAS_OPERATOR_OVER, mask);
    if (mask_answer == CANVAS_INT_STATUS_UNSUPPORTED) return mask_answer;
    return _canvas_analysis_surface_merge_status(source_answer, mask_answer);
  }
  canvas_status_t status;
  if (surface->paginated_mode == CANVAS_PAGINATED_MODE_FALLBACK &&
      (status = start_fallback(surface)) != CANVAS_STATUS_SUCCESS)
    return status;
  // The page size is stored because the form is written after the page and has to cover the
  // surface as it is now.
  canvas_pdf_mask_group_t group = {surface->document.width, surface->document.height, {0}, {0}, {0}, {}};
  canvas_int_status_t registered = register_source(surface, mask, &group.pattern_res, &group.pattern_gstate);
  if (registered == CANVAS_INT_STATUS_NOTHING_TO_DO) return CANVAS_STATUS_SUCCESS;  // a mask of nothing
  if (registered != CANVAS_STATUS_SUCCESS) return registered;
  // For a pattern mask the colour stays zero and is not used; write_mask_group chooses by the
  // pattern id.
  if (const canvas_color_t *color = source_color(mask)) group.color = *color;
  // The page has to name the state now, while its body is written by write_mask_groups later; the
  // id reserved here links the two.
  group.gstate = _canvas_pdf_document_new_object(&surface->document);
  if (group.gstate.id == 0) return CANVAS_STATUS_NO_MEMORY;
  status = _canvas_array_append(&surface->mask_groups, &group);
  if (status == CANVAS_STATUS_SUCCESS) status = _canvas_pdf_document_add_smask(&surface->document, group.gstate);
  // Pending operators must not fall under the mask, so they are written before its "q".
  if (status == CANVAS_STATUS_SUCCESS) status = _canvas_pdf_operators_flush(&surface->pdf_operators);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  // This "q" is separate from the one a pattern source opens. With a pattern source the stream
  // reads "q /s20 gs", "q ... Q" for the source, then "Q", so the mask outlasts the painting and
  // ends right after it.
  _canvas_output_stream_printf(surface->document.output, "q /s%d gs\n", group.gstate.id);
  forget_color(surface);
  canvas_int_status_t painted = pdf_paint_source(surface, source);
  if (painted != CANVAS_STATUS_SUCCESS) return painted;
  _canvas_output_stream_printf(surface->document.output, "Q\n");
  // A colour set under the mask was undone by the "Q", so neither it nor the operators' state may
  // be taken as current.
  forget_color(surface);
  _canvas_pdf_operators_reset(&surface->pdf_operators);
  return _canvas_output_stream_get_status(surface->document.output);
}

// The table's address is also what is_pdf compares with. Entries not assigned stay null,
// acquire_source_image among them, so source_is_image refuses a bare PDF surface as a source.
constexpr canvas_surface_backend_t pdf_surface_backend = [] {
  canvas_surface_backend_t b{};
  b.type = CANVAS_SURFACE_TYPE_PDF;
  b.create_similar = pdf_create_similar;
  b.finish = pdf_finish;
  b.show_page = pdf_show_page;
  b.intersect_clip_path = pdf_intersect_clip_path;
  b.get_extents = pdf_get_extents;
  b.get_font_options = pdf_get_font_options;
  b.paint = pdf_paint;
  b.mask = pdf_mask;
  b.stroke = pdf_stroke;
  b.fill = pdf_fill;
  b.fill_stroke = pdf_fill_stroke;
  b.has_show_text_glyphs = pdf_has_show_text_glyphs;
  b.show_glyphs = pdf_show_glyphs;
  b.show_text_glyphs = pdf_show_text_glyphs;
  return b;
}();

// The entries go by position and have to follow the order of the members in
// canvas_paginated_surface_backend_t.
constexpr canvas_paginated_surface_backend_t pdf_paginated_backend = {pdf_start_page, pdf_set_paginated_mode, nullptr,
                                                                      pdf_set_fallback_images_required,
                                                                      pdf_supports_fine_grained_fallbacks};

bool is_pdf(const canvas_surface_t *surface) { return _canvas_surface_has_backend(surface, &pdf_surface_backend); }

// The paginated surface counts in whole units, so a side of 595.28 becomes 596 and no part of the
// page is cut off; the document keeps the exact number.
int page_side(double points) { return static_cast<int>(std::ceil(points)); }

}  // namespace

// Size and matrix belong together, so changes after creation go through here. write_patterns uses
// it too, to switch to a pattern's page and back.
void _canvas_pdf_surface_set_size_internal(canvas_pdf_surface_t *surface, double width, double height) {
  surface->document.width = width;
  surface->document.height = height;
  canvas_matrix_init(&surface->canvas_to_pdf, 1, 0, 0, -1, 0, height);
  _canvas_pdf_operators_set_canvas_to_pdf_matrix(&surface->pdf_operators, &surface->canvas_to_pdf);
}

// Takes over the stream on success and on failure, and reports failure by an error surface instead
// of null.
canvas_surface_t *_canvas_pdf_surface_create_for_stream_internal(canvas_output_stream_t *stream, double width,
                                                                 double height) {
  // Zeroed memory matters: current_color_valid, pattern_gstate_saved and has_fallback_images all
  // have to start as false.
  auto *surface = static_cast<canvas_pdf_surface_t *>(std::calloc(1, sizeof(canvas_pdf_surface_t)));
  if (surface == nullptr) {
    _canvas_output_stream_destroy(stream);
    return _canvas_surface_create_in_error(_canvas_error(CANVAS_STATUS_NO_MEMORY));
  }
  _canvas_surface_init(&surface->base, &pdf_surface_backend, CANVAS_CONTENT_COLOR_ALPHA);
  // Composite subsets: outline fonts become CID-keyed fonts with two-byte codes, Type 1 faces simple fonts.
  surface->font_subsets = _canvas_scaled_font_subsets_create_composite();
  // The stream is destroyed here only if the subsets could not be made; otherwise the document has
  // taken it, even when its own start fails.
  canvas_status_t status = surface->font_subsets != nullptr
                               ? _canvas_pdf_document_init(&surface->document, stream, width, height)
                               : (_canvas_output_stream_destroy(stream), CANVAS_STATUS_NO_MEMORY);
  if (status != CANVAS_STATUS_SUCCESS) {
    // The arrays and operators are not set up yet, so pdf_finish cannot be used for cleaning up;
    // the few parts that exist are released by hand.
    _canvas_scaled_font_subsets_destroy(surface->font_subsets);
    _canvas_user_data_array_fini(&surface->base.user_entries);
    std::free(surface);
    return _canvas_surface_create_in_error(_canvas_error(status));
  }
  // The arrays have to be ready before the wrapper is created below, since a failure there runs
  // pdf_finish, which walks and frees them.
  _canvas_array_init(&surface->patterns, sizeof(canvas_pdf_pattern_t));
  _canvas_array_init(&surface->mask_groups, sizeof(canvas_pdf_mask_group_t));
  _canvas_array_init(&surface->functions, sizeof(canvas_pdf_function_t));
  _canvas_array_init(&surface->knockout_group, sizeof(canvas_pdf_resource_t));
  _canvas_array_init(&surface->fonts, sizeof(canvas_pdf_font_t));
  canvas_matrix_init(&surface->canvas_to_pdf, 1, 0, 0, -1, 0, height);
  // Possible only after the document has started, which is what provides the output. The operators
  // are given the address of canvas_to_pdf, a member of the surface.
  _canvas_pdf_operators_init(&surface->pdf_operators, surface->document.output, &surface->canvas_to_pdf,
                             surface->font_subsets);
  // Lets the operators report fonts back to this surface, whose fonts array was prepared above.
  _canvas_pdf_operators_set_font_subsets_callback(&surface->pdf_operators, _canvas_pdf_surface_add_font, surface);
  canvas_pdf_document_hooks_t hooks = {&surface->pdf_operators, operators_flush, operators_set_stream};
  _canvas_pdf_document_set_hooks(&surface->document, &hooks);
  surface->paginated_mode = CANVAS_PAGINATED_MODE_CLASSIFY;

  // Drawing by the user goes to this wrapper, which classifies it and then replays it onto the PDF
  // surface. The user gets the wrapper and not the PDF surface itself.
  canvas_surface_t *paginated = _canvas_paginated_surface_create(
      &surface->base, CANVAS_CONTENT_COLOR_ALPHA, page_side(width), page_side(height), &pdf_paginated_backend);
  surface->paginated_surface = paginated;
  // The wrapper holds the only reference now (or, when it failed, none: this finishes the document).
  canvas_surface_destroy(&surface->base);
  return paginated;
}

namespace {

// Common to both public constructors: a stream that could not be opened is destroyed here and its
// error handed on in an error surface, so nothing is set up on top of it.
canvas_surface_t *create_over(canvas_output_stream_t *stream, double width, double height) {
  canvas_status_t status = _canvas_output_stream_get_status(stream);
  if (status != CANVAS_STATUS_SUCCESS) {
    _canvas_output_stream_destroy(stream);
    return _canvas_surface_create_in_error(status);
  }
  return _canvas_pdf_surface_create_for_stream_internal(stream, width, height);
}

}  // namespace

extern "C" canvas_surface_t *canvas_pdf_surface_create(const char *filename, double width_in_points,
                                                       double height_in_points) {
  // A file that cannot be opened is not reported on its own; the error travels in the stream's
  // status, which create_over checks.
  return create_over(_canvas_output_stream_create_for_filename(filename), width_in_points, height_in_points);
}

extern "C" canvas_surface_t *canvas_pdf_surface_create_for_stream(canvas_write_func_t write_func, void *closure,
                                                                  double width_in_points, double height_in_points) {
  // The null stands for the close function: the caller's closure stays the caller's to clean up.
  return create_over(_canvas_output_stream_create(write_func, nullptr, closure), width_in_points, height_in_points);
}

extern "C" void canvas_pdf_surface_set_size(canvas_surface_t *surface, double width_in_points,
                                            double height_in_points) {
  if (canvas_surface_status(surface) != CANVAS_STATUS_SUCCESS) return;
  // Users hold the wrapper, so the type test has two steps: first that the surface is paginated,
  // then that a PDF surface lies beneath it. The order matters, as asking for a target makes sense
  // only for a paginated surface.
  if (!_canvas_surface_is_paginated(surface) || !is_pdf(_canvas_paginated_surface_get_target(surface))) {
    _canvas_surface_set_error(surface, _canvas_error(CANVAS_STATUS_WRONG_SURFACE_TYPE));
    return;
  }
  canvas_surface_t *target = _canvas_paginated_surface_get_target(surface);
  canvas_status_t status = canvas_surface_status(target);
  if (status != CANVAS_STATUS_SUCCESS) {
    // An error of the hidden PDF surface is passed to the wrapper, the one whose status the caller
    // can see.
    _canvas_surface_set_error(surface, status);
    return;
  }
  // The exact size goes to the document and the rounded one to the wrapper, and both have to
  // change together: 100.5 points stay 100.5 in the document and become 101 in the wrapper.
  _canvas_pdf_surface_set_size_internal(as_pdf(target), width_in_points, height_in_points);
  status = _canvas_paginated_surface_set_size(surface, page_side(width_in_points), page_side(height_in_points));
  if (status != CANVAS_STATUS_SUCCESS) _canvas_surface_set_error(surface, status);
}
