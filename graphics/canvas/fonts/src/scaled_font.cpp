// Scaled fonts and the process-wide map that shares them: one font per (face, font matrix, CTM without
// translation, options), the most recently used one in a slot of its own and each thread's in one of the
// thread's, up to 256 released fonts held over with their glyphs, placeholders while user code builds a font,
// and one error font per status.
#include <atomic>
#include <cassert>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "font.h"

namespace {

// The holdover array has this fixed size inside the map, so moving a font to the holdovers
// allocates nothing and cannot fail.
constexpr int max_holdovers = 256;

// Allocated zeroed by lock_map, so a new map starts with no MRU font and no holdovers. The fields
// are used with the map mutex held.
struct scaled_font_map_t {
  canvas_scaled_font_t *mru;  // one reference
  canvas_hash_table_t *hash_table;
  canvas_scaled_font_t *holdovers[max_holdovers];  // count 0, still in the table, oldest first
  int num_holdovers;
};

// Null until lock_map first needs it, and null again after _canvas_scaled_font_map_destroy, so a
// later create can start a new map.
scaled_font_map_t *font_map = nullptr;  // under _canvas_scaled_font_map_mutex
// Counts the maps destroyed: a thread's slot filled under an earlier map is only given back.
std::atomic<uint32_t> map_generation{0};

// Declared early because thread_slot_t::clear gives its references back through it.
void release(canvas_scaled_font_t *font, int references);

// A thread's own most recent font, with a store of references on its count taken in one step: asking for
// the same font again and releasing it touch nothing that another thread writes.
struct thread_slot_t {
  canvas_scaled_font_t *font = nullptr;
  int references = 0;  // held on font's count: the slot's own one and the store
  // The value of map_generation when the slot was filled. A mismatch means the map has been torn
  // down since, and the slot no longer answers creates.
  uint32_t generation = 0;
  // The slot is emptied before release runs: release can free the font and run its clean-up
  // callbacks, and those must find an empty slot rather than a pointer to a dying font.
  void clear() {
    canvas_scaled_font_t *held = font;
    const int count = references;
    font = nullptr;
    references = 0;
    if (held != nullptr) release(held, count);
  }
  thread_slot_t() = default;
  thread_slot_t(const thread_slot_t &) = delete;
  thread_slot_t &operator=(const thread_slot_t &) = delete;
  // A thread that ends gives back its own reference and the unused store in one step, otherwise
  // the font's count could never reach 0.
  ~thread_slot_t() { clear(); }
};

// Refilling happens when just the slot's own reference is left: 1 + 32 = 33, of which one goes to
// the caller, leaving 32. The next 31 creates of the same font then write nothing shared, so one
// refill serves 32 creates.
constexpr int slot_refill = 32;  // references taken at once
// Bounds what a thread hoards when it destroys more references than it creates, for instance fonts
// handed over from another thread. At 64 further destroys go to release and lower the shared
// count.
constexpr int slot_store_limit = 64;  // a store this large takes no more back
thread_local thread_slot_t thread_slot;

// The count is a plain int in a struct that is also copied by value, so atomic access is wrapped
// around it at each use. Code that touches the count of a shared font must go through here.
std::atomic_ref<int> count_of(canvas_scaled_font_t *font) { return std::atomic_ref<int>(font->ref_count); }

// A count of -1 marks the nil font and the error fonts, which are not counted. Reference and
// destroy return early on it, so the value stays put and a relaxed load is enough.
bool is_static(canvas_scaled_font_t *font) { return count_of(font).load(std::memory_order_relaxed) == -1; }

// The acquire load pairs with the exchange in _canvas_scaled_font_set_error, since another thread
// may latch an error at any time. The const_cast is there because atomic_ref needs a non-const
// object.
canvas_status_t load_status(const canvas_scaled_font_t *font) {
  return std::atomic_ref<canvas_status_t>(const_cast<canvas_status_t &>(font->status)).load(std::memory_order_acquire);
}

// Builds a font that owns nothing: no face reference, no glyph cache, no initialised mutex. That
// is why it can be copied by assignment and freed without fini_internal. The identity matrices
// give readers something invertible.
canvas_scaled_font_t make_nil() {
  canvas_scaled_font_t font{};
  font.status = CANVAS_STATUS_NO_MEMORY;
  font.ref_count = -1;
  font.finished = true;
  canvas_matrix_init_identity(&font.font_matrix);
  font.ctm = font.scale = font.scale_inverse = font.font_matrix;
  font.max_scale = 1.0;
  font.backend = CANVAS_SCALED_FONT_BACKEND_DEFAULT;
  return font;
}

canvas_scaled_font_t scaled_font_nil = make_nil();
// Indexed by status, with one element more than the last status so that this one is a valid index
// too. Entries are made on first use.
canvas_scaled_font_t *error_fonts[CANVAS_STATUS_LAST_STATUS + 1];  // under _canvas_scaled_font_error_mutex

// FNV-1 over the twelve doubles' bytes, least significant first, then the face and the options.
uint32_t key_hash(const canvas_scaled_font_t *font) {
  uint32_t hash = 2166136261u;
  const canvas_matrix_t *matrices[2] = {&font->font_matrix, &font->ctm};
  for (const canvas_matrix_t *m : matrices) {
    const double values[6] = {m->xx, m->yx, m->xy, m->yy, m->x0, m->y0};
    for (double v : values) {
      // Hashing the raw bits agrees with the memcmp in keys_equal: 0.0 and -0.0 hash differently,
      // and they also compare as different keys. Equal keys must give equal hashes.
      uint64_t bits;
      std::memcpy(&bits, &v, sizeof bits);
      for (int i = 0; i < 8; i++) {
        hash *= 16777619u;
        hash ^= static_cast<uint8_t>(bits >> (8 * i));
      }
    }
  }
  // On 64-bit platforms this drops the pointer's upper half, which costs at most a collision, as
  // keys_equal compares the whole pointer.
  hash ^= static_cast<uint32_t>(reinterpret_cast<uintptr_t>(font->font_face));
  hash ^= static_cast<uint32_t>(canvas_font_options_hash(&font->options));
  return hash != 0 ? hash : 1;  // 0 marks fonts out of the map
}

// Sets what keys_equal reads, along with the status and placeholder flag, but not the hash.
// canvas_scaled_font_create can thus try the thread's slot and the MRU slot without paying for a
// hash. The face is borrowed here; _canvas_scaled_font_init takes the reference.
void init_key_fields(canvas_scaled_font_t *font, canvas_font_face_t *face, const canvas_matrix_t *font_matrix,
                     const canvas_matrix_t *ctm, const canvas_font_options_t *options) {
  font->status = CANVAS_STATUS_SUCCESS;
  font->placeholder = false;
  font->font_face = face;
  font->font_matrix = *font_matrix;
  font->ctm = *ctm;
  // Clearing the translation lets text at different positions share a font: CTMs that differ in x0
  // = 10 against x0 = 200 give the same key.
  font->ctm.x0 = font->ctm.y0 = 0;
  _canvas_font_options_init_copy(&font->options, options);
}

void init_key(canvas_scaled_font_t *font, canvas_font_face_t *face, const canvas_matrix_t *font_matrix,
              const canvas_matrix_t *ctm, const canvas_font_options_t *options) {
  init_key_fields(font, face, font_matrix, ctm, options);
  font->hash_entry.hash = key_hash(font);
}

// The matrices are compared bit by bit, so nearly equal sizes are separate fonts. Both sides must
// have passed through init_key_fields, or a leftover translation would make the keys differ.
bool keys_equal(const void *a, const void *b) {
  auto *x = static_cast<const canvas_scaled_font_t *>(a);
  auto *y = static_cast<const canvas_scaled_font_t *>(b);
  return x->font_face == y->font_face && std::memcmp(&x->font_matrix, &y->font_matrix, sizeof(canvas_matrix_t)) == 0 &&
         std::memcmp(&x->ctm, &y->ctm, sizeof(canvas_matrix_t)) == 0 &&
         canvas_font_options_equal(&x->options, &y->options);
}

// Returns with the map mutex held, making the map on first use. On a null return the mutex has
// already been released, so the caller must not unlock it.
scaled_font_map_t *lock_map() {
  _canvas_mutex_initialize();
  _canvas_mutex_lock(&_canvas_scaled_font_map_mutex);
  if (font_map == nullptr) {
    font_map = static_cast<scaled_font_map_t *>(std::calloc(1, sizeof(scaled_font_map_t)));
    if (font_map != nullptr) {
      font_map->hash_table = _canvas_hash_table_create(keys_equal);
      if (font_map->hash_table == nullptr) {
        // A map without its table is discarded whole, so font_map is either null or complete and
        // the next call tries again.
        std::free(font_map);
        font_map = nullptr;
      }
    }
    if (font_map == nullptr) {
      _canvas_mutex_unlock(&_canvas_scaled_font_map_mutex);
      _canvas_error(CANVAS_STATUS_NO_MEMORY);
      return nullptr;
    }
  }
  return font_map;
}

void unlock_map() { _canvas_mutex_unlock(&_canvas_scaled_font_map_mutex); }

// Tears down what _canvas_scaled_font_init set up but leaves the memory, so it also serves fonts
// whose storage is freed elsewhere. It must run once per font, after the last use of its mutex.
void fini_internal(canvas_scaled_font_t *font) {
  font->finished = true;
  canvas_font_face_destroy(font->font_face);
  font->font_face = nullptr;
  if (font->glyphs != nullptr) _canvas_cache_destroy(font->glyphs);
  font->glyphs = nullptr;
  if (font->solid_source != nullptr) mondrel_image_unref(font->solid_source);
  font->solid_source = nullptr;
  pthread_mutex_destroy(&font->mutex);
  if (font->surface_backend != nullptr && font->surface_backend->scaled_font_fini != nullptr)
    font->surface_backend->scaled_font_fini(font);
  // A placeholder is initialised with a null back end, so the pointer itself has to be checked
  // before its fini hook.
  if (font->backend != nullptr && font->backend->fini != nullptr) font->backend->fini(font);
  _canvas_user_data_array_fini(&font->user_data);
}

void free_font(canvas_scaled_font_t *font) {
  fini_internal(font);
  std::free(font);
}

// Needs the map lock. The later entries move down by one to keep the oldest first: with 5
// holdovers, removing index 1 moves 3 pointers and leaves 4. Eviction relies on that order.
void remove_holdover(scaled_font_map_t *map, canvas_scaled_font_t *font) {
  int i = 0;
  while (i < map->num_holdovers && map->holdovers[i] != font) i++;
  assert(i < map->num_holdovers);
  if (i == map->num_holdovers) return;
  std::memmove(&map->holdovers[i], &map->holdovers[i + 1],
               static_cast<size_t>(map->num_holdovers - i - 1) * sizeof(map->holdovers[0]));
  map->num_holdovers--;
}

// Makes font the MRU one; the previous one's reference is dropped by the caller after unlocking.
canvas_scaled_font_t *swap_mru(scaled_font_map_t *map, canvas_scaled_font_t *font) {
  canvas_scaled_font_t *old = map->mru;
  map->mru = font;
  // This reference belongs to the MRU slot and is separate from the caller's. It keeps the font
  // out of the holdovers for as long as the slot points to it.
  count_of(font).fetch_add(1, std::memory_order_relaxed);
  return old;
}

void init_mutex(canvas_mutex_t *mutex) {
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  // Recursive, so a thread that already holds a font's mutex can lock it again without deadlocking
  // on itself.
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(mutex, &attr);
  pthread_mutexattr_destroy(&attr);
}

}  // namespace

// Latches the first error: the exchange succeeds only while the status is still success, so later
// errors do not overwrite it. The return value is the status passed in, which may differ from the
// latched one. Success and non-error statuses go back unchanged.
canvas_status_t _canvas_scaled_font_set_error(canvas_scaled_font_t *scaled_font, canvas_status_t status) {
  if (status == CANVAS_STATUS_SUCCESS || !_canvas_status_is_error(status)) return status;
  canvas_status_t expected = CANVAS_STATUS_SUCCESS;
  std::atomic_ref<canvas_status_t>(scaled_font->status)
      .compare_exchange_strong(expected, status, std::memory_order_acq_rel);
  return _canvas_error(status);
}

canvas_scaled_font_t *_canvas_scaled_font_create_in_error(canvas_status_t status) {
  assert(status != CANVAS_STATUS_SUCCESS);
  // Running out of memory is answered with the static font, as allocating an error font would
  // probably fail too.
  if (status == CANVAS_STATUS_NO_MEMORY || !_canvas_status_is_error(status)) return &scaled_font_nil;
  _canvas_mutex_initialize();
  _canvas_mutex_lock(&_canvas_scaled_font_error_mutex);
  canvas_scaled_font_t *font = error_fonts[status];
  if (font == nullptr) {
    font = static_cast<canvas_scaled_font_t *>(std::malloc(sizeof(canvas_scaled_font_t)));
    if (font != nullptr) {
      *font = make_nil();
      // make_nil sets the no-memory status, so the wanted one has to be written after the copy and
      // before the font is published in the array.
      font->status = status;
      error_fonts[status] = font;
    }
  }
  _canvas_mutex_unlock(&_canvas_scaled_font_error_mutex);
  // If the error font cannot be allocated, the caller still gets a font in error, though with the
  // no-memory status instead of the one asked for.
  return font != nullptr ? font : &scaled_font_nil;
}

// Plain free is enough because error fonts own no resources. Pointers to them handed out earlier
// are invalid afterwards, so no thread may still be using one.
void _canvas_scaled_font_reset_static_data() {
  _canvas_mutex_lock(&_canvas_scaled_font_error_mutex);
  for (canvas_scaled_font_t *&font : error_fonts) {
    std::free(font);
    font = nullptr;
  }
  _canvas_mutex_unlock(&_canvas_scaled_font_error_mutex);
}

// On success the font has a count of 1, belonging to the caller, and its own reference on the
// face. On failure neither the face reference nor the mutex has been taken, so the caller frees
// the memory without running fini_internal.
canvas_status_t _canvas_scaled_font_init(canvas_scaled_font_t *scaled_font, canvas_font_face_t *font_face,
                                         const canvas_matrix_t *font_matrix, const canvas_matrix_t *ctm,
                                         const canvas_font_options_t *options,
                                         const canvas_scaled_font_backend_t *backend) {
  canvas_status_t status = canvas_font_options_status(const_cast<canvas_font_options_t *>(options));
  if (status != CANVAS_STATUS_SUCCESS) return status;
  init_key(scaled_font, font_face, font_matrix, ctm, options);
  canvas_matrix_multiply(&scaled_font->scale, &scaled_font->font_matrix, &scaled_font->ctm);
  const canvas_matrix_t &s = scaled_font->scale;
  // The larger absolute row sum bounds how far a unit square's extent can grow along either device
  // axis. A size of 12 under a CTM scaling by 2 gives 24; a size of 10 turned by 45 degrees gives
  // about 7.07 + 7.07 = 14.14.
  scaled_font->max_scale = std::fmax(std::fabs(s.xx) + std::fabs(s.xy), std::fabs(s.yx) + std::fabs(s.yy));
  scaled_font->scale_inverse = s;
  status = canvas_matrix_invert(&scaled_font->scale_inverse);
  if (status != CANVAS_STATUS_SUCCESS) {
    // A zero matrix draws nothing but is a usable font.
    if (s.xx != 0 || s.yx != 0 || s.xy != 0 || s.yy != 0) return status;
    // A zero matrix has no inverse, so an all-zero one stands in and maps points to a fixed
    // position. Other singular matrices were refused just above.
    canvas_matrix_init(&scaled_font->scale_inverse, 0, 0, 0, 0, -s.x0, -s.y0);
  }
  scaled_font->finished = false;
  scaled_font->extents = {};
  scaled_font->glyphs = _canvas_cache_create(_canvas_scaled_glyph_keys_equal, _canvas_scaled_glyph_destroy,
                                             CANVAS_SCALED_FONT_GLYPH_CACHE_SIZE);
  if (scaled_font->glyphs == nullptr) return _canvas_error(CANVAS_STATUS_NO_MEMORY);
  scaled_font->ref_count = 1;
  _canvas_user_data_array_init(&scaled_font->user_data);
  canvas_font_face_reference(font_face);
  init_mutex(&scaled_font->mutex);
  scaled_font->surface_backend = nullptr;
  scaled_font->surface_private = nullptr;
  scaled_font->backend = backend;
  scaled_font->builder = pthread_t{};
  scaled_font->solid_source = nullptr;
  return CANVAS_STATUS_SUCCESS;
}

canvas_status_t _canvas_scaled_font_set_metrics(canvas_scaled_font_t *scaled_font, const canvas_font_extents_t *fs) {
  double x_scale, y_scale;
  canvas_status_t status = _canvas_matrix_compute_basis_scale_factors(&scaled_font->font_matrix, &x_scale, &y_scale,
                                                                      true);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  scaled_font->extents.ascent = fs->ascent * y_scale;
  scaled_font->extents.descent = fs->descent * y_scale;
  scaled_font->extents.height = fs->height * y_scale;
  scaled_font->extents.max_x_advance = fs->max_x_advance * x_scale;
  scaled_font->extents.max_y_advance = fs->max_y_advance * y_scale;
  return CANVAS_STATUS_SUCCESS;
}

// Called with the map lock held and returns with it held, but drops it in between, since the
// clean-up runs back-end and user callbacks. The caller must recheck whatever it read from the map
// before the call.
void _canvas_scaled_font_fini(canvas_scaled_font_t *scaled_font) {
  unlock_map();
  fini_internal(scaled_font);
  _canvas_mutex_lock(&_canvas_scaled_font_map_mutex);
}

double _canvas_scaled_font_get_max_scale(const canvas_scaled_font_t *scaled_font) { return scaled_font->max_scale; }

// Called with the map lock held by a back end about to run user code. On success the map is
// unlocked and the placeholder's mutex is held by this thread; on failure the map stays locked and
// no placeholder is left in the table.
canvas_status_t _canvas_scaled_font_register_placeholder_and_unlock_font_map(canvas_scaled_font_t *scaled_font) {
  canvas_status_t status = load_status(scaled_font);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  auto *placeholder = static_cast<canvas_scaled_font_t *>(std::malloc(sizeof(canvas_scaled_font_t)));
  if (placeholder == nullptr) return _canvas_scaled_font_set_error(scaled_font, _canvas_error(CANVAS_STATUS_NO_MEMORY));
  status = _canvas_scaled_font_init(placeholder, scaled_font->font_face, &scaled_font->font_matrix, &scaled_font->ctm,
                                    &scaled_font->options, nullptr);
  if (status == CANVAS_STATUS_SUCCESS) {
    // Set after the init, which clears the flag. The builder's identity lets find_or_make
    // recognise a thread that asks for the font it is building.
    placeholder->placeholder = true;
    placeholder->builder = pthread_self();
    status = _canvas_hash_table_insert(font_map->hash_table, &placeholder->hash_entry);
    if (status != CANVAS_STATUS_SUCCESS) fini_internal(placeholder);
  }
  if (status != CANVAS_STATUS_SUCCESS) {
    std::free(placeholder);
    return _canvas_scaled_font_set_error(scaled_font, status);
  }
  unlock_map();
  // Threads wanting the same key block on this mutex. One that slips in before it is taken finds
  // the placeholder still in the table and simply tries again.
  _canvas_mutex_lock(&placeholder->mutex);
  return CANVAS_STATUS_SUCCESS;
}

// The counterpart of the registration, called by the builder thread once user code has returned.
// It finds the placeholder through the real font's key and returns with the map lock held, as the
// back end had it on entry.
void _canvas_scaled_font_unregister_placeholder_and_lock_font_map(canvas_scaled_font_t *scaled_font) {
  _canvas_mutex_lock(&_canvas_scaled_font_map_mutex);
  canvas_hash_entry_t *found = nullptr;
  bool present = _canvas_hash_table_lookup(font_map->hash_table, &scaled_font->hash_entry, &found);
  assert(present);
  (void)present;
  // The cast relies on hash_entry being the first member of canvas_scaled_font_t.
  auto *placeholder = reinterpret_cast<canvas_scaled_font_t *>(found);
  assert(placeholder->placeholder);
  _canvas_hash_table_remove(font_map->hash_table, &placeholder->hash_entry);
  unlock_map();
  _canvas_mutex_unlock(&placeholder->mutex);
  free_font(placeholder);
  _canvas_mutex_lock(&_canvas_scaled_font_map_mutex);
}

namespace {

// Gives back references; the last one takes the font to the holdovers, or frees one out of the map.
void release(canvas_scaled_font_t *scaled_font, int references) {
  // A release that cannot reach 0 needs no lock: only changes to and from 0 go through the map.
  int count = count_of(scaled_font).load(std::memory_order_relaxed);
  assert(count >= references);
  while (count > references)
    if (count_of(scaled_font).compare_exchange_weak(count, count - references, std::memory_order_acq_rel)) return;
  scaled_font_map_t *map = lock_map();
  if (map == nullptr) {
    // The map exists once any font was made through it; a font made otherwise goes at its last release.
    if (count_of(scaled_font).fetch_sub(references, std::memory_order_acq_rel) == references) free_font(scaled_font);
    return;
  }
  // The count is tested again under the lock: while this thread waited, another may have taken a
  // new reference through the map, and then the font stays in use.
  if (count_of(scaled_font).fetch_sub(references, std::memory_order_acq_rel) != references) {
    unlock_map();
    return;
  }
  if (scaled_font->placeholder || scaled_font->hash_entry.hash == 0) {
    unlock_map();
    free_font(scaled_font);
    return;
  }
  // The evicted font is freed after unlocking, because its clean-up runs callbacks that should not
  // run under the map lock.
  canvas_scaled_font_t *evicted = nullptr;
  if (map->num_holdovers == max_holdovers) {
    evicted = map->holdovers[0];
    assert(count_of(evicted).load(std::memory_order_relaxed) <= 0);
    _canvas_hash_table_remove(map->hash_table, &evicted->hash_entry);
    // With 256 holdovers the oldest at index 0 leaves, 255 move down, and the newly released font
    // goes in at index 255.
    std::memmove(&map->holdovers[0], &map->holdovers[1], (max_holdovers - 1) * sizeof(map->holdovers[0]));
    map->num_holdovers--;
  }
  // The font stays in the table with a count of 0, so a lookup can still find and revive it with
  // its glyph cache intact.
  map->holdovers[map->num_holdovers++] = scaled_font;
  unlock_map();
  if (evicted != nullptr) free_font(evicted);
}

// The font a create found or made becomes the thread's own, with one reference of the slot's.
void fill_thread_slot(canvas_scaled_font_t *font) {
  // Static fonts are not counted and fonts in error must not be handed out again, so neither goes
  // into the slot.
  if (is_static(font) || load_status(font) != CANVAS_STATUS_SUCCESS) return;
  // The slot already holds references on this font, so it just takes the current generation. The
  // caller's reference remains the caller's.
  if (font == thread_slot.font) {
    thread_slot.generation = map_generation.load(std::memory_order_acquire);
    return;
  }
  count_of(font).fetch_add(1, std::memory_order_relaxed);  // the caller's reference keeps the count above 0
  thread_slot.clear();
  thread_slot.font = font;
  thread_slot.references = 1;
  thread_slot.generation = map_generation.load(std::memory_order_acquire);
}

// The font of the key through the map: its MRU slot, the table (waiting out a placeholder, reviving a
// holdover), or made by the face's back end.
canvas_scaled_font_t *find_or_make(canvas_font_face_t *original, const canvas_matrix_t *font_matrix,
                                   const canvas_matrix_t *ctm, const canvas_font_options_t *options,
                                   canvas_scaled_font_t &key) {
  scaled_font_map_t *map = lock_map();
  if (map == nullptr) return _canvas_scaled_font_create_in_error(CANVAS_STATUS_NO_MEMORY);

  // The common case, the same font again, is answered by the MRU slot before any hashing.
  canvas_scaled_font_t *font = map->mru;
  canvas_scaled_font_t *old_mru = nullptr;
  if (font != nullptr && keys_equal(font, &key)) {
    assert(!font->placeholder);
    if (load_status(font) == CANVAS_STATUS_SUCCESS) {
      // No holdover check is needed here: the MRU slot's own reference keeps the count above 0.
      count_of(font).fetch_add(1, std::memory_order_relaxed);
      unlock_map();
      return font;
    }
    _canvas_hash_table_remove(map->hash_table, &font->hash_entry);
    font->hash_entry.hash = 0;
  } else {
    key.hash_entry.hash = key_hash(&key);
    canvas_hash_entry_t *found = nullptr;
    // The lookup is repeated after each wait because the builder may have added the finished font,
    // or failed and left nothing, in which case this thread makes the font itself.
    while (_canvas_hash_table_lookup(map->hash_table, &key.hash_entry, &found) &&
           reinterpret_cast<canvas_scaled_font_t *>(found)->placeholder) {
      auto *placeholder = reinterpret_cast<canvas_scaled_font_t *>(found);
      // A user font asking for itself while it is being built would wait forever.
      if (pthread_equal(placeholder->builder, pthread_self())) {
        unlock_map();
        return _canvas_scaled_font_create_in_error(_canvas_error(CANVAS_STATUS_USER_FONT_ERROR));
      }
      count_of(placeholder).fetch_add(1, std::memory_order_relaxed);
      unlock_map();
      _canvas_mutex_lock(&placeholder->mutex);  // waits for the builder
      _canvas_mutex_unlock(&placeholder->mutex);
      canvas_scaled_font_destroy(placeholder);
      _canvas_mutex_lock(&_canvas_scaled_font_map_mutex);
      // Cleared so that a lookup that misses cannot leave the old placeholder pointer to be taken
      // for a result.
      found = nullptr;
    }
    if (found != nullptr) {
      font = reinterpret_cast<canvas_scaled_font_t *>(found);
      if (count_of(font).load(std::memory_order_relaxed) <= 0) {
        // Revived from the holdovers: its latched error, if any, stays (a font in error is replaced below).
        remove_holdover(map, font);
      }
      if (load_status(font) == CANVAS_STATUS_SUCCESS) {
        // A revived font goes from 0 to 2 here: one reference for the MRU slot and one for the
        // caller.
        old_mru = swap_mru(map, font);
        count_of(font).fetch_add(1, std::memory_order_relaxed);
        unlock_map();
        // Dropped after unlocking because the last release takes the map lock itself. The old MRU
        // font is null for a new map, which destroy accepts.
        canvas_scaled_font_destroy(old_mru);
        return font;
      }
      _canvas_hash_table_remove(map->hash_table, &font->hash_entry);
      // With a hash of 0 the last release frees the font instead of adding it to the holdovers,
      // which would put a broken font back within reach.
      font->hash_entry.hash = 0;
      // A revived font in error has no owner left: it goes now.
      if (count_of(font).load(std::memory_order_relaxed) <= 0) free_font(font);
    }
  }

  font = nullptr;
  // Called with the map lock held, so two threads cannot build the same key at once. A back end
  // that runs user code gives the lock up between registering and unregistering its placeholder.
  canvas_status_t status = original->backend->scaled_font_create(original, font_matrix, ctm, options, &font);
  if (status != CANVAS_STATUS_SUCCESS) {
    unlock_map();
    return _canvas_scaled_font_create_in_error(_canvas_font_face_set_error(original, status));
  }
  status = _canvas_hash_table_insert(map->hash_table, &font->hash_entry);
  if (status != CANVAS_STATUS_SUCCESS) {
    unlock_map();
    free_font(font);
    return _canvas_scaled_font_create_in_error(status);
  }
  // The new font arrives with a count of 1 for the caller, and the MRU slot makes it 2. The
  // thread's slot then adds a third in fill_thread_slot.
  old_mru = swap_mru(map, font);
  unlock_map();
  canvas_scaled_font_destroy(old_mru);
  return font;
}

}  // namespace

extern "C" canvas_scaled_font_t *canvas_scaled_font_create(canvas_font_face_t *font_face,
                                                           const canvas_matrix_t *font_matrix,
                                                           const canvas_matrix_t *ctm,
                                                           const canvas_font_options_t *options) {
  canvas_status_t status = canvas_font_face_status(font_face);
  if (status != CANVAS_STATUS_SUCCESS) return _canvas_scaled_font_create_in_error(status);
  status = canvas_font_options_status(const_cast<canvas_font_options_t *>(options));
  if (status != CANVAS_STATUS_SUCCESS) return _canvas_scaled_font_create_in_error(status);

  // Kept because an error while making the font is latched on the face the application passed in,
  // not on its implementation.
  canvas_font_face_t *original = font_face;
  // The key uses the resolved face, so different faces that resolve to the same implementation
  // share one font.
  if (font_face->backend->get_implementation != nullptr) {
    status = font_face->backend->get_implementation(font_face, &font_face);
    if (status != CANVAS_STATUS_SUCCESS) return _canvas_scaled_font_create_in_error(status);
  }

  canvas_scaled_font_t key;
  init_key_fields(&key, font_face, font_matrix, ctm, options);
  // The thread's own font, before any lock.
  canvas_scaled_font_t *own = thread_slot.font;
  // The generation is checked first: after the map is destroyed, the slot's font is no longer
  // shared through any map and must not be handed out.
  if (own != nullptr && thread_slot.generation == map_generation.load(std::memory_order_acquire) &&
      keys_equal(own, &key) && load_status(own) == CANVAS_STATUS_SUCCESS) {
    if (thread_slot.references == 1) {
      // The slot's own reference keeps the count above 0, so the store grows without the map.
      count_of(own).fetch_add(slot_refill, std::memory_order_relaxed);
      thread_slot.references += slot_refill;
    }
    // The caller receives one reference out of the store, so the shared count already includes it
    // and needs no change.
    thread_slot.references--;
    return own;
  }
  canvas_scaled_font_t *found = find_or_make(original, font_matrix, ctm, options, key);
  fill_thread_slot(found);
  return found;
}

extern "C" canvas_scaled_font_t *canvas_scaled_font_reference(canvas_scaled_font_t *scaled_font) {
  if (scaled_font == nullptr || is_static(scaled_font)) return scaled_font;
  // A font whose count has reached 0 may be revived only under the map lock, by find_or_make. A
  // caller must already hold a reference.
  assert(count_of(scaled_font).load(std::memory_order_relaxed) > 0);
  count_of(scaled_font).fetch_add(1, std::memory_order_relaxed);
  return scaled_font;
}

extern "C" void canvas_scaled_font_destroy(canvas_scaled_font_t *scaled_font) {
  if (scaled_font == nullptr || is_static(scaled_font)) return;
  // The thread's own font keeps the reference in its store.
  if (scaled_font == thread_slot.font && thread_slot.references < slot_store_limit) {
    thread_slot.references++;
    return;
  }
  release(scaled_font, 1);
}

// The order matters: the thread's slot and the MRU slot give up their fonts first, since either
// release may add a holdover, and the holdovers are emptied after that.
void _canvas_scaled_font_map_destroy() {
  // Other threads' slots stop answering; this thread's gives its font back now.
  map_generation.fetch_add(1, std::memory_order_acq_rel);
  thread_slot.clear();
  _canvas_mutex_lock(&_canvas_scaled_font_map_mutex);
  scaled_font_map_t *map = font_map;
  if (map == nullptr) {
    unlock_map();
    return;
  }
  canvas_scaled_font_t *mru = map->mru;
  // The slot is cleared under the lock, but the reference is dropped outside it, as release locks
  // the map itself.
  map->mru = nullptr;
  unlock_map();
  canvas_scaled_font_destroy(mru);
  _canvas_mutex_lock(&_canvas_scaled_font_map_mutex);
  while (map->num_holdovers > 0) {
    // Taken from the newest end, so no entries have to be moved.
    canvas_scaled_font_t *font = map->holdovers[--map->num_holdovers];
    _canvas_hash_table_remove(map->hash_table, &font->hash_entry);
    free_font(font);
  }
  // Fonts still held (by other threads' slots among others) leave the map: their last release frees them.
  _canvas_hash_table_foreach(
      map->hash_table,
      [](void *entry, void *table) {
        _canvas_hash_table_remove(static_cast<canvas_hash_table_t *>(table), static_cast<canvas_hash_entry_t *>(entry));
        // A hash of 0 tells the eventual last release that the font is in no table and is to be
        // freed directly.
        static_cast<canvas_hash_entry_t *>(entry)->hash = 0;
      },
      map->hash_table);
  _canvas_hash_table_destroy(map->hash_table);
  std::free(map);
  font_map = nullptr;
  unlock_map();
}

// The MRU slot's reference and other threads' stores still count. A font just made has 3
// references, one each for the caller, the MRU slot and this thread's slot, and 2 are reported.
extern "C" unsigned int canvas_scaled_font_get_reference_count(canvas_scaled_font_t *scaled_font) {
  if (scaled_font == nullptr || is_static(scaled_font)) return 0;
  // This thread's slot holds references of its own, not the caller's.
  const int held = scaled_font == thread_slot.font ? thread_slot.references : 0;
  return static_cast<unsigned int>(count_of(scaled_font).load(std::memory_order_relaxed) - held);
}

extern "C" canvas_status_t canvas_scaled_font_status(canvas_scaled_font_t *scaled_font) {
  return load_status(scaled_font);
}

extern "C" canvas_font_type_t canvas_scaled_font_get_type(canvas_scaled_font_t *scaled_font) {
  // The static fonts carry the default back-end marker, so their type is answered without reading
  // through it.
  if (is_static(scaled_font)) return CANVAS_FONT_TYPE_TOY;
  return scaled_font->backend->type;
}

// The face is borrowed: no reference is added, so a caller that keeps it beyond the font's life
// must take its own.
extern "C" canvas_font_face_t *canvas_scaled_font_get_font_face(canvas_scaled_font_t *scaled_font) {
  if (load_status(scaled_font) != CANVAS_STATUS_SUCCESS) return &_canvas_font_face_nil.base;
  return scaled_font->font_face;
}

extern "C" void canvas_scaled_font_get_font_options(canvas_scaled_font_t *scaled_font, canvas_font_options_t *options) {
  // Options already in error are left untouched.
  if (canvas_font_options_status(options) != CANVAS_STATUS_SUCCESS) return;
  if (load_status(scaled_font) != CANVAS_STATUS_SUCCESS) {
    _canvas_font_options_init_default(options);
    return;
  }
  _canvas_font_options_init_copy(options, &scaled_font->options);
}

namespace {

// Shared by the three matrix getters. A font in error yields the identity, so callers that do not
// check the status still get an invertible matrix.
void get_matrix(canvas_scaled_font_t *scaled_font, const canvas_matrix_t &value, canvas_matrix_t *out) {
  if (load_status(scaled_font) != CANVAS_STATUS_SUCCESS) canvas_matrix_init_identity(out);
  else *out = value;
}

}  // namespace

extern "C" void canvas_scaled_font_get_font_matrix(canvas_scaled_font_t *scaled_font, canvas_matrix_t *font_matrix) {
  get_matrix(scaled_font, scaled_font->font_matrix, font_matrix);
}

// The translation is 0 whatever CTM the font was created with, because the key drops it.
extern "C" void canvas_scaled_font_get_ctm(canvas_scaled_font_t *scaled_font, canvas_matrix_t *ctm) {
  get_matrix(scaled_font, scaled_font->ctm, ctm);
}

// This is the font matrix multiplied by the CTM, taking glyph space straight to device space.
extern "C" void canvas_scaled_font_get_scale_matrix(canvas_scaled_font_t *scaled_font, canvas_matrix_t *scale_matrix) {
  get_matrix(scaled_font, scaled_font->scale, scale_matrix);
}

// The extents are in user space, as set by _canvas_scaled_font_set_metrics, and zero for a font in
// error.
extern "C" void canvas_scaled_font_extents(canvas_scaled_font_t *scaled_font, canvas_font_extents_t *extents) {
  if (load_status(scaled_font) != CANVAS_STATUS_SUCCESS) *extents = {};
  else *extents = scaled_font->extents;
}

extern "C" void *canvas_scaled_font_get_user_data(canvas_scaled_font_t *scaled_font,
                                                  const canvas_user_data_key_t *key) {
  return _canvas_user_data_array_get_data(&scaled_font->user_data, key);
}

extern "C" canvas_status_t canvas_scaled_font_set_user_data(canvas_scaled_font_t *scaled_font,
                                                            const canvas_user_data_key_t *key, void *user_data,
                                                            canvas_destroy_func_t destroy) {
  // Static fonts are shared by unrelated callers and are not finished through fini_internal, so a
  // destroy callback attached to one would not run. The font's own error is returned instead.
  if (is_static(scaled_font)) return load_status(scaled_font);
  return _canvas_user_data_array_set_data(&scaled_font->user_data, key, user_data, destroy);
}
