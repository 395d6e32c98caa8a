// Faces: opening through the drivers in registration order (with the gzip retry), closing with everything
// the face owns, and attaching metrics files.
#include <initializer_list>

#include "gy_base.h"

namespace {

// The two identification bytes that open a gzip member.
constexpr uint8_t kGzipMagic0 = 0x1F, kGzipMagic1 = 0x8B;

// Appends at the tail, so the list keeps creation order. node->next is not written here: the end
// of the list rests on gy_mem_alloc returning zeroed memory.
GY_Error list_add(GY_Memory *memory, GY_List *list, void *data) {
  GY_Error error;
  auto *node = static_cast<GY_ListNode *>(gy_mem_alloc(memory, sizeof(GY_ListNode), &error));
  if (error) return error;
  node->data = data;
  node->prev = list->tail;
  if (list->tail) list->tail->next = node;
  else list->head = node;
  list->tail = node;
  return GY_Err_Ok;
}

// Frees the node but not the data it points to. A null node is accepted, so the result of
// GY_List_Find can be passed straight in.
void list_remove(GY_Memory *memory, GY_List *list, GY_ListNode *node) {
  if (!node) return;
  if (node->prev) node->prev->next = node->next;
  else list->head = node->next;
  if (node->next) node->next->prev = node->prev;
  else list->tail = node->prev;
  gy_mem_free(memory, node);
}

// Also used on a face whose init_face failed, which may have some maps or none. The fields are
// reset so that a driver's done_face, which runs afterwards, finds no dangling maps.
void destroy_charmaps(GY_Face *face) {
  for (int i = 0; i < face->num_charmaps; ++i) {
    GY_CharMap *cmap = face->charmaps[i];
    if (cmap->clazz && cmap->clazz->done) cmap->clazz->done(cmap);
    gy_mem_free(face->memory, cmap);
  }
  gy_mem_free(face->memory, face->charmaps);
  face->charmaps = nullptr;
  face->num_charmaps = 0;
  face->charmap = nullptr;
}

// Tears the face down from the outside in. Slots and sizes go first because their driver hooks may
// still use the face, then the finalizers, the maps and the driver's own data. The stream is
// closed only after done_face, and the record itself goes last. The face must already be off the
// driver's list, or never have been on it.
void destroy_face_record(GY_Face *face) {
  GY_Memory *memory = face->memory;
  while (face->glyph) GY_Done_GlyphSlot(face->glyph);
  while (face->sizes_list.head) GY_Done_Size(static_cast<GY_Size *>(face->sizes_list.head->data));
  if (face->autohint.finalizer) face->autohint.finalizer(face);
  if (face->generic.finalizer) face->generic.finalizer(face);
  destroy_charmaps(face);
  face->driver->clazz->done_face(face);
  if (face->internal) {
    if (face->internal->owns_stream && face->stream) {
      GY_Stream_Close(face->stream);
      gy_mem_free(memory, face->stream);
    }
    gy_mem_free(memory, face->internal);
  }
  gy_mem_free(memory, face);
}

// The Unicode map preferred (a UCS-4 one first); without one, the map the driver made current stays.
void select_unicode_charmap(GY_Face *face) { GY_Select_Charmap(face, GY_ENCODING_UNICODE); }

// On failure everything made here is released but the stream stays open, so that the next driver
// can try it. On success the caller gets a face that is not yet on the driver's list and has no
// stream ownership recorded.
GY_Error open_with_driver(GY_Driver *driver, GY_Stream *stream, long face_index, int32_t num_params,
                          GY_Parameter *params, GY_Face **aface) {
  *aface = nullptr;
  GY_Memory *memory = driver->root.memory;
  const GY_Driver_Class *clazz = driver->clazz;
  // The driver's face record begins with a GY_Face, so the allocation is never smaller than that.
  long size = clazz->face_object_size < static_cast<int32_t>(sizeof(GY_Face)) ? sizeof(GY_Face)
                                                                              : clazz->face_object_size;
  GY_Error error;
  auto *face = static_cast<GY_Face *>(gy_mem_alloc(memory, size, &error));
  if (error) return error;
  face->driver = driver;
  face->memory = memory;
  face->stream = stream;
  face->internal = static_cast<GY_Face_Internal *>(gy_mem_alloc(memory, sizeof(GY_Face_Internal), &error));
  if (error) {
    gy_mem_free(memory, face);
    return error;
  }
  // The identity matrix, with 0x10000 as 1.0 in 16.16.
  face->internal->transform_matrix = GY_Matrix{0x10000, 0, 0, 0x10000};
  // An earlier driver may have left the stream at another position, so each attempt starts from
  // the beginning.
  GY_Stream_Seek(stream, 0);
  error = clazz->init_face(stream, face, static_cast<int32_t>(face_index), num_params, params);
  if (error) {
    // done_face is called even though init_face failed, so a driver's done_face must cope with a
    // half-filled face. face->internal is freed after it, as it may still be read there.
    destroy_charmaps(face);
    clazz->done_face(face);
    gy_mem_free(memory, face->internal);
    gy_mem_free(memory, face);
    return error;
  }
  // With a negative index no map is selected here, and the current map stays as the driver left
  // it.
  if (face_index >= 0) select_unicode_charmap(face);
  *aface = face;
  return GY_Err_Ok;
}

// Tries the drivers in order: 2 means "not mine", any other error stops, and so does a failure after the
// stream ran out of memory, which is then the answer.
GY_Error open_with_drivers(GY_Library *library, const GY_Open_Args *args, GY_Stream *stream, long face_index,
                           GY_Face **aface) {
  int32_t num_params = (args->flags & GY_OPEN_PARAMS) ? args->num_params : 0;
  GY_Parameter *params = (args->flags & GY_OPEN_PARAMS) ? args->params : nullptr;
  if ((args->flags & GY_OPEN_DRIVER) && args->driver) {
    // The cast to GY_Driver below is valid only for font driver modules, so the flag is checked
    // first. A driver named by the caller is the only one tried.
    if (!(args->driver->clazz->module_flags & GY_MODULE_FONT_DRIVER)) return GY_Err_Invalid_Argument;
    GY_Error error = open_with_driver(reinterpret_cast<GY_Driver *>(args->driver), stream, face_index, num_params,
                                      params, aface);
    return error && gy_stream_out_of_memory(stream) ? GY_Err_Out_Of_Memory : error;
  }
  for (int i = 0; i < library->num_modules; ++i) {
    GY_Module *module = library->modules[i];
    if (!(module->clazz->module_flags & GY_MODULE_FONT_DRIVER)) continue;
    GY_Error error = open_with_driver(reinterpret_cast<GY_Driver *>(module), stream, face_index, num_params, params,
                                      aface);
    if (error && gy_stream_out_of_memory(stream)) return GY_Err_Out_Of_Memory;
    // Success leaves here too, since GY_Err_Ok differs from the unknown format error. Only "not
    // mine" moves on to the next module.
    if (error != GY_Err_Unknown_File_Format) return error;
  }
  return GY_Err_Unknown_File_Format;
}

// Takes the first source that is both flagged and non-null, in the order memory, stream, pathname.
// *owned tells the caller whether the stream must later be closed and freed; a stream supplied
// through args stays the property of whoever supplied it.
GY_Error make_stream(GY_Library *library, const GY_Open_Args *args, GY_Stream **astream, bool *owned) {
  GY_Memory *memory = library->memory;
  GY_Error error;
  *owned = false;
  if ((args->flags & GY_OPEN_MEMORY) && args->memory_base) {
    if (args->memory_size < 0) return GY_Err_Invalid_Argument;
    auto *stream = static_cast<GY_Stream *>(gy_mem_alloc(memory, sizeof(GY_Stream), &error));
    if (error) return error;
    GY_Stream_OpenMemory(stream, args->memory_base, static_cast<unsigned long>(args->memory_size));
    stream->memory = memory;
    *astream = stream;
    *owned = true;
    return GY_Err_Ok;
  }
  if ((args->flags & GY_OPEN_STREAM) && args->stream) {
    // The supplied stream is changed only when it has no allocator, in which case it gets the
    // library's.
    if (!args->stream->memory) args->stream->memory = memory;
    *astream = args->stream;
    return GY_Err_Ok;
  }
  if ((args->flags & GY_OPEN_PATHNAME) && args->pathname) {
    auto *stream = static_cast<GY_Stream *>(gy_mem_alloc(memory, sizeof(GY_Stream), &error));
    if (error) return error;
    stream->memory = memory;
    if ((error = GY_Stream_Open(stream, args->pathname))) {
      gy_mem_free(memory, stream);
      return error;
    }
    // Set again after the open, so the field names the allocator that made the record whatever the
    // open wrote there.
    stream->memory = memory;
    *astream = stream;
    *owned = true;
    return GY_Err_Ok;
  }
  return GY_Err_Invalid_Argument;
}

// Undoes make_stream. A borrowed stream is left open and untouched.
void release_stream(GY_Memory *memory, GY_Stream *stream, bool owned) {
  if (!owned) return;
  GY_Stream_Close(stream);
  gy_mem_free(memory, stream);
}

// A stream shorter than two bytes fails the read and counts as not gzip.
bool starts_with_gzip_magic(GY_Stream *stream) {
  uint8_t magic[2];
  return GY_Stream_ReadAt(stream, 0, magic, 2) == GY_Err_Ok && magic[0] == kGzipMagic0 && magic[1] == kGzipMagic1;
}

}  // namespace

extern "C" {

GY_ListNode *GY_List_Find(GY_List *list, void *data) {
  for (GY_ListNode *node = list ? list->head : nullptr; node; node = node->next)
    if (node->data == data) return node;
  return nullptr;
}

// Until owns_stream is set, this function is responsible for the stream and a failure goes through
// release_stream. From then on the face is responsible, and failures go through
// destroy_face_record or GY_Done_Face. Mixing the two would close the stream twice or not at all.
GY_Error GY_Open_Face(GY_Library *library, const GY_Open_Args *args, long face_index, GY_Face **aface) {
  if (aface) *aface = nullptr;
  if (!library || !args || !aface) return GY_Err_Invalid_Argument;
  GY_Memory *memory = library->memory;
  GY_Stream *stream = nullptr;
  bool owned = false;
  GY_Error error = make_stream(library, args, &stream, &owned);
  if (error) return error;

  GY_Face *face = nullptr;
  error = open_with_drivers(library, args, stream, face_index, &face);
  // Tried only when no driver knew the raw bytes, so a driver that reads gzip data itself comes
  // first. The retry happens once: a gzip member inside the inflated data is not unwrapped again.
  if (error == GY_Err_Unknown_File_Format && starts_with_gzip_magic(stream)) {
    // A gzip-wrapped font: the drivers look again at the inflated bytes, which are made as they read them.
    auto *inflated = static_cast<GY_Stream *>(gy_mem_alloc(memory, sizeof(GY_Stream), &error));
    if (!error) {
      // Ownership of the source is handed on with owned. After success the source is reached only
      // through the inflated stream; after failure stream and owned still describe the source, and
      // the error path below releases it.
      error = gy_gzip_open_font(inflated, stream, owned, memory, GY_GZIP_FONT_LIMIT);
      if (error) {
        gy_mem_free(memory, inflated);
        // Apart from running out of memory, a failure to open the gzip data is reported as an
        // unknown format, the same answer the drivers gave.
        error = error == GY_Err_Out_Of_Memory ? error : GY_Err_Unknown_File_Format;
      } else {
        stream = inflated;
        // The inflated record was allocated here, so it is owned even when the source was
        // borrowed.
        owned = true;
        error = open_with_drivers(library, args, stream, face_index, &face);
      }
    }
  }
  if (error) {
    release_stream(memory, stream, owned);
    return error;
  }
  // Must come before list_add, because destroy_face_record reads it to decide whether to close the
  // stream.
  face->internal->owns_stream = owned;
  if ((error = list_add(memory, &face->driver->faces_list, face))) {
    destroy_face_record(face);
    return error;
  }
  GY_GlyphSlot *slot;
  GY_Size *size;
  // Both are linked into the face as they are made, so if the size fails, GY_Done_Face also
  // releases the slot.
  if ((error = GY_New_GlyphSlot(face, &slot)) || (error = GY_New_Size(face, &size))) {
    GY_Done_Face(face);
    return error;
  }
  *aface = face;
  return GY_Err_Ok;
}

GY_Error GY_New_Face(GY_Library *library, const char *pathname, long face_index, GY_Face **aface) {
  if (!pathname) return GY_Err_Invalid_Argument;
  GY_Open_Args args{};
  args.flags = GY_OPEN_PATHNAME;
  args.pathname = pathname;
  return GY_Open_Face(library, &args, face_index, aface);
}

// The bounds of size are checked in make_stream, which refuses a negative one.
GY_Error GY_New_Memory_Face(GY_Library *library, const uint8_t *base, long size, long face_index, GY_Face **aface) {
  if (!base) return GY_Err_Invalid_Argument;
  GY_Open_Args args{};
  args.flags = GY_OPEN_MEMORY;
  args.memory_base = base;
  args.memory_size = size;
  return GY_Open_Face(library, &args, face_index, aface);
}

// The face leaves the driver's list first, so the list never points at a freed record.
GY_Error GY_Done_Face(GY_Face *face) {
  if (!face || !face->driver) return GY_Err_Invalid_Face_Handle;
  GY_Driver *driver = face->driver;
  list_remove(driver->root.memory, &driver->faces_list, GY_List_Find(&driver->faces_list, face));
  destroy_face_record(face);
  return GY_Err_Ok;
}

// An owned stream lives only for the attach_file call, so the driver has to take what it needs
// before it returns. The face's own stream is not involved.
GY_Error GY_Attach_Stream(GY_Face *face, const GY_Open_Args *args) {
  if (!face || !face->driver) return GY_Err_Invalid_Face_Handle;
  if (!args) return GY_Err_Invalid_Argument;
  const GY_Driver_Class *clazz = face->driver->clazz;
  if (!clazz->attach_file) return GY_Err_Unimplemented_Feature;
  GY_Stream *stream = nullptr;
  bool owned = false;
  GY_Error error = make_stream(face->driver->root.library, args, &stream, &owned);
  if (error) return error;
  error = clazz->attach_file(face, stream);
  release_stream(face->memory, stream, owned);
  return error;
}

GY_Error GY_Attach_File(GY_Face *face, const char *pathname) {
  if (!pathname) return GY_Err_Invalid_Argument;
  GY_Open_Args args{};
  args.flags = GY_OPEN_PATHNAME;
  args.pathname = pathname;
  return GY_Attach_Stream(face, &args);
}

// Sizes.

GY_Error GY_New_Size(GY_Face *face, GY_Size **asize) {
  if (asize) *asize = nullptr;
  if (!face || !face->driver) return GY_Err_Invalid_Face_Handle;
  if (!asize) return GY_Err_Invalid_Size_Handle;
  const GY_Driver_Class *clazz = face->driver->clazz;
  long bytes = clazz->size_object_size < static_cast<int32_t>(sizeof(GY_Size)) ? sizeof(GY_Size)
                                                                               : clazz->size_object_size;
  GY_Error error;
  auto *size = static_cast<GY_Size *>(gy_mem_alloc(face->memory, bytes, &error));
  if (error) return error;
  size->face = face;
  if (clazz->init_size && (error = clazz->init_size(size))) {
    gy_mem_free(face->memory, size);
    return error;
  }
  // init_size has already succeeded, so done_size has to undo it before the record is freed.
  if ((error = list_add(face->memory, &face->sizes_list, size))) {
    if (clazz->done_size) clazz->done_size(size);
    gy_mem_free(face->memory, size);
    return error;
  }
  // Only the first size becomes current by itself; later ones need GY_Activate_Size.
  if (!face->size) face->size = size;
  *asize = size;
  return GY_Err_Ok;
}

GY_Error GY_Done_Size(GY_Size *size) {
  if (!size) return GY_Err_Invalid_Size_Handle;
  GY_Face *face = size->face;
  if (!face || !face->driver) return GY_Err_Invalid_Face_Handle;
  // A size that is not on its face's list is refused before anything is changed or freed.
  GY_ListNode *node = GY_List_Find(&face->sizes_list, size);
  if (!node) return GY_Err_Invalid_Size_Handle;
  list_remove(face->memory, &face->sizes_list, node);
  // If the current size goes, the oldest remaining one takes over, or null when none is left.
  if (face->size == size)
    face->size = face->sizes_list.head ? static_cast<GY_Size *>(face->sizes_list.head->data) : nullptr;
  if (face->driver->clazz->done_size) face->driver->clazz->done_size(size);
  gy_mem_free(face->memory, size);
  return GY_Err_Ok;
}

// Only the face's pointer moves; no driver hook is called.
GY_Error GY_Activate_Size(GY_Size *size) {
  if (!size || !size->face) return GY_Err_Invalid_Argument;
  size->face->size = size;
  return GY_Err_Ok;
}

// Slots.

GY_Error GY_New_GlyphSlot(GY_Face *face, GY_GlyphSlot **aslot) {
  if (aslot) *aslot = nullptr;
  if (!face || !face->driver) return GY_Err_Invalid_Face_Handle;
  const GY_Driver_Class *clazz = face->driver->clazz;
  GY_Memory *memory = face->memory;
  long bytes = clazz->slot_object_size < static_cast<int32_t>(sizeof(GY_GlyphSlot)) ? sizeof(GY_GlyphSlot)
                                                                                    : clazz->slot_object_size;
  GY_Error error;
  auto *slot = static_cast<GY_GlyphSlot *>(gy_mem_alloc(memory, bytes, &error));
  if (error) return error;
  slot->face = face;
  slot->library = face->driver->root.library;
  slot->internal = static_cast<GY_Slot_Internal *>(gy_mem_alloc(memory, sizeof(GY_Slot_Internal), &error));
  if (!error) error = GY_GlyphLoader_New(memory, &slot->internal->loader);
  if (!error && clazz->init_slot) error = clazz->init_slot(slot);
  // One exit for all three steps. slot->internal is null when its own allocation failed, hence the
  // test before reaching for the loader. The slot is not yet linked to the face, so nothing has to
  // be unlinked.
  if (error) {
    if (slot->internal) GY_GlyphLoader_Done(slot->internal->loader);
    gy_mem_free(memory, slot->internal);
    gy_mem_free(memory, slot);
    return error;
  }
  // New slots go to the front, so face->glyph is the newest one.
  slot->next = face->glyph;
  face->glyph = slot;
  if (aslot) *aslot = slot;
  return GY_Err_Ok;
}

void GY_Done_GlyphSlot(GY_GlyphSlot *slot) {
  if (!slot || !slot->face) return;
  GY_Face *face = slot->face;
  GY_Memory *memory = face->memory;
  // Walking by the address of each link lets the first slot be removed like any other, with no
  // special case for face->glyph.
  for (GY_GlyphSlot **link = &face->glyph; *link; link = &(*link)->next)
    if (*link == slot) {
      *link = slot->next;
      break;
    }
  if (face->driver->clazz->done_slot) face->driver->clazz->done_slot(slot);
  // Frees the store whether or not GY_GLYPH_OWN_BITMAP is set, since gy_glyphslot_set_bitmap
  // clears the flag but keeps the store.
  gy_mem_free(memory, slot->internal->bitmap_store);
  GY_GlyphLoader_Done(slot->internal->loader);
  gy_mem_free(memory, slot->internal);
  gy_mem_free(memory, slot);
}

GY_Error gy_glyphslot_alloc_bitmap(GY_GlyphSlot *slot, unsigned long size) {
  GY_Slot_Internal *internal = slot->internal;
  GY_Error error = GY_Err_Ok;
  // The owned buffer is kept between glyphs and only grows, so steady loading makes no heap calls.
  if (size > internal->bitmap_capacity) {
    GY_Memory *memory = slot->face->memory;
    // The old pixels are not needed, so the store is freed before the new one is requested.
    // Pointer and capacity are cleared so that a failed allocation leaves an empty store and not a
    // stale pointer.
    gy_mem_free(memory, internal->bitmap_store);
    internal->bitmap_store = nullptr;
    internal->bitmap_capacity = 0;
    // Half as much again is reserved: a request for 1000 bytes reserves 1500, and later ones up to
    // 1500 reuse it. Where the extra would pass 0x7FFFFFFF, the exact size is used.
    unsigned long grown = size + size / 2;
    if (grown > 0x7FFFFFFFul) grown = size;
    internal->bitmap_store = static_cast<uint8_t *>(gy_mem_qalloc(memory, static_cast<long>(grown), &error));
    if (error) {
      slot->bitmap.buffer = nullptr;
      internal->flags &= ~GY_GLYPH_OWN_BITMAP;
      return error;
    }
    internal->bitmap_capacity = grown;
  }
  // The store may hold an earlier glyph or uninitialised bytes, so the part in use is cleared on
  // each call. A size of 0 gives a null buffer but keeps the store.
  if (size) std::memset(internal->bitmap_store, 0, size);
  slot->bitmap.buffer = size ? internal->bitmap_store : nullptr;
  internal->flags |= GY_GLYPH_OWN_BITMAP;
  return GY_Err_Ok;
}

// Points the slot at memory it does not own. The slot's own store stays allocated for a later
// gy_glyphslot_alloc_bitmap.
void gy_glyphslot_set_bitmap(GY_GlyphSlot *slot, uint8_t *buffer) {
  slot->bitmap.buffer = buffer;
  slot->internal->flags &= ~GY_GLYPH_OWN_BITMAP;
}

// Without the own flag, neither the buffer pointer nor the kept store is touched.
void gy_glyphslot_free_bitmap(GY_GlyphSlot *slot) {
  GY_Slot_Internal *internal = slot->internal;
  if (internal->flags & GY_GLYPH_OWN_BITMAP) {
    gy_mem_free(slot->face->memory, internal->bitmap_store);
    internal->bitmap_store = nullptr;
    internal->bitmap_capacity = 0;
    slot->bitmap.buffer = nullptr;
  }
  internal->flags &= ~GY_GLYPH_OWN_BITMAP;
}

}  // extern "C"
