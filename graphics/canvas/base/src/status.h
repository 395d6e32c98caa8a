// The drawing core's statuses, its one error funnel, the process-wide locks and the small services every
// other file leans on.
#pragma once

#include <pthread.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "canvas.h"

// canvas_status_t plus the values from 100 up that steer the choice between a back end and the fallback;
// they never become an object's latched status.
typedef int canvas_int_status_t;
enum {
  CANVAS_INT_STATUS_UNSUPPORTED = 100,
  CANVAS_INT_STATUS_DEGENERATE = 101,
  CANVAS_INT_STATUS_NOTHING_TO_DO = 102,
  CANVAS_INT_STATUS_FLATTEN_TRANSPARENCY = 103,
  CANVAS_INT_STATUS_IMAGE_FALLBACK = 104,
  CANVAS_INT_STATUS_ANALYZE_META_PATTERN = 105,
};

constexpr int CANVAS_STATUS_LAST_STATUS = CANVAS_STATUS_INVALID_WEIGHT;

inline bool _canvas_status_is_error(int status) {
  return status >= CANVAS_STATUS_NO_MEMORY && status <= CANVAS_STATUS_LAST_STATUS;
}

// A C caller may pass any int where the interface declares an enumeration, and loading one that no
// enumerator names as the enumeration is undefined. Such a parameter is read through its bits, as the int it
// arrived as, before anything else looks at it: taken by reference, so that not even this call loads it.
template <typename E> int _canvas_enum_value(const E &value) {
  static_assert(std::is_enum_v<E> && sizeof(E) == sizeof(int));
  int bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// Whether such a parameter holds one of the enumerators first to last.
template <typename E> bool _canvas_enum_in_range(const E &value, int first, int last) {
  const int bits = _canvas_enum_value(value);
  return bits >= first && bits <= last;
}

// Every error status the library produces passes through here where it arises; returns it unchanged.
canvas_status_t _canvas_error(canvas_status_t status);

// Merges two analysis answers of the document back ends: unsupported wins, then image fallback, then
// meta-pattern analysis, then flatten transparency, then plain success.
canvas_int_status_t _canvas_int_status_merge(canvas_int_status_t a, canvas_int_status_t b);

bool _canvas_operator_bounded_by_mask(canvas_operator_t op);
bool _canvas_operator_bounded_by_source(canvas_operator_t op);

// Replaces value by min when below it, else by max when above it; a NaN stays.
void _canvas_restrict_value(double *value, double min, double max);

// Rounds to the nearest int32, halves toward +infinity; 0 for NaN and results beyond the int32 range, and
// INT32_MAX for the band [2^31 - 0.5, 2^31), which would otherwise wrap.
int32_t _canvas_lround(double x);

// A new temporary stream in "w+b" mode that the system removes when it is closed; null on failure.
FILE *_canvas_win32_tmpfile();

// The six process-wide locks, recursive. They are made when the library loads and made again on first use
// after canvas_debug_reset_static_data deleted them.
typedef pthread_mutex_t canvas_mutex_t;
extern canvas_mutex_t _canvas_pattern_solid_pattern_cache_lock;
extern canvas_mutex_t _canvas_pattern_solid_surface_cache_lock;
extern canvas_mutex_t _canvas_font_face_mutex;
extern canvas_mutex_t _canvas_scaled_font_map_mutex;
extern canvas_mutex_t _canvas_scaled_font_error_mutex;
extern canvas_mutex_t _canvas_gy_unscaled_font_map_mutex;

void _canvas_mutex_initialize();
void _canvas_mutex_finalize();
bool _canvas_mutex_is_initialized();

inline void _canvas_mutex_lock(canvas_mutex_t *mutex) { pthread_mutex_lock(mutex); }
inline void _canvas_mutex_unlock(canvas_mutex_t *mutex) { pthread_mutex_unlock(mutex); }
