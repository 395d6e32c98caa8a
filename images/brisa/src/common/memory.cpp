/* The memory manager: two pools of small objects carved from larger blocks, large objects in blocks of
 * their own, two-dimensional sample and block arrays, and virtual (whole-image) arrays realised together.
 * Nothing is freed singly. Sizes and sums are kept in 64 bits, so no header can wrap the accounting. */
#include <stdio.h>
#include <stdlib.h>

#include "brisa_internal.h"

#define ALIGN_SIZE 8
#define MAX_ALLOC_CHUNK 1000000000L
#define MIN_SLOP 50

/* Extra bytes asked for with a pool's first block and with its later blocks. */
static const size_t first_pool_slop[JPOOL_NUMPOOLS] = {1600, 16000};
static const size_t extra_pool_slop[JPOOL_NUMPOOLS] = {0, 5000};

/* Every block from the system layer starts with this header; the data follows. */
typedef struct pool_header {
  struct pool_header *next;
  size_t bytes_used;
  size_t bytes_left;
} pool_header;
static_assert(sizeof(pool_header) % ALIGN_SIZE == 0);

#define MAX_OBJECT_SIZE ((size_t)MAX_ALLOC_CHUNK - sizeof(pool_header))

struct jvirt_sarray_control {
  JSAMPARRAY mem_buffer;
  JDIMENSION rows_in_array;
  JDIMENSION samplesperrow;
  JDIMENSION maxaccess;
  JDIMENSION rows_in_mem;
  JDIMENSION rowsperchunk;
  JDIMENSION cur_start_row;
  JDIMENSION first_undef_row;
  int pre_zero;
  int dirty;
  int b_s_open;
  jvirt_sarray_ptr next;
};

struct jvirt_barray_control {
  JBLOCKARRAY mem_buffer;
  JDIMENSION rows_in_array;
  JDIMENSION blocksperrow;
  JDIMENSION maxaccess;
  JDIMENSION rows_in_mem;
  JDIMENSION rowsperchunk;
  JDIMENSION cur_start_row;
  JDIMENSION first_undef_row;
  int pre_zero;
  int dirty;
  int b_s_open;
  jvirt_barray_ptr next;
};

typedef struct {
  struct jpeg_memory_mgr pub;
  pool_header *small_list[JPOOL_NUMPOOLS];
  pool_header *large_list[JPOOL_NUMPOOLS];
  jvirt_sarray_ptr virt_sarray_list;
  jvirt_barray_ptr virt_barray_list;
  uint64_t total_space_allocated;
  JDIMENSION last_rowsperchunk;
} my_memory_mgr;

static inline my_memory_mgr *manager(j_common_ptr cinfo) { return (my_memory_mgr *)cinfo->mem; }

static inline int32_t saturate32(uint64_t v) { return v > (uint64_t)INT32_MAX ? INT32_MAX : (int32_t)v; }

/* ---- System layer: the C heap, no backing store. ---- */

void *jpeg_get_small(j_common_ptr, size_t sizeofobject) { return malloc(sizeofobject); }
void jpeg_free_small(j_common_ptr, void *object, size_t) { free(object); }
void *jpeg_get_large(j_common_ptr, size_t sizeofobject) { return malloc(sizeofobject); }
void jpeg_free_large(j_common_ptr, void *object, size_t) { free(object); }

int32_t jpeg_mem_available(j_common_ptr cinfo, int32_t, int32_t max_bytes_needed, int32_t already_allocated) {
  int32_t limit = cinfo->mem->max_memory_to_use;
  if (limit <= 0) return max_bytes_needed;
  int64_t left = (int64_t)limit - already_allocated;
  return left < 0 ? 0 : (int32_t)left;
}

void jpeg_open_backing_store(j_common_ptr cinfo, void *, int32_t) { ERREXIT(cinfo, JERR_NO_BACKING_STORE); }

int32_t jpeg_mem_init(j_common_ptr) { return 0; }
void jpeg_mem_term(j_common_ptr) {}

/* ---- Pools. ---- */

BRISA_LOCAL void *alloc_small(j_common_ptr cinfo, int pool_id, size_t sizeofobject) {
  my_memory_mgr *mem = manager(cinfo);
  if (sizeofobject > MAX_OBJECT_SIZE) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 1);
  sizeofobject = (sizeofobject + ALIGN_SIZE - 1) & ~(size_t)(ALIGN_SIZE - 1);
  if (pool_id < 0 || pool_id >= JPOOL_NUMPOOLS) ERREXIT1(cinfo, JERR_BAD_POOL_ID, pool_id);

  pool_header *prev = nullptr;
  pool_header *hdr = mem->small_list[pool_id];
  while (hdr != nullptr && hdr->bytes_left < sizeofobject) {
    prev = hdr;
    hdr = hdr->next;
  }
  if (hdr == nullptr) {
    size_t slop = prev == nullptr ? first_pool_slop[pool_id] : extra_pool_slop[pool_id];
    size_t limit = (size_t)MAX_ALLOC_CHUNK - sizeof(pool_header) - sizeofobject;
    if (slop > limit) slop = limit;
    for (;;) {
      hdr = (pool_header *)jpeg_get_small(cinfo, sizeofobject + slop + sizeof(pool_header));
      if (hdr != nullptr) break;
      slop /= 2;
      if (slop < MIN_SLOP) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 2);
    }
    mem->total_space_allocated += sizeofobject + slop + sizeof(pool_header);
    hdr->next = nullptr;
    hdr->bytes_used = 0;
    hdr->bytes_left = sizeofobject + slop;
    if (prev == nullptr) mem->small_list[pool_id] = hdr;
    else prev->next = hdr;
  }
  char *data = (char *)(hdr + 1) + hdr->bytes_used;
  hdr->bytes_used += sizeofobject;
  hdr->bytes_left -= sizeofobject;
  return data;
}

BRISA_LOCAL void *alloc_large(j_common_ptr cinfo, int pool_id, size_t sizeofobject) {
  my_memory_mgr *mem = manager(cinfo);
  if (sizeofobject > MAX_OBJECT_SIZE) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 3);
  sizeofobject = (sizeofobject + ALIGN_SIZE - 1) & ~(size_t)(ALIGN_SIZE - 1);
  if (pool_id < 0 || pool_id >= JPOOL_NUMPOOLS) ERREXIT1(cinfo, JERR_BAD_POOL_ID, pool_id);
  pool_header *hdr = (pool_header *)jpeg_get_large(cinfo, sizeofobject + sizeof(pool_header));
  if (hdr == nullptr) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 4);
  mem->total_space_allocated += sizeofobject + sizeof(pool_header);
  hdr->next = mem->large_list[pool_id];
  hdr->bytes_used = sizeofobject;
  hdr->bytes_left = 0;
  mem->large_list[pool_id] = hdr;
  return hdr + 1;
}

/* Rows are allocated in chunks of as many whole rows as fit under the chunk limit. */
BRISA_LOCAL JSAMPARRAY alloc_sarray(j_common_ptr cinfo, int pool_id, JDIMENSION samplesperrow, JDIMENSION numrows) {
  my_memory_mgr *mem = manager(cinfo);
  size_t row_bytes = (size_t)samplesperrow * sizeof(JSAMPLE);
  size_t ltemp = row_bytes == 0 ? MAX_OBJECT_SIZE : MAX_OBJECT_SIZE / row_bytes;
  if (ltemp == 0) ERREXIT(cinfo, JERR_WIDTH_OVERFLOW);
  JDIMENSION rowsperchunk = ltemp < (size_t)numrows ? (JDIMENSION)ltemp : numrows;
  mem->last_rowsperchunk = rowsperchunk;

  JSAMPARRAY result = (JSAMPARRAY)alloc_small(cinfo, pool_id, (size_t)numrows * sizeof(JSAMPROW));
  JDIMENSION currow = 0;
  while (currow < numrows) {
    JDIMENSION n = rowsperchunk < numrows - currow ? rowsperchunk : numrows - currow;
    JSAMPROW workspace = (JSAMPROW)alloc_large(cinfo, pool_id, (size_t)n * row_bytes);
    for (JDIMENSION i = n; i > 0; i--) {
      result[currow++] = workspace;
      workspace += samplesperrow;
    }
  }
  return result;
}

BRISA_LOCAL JBLOCKARRAY alloc_barray(j_common_ptr cinfo, int pool_id, JDIMENSION blocksperrow, JDIMENSION numrows) {
  my_memory_mgr *mem = manager(cinfo);
  size_t row_bytes = (size_t)blocksperrow * sizeof(JBLOCK);
  size_t ltemp = row_bytes == 0 ? MAX_OBJECT_SIZE : MAX_OBJECT_SIZE / row_bytes;
  if (ltemp == 0) ERREXIT(cinfo, JERR_WIDTH_OVERFLOW);
  JDIMENSION rowsperchunk = ltemp < (size_t)numrows ? (JDIMENSION)ltemp : numrows;
  mem->last_rowsperchunk = rowsperchunk;

  JBLOCKARRAY result = (JBLOCKARRAY)alloc_small(cinfo, pool_id, (size_t)numrows * sizeof(JBLOCKROW));
  JDIMENSION currow = 0;
  while (currow < numrows) {
    JDIMENSION n = rowsperchunk < numrows - currow ? rowsperchunk : numrows - currow;
    JBLOCKROW workspace = (JBLOCKROW)alloc_large(cinfo, pool_id, (size_t)n * row_bytes);
    for (JDIMENSION i = n; i > 0; i--) {
      result[currow++] = workspace;
      workspace += blocksperrow;
    }
  }
  return result;
}

/* ---- Virtual arrays. ---- */

BRISA_LOCAL jvirt_sarray_ptr request_virt_sarray(j_common_ptr cinfo, int pool_id, int pre_zero,
                                                 JDIMENSION samplesperrow, JDIMENSION numrows, JDIMENSION maxaccess) {
  my_memory_mgr *mem = manager(cinfo);
  if (pool_id != JPOOL_IMAGE) ERREXIT1(cinfo, JERR_BAD_POOL_ID, pool_id);
  jvirt_sarray_ptr result = BRISA_ALLOC_SMALL(cinfo, pool_id, struct jvirt_sarray_control);
  memset(result, 0, sizeof(*result));
  result->rows_in_array = numrows;
  result->samplesperrow = samplesperrow;
  result->maxaccess = maxaccess;
  result->pre_zero = pre_zero;
  result->next = mem->virt_sarray_list;
  mem->virt_sarray_list = result;
  return result;
}

BRISA_LOCAL jvirt_barray_ptr request_virt_barray(j_common_ptr cinfo, int pool_id, int pre_zero, JDIMENSION blocksperrow,
                                                 JDIMENSION numrows, JDIMENSION maxaccess) {
  my_memory_mgr *mem = manager(cinfo);
  if (pool_id != JPOOL_IMAGE) ERREXIT1(cinfo, JERR_BAD_POOL_ID, pool_id);
  jvirt_barray_ptr result = BRISA_ALLOC_SMALL(cinfo, pool_id, struct jvirt_barray_control);
  memset(result, 0, sizeof(*result));
  result->rows_in_array = numrows;
  result->blocksperrow = blocksperrow;
  result->maxaccess = maxaccess;
  result->pre_zero = pre_zero;
  result->next = mem->virt_barray_list;
  mem->virt_barray_list = result;
  return result;
}

BRISA_LOCAL void realize_virt_arrays(j_common_ptr cinfo) {
  my_memory_mgr *mem = manager(cinfo);
  uint64_t space_per_minheight = 0, maximum_space = 0;
  for (jvirt_sarray_ptr s = mem->virt_sarray_list; s != nullptr; s = s->next) {
    if (s->mem_buffer != nullptr) continue;
    space_per_minheight += (uint64_t)s->maxaccess * s->samplesperrow * sizeof(JSAMPLE);
    maximum_space += (uint64_t)s->rows_in_array * s->samplesperrow * sizeof(JSAMPLE);
  }
  for (jvirt_barray_ptr b = mem->virt_barray_list; b != nullptr; b = b->next) {
    if (b->mem_buffer != nullptr) continue;
    space_per_minheight += (uint64_t)b->maxaccess * b->blocksperrow * sizeof(JBLOCK);
    maximum_space += (uint64_t)b->rows_in_array * b->blocksperrow * sizeof(JBLOCK);
  }
  if (space_per_minheight == 0) return;

  // A total beyond 31 bits is refused as the system layer refuses arrays beyond its memory.
  if (maximum_space > (uint64_t)INT32_MAX) jpeg_open_backing_store(cinfo, nullptr, INT32_MAX);
  int64_t avail = jpeg_mem_available(cinfo, saturate32(space_per_minheight), saturate32(maximum_space),
                                     saturate32(mem->total_space_allocated));
  uint64_t max_minheights;
  if ((uint64_t)avail >= maximum_space) {
    max_minheights = 1000000000;
  } else {
    max_minheights = (uint64_t)avail / space_per_minheight;
    if (max_minheights == 0) max_minheights = 1;
  }

  for (jvirt_sarray_ptr s = mem->virt_sarray_list; s != nullptr; s = s->next) {
    if (s->mem_buffer != nullptr) continue;
    uint64_t minheights = ((uint64_t)s->rows_in_array - 1) / s->maxaccess + 1;
    if (minheights <= max_minheights) {
      s->rows_in_mem = s->rows_in_array;
    } else {
      s->rows_in_mem = (JDIMENSION)(max_minheights * s->maxaccess);
      jpeg_open_backing_store(cinfo, nullptr,
                              saturate32((uint64_t)s->rows_in_array * s->samplesperrow * sizeof(JSAMPLE)));
      s->b_s_open = 1;
    }
    s->mem_buffer = alloc_sarray(cinfo, JPOOL_IMAGE, s->samplesperrow, s->rows_in_mem);
    s->rowsperchunk = mem->last_rowsperchunk;
    s->cur_start_row = 0;
    s->first_undef_row = 0;
    s->dirty = 0;
  }
  for (jvirt_barray_ptr b = mem->virt_barray_list; b != nullptr; b = b->next) {
    if (b->mem_buffer != nullptr) continue;
    uint64_t minheights = ((uint64_t)b->rows_in_array - 1) / b->maxaccess + 1;
    if (minheights <= max_minheights) {
      b->rows_in_mem = b->rows_in_array;
    } else {
      b->rows_in_mem = (JDIMENSION)(max_minheights * b->maxaccess);
      jpeg_open_backing_store(cinfo, nullptr,
                              saturate32((uint64_t)b->rows_in_array * b->blocksperrow * sizeof(JBLOCK)));
      b->b_s_open = 1;
    }
    b->mem_buffer = alloc_barray(cinfo, JPOOL_IMAGE, b->blocksperrow, b->rows_in_mem);
    b->rowsperchunk = mem->last_rowsperchunk;
    b->cur_start_row = 0;
    b->first_undef_row = 0;
    b->dirty = 0;
  }
}

/* Checks an access and zeroes (or refuses) rows never written; shared by both kinds of array. */
BRISA_LOCAL JDIMENSION prepare_access(j_common_ptr cinfo, JDIMENSION rows_in_array, JDIMENSION maxaccess, int realized,
                                      JDIMENSION cur_start_row, JDIMENSION rows_in_mem, JDIMENSION *first_undef_row,
                                      int pre_zero, JDIMENSION start_row, JDIMENSION num_rows, int writable) {
  uint64_t end_row = (uint64_t)start_row + num_rows;
  if (end_row > rows_in_array || num_rows > maxaccess || !realized) ERREXIT(cinfo, JERR_BAD_VIRTUAL_ACCESS);
  // Arrays are held whole, so the window never moves.
  if (start_row < cur_start_row || end_row > (uint64_t)cur_start_row + rows_in_mem) ERREXIT(cinfo, JERR_VIRTUAL_BUG);
  JDIMENSION zero_from = (JDIMENSION)end_row;
  if (*first_undef_row < end_row) {
    JDIMENSION undef_row;
    if (*first_undef_row < start_row) {
      if (writable) ERREXIT(cinfo, JERR_BAD_VIRTUAL_ACCESS);
      undef_row = start_row;
    } else {
      undef_row = *first_undef_row;
    }
    if (writable) *first_undef_row = (JDIMENSION)end_row;
    if (pre_zero) zero_from = undef_row;
    else if (!writable) ERREXIT(cinfo, JERR_BAD_VIRTUAL_ACCESS);
  }
  return zero_from;
}

BRISA_LOCAL JSAMPARRAY access_virt_sarray(j_common_ptr cinfo, jvirt_sarray_ptr ptr, JDIMENSION start_row,
                                          JDIMENSION num_rows, int writable) {
  JDIMENSION zero_from = prepare_access(cinfo, ptr->rows_in_array, ptr->maxaccess, ptr->mem_buffer != nullptr,
                                        ptr->cur_start_row, ptr->rows_in_mem, &ptr->first_undef_row, ptr->pre_zero,
                                        start_row, num_rows, writable);
  for (JDIMENSION row = zero_from; row < start_row + num_rows; row++)
    memset(ptr->mem_buffer[row - ptr->cur_start_row], 0, ptr->samplesperrow * sizeof(JSAMPLE));
  if (writable) ptr->dirty = 1;
  return ptr->mem_buffer + (start_row - ptr->cur_start_row);
}

BRISA_LOCAL JBLOCKARRAY access_virt_barray(j_common_ptr cinfo, jvirt_barray_ptr ptr, JDIMENSION start_row,
                                           JDIMENSION num_rows, int writable) {
  JDIMENSION zero_from = prepare_access(cinfo, ptr->rows_in_array, ptr->maxaccess, ptr->mem_buffer != nullptr,
                                        ptr->cur_start_row, ptr->rows_in_mem, &ptr->first_undef_row, ptr->pre_zero,
                                        start_row, num_rows, writable);
  for (JDIMENSION row = zero_from; row < start_row + num_rows; row++)
    memset(ptr->mem_buffer[row - ptr->cur_start_row], 0, (size_t)ptr->blocksperrow * sizeof(JBLOCK));
  if (writable) ptr->dirty = 1;
  return ptr->mem_buffer + (start_row - ptr->cur_start_row);
}

BRISA_LOCAL void free_pool(j_common_ptr cinfo, int pool_id) {
  my_memory_mgr *mem = manager(cinfo);
  if (pool_id < 0 || pool_id >= JPOOL_NUMPOOLS) ERREXIT1(cinfo, JERR_BAD_POOL_ID, pool_id);
  if (pool_id == JPOOL_IMAGE) {
    // No backing store exists in this layer, so there is nothing to close.
    mem->virt_sarray_list = nullptr;
    mem->virt_barray_list = nullptr;
  }
  pool_header *hdr = mem->large_list[pool_id];
  mem->large_list[pool_id] = nullptr;
  while (hdr != nullptr) {
    pool_header *next = hdr->next;
    size_t space = hdr->bytes_used + hdr->bytes_left + sizeof(pool_header);
    jpeg_free_large(cinfo, hdr, space);
    mem->total_space_allocated -= space;
    hdr = next;
  }
  hdr = mem->small_list[pool_id];
  mem->small_list[pool_id] = nullptr;
  while (hdr != nullptr) {
    pool_header *next = hdr->next;
    size_t space = hdr->bytes_used + hdr->bytes_left + sizeof(pool_header);
    jpeg_free_small(cinfo, hdr, space);
    mem->total_space_allocated -= space;
    hdr = next;
  }
}

BRISA_LOCAL void self_destruct(j_common_ptr cinfo) {
  for (int pool = JPOOL_NUMPOOLS - 1; pool >= JPOOL_PERMANENT; pool--) free_pool(cinfo, pool);
  jpeg_free_small(cinfo, cinfo->mem, sizeof(my_memory_mgr));
  cinfo->mem = nullptr;
  jpeg_mem_term(cinfo);
}

/* JPEGMEM: thousands of bytes, or millions with a trailing m or M; out-of-range values saturate. */
BRISA_LOCAL void apply_jpegmem(my_memory_mgr *mem) {
  const char *text = getenv("JPEGMEM");
  if (text == nullptr) return;
  long value = 0;
  char ch = 'x';
  if (sscanf(text, "%ld%c", &value, &ch) < 1) return;
  int64_t v = value;
  if (v > INT32_MAX) v = INT32_MAX;
  if (v < INT32_MIN) v = INT32_MIN;
  int64_t unit = (ch == 'm' || ch == 'M') ? 1000000 : 1000;
  v *= unit;
  if (v > INT32_MAX) v = INT32_MAX;
  if (v < INT32_MIN) v = INT32_MIN;
  mem->pub.max_memory_to_use = (int32_t)v;
}

void jinit_memory_mgr(j_common_ptr cinfo) {
  cinfo->mem = nullptr;
  int32_t max_to_use = jpeg_mem_init(cinfo);
  my_memory_mgr *mem = (my_memory_mgr *)jpeg_get_small(cinfo, sizeof(my_memory_mgr));
  if (mem == nullptr) {
    jpeg_mem_term(cinfo);
    ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
  }
  memset(mem, 0, sizeof(*mem));
  mem->pub.alloc_small = alloc_small;
  mem->pub.alloc_large = alloc_large;
  mem->pub.alloc_sarray = alloc_sarray;
  mem->pub.alloc_barray = alloc_barray;
  mem->pub.request_virt_sarray = request_virt_sarray;
  mem->pub.request_virt_barray = request_virt_barray;
  mem->pub.realize_virt_arrays = realize_virt_arrays;
  mem->pub.access_virt_sarray = access_virt_sarray;
  mem->pub.access_virt_barray = access_virt_barray;
  mem->pub.free_pool = free_pool;
  mem->pub.self_destruct = self_destruct;
  mem->pub.max_alloc_chunk = MAX_ALLOC_CHUNK;
  mem->pub.max_memory_to_use = max_to_use;
  mem->total_space_allocated = sizeof(my_memory_mgr);
  cinfo->mem = &mem->pub;
  apply_jpegmem(mem);
}
