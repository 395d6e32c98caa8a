// The size of a grammar once simplified the way RELAX NG's simplification does it: every reference
// replaced by what it refers to, except that each element's content is counted once, for the
// element. Shared definitions make this size exponential in the schema's own (each definition a
// choice of the next one twice), and compilation and validation both walk the expanded form, so a
// grammar above the bound is refused before either starts. Each reference's expansion is counted
// once, so the count is linear in the schema.
#include <cstdint>

#include "relaxng/pointer_table.h"
#include "relaxng/relaxng_internal.h"

namespace quorle::relaxng {

namespace {

class SizeCounter {
 public:
  explicit SizeCounter(xmlRelaxNGParserCtxtPtr ctxt) : ctxt_(ctxt) {}

  // The patterns of a list and all its references expand to, short of entering elements; past
  // the bound the count stops at the bound plus one.
  uint64_t list(xmlRelaxNGDefinePtr first) {
    uint64_t total = 0;
    for (xmlRelaxNGDefinePtr d = first; d != nullptr && !stopped(); d = d->next) total = add(total, one(d));
    return total;
  }

  uint64_t add(uint64_t a, uint64_t b) {
    if (a + b <= kMaxSimplifiedPatterns) return a + b;
    tooLarge_ = true;
    return kMaxSimplifiedPatterns + 1;
  }

  bool stopped() const { return tooLarge_ || outOfMemory_; }
  bool tooLarge() const { return tooLarge_; }
  bool outOfMemory() const { return outOfMemory_; }

 private:
  uint64_t one(xmlRelaxNGDefinePtr def) {
    if (def->type == kElement) return 1;
    // The checks have refused deeper nesting already.
    if (ctxt_->depth >= kMaxNesting) return 1;
    ctxt_->depth++;
    uint64_t size;
    if (def->type == kRef || def->type == kParentRef || def->type == kExternalRef) size = reference(def->content);
    else if (def->type == kValue) size = 1;  // its attribute list holds its typed value
    else size = add(add(1, list(def->content)), list(def->attrs));
    ctxt_->depth--;
    return size;
  }

  uint64_t reference(xmlRelaxNGDefinePtr target) {
    if (target == nullptr) return 1;
    TableKey key{0, target, nullptr, nullptr};
    if (const void *known = counted_.find(key)) return reinterpret_cast<uintptr_t>(known) - 1;
    uint64_t size = list(target);
    if (!counted_.insert(key, reinterpret_cast<const void *>(static_cast<uintptr_t>(size + 1)))) outOfMemory_ = true;
    return size;
  }

  xmlRelaxNGParserCtxtPtr ctxt_;
  // By the definition a reference leads to: the size of its expansion, plus one.
  PointerTable counted_;
  bool tooLarge_ = false;
  bool outOfMemory_ = false;
};

}  // namespace

bool grammarWithinBound(xmlRelaxNGParserCtxtPtr ctxt, xmlRelaxNGDefinePtr start) {
  SizeCounter counter(ctxt);
  uint64_t total = counter.list(start);
  for (int i = 0; i < ctxt->defNr && !counter.stopped(); i++) {
    xmlRelaxNGDefinePtr def = ctxt->defTab[i];
    if (def->type == kElement)
      total = counter.add(total, counter.add(counter.list(def->content), counter.list(def->attrs)));
  }
  if (counter.outOfMemory()) {
    parserMemoryError(ctxt, "measuring the grammar\n");
    return false;
  }
  if (!counter.tooLarge()) return true;
  parserError(ctxt, start != nullptr ? start->node : nullptr, kErrInternal,
              "Schema too large once its references are expanded\n");
  return false;
}

}  // namespace quorle::relaxng
