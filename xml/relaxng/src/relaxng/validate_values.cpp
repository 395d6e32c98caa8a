// Text against data, value and list patterns: the text of an element's content or an attribute's
// value is matched as a set of token places, through the datatype libraries.
#include <cstring>

#include "quorle/memory.h"
#include "quorle/strings.h"
#include "quorle/tree.h"
#include "relaxng/validate_shared.h"

namespace quorle::relaxng {

namespace {

// The places a text is matched from: token positions 0..count, distinct and ascending. Sets are
// as large as the places they hold, never as the text, so that a repetition's passes over a long
// list each cost what they reach.
class Positions {
 public:
  [[nodiscard]] bool reset(size_t count) {
    count_ = count;
    size_ = 0;
    return true;
  }
  [[nodiscard]] bool set(size_t i) {
    if (size_ != 0 && data()[size_ - 1] >= i) return has(i) || insert(i);
    return append(i);
  }
  bool has(size_t i) const {
    const size_t *at = lowerBound(i);
    return at != data() + size_ && *at == i;
  }
  bool empty() const { return size_ == 0; }
  size_t size() const { return size_; }
  size_t operator[](size_t k) const { return data()[k]; }
  size_t last() const { return data()[size_ - 1]; }
  // Adds the places of `o` (of the same count); those that were new go to `fresh` when given.
  [[nodiscard]] bool absorb(const Positions &o, Positions *fresh) {
    Positions added;
    Positions &gained = fresh != nullptr ? *fresh : added;
    if (!gained.reset(count_)) return false;
    for (size_t k = 0; k < o.size_; k++)
      if (!has(o[k]) && !gained.append(o[k])) return false;
    if (gained.size_ == 0) return true;
    // Merged from the back: only the places above the first new one move.
    size_t i = size_, j = gained.size_;
    if (!grow(size_ + gained.size_)) return false;
    size_t *d = data();
    for (size_t k = size_; j > 0;) {
      if (i > 0 && d[i - 1] > gained[j - 1]) d[--k] = d[--i];
      else d[--k] = gained[--j];
    }
    return true;
  }
  [[nodiscard]] bool copy(const Positions &o) {
    if (!reset(o.count_) || !grow(o.size_)) return false;
    if (o.size_ != 0) memcpy(data(), o.data(), o.size_ * sizeof(size_t));
    return true;
  }
  size_t count() const { return count_; }

 private:
  // Few places are kept in line; more spill to the heap, which then holds them all.
  static constexpr size_t kInline = 4;
  size_t *data() { return spilled_ ? heap_.data() : small_; }
  const size_t *data() const { return spilled_ ? heap_.data() : small_; }
  const size_t *lowerBound(size_t i) const {
    const size_t *lo = data(), *hi = data() + size_;
    while (lo < hi) {
      const size_t *mid = lo + (hi - lo) / 2;
      if (*mid < i) lo = mid + 1;
      else hi = mid;
    }
    return lo;
  }
  // Makes room for `n` places, the first `size_` kept; `size_` becomes `n`.
  [[nodiscard]] bool grow(size_t n) {
    if (!spilled_ && n > kInline) {
      if (!heap_.assign(small_, size_)) return false;
      spilled_ = true;
    }
    if (spilled_ && !heap_.resize(n)) return false;
    size_ = n;
    return true;
  }
  [[nodiscard]] bool append(size_t i) {
    if (!grow(size_ + 1)) return false;
    data()[size_ - 1] = i;
    return true;
  }
  [[nodiscard]] bool insert(size_t i) {
    size_t at = static_cast<size_t>(lowerBound(i) - data());
    if (!grow(size_ + 1)) return false;
    size_t *d = data();
    memmove(d + at + 1, d + at, (size_ - 1 - at) * sizeof(size_t));
    d[at] = i;
    return true;
  }

  size_t count_ = 0;
  size_t size_ = 0;
  bool spilled_ = false;
  size_t small_[kInline];
  suite::growable<size_t, Heap> heap_;
};

// Matches a text against value patterns as a set of places, so that no alternative is lost: the
// text is one token, or within a list the tokens of its value.
class ValueMatcher {
 public:
  ValueMatcher(xmlRelaxNGValidCtxtPtr ctxt, xmlNodePtr node, const xmlChar *const *tokens, size_t count)
      : ctxt_(ctxt), node_(node), tokens_(tokens), count_(count) {}

  // Whether one datatype takes the text as one token.
  bool dataTakes(xmlRelaxNGDefinePtr def) { return dataAllows(def, tokens_[0]); }
  // `out` gets the places reachable from `in` through `def` (with its siblings when `chain`).
  bool match(xmlRelaxNGDefinePtr def, bool chain, const Positions &in, Positions *out) {
    if (!chain) return matchOne(def, in, out);
    Positions cur;
    if (!cur.copy(in)) return false;
    for (xmlRelaxNGDefinePtr m = def; m != nullptr; m = m->next) {
      Positions next;
      if (!matchOne(m, cur, &next) || !cur.copy(next)) return false;
    }
    return out->copy(cur);
  }

 private:
  bool matchOne(xmlRelaxNGDefinePtr def, const Positions &in, Positions *out);
  // Each token from a place in `in` that `accepts` moves one place on.
  template <class Accepts> bool step(const Positions &in, Positions *out, Accepts accepts) {
    if (!out->reset(in.count())) return false;
    for (size_t k = 0; k < in.size() && in[k] < count_; k++)
      if (accepts(tokens_[in[k]]) && !out->set(in[k] + 1)) return false;
    return true;
  }
  bool valueEquals(xmlRelaxNGDefinePtr def, const xmlChar *s);
  bool dataAllows(xmlRelaxNGDefinePtr def, const xmlChar *s);
  bool listAccepts(xmlRelaxNGDefinePtr def, const xmlChar *s);

  xmlRelaxNGValidCtxtPtr ctxt_;
  xmlNodePtr node_;
  const xmlChar *const *tokens_;
  size_t count_;
};

bool ValueMatcher::matchOne(xmlRelaxNGDefinePtr def, const Positions &in, Positions *out) {
  ctxt_->steps++;
  switch (def->type) {
    case kEmpty: return out->copy(in);
    case kText:
      if (!out->copy(in)) return false;
      return in.empty() || out->set(count_);
    case kValue: return step(in, out, [&](const xmlChar *s) { return valueEquals(def, s); });
    case kData: return step(in, out, [&](const xmlChar *s) { return dataAllows(def, s); });
    case kList: return step(in, out, [&](const xmlChar *s) { return listAccepts(def, s); });
    case kChoice: {
      if (!out->reset(in.count())) return false;
      for (xmlRelaxNGDefinePtr m = def->content; m != nullptr; m = m->next) {
        if (m->dflags & kMarkRepeatsBranch) continue;  // it reaches what an earlier branch did
        Positions branch;
        if (!matchOne(m, in, &branch) || !out->absorb(branch, nullptr)) return false;
      }
      return true;
    }
    case kOptional: {
      return match(def->content, true, in, out) && out->absorb(in, nullptr);
    }
    case kOneOrMore:
    case kZeroOrMore: {
      Positions cur;
      if (def->type == kOneOrMore) {
        if (!match(def->content, true, in, &cur)) return false;
      } else if (!cur.copy(in)) {
        return false;
      }
      if (!out->copy(cur)) return false;
      // Each pass runs the content from the places the last one reached first; places only
      // accumulate, so the passes end, each place run once.
      for (;;) {
        Positions next;
        if (!match(def->content, true, cur, &next) || !out->absorb(next, &cur)) return false;
        if (cur.empty()) return true;
      }
    }
    case kGroup:
    case kDefine:
    case kNoop:
    case kStart: return match(def->content, true, in, out);
    case kRef:
    case kParentRef:
    case kExternalRef: return def->content != nullptr ? matchOne(def->content, in, out) : out->reset(in.count());
    default: return out->reset(in.count());  // notAllowed, element, attribute, interleave...
  }
}

bool ValueMatcher::valueEquals(xmlRelaxNGDefinePtr def, const xmlChar *s) {
  auto *lib = static_cast<xmlRelaxNGTypeLibrary *>(def->data);
  // Equal texts are not always equal values: a QName's depends on the namespaces in scope.
  if (def->name == nullptr || lib == nullptr) {
    // Without a type a value compares as a token.
    xmlChar *a = normalizeToken(def->value);
    xmlChar *b = normalizeToken(s);
    bool equal = a != nullptr && b != nullptr && xmlStrEqual(a, b);
    xmlFree(a);
    xmlFree(b);
    return equal;
  }
  int ret = lib->comp != nullptr ? lib->comp(lib->data, def->name, def->value, def->node, def->attrs, s, node_) : -1;
  if (ret < 0) {
    ctxt_->addError(XML_RELAXNG_ERR_TYPECMP, def->name);
    return false;
  }
  return ret == 1;
}

bool ValueMatcher::dataAllows(xmlRelaxNGDefinePtr def, const xmlChar *s) {
  auto *lib = static_cast<xmlRelaxNGTypeLibrary *>(def->data);
  if (lib == nullptr || lib->check == nullptr) return false;
  void *typed = nullptr;
  int ret = lib->check(lib->data, def->name, s, def->attrs != nullptr ? &typed : nullptr, node_);
  if (ret < 0) {
    ctxt_->addError(XML_RELAXNG_ERR_TYPE, def->name);
    return false;
  }
  if (ret == 2) {
    // An ID met before: the value still fits its type, so the structure is judged on; the fault
    // is shown once for the attribute, however many alternatives check it.
    ctxt_->failed = true;
    bool memory = false;
    if (ctxt_->duplicateIds.mark(TableKey{0, node_, nullptr, nullptr}, &memory))
      ctxt_->showError(XML_RELAXNG_ERR_DUPID, node_, nullptr, s, nullptr);
  } else if (ret != 1) {
    ctxt_->addError(XML_RELAXNG_ERR_TYPEVAL, def->name, s, true);
    if (typed != nullptr && lib->freef != nullptr) lib->freef(lib->data, typed);
    return false;
  }
  bool allowed = true;
  for (xmlRelaxNGDefinePtr param = def->attrs; allowed && param != nullptr; param = param->next)
    allowed = lib->facet != nullptr && lib->facet(lib->data, def->name, param->name, param->value, s, typed) == 0;
  if (typed != nullptr && lib->freef != nullptr) lib->freef(lib->data, typed);
  // A value its parameters refuse is named as one its type refuses.
  if (!allowed) ctxt_->addError(XML_RELAXNG_ERR_TYPEVAL, def->name, s, true);
  if (allowed && def->content != nullptr && def->content->type == kExcept) {
    // The except is matched on the same text alone.
    const xmlChar *one[] = {s};
    ValueMatcher alone(ctxt_, node_, one, 1);
    Positions start, end;
    if (!start.reset(2) || !end.reset(2) || !start.set(0)) return false;
    if (!alone.match(def->content->content, false, start, &end)) return false;
    for (xmlRelaxNGDefinePtr m = def->content->content; m != nullptr && allowed; m = m->next) {
      if (!alone.match(m, false, start, &end)) return false;
      allowed = !end.has(1);
    }
  }
  return allowed;
}

bool ValueMatcher::listAccepts(xmlRelaxNGDefinePtr def, const xmlChar *s) {
  // Tokens are cut in a copy of the text, each ended in place.
  xmlChar *text = xmlStrdup(s != nullptr ? s : X(""));
  if (text == nullptr) return false;
  suite::growable<const xmlChar *, Heap> tokens;
  bool ok = true;
  for (xmlChar *i = text; *i != 0 && ok;) {
    while (*i != 0 && isSpace(*i)) *i++ = 0;
    if (*i == 0) break;
    ok = tokens.push_back(i);
    while (*i != 0 && !isSpace(*i)) i++;
  }
  bool accepted = false;
  Positions start, end;
  if (ok && start.reset(tokens.size() + 1) && start.set(0)) {
    ValueMatcher inner(ctxt_, node_, tokens.data(), tokens.size());
    accepted = inner.match(def->content, true, start, &end) && end.has(tokens.size());
    if (!accepted && !end.empty() && !end.has(tokens.size())) {
      // The furthest place reached names what is left over.
      ctxt_->addError(XML_RELAXNG_ERR_LISTEXTRA, tokens[end.last()], nullptr, true);
    }
  }
  xmlFree(text);
  return accepted;
}

}  // namespace

}  // namespace quorle::relaxng

using namespace quorle::relaxng;

int _xmlRelaxNGValidCtxt::matchValue(xmlRelaxNGDefinePtr def, bool chain, const xmlChar *value, xmlNodePtr node) {
  if (def == nullptr) return 0;
  const xmlChar *one[] = {value != nullptr ? value : X("")};
  ValueMatcher matcher(this, node, one, 1);
  int oldflags = flags;
  size_t level = errors.size();
  flags |= kIgnorable;
  bool accepted;
  if (def->type == kData && (!chain || def->next == nullptr)) {
    // One datatype: the text is its one token, whether or not it is blank.
    accepted = matcher.dataTakes(def);
  } else {
    Positions start, end;
    // A blank text may also stand for no text at all.
    if (!start.reset(2) || !end.reset(2) || !start.set(0) || (isBlank(one[0]) && !start.set(1))) {
      flags = oldflags;
      return -1;
    }
    accepted = matcher.match(def, chain, start, &end) && end.has(1);
  }
  flags = oldflags;
  if (accepted) popErrors(level);
  return accepted ? 0 : -1;
}

int _xmlRelaxNGValidCtxt::validateText(xmlRelaxNGDefinePtr def, int elementCode, int failCode) {
  // The text of the nodes from the cursor, as one value.
  suite::growable<xmlChar, Heap> text;
  const xmlChar *single = nullptr;
  int pieces = 0;
  for (xmlNodePtr n = state->seq; n != nullptr; n = n->next) {
    if (n->type == XML_ELEMENT_NODE) {
      addError(elementCode, state->node->name);
      return -1;
    }
    if (n->type != XML_TEXT_NODE && n->type != XML_CDATA_SECTION_NODE) continue;
    if (pieces++ == 0) {
      single = n->content;
      continue;
    }
    if (pieces == 2 && single != nullptr && !text.assign(single, static_cast<size_t>(xmlStrlen(single)))) {
      memoryError("validating\n");
      return -1;
    }
    size_t n0 = text.size();
    size_t len = static_cast<size_t>(xmlStrlen(n->content));
    if (!text.resize(n0 + len)) {
      memoryError("validating\n");
      return -1;
    }
    if (len != 0) memcpy(text.data() + n0, n->content, len);
  }
  if (pieces > 1 && !text.push_back(0)) {
    memoryError("validating\n");
    return -1;
  }
  const xmlChar *value = pieces > 1 ? text.data() : single != nullptr ? single : X("");
  if (matchValue(def, false, value, state->node) != 0) {
    addError(failCode, def->type == kList ? nullptr : def->name);
    return -1;
  }
  state->seq = nullptr;
  return 0;
}
