// Interned names: a process-wide open-addressed set of strings that are never freed, so that pattern objects
// compare by pointer. The set only grows, under one lock; object names are few.
#include <cstdlib>
#include <cstring>

#include "pattern.h"
#include "suite/mutex.h"

namespace typeface {
namespace {

suite::static_mutex intern_lock;
const char **slots = nullptr;
size_t slot_count = 0;  // a power of two, or 0
size_t used = 0;

uint32_t hash(const char *s) {
  uint32_t h = 2166136261u;
  for (; *s != 0; s++) h = (h ^ uint8_t(*s)) * 16777619u;
  return h;
}

bool grow() {
  size_t count = slot_count == 0 ? 64 : slot_count * 2;
  auto *grown = static_cast<const char **>(std::calloc(count, sizeof(const char *)));
  if (grown == nullptr) return false;
  for (size_t i = 0; i < slot_count; i++) {
    if (slots[i] == nullptr) continue;
    size_t k = hash(slots[i]) & (count - 1);
    while (grown[k] != nullptr) k = (k + 1) & (count - 1);
    grown[k] = slots[i];
  }
  std::free(slots);
  slots = grown;
  slot_count = count;
  return true;
}

// The slot holding `name`, or the empty slot where it would go; the lock is held and the set not empty.
size_t slot_of(const char *name) {
  size_t k = hash(name) & (slot_count - 1);
  while (slots[k] != nullptr && std::strcmp(slots[k], name) != 0) k = (k + 1) & (slot_count - 1);
  return k;
}

}  // namespace

const char *interned(const char *name) {
  suite::scoped_lock hold(intern_lock);
  return slot_count == 0 ? nullptr : slots[slot_of(name)];
}

const char *family_key(const char *family, bool add) {
  char folded[256];
  size_t n = 0;
  for (; family[n] != 0; n++) {
    if (n + 1 == sizeof folded) return nullptr;  // no family is this long
    char c = family[n];
    folded[n] = c >= 'A' && c <= 'Z' ? char(c + 32) : c;
  }
  folded[n] = 0;
  return add ? intern(folded) : interned(folded);
}

const char *intern(const char *name) {
  suite::scoped_lock hold(intern_lock);
  if ((used + 1) * 2 > slot_count && !grow()) return nullptr;
  size_t k = slot_of(name);
  if (slots[k] != nullptr) return slots[k];
  size_t length = std::strlen(name) + 1;
  auto *copy = static_cast<char *>(std::malloc(length));
  if (copy == nullptr) return nullptr;
  std::memcpy(copy, name, length);
  slots[k] = copy;
  used++;
  return copy;
}

}  // namespace typeface
