// What the inflate and deflate halves share: the version check, the hook defaults, allocation through the
// stream's hooks and the message convention.
#ifndef SQUEEZE_INTERNAL_H
#define SQUEEZE_INTERNAL_H

#include <cstdint>

#include "squeeze.h"

namespace squeeze {

inline constexpr int stream_record_size = static_cast<int>(sizeof(z_stream_rec));

// Every initialising call checks the caller's version text and record size before anything else.
inline bool version_matches(const char *version, int record_size) {
  return version != nullptr && version[0] == SQ_VERSION_TEXT[0] && record_size == stream_record_size;
}

// A user pointer given without an allocation hook is dropped along with the missing hook.
inline void install_default_hooks(z_stream_rec *strm) {
  strm->message = nullptr;
  if (strm->alloc_hook == nullptr) {
    strm->alloc_hook = zcalloc;
    strm->hook_user = nullptr;
  }
  if (strm->free_hook == nullptr) strm->free_hook = zcfree;
}

// All engine memory goes through the stream's hooks; the caller checks the result for null every time.
inline void *engine_alloc(z_stream_rec *strm, uint32_t count, uint32_t size) {
  return strm->alloc_hook(strm->hook_user, count, size);
}

inline void engine_free(z_stream_rec *strm, void *block) { strm->free_hook(strm->hook_user, block); }

template <typename T> inline T *engine_new(z_stream_rec *strm) {
  return static_cast<T *>(engine_alloc(strm, 1, sizeof(T)));
}

// The text of a status code, for codes inside the table only.
inline const char *status_text(int code) { return z_errmsg[STATUS_NEED_DICTIONARY - code]; }

// Messages are static texts; the stream record points at them and never owns them.
inline void set_message(z_stream_rec *strm, const char *text) { strm->message = text; }

}  // namespace squeeze

#endif
