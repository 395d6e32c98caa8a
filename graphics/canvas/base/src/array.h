// Growable arrays of fixed-size elements and the per-object user data built on them. The storage is reached
// through a heap cell so that a snapshot keeps reading it after the owner's growth moved it.
#pragma once

#include "status.h"

struct canvas_array_t {
  int size;  // capacity in elements
  int num_elements;  // elements in use
  int element_size;  // bytes per element
  char **elements;  // the cell holding the storage pointer; null until the first growth
  int is_snapshot;  // shares another array's cell and owns nothing
};

void _canvas_array_init(canvas_array_t *array, int element_size);
void _canvas_array_init_snapshot(canvas_array_t *array, const canvas_array_t *other);
void _canvas_array_fini(canvas_array_t *array);
canvas_status_t _canvas_array_grow_by(canvas_array_t *array, unsigned int additional);
void _canvas_array_truncate(canvas_array_t *array, unsigned int num_elements);
canvas_status_t _canvas_array_append(canvas_array_t *array, const void *element);
canvas_status_t _canvas_array_append_multiple(canvas_array_t *array, const void *elements, int num_elements);
canvas_status_t _canvas_array_allocate(canvas_array_t *array, unsigned int num_elements, void **elements);
void *_canvas_array_index(canvas_array_t *array, unsigned int index);
void _canvas_array_copy_element(canvas_array_t *array, int index, void *dst);
int _canvas_array_num_elements(const canvas_array_t *array);
int _canvas_array_size(const canvas_array_t *array);

typedef canvas_array_t canvas_user_data_array_t;

void _canvas_user_data_array_init(canvas_user_data_array_t *array);
void _canvas_user_data_array_fini(canvas_user_data_array_t *array);
void *_canvas_user_data_array_get_data(canvas_user_data_array_t *array, const canvas_user_data_key_t *key);
canvas_status_t _canvas_user_data_array_set_data(canvas_user_data_array_t *array, const canvas_user_data_key_t *key,
                                                 void *user_data, canvas_destroy_func_t destroy);
