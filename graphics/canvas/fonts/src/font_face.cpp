// Font faces: the counted, back-end-neutral header; toy faces chosen by family, slant and weight and kept in
// one process-wide table; and unscaled fonts, the size-independent sources back ends share.
#include <atomic>
#include <cassert>
#include <cstdlib>
#include <cstring>

#include "font.h"
#include "utf8.h"

namespace {

// Counts, shares and retires font faces, and turns a family, slant and weight into one shared face
// per process. Creation checks its arguments, then finds or adds the face in a table under
// _canvas_font_face_mutex; the table holds no reference, so the last destroy takes the entry out
// under the same lock. Toy faces pass scaled-font requests to the default back end, then to the
// user-font one if that answers unsupported. Errors latch on the face, after which a lookup
// replaces it. Failed creation returns a static face carrying the status, which counting leaves
// alone.
constexpr const char *default_family = "Arial";

std::atomic_ref<int> count_of(canvas_font_face_t *face) { return std::atomic_ref<int>(face->ref_count); }

// A relaxed load is enough: the counting calls return early on -1, so a static face's count does
// not change.
bool is_static(canvas_font_face_t *face) { return count_of(face).load(std::memory_order_relaxed) == -1; }

// The acquire pairs with the release in _canvas_font_face_set_error. The const_cast is there
// because atomic_ref needs a non-const object; nothing is written.
canvas_status_t load_status(const canvas_font_face_t *face) {
  return std::atomic_ref<canvas_status_t>(const_cast<canvas_status_t &>(face->status)).load(std::memory_order_acquire);
}

// The value-initialised hash entry stays 0, so these faces belong to no table. Their family is a
// literal, which is not freed because canvas_font_face_destroy returns early on a count of -1.
constexpr canvas_toy_font_face_t static_face(canvas_status_t status) {
  canvas_toy_font_face_t face{};
  face.base.status = status;
  face.base.ref_count = -1;
  face.base.backend = &_canvas_toy_font_face_backend;
  face.family = default_family;
  face.owns_family = true;
  face.slant = CANVAS_FONT_SLANT_NORMAL;
  face.weight = CANVAS_FONT_WEIGHT_NORMAL;
  return face;
}

canvas_hash_table_t *toy_table = nullptr;  // under _canvas_font_face_mutex

// Weight value 1 and slant value 2 add 1451 + 3214 = 4665 to the string's hash, wrapping in 32
// bits. The sum can be 0, which the creator has to replace before using it.
uint32_t toy_hash(const char *family, canvas_font_slant_t slant, canvas_font_weight_t weight) {
  return static_cast<uint32_t>(weight) * 1451u + static_cast<uint32_t>(slant) * 1607u + _canvas_hash_string(family);
}

// Fills only what a lookup reads and borrows the family pointer, so a key lives on the stack and
// must not be inserted or destroyed.
void init_key(canvas_toy_font_face_t *key, const char *family, canvas_font_slant_t slant, canvas_font_weight_t weight) {
  key->family = family;
  key->owns_family = false;
  key->slant = slant;
  key->weight = weight;
  key->base.hash_entry.hash = toy_hash(family, slant, weight);
}

// The table hands over entry pointers; they can be cast to faces because hash_entry is the first
// member of base, and base the first of the toy face.
bool toy_keys_equal(const void *a, const void *b) {
  auto *x = static_cast<const canvas_toy_font_face_t *>(a);
  auto *y = static_cast<const canvas_toy_font_face_t *>(b);
  return x->slant == y->slant && x->weight == y->weight && std::strcmp(x->family, y->family) == 0;
}

// A non-null result means the lock is held and the caller must release it; on null it has been
// released already. The table is made on first use, and again after a reset.
canvas_hash_table_t *lock_toy_table() {
  _canvas_mutex_initialize();
  _canvas_mutex_lock(&_canvas_font_face_mutex);
  if (toy_table == nullptr) toy_table = _canvas_hash_table_create(toy_keys_equal);
  if (toy_table == nullptr) _canvas_mutex_unlock(&_canvas_font_face_mutex);
  return toy_table;
}

// Both toy paths call this after unlocking the table, so the user data is torn down outside the
// lock.
void free_face(canvas_font_face_t *face) {
  _canvas_user_data_array_fini(&face->user_data);
  std::free(face);
}

// The toy kind's destroy, with the table lock held by canvas_font_face_destroy.
void toy_destroy(void *abstract_face) {
  auto *face = static_cast<canvas_toy_font_face_t *>(abstract_face);
  // The hash is 0 when a lookup has already thrown this face out for being in error, and the table
  // is null after a reset that the face outlived.
  if (face->base.hash_entry.hash != 0 && toy_table != nullptr)
    _canvas_hash_table_remove(toy_table, &face->base.hash_entry);
  face->base.hash_entry.hash = 0;
}

// Kept apart from toy_destroy so that the string is freed after the table lock is released.
void toy_free_family(canvas_toy_font_face_t *face) {
  assert(face->owns_family);
  std::free(const_cast<char *>(face->family));
}

// The real faces behind a toy face: the default back end first, the stroke font when it has nothing.
canvas_status_t toy_get_implementation(void *abstract_face, canvas_font_face_t **face_out) {
  auto *face = static_cast<canvas_toy_font_face_t *>(abstract_face);
  canvas_status_t status = load_status(&face->base);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  const canvas_scaled_font_backend_t *backend = CANVAS_SCALED_FONT_BACKEND_DEFAULT;
  canvas_int_status_t result = CANVAS_STATUS_SUCCESS;
  *face_out = &face->base;
  // Without this hook the toy face stands as its own implementation, as already stored in
  // face_out.
  if (backend->get_implementation != nullptr) {
    result = backend->get_implementation(face, face_out);
    if (result == CANVAS_INT_STATUS_UNSUPPORTED)
      result = _canvas_user_scaled_font_backend.get_implementation(face, face_out);
  }
  // A real failure latches here, so the next call stops at the status check above and the next
  // lookup by name makes a fresh face.
  return _canvas_font_face_set_error(&face->base, static_cast<canvas_status_t>(result));
}

canvas_status_t toy_scaled_font_create(void *abstract_face, const canvas_matrix_t *font_matrix,
                                       const canvas_matrix_t *ctm, const canvas_font_options_t *options,
                                       canvas_scaled_font_t **scaled_font_out) {
  auto *face = static_cast<canvas_toy_font_face_t *>(abstract_face);
  canvas_status_t status = load_status(&face->base);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  // An options failure is returned without latching it: the fault lies with the options, and the
  // shared face stays usable for others.
  status = canvas_font_options_status(const_cast<canvas_font_options_t *>(options));
  if (status != CANVAS_STATUS_SUCCESS) return status;
  *scaled_font_out = nullptr;
  canvas_int_status_t result = CANVAS_SCALED_FONT_BACKEND_DEFAULT->create_toy(face, font_matrix, ctm, options,
                                                                              scaled_font_out);
  if (result == CANVAS_INT_STATUS_UNSUPPORTED) {
    // The map lock is recursive, so a font left behind can go now.
    if (*scaled_font_out != nullptr) canvas_scaled_font_destroy(*scaled_font_out);
    *scaled_font_out = nullptr;
    result = _canvas_user_scaled_font_backend.create_toy(face, font_matrix, ctm, options, scaled_font_out);
  }
  return _canvas_font_face_set_error(&face->base, static_cast<canvas_status_t>(result));
}

}  // namespace

// The address doubles as the kind tag: canvas_font_face_destroy and as_toy compare the backend
// pointer with it. The initialisers are positional and must follow the order of the struct.
const canvas_font_face_backend_t _canvas_toy_font_face_backend = {
    CANVAS_FONT_TYPE_TOY,
    toy_destroy,
    toy_get_implementation,
    toy_scaled_font_create,
};

// One face per kind of failure, so creation returns a face whose status can be asked for instead
// of null.
canvas_toy_font_face_t _canvas_font_face_nil = static_face(CANVAS_STATUS_NO_MEMORY);
canvas_toy_font_face_t _canvas_font_face_null_pointer = static_face(CANVAS_STATUS_NULL_POINTER);
canvas_toy_font_face_t _canvas_font_face_invalid_string = static_face(CANVAS_STATUS_INVALID_UTF8);
canvas_toy_font_face_t _canvas_font_face_invalid_slant = static_face(CANVAS_STATUS_INVALID_SLANT);
canvas_toy_font_face_t _canvas_font_face_invalid_weight = static_face(CANVAS_STATUS_INVALID_WEIGHT);

// Plain writes are enough because no other thread can see the face yet. The hash entry is left
// alone; the toy creator sets it before calling this.
void _canvas_font_face_init(canvas_font_face_t *font_face, const canvas_font_face_backend_t *backend) {
  _canvas_mutex_initialize();
  font_face->status = CANVAS_STATUS_SUCCESS;
  font_face->ref_count = 1;
  font_face->backend = backend;
  _canvas_user_data_array_init(&font_face->user_data);
}

canvas_status_t _canvas_font_face_set_error(canvas_font_face_t *font_face, canvas_status_t status) {
  if (status == CANVAS_STATUS_SUCCESS) return status;
  if (!_canvas_status_is_error(status)) return status;  // internal answers are never latched
  canvas_status_t expected = CANVAS_STATUS_SUCCESS;
  // The exchange succeeds only while the field still holds success, so the first error stays:
  // after NO_MEMORY, a later WRONG_FONT_TYPE leaves NO_MEMORY in place. It also leaves the static
  // faces' preset statuses as they are.
  std::atomic_ref<canvas_status_t>(font_face->status)
      .compare_exchange_strong(expected, status, std::memory_order_acq_rel);
  return _canvas_error(status);
}

extern "C" canvas_font_face_t *canvas_font_face_reference(canvas_font_face_t *font_face) {
  if (font_face == nullptr || is_static(font_face)) return font_face;
  assert(count_of(font_face).load(std::memory_order_relaxed) > 0);
  // The caller already owns a reference, so the count cannot reach 0 meanwhile and no ordering is
  // needed.
  count_of(font_face).fetch_add(1, std::memory_order_relaxed);
  return font_face;
}

extern "C" void canvas_font_face_destroy(canvas_font_face_t *font_face) {
  if (font_face == nullptr || is_static(font_face)) return;
  if (font_face->backend == &_canvas_toy_font_face_backend) {
    // The last release and the removal from the table are one step, so a lookup never revives a dying face.
    _canvas_mutex_initialize();
    _canvas_mutex_lock(&_canvas_font_face_mutex);
    // With a count of 2 and two threads releasing, one reads 2 and leaves, the other reads 1 and
    // frees. The acquire-release order lets the freeing thread see what the other wrote before
    // letting go.
    int before = count_of(font_face).fetch_sub(1, std::memory_order_acq_rel);
    assert(before > 0);
    if (before != 1) {
      _canvas_mutex_unlock(&_canvas_font_face_mutex);
      return;
    }
    toy_destroy(font_face);
    _canvas_mutex_unlock(&_canvas_font_face_mutex);
    // The count is 0 and the entry is out of the table, so no lookup can reach the face and
    // freeing needs no lock.
    toy_free_family(reinterpret_cast<canvas_toy_font_face_t *>(font_face));
    free_face(font_face);
    return;
  }
  // Other kinds drop the count without the face lock; their destroy hook runs only for the last
  // reference and may raise the count again, hence the second read below.
  int before = count_of(font_face).fetch_sub(1, std::memory_order_acq_rel);
  assert(before > 0);
  if (before != 1) return;
  if (font_face->backend->destroy != nullptr) font_face->backend->destroy(font_face);
  // A back end may keep the face alive (a dormant face of an outside engine face).
  if (count_of(font_face).load(std::memory_order_acquire) > 0) return;
  free_face(font_face);
}

// The number is a snapshot that other threads may change at once; 0 stands for null and static
// faces.
extern "C" unsigned int canvas_font_face_get_reference_count(canvas_font_face_t *font_face) {
  if (font_face == nullptr || is_static(font_face)) return 0;
  return static_cast<unsigned int>(count_of(font_face).load(std::memory_order_relaxed));
}

// The face must not be null. Static error faces report the toy type, since they carry the toy back
// end.
extern "C" canvas_font_type_t canvas_font_face_get_type(canvas_font_face_t *font_face) {
  return font_face->backend->type;
}

extern "C" canvas_status_t canvas_font_face_status(canvas_font_face_t *font_face) { return load_status(font_face); }

extern "C" void *canvas_font_face_get_user_data(canvas_font_face_t *font_face, const canvas_user_data_key_t *key) {
  return _canvas_user_data_array_get_data(&font_face->user_data, key);
}

extern "C" canvas_status_t canvas_font_face_set_user_data(canvas_font_face_t *font_face,
                                                          const canvas_user_data_key_t *key, void *user_data,
                                                          canvas_destroy_func_t destroy) {
  // Static faces are shared by every caller that hit the same failure, so they take no user data
  // and answer with their own error.
  if (is_static(font_face)) return load_status(font_face);
  return _canvas_user_data_array_set_data(&font_face->user_data, key, user_data, destroy);
}

// ---- toy faces ----

extern "C" canvas_font_face_t *canvas_toy_font_face_create(const char *family, canvas_font_slant_t slant,
                                                           canvas_font_weight_t weight) {
  return _canvas_toy_font_face_create(family, _canvas_enum_value(slant), _canvas_enum_value(weight));
}

// The result carries one reference for the caller, whether the face was found or made. Checks run
// in a fixed order, so a bad family is reported before a bad slant, and a bad slant before a bad
// weight.
canvas_font_face_t *_canvas_toy_font_face_create(const char *family, int slant_value, int weight_value) {
  if (family == nullptr) return &_canvas_font_face_null_pointer.base;
  // Called only for its status; both outputs are null.
  canvas_status_t status = _canvas_utf8_to_ucs4(family, -1, nullptr, nullptr);
  if (status == CANVAS_STATUS_INVALID_UTF8) return &_canvas_font_face_invalid_string.base;
  if (status != CANVAS_STATUS_SUCCESS) return &_canvas_font_face_nil.base;
  if (slant_value < CANVAS_FONT_SLANT_NORMAL || slant_value > CANVAS_FONT_SLANT_OBLIQUE)
    return &_canvas_font_face_invalid_slant.base;
  if (weight_value < CANVAS_FONT_WEIGHT_NORMAL || weight_value > CANVAS_FONT_WEIGHT_BOLD)
    return &_canvas_font_face_invalid_weight.base;
  const auto slant = static_cast<canvas_font_slant_t>(slant_value);
  const auto weight = static_cast<canvas_font_weight_t>(weight_value);
  // Replaced before hashing, so an empty name and the default family share one face.
  if (*family == '\0') family = default_family;

  // From here on, each return after the null check must first release the lock.
  canvas_hash_table_t *table = lock_toy_table();
  if (table == nullptr) return &_canvas_font_face_nil.base;
  canvas_toy_font_face_t key;
  init_key(&key, family, slant, weight);
  if (key.base.hash_entry.hash == 0) key.base.hash_entry.hash = 1;  // 0 marks faces in no table
  canvas_hash_entry_t *found = nullptr;
  if (_canvas_hash_table_lookup(table, &key.base.hash_entry, &found)) {
    auto *face = reinterpret_cast<canvas_toy_font_face_t *>(found);
    if (load_status(&face->base) == CANVAS_STATUS_SUCCESS) {
      // The count is at least 1 here, because the last release and the removal from the table
      // happen under the lock now held.
      count_of(&face->base).fetch_add(1, std::memory_order_relaxed);
      _canvas_mutex_unlock(&_canvas_font_face_mutex);
      return &face->base;
    }
    // A face in error is dead to lookups; its own destroy must not remove the new one.
    _canvas_hash_table_remove(table, &face->base.hash_entry);
    face->base.hash_entry.hash = 0;
  }

  auto *face = static_cast<canvas_toy_font_face_t *>(std::malloc(sizeof(canvas_toy_font_face_t)));
  char *copy = face != nullptr ? strdup(family) : nullptr;
  // Covers both failures: if the face could not be allocated, copy is null too, and freeing a null
  // face does nothing.
  if (copy == nullptr) {
    std::free(face);
    _canvas_mutex_unlock(&_canvas_font_face_mutex);
    _canvas_error(CANVAS_STATUS_NO_MEMORY);
    return &_canvas_font_face_nil.base;
  }
  // Taken from the key after 0 became 1, so later lookups compute the same hash. The memory is not
  // zeroed, so each field has to be set before the face is shared.
  face->base.hash_entry.hash = key.base.hash_entry.hash;
  face->family = copy;
  face->owns_family = true;
  face->slant = slant;
  face->weight = weight;
  _canvas_font_face_init(&face->base, &_canvas_toy_font_face_backend);
  // A face that failed to go in was seen by nobody, so it is freed directly without going through
  // the reference count.
  if (_canvas_hash_table_insert(table, &face->base.hash_entry) != CANVAS_STATUS_SUCCESS) {
    _canvas_mutex_unlock(&_canvas_font_face_mutex);
    std::free(copy);
    free_face(&face->base);
    return &_canvas_font_face_nil.base;
  }
  _canvas_mutex_unlock(&_canvas_font_face_mutex);
  return &face->base;
}

namespace {

// A mismatch latches WRONG_FONT_TYPE on the face, so merely asking another kind of face for its
// family, slant or weight puts it in error. The getters then answer with defaults.
canvas_toy_font_face_t *as_toy(canvas_font_face_t *font_face) {
  if (font_face->backend != &_canvas_toy_font_face_backend) {
    _canvas_font_face_set_error(font_face, CANVAS_STATUS_WRONG_FONT_TYPE);
    return nullptr;
  }
  return reinterpret_cast<canvas_toy_font_face_t *>(font_face);
}

}  // namespace

// The string belongs to the face and lives no longer than it does.
extern "C" const char *canvas_toy_font_face_get_family(canvas_font_face_t *font_face) {
  canvas_toy_font_face_t *toy = as_toy(font_face);
  return toy != nullptr ? toy->family : default_family;
}

extern "C" canvas_font_slant_t canvas_toy_font_face_get_slant(canvas_font_face_t *font_face) {
  canvas_toy_font_face_t *toy = as_toy(font_face);
  return toy != nullptr ? toy->slant : CANVAS_FONT_SLANT_NORMAL;
}

extern "C" canvas_font_weight_t canvas_toy_font_face_get_weight(canvas_font_face_t *font_face) {
  canvas_toy_font_face_t *toy = as_toy(font_face);
  return toy != nullptr ? toy->weight : CANVAS_FONT_WEIGHT_NORMAL;
}

// ---- unscaled fonts ----

void _canvas_unscaled_font_init(canvas_unscaled_font_t *font, const canvas_unscaled_font_backend_t *backend) {
  // The hash entry is not initialised here.
  font->ref_count = 1;
  font->backend = backend;
}

canvas_unscaled_font_t *_canvas_unscaled_font_reference(canvas_unscaled_font_t *font) {
  if (font == nullptr) return nullptr;
  std::atomic_ref<int>(font->ref_count).fetch_add(1, std::memory_order_relaxed);
  return font;
}

void _canvas_unscaled_font_destroy(canvas_unscaled_font_t *font) {
  if (font == nullptr) return;
  // The back end's destroy decides under its own map lock whether the last reference really went.
  font->backend->destroy(font);
}

void _canvas_font_face_reset_static_data() {
  // Scaled fonts hold counted faces, so their map goes first, while the toy table still exists and
  // before the face lock is taken.
  _canvas_scaled_font_map_destroy();
  _canvas_mutex_lock(&_canvas_font_face_mutex);
  if (toy_table != nullptr) _canvas_hash_table_destroy(toy_table);
  // Null makes the next lock_toy_table build a new table.
  toy_table = nullptr;
  _canvas_mutex_unlock(&_canvas_font_face_mutex);
}

// The static data is the fonts' caches and maps; the locks that guard them go last.
extern "C" void canvas_debug_reset_static_data(void) {
  // The resets below take locks, which must exist even if no font call has run yet.
  _canvas_mutex_initialize();
  _canvas_font_face_reset_static_data();
  _canvas_gy_font_reset_static_data();
  _canvas_scaled_font_reset_static_data();
  _canvas_mutex_finalize();
}
