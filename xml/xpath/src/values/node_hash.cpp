// The node hash: pointers mixed by a multiplicative hash; a namespace node hashes as its element and
// prefix, since two copies of one declaration are one node of a set.
#include "values/node_hash.h"

#include "values/values_internal.h"

namespace quorle::xpath {

namespace {

constexpr size_t kFirstCapacity = 64;

uint64_t mix(uint64_t x) {
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  return x;
}

const xmlNs *as_ns(const xmlNode *node) { return reinterpret_cast<const xmlNs *>(node); }

uint64_t hash_of(const xmlNode *node) {
  if (node->type != XML_NAMESPACE_DECL) return mix(reinterpret_cast<uintptr_t>(node));
  const xmlNs *ns = as_ns(node);
  uint64_t h = mix(reinterpret_cast<uintptr_t>(ns->next));
  for (const xmlChar *p = ns->prefix; p != nullptr && *p != 0; p++) h = (h ^ *p) * 0x100000001b3ULL;
  return h;
}

bool same(const xmlNode *a, const xmlNode *b) {
  if (a == b) return true;
  if (a->type != XML_NAMESPACE_DECL || b->type != XML_NAMESPACE_DECL) return false;
  return as_ns(a)->next == as_ns(b)->next && xmlStrEqual(as_ns(a)->prefix, as_ns(b)->prefix);
}

}  // namespace

NodeHash::~NodeHash() { xmlFree(slots_); }

size_t NodeHash::probe(xmlNodePtr node) const {
  size_t mask = capacity_ - 1;
  size_t i = static_cast<size_t>(hash_of(node)) & mask;
  while (slots_[i].node != nullptr && !same(slots_[i].node, node)) i = (i + 1) & mask;
  return i;
}

// Keeps the table at most half full, so probes stay short and always end at a free slot.
bool NodeHash::grow() {
  size_t capacity = capacity_ == 0 ? kFirstCapacity : capacity_ * 2;
  if (capacity < capacity_) return false;
  Slot *old = slots_;
  size_t old_capacity = capacity_;
  slots_ = alloc_zeroed<Slot>(capacity);
  if (slots_ == nullptr) {
    slots_ = old;
    return false;
  }
  capacity_ = capacity;
  for (size_t i = 0; i < old_capacity; i++)
    if (old[i].node != nullptr) slots_[probe(old[i].node)] = old[i];
  xmlFree(old);
  return true;
}

int NodeHash::insert(xmlNodePtr node, int64_t number, int64_t *held) {
  if ((count_ + 1) * 2 > capacity_ && !grow()) return -1;
  Slot &slot = slots_[probe(node)];
  if (slot.node != nullptr) {
    if (held != nullptr) *held = slot.number;
    return 0;
  }
  slot = {node, number};
  count_++;
  return 1;
}

int64_t NodeHash::find(xmlNodePtr node) const {
  if (capacity_ == 0) return -1;
  const Slot &slot = slots_[probe(node)];
  return slot.node != nullptr ? slot.number : -1;
}

}  // namespace quorle::xpath
