// Particle Valid (Restriction): both particles lose their pointless groups first, then the pair of
// terms picks the case (NameAndTypeOK, NSCompat, NSSubset, NSRecurseCheckCardinality, Recurse,
// RecurseLax, RecurseUnordered, MapAndSum, RecurseAsIfGroup). The comparison follows the nesting of
// both particles, which the parser bounds; past kMaxDepth levels the restriction is refused.
#include "fixup/particle_restriction.h"

#include <cstdio>

#include "model/parser_context.h"
#include "model/reporting.h"
#include "parse/annotations.h"
#include "quorle/strings.h"
#include "simple/simple_type.h"
#include "types/text_builder.h"

namespace quorle::schemas {

namespace {

constexpr int kMaxDepth = 2000;
constexpr long long kUnboundedCount = UNBOUNDED;

// A particle seen through its pointless groups: the term, its bounds, and the particles of a group.
struct View {
  const void *term = nullptr;
  int kind = 0;  // the term's component kind
  long long min = 1, max = 1;
  suite::growable<const xmlSchemaParticle *, XmlHeap> children;
};

long long bound(int max) { return max >= UNBOUNDED ? kUnboundedCount : max; }
long long times(long long a, long long b) {
  if (a >= kUnboundedCount || b >= kUnboundedCount) return (a == 0 || b == 0) ? 0 : kUnboundedCount;
  long long r = a * b;
  return r >= kUnboundedCount ? kUnboundedCount : r;
}
long long plus(long long a, long long b) {
  long long r = a + b;
  return r >= kUnboundedCount ? kUnboundedCount : r;
}

int kindOf(const void *term) { return term != nullptr ? static_cast<const xmlSchemaType *>(term)->type : 0; }
bool isGroup(int kind) {
  return kind == XML_SCHEMA_TYPE_SEQUENCE || kind == XML_SCHEMA_TYPE_CHOICE || kind == XML_SCHEMA_TYPE_ALL;
}
const xmlSchemaParticle *firstChild(const void *term) {
  return static_cast<const xmlSchemaModelGroup *>(term)->children;
}

// The particles of a group with the pointless ones spliced in: a (1, 1) group of the same compositor,
// a (1, 1) group of one particle, and empty groups.
bool flatten(const void *group, suite::growable<const xmlSchemaParticle *, XmlHeap> &out) {
  const int kind = kindOf(group);
  suite::growable<const xmlSchemaParticle *, XmlHeap> stack;
  // Pushed in reverse so the children come out in order.
  auto pushChildren = [&](const void *g) {
    size_t at = stack.size();
    for (const xmlSchemaParticle *c = firstChild(g); c != nullptr; c = c->next)
      if (!stack.push_back(c)) return false;
    for (size_t i = at, j = stack.size(); i + 1 < j; i++, j--) {
      const xmlSchemaParticle *t = stack[i];
      stack[i] = stack[j - 1];
      stack[j - 1] = t;
    }
    return true;
  };
  if (!pushChildren(group)) return false;
  while (!stack.empty()) {
    const xmlSchemaParticle *p = stack.back();
    stack.pop_back();
    const int k = kindOf(p->children);
    // A particle that may not occur matches nothing, like an empty group.
    if (p->maxOccurs == 0 || (isGroup(k) && firstChild(p->children) == nullptr)) continue;
    if (isGroup(k) && p->minOccurs == 1 && p->maxOccurs == 1 &&
        (k == kind || firstChild(p->children)->next == nullptr) && k != XML_SCHEMA_TYPE_ALL) {
      if (!pushChildren(p->children)) return false;
      continue;
    }
    if (!out.push_back(p)) return false;
  }
  return true;
}

// The view of a particle: a (1, 1) group of one particle is that particle.
bool viewOf(const xmlSchemaParticle *p, View &v) {
  v.min = p->minOccurs;
  v.max = bound(p->maxOccurs);
  v.term = p->children;
  v.kind = kindOf(v.term);
  while (isGroup(v.kind)) {
    v.children.clear();
    if (!flatten(v.term, v.children)) return false;
    if (v.children.size() != 1) break;
    const xmlSchemaParticle *only = v.children[0];
    // Only a group that occurs once is pointless; a repeated one keeps its compositor.
    if (v.min != 1 || v.max != 1) break;
    v.min = only->minOccurs;
    v.max = bound(only->maxOccurs);
    v.term = only->children;
    v.kind = kindOf(v.term);
  }
  return true;
}

bool rangeOk(long long rmin, long long rmax, long long bmin, long long bmax) { return rmin >= bmin && rmax <= bmax; }

bool nsAllowed(const xmlSchemaWildcard *w, const xmlChar *ns) {
  if (w->any) return true;
  if (w->nsSet != nullptr) {
    for (const xmlSchemaWildcardNs *n = w->nsSet; n != nullptr; n = n->next)
      if (n->value == ns) return true;
    return false;
  }
  return w->negNsSet != nullptr && ns != nullptr && ns != w->negNsSet->value;
}

bool wildcardSubset(const xmlSchemaWildcard *sub, const xmlSchemaWildcard *super) {
  if (super->any) return true;
  if (sub->any) return false;
  if (sub->negNsSet != nullptr) return super->negNsSet != nullptr && sub->negNsSet->value == super->negNsSet->value;
  for (const xmlSchemaWildcardNs *n = sub->nsSet; n != nullptr; n = n->next)
    if (!nsAllowed(super, n->value)) return false;
  return true;
}

// The type is the base or derives from it by restriction steps only.
bool restrictsType(const xmlSchemaType *type, const xmlSchemaType *base) {
  if (base == nullptr || type == base) return true;
  if (base->type == XML_SCHEMA_TYPE_BASIC && base->builtInType == XML_SCHEMAS_ANYTYPE) return true;
  // Built-in types derive from their bases by restriction.
  for (const xmlSchemaType *t = type; t != nullptr; t = t->baseType) {
    if (t == base) return true;
    if (t->type != XML_SCHEMA_TYPE_BASIC && (t->flags & XML_SCHEMAS_TYPE_DERIVATION_METHOD_EXTENSION)) return false;
    if (t->type == XML_SCHEMA_TYPE_BASIC && t->builtInType == XML_SCHEMAS_ANYTYPE) break;
  }
  // A union is restricted through any of its members.
  if (base->type == XML_SCHEMA_TYPE_SIMPLE && (base->flags & XML_SCHEMAS_TYPE_VARIETY_UNION))
    for (xmlSchemaTypeLinkPtr m = unionMembers(base); m != nullptr; m = m->next)
      if (restrictsType(type, m->type)) return true;
  return false;
}

class Checker {
 public:
  explicit Checker(xmlSchemaParserCtxtPtr ctxt) : ctxt_(ctxt) {}
  // 1 valid, 0 not valid (fault_ says why), -1 memory.
  int valid(const xmlSchemaParticle *r, const xmlSchemaParticle *b, int depth);
  const char *fault() const { return fault_; }

 private:
  // The first fault found names the case; a failed candidate of a mapping clears it again.
  int fail(const char *rule, const char *what, const void *item = nullptr) {
    if (fault_[0] != 0) return 0;
    Text text(rule);
    text.append(": ").append(what);
    if (item != nullptr && kindOf(item) == XML_SCHEMA_TYPE_ELEMENT) {
      const auto *e = static_cast<const xmlSchemaElement *>(item);
      text.append(" (element '").append(formatQName(e->targetNamespace, e->name)).append("')");
    }
    snprintf(fault_, sizeof fault_, "%s", text.c_str());
    return 0;
  }
  void clearFault() { fault_[0] = 0; }
  int nameAndType(const View &r, const View &b);
  int asSubstitutionGroup(const View &r, const View &b);
  int sameFixedValue(const xmlSchemaElement *re, const xmlSchemaElement *be);
  int recurse(const View &r, const View &b, int depth, bool lax);
  int recurseUnordered(const View &r, const View &b, int depth);
  int mapAndSum(const View &r, const View &b, int depth);
  int nsRecurseCardinality(const View &r, const View &b, int depth);
  int compare(const View &r, const View &b, int depth);
  int asIfGroup(const View &r, const View &b, int depth);
  void effectiveRange(const View &v, long long *min, long long *max);

  xmlSchemaParserCtxtPtr ctxt_;
  char fault_[512] = {0};
};

bool emptiableView(const View &v);

bool emptiableParticle(const xmlSchemaParticle *p) {
  if (p->minOccurs == 0) return true;
  View v;
  if (!viewOf(p, v)) return false;
  return emptiableView(v);
}

bool emptiableView(const View &v) {
  if (v.min == 0) return true;
  if (!isGroup(v.kind)) return false;
  if (v.kind == XML_SCHEMA_TYPE_CHOICE) {
    if (v.children.empty()) return true;
    for (const xmlSchemaParticle *c : v.children)
      if (emptiableParticle(c)) return true;
    return false;
  }
  for (const xmlSchemaParticle *c : v.children)
    if (!emptiableParticle(c)) return false;
  return true;
}

// The element is in the head's substitution group, directly or through other members none of
// which blocks substitution. The affiliations are not yet checked for cycles, so the walk stops
// when it comes round.
bool substitutes(const xmlSchemaElement *member, const xmlSchemaElement *head) {
  auto blocks = [](const xmlSchemaElement *e) { return (e->flags & XML_SCHEMAS_ELEM_BLOCK_SUBSTITUTION) != 0; };
  const xmlSchemaElement *slow = member, *fast = member;
  for (;;) {
    for (int step = 0; step < 2; step++) {
      fast = fast->refDecl;
      if (fast == nullptr || blocks(fast)) return false;
      if (fast == head) return true;
    }
    slow = slow->refDecl;
    if (slow == fast) return false;
  }
}

int Checker::nameAndType(const View &r, const View &b) {
  const auto *re = static_cast<const xmlSchemaElement *>(r.term);
  const auto *be = static_cast<const xmlSchemaElement *>(b.term);
  // A head stands for a choice, with the head particle's range, of itself and its members once
  // each: a member restricts it as the one particle of a group occurring once.
  if (substitutes(re, be)) {
    if (!rangeOk(r.min, r.max, 1, 1) || !rangeOk(1, 1, b.min, b.max))
      return fail("NameAndTypeOK", "the occurrence range is not a subset of the substitution group's", re);
    return 1;
  }
  if (re->name != be->name || re->targetNamespace != be->targetNamespace)
    return fail("NameAndTypeOK", "the element names differ", re);
  if ((re->flags & XML_SCHEMAS_ELEM_NILLABLE) && !(be->flags & XML_SCHEMAS_ELEM_NILLABLE))
    return fail("NameAndTypeOK", "the element is nillable but the base element is not", re);
  constexpr int kBlocks = XML_SCHEMAS_ELEM_BLOCK_EXTENSION | XML_SCHEMAS_ELEM_BLOCK_RESTRICTION |
                          XML_SCHEMAS_ELEM_BLOCK_SUBSTITUTION;
  if ((be->flags & kBlocks) & ~(re->flags & kBlocks))
    return fail("NameAndTypeOK", "the element does not block every substitution the base element blocks", re);
  if (!rangeOk(r.min, r.max, b.min, b.max))
    return fail("NameAndTypeOK", "the occurrence range is not a subset of the base element's", re);
  if (be->flags & XML_SCHEMAS_ELEM_FIXED) {
    const int same = (re->flags & XML_SCHEMAS_ELEM_FIXED) ? sameFixedValue(re, be) : 0;
    if (same < 0) return -1;
    if (same == 0) return fail("NameAndTypeOK", "the base element's fixed value is not kept", re);
  }
  if (!restrictsType(re->subtypes, be->subtypes))
    return fail("NameAndTypeOK", "the type is not derived by restriction from the base element's type", re);
  return 1;
}

// A head stands for a choice, with the head particle's range, of itself and its members once each,
// the members in no set order: a choice restricts it as RecurseLax and a sequence as MapAndSum would,
// each particle mapped to the head or a member. Without a member among them the group restricts a
// plain element, which it cannot.
int Checker::asSubstitutionGroup(const View &r, const View &b) {
  const auto *head = static_cast<const xmlSchemaElement *>(b.term);
  const bool choice = r.kind == XML_SCHEMA_TYPE_CHOICE;
  const char *rule = choice ? "RecurseLax" : "MapAndSum";
  bool member = false;
  for (const xmlSchemaParticle *c : r.children) {
    const void *term = c->children;
    member = member || (kindOf(term) == XML_SCHEMA_TYPE_ELEMENT &&
                        substitutes(static_cast<const xmlSchemaElement *>(term), head));
  }
  if (r.kind == XML_SCHEMA_TYPE_ALL || !member)
    return fail("Particle Valid (Restriction)", "a model group cannot restrict an element", head);
  const long long count = choice ? 1 : static_cast<long long>(r.children.size());
  if (!rangeOk(times(r.min, count), times(r.max, count), b.min, b.max))
    return fail(rule, "the occurrence range is not a subset of the substitution group's", head);
  for (const xmlSchemaParticle *c : r.children) {
    View rv;
    if (!viewOf(c, rv)) return -1;
    const auto *e = rv.kind == XML_SCHEMA_TYPE_ELEMENT ? static_cast<const xmlSchemaElement *>(rv.term) : nullptr;
    if (e == nullptr || (e != head && !substitutes(e, head)))
      return fail(rule, "a particle is neither the head nor a member of its substitution group", head);
    if (!rangeOk(rv.min, rv.max, 1, 1))
      return fail(rule, "the occurrence range is not a subset of the substitution group's", e);
  }
  return 1;
}

// Fixed values are kept when equal as values of the two elements' simple types (" -1" keeps -1); texts
// of other types, or not valid for their type (reported with the element), compare as written.
int Checker::sameFixedValue(const xmlSchemaElement *re, const xmlSchemaElement *be) {
  if (xmlStrEqual(re->value, be->value)) return 1;
  if (!isSimpleType(re->subtypes) || !isSimpleType(be->subtypes)) return 0;
  xmlSchemaValPtr rv = nullptr, bv = nullptr;
  const int rr = checkSimpleType(&ctxt_->reporter, nullptr, re->subtypes, re->value, &rv, false);
  const int br = rr < 0 ? 0 : checkSimpleType(&ctxt_->reporter, nullptr, be->subtypes, be->value, &bv, false);
  const int same = rr < 0 || br < 0 ? -1 : rr == 0 && br == 0 && valuesEqualInstance(rv, bv) == 1 ? 1 : 0;
  xmlSchemaFreeValue(rv);
  xmlSchemaFreeValue(bv);
  return same;
}

void Checker::effectiveRange(const View &v, long long *min, long long *max) {
  if (!isGroup(v.kind)) {
    *min = v.min;
    *max = v.max;
    return;
  }
  long long lo = 0, hi = 0;
  bool first = true;
  for (const xmlSchemaParticle *c : v.children) {
    View cv;
    long long cmin = c->minOccurs, cmax = bound(c->maxOccurs);
    if (viewOf(c, cv) && isGroup(cv.kind)) {
      effectiveRange(cv, &cmin, &cmax);
    }
    if (v.kind == XML_SCHEMA_TYPE_CHOICE) {
      lo = first ? cmin : (cmin < lo ? cmin : lo);
      hi = first ? cmax : (cmax > hi ? cmax : hi);
    } else {
      lo = plus(lo, cmin);
      hi = plus(hi, cmax);
    }
    first = false;
  }
  *min = times(v.min, lo);
  *max = times(v.max, hi);
}

int Checker::nsRecurseCardinality(const View &r, const View &b, int depth) {
  // The members answer to the wildcard's namespaces only; its range bounds the group as a whole.
  View anyRange;
  anyRange.term = b.term;
  anyRange.kind = b.kind;
  anyRange.min = 0;
  anyRange.max = kUnboundedCount;
  for (const xmlSchemaParticle *c : r.children) {
    View cv;
    if (!viewOf(c, cv)) return -1;
    int ret = compare(cv, anyRange, depth + 1);
    if (ret <= 0) return ret;
  }
  long long min, max;
  effectiveRange(r, &min, &max);
  if (!rangeOk(min, max, b.min, b.max))
    return fail("NSRecurseCheckCardinality", "the group's occurrence range is not a subset of the wildcard's");
  return 1;
}

// Recurse (sequence or all against the same) and RecurseLax (choice against choice): an order
// preserving mapping of the particles; in Recurse a skipped base particle must be emptiable.
int Checker::recurse(const View &r, const View &b, int depth, bool lax) {
  const char *rule = lax ? "RecurseLax" : "Recurse";
  if (!rangeOk(r.min, r.max, b.min, b.max))
    return fail(rule, "the group's occurrence range is not a subset of the base's");
  size_t j = 0;
  for (const xmlSchemaParticle *rc : r.children) {
    View rv;
    if (!viewOf(rc, rv)) return -1;
    bool mapped = false;
    while (j < b.children.size() && !mapped) {
      View bv;
      if (!viewOf(b.children[j], bv)) return -1;
      int ret = compare(rv, bv, depth + 1);
      if (ret < 0) return -1;
      if (ret == 1) {
        mapped = true;
      } else {
        clearFault();
        if (!lax && !emptiableParticle(b.children[j]))
          return fail(rule, "a particle of the base that is not emptiable has no counterpart");
      }
      j++;
    }
    if (!mapped) {
      clearFault();
      return fail(rule, "a particle has no counterpart in the base");
    }
  }
  if (!lax)
    for (; j < b.children.size(); j++)
      if (!emptiableParticle(b.children[j]))
        return fail(rule, "a particle of the base that is not emptiable has no counterpart");
  return 1;
}

int Checker::recurseUnordered(const View &r, const View &b, int depth) {
  if (!rangeOk(r.min, r.max, b.min, b.max))
    return fail("RecurseUnordered", "the group's occurrence range is not a subset of the base's");
  suite::growable<bool, XmlHeap> used;
  if (!used.resize(b.children.size(), false)) return -1;
  for (const xmlSchemaParticle *rc : r.children) {
    View rv;
    if (!viewOf(rc, rv)) return -1;
    bool mapped = false;
    for (size_t j = 0; j < b.children.size() && !mapped; j++) {
      if (used[j]) continue;
      View bv;
      if (!viewOf(b.children[j], bv)) return -1;
      int ret = compare(rv, bv, depth + 1);
      if (ret < 0) return -1;
      if (ret == 1) {
        used[j] = true;
        mapped = true;
      } else {
        clearFault();
      }
    }
    if (!mapped) {
      clearFault();
      return fail("RecurseUnordered", "a particle has no counterpart in the base");
    }
  }
  clearFault();
  for (size_t j = 0; j < b.children.size(); j++)
    if (!used[j] && !emptiableParticle(b.children[j]))
      return fail("RecurseUnordered", "a particle of the base that is not emptiable has no counterpart");
  return 1;
}

int Checker::mapAndSum(const View &r, const View &b, int depth) {
  const long long count = static_cast<long long>(r.children.size());
  if (!rangeOk(times(r.min, count), times(r.max, count), b.min, b.max))
    return fail("MapAndSum", "the sequence's occurrence range is not a subset of the choice's");
  for (const xmlSchemaParticle *rc : r.children) {
    View rv;
    if (!viewOf(rc, rv)) return -1;
    bool mapped = false;
    for (size_t j = 0; j < b.children.size() && !mapped; j++) {
      View bv;
      if (!viewOf(b.children[j], bv)) return -1;
      int ret = compare(rv, bv, depth + 1);
      if (ret < 0) return -1;
      mapped = ret == 1;
      if (!mapped) clearFault();
    }
    if (!mapped) {
      clearFault();
      return fail("MapAndSum", "a particle has no counterpart in the base choice");
    }
  }
  clearFault();
  return 1;
}

int Checker::compare(const View &r, const View &b, int depth) {
  if (depth > kMaxDepth) return fail("Particle Valid (Restriction)", "the particles are nested too deeply");
  const bool rElem = r.kind == XML_SCHEMA_TYPE_ELEMENT, bElem = b.kind == XML_SCHEMA_TYPE_ELEMENT;
  const bool rAny = r.kind == XML_SCHEMA_TYPE_ANY, bAny = b.kind == XML_SCHEMA_TYPE_ANY;
  // A group left empty matches nothing but the empty sequence, which an emptiable base allows.
  if (isGroup(r.kind) && r.children.empty()) {
    if (emptiableView(b)) return 1;
    return fail("Particle Valid (Restriction)", "an empty group cannot restrict a particle that is not emptiable");
  }
  if (rElem && bElem) return nameAndType(r, b);
  if (rElem && bAny) {
    const auto *e = static_cast<const xmlSchemaElement *>(r.term);
    if (!nsAllowed(static_cast<const xmlSchemaWildcard *>(b.term), e->targetNamespace))
      return fail("NSCompat", "the element's namespace is not allowed by the base wildcard", e);
    if (!rangeOk(r.min, r.max, b.min, b.max))
      return fail("NSCompat", "the occurrence range is not a subset of the base wildcard's", e);
    return 1;
  }
  if (rElem && isGroup(b.kind)) return asIfGroup(r, b, depth);
  if (rAny && bAny) {
    if (!rangeOk(r.min, r.max, b.min, b.max))
      return fail("NSSubset", "the occurrence range is not a subset of the base wildcard's");
    const auto *rw = static_cast<const xmlSchemaWildcard *>(r.term);
    const auto *bw = static_cast<const xmlSchemaWildcard *>(b.term);
    if (!wildcardSubset(rw, bw)) return fail("NSSubset", "the wildcard is not a subset of the base wildcard");
    // skip < lax < strict: a restriction may only assess more strictly.
    if (rw->processContents < bw->processContents)
      return fail("NSSubset", "the wildcard's processContents is weaker than the base wildcard's");
    return 1;
  }
  if (rAny) return fail("Particle Valid (Restriction)", "a wildcard cannot restrict an element or a model group");
  if (isGroup(r.kind) && bAny) return nsRecurseCardinality(r, b, depth);
  if (isGroup(r.kind) && bElem) return asSubstitutionGroup(r, b);
  if (r.kind == b.kind && r.kind == XML_SCHEMA_TYPE_CHOICE) return recurse(r, b, depth, true);
  if (r.kind == b.kind) return recurse(r, b, depth, false);
  if (r.kind == XML_SCHEMA_TYPE_SEQUENCE && b.kind == XML_SCHEMA_TYPE_ALL) return recurseUnordered(r, b, depth);
  if (r.kind == XML_SCHEMA_TYPE_SEQUENCE && b.kind == XML_SCHEMA_TYPE_CHOICE) return mapAndSum(r, b, depth);
  return fail("Particle Valid (Restriction)", "the model groups' compositors do not allow a restriction");
}

// RecurseAsIfGroup: the element as the one particle of a (1, 1) group of the base's compositor.
int Checker::asIfGroup(const View &r, const View &b, int depth) {
  xmlSchemaParticle element{};
  element.type = XML_SCHEMA_TYPE_PARTICLE;
  element.children = const_cast<void *>(r.term);
  element.minOccurs = static_cast<int>(r.min);
  element.maxOccurs = r.max >= kUnboundedCount ? UNBOUNDED : static_cast<int>(r.max);
  View group;
  group.kind = b.kind;
  group.term = b.term;
  if (!group.children.push_back(&element)) return -1;
  if (b.kind == XML_SCHEMA_TYPE_CHOICE) return recurse(group, b, depth, true);
  if (b.kind == XML_SCHEMA_TYPE_ALL) return recurse(group, b, depth, false);
  return recurse(group, b, depth, false);
}

int Checker::valid(const xmlSchemaParticle *r, const xmlSchemaParticle *b, int depth) {
  View rv, bv;
  if (!viewOf(r, rv) || !viewOf(b, bv)) return -1;
  return compare(rv, bv, depth);
}

}  // namespace

int checkParticleRestriction(xmlSchemaParserCtxtPtr ctxt, xmlSchemaTypePtr type, xmlSchemaTypePtr base) {
  const auto *r = static_cast<const xmlSchemaParticle *>(type->subtypes);
  const auto *b = static_cast<const xmlSchemaParticle *>(base->subtypes);
  if (r == nullptr || b == nullptr || r->children == nullptr || b->children == nullptr) return 0;
  Checker checker(ctxt);
  int ret = checker.valid(r, b, 0);
  if (ret < 0) return -1;
  if (ret == 1) return 0;
  customError(&ctxt->reporter, XML_SCHEMAP_DERIVATION_OK_RESTRICTION_1, type->node,
              "The content model is not a valid restriction of the content model of the base type, %s",
              BAD_CAST checker.fault());
  return XML_SCHEMAP_DERIVATION_OK_RESTRICTION_1;
}

int matchesOnlyEmpty(const xmlSchemaParticle *particle) {
  if (particle == nullptr) return 1;
  View v;
  if (!viewOf(particle, v)) return -1;
  return v.max == 0 || (isGroup(v.kind) && v.children.empty()) ? 1 : 0;
}

int checkGroupRedefinition(xmlSchemaParserCtxtPtr ctxt, xmlSchemaModelGroupDefPtr group,
                           xmlSchemaModelGroupDefPtr redefined) {
  if (group->children == nullptr || redefined->children == nullptr) return 0;
  // Both model groups as the terms of particles that occur once.
  xmlSchemaParticle r{}, b{};
  r.type = b.type = XML_SCHEMA_TYPE_PARTICLE;
  r.minOccurs = r.maxOccurs = b.minOccurs = b.maxOccurs = 1;
  r.children = group->children;
  b.children = redefined->children;
  Checker checker(ctxt);
  int ret = checker.valid(&r, &b, 0);
  if (ret < 0) return -1;
  if (ret == 1) return 0;
  customError(&ctxt->reporter, XML_SCHEMAP_SRC_REDEFINE, group->node,
              "The redefining model group definition is not a valid restriction of the redefined one, %s",
              BAD_CAST checker.fault());
  return XML_SCHEMAP_SRC_REDEFINE;
}

}  // namespace quorle::schemas
