// The PDF file layout: objects, streams, groups, content streams, pages, and the closing table and trailer.
#include "pdf_document.h"

#include <cassert>
#include <cstring>

#include "canvas.h"
#include "filters.h"

namespace {

// The text leaves the /Group dictionary open, so each user must write the closing ">>" itself.
// That gap is where _canvas_pdf_document_close_group puts /K for a knockout group.
const char kGroupDictionary[] =
    "   /Group <<\n"
    "      /Type /Group\n"
    "      /S /Transparency\n"
    "      /CS /DeviceRGB\n";

// Only the first error sticks in the document, since later ones are often just its consequences.
// The return value is the status passed in, not the stored one, so a caller can report its own
// failure in a single return statement.
canvas_status_t latch(canvas_pdf_document_t *document, canvas_status_t status) {
  if (document->status == CANVAS_STATUS_SUCCESS) document->status = status;
  return status;
}

canvas_status_t no_memory(canvas_pdf_document_t *document) {
  return latch(document, _canvas_error(CANVAS_STATUS_NO_MEMORY));
}

// While the document is being written, output is switched through here, so that the set_stream
// hook hears of each switch and its owner does not go on writing to a stream that has been closed.
void set_output(canvas_pdf_document_t *document, canvas_output_stream_t *output) {
  document->output = output;
  if (document->hooks.set_stream) document->hooks.set_stream(document->hooks.closure, output);
}

// Gives the hook's owner a chance to write what it still holds. It has to run before output is
// switched or an operator that must come last is written, or the held text would land in the wrong
// place. Without a hook it succeeds.
canvas_status_t flush_text(canvas_pdf_document_t *document) {
  return document->hooks.flush ? document->hooks.flush(document->hooks.closure) : CANVAS_STATUS_SUCCESS;
}

// T must be the type whose size the array was initialised with. The const_cast is needed only
// because _canvas_array_index takes a non-const array; the element comes back const.
template <class T> const T *element(const canvas_array_t *array, int i) {
  return static_cast<const T *>(_canvas_array_index(const_cast<canvas_array_t *>(array), static_cast<unsigned>(i)));
}

// Each resource is named by its prefix and object number, so object 12 in the list with prefix "x"
// becomes " /x12 12 0 R". Content streams must use the same spelling to refer to it.
void emit_resource_list(canvas_output_stream_t *output, const canvas_array_t *list, const char *prefix) {
  for (int i = 0; i < _canvas_array_num_elements(list); ++i) {
    unsigned int id = element<canvas_pdf_resource_t>(list, i)->id;
    _canvas_output_stream_printf(output, " /%s%d %d 0 R", prefix, id, id);
  }
}

canvas_status_t add_resource(canvas_pdf_document_t *document, canvas_array_t *list, canvas_pdf_resource_t resource) {
  canvas_status_t status = _canvas_array_append(list, &resource);
  return status == CANVAS_STATUS_SUCCESS ? status : latch(document, status);
}

}  // namespace

// The document owns the stream from this call on, even when it fails: the failure path below
// destroys it, and otherwise _canvas_pdf_document_finish does. Zeroing the structure leaves the
// hooks null, which set_output and flush_text test for, and marks both stream and group as closed.
canvas_status_t _canvas_pdf_document_init(canvas_pdf_document_t *document, canvas_output_stream_t *stream, double width,
                                          double height) {
  std::memset(document, 0, sizeof *document);
  document->stream = stream;
  document->output = stream;
  document->width = width;
  document->height = height;
  _canvas_array_init(&document->objects, sizeof(long));
  _canvas_array_init(&document->pages, sizeof(canvas_pdf_resource_t));
  _canvas_pdf_group_resources_init(&document->resources);
  // Numbers start at 1 because the cross-reference table keeps entry 0 for the head of the free
  // list. This also lets id 0 mean "no object" throughout.
  document->next_available_resource = 1;
  document->compress_content = true;
  // Every page names this object as its parent before it can be written, so its number is reserved
  // first. The offset recorded now is a placeholder that _canvas_pdf_document_finish replaces.
  document->pages_resource = _canvas_pdf_document_new_object(document);
  if (document->pages_resource.id == 0) {
    _canvas_array_fini(&document->objects);
    _canvas_array_fini(&document->pages);
    _canvas_pdf_group_resources_fini(&document->resources);
    _canvas_output_stream_destroy(stream);
    return CANVAS_STATUS_NO_MEMORY;
  }
  // The comment of four bytes above 127 tells transfer programs that the file is binary.
  _canvas_output_stream_printf(stream, "%%PDF-1.4\n");
  _canvas_output_stream_printf(stream, "%%%c%c%c%c\n", 181, 237, 174, 251);
  return CANVAS_STATUS_SUCCESS;
}

// The hooks are copied, but their closure must stay valid until _canvas_pdf_document_finish, which
// still calls them. Passing the current output to set_output tells the new owner at once where to
// write.
void _canvas_pdf_document_set_hooks(canvas_pdf_document_t *document, const canvas_pdf_document_hooks_t *hooks) {
  document->hooks = *hooks;
  set_output(document, document->output);
}

// The document's own error comes before that of the file stream. It reads the stream directly, so
// it must not be called after _canvas_pdf_document_finish, which sets that pointer to null.
canvas_status_t _canvas_pdf_document_status(const canvas_pdf_document_t *document) {
  if (document->status != CANVAS_STATUS_SUCCESS) return document->status;
  return document->stream->status;
}

// Reserves the next number and records the file's current position as the object's offset. That
// offset is right only if the object is written next, straight to the file; otherwise
// _canvas_pdf_document_update_object must be called when writing begins. On failure the id is 0
// and the error is latched.
canvas_pdf_resource_t _canvas_pdf_document_new_object(canvas_pdf_document_t *document) {
  long offset = _canvas_output_stream_get_position(document->stream);
  // The counter moves only when the append succeeds, so object n always has its offset in slot n -
  // 1.
  if (_canvas_array_append(&document->objects, &offset) != CANVAS_STATUS_SUCCESS) {
    no_memory(document);
    return {0};
  }
  return {document->next_available_resource++};
}

// Call this just before writing "n 0 obj" to the file, for a number reserved earlier. The position
// comes from the file stream, not from output, which may be a group's memory.
void _canvas_pdf_document_update_object(canvas_pdf_document_t *document, canvas_pdf_resource_t resource) {
  if (resource.id == 0) return;
  // Object 1 is in slot 0; id 0 has no slot, hence the return above.
  auto *offset = static_cast<long *>(_canvas_array_index(&document->objects, resource.id - 1));
  *offset = _canvas_output_stream_get_position(document->stream);
}

// Writes the object's dictionary and leaves output pointing at its body, until
// _canvas_pdf_document_close_stream. A non-null resource is a number reserved earlier; null takes
// a new one, found afterwards in pdf_stream.self. The format adds entries to the dictionary and so
// must supply complete ones. Streams and groups do not nest, as the assertion checks. If creating
// the output fails, the stream still counts as open, and closing it ends the object.
canvas_status_t _canvas_pdf_document_open_stream(canvas_pdf_document_t *document, canvas_pdf_resource_t *resource,
                                                 bool compressed, const char *fmt, ...) {
  assert(!document->pdf_stream.active && !document->group_stream.active);
  canvas_pdf_resource_t self;
  if (resource != nullptr) {
    self = *resource;
    _canvas_pdf_document_update_object(document, self);
  } else {
    self = _canvas_pdf_document_new_object(document);
  }
  // The length is unknown until the body is written, and the file is written front to back. The
  // dictionary therefore refers to a second object, which _canvas_pdf_document_close_stream writes
  // after the body.
  canvas_pdf_resource_t length = _canvas_pdf_document_new_object(document);
  if (self.id == 0 || length.id == 0) return no_memory(document);

  document->pdf_stream.active = true;
  document->pdf_stream.self = self;
  document->pdf_stream.length = length;
  document->pdf_stream.compressed = compressed;
  canvas_output_stream_t *out = document->stream;
  _canvas_output_stream_printf(out, "%d 0 obj\n<< /Length %d 0 R\n", self.id, length.id);
  if (compressed) _canvas_output_stream_printf(out, "   /Filter /FlateDecode\n");
  if (fmt != nullptr) {
    va_list ap;
    va_start(ap, fmt);
    _canvas_output_stream_vprintf(out, fmt, ap);
    va_end(ap);
  }
  _canvas_output_stream_printf(out, ">>\nstream\n");
  // Taken after the "stream" line so that only the body is counted. The position is the file's, so
  // for a compressed stream it measures compressed bytes.
  document->pdf_stream.start_offset = _canvas_output_stream_get_position(out);
  document->pdf_stream.old_output = out;
  set_output(document, compressed ? _canvas_deflate_stream_create(out) : out);
  return _canvas_output_stream_get_status(document->output);
}

// Ends the body, then writes the length object that the dictionary promised. With no stream open
// it does nothing and succeeds. An error does not stop it midway, so the object is completed and
// the first error returned.
canvas_status_t _canvas_pdf_document_close_stream(canvas_pdf_document_t *document) {
  if (!document->pdf_stream.active) return CANVAS_STATUS_SUCCESS;
  canvas_status_t status = flush_text(document);
  // Destroying the deflate stream pushes its last bytes into the file, so this must come before
  // the length is measured. The newline is measured too: 100 compressed bytes give a Length of
  // 101, and the compressed data marks its own end.
  if (document->pdf_stream.compressed) {
    canvas_status_t deflated = _canvas_output_stream_destroy(document->output);
    if (status == CANVAS_STATUS_SUCCESS) status = deflated;
    set_output(document, document->pdf_stream.old_output);
    _canvas_output_stream_printf(document->output, "\n");
  }
  canvas_output_stream_t *out = document->output;
  long length = _canvas_output_stream_get_position(out) - document->pdf_stream.start_offset;
  _canvas_output_stream_printf(out, "endstream\nendobj\n");
  // The offset recorded when this number was reserved is that of the stream object's start, so it
  // has to be replaced here.
  _canvas_pdf_document_update_object(document, document->pdf_stream.length);
  _canvas_output_stream_printf(out, "%d 0 obj\n   %ld\nendobj\n", document->pdf_stream.length.id, length);
  document->pdf_stream.active = false;
  // The file stream's own error needs no latching, since _canvas_pdf_document_status looks at that
  // stream itself.
  if (status != CANVAS_STATUS_SUCCESS) latch(document, status);
  return status != CANVAS_STATUS_SUCCESS ? status : _canvas_output_stream_get_status(out);
}

// Unlike a plain stream, a group's body is collected in memory, because its dictionary holds the
// length and the resources directly and both are known only at the end. Nothing of the group
// reaches the file before _canvas_pdf_document_close_group. Its resource number can be reserved by
// the caller, so that others may refer to it earlier.
canvas_status_t _canvas_pdf_document_open_group(canvas_pdf_document_t *document, canvas_pdf_resource_t *resource) {
  assert(!document->pdf_stream.active && !document->group_stream.active);
  canvas_pdf_resource_t group = resource != nullptr ? *resource : _canvas_pdf_document_new_object(document);
  if (group.id == 0) return no_memory(document);
  canvas_output_stream_t *memory = _canvas_memory_stream_create();
  canvas_output_stream_t *stream = document->compress_content ? _canvas_deflate_stream_create(memory) : memory;
  canvas_status_t status = _canvas_output_stream_get_status(stream);
  // The deflate stream goes first because it writes into the memory stream. Without compression
  // both pointers are the same stream, which must be destroyed once only.
  if (status != CANVAS_STATUS_SUCCESS) {
    if (stream != memory) _canvas_output_stream_destroy(stream);
    _canvas_output_stream_destroy(memory);
    return latch(document, status);
  }
  document->group_stream.active = true;
  document->group_stream.mem_stream = memory;
  document->group_stream.stream = stream;
  document->group_stream.old_output = document->output;
  document->group_stream.resource = group;
  // To get a knockout group, set this flag after opening the group and before closing it; a value
  // set earlier is lost here.
  document->group_stream.is_knockout = false;
  set_output(document, stream);
  // The group lists its own resources, so names gathered before it are dropped and what is added
  // from now on belongs to it.
  _canvas_pdf_group_resources_clear(&document->resources);
  return CANVAS_STATUS_SUCCESS;
}

// Writes the collected group as one form object covering the document's width and height at this
// moment. The optional out parameter receives the object number even when an error is returned.
canvas_status_t _canvas_pdf_document_close_group(canvas_pdf_document_t *document, canvas_pdf_resource_t *group) {
  assert(document->group_stream.active);
  canvas_status_t status = flush_text(document);
  canvas_output_stream_t *memory = document->group_stream.mem_stream;
  // Destroying the deflate stream completes the data in memory, which itself stays alive. The
  // newline goes into memory as well, so the length printed below includes it.
  if (document->group_stream.stream != memory) {
    canvas_status_t deflated = _canvas_output_stream_destroy(document->group_stream.stream);
    if (status == CANVAS_STATUS_SUCCESS) status = deflated;
    _canvas_output_stream_printf(memory, "\n");
  }
  if (status == CANVAS_STATUS_SUCCESS) status = _canvas_output_stream_get_status(memory);
  // Output must be back on the old stream before the resources are written, since
  // _canvas_pdf_document_emit_group_resources writes to document->output.
  set_output(document, document->group_stream.old_output);
  document->group_stream.active = false;

  canvas_output_stream_t *out = document->output;
  canvas_pdf_resource_t self = document->group_stream.resource;
  _canvas_pdf_document_update_object(document, self);
  _canvas_output_stream_printf(out, "%d 0 obj\n<< /Type /XObject\n   /Length %d\n", self.id,
                               _canvas_memory_stream_length(memory));
  if (document->compress_content) _canvas_output_stream_printf(out, "   /Filter /FlateDecode\n");
  _canvas_output_stream_printf(out, "   /Subtype /Form\n   /BBox [ 0 0 %f %f ]\n", document->width, document->height);
  _canvas_output_stream_printf(out, "%s", kGroupDictionary);
  // This lands inside the /Group dictionary, which is still open until the ">>" of the next line.
  if (document->group_stream.is_knockout) _canvas_output_stream_printf(out, "      /K true\n");
  _canvas_output_stream_printf(out, "   >>\n   /Resources\n");
  _canvas_pdf_document_emit_group_resources(document, &document->resources);
  _canvas_output_stream_printf(out, ">>\nstream\n");
  _canvas_memory_stream_copy(memory, out);
  _canvas_output_stream_printf(out, "endstream\nendobj\n");
  _canvas_output_stream_destroy(memory);
  if (group != nullptr) *group = self;
  if (status != CANVAS_STATUS_SUCCESS) latch(document, status);
  return status != CANVAS_STATUS_SUCCESS ? status : _canvas_output_stream_get_status(out);
}

// Starts a page's content, or a form of the same size that can be drawn as a unit. The resource
// object is only numbered here, because drawing adds to it until the content is closed. The
// document's resource lists are not cleared, so a caller that wants a fresh set clears them
// beforehand.
canvas_status_t _canvas_pdf_document_open_content_stream(canvas_pdf_document_t *document, bool is_form) {
  document->content_resources = _canvas_pdf_document_new_object(document);
  if (document->content_resources.id == 0) return no_memory(document);
  canvas_status_t status;
  // A form carries its own group and resource entries. For a page these stand in the page object,
  // which _canvas_pdf_document_write_page writes.
  if (is_form) {
    status = _canvas_pdf_document_open_stream(document, nullptr, document->compress_content,
                                              "   /Type /XObject\n"
                                              "   /Subtype /Form\n"
                                              "   /BBox [ 0 0 %f %f ]\n"
                                              "%s"
                                              "   >>\n"
                                              "   /Resources %d 0 R\n",
                                              document->width, document->height, kGroupDictionary,
                                              document->content_resources.id);
  } else {
    status = _canvas_pdf_document_open_stream(document, nullptr, document->compress_content, nullptr);
  }
  if (status != CANVAS_STATUS_SUCCESS) return status;
  // Kept past the closing of the stream, because _canvas_pdf_document_write_page refers to it.
  document->content = document->pdf_stream.self;
  // This saved graphics state is restored by the "Q" in _canvas_pdf_document_close_content_stream;
  // the two must stay paired.
  _canvas_output_stream_printf(document->output, "q\n");
  return _canvas_output_stream_get_status(document->output);
}

// Pending text is flushed here and not left to _canvas_pdf_document_close_stream, whose flush
// would come after the "Q". If the flush fails, the stream stays open and
// _canvas_pdf_document_finish ends it.
canvas_status_t _canvas_pdf_document_close_content_stream(canvas_pdf_document_t *document) {
  canvas_status_t status = flush_text(document);
  if (status != CANVAS_STATUS_SUCCESS) return latch(document, status);
  _canvas_output_stream_printf(document->output, "Q\n");
  status = _canvas_pdf_document_close_stream(document);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  // Read only now, since closing the stream switched output back from the deflate stream to the
  // file.
  canvas_output_stream_t *out = document->output;
  _canvas_pdf_document_update_object(document, document->content_resources);
  _canvas_output_stream_printf(out, "%d 0 obj\n", document->content_resources.id);
  _canvas_pdf_document_emit_group_resources(document, &document->resources);
  _canvas_output_stream_printf(out, "endobj\n");
  return _canvas_output_stream_get_status(out);
}

// Call it after the content stream has been closed: it refers to the content and resources of the
// one opened last. The media box takes the current width and height, so pages may differ in size.
// The object is written immediately after it is numbered and needs no offset update.
canvas_status_t _canvas_pdf_document_write_page(canvas_pdf_document_t *document) {
  canvas_pdf_resource_t page = _canvas_pdf_document_new_object(document);
  if (page.id == 0) return no_memory(document);
  _canvas_output_stream_printf(document->output,
                               "%d 0 obj\n"
                               "<< /Type /Page\n"
                               "   /Parent %d 0 R\n"
                               "   /MediaBox [ 0 0 %f %f ]\n"
                               "   /Contents %d 0 R\n"
                               "%s"
                               "   >>\n"
                               "   /Resources %d 0 R\n"
                               ">>\n"
                               "endobj\n",
                               page.id, document->pages_resource.id, document->width, document->height,
                               document->content.id, kGroupDictionary, document->content_resources.id);
  // The order of this list is the page order, as it becomes /Kids when the document is finished.
  canvas_status_t status = add_resource(document, &document->pages, page);
  return status != CANVAS_STATUS_SUCCESS ? status : _canvas_output_stream_get_status(document->output);
}

void _canvas_pdf_group_resources_init(canvas_pdf_group_resources_t *resources) {
  _canvas_array_init(&resources->alphas, sizeof(double));
  _canvas_array_init(&resources->smasks, sizeof(canvas_pdf_resource_t));
  _canvas_array_init(&resources->patterns, sizeof(canvas_pdf_resource_t));
  _canvas_array_init(&resources->xobjects, sizeof(canvas_pdf_resource_t));
  _canvas_array_init(&resources->fonts, sizeof(canvas_pdf_font_t));
}

void _canvas_pdf_group_resources_fini(canvas_pdf_group_resources_t *resources) {
  _canvas_array_fini(&resources->alphas);
  _canvas_array_fini(&resources->smasks);
  _canvas_array_fini(&resources->patterns);
  _canvas_array_fini(&resources->xobjects);
  _canvas_array_fini(&resources->fonts);
}

// Empties the lists but keeps them initialised, so resources can be added again directly.
void _canvas_pdf_group_resources_clear(canvas_pdf_group_resources_t *resources) {
  _canvas_array_truncate(&resources->alphas, 0);
  _canvas_array_truncate(&resources->smasks, 0);
  _canvas_array_truncate(&resources->patterns, 0);
  _canvas_array_truncate(&resources->xobjects, 0);
  _canvas_array_truncate(&resources->fonts, 0);
}

// Writes one complete dictionary, leaving out kinds that have no entries; with none at all it is
// just "<<" and ">>". It writes to the current output, so a stream must be closed first or the
// dictionary would end up in its body.
void _canvas_pdf_document_emit_group_resources(canvas_pdf_document_t *document,
                                               const canvas_pdf_group_resources_t *resources) {
  canvas_output_stream_t *out = document->output;
  _canvas_output_stream_printf(out, "<<\n");
  int num_alphas = _canvas_array_num_elements(&resources->alphas);
  int num_smasks = _canvas_array_num_elements(&resources->smasks);
  if (num_alphas > 0 || num_smasks > 0) {
    _canvas_output_stream_printf(out, "   /ExtGState <<\n");
    for (int i = 0; i < num_alphas; ++i) {
      double alpha = *element<double>(&resources->alphas, i);
      // An alpha is named by its place in the list, the index _canvas_pdf_document_add_alpha
      // returned: the second one is /a1. It is set for both stroking (CA) and filling (ca).
      _canvas_output_stream_printf(out, "      /a%d << /CA %f /ca %f >>\n", i, alpha, alpha);
    }
    for (int i = 0; i < num_smasks; ++i) {
      unsigned int id = element<canvas_pdf_resource_t>(&resources->smasks, i)->id;
      // A soft mask is an object of its own, named by number: object 14 appears as "/s14 14 0 R".
      // The s prefix keeps it apart from the alphas in the same dictionary.
      _canvas_output_stream_printf(out, "      /s%d %d 0 R\n", id, id);
    }
    _canvas_output_stream_printf(out, "   >>\n");
  }
  if (_canvas_array_num_elements(&resources->patterns) > 0) {
    _canvas_output_stream_printf(out, "   /Pattern <<");
    emit_resource_list(out, &resources->patterns, "p");
    _canvas_output_stream_printf(out, " >>\n");
  }
  if (_canvas_array_num_elements(&resources->xobjects) > 0) {
    _canvas_output_stream_printf(out, "   /XObject <<");
    emit_resource_list(out, &resources->xobjects, "x");
    _canvas_output_stream_printf(out, " >>\n");
  }
  int num_fonts = _canvas_array_num_elements(&resources->fonts);
  if (num_fonts > 0) {
    _canvas_output_stream_printf(out, "   /Font <<\n");
    for (int i = 0; i < num_fonts; ++i) {
      const auto *font = element<canvas_pdf_font_t>(&resources->fonts, i);
      // The name joins both ids, so subset 0 of font 3 is /f-3-0. Text operators must select the
      // font by this spelling.
      _canvas_output_stream_printf(out, "      /f-%d-%d %d 0 R\n", font->font_id, font->subset_id,
                                   font->subset_resource.id);
    }
    _canvas_output_stream_printf(out, "   >>\n");
  }
  _canvas_output_stream_printf(out, ">>\n");
}

// Returns the index used in the /a name, or -1 when memory runs out. Equal values share an entry:
// adding 0.5, 1 and 0.5 again to an empty list returns 0, 1 and 0. The index holds only until the
// resources are cleared.
int _canvas_pdf_document_add_alpha(canvas_pdf_document_t *document, double alpha) {
  canvas_array_t *alphas = &document->resources.alphas;
  int count = _canvas_array_num_elements(alphas);
  for (int i = 0; i < count; ++i)
    if (*element<double>(alphas, i) == alpha) return i;
  if (_canvas_array_append(alphas, &alpha) != CANVAS_STATUS_SUCCESS) {
    no_memory(document);
    return -1;
  }
  return count;
}

canvas_status_t _canvas_pdf_document_add_smask(canvas_pdf_document_t *document, canvas_pdf_resource_t smask) {
  return add_resource(document, &document->resources.smasks, smask);
}

canvas_status_t _canvas_pdf_document_add_pattern(canvas_pdf_document_t *document, canvas_pdf_resource_t pattern) {
  return add_resource(document, &document->resources.patterns, pattern);
}

canvas_status_t _canvas_pdf_document_add_xobject(canvas_pdf_document_t *document, canvas_pdf_resource_t xobject) {
  return add_resource(document, &document->resources.xobjects, xobject);
}

// Both ids form the resource name, so a pair already listed is accepted without a second entry,
// which would repeat the name in the dictionary.
canvas_status_t _canvas_pdf_document_add_font(canvas_pdf_document_t *document, const canvas_pdf_font_t *font) {
  canvas_array_t *fonts = &document->resources.fonts;
  for (int i = 0; i < _canvas_array_num_elements(fonts); ++i) {
    const auto *known = element<canvas_pdf_font_t>(fonts, i);
    if (known->font_id == font->font_id && known->subset_id == font->subset_id) return CANVAS_STATUS_SUCCESS;
  }
  canvas_status_t status = _canvas_array_append(fonts, font);
  return status == CANVAS_STATUS_SUCCESS ? status : latch(document, status);
}

// Writes the objects that had to wait for the whole document, then the table and trailer, and
// releases everything whether or not there was an error. The first error is returned. The
// document's stream and lists are gone afterwards, so it must be called once, and last.
canvas_status_t _canvas_pdf_document_finish(canvas_pdf_document_t *document) {
  canvas_status_t status = document->status;
  if (document->pdf_stream.active || document->group_stream.active) {
    // An unfinished stream or group: end it so that the file still parses.
    canvas_status_t closed = document->pdf_stream.active ? _canvas_pdf_document_close_stream(document)
                                                         : _canvas_pdf_document_close_group(document, nullptr);
    if (status == CANVAS_STATUS_SUCCESS) status = closed;
  }
  canvas_output_stream_t *out = document->stream;
  set_output(document, out);

  // The page list is complete only now, so the object reserved at initialisation gets its real
  // offset here.
  _canvas_pdf_document_update_object(document, document->pages_resource);
  _canvas_output_stream_printf(out, "%d 0 obj\n<< /Type /Pages\n   /Kids [ ", document->pages_resource.id);
  int num_pages = _canvas_array_num_elements(&document->pages);
  for (int i = 0; i < num_pages; ++i)
    _canvas_output_stream_printf(out, "%d 0 R ", element<canvas_pdf_resource_t>(&document->pages, i)->id);
  _canvas_output_stream_printf(out, "]\n   /Count %d\n>>\nendobj\n", num_pages);

  canvas_pdf_resource_t info = _canvas_pdf_document_new_object(document);
  if (info.id != 0)
    _canvas_output_stream_printf(out, "%d 0 obj\n<< /Creator (canvas %s)\n   /Producer (canvas %s)\n>>\nendobj\n",
                                 info.id, canvas_version_string(), canvas_version_string());
  canvas_pdf_resource_t catalog = _canvas_pdf_document_new_object(document);
  if (catalog.id != 0)
    _canvas_output_stream_printf(out, "%d 0 obj\n<< /Type /Catalog\n   /Pages %d 0 R\n>>\nendobj\n", catalog.id,
                                 document->pages_resource.id);
  // An object that got no number was skipped above, and the failure is reported unless an earlier
  // error takes precedence.
  if ((info.id == 0 || catalog.id == 0) && status == CANVAS_STATUS_SUCCESS) status = CANVAS_STATUS_NO_MEMORY;

  // Ten digits hold every offset up to the table's own; past that the table would lie, so none is written.
  long xref = _canvas_output_stream_get_position(out);
  if (xref > CANVAS_PDF_MAX_OFFSET) {
    if (status == CANVAS_STATUS_SUCCESS) status = _canvas_error(CANVAS_STATUS_WRITE_ERROR);
  } else {
    int num_objects = _canvas_array_num_elements(&document->objects);
    // The table counts the free entry 0 as well: five objects give "0 6", for numbers 0 to 5.
    _canvas_output_stream_printf(out, "xref\n%d %d\n", 0, num_objects + 1);
    _canvas_output_stream_printf(out, "0000000000 65535 f \n");
    // Readers find entries by multiplication, so each must be exactly 20 bytes, including the
    // space before the newline. Offset 1234 becomes "0000001234 00000 n" with those two bytes
    // after it.
    for (int i = 0; i < num_objects; ++i)
      _canvas_output_stream_printf(out, "%010ld 00000 n \n", *element<long>(&document->objects, i));
    // The next free number equals the number of objects plus one, which is the size that the table
    // above announced.
    _canvas_output_stream_printf(out, "trailer\n<< /Size %d\n   /Root %d 0 R\n   /Info %d 0 R\n>>\n",
                                 document->next_available_resource, catalog.id, info.id);
    _canvas_output_stream_printf(out, "startxref\n%ld\n%%%%EOF\n", xref);
  }

  // Closing the stream can bring out a late write error, so its status counts too.
  canvas_status_t closed = _canvas_output_stream_destroy(document->stream);
  if (status == CANVAS_STATUS_SUCCESS) status = closed;
  document->stream = document->output = nullptr;
  _canvas_array_fini(&document->objects);
  _canvas_array_fini(&document->pages);
  _canvas_pdf_group_resources_fini(&document->resources);
  return status;
}

// Writes a name with its leading slash, escaping bytes that may not stand in it: "A B" becomes
// "/A#20B". At most 127 bytes of the input are used, counted before escaping, and the buffer has
// room for all of them growing to three characters.
void _canvas_pdf_emit_name(canvas_output_stream_t *stream, const char *name) {
  static const char digits[] = "0123456789ABCDEF";
  constexpr size_t kMaxNameBytes = 127;
  char buffer[1 + 3 * kMaxNameBytes];
  size_t used = 0;
  buffer[used++] = '/';
  for (size_t i = 0; i < kMaxNameBytes && name[i] != '\0'; ++i) {
    auto c = static_cast<unsigned char>(name[i]);
    // Printable ASCII passes, except the delimiters and "#", which itself starts an escape. Bytes
    // above 127 are escaped one by one. The cast to unsigned matters here, as a negative char
    // would give a bad index into digits.
    if (c < '!' || c > '~' || std::strchr("#%()/<>[]{}", c) != nullptr) {
      buffer[used++] = '#';
      // High half first, then low: "(" is 0x28 and comes out as "#28".
      buffer[used++] = digits[c >> 4];
      buffer[used++] = digits[c & 0xf];
    } else {
      buffer[used++] = static_cast<char>(c);
    }
  }
  _canvas_output_stream_write(stream, buffer, static_cast<unsigned int>(used));
}
