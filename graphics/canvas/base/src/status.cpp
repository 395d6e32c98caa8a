// Status texts, the error funnel, operator boundedness, rounding, temporary files, glyph and cluster arrays,
// the version and the process-wide locks.
#include "status.h"

#include <atomic>
#include <cassert>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Answers questions about statuses and operators from tables indexed directly by enumerator value,
// rounds and clamps numbers, hands out size-checked arrays and owns the storage of the
// process-wide locks. A range check precedes each table lookup, and row order has to follow the
// enumerations. The locks are built when the library loads and destroyed when it unloads; between
// those points they can be deleted and rebuilt, with locks_exist recording which state holds and
// locks_guard serialising the change.
constexpr const char *status_texts[] = {
    "success",
    "out of memory",
    "canvas_restore without matching canvas_save",
    "canvas_pop_group without matching canvas_push_group",
    "no current point defined",
    "invalid matrix (not invertible)",
    "invalid value for an input canvas_status_t",
    "NULL pointer",
    "input string not valid UTF-8",
    "input path data not valid",
    "error while reading from input stream",
    "error while writing to output stream",
    "the target surface has been finished",
    "the surface type is not appropriate for the operation",
    "the pattern type is not appropriate for the operation",
    "invalid value for an input canvas_content_t",
    "invalid value for an input canvas_format_t",
    "invalid value for an input Visual*",
    "file not found",
    "invalid value for a dash setting",
    "invalid value for a DSC comment",
    "invalid index passed to getter",
    "clip region not representable in desired format",
    "error creating or writing to a temporary file",
    "invalid value for stride",
    "the font type is not appropriate for the operation",
    "the user-font is immutable",
    "error occurred in a user-font callback function",
    "negative number used where it is not allowed",
    "input clusters do not represent the accompanying text and glyph arrays",
    "invalid value for an input #canvas_font_slant_t",
    "input value for an input #canvas_font_weight_t",
};
// Catches a missing or surplus text, but not two texts in swapped order: a new status needs its
// text at the position of its enumerator.
static_assert(sizeof status_texts / sizeof status_texts[0] == CANVAS_STATUS_LAST_STATUS + 1);

// The two flags are independent. CLEAR and SOURCE are bounded by the mask but not by the source,
// because a fully transparent source still changes the destination under them.
struct operator_bounds {
  bool by_mask, by_source;
};
constexpr operator_bounds operator_table[] = {
    {true, false},  // CLEAR
    {true, false},  // SOURCE
    {true, true},  // OVER
    {false, false},  // IN
    {false, false},  // OUT
    {true, true},  // ATOP
    {true, true},  // DEST
    {true, true},  // DEST_OVER
    {false, false},  // DEST_IN
    {true, true},  // DEST_OUT
    {false, false},  // DEST_ATOP
    {true, true},  // XOR
    {true, true},  // ADD
    {true, true},  // SATURATE
};
static_assert(sizeof operator_table / sizeof operator_table[0] == CANVAS_OPERATOR_SATURATE + 1);

bool operator_is_valid(canvas_operator_t op) { return op >= CANVAS_OPERATOR_CLEAR && op <= CANVAS_OPERATOR_SATURATE; }

// 89478485 * 24 is 2147483640, just under 2^31. The allocator compares with >=, so the largest
// count it grants is one less.
constexpr int max_glyphs = 89478485;  // 24-byte glyphs stay below 2^31 bytes
constexpr int max_clusters = 268435455;  // 8-byte clusters likewise

}  // namespace

// The assertion rejects success and the internal values from 100 up, so only a real error may be
// passed in. With assertions compiled out the value simply passes through.
canvas_status_t _canvas_error(canvas_status_t status) {
  assert(_canvas_status_is_error(status));
  return status;
}

// Takes the first listed value that either argument equals, so the order of the array is the rule:
// merging 103 with 104 gives 104 whichever comes first. A value outside the list counts as success
// here, ordinary errors included, so the caller has to deal with those before merging.
canvas_int_status_t _canvas_int_status_merge(canvas_int_status_t a, canvas_int_status_t b) {
  constexpr canvas_int_status_t precedence[] = {CANVAS_INT_STATUS_UNSUPPORTED, CANVAS_INT_STATUS_IMAGE_FALLBACK,
                                                CANVAS_INT_STATUS_ANALYZE_META_PATTERN,
                                                CANVAS_INT_STATUS_FLATTEN_TRANSPARENCY};
  for (canvas_int_status_t s : precedence)
    if (a == s || b == s) return s;
  return CANVAS_STATUS_SUCCESS;
}

extern "C" const char *canvas_status_to_string(canvas_status_t status) {
  if (!_canvas_enum_in_range(status, CANVAS_STATUS_SUCCESS, CANVAS_STATUS_LAST_STATUS)) return "<unknown error status>";
  return status_texts[status];
}

bool _canvas_operator_bounded_by_mask(canvas_operator_t op) {
  assert(operator_is_valid(op));
  // Repeats the check for builds without assertions: an operator out of range then reads as
  // unbounded instead of indexing past the table.
  return operator_is_valid(op) && operator_table[op].by_mask;
}

bool _canvas_operator_bounded_by_source(canvas_operator_t op) {
  assert(operator_is_valid(op));
  return operator_is_valid(op) && operator_table[op].by_source;
}

void _canvas_restrict_value(double *value, double min, double max) {
  if (*value < min) *value = min;
  else if (*value > max) *value = max;
}

int32_t _canvas_lround(double x) {
  // floor(x + 0.5) taken exactly: the sum in double arithmetic would round 0.49999999999999994 up to 1.
  // Results beyond the int32 range (and NaN) are 0, but the band just below 2^31 saturates instead of
  // wrapping to -2^31.
  if (!(x >= -2147483648.5 && x < 2147483648.0)) return 0;
  if (x >= 2147483647.5) return INT32_MAX;
  double f = std::floor(x);
  // The fraction is measured upward from the floor, which sends halves toward +infinity: -2.5 has
  // floor -3 and fraction 0.5, giving -2.
  double frac = x - f;  // exact for every |x| below 2^52
  // The addition needs 64 bits: for -2147483648.5 the floor is -2147483649, which no int32 holds,
  // and only adding 1 brings it back into range.
  return static_cast<int32_t>(static_cast<int64_t>(f) + (frac >= 0.5 ? 1 : 0));
}

FILE *_canvas_win32_tmpfile() { return std::tmpfile(); }

extern "C" canvas_glyph_t *canvas_glyph_allocate(int num_glyphs) {
  // Null means a count of zero or less, a count too large, or a failed malloc; the caller can't
  // tell which. A granted array is uninitialised.
  if (num_glyphs <= 0 || num_glyphs >= max_glyphs) return nullptr;
  return static_cast<canvas_glyph_t *>(std::malloc(static_cast<size_t>(num_glyphs) * sizeof(canvas_glyph_t)));
}

extern "C" void canvas_glyph_free(canvas_glyph_t *glyphs) { std::free(glyphs); }

extern "C" canvas_text_cluster_t *canvas_text_cluster_allocate(int num_clusters) {
  if (num_clusters <= 0 || num_clusters >= max_clusters) return nullptr;
  return static_cast<canvas_text_cluster_t *>(
      std::malloc(static_cast<size_t>(num_clusters) * sizeof(canvas_text_cluster_t)));
}

extern "C" void canvas_text_cluster_free(canvas_text_cluster_t *clusters) { std::free(clusters); }

extern "C" int canvas_version(void) { return CANVAS_VERSION; }
extern "C" const char *canvas_version_string(void) { return CANVAS_VERSION_STRING; }

// ---- locks ----

canvas_mutex_t _canvas_pattern_solid_pattern_cache_lock;
canvas_mutex_t _canvas_pattern_solid_surface_cache_lock;
canvas_mutex_t _canvas_font_face_mutex;
canvas_mutex_t _canvas_scaled_font_map_mutex;
canvas_mutex_t _canvas_scaled_font_error_mutex;
canvas_mutex_t _canvas_gy_unscaled_font_map_mutex;

namespace {

// Both the making and the deleting loop walk this list, so a new lock has to be added here or it
// is never initialised.
canvas_mutex_t *const all_locks[] = {
    &_canvas_pattern_solid_pattern_cache_lock,
    &_canvas_pattern_solid_surface_cache_lock,
    &_canvas_font_face_mutex,
    &_canvas_scaled_font_map_mutex,
    &_canvas_scaled_font_error_mutex,
    &_canvas_gy_unscaled_font_map_mutex,
};

// Making and deleting the locks is itself serialised, so a first use racing another thread is safe.
pthread_mutex_t locks_guard = PTHREAD_MUTEX_INITIALIZER;
// Written only while locks_guard is held, but read without it on the fast path, hence atomic.
std::atomic<bool> locks_exist{false};

// Call with locks_guard held and the locks not yet made, since initialising a live mutex again is
// undefined. The attribute object can go at the end because destroying it does not affect mutexes
// already made from it.
void make_locks() {
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  for (canvas_mutex_t *lock : all_locks) pthread_mutex_init(lock, &attr);
  pthread_mutexattr_destroy(&attr);
}

// In place of the process-attach notification: the locks exist before any caller can draw.
__attribute__((constructor)) void canvas_library_attach() { _canvas_mutex_initialize(); }
__attribute__((destructor)) void canvas_library_detach() { _canvas_mutex_finalize(); }

}  // namespace

void _canvas_mutex_initialize() {
  // The acquire load pairs with the release store below: a thread that sees true also sees fully
  // initialised mutexes and can skip the guard.
  if (locks_exist.load(std::memory_order_acquire)) return;
  pthread_mutex_lock(&locks_guard);
  // Several threads may pass the first test together. The later ones find the flag set here and
  // leave the locks alone; the guard already orders this read, so relaxed is enough.
  if (!locks_exist.load(std::memory_order_relaxed)) {
    make_locks();
    locks_exist.store(true, std::memory_order_release);
  }
  pthread_mutex_unlock(&locks_guard);
}

// No thread may hold or wait for one of the locks at this point, as destroying a locked mutex is
// undefined. A second call finds the flag cleared and does nothing.
void _canvas_mutex_finalize() {
  pthread_mutex_lock(&locks_guard);
  if (locks_exist.load(std::memory_order_relaxed)) {
    for (canvas_mutex_t *lock : all_locks) pthread_mutex_destroy(lock);
    locks_exist.store(false, std::memory_order_release);
  }
  pthread_mutex_unlock(&locks_guard);
}

bool _canvas_mutex_is_initialized() { return locks_exist.load(std::memory_order_acquire); }
