// What the core shares with the rest of the library: error recording, the two library locks and the voice
// tables that start-up and shut-down own.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <cstdint>

#include "tambour.h"

namespace tambour {

// Stores the code and calls the registered handler: every recorded error goes this way.
void record_error(int code);
// Calls the handler when one is registered, for errors a driver or loader has already stored.
void call_error_handler();

// The library's named locks; both are skipped until Tambour_InitThreads has made them.
enum class lock_name { vars, lists };
// Gives whether a mutex was taken (false while locks are skipped).
bool lock(lock_name which);
void unlock(lock_name which);
// Gives false when the lock stayed taken for `milliseconds` (true at once while locks are skipped).
bool lock_within(lock_name which, int milliseconds);

class scoped_lock {
 public:
  explicit scoped_lock(lock_name which) : which_(which), taken_(lock(which)) {}
  scoped_lock(const scoped_lock &) = delete;
  scoped_lock &operator=(const scoped_lock &) = delete;
  // Only what was taken is let go: the locks may come into being meanwhile (the DirectSound driver makes them).
  ~scoped_lock() {
    if (taken_) unlock(which_);
  }

 private:
  lock_name which_;
  bool taken_;
};

// vars first, then lists; released in reverse order.
class scoped_both_locks {
 public:
  scoped_both_locks() : vars_(lock_name::vars), lists_(lock_name::lists) {}

 private:
  scoped_lock vars_;
  scoped_lock lists_;
};

// Voice tables of the voice layer, sized by Tambour_SetNumVoices.
void release_voice_tables();
bool allocate_voice_tables();
void reset_effect_cursor();

// The shut-down shared by Tambour_Exit and the failure paths of start-up and voice negotiation.
void shut_down();

// The software mixer's output stream back to its start (tick countdown, smoothing, reverb) and its first
// `song_voices` voices back to new, as a song restart needs it.
void restart_mixing(int song_voices);

// The bytes a block from Tambour_malloc and its family was made with.
size_t block_size(const void *block);

// The driver list's head (the loader list lives with the loader framework).
Tambour_Driver *driver_list();

}  // namespace tambour
