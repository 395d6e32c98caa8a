// The PostScript surface: creation, the exports, the page protocol the paginated surface drives (classify,
// native, fallback, show page), what PostScript draws natively, and finishing the document: header, prolog,
// setup, fonts, the page bodies copied from the temporary file, and the trailer.
#include "ps_surface.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "font.h"
#include "meta_surface.h"
#include "scaled_font_subsets.h"

namespace {

// Builds a PostScript document in two stages. Page bodies go through `stream` into a temporary
// file, and finishing then writes header, prolog and fonts to `final_stream` and copies the bodies
// after them, because page count, boxes and language level are settled only at the end. Callers
// hold a paginated wrapper, which extract_ps_surface unwraps for the public setters. In classify
// mode the drawing operations only answer, through analyze_operation, whether PostScript can take
// them; otherwise they emit the source and then the shape. Drawing code flushes pdf_operators
// before writing to `stream` itself, since both share it.
canvas_ps_surface_t *as_ps(void *abstract_surface) { return static_cast<canvas_ps_surface_t *>(abstract_surface); }

// This table and ps_level_strings follow the order of the enum: canvas_ps_level_to_string uses the
// enum value itself as the index, so a new level needs an entry in both, at the matching place.
constexpr canvas_ps_level_t ps_levels[] = {CANVAS_PS_LEVEL_2, CANVAS_PS_LEVEL_3};
constexpr const char *ps_level_strings[] = {"PS Level 2", "PS Level 3"};
constexpr size_t kMaxDscComment = 255;

// The PDF operator names the content operators write, as PostScript procedures.
constexpr char kProlog[] =
    "/q { gsave } bind def\n"
    "/Q { grestore } bind def\n"
    "/cm { 6 array astore concat } bind def\n"
    "/w { setlinewidth } bind def\n"
    "/J { setlinecap } bind def\n"
    "/j { setlinejoin } bind def\n"
    "/M { setmiterlimit } bind def\n"
    "/d { setdash } bind def\n"
    "/m { moveto } bind def\n"
    "/l { lineto } bind def\n"
    "/c { curveto } bind def\n"
    "/h { closepath } bind def\n"
    "/re { exch dup neg 3 1 roll 5 3 roll moveto 0 rlineto\n"
    "      0 exch rlineto 0 rlineto closepath } bind def\n"
    "/S { stroke } bind def\n"
    "/f { fill } bind def\n"
    "/f* { eofill } bind def\n"
    "/B { fill stroke } bind def\n"
    "/B* { eofill stroke } bind def\n"
    "/n { newpath } bind def\n"
    "/W { clip } bind def\n"
    "/W* { eoclip } bind def\n"
    "/BT { } bind def\n"
    "/ET { } bind def\n"
    "/pdfmark where { pop globaldict /?pdfmark /exec load put }\n"
    "    { globaldict begin /?pdfmark /pop load def /pdfmark\n"
    "    /cleartomark load def end } ifelse\n"
    "/BDC { mark 3 1 roll /BDC pdfmark } bind def\n"
    "/EMC { mark /EMC pdfmark } bind def\n"
    "/canvas_store_point { /canvas_point_y exch def /canvas_point_x exch def } def\n"
    "/Tj { show currentpoint canvas_store_point } bind def\n"
    "/TJ {\n"
    "  {\n"
    "    dup\n"
    "    type /stringtype eq\n"
    "    { show } { -0.001 mul 0 canvas_font_matrix dtransform rmoveto } ifelse\n"
    "  } forall\n"
    "  currentpoint canvas_store_point\n"
    "} bind def\n"
    "/canvas_selectfont { canvas_font_matrix aload pop pop pop 0 0 6 array astore\n"
    "    canvas_font exch selectfont canvas_point_x canvas_point_y moveto } bind def\n"
    "/Tf { pop /canvas_font exch def /canvas_font_matrix where\n"
    "      { pop canvas_selectfont } if } bind def\n"
    "/Td { matrix translate canvas_font_matrix matrix concatmatrix dup\n"
    "      /canvas_font_matrix exch def dup 4 get exch 5 get canvas_store_point\n"
    "      /canvas_font where { pop canvas_selectfont } if } bind def\n"
    "/Tm { 2 copy 8 2 roll 6 array astore /canvas_font_matrix exch def\n"
    "      canvas_store_point /canvas_font where { pop canvas_selectfont } if } bind def\n"
    "/g { setgray } bind def\n"
    "/rg { setrgbcolor } bind def\n"
    "/d1 { setcachedevice } bind def\n";

// Anything but CANVAS_PS_LEVEL_3 counts as 2; the number ends up in the LanguageLevel comment and
// in the check the printer runs.
int level_number(canvas_ps_level_t level) { return level == CANVAS_PS_LEVEL_3 ? 3 : 2; }

// A length or coordinate in points as a whole number; sizes no page can have (or not a number) are held to
// a range every conversion can take.
int whole_points(double points) {
  // Converting a double outside int's range is undefined, so the value is held to plus or minus
  // 2^30 before the cast.
  constexpr double kLimit = 1 << 30;
  // The negated comparison catches NaN along with the very negative values, as any comparison with
  // NaN is false; NaN then gives 0 and the rest -2^30.
  if (!(points > -kLimit)) return points != points ? 0 : -(1 << 30);
  // The cast drops the fraction, so callers round with floor or ceil first: ceil(595.276) arrives
  // as 596 and stays 596.
  return points < kLimit ? static_cast<int>(points) : 1 << 30;
}

// ctime's layout ("Mon Dec 28 12:27:07 2026\n") without its locale or its buffer limits.
void format_date(const std::tm &tm, char *out, size_t size) {
  // Fixed English names keep the date the same in every locale; strftime would follow the current
  // one.
  static const char days[7][4] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char months[12][4] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // The text ends in its own newline, which the header relies on: its CreationDate line adds none.
  // tm_year counts from 1900 and is widened before the addition, so a huge year cannot overflow
  // int.
  std::snprintf(out, size, "%s %s %2d %02d:%02d:%02d %lld\n", days[tm.tm_wday % 7], months[tm.tm_mon % 12], tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<long long>(tm.tm_year) + 1900);
}

// SOURCE_DATE_EPOCH, when it is a plain decimal number of seconds, fixes the date (in UTC) so that the same
// drawing gives the same document.
bool source_date_epoch(std::time_t *when) {
  // Returns false, leaving `when` untouched, if the variable is unset, empty, too long or holds
  // anything but digits; a sign or a space is enough to refuse it.
  const char *text = std::getenv("SOURCE_DATE_EPOCH");
  // Eighteen digits stay below 10^18, well inside a 64-bit long long, so the loop below needs no
  // overflow test.
  if (text == nullptr || *text == '\0' || std::strlen(text) > 18) return false;
  long long seconds = 0;
  for (const char *p = text; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return false;
    seconds = seconds * 10 + (*p - '0');
  }
  *when = static_cast<std::time_t>(seconds);
  // Catches a time_t narrower than long long: if the value does not survive the round trip, the
  // variable is ignored rather than giving a wrong date.
  return static_cast<long long>(*when) == seconds;
}

// Prefers the fixed date and falls back to the clock in local time. With SOURCE_DATE_EPOCH=86400
// the result is "Fri Jan  2 00:00:00 1970" wherever it runs.
void creation_date(char *out, size_t size) {
  std::tm tm;
  std::time_t when;
  // gmtime_r can fail for a value that parsed well, since the year must fit an int; the clock is
  // used then too.
  if (source_date_epoch(&when) && gmtime_r(&when, &tm) != nullptr) {
    format_date(tm, out, size);
    return;
  }
  when = std::time(nullptr);
  if (localtime_r(&when, &tm) != nullptr) {
    format_date(tm, out, size);
  } else {
    // Keeps the newline of the normal layout, so the header's next comment still starts on its own
    // line.
    std::snprintf(out, size, "unknown\n");
  }
}

// The array holds only pointers to strdup'd strings, so each string is freed before the array
// itself. The array is finished afterwards and needs _canvas_array_init before it is used again,
// as ps_set_bounding_box does for the page comments.
void free_comments(canvas_array_t *comments) {
  for (int i = 0; i < _canvas_array_num_elements(comments); ++i) {
    char *text;
    _canvas_array_copy_element(comments, i, &text);
    std::free(text);
  }
  _canvas_array_fini(comments);
}

// Comments start with '%', so they are passed as an argument to "%s" and never as the format
// itself.
void emit_comments(canvas_output_stream_t *out, canvas_array_t *comments) {
  for (int i = 0; i < _canvas_array_num_elements(comments); ++i) {
    char *text;
    _canvas_array_copy_element(comments, i, &text);
    _canvas_output_stream_printf(out, "%s\n", text);
  }
}

// Needed wherever the emitted code restores an older graphics state: the colour last sent is then
// no longer the one in force, and the next source must send its own.
void forget_color(canvas_ps_surface_t *surface) { surface->current_color_valid = false; }

// A full disk or a size limit is the temporary file's failure, not the document's output's.
canvas_status_t flush_tmpfile(canvas_ps_surface_t *surface) {
  // The count is cleared before the write, so a failed flush drops its bytes instead of sending
  // them again at the next call.
  const size_t n = surface->tmpfile_buffered;
  surface->tmpfile_buffered = 0;
  if (n != 0 && std::fwrite(surface->tmpfile_buffer, 1, n, surface->tmpfile) != n)
    return _canvas_error(CANVAS_STATUS_TEMP_FILE_ERROR);
  return CANVAS_STATUS_SUCCESS;
}

// Output callback of the body stream; `closure` is the surface itself. Bytes gather in
// tmpfile_buffer and reach the file when the next piece would not fit, so the file alone is
// incomplete until flush_tmpfile runs.
canvas_status_t write_tmpfile(void *closure, const unsigned char *data, unsigned int length) {
  auto *surface = static_cast<canvas_ps_surface_t *>(closure);
  const size_t room = sizeof surface->tmpfile_buffer;
  // tmpfile_buffered never exceeds the buffer size, so the subtraction cannot wrap. Comparing with
  // the room left also avoids adding `length` to the count, which could overflow.
  if (length > room - surface->tmpfile_buffered) {
    canvas_status_t status = flush_tmpfile(surface);
    if (status != CANVAS_STATUS_SUCCESS) return status;
  }
  // A piece as large as the buffer goes straight to the file. Order is kept because the buffer is
  // empty here: if it held even one byte, such a piece could not have fitted and the flush above
  // has already run.
  if (length >= room) {
    if (std::fwrite(data, 1, length, surface->tmpfile) != length) return _canvas_error(CANVAS_STATUS_TEMP_FILE_ERROR);
    return CANVAS_STATUS_SUCCESS;
  }
  std::memcpy(surface->tmpfile_buffer + surface->tmpfile_buffered, data, length);
  surface->tmpfile_buffered += length;
  return CANVAS_STATUS_SUCCESS;
}

// ---- what PostScript draws ----

const canvas_gradient_pattern_t *as_gradient(const canvas_pattern_t *pattern) {
  // The cast relies on a gradient pattern starting with the plain pattern; other types give null,
  // which lets callers test and convert in one step.
  bool gradient = pattern->type == CANVAS_PATTERN_TYPE_LINEAR || pattern->type == CANVAS_PATTERN_TYPE_RADIAL;
  return gradient ? reinterpret_cast<const canvas_gradient_pattern_t *>(pattern) : nullptr;
}

// Reads `surface` without looking at the type, so the caller must already know that this is a
// surface pattern.
canvas_surface_t *pattern_surface(const canvas_pattern_t *pattern) {
  return reinterpret_cast<const canvas_surface_pattern_t *>(pattern)->surface;
}

bool source_is_image(const canvas_pattern_t *pattern) {
  if (pattern->type != CANVAS_PATTERN_TYPE_SURFACE) return false;
  const canvas_surface_t *s = pattern_surface(pattern);
  // Recordings are excluded here and handled by source_is_recording, so no pattern passes both
  // tests. A back end without acquire_source_image has no pixels to offer.
  return !_canvas_surface_is_meta(s) && s->backend->acquire_source_image != nullptr;
}

// Only a bounded recording has the size its replay is clipped to.
bool source_is_recording(const canvas_pattern_t *pattern) {
  if (pattern->type != CANVAS_PATTERN_TYPE_SURFACE) return false;
  const canvas_surface_t *s = pattern_surface(pattern);
  // An unbounded recording has a negative width. It fails this test and source_is_image too, so
  // analyze_operation answers that it is unsupported.
  return _canvas_surface_is_meta(s) && reinterpret_cast<const canvas_meta_surface_t *>(s)->width >= 0;
}

// Shading patterns draw radial gradients only inside the circles' cone: nested circles, no repetition.
bool radial_is_drawable(const canvas_pattern_t *pattern) {
  const auto *radial = reinterpret_cast<const canvas_radial_pattern_t *>(pattern);
  if (pattern->extend != CANVAS_EXTEND_NONE && pattern->extend != CANVAS_EXTEND_PAD) return false;
  double dx = _canvas_fixed_to_double(radial->c2.x - radial->c1.x);
  double dy = _canvas_fixed_to_double(radial->c2.y - radial->c1.y);
  // One circle lies inside the other exactly when the distance between centres is at most the
  // difference of the radii. Centres (0,0) and (3,4) are 5 apart: radii 10 and 20 pass, as 5 <=
  // 10, while radii 10 and 12 fail, as 5 > 2.
  return std::sqrt(dx * dx + dy * dy) <= std::fabs(_canvas_fixed_to_double(radial->r2 - radial->r1));
}

// Gradients need level 3 shadings and one alpha, which blending with the page can stand for.
bool source_is_supported(canvas_ps_surface_t *surface, const canvas_pattern_t *pattern) {
  // Besides answering, this raises ps_level_used when it accepts a gradient that needs level 3, so
  // it should be called only for operations that are otherwise acceptable.
  if (pattern->type == CANVAS_PATTERN_TYPE_SOLID) return true;
  if (const canvas_gradient_pattern_t *gradient = as_gradient(pattern)) {
    // With no stop or a single one there is no colour change to shade, so this is accepted at
    // level 2 and leaves ps_level_used alone.
    if (gradient->n_stops <= 1) return true;
    if (surface->ps_level != CANVAS_PS_LEVEL_3) return false;
    // All stops are compared with the first. Alphas 0.5, 0.5, 0.5 pass and can be blended as one;
    // 1.0, 1.0, 0.5 do not.
    for (unsigned int i = 1; i < gradient->n_stops; ++i)
      if (gradient->stops[i].color.alpha != gradient->stops[0].color.alpha) return false;
    if (pattern->type == CANVAS_PATTERN_TYPE_RADIAL && !radial_is_drawable(pattern)) return false;
    surface->ps_level_used = CANVAS_PS_LEVEL_3;
    return true;
  }
  return source_is_image(pattern) || source_is_recording(pattern);
}

// Decides by the pixels themselves: opaque images are drawn as they are, on/off alpha becomes a
// mask if level 3 is allowed, and everything else must be flattened. The pattern must have passed
// source_is_image.
canvas_int_status_t image_answer(canvas_ps_surface_t *surface, const canvas_pattern_t *pattern) {
  canvas_surface_t *s = pattern_surface(pattern);
  canvas_image_surface_t *image = nullptr;
  void *extra = nullptr;
  canvas_int_status_t status = _canvas_surface_acquire_source_image(s, &image, &extra);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  status = canvas_surface_status(&image->base);
  canvas_image_transparency_t transparency = CANVAS_IMAGE_HAS_ALPHA;
  if (status == CANVAS_STATUS_SUCCESS) transparency = _canvas_image_analyze_transparency(image);
  // Released before the status is examined, so a failed image is given back as well as a good one;
  // nothing below touches the pixels.
  _canvas_surface_release_source_image(s, image, extra);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  if (transparency == CANVAS_IMAGE_IS_OPAQUE) return CANVAS_STATUS_SUCCESS;
  if (transparency == CANVAS_IMAGE_HAS_BILEVEL_ALPHA && surface->ps_level == CANVAS_PS_LEVEL_3) {
    // A one-bit mask: ImageType 3.
    surface->ps_level_used = CANVAS_PS_LEVEL_3;
    return CANVAS_STATUS_SUCCESS;
  }
  return CANVAS_INT_STATUS_FLATTEN_TRANSPARENCY;
}

// Classify-mode answer for paint, fill, stroke and glyphs. Success means native drawing,
// UNSUPPORTED asks for a fallback, and the other two codes ask the paginated side to look inside a
// recording or to treat the source as translucent. A solid colour of alpha 0.5 gives
// FLATTEN_TRANSPARENCY under OVER but plain success under SOURCE.
canvas_int_status_t analyze_operation(canvas_ps_surface_t *surface, canvas_operator_t op,
                                      const canvas_pattern_t *pattern) {
  // The operator first: a gradient drawn as an image must not raise the document's level.
  if (op != CANVAS_OPERATOR_SOURCE && op != CANVAS_OPERATOR_OVER) return CANVAS_INT_STATUS_UNSUPPORTED;
  if (!source_is_supported(surface, pattern)) return CANVAS_INT_STATUS_UNSUPPORTED;
  // A recording's answer depends on what it holds, so it is handed back for analysis before the
  // operator matters any further.
  if (source_is_recording(pattern)) return CANVAS_INT_STATUS_ANALYZE_META_PATTERN;
  // Source: translucent images are flattened over the page colour.
  if (op == CANVAS_OPERATOR_SOURCE) return CANVAS_STATUS_SUCCESS;
  // Only solids and gradients get here, as recordings have returned already; their opacity is
  // known from the pattern without fetching pixels.
  if (!source_is_image(pattern))
    return _canvas_pattern_is_opaque(pattern) ? canvas_int_status_t{CANVAS_STATUS_SUCCESS}
                                              : canvas_int_status_t{CANVAS_INT_STATUS_FLATTEN_TRANSPARENCY};
  return image_answer(surface, pattern);
}

// ---- back-end operations ----

canvas_surface_t *ps_create_similar(void *, canvas_content_t content, int width, int height) {
  // Similar surfaces are recordings of the given size, so using one as a source later passes
  // source_is_recording and can be replayed as drawing commands instead of pixels.
  return _canvas_meta_surface_create(content, width, height);
}

canvas_status_t copy_body(canvas_ps_surface_t *surface) {
  // Three layers are checked in order: the body stream's status, the bytes still in
  // tmpfile_buffer, then stdio's own buffer. This has to come before the rewind, which reports no
  // failure and clears the file's error flag.
  if (_canvas_output_stream_get_status(surface->stream) != CANVAS_STATUS_SUCCESS ||
      flush_tmpfile(surface) != CANVAS_STATUS_SUCCESS || std::fflush(surface->tmpfile) != 0)
    return _canvas_error(CANVAS_STATUS_TEMP_FILE_ERROR);
  std::rewind(surface->tmpfile);
  unsigned char block[4096];
  size_t n;
  while ((n = std::fread(block, 1, sizeof block, surface->tmpfile)) > 0)
    _canvas_output_stream_write(surface->final_stream, block, static_cast<unsigned int>(n));
  // fread returns 0 both at the end and on a read error; only ferror tells a complete body from a
  // cut one.
  if (std::ferror(surface->tmpfile)) return _canvas_error(CANVAS_STATUS_TEMP_FILE_ERROR);
  return _canvas_output_stream_get_status(surface->final_stream);
}

// Runs at finish, because the page count, the union of the page boxes and the level in use are
// final only then. A document without pages reports zero pages and the box 0 0 0 0 left by calloc.
void emit_header(canvas_ps_surface_t *surface) {
  canvas_output_stream_t *out = surface->final_stream;
  char date[64];
  creation_date(date, sizeof date);
  _canvas_output_stream_printf(out,
                               "%%!PS-Adobe-3.0%s\n"
                               "%%%%Creator: canvas %s\n"
                               "%%%%CreationDate: %s"
                               "%%%%Pages: %d\n"
                               "%%%%BoundingBox: %d %d %d %d\n",
                               surface->eps ? " EPSF-3.0" : "", canvas_version_string(), date, surface->num_pages,
                               surface->bbox_x1, surface->bbox_y1, surface->bbox_x2, surface->bbox_y2);
  // The level declared is the one the drawing needed, not the ceiling in ps_level: a document of
  // solid fills stays at level 2 even when level 3 is allowed.
  const int level = level_number(surface->ps_level_used);
  _canvas_output_stream_printf(out, "%%%%DocumentData: Clean7Bit\n%%%%LanguageLevel: %d\n", level);
  emit_comments(out, &surface->dsc_header_comments);
  _canvas_output_stream_printf(out, "%%%%EndComments\n%%%%BeginProlog\n");
  // An EPS file runs inside another document, so it saves the state and records both stack depths
  // for the trailer to undo. op_count subtracts 1 because the name /op_count is itself on the
  // stack when `count` runs; dict_count is taken before `begin`, so the trailer also ends
  // userdict.
  if (surface->eps) {
    _canvas_output_stream_printf(out,
                                 "/canvas_eps_state save def\n"
                                 "/dict_count countdictstack def\n"
                                 "/op_count count 1 sub def\n"
                                 "userdict begin\n");
  } else {
    // The interpreter's level is compared when the file is printed. For a level 3 document a level
    // 2 printer evaluates `2 3 lt`, prints the message on a page and quits. `languagelevel` is
    // looked up first because level 1 interpreters may not define it.
    _canvas_output_stream_printf(out,
                                 "/languagelevel where\n"
                                 "{ pop languagelevel } { 1 } ifelse\n"
                                 "%d lt { /Helvetica findfont 12 scalefont setfont 50 500 moveto\n"
                                 "  (This print job requires a PostScript Language Level %d printer.) show\n"
                                 "  showpage quit } if\n",
                                 level, level);
  }
  // The minus 1 leaves out the string's terminating zero byte, which does not belong in the
  // document.
  _canvas_output_stream_write(out, kProlog, sizeof kProlog - 1);
  _canvas_output_stream_printf(out, "%%%%EndProlog\n");
  if (_canvas_array_num_elements(&surface->dsc_setup_comments) > 0) {
    _canvas_output_stream_printf(out, "%%%%BeginSetup\n");
    emit_comments(out, &surface->dsc_setup_comments);
    _canvas_output_stream_printf(out, "%%%%EndSetup\n");
  }
}

// Pages after an EPS file's one are painted into nothing, so the file stays one page.
void set_body_stream(canvas_ps_surface_t *surface, canvas_output_stream_t *stream) {
  // Both pointers must change together: page code writes partly through surface->stream and partly
  // through pdf_operators, and a split would send half of a page elsewhere.
  surface->stream = stream;
  _canvas_pdf_operators_set_stream(&surface->pdf_operators, stream);
}

// Puts the real body stream back after a discarded EPS page and destroys the null stream. Does
// nothing when no page is being discarded, so it can be called at any point where the body stream
// is needed.
canvas_status_t end_discarding(canvas_ps_surface_t *surface) {
  if (surface->discarded_page_body == nullptr) return CANVAS_STATUS_SUCCESS;
  canvas_status_t status = _canvas_output_stream_destroy(surface->stream);
  set_body_stream(surface, surface->discarded_page_body);
  surface->discarded_page_body = nullptr;
  return status;
}

// Every step runs its cleanup whatever happened before, and `status` keeps the first error. The
// operators are finished before the body is copied, so anything they still hold reaches the
// temporary file first, and fonts are written ahead of the pages that select them.
canvas_status_t ps_finish(void *abstract_surface) {
  canvas_ps_surface_t *surface = as_ps(abstract_surface);
  canvas_status_t status = canvas_surface_status(&surface->base);
  // A page that failed half-way may have left its nothing in place of the body.
  canvas_status_t restored = end_discarding(surface);
  if (status == CANVAS_STATUS_SUCCESS) status = restored;
  canvas_status_t flushed = _canvas_pdf_operators_fini(&surface->pdf_operators);
  if (status == CANVAS_STATUS_SUCCESS) status = flushed;
  emit_header(surface);
  if (status == CANVAS_STATUS_SUCCESS) status = _canvas_ps_surface_emit_fonts(surface);
  // A document whose fonts failed gets no body: it would select fonts that are not there.
  if (status == CANVAS_STATUS_SUCCESS) {
    status = copy_body(surface);
    canvas_output_stream_t *out = surface->final_stream;
    _canvas_output_stream_printf(out, "%%%%Trailer\n");
    if (surface->eps)
      _canvas_output_stream_printf(out,
                                   "count op_count sub {pop} repeat\n"
                                   "countdictstack dict_count sub {end} repeat\n"
                                   "canvas_eps_state restore\n");
    _canvas_output_stream_printf(out, "%%%%EOF\n");
  }
  // The subsets must outlive the font emission above, which reads them; pdf_operators, which was
  // given them at creation, is already finished.
  _canvas_scaled_font_subsets_destroy(surface->font_subsets);
  surface->font_subsets = nullptr;
  // The body stream goes before its file is closed, since its callback still writes to
  // surface->tmpfile. Any failure in closing it is reported as a temporary file error.
  canvas_status_t closed = _canvas_output_stream_destroy(surface->stream);
  if (status == CANVAS_STATUS_SUCCESS && closed != CANVAS_STATUS_SUCCESS)
    status = _canvas_error(CANVAS_STATUS_TEMP_FILE_ERROR);
  std::fclose(surface->tmpfile);  // which deletes it
  closed = _canvas_output_stream_destroy(surface->final_stream);
  if (status == CANVAS_STATUS_SUCCESS) status = closed;
  // The page list may still hold comments added after the last page was opened; they are dropped
  // with the others.
  free_comments(&surface->dsc_header_comments);
  free_comments(&surface->dsc_setup_comments);
  free_comments(&surface->dsc_page_setup_comments);
  return status;
}

// Counts the page, or for an EPS file that already has one, redirects the page to a null stream
// without counting it. num_pages therefore never passes 1 for EPS, and neither do the Pages and
// Page comments.
canvas_int_status_t ps_start_page(void *abstract_surface) {
  canvas_ps_surface_t *surface = as_ps(abstract_surface);
  if (!surface->eps || surface->num_pages == 0) {
    surface->num_pages++;
    return CANVAS_STATUS_SUCCESS;
  }
  // An earlier extra page may have failed before ps_show_page restored the stream; without this,
  // the null stream would be saved below as the real body.
  canvas_status_t status = end_discarding(surface);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  canvas_output_stream_t *nowhere = _canvas_null_stream_create();
  status = _canvas_output_stream_get_status(nowhere);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  surface->discarded_page_body = surface->stream;
  set_body_stream(surface, nowhere);
  return CANVAS_STATUS_SUCCESS;
}

void ps_set_paginated_mode(void *abstract_surface, canvas_paginated_mode_t mode) {
  // The mode decides what the drawing operations do: in CLASSIFY they only answer, in the others
  // they write to the page.
  as_ps(abstract_surface)->paginated_mode = mode;
}

// Opens the page in the body: its DSC comments, its setup and its box (EPS: the ink box, y up).
canvas_int_status_t ps_set_bounding_box(void *abstract_surface, canvas_box_t *bbox) {
  canvas_ps_surface_t *surface = as_ps(abstract_surface);
  // A discarded page must neither widen the document's box nor use up the page setup comments.
  if (surface->discarded_page_body != nullptr) return CANVAS_STATUS_SUCCESS;
  int x1, y1, x2, y2;
  if (surface->eps) {
    // Floor for the lower corner and ceil for the upper one, so the box never cuts ink. The flip
    // swaps the y edges: at height 100, ink from y 20.5 to 40.25 gives y1 = floor(59.75) = 59 and
    // y2 = ceil(79.5) = 80.
    x1 = whole_points(std::floor(_canvas_fixed_to_double(bbox->p1.x)));
    y1 = whole_points(std::floor(surface->height - _canvas_fixed_to_double(bbox->p2.y)));
    x2 = whole_points(std::ceil(_canvas_fixed_to_double(bbox->p2.x)));
    y2 = whole_points(std::ceil(surface->height - _canvas_fixed_to_double(bbox->p1.y)));
  } else {
    x1 = 0;
    y1 = 0;
    x2 = whole_points(std::ceil(surface->width));
    y2 = whole_points(std::ceil(surface->height));
  }
  canvas_output_stream_t *out = surface->stream;
  _canvas_output_stream_printf(out, "%%%%Page: %d %d\n%%%%BeginPageSetup\n", surface->num_pages, surface->num_pages);
  emit_comments(out, &surface->dsc_page_setup_comments);
  // Page setup comments belong to one page only, so the list is emptied and made ready for the
  // next.
  free_comments(&surface->dsc_page_setup_comments);
  _canvas_array_init(&surface->dsc_page_setup_comments, sizeof(char *));
  // The closing `q` saves the bare page state. ps_intersect_clip_path returns to it with "Q q" and
  // ps_show_page closes it, so saves and restores inside the page must balance.
  _canvas_output_stream_printf(out, "%%%%PageBoundingBox: %d %d %d %d\n%%%%EndPageSetup\nq\n", x1, y1, x2, y2);
  // The first page sets the box outright; merging it with the zeros from calloc would stretch the
  // union to the origin. Later pages widen it: 0 0 200 300 with 0 0 400 100 gives 0 0 400 300.
  if (surface->num_pages == 1) {
    surface->bbox_x1 = x1;
    surface->bbox_y1 = y1;
    surface->bbox_x2 = x2;
    surface->bbox_y2 = y2;
  } else {
    surface->bbox_x1 = x1 < surface->bbox_x1 ? x1 : surface->bbox_x1;
    surface->bbox_y1 = y1 < surface->bbox_y1 ? y1 : surface->bbox_y1;
    surface->bbox_x2 = x2 > surface->bbox_x2 ? x2 : surface->bbox_x2;
    surface->bbox_y2 = y2 > surface->bbox_y2 ? y2 : surface->bbox_y2;
  }
  // The previous page's final Q and showpage undid its graphics state, so neither the colour nor
  // the operators' state carries over.
  forget_color(surface);
  _canvas_pdf_operators_reset(&surface->pdf_operators);
  return _canvas_output_stream_get_status(out);
}

bool ps_supports_fine_grained_fallbacks(void *) { return true; }

canvas_int_status_t ps_show_page(void *abstract_surface) {
  canvas_ps_surface_t *surface = as_ps(abstract_surface);
  // Pending operators must be written before the Q that closes the page, or they would land after
  // the showpage.
  canvas_status_t status = _canvas_pdf_operators_flush(&surface->pdf_operators);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  _canvas_output_stream_printf(surface->stream, "Q\nshowpage\n");
  status = _canvas_output_stream_get_status(surface->stream);
  // Runs even if the page failed, so the real body stream is back in place; the page's own error
  // still wins.
  canvas_status_t ended = end_discarding(surface);
  return status != CANVAS_STATUS_SUCCESS ? status : ended;
}

canvas_int_status_t ps_get_extents(void *abstract_surface, canvas_rectangle_int_t *rectangle) {
  canvas_ps_surface_t *surface = as_ps(abstract_surface);
  rectangle->x = 0;
  rectangle->y = 0;
  // A negative size becomes 0 here; cast to unsigned it would turn into a huge extent. Fractions
  // round up, so 595.276 points give 596.
  rectangle->width = static_cast<uint32_t>(std::max(whole_points(std::ceil(surface->width)), 0));
  rectangle->height = static_cast<uint32_t>(std::max(whole_points(std::ceil(surface->height)), 0));
  return CANVAS_STATUS_SUCCESS;
}

void ps_get_font_options(void *, canvas_font_options_t *options) { _canvas_font_options_init_vector(options); }

canvas_int_status_t ps_intersect_clip_path(void *abstract_surface, canvas_path_fixed_t *path,
                                           canvas_fill_rule_t fill_rule, double, canvas_antialias_t) {
  canvas_ps_surface_t *surface = as_ps(abstract_surface);
  // Clips draw nothing and leave nothing to decide, so classification accepts them without
  // writing.
  if (surface->paginated_mode == CANVAS_PAGINATED_MODE_CLASSIFY) return CANVAS_STATUS_SUCCESS;
  if (path != nullptr) return _canvas_pdf_operators_clip(&surface->pdf_operators, path, fill_rule);
  // Back to the page's own clip: every page body opens with "q".
  canvas_status_t status = _canvas_pdf_operators_flush(&surface->pdf_operators);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  // PostScript can only shrink a clip, so widening it means going back to a saved state: Q
  // restores the page's opening state and q saves it again for the next reset. Colour and text
  // state are lost with it, hence the two calls below.
  _canvas_output_stream_printf(surface->stream, "Q q\n");
  forget_color(surface);
  _canvas_pdf_operators_reset(&surface->pdf_operators);
  return _canvas_output_stream_get_status(surface->stream);
}

// Selects the source; a source that draws nothing makes the operation succeed without drawing.
canvas_int_status_t select_source(canvas_ps_surface_t *surface, const canvas_pattern_t *source, canvas_operator_t op,
                                  bool *nothing) {
  // Turns NOTHING_TO_DO into success plus a flag. Callers must test both: `*nothing` set means
  // stop without emitting the shape, and any status but success is a real failure.
  canvas_int_status_t status = _canvas_ps_surface_emit_pattern(surface, source, op);
  *nothing = status == CANVAS_INT_STATUS_NOTHING_TO_DO;
  return *nothing ? canvas_int_status_t{CANVAS_STATUS_SUCCESS} : status;
}

canvas_int_status_t ps_paint(void *abstract_surface, canvas_operator_t op, const canvas_pattern_t *source) {
  canvas_ps_surface_t *surface = as_ps(abstract_surface);
  if (surface->paginated_mode == CANVAS_PAGINATED_MODE_CLASSIFY) return analyze_operation(surface, op, source);
  // The rectangles below go straight to the stream, so operators still held back must be written
  // first to keep the drawing order.
  canvas_status_t status = _canvas_pdf_operators_flush(&surface->pdf_operators);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  canvas_output_stream_t *out = surface->stream;
  canvas_rectangle_int_t extents;
  ps_get_extents(surface, &extents);
  if (_canvas_ps_surface_draws_surface_directly(source)) {
    // The q and Q around the surface confine the page clip, and whatever state painting the
    // surface sets up, to this one operation.
    _canvas_output_stream_printf(out, "q 0 0 %d %d rectclip\n", extents.width, extents.height);
    status = _canvas_ps_surface_paint_surface(surface, reinterpret_cast<const canvas_surface_pattern_t *>(source), op);
    if (status != CANVAS_STATUS_SUCCESS) return status;
    _canvas_output_stream_printf(out, "Q\n");
    _canvas_pdf_operators_reset(&surface->pdf_operators);
    return _canvas_output_stream_get_status(out);
  }
  bool nothing;
  canvas_int_status_t selected = select_source(surface, source, op, &nothing);
  if (selected != CANVAS_STATUS_SUCCESS || nothing) return selected;
  // The page box is filled in PostScript coordinates from the lower left corner, with both sides
  // rounded up so that a fractional edge is covered.
  _canvas_output_stream_printf(out, "0 0 %d %d rectfill\n", extents.width, extents.height);
  return _canvas_output_stream_get_status(out);
}

canvas_int_status_t ps_fill(void *abstract_surface, canvas_operator_t op, const canvas_pattern_t *source,
                            canvas_path_fixed_t *path, canvas_fill_rule_t fill_rule, double, canvas_antialias_t) {
  canvas_ps_surface_t *surface = as_ps(abstract_surface);
  if (surface->paginated_mode == CANVAS_PAGINATED_MODE_CLASSIFY) return analyze_operation(surface, op, source);
  // A surface drawn directly cannot serve as a colour for `fill`, so the path becomes a clip and
  // the surface is painted through it, between q and Q so that the clip ends with this operation.
  if (_canvas_ps_surface_draws_surface_directly(source)) {
    canvas_status_t status = _canvas_pdf_operators_flush(&surface->pdf_operators);
    if (status != CANVAS_STATUS_SUCCESS) return status;
    _canvas_output_stream_printf(surface->stream, "q\n");
    canvas_int_status_t clipped = _canvas_pdf_operators_clip(&surface->pdf_operators, path, fill_rule);
    if (clipped != CANVAS_STATUS_SUCCESS) return clipped;
    status = _canvas_ps_surface_paint_surface(surface, reinterpret_cast<const canvas_surface_pattern_t *>(source), op);
    if (status != CANVAS_STATUS_SUCCESS) return status;
    _canvas_output_stream_printf(surface->stream, "Q\n");
    _canvas_pdf_operators_reset(&surface->pdf_operators);
    return _canvas_output_stream_get_status(surface->stream);
  }
  bool nothing;
  canvas_int_status_t selected = select_source(surface, source, op, &nothing);
  if (selected != CANVAS_STATUS_SUCCESS || nothing) return selected;
  return _canvas_pdf_operators_fill(&surface->pdf_operators, path, fill_rule);
}

// Has no direct surface branch: every source is emitted as a pattern and the stroke then uses it.
// Both `ctm` and its inverse are passed on, since the pen's shape follows the user's
// transformation.
canvas_int_status_t ps_stroke(void *abstract_surface, canvas_operator_t op, const canvas_pattern_t *source,
                              canvas_path_fixed_t *path, canvas_stroke_style_t *style, canvas_matrix_t *ctm,
                              canvas_matrix_t *ctm_inverse, double, canvas_antialias_t) {
  canvas_ps_surface_t *surface = as_ps(abstract_surface);
  if (surface->paginated_mode == CANVAS_PAGINATED_MODE_CLASSIFY) return analyze_operation(surface, op, source);
  bool nothing;
  canvas_int_status_t selected = select_source(surface, source, op, &nothing);
  if (selected != CANVAS_STATUS_SUCCESS || nothing) return selected;
  return _canvas_pdf_operators_stroke(&surface->pdf_operators, path, style, ctm, ctm_inverse);
}

canvas_int_status_t ps_show_glyphs(void *abstract_surface, canvas_operator_t op, const canvas_pattern_t *source,
                                   canvas_glyph_t *glyphs, int num_glyphs, canvas_scaled_font_t *scaled_font,
                                   int *remaining_glyphs) {
  canvas_ps_surface_t *surface = as_ps(abstract_surface);
  *remaining_glyphs = 0;
  if (surface->paginated_mode == CANVAS_PAGINATED_MODE_CLASSIFY) return analyze_operation(surface, op, source);
  // Tested before the source is selected, so an empty run leaves no stray colour in the page.
  if (num_glyphs <= 0) return CANVAS_STATUS_SUCCESS;
  bool nothing;
  canvas_int_status_t selected = select_source(surface, source, op, &nothing);
  if (selected != CANVAS_STATUS_SUCCESS || nothing) return selected;
  // No text or clusters are passed, only glyphs; the null pointers and zero counts say so.
  // *remaining_glyphs is already 0, so on success the caller takes the whole run as shown.
  return _canvas_pdf_operators_show_text_glyphs(&surface->pdf_operators, nullptr, 0, glyphs, num_glyphs, nullptr, 0,
                                                static_cast<canvas_text_cluster_flags_t>(0), scaled_font);
}

constexpr canvas_surface_backend_t ps_surface_backend = [] {
  // Value-initialised, so each operation not assigned below stays null. That includes
  // acquire_source_image, which is why source_is_image refuses a PostScript surface as an image.
  canvas_surface_backend_t b{};
  b.type = CANVAS_SURFACE_TYPE_PS;
  b.create_similar = ps_create_similar;
  b.finish = ps_finish;
  b.show_page = ps_show_page;
  b.intersect_clip_path = ps_intersect_clip_path;
  b.get_extents = ps_get_extents;
  b.get_font_options = ps_get_font_options;
  b.paint = ps_paint;
  b.stroke = ps_stroke;
  b.fill = ps_fill;
  b.show_glyphs = ps_show_glyphs;
  return b;
}();

// Filled by position, so the entries must keep the order of the struct's members; the fourth is
// deliberately left null.
constexpr canvas_paginated_surface_backend_t ps_paginated_backend = {
    ps_start_page, ps_set_paginated_mode, ps_set_bounding_box, nullptr, ps_supports_fine_grained_fallbacks};

// Recognised by the address of the back-end table, so only surfaces initialised with
// ps_surface_backend pass.
bool is_ps(const canvas_surface_t *surface) { return _canvas_surface_has_backend(surface, &ps_surface_backend); }

// The wrapper takes whole points, so a fractional side is rounded up and keeps its last partial
// point.
int page_side(double points) { return whole_points(std::ceil(points)); }

void set_size(canvas_ps_surface_t *surface, double width, double height) {
  surface->width = width;
  surface->height = height;
  // Canvas y runs down and PostScript y runs up, so (x, y) maps to (x, height - y): at height 842
  // the point (10, 42) lands at (10, 800). The matrix depends on the height, so the operators must
  // be given it again after each change of size.
  canvas_matrix_init(&surface->canvas_to_ps, 1, 0, 0, -1, 0, height);
  _canvas_pdf_operators_set_canvas_to_pdf_matrix(&surface->pdf_operators, &surface->canvas_to_ps);
}

// Over `stream`, which the document takes (destroyed on failure too). Returns the paginated surface.
canvas_surface_t *create_for_stream_internal(canvas_output_stream_t *stream, double width, double height) {
  // Zeroed memory matters: the failure path below tests `stream` and `tmpfile` for null, and the
  // page count and box start from 0.
  auto *surface = static_cast<canvas_ps_surface_t *>(std::calloc(1, sizeof(canvas_ps_surface_t)));
  if (surface == nullptr) {
    _canvas_output_stream_destroy(stream);
    return _canvas_surface_create_in_error(_canvas_error(CANVAS_STATUS_NO_MEMORY));
  }
  _canvas_surface_init(&surface->base, &ps_surface_backend, CANVAS_CONTENT_COLOR_ALPHA);
  surface->final_stream = stream;
  // An unnamed file that vanishes when closed: no name another process could guess or replace.
  errno = 0;
  // With errno cleared just before, an ENOMEM seen afterwards comes from this call and not from
  // some earlier one.
  surface->tmpfile = std::tmpfile();
  canvas_status_t status = CANVAS_STATUS_SUCCESS;
  if (surface->tmpfile == nullptr) {
    status = errno == ENOMEM ? CANVAS_STATUS_NO_MEMORY : CANVAS_STATUS_TEMP_FILE_ERROR;
  } else {
    surface->stream = _canvas_output_stream_create(write_tmpfile, nullptr, surface);
    status = _canvas_output_stream_get_status(surface->stream);
  }
  if (status == CANVAS_STATUS_SUCCESS) {
    surface->font_subsets = _canvas_scaled_font_subsets_create_simple();
    if (surface->font_subsets == nullptr) status = CANVAS_STATUS_NO_MEMORY;
  }
  // Nothing has been handed to the wrapper yet, so each piece is undone by hand: the body stream
  // before the file its callback writes to, then the caller's stream, then the surface.
  if (status != CANVAS_STATUS_SUCCESS) {
    if (surface->stream != nullptr) _canvas_output_stream_destroy(surface->stream);
    if (surface->tmpfile != nullptr) std::fclose(surface->tmpfile);
    _canvas_output_stream_destroy(stream);
    _canvas_user_data_array_fini(&surface->base.user_entries);
    std::free(surface);
    return _canvas_surface_create_in_error(_canvas_error(status));
  }
  surface->eps = false;
  surface->discarded_page_body = nullptr;
  surface->content = CANVAS_CONTENT_COLOR_ALPHA;
  surface->ps_level = CANVAS_PS_LEVEL_3;
  // Starts at the lowest level and is only ever raised, when classification accepts something that
  // needs level 3; ps_level above is the ceiling.
  surface->ps_level_used = CANVAS_PS_LEVEL_2;
  surface->paginated_mode = CANVAS_PAGINATED_MODE_CLASSIFY;
  _canvas_array_init(&surface->dsc_header_comments, sizeof(char *));
  _canvas_array_init(&surface->dsc_setup_comments, sizeof(char *));
  _canvas_array_init(&surface->dsc_page_setup_comments, sizeof(char *));
  // Points into the surface itself, at the list that canvas_ps_surface_dsc_comment appends to; it
  // moves from header to setup to page setup and never back.
  surface->dsc_comment_target = &surface->dsc_header_comments;
  // The matrix has to be valid before the operators are initialised with it; set_size then stores
  // the page size and sets the matrix again.
  canvas_matrix_init(&surface->canvas_to_ps, 1, 0, 0, -1, 0, height);
  _canvas_pdf_operators_init(&surface->pdf_operators, surface->stream, &surface->canvas_to_ps, surface->font_subsets);
  set_size(surface, width, height);

  canvas_surface_t *paginated = _canvas_paginated_surface_create(
      &surface->base, CANVAS_CONTENT_COLOR_ALPHA, page_side(width), page_side(height), &ps_paginated_backend);
  surface->paginated_surface = paginated;
  // The wrapper holds the only reference now (or, when it failed, none: this finishes the document).
  canvas_surface_destroy(&surface->base);
  return paginated;
}

// Takes ownership of `stream` in every case. A stream already in error, such as a file that could
// not be opened, is destroyed and its status comes back in an error surface.
canvas_surface_t *create_over(canvas_output_stream_t *stream, double width, double height) {
  canvas_status_t status = _canvas_output_stream_get_status(stream);
  if (status != CANVAS_STATUS_SUCCESS) {
    _canvas_output_stream_destroy(stream);
    return _canvas_surface_create_in_error(status);
  }
  return create_for_stream_internal(stream, width, height);
}

// The PostScript surface behind a user's surface, or null with the error set on the user's surface.
canvas_ps_surface_t *extract_ps_surface(canvas_surface_t *surface) {
  if (canvas_surface_status(surface) != CANVAS_STATUS_SUCCESS) return nullptr;
  if (!_canvas_surface_is_paginated(surface) || !is_ps(_canvas_paginated_surface_get_target(surface))) {
    _canvas_surface_set_error(surface, _canvas_error(CANVAS_STATUS_WRONG_SURFACE_TYPE));
    return nullptr;
  }
  canvas_surface_t *target = _canvas_paginated_surface_get_target(surface);
  // The target can have failed while the wrapper still looks fine, so its error is copied to the
  // wrapper.
  canvas_status_t status = canvas_surface_status(target);
  if (status != CANVAS_STATUS_SUCCESS) {
    _canvas_surface_set_error(surface, status);
    return nullptr;
  }
  return as_ps(target);
}

// A comment is one line of printable text: a control byte would end it and let the rest run as PostScript.
bool dsc_comment_is_valid(const char *comment) {
  // Also refuses the empty string, whose first byte is the terminator.
  if (comment[0] != '%') return false;
  size_t length = 0;
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(comment); *p != 0; ++p, ++length)
    if (*p < 0x20 || *p == 0x7f || length >= kMaxDscComment) return false;
  return true;
}

}  // namespace

// Returns a surface in every case; failures to open the file show up in its status.
extern "C" canvas_surface_t *canvas_ps_surface_create(const char *filename, double width_in_points,
                                                      double height_in_points) {
  return create_over(_canvas_output_stream_create_for_filename(filename), width_in_points, height_in_points);
}

extern "C" canvas_surface_t *canvas_ps_surface_create_for_stream(canvas_write_func_t write_func, void *closure,
                                                                 double width_in_points, double height_in_points) {
  return create_over(_canvas_output_stream_create(write_func, nullptr, closure), width_in_points, height_in_points);
}

// Call before drawing: classification consults the limit for each operation, and a level already
// recorded in ps_level_used is not lowered. A value outside the enum is ignored without an error.
extern "C" void canvas_ps_surface_restrict_to_level(canvas_surface_t *surface, canvas_ps_level_t level) {
  canvas_ps_surface_t *ps = extract_ps_surface(surface);
  if (ps != nullptr && _canvas_enum_in_range(level, CANVAS_PS_LEVEL_2, CANVAS_PS_LEVEL_3)) ps->ps_level = level;
}

// The table is static, so the caller must not free it. Either pointer may be null; the count of 2
// has to match ps_levels.
extern "C" void canvas_ps_get_levels(canvas_ps_level_t const **levels, int *num_levels) {
  if (levels != nullptr) *levels = ps_levels;
  if (num_levels != nullptr) *num_levels = 2;
}

extern "C" const char *canvas_ps_level_to_string(canvas_ps_level_t level) {
  // The range check also guards the array index below; an unknown level gives null.
  if (!_canvas_enum_in_range(level, CANVAS_PS_LEVEL_2, CANVAS_PS_LEVEL_3)) return nullptr;
  return ps_level_strings[level];
}

// Set this before the first page: the flag is read when pages start, when their boxes are written
// and again for the header and trailer, and these must agree.
extern "C" void canvas_ps_surface_set_eps(canvas_surface_t *surface, canvas_bool_t eps) {
  canvas_ps_surface_t *ps = extract_ps_surface(surface);
  if (ps != nullptr) ps->eps = eps != 0;
}

// Returns false for a surface that is not PostScript, and asking also puts that surface in an
// error state, as extract_ps_surface does for every caller.
extern "C" canvas_bool_t canvas_ps_surface_get_eps(canvas_surface_t *surface) {
  canvas_ps_surface_t *ps = extract_ps_surface(surface);
  return ps != nullptr && ps->eps;
}

extern "C" void canvas_ps_surface_set_size(canvas_surface_t *surface, double width_in_points, double height_in_points) {
  canvas_ps_surface_t *ps = extract_ps_surface(surface);
  if (ps == nullptr) return;
  // The size is kept twice, exact in the PostScript surface for its matrix and boxes and rounded
  // up in the wrapper, so both must be changed together.
  set_size(ps, width_in_points, height_in_points);
  canvas_status_t status = _canvas_paginated_surface_set_size(surface, page_side(width_in_points),
                                                              page_side(height_in_points));
  if (status != CANVAS_STATUS_SUCCESS) _canvas_surface_set_error(surface, status);
}

extern "C" void canvas_ps_surface_dsc_comment(canvas_surface_t *surface, const char *comment) {
  canvas_ps_surface_t *ps = extract_ps_surface(surface);
  if (ps == nullptr) return;
  if (comment == nullptr) {
    _canvas_surface_set_error(surface, _canvas_error(CANVAS_STATUS_NULL_POINTER));
    return;
  }
  if (!dsc_comment_is_valid(comment)) {
    _canvas_surface_set_error(surface, _canvas_error(CANVAS_STATUS_INVALID_DSC_COMMENT));
    return;
  }
  // The list owns its own copy, so the caller may reuse or free the text at once; free_comments
  // releases the copy later.
  char *copy = strdup(comment);
  // Appends the pointer, not the text, to whichever section is current. If the append fails the
  // copy has no owner and is freed here; free also accepts the null left by a failed strdup.
  canvas_status_t status = copy != nullptr ? _canvas_array_append(ps->dsc_comment_target, &copy)
                                           : CANVAS_STATUS_NO_MEMORY;
  if (status != CANVAS_STATUS_SUCCESS) {
    std::free(copy);
    _canvas_surface_set_error(surface, _canvas_error(status));
  }
}

extern "C" void canvas_ps_surface_dsc_begin_setup(canvas_surface_t *surface) {
  canvas_ps_surface_t *ps = extract_ps_surface(surface);
  // Moves forward only: once page setup has begun this call changes nothing, and a second call
  // while in setup is harmless.
  if (ps != nullptr && ps->dsc_comment_target == &ps->dsc_header_comments)
    ps->dsc_comment_target = &ps->dsc_setup_comments;
}

extern "C" void canvas_ps_surface_dsc_begin_page_setup(canvas_surface_t *surface) {
  canvas_ps_surface_t *ps = extract_ps_surface(surface);
  // May skip the setup section altogether. From here on comments go to the next page to be opened,
  // since ps_set_bounding_box writes the list and empties it for each page.
  if (ps != nullptr &&
      (ps->dsc_comment_target == &ps->dsc_header_comments || ps->dsc_comment_target == &ps->dsc_setup_comments))
    ps->dsc_comment_target = &ps->dsc_page_setup_comments;
}
