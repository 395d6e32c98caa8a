// The driver list (its order is the detection order), the option atoms drivers read, and the device sample
// layer through which sample data reaches the current driver.
#include <strings.h>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "core.h"

namespace tambour {
namespace {

// Keeps the registered drivers in a singly linked list threaded through their own next fields, so
// registering allocates nothing. Start-up walks that list to detect a device, and the public
// look-ups walk it under the lists lock to turn a place or an alias into an answer. The same code
// cuts option values out of a comma-separated string and passes sample requests to md_driver,
// after translating music and effect kinds into memory kinds.
Tambour_Driver *first_driver = nullptr;

bool listed(const Tambour_Driver *driver) {
  for (Tambour_Driver *d = first_driver; d != nullptr; d = d->next)
    if (d == driver) return true;
  return false;
}

char *copy_text(const char *text, size_t length) {
  // The extra byte is the terminator: Tambour_malloc zero-fills, so copying only the text is
  // enough.
  auto *copy = static_cast<char *>(Tambour_malloc(length + 1));
  if (copy != nullptr) std::memcpy(copy, text, length);
  return copy;
}

// Kind 0 is music, 1 a sound effect; each becomes the memory kind its mode bit says.
int memory_kind(int kind) {
  // Kinds other than 0 and 1 pass through unchanged, so a caller may name a memory kind directly.
  if (kind == 0) return (md_mode & MODE_SOFT_MUSIC) ? TAMBOUR_MEMORY_SOFTWARE : TAMBOUR_MEMORY_DEVICE;
  if (kind == 1) return (md_mode & MODE_SOFT_EFFECTS) ? TAMBOUR_MEMORY_SOFTWARE : TAMBOUR_MEMORY_DEVICE;
  return kind;
}

}  // namespace

Tambour_Driver *driver_list() { return first_driver; }

}  // namespace tambour

using namespace tambour;

extern "C" {

void _tb_registerdriver(Tambour_Driver *driver) {
  // A driver already in the list is refused, because clearing its next field would cut off the
  // drivers behind it.
  if (driver == nullptr || driver->name == nullptr || driver->version == nullptr || listed(driver)) return;
  driver->next = nullptr;
  // Walking the links rather than the nodes lets an empty list and a filled one take the same
  // path.
  Tambour_Driver **tail = &first_driver;
  while (*tail != nullptr) tail = &(*tail)->next;
  *tail = driver;
}

// Appended, so this is the detection order: the devices first, the no-sound driver last.
void _tb_registeralldrivers(void) {
  for (Tambour_Driver *d : {&drv_ds, &drv_win, &drv_raw, &drv_wav, &drv_stdout, &drv_nos}) _tb_registerdriver(d);
}

void Tambour_RegisterAllDrivers(void) {
  scoped_lock guard(lock_name::lists);
  _tb_registeralldrivers();
}

void Tambour_RegisterDriver(Tambour_Driver *driver) {
  scoped_lock guard(lock_name::lists);
  _tb_registerdriver(driver);
}

Tambour_Driver *Tambour_DriverByOrdinal(int ordinal) {
  // Places count from 1, so 3 gives the third driver; a place past the end runs off the list and
  // gives null.
  if (ordinal <= 0) return nullptr;
  scoped_lock guard(lock_name::lists);
  Tambour_Driver *d = first_driver;
  for (int place = 1; d != nullptr && place < ordinal; ++place) d = d->next;
  return d;
}

int Tambour_DriverFromAlias(const char *alias) {
  if (alias == nullptr) return 0;
  scoped_lock guard(lock_name::lists);
  int place = 0;
  for (Tambour_Driver *d = first_driver; d != nullptr; d = d->next) {
    if (d->alias == nullptr) continue;
    ++place;
    if (strcasecmp(d->alias, alias) == 0) return place;
  }
  return 0;
}

char *Tambour_InfoDriver(void) {
  scoped_lock guard(lock_name::lists);
  size_t bytes = 0;
  int count = 0;
  for (Tambour_Driver *d = first_driver; d != nullptr; d = d->next) {
    ++count;
    bytes += std::strlen(d->version) + 16;  // room for the place, the blank and the line feed
  }
  if (count == 0) return nullptr;
  auto *text = static_cast<char *>(Tambour_malloc(bytes + 1));
  if (text == nullptr) return nullptr;
  size_t used = 0;
  int place = 1;
  for (Tambour_Driver *d = first_driver; d != nullptr; d = d->next, ++place) {
    // The line feed goes before each entry but the first, so the text has no trailing one.
    int n = std::snprintf(text + used, bytes + 1 - used, place == 1 ? "%2d %s" : "\n%2d %s", place, d->version);
    if (n > 0) used += static_cast<size_t>(n);
  }
  return text;
}

char *MD_GetAtom(const char *name, const char *options, int implicit) {
  if (name == nullptr || options == nullptr) return nullptr;
  const char *at = std::strstr(options, name);
  // A match counts only at the start of the options or right after a comma.
  if (at == nullptr || (at != options && at[-1] != ',')) return nullptr;
  const char *after = at + std::strlen(name);
  if (*after == '=') {
    const char *value = after + 1;
    const char *end = std::strchr(value, ',');
    // With the options "buffer=12,pipe", the name "buffer" gives a new block holding "12".
    return copy_text(value, end != nullptr ? static_cast<size_t>(end - value) : std::strlen(value));
  }
  // A bare name has no value: it gives its own name when implicit is set, otherwise null.
  if (*after == ',' || *after == '\0') return implicit ? copy_text(name, std::strlen(name)) : nullptr;
  return nullptr;
}

int16_t MD_SampleLoad(Tambour_SampleLoader *loader, int kind) {
  if (md_driver == nullptr || loader == nullptr) return -1;
  if (SL_Init(loader) == 0) return -1;
  int16_t handle = md_driver->SampleLoad(loader, memory_kind(kind));
  // SL_Exit pairs with the successful SL_Init even when the driver refused the sample.
  SL_Exit(loader);
  return handle;
}

void MD_SampleUnload(int16_t handle) {
  if (md_driver != nullptr) md_driver->SampleUnload(handle);
}

uint32_t MD_SampleSpace(int kind) { return md_driver != nullptr ? md_driver->SampleSpace(memory_kind(kind)) : 0; }

uint32_t MD_SampleLength(int kind, Tambour_Sample *sample) {
  return md_driver != nullptr ? md_driver->SampleLength(memory_kind(kind), sample) : 0;
}

}  // extern "C"
