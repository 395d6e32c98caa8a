/* The memory manager: two pools of small objects carved from larger blocks, large objects in blocks of
 * their own, two-dimensional sample and block arrays, and virtual (whole-image) arrays realised together.
 * Nothing is freed singly. Sizes and sums are kept in 64 bits, so no header can wrap the accounting. */
#include <stdio.h>
#include <stdlib.h>

#include <type_traits>

#include "brisa_internal.h"

// Serves a codec object's allocations through the function table that jinit_memory_mgr installs in
// cinfo->mem. A request is either cut from a shared block or given a block of its own, and both
// kinds are chained per pool so that free_pool can drop a pool in one go. Whole-image arrays are
// only recorded when requested; realize_virt_arrays then gives them memory together, and only
// after that may the access calls hand out their rows. Failures go through the ERREXIT macros, and
// the code after those relies on their not returning.
#define ALIGN_SIZE 8
#define MAX_ALLOC_CHUNK 1000000000L
#define MIN_SLOP 50

/* Extra bytes asked for with a pool's first block and with its later blocks. */
static const size_t first_pool_slop[JPOOL_NUMPOOLS] = {1600, 16000};
// A later block in the permanent pool has no spare room, so it fits its one request exactly, while
// later image blocks keep 5000 bytes for the requests that follow.
static const size_t extra_pool_slop[JPOOL_NUMPOOLS] = {0, 5000};

/* Every block from the system layer starts with this header; the data follows. */
typedef struct pool_header {
  // Links the blocks of one pool. It lies inside the block itself, so it must be read before the
  // block is released.
  struct pool_header *next;
  size_t bytes_used;
  size_t bytes_left;
} pool_header;
// The data starts right behind the header, so the header's size must be a multiple of the
// alignment or every object in the block would be misaligned.
static_assert(sizeof(pool_header) % ALIGN_SIZE == 0);

// Both the chunk limit and the header are multiples of 8, so rounding a permitted request up to 8
// bytes can't push it past this bound.
#define MAX_OBJECT_SIZE ((size_t)MAX_ALLOC_CHUNK - sizeof(pool_header))

/* A virtual array; sample and block arrays differ only in the type of their rows. */
template <typename Row, typename Self> struct virt_array {
  using row_type = Row;
  // Null until the array is realised; the realising and access code both use that as the test.
  Row *mem_buffer;
  JDIMENSION rows_in_array;
  JDIMENSION units_per_row; /* samples or blocks */
  // The most rows one access may cover. It is also the unit in which realize_virt measures an
  // array's height.
  JDIMENSION maxaccess;
  JDIMENSION rows_in_mem;
  JDIMENSION rowsperchunk;
  JDIMENSION cur_start_row;
  // Rows from here on have never been opened for writing. Writes may start at or below this row
  // but not beyond it, so the written rows have no gaps.
  JDIMENSION first_undef_row;
  int pre_zero;
  int dirty;
  int b_s_open;
  Self *next;
};
struct jvirt_sarray_control : virt_array<JSAMPROW, jvirt_sarray_control> {};
struct jvirt_barray_control : virt_array<JBLOCKROW, jvirt_barray_control> {};

// The public part must stay first: manager() casts cinfo->mem straight back to this type, and
// self_destruct frees the block through that same pointer.
typedef struct {
  struct jpeg_memory_mgr pub;
  pool_header *small_list[JPOOL_NUMPOOLS];
  pool_header *large_list[JPOOL_NUMPOOLS];
  jvirt_sarray_ptr virt_sarray_list;
  jvirt_barray_ptr virt_barray_list;
  // Counts headers, slop and this record as well as the objects, since it is what gets weighed
  // against the memory limit.
  uint64_t total_space_allocated;
  // Passes a second result from alloc_rows to realize_virt. The next row allocation overwrites it,
  // so it must be read at once.
  JDIMENSION last_rowsperchunk;
} my_memory_mgr;

static inline my_memory_mgr *manager(j_common_ptr cinfo) { return (my_memory_mgr *)cinfo->mem; }

static inline int32_t saturate32(uint64_t v) { return v > (uint64_t)INT32_MAX ? INT32_MAX : (int32_t)v; }

/* ---- System layer: the C heap, no backing store. ---- */

void *jpeg_get_small(j_common_ptr, size_t sizeofobject) { return malloc(sizeofobject); }
void jpeg_free_small(j_common_ptr, void *object, size_t) { free(object); }
void *jpeg_get_large(j_common_ptr, size_t sizeofobject) { return malloc(sizeofobject); }
void jpeg_free_large(j_common_ptr, void *object, size_t) { free(object); }

// A limit of zero or less means no limit, and the full request is granted. Otherwise the answer is
// what remains: a limit of 1000000 with 400000 in use gives 600000, and an exceeded limit gives 0,
// not a negative number.
int32_t jpeg_mem_available(j_common_ptr cinfo, int32_t, int32_t max_bytes_needed, int32_t already_allocated) {
  int32_t limit = cinfo->mem->max_memory_to_use;
  if (limit <= 0) return max_bytes_needed;
  int64_t left = (int64_t)limit - already_allocated;
  return left < 0 ? 0 : (int32_t)left;
}

// With no backing store, an array that can't be held whole ends in this error.
void jpeg_open_backing_store(j_common_ptr cinfo, void *, int32_t) { ERREXIT(cinfo, JERR_NO_BACKING_STORE); }

int32_t jpeg_mem_init(j_common_ptr) { return 0; }
void jpeg_mem_term(j_common_ptr) {}

/* ---- Pools. ---- */

BRISA_LOCAL void *alloc_small(j_common_ptr cinfo, int pool_id, size_t sizeofobject) {
  my_memory_mgr *mem = manager(cinfo);
  // Tested before rounding, as adding 7 to a size near the top of size_t would wrap to a tiny one.
  if (sizeofobject > MAX_OBJECT_SIZE) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 1);
  sizeofobject = (sizeofobject + ALIGN_SIZE - 1) & ~(size_t)(ALIGN_SIZE - 1);
  if (pool_id < 0 || pool_id >= JPOOL_NUMPOOLS) ERREXIT1(cinfo, JERR_BAD_POOL_ID, pool_id);

  // First fit: the walk stops at the first block with enough room. If there is none, prev is left
  // at the last block, where the new one is appended, or null for an empty pool.
  pool_header *prev = nullptr;
  pool_header *hdr = mem->small_list[pool_id];
  while (hdr != nullptr && hdr->bytes_left < sizeofobject) {
    prev = hdr;
    hdr = hdr->next;
  }
  if (hdr == nullptr) {
    size_t slop = prev == nullptr ? first_pool_slop[pool_id] : extra_pool_slop[pool_id];
    // Keeps request, slop and header together within the chunk limit, however large the request.
    size_t limit = (size_t)MAX_ALLOC_CHUNK - sizeof(pool_header) - sizeofobject;
    if (slop > limit) slop = limit;
    for (;;) {
      hdr = (pool_header *)jpeg_get_small(cinfo, sizeofobject + slop + sizeof(pool_header));
      if (hdr != nullptr) break;
      // When the heap refuses, retry with half the slop: 16000, 8000 and so on down to 62, after
      // which 31 is below the minimum and the call fails. A block that began with no slop fails at
      // the first refusal.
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
  // The memory comes from malloc and isn't cleared; callers must set what they read.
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
  // The block goes to the head of the list, as its order there doesn't matter. With bytes_left at
  // zero, free_blocks still computes the same size that was added to the total above.
  hdr->next = mem->large_list[pool_id];
  hdr->bytes_used = sizeofobject;
  hdr->bytes_left = 0;
  mem->large_list[pool_id] = hdr;
  return hdr + 1;
}

/* Rows are allocated in chunks of as many whole rows as fit under the chunk limit. */
template <typename Row>
static Row *alloc_rows(j_common_ptr cinfo, int pool_id, JDIMENSION units_per_row, JDIMENSION numrows) {
  my_memory_mgr *mem = manager(cinfo);
  size_t row_bytes = (size_t)units_per_row * sizeof(std::remove_pointer_t<Row>);
  // For blocks of 128 bytes and 10000 blocks a row, a row takes 1280000 bytes and 781 rows fit in
  // a chunk, so 1000 rows become chunks of 781 and 219. A zero-width row would divide by zero, so
  // it takes the largest count instead.
  size_t ltemp = row_bytes == 0 ? MAX_OBJECT_SIZE : MAX_OBJECT_SIZE / row_bytes;
  if (ltemp == 0) ERREXIT(cinfo, JERR_WIDTH_OVERFLOW);
  JDIMENSION rowsperchunk = ltemp < (size_t)numrows ? (JDIMENSION)ltemp : numrows;
  mem->last_rowsperchunk = rowsperchunk;

  // Only the row pointers live in the small pool. Rows are contiguous within a chunk but not
  // across chunks, so callers must go through the pointers and not step from one row to the next.
  Row *result = (Row *)alloc_small(cinfo, pool_id, (size_t)numrows * sizeof(Row));
  JDIMENSION currow = 0;
  while (currow < numrows) {
    JDIMENSION n = rowsperchunk < numrows - currow ? rowsperchunk : numrows - currow;
    Row workspace = (Row)alloc_large(cinfo, pool_id, (size_t)n * row_bytes);
    for (JDIMENSION i = n; i > 0; i--) {
      result[currow++] = workspace;
      workspace += units_per_row;
    }
  }
  return result;
}

BRISA_LOCAL JSAMPARRAY alloc_sarray(j_common_ptr cinfo, int pool_id, JDIMENSION samplesperrow, JDIMENSION numrows) {
  return alloc_rows<JSAMPROW>(cinfo, pool_id, samplesperrow, numrows);
}

BRISA_LOCAL JBLOCKARRAY alloc_barray(j_common_ptr cinfo, int pool_id, JDIMENSION blocksperrow, JDIMENSION numrows) {
  return alloc_rows<JBLOCKROW>(cinfo, pool_id, blocksperrow, numrows);
}

/* ---- Virtual arrays. ---- */

template <typename Array> static Array *request_virt(j_common_ptr cinfo, Array *&list, int pool_id, int pre_zero,
                                                     JDIMENSION units_per_row, JDIMENSION numrows,
                                                     JDIMENSION maxaccess) {
  // Only the image pool will do: realize_virt allocates the rows there, and free_pool forgets the
  // lists when that pool goes.
  if (pool_id != JPOOL_IMAGE) ERREXIT1(cinfo, JERR_BAD_POOL_ID, pool_id);
  Array *result = BRISA_ALLOC_SMALL(cinfo, pool_id, Array);
  // Clearing leaves mem_buffer null, which marks the array as still to be realised.
  memset(result, 0, sizeof(*result));
  result->rows_in_array = numrows;
  result->units_per_row = units_per_row;
  result->maxaccess = maxaccess;
  result->pre_zero = pre_zero;
  result->next = list;
  list = result;
  return result;
}

BRISA_LOCAL jvirt_sarray_ptr request_virt_sarray(j_common_ptr cinfo, int pool_id, int pre_zero,
                                                 JDIMENSION samplesperrow, JDIMENSION numrows, JDIMENSION maxaccess) {
  return request_virt(cinfo, manager(cinfo)->virt_sarray_list, pool_id, pre_zero, samplesperrow, numrows, maxaccess);
}

BRISA_LOCAL jvirt_barray_ptr request_virt_barray(j_common_ptr cinfo, int pool_id, int pre_zero, JDIMENSION blocksperrow,
                                                 JDIMENSION numrows, JDIMENSION maxaccess) {
  return request_virt(cinfo, manager(cinfo)->virt_barray_list, pool_id, pre_zero, blocksperrow, numrows, maxaccess);
}

template <typename Array> static uint64_t row_bytes(const Array *a) {
  return (uint64_t)a->units_per_row * sizeof(std::remove_pointer_t<typename Array::row_type>);
}

/* Adds up what the arrays not yet realised need at their smallest and at their full height. */
template <typename Array>
static void add_virt_space(const Array *list, uint64_t *space_per_minheight, uint64_t *maximum_space) {
  for (const Array *a = list; a != nullptr; a = a->next) {
    // Arrays realised by an earlier call are passed over, so more may be requested and realised
    // later.
    if (a->mem_buffer != nullptr) continue;
    *space_per_minheight += (uint64_t)a->maxaccess * row_bytes(a);
    *maximum_space += (uint64_t)a->rows_in_array * row_bytes(a);
  }
}

template <typename Array> static void realize_virt(j_common_ptr cinfo, Array *list, uint64_t max_minheights) {
  my_memory_mgr *mem = manager(cinfo);
  for (Array *a = list; a != nullptr; a = a->next) {
    if (a->mem_buffer != nullptr) continue;
    // Height in units of maxaccess, rounded up: 100 rows with a maxaccess of 16 give 99 / 16 + 1 =
    // 7.
    uint64_t minheights = ((uint64_t)a->rows_in_array - 1) / a->maxaccess + 1;
    if (minheights <= max_minheights) {
      a->rows_in_mem = a->rows_in_array;
    } else {
      // The backing store call below raises an error, so an array that comes out of this loop
      // realised is at full height.
      a->rows_in_mem = (JDIMENSION)(max_minheights * a->maxaccess);
      jpeg_open_backing_store(cinfo, nullptr, saturate32((uint64_t)a->rows_in_array * row_bytes(a)));
      a->b_s_open = 1;
    }
    a->mem_buffer = alloc_rows<typename Array::row_type>(cinfo, JPOOL_IMAGE, a->units_per_row, a->rows_in_mem);
    a->rowsperchunk = mem->last_rowsperchunk;
    a->cur_start_row = 0;
    a->first_undef_row = 0;
    a->dirty = 0;
  }
}

BRISA_LOCAL void realize_virt_arrays(j_common_ptr cinfo) {
  my_memory_mgr *mem = manager(cinfo);
  uint64_t space_per_minheight = 0, maximum_space = 0;
  add_virt_space(mem->virt_sarray_list, &space_per_minheight, &maximum_space);
  add_virt_space(mem->virt_barray_list, &space_per_minheight, &maximum_space);
  // Nothing is waiting for memory; returning here also keeps the division below from having a zero
  // divisor.
  if (space_per_minheight == 0) return;

  // A total beyond 31 bits is refused as the system layer refuses arrays beyond its memory.
  if (maximum_space > (uint64_t)INT32_MAX) jpeg_open_backing_store(cinfo, nullptr, INT32_MAX);
  int64_t avail = jpeg_mem_available(cinfo, saturate32(space_per_minheight), saturate32(maximum_space),
                                     saturate32(mem->total_space_allocated));
  uint64_t max_minheights;
  // Everything fits, so the count is set high enough not to hold any ordinary array back.
  if ((uint64_t)avail >= maximum_space) {
    max_minheights = 1000000000;
  } else {
    // With 300000 bytes available and 100000 needed per minimum height, arrays of up to three
    // heights are realised and a taller one is refused. The floor of one still lets through arrays
    // no taller than a single access.
    max_minheights = (uint64_t)avail / space_per_minheight;
    if (max_minheights == 0) max_minheights = 1;
  }
  realize_virt(cinfo, mem->virt_sarray_list, max_minheights);
  realize_virt(cinfo, mem->virt_barray_list, max_minheights);
}

/* Checks an access and zeroes (or refuses) rows never written. */
template <typename Array> static typename Array::row_type *access_virt(j_common_ptr cinfo, Array *ptr,
                                                                       JDIMENSION start_row, JDIMENSION num_rows,
                                                                       int writable) {
  // Summed in 64 bits, since a start row near 2^32 would otherwise wrap to a small end row and
  // pass the range test.
  uint64_t end_row = (uint64_t)start_row + num_rows;
  if (end_row > ptr->rows_in_array || num_rows > ptr->maxaccess || ptr->mem_buffer == nullptr)
    ERREXIT(cinfo, JERR_BAD_VIRTUAL_ACCESS);
  // Arrays are held whole, so the window never moves.
  if (start_row < ptr->cur_start_row || end_row > (uint64_t)ptr->cur_start_row + ptr->rows_in_mem)
    ERREXIT(cinfo, JERR_VIRTUAL_BUG);
  // Starting at the end row means that nothing is cleared unless a case below lowers it.
  JDIMENSION zero_from = (JDIMENSION)end_row;
  if (ptr->first_undef_row < end_row) {
    JDIMENSION undef_row;
    if (ptr->first_undef_row < start_row) {
      // A write that starts beyond the first undefined row would leave a gap of rows that later
      // count as written, so it is refused.
      if (writable) ERREXIT(cinfo, JERR_BAD_VIRTUAL_ACCESS);
      undef_row = start_row;
    } else {
      undef_row = ptr->first_undef_row;
    }
    // Only writing moves the mark. With the mark at 8, writing rows 8 to 11 of a pre-zeroed array
    // clears them and moves it to 12; merely reading them clears them and leaves it at 8, so the
    // next access clears them again.
    if (writable) ptr->first_undef_row = (JDIMENSION)end_row;
    if (ptr->pre_zero) zero_from = undef_row;
    else if (!writable) ERREXIT(cinfo, JERR_BAD_VIRTUAL_ACCESS);
  }
  for (JDIMENSION row = zero_from; row < start_row + num_rows; row++)
    memset(ptr->mem_buffer[row - ptr->cur_start_row], 0, (size_t)row_bytes(ptr));
  if (writable) ptr->dirty = 1;
  // The result points into the array's own row pointers, so it stays valid until the image pool is
  // freed.
  return ptr->mem_buffer + (start_row - ptr->cur_start_row);
}

BRISA_LOCAL JSAMPARRAY access_virt_sarray(j_common_ptr cinfo, jvirt_sarray_ptr ptr, JDIMENSION start_row,
                                          JDIMENSION num_rows, int writable) {
  return access_virt(cinfo, ptr, start_row, num_rows, writable);
}

BRISA_LOCAL JBLOCKARRAY access_virt_barray(j_common_ptr cinfo, jvirt_barray_ptr ptr, JDIMENSION start_row,
                                           JDIMENSION num_rows, int writable) {
  return access_virt(cinfo, ptr, start_row, num_rows, writable);
}

/* Returns a list of blocks to the system layer and empties it. */
BRISA_LOCAL void free_blocks(j_common_ptr cinfo, pool_header **list, void (*release)(j_common_ptr, void *, size_t)) {
  my_memory_mgr *mem = manager(cinfo);
  pool_header *hdr = *list;
  *list = nullptr;
  while (hdr != nullptr) {
    pool_header *next = hdr->next;
    // Carving only moves bytes from left to used, so this sum is still the size the block was
    // allocated with and the total comes back exactly.
    size_t space = hdr->bytes_used + hdr->bytes_left + sizeof(pool_header);
    release(cinfo, hdr, space);
    mem->total_space_allocated -= space;
    hdr = next;
  }
}

// Invalidates every pointer handed out from the pool. Its lists end up empty, so the pool can be
// used again at once.
BRISA_LOCAL void free_pool(j_common_ptr cinfo, int pool_id) {
  my_memory_mgr *mem = manager(cinfo);
  if (pool_id < 0 || pool_id >= JPOOL_NUMPOOLS) ERREXIT1(cinfo, JERR_BAD_POOL_ID, pool_id);
  if (pool_id == JPOOL_IMAGE) {
    // No backing store exists in this layer, so there is nothing to close.
    mem->virt_sarray_list = nullptr;
    // The control records themselves lie in the image pool, so list heads kept past this point
    // would dangle.
    mem->virt_barray_list = nullptr;
  }
  free_blocks(cinfo, &mem->large_list[pool_id], jpeg_free_large);
  free_blocks(cinfo, &mem->small_list[pool_id], jpeg_free_small);
}

BRISA_LOCAL void self_destruct(j_common_ptr cinfo) {
  // The manager must outlive its pools, because free_pool reads the lists and the total from it.
  for (int pool = JPOOL_NUMPOOLS - 1; pool >= JPOOL_PERMANENT; pool--) free_pool(cinfo, pool);
  jpeg_free_small(cinfo, cinfo->mem, sizeof(my_memory_mgr));
  // jpeg_abort and jpeg_destroy take a null manager as nothing left to release.
  cinfo->mem = nullptr;
  jpeg_mem_term(cinfo);
}

/* JPEGMEM: thousands of bytes, or millions with a trailing m or M; out-of-range values saturate. */
BRISA_LOCAL void apply_jpegmem(my_memory_mgr *mem) {
  const char *text = getenv("JPEGMEM");
  if (text == nullptr) return;
  long value = 0;
  // Stays 'x' when the number has no suffix, which selects thousands.
  char ch = 'x';
  // Text that doesn't begin with a number leaves the limit as it was.
  if (sscanf(text, "%ld%c", &value, &ch) < 1) return;
  // Clamped before scaling so the product fits 64 bits, and again after it: 300m gives 300000000,
  // while 3000m saturates at 2147483647.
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
  // If an error exit is taken during set-up, the record must not hold a stale manager pointer.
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
  // Runs last so that the environment overrides the default limit set above.
  apply_jpegmem(mem);
}
