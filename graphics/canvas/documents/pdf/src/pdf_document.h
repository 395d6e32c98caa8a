// The file layout of a PDF document, apart from what is drawn: numbered indirect objects and their offsets,
// stream objects (FlateDecode through the deflate stream) with their lengths as objects of their own, form
// groups collected in memory, content streams and their resource dictionaries, page objects, and at the end
// the pages tree, the information dictionary, the catalog, the cross-reference table and the trailer. The
// PDF surface embeds one; its drawing code writes through `output`, which follows the open stream or group.
#pragma once

#include <cstdarg>

#include "array.h"
#include "output_stream.h"

// An object number; 0 means none (the free head of the table).
struct canvas_pdf_resource_t {
  unsigned int id;
};

struct canvas_pdf_font_t {
  unsigned int font_id;
  unsigned int subset_id;
  canvas_pdf_resource_t subset_resource;
};

// What one content stream or group refers to, named in its resource dictionary by position (/a0 …) or by
// object number (/p7, /x9, /s4) or by font and subset (/f-0-1).
struct canvas_pdf_group_resources_t {
  canvas_array_t alphas;  // double
  canvas_array_t smasks;  // canvas_pdf_resource_t
  canvas_array_t patterns;  // canvas_pdf_resource_t
  canvas_array_t xobjects;  // canvas_pdf_resource_t
  canvas_array_t fonts;  // canvas_pdf_font_t
};

// Whoever writes content into the document's streams (the content operators) is told when the stream under
// it changes, and asked to close an open text object before a stream ends.
struct canvas_pdf_document_hooks_t {
  void *closure;
  canvas_status_t (*flush)(void *closure);
  void (*set_stream)(void *closure, canvas_output_stream_t *stream);
};

struct canvas_pdf_document_t {
  canvas_output_stream_t *stream;  // the document's own stream, destroyed at finish
  canvas_output_stream_t *output;  // where writing goes now: the document, an open stream's filter or a group
  double width;  // of the current page, in points
  double height;
  canvas_array_t objects;  // long: the byte offset of object n at index n - 1
  canvas_array_t pages;  // canvas_pdf_resource_t, in order
  canvas_pdf_resource_t pages_resource;  // always 1: made first
  unsigned int next_available_resource;
  bool compress_content;
  canvas_pdf_resource_t content;
  canvas_pdf_resource_t content_resources;
  canvas_pdf_group_resources_t resources;
  canvas_pdf_document_hooks_t hooks;
  canvas_status_t status;  // the first failure that is not the output's: no memory

  struct {
    bool active;
    canvas_pdf_resource_t self;
    canvas_pdf_resource_t length;
    long start_offset;
    bool compressed;
    canvas_output_stream_t *old_output;
  } pdf_stream;

  struct {
    bool active;
    canvas_output_stream_t *stream;  // a deflate stream over mem_stream, or mem_stream itself
    canvas_output_stream_t *mem_stream;
    canvas_output_stream_t *old_output;
    canvas_pdf_resource_t resource;
    bool is_knockout;
  } group_stream;
};

// The largest offset a cross-reference entry's ten digits hold.
constexpr long CANVAS_PDF_MAX_OFFSET = 9999999999L;

// Takes `stream` (destroyed by _canvas_pdf_document_finish, or at once when this fails), writes the header
// and numbers the pages object. No memory when the first objects cannot be recorded.
canvas_status_t _canvas_pdf_document_init(canvas_pdf_document_t *document, canvas_output_stream_t *stream, double width,
                                          double height);
void _canvas_pdf_document_set_hooks(canvas_pdf_document_t *document, const canvas_pdf_document_hooks_t *hooks);
// The first failure of the document: its own, then the output's.
canvas_status_t _canvas_pdf_document_status(const canvas_pdf_document_t *document);

// A new object number whose offset is the current position; {0} (and no memory latched) when the table
// cannot grow.
canvas_pdf_resource_t _canvas_pdf_document_new_object(canvas_pdf_document_t *document);
// The object is written from here on: its offset becomes the current position.
void _canvas_pdf_document_update_object(canvas_pdf_document_t *document, canvas_pdf_resource_t resource);

// A stream object (the given number, or a new one when `resource` is null) whose /Length is an object of its
// own; `fmt` adds dictionary entries. Writing goes through deflate when `compressed`.
canvas_status_t _canvas_pdf_document_open_stream(canvas_pdf_document_t *document, canvas_pdf_resource_t *resource,
                                                 bool compressed, const char *fmt, ...)
    __attribute__((format(printf, 4, 5)));
canvas_status_t _canvas_pdf_document_close_stream(canvas_pdf_document_t *document);

// A form XObject collected in memory, written whole (with a direct /Length) when it closes.
canvas_status_t _canvas_pdf_document_open_group(canvas_pdf_document_t *document, canvas_pdf_resource_t *resource);
canvas_status_t _canvas_pdf_document_close_group(canvas_pdf_document_t *document, canvas_pdf_resource_t *group);

// The content of a page (or, as a form, of one piece of a page with fallback images), between "q" and "Q",
// followed by its resources object.
canvas_status_t _canvas_pdf_document_open_content_stream(canvas_pdf_document_t *document, bool is_form);
canvas_status_t _canvas_pdf_document_close_content_stream(canvas_pdf_document_t *document);

// The page object for the content stream last closed, with the current size as its MediaBox.
canvas_status_t _canvas_pdf_document_write_page(canvas_pdf_document_t *document);

void _canvas_pdf_group_resources_init(canvas_pdf_group_resources_t *resources);
void _canvas_pdf_group_resources_fini(canvas_pdf_group_resources_t *resources);
void _canvas_pdf_group_resources_clear(canvas_pdf_group_resources_t *resources);
void _canvas_pdf_document_emit_group_resources(canvas_pdf_document_t *document,
                                               const canvas_pdf_group_resources_t *resources);
// The position of `alpha` among the current resources' alphas (added when new), or -1 when out of memory.
int _canvas_pdf_document_add_alpha(canvas_pdf_document_t *document, double alpha);
canvas_status_t _canvas_pdf_document_add_smask(canvas_pdf_document_t *document, canvas_pdf_resource_t smask);
canvas_status_t _canvas_pdf_document_add_pattern(canvas_pdf_document_t *document, canvas_pdf_resource_t pattern);
canvas_status_t _canvas_pdf_document_add_xobject(canvas_pdf_document_t *document, canvas_pdf_resource_t xobject);
canvas_status_t _canvas_pdf_document_add_font(canvas_pdf_document_t *document, const canvas_pdf_font_t *font);

// Closes whatever is open, writes the pages tree, information dictionary, catalog, table and trailer, and
// destroys the stream. A document whose table would need offsets past ten digits gets no table: write error.
canvas_status_t _canvas_pdf_document_finish(canvas_pdf_document_t *document);

// Writes `name` as a PDF name object: "/" and its bytes, those outside "!".."~" and the delimiters as #xx,
// at most 127 bytes of the name kept. Every name taken from outside data goes through here.
void _canvas_pdf_emit_name(canvas_output_stream_t *stream, const char *name);
