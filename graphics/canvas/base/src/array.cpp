// Arrays that double their capacity, and user-data slots of (key, data, destroy) that reuse freed slots.
#include "array.h"

#include <cassert>
#include <climits>
#include <cstdlib>
#include <cstring>

// Allocates nothing, so an array that never grew has nothing to free. element_size must not be
// zero, because growth divides by it.
void _canvas_array_init(canvas_array_t *array, int element_size) {
  array->size = 0;
  array->num_elements = 0;
  array->element_size = element_size;
  array->elements = nullptr;
  array->is_snapshot = false;
}

// Copies the counts as they stand now but shares the cell, so elements appended later are not
// counted here. The snapshot must not be read after the owner's fini, which frees the cell.
void _canvas_array_init_snapshot(canvas_array_t *array, const canvas_array_t *other) {
  *array = *other;
  array->is_snapshot = true;
}

// Does nothing for a snapshot, and a second call finds a null cell and returns.
void _canvas_array_fini(canvas_array_t *array) {
  if (array->is_snapshot || array->elements == nullptr) return;
  std::free(*array->elements);
  std::free(array->elements);
  array->elements = nullptr;
}

// Makes room for `additional` more elements without changing num_elements. With 4 of 4 in use and
// 3 more wanted, required is 7 and the capacity becomes 8.
canvas_status_t _canvas_array_grow_by(canvas_array_t *array, unsigned int additional) {
  assert(!array->is_snapshot);
  unsigned int old_size = static_cast<unsigned int>(array->size);
  unsigned int required = static_cast<unsigned int>(array->num_elements) + additional;
  // The second test catches an unsigned sum that wrapped round to below the old count.
  if (required > INT_MAX || required < static_cast<unsigned int>(array->num_elements))
    return _canvas_error(CANVAS_STATUS_NO_MEMORY);
  if (required <= old_size) return CANVAS_STATUS_SUCCESS;

  // Capacities are powers of two. As required is at most INT_MAX, doubling stops at 2^31 or sooner
  // and cannot wrap.
  unsigned int new_size = old_size == 0 ? 1 : old_size * 2;
  while (new_size < required) new_size *= 2;

  // The cell stays where it is while realloc moves the storage it points to, which is how
  // snapshots follow a move. It starts out null so that the first realloc acts as malloc.
  if (array->elements == nullptr) {
    array->elements = static_cast<char **>(std::malloc(sizeof(char *)));
    if (array->elements == nullptr) return _canvas_error(CANVAS_STATUS_NO_MEMORY);
    *array->elements = nullptr;
  }
  // Keeps the byte count below INT_MAX: with 24-byte elements the limit is 89478485, so 2^26
  // elements pass and 2^27 are refused.
  if (new_size >= static_cast<unsigned int>(INT_MAX / array->element_size))
    return _canvas_error(CANVAS_STATUS_NO_MEMORY);
  char *grown = static_cast<char *>(
      std::realloc(*array->elements, static_cast<size_t>(new_size) * static_cast<size_t>(array->element_size)));
  // A failed realloc leaves the old block alone, so the elements and the recorded capacity still
  // hold.
  if (grown == nullptr) return _canvas_error(CANVAS_STATUS_NO_MEMORY);
  *array->elements = grown;
  array->size = static_cast<int>(new_size);
  return CANVAS_STATUS_SUCCESS;
}

// Lowers the count only; the capacity stays, and a larger num_elements is ignored.
void _canvas_array_truncate(canvas_array_t *array, unsigned int num_elements) {
  assert(!array->is_snapshot);
  if (num_elements < static_cast<unsigned int>(array->num_elements))
    array->num_elements = static_cast<int>(num_elements);
}

// The pointer leads into storage that the next growth may move, so fetch it again after adding
// elements.
void *_canvas_array_index(canvas_array_t *array, unsigned int index) {
  // The start of an empty array is asked for by callers that then copy nothing.
  if (index == 0 && array->num_elements == 0) return nullptr;
  assert(index < static_cast<unsigned int>(array->num_elements));
  return *array->elements + static_cast<size_t>(index) * static_cast<size_t>(array->element_size);
}

void _canvas_array_copy_element(canvas_array_t *array, int index, void *dst) {
  std::memcpy(dst, _canvas_array_index(array, static_cast<unsigned int>(index)),
              static_cast<size_t>(array->element_size));
}

// Counts the new elements as in use at once and leaves them uninitialised for the caller to fill.
// With 3 elements of 8 bytes, asking for 2 returns the storage plus 24 and raises the count to 5.
canvas_status_t _canvas_array_allocate(canvas_array_t *array, unsigned int num_elements, void **elements) {
  assert(!array->is_snapshot);
  canvas_status_t status = _canvas_array_grow_by(array, num_elements);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  assert(array->num_elements + num_elements <= static_cast<unsigned int>(array->size));
  *elements = num_elements == 0 && array->elements == nullptr
                  ? nullptr
                  : *array->elements +
                        static_cast<size_t>(array->num_elements) * static_cast<size_t>(array->element_size);
  array->num_elements += static_cast<int>(num_elements);
  return CANVAS_STATUS_SUCCESS;
}

// A negative count becomes a huge unsigned one, which the growth check refuses. The source must
// not lie in this same array, since growth may free the storage it points to.
canvas_status_t _canvas_array_append_multiple(canvas_array_t *array, const void *elements, int num_elements) {
  void *dst;
  canvas_status_t status = _canvas_array_allocate(array, static_cast<unsigned int>(num_elements), &dst);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  if (num_elements > 0)
    std::memcpy(dst, elements, static_cast<size_t>(num_elements) * static_cast<size_t>(array->element_size));
  return CANVAS_STATUS_SUCCESS;
}

canvas_status_t _canvas_array_append(canvas_array_t *array, const void *element) {
  return _canvas_array_append_multiple(array, element, 1);
}

int _canvas_array_num_elements(const canvas_array_t *array) { return array->num_elements; }
int _canvas_array_size(const canvas_array_t *array) { return array->size; }

// ---- user data ----

namespace {

// A null user_data marks the slot as free, whatever its other fields hold.
struct user_data_slot {
  const canvas_user_data_key_t *key;
  void *user_data;
  canvas_destroy_func_t destroy;
};

user_data_slot *slots_of(canvas_user_data_array_t *array) {
  return static_cast<user_data_slot *>(_canvas_array_index(array, 0));
}

}  // namespace

void _canvas_user_data_array_init(canvas_user_data_array_t *array) {
  _canvas_array_init(array, sizeof(user_data_slot));
}

void _canvas_user_data_array_fini(canvas_user_data_array_t *array) {
  int n = array->num_elements;
  user_data_slot *slots = slots_of(array);
  for (int i = 0; i < n; i++)
    if (slots[i].user_data != nullptr && slots[i].destroy != nullptr) slots[i].destroy(slots[i].user_data);
  _canvas_array_fini(array);
}

// A null key can match a cleared slot, but its data is null too, so the answer is the same as for
// an absent key.
void *_canvas_user_data_array_get_data(canvas_user_data_array_t *array, const canvas_user_data_key_t *key) {
  if (array == nullptr) return nullptr;
  int n = array->num_elements;
  user_data_slot *slots = slots_of(array);
  for (int i = 0; i < n; i++)
    if (slots[i].key == key) return slots[i].user_data;
  return nullptr;
}

// Replaces, adds or, with null user_data, removes the entry for a key. When the append fails
// nothing is stored and `destroy` is not called, so the data is still the caller's.
canvas_status_t _canvas_user_data_array_set_data(canvas_user_data_array_t *array, const canvas_user_data_key_t *key,
                                                 void *user_data, canvas_destroy_func_t destroy) {
  user_data_slot new_slot = user_data != nullptr ? user_data_slot{key, user_data, destroy}
                                                 : user_data_slot{nullptr, nullptr, nullptr};
  user_data_slot *free_slot = nullptr;
  int n = array->num_elements;
  user_data_slot *slots = slots_of(array);
  for (int i = 0; i < n; i++) {
    if (slots[i].key == key) {
      // The old data is destroyed even if the same pointer is being set again.
      if (slots[i].user_data != nullptr && slots[i].destroy != nullptr) slots[i].destroy(slots[i].user_data);
      slots[i] = new_slot;
      return CANVAS_STATUS_SUCCESS;
    }
    // The search goes on past a free slot because the key may sit further along. The last free
    // slot seen wins: with A, free, B, free, a new key goes into the fourth.
    if (user_data != nullptr && slots[i].user_data == nullptr) free_slot = &slots[i];
  }
  if (free_slot != nullptr) {
    *free_slot = new_slot;
    return CANVAS_STATUS_SUCCESS;
  }
  if (user_data == nullptr) return CANVAS_STATUS_SUCCESS;
  return _canvas_array_append(array, &new_slot);
}
