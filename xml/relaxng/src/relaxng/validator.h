// The validation context shared by the tree validator and the progressive calls: validation states
// and sets of alternative states with their pools, the stack of errors held back while alternatives
// are tried, and the automaton execution contexts of progressive validation.
#ifndef QUORLE_RELAXNG_VALIDATOR_H
#define QUORLE_RELAXNG_VALIDATOR_H

#include "quorle/regexp.h"
#include "relaxng/pointer_table.h"
#include "relaxng/relaxng_internal.h"

namespace quorle::relaxng {

// Where an element's content or the document is being matched: the element (or the document),
// the next child to match, and its attributes not matched yet (a matched slot is null).
struct ValidState {
  xmlNodePtr node;
  xmlNodePtr seq;
  int nbAttrs;
  int maxAttrs;
  int nbAttrLeft;
  xmlAttrPtr *attrs;
};

// A state with no attribute left keeps no slots, so that equal states compare equal and copy at
// no cost for the attributes the element had.
inline void settleAttributes(ValidState *s) {
  if (s->nbAttrLeft == 0) s->nbAttrs = 0;
}

inline bool isReference(const xmlRelaxNGDefine *def) {
  return def->type == kRef || def->type == kParentRef || def->type == kExternalRef;
}

// Alternative states; equal states are kept once. Large sets keep an index of their states
// (open addressing over positions plus one), valid for the first `indexed` states.
struct ValidStates {
  int nbState;
  int maxState;
  ValidState **tabState;
  int *slots;
  int nbSlots;
  int indexed;
};

// An error held back while alternatives are tried.
struct ValidError {
  int code;
  bool owned;  // the arguments are copies, released with the entry
  xmlNodePtr node;
  xmlNodePtr seq;
  const xmlChar *arg1;
  const xmlChar *arg2;
};

// Ignorable: errors are held back; mixed content: all text is passed over.
// A child an interleave routed to one of its members, with its own next sibling.
struct RoutedNode {
  xmlNodePtr node, next;
  int group;
};

// What an interleave member that takes attributes left at one place it can stop at, from its one
// run over its children: the attributes as a vector of the check (its position plus one; 0 when
// the member took none).
struct MemberOutcome {
  int group;
  size_t at;
  size_t vector;
};

enum ValidFlag : int { kIgnorable = 1, kMixedContent = 4 };

// One open element of progressive validation: its automaton execution context, and whether a
// child was refused (the core's execution keeps no position after a mismatch, so the rest of
// that element's content is passed over).
struct OpenElement {
  xmlRegExecCtxtPtr exec;
  xmlNodePtr node;
  bool refused;
};

using Heap = schemas::XmlHeap;

// Patterns whose walk was found to change nothing, each with the deepest walk depth it did so
// at; a newer pattern takes an older one's slot.
class QuietWalks {
 public:
  bool quiet(const xmlRelaxNGDefine *def, int depth) const {
    const Slot &s = slots_[slot(def)];
    return s.def == def && depth <= s.depth;
  }
  void remember(const xmlRelaxNGDefine *def, int depth) {
    Slot &s = slots_[slot(def)];
    if (s.def != def || s.depth < depth) s = Slot{def, depth};
  }

 private:
  struct Slot {
    const xmlRelaxNGDefine *def;
    int depth;
  };
  static constexpr size_t kSlots = 256;
  static size_t slot(const xmlRelaxNGDefine *def) {
    return static_cast<size_t>((reinterpret_cast<uintptr_t>(def) * 0x9E3779B97F4A7C15ull) >> 56) & (kSlots - 1);
  }
  Slot slots_[kSlots] = {};
};

// Where a state is, its attributes left from position `attrs` on in a walk record's attributes.
struct StatePlace {
  xmlNodePtr node;
  xmlNodePtr seq;
  int nbAttrs;
  int nbAttrLeft;
  size_t attrs;
};

// A shared definition's walk on a set of states that showed no fault: the states it started from,
// in their order, then those it left (one state rather than a set when `single`); the faults held
// under its start, the last `seen - readFrom` of which it read, then those it left held after
// dropping `dropped` of them (down to `cut`).
struct SharedWalk {
  bool kept = false;  // false while the record is being made or stands for no walk
  uint64_t serial = 0;  // when its last walk began: a nested walk of the same definition takes it over
  intptr_t generation = 0;
  intptr_t links = 0;  // the sibling links the walk read (see linkContext)
  int flags = 0;
  int depth = 0;
  size_t inputs = 0;
  bool single = false;
  size_t seen = 0, readFrom = 0, cut = 0, dropped = 0;
  bool eachState = false;  // the set's states were walked in turn
  // Each state walked in turn, the states started from first among those left, more left, and no
  // fault held or dropped: the set left, walked again, is that set and what its new states reach.
  bool extendable = false;
  suite::growable<StatePlace, Heap> places;
  suite::growable<xmlAttrPtr, Heap> attrs;
  suite::growable<ValidError, Heap> faults;
};

}  // namespace quorle::relaxng

struct _xmlRelaxNGValidCtxt {
  using ValidState = quorle::relaxng::ValidState;
  using ValidStates = quorle::relaxng::ValidStates;

  explicit _xmlRelaxNGValidCtxt(xmlRelaxNGPtr grammar);
  ~_xmlRelaxNGValidCtxt();
  _xmlRelaxNGValidCtxt(const _xmlRelaxNGValidCtxt &) = delete;
  _xmlRelaxNGValidCtxt &operator=(const _xmlRelaxNGValidCtxt &) = delete;

  void *userData;
  xmlRelaxNGValidityErrorFunc error;
  xmlRelaxNGValidityWarningFunc warning;
  xmlStructuredErrorFunc serror;
  int nbErrors = 0;
  xmlRelaxNGPtr schema;
  xmlDocPtr doc = nullptr;
  int flags = 0;
  int idref = 0;
  int errNo = 0;  // the first error code shown

  // The error stack.
  suite::growable<quorle::relaxng::ValidError, quorle::relaxng::Heap> errors;

  // Either a current state or a current set, never both.
  ValidState *state = nullptr;
  ValidStates *states = nullptr;
  suite::growable<ValidState *, quorle::relaxng::Heap> freeState;
  suite::growable<ValidStates *, quorle::relaxng::Heap> freeStates;

  // Automaton execution contexts not in use, kept for the next element with compiled content.
  suite::growable<xmlRegExecCtxtPtr, quorle::relaxng::Heap> spareExecs;
  // A context for `model` in its starting state, a spare one when there is one; null when memory
  // runs out.
  xmlRegExecCtxtPtr takeExec(xmlRegexpPtr model, xmlRegExecCallback callback);
  void giveBackExec(xmlRegExecCtxtPtr exec) {
    if (exec != nullptr && !spareExecs.push_back(exec)) xmlRegFreeExecCtxt(exec);
  }

  // Progressive validation.
  suite::growable<quorle::relaxng::OpenElement, quorle::relaxng::Heap> open;
  int pstate = 0;
  xmlNodePtr pnode = nullptr;
  xmlRelaxNGDefinePtr pdef = nullptr;
  int perr = 0;  // a content error met by the compiled-content callback
  size_t skipDepth = 0;  // open elements being passed over after a refusal

  // Elements recently validated against an element definition in this document, so that other
  // alternatives reaching them again do not validate them again: a small table by node, where a
  // newer element takes an older one's place (which is then validated again if met again).
  struct Validated {
    xmlNodePtr node;
    xmlRelaxNGDefinePtr def;
    intptr_t generation;
  };
  static constexpr size_t kValidatedSlots = 4096;
  Validated validatedSlots[kValidatedSlots] = {};
  static size_t validatedSlot(xmlNodePtr node) {
    auto h = reinterpret_cast<uintptr_t>(node) * 0x9E3779B97F4A7C15ull;
    return static_cast<size_t>(h >> 52) & (kValidatedSlots - 1);
  }
  xmlRelaxNGDefinePtr validatedAs(xmlNodePtr node) const {
    const Validated &v = validatedSlots[validatedSlot(node)];
    return v.node == node && v.generation == generation ? v.def : nullptr;
  }
  void rememberValidated(xmlNodePtr node, xmlRelaxNGDefinePtr def) {
    validatedSlots[validatedSlot(node)] = Validated{node, def, generation};
  }
  // The triage answers for the names of the document at hand, which `generation` tells apart.
  quorle::relaxng::PointerTable routes;
  intptr_t generation = 0;
  // The latest answers in front of it, one per slot.
  struct RecentRoute {
    intptr_t generation;
    const void *table;
    const xmlChar *name;
    const xmlChar *ns;
    void *found;
  };
  static constexpr size_t kRecentRoutes = 1024;
  RecentRoute recentRoutes[kRecentRoutes] = {};
  // The triage answer for a node: names of one document are mostly shared strings, so the answer
  // is kept by their addresses, for the document at hand only.
  void *routeOf(xmlHashTablePtr table, xmlNodePtr node) {
    const xmlChar *name = node->type != XML_ELEMENT_NODE ? reinterpret_cast<const xmlChar *>("#text") : node->name;
    const xmlChar *ns = node->ns != nullptr ? node->ns->href : nullptr;
    auto h = (reinterpret_cast<uintptr_t>(table) ^ (reinterpret_cast<uintptr_t>(name) >> 3)) * 0x9E3779B97F4A7C15ull;
    h = (h ^ reinterpret_cast<uintptr_t>(ns)) * 0x9E3779B97F4A7C15ull;
    RecentRoute &recent = recentRoutes[(h >> 40) % kRecentRoutes];
    if (recent.generation == generation && recent.table == table && recent.name == name && recent.ns == ns)
      return recent.found;
    return routeNotRecent(table, node, name, ns, &recent);
  }
  void *routeNotRecent(xmlHashTablePtr table, xmlNodePtr node, const xmlChar *name, const xmlChar *ns,
                       RecentRoute *recent);
  // The members of an interleave of at most 64 that can take an attribute, as bits, kept by the
  // attribute's name and namespace for the document at hand.
  struct AttributeMembers {
    intptr_t generation;
    const void *partition;
    const xmlChar *name;
    const xmlChar *ns;
    uint64_t members;
  };
  static constexpr size_t kAttributeMemberSlots = 256;
  AttributeMembers attributeMemberSlots[kAttributeMemberSlots] = {};
  uint64_t membersTaking(const xmlRelaxNGPartition *partition, xmlAttrPtr attr);
  // The positions of an element's attributes by name and namespace, for the element whose
  // attributes were looked up last, when it has many: an attribute is then found at once.
  static constexpr int kIndexedAttributes = 16;
  xmlNodePtr indexedNode = nullptr;
  intptr_t indexedGeneration = 0;
  xmlHashTablePtr attributeIndex = nullptr;
  // The position of the attribute of that name among the node's attributes; -1 for none, -2 when
  // the node has few attributes or memory runs out.
  int indexedAttribute(xmlNodePtr node, const xmlChar *name, const xmlChar *ns);
  // Walks with nothing left to take that left the state as it was, with no fault and without
  // going too deep: an element's attribute list when the element has no attribute, and a
  // repetition's pass with no child and no attribute left. Such a walk reads only its patterns and
  // the depth it starts at, so the same walk from that depth or less does the same and is passed
  // over.
  quorle::relaxng::QuietWalks bareAttributeLists;
  quorle::relaxng::QuietWalks endPasses;
  // Attributes whose value repeats an ID, each reported once per document.
  quorle::relaxng::PointerTable duplicateIds;
  // The interleave checks under way: their routed children, and their chains' heads and tails.
  suite::growable<quorle::relaxng::RoutedNode, quorle::relaxng::Heap> interleaveNodes;
  suite::growable<xmlNodePtr, quorle::relaxng::Heap> interleaveChains;
  // What the ends of interleaves under way are worked out with, on stacks as for the chains: each
  // member's count and first place, each routed child's place in its member's chain, and the places
  // each member can stop at; and the routed children's positions, told apart by a number per check.
  suite::growable<size_t, quorle::relaxng::Heap> interleaveCounts;
  suite::growable<unsigned char, quorle::relaxng::Heap> interleaveStops;
  // What the members that take attributes left where they can stop, and the distinct attribute
  // vectors those outcomes name (states whose place is of no account), found again by their hash
  // in the positions' table.
  suite::growable<quorle::relaxng::MemberOutcome, quorle::relaxng::Heap> interleaveOutcomes;
  suite::growable<ValidState *, quorle::relaxng::Heap> interleaveVectors;
  quorle::relaxng::PointerTable routedPositions;
  intptr_t interleaveChecks = 0;
  // A shared definition reached again on equal states leaves what it left before, without a walk,
  // so that the work per child is bounded by the definitions written, not by the ways through them.
  // One record per definition walked, found by the definition; owned by the list.
  quorle::relaxng::PointerTable sharedWalkOwners;
  suite::growable<quorle::relaxng::SharedWalk *, quorle::relaxng::Heap> sharedWalks;
  uint64_t sharedWalkSerial = 0;
  // Which sibling links hold: 0 those of the document, another number for each time an interleave
  // rewrote them into its members' chains (equal states mean other ways on under other links).
  intptr_t linkContext = 0;
  intptr_t linkContexts = 0;
  // Enters a new set of rewritten links, answering the one to go back to.
  intptr_t rewriteLinks() {
    intptr_t outer = linkContext;
    linkContext = ++linkContexts;
    return outer;
  }
  // The lowest the error stack was cut to in the walk under way: a walk that dropped faults held
  // before it began depends on them, and is not kept.
  size_t errorsCutTo = 0;
  // The states a repetition under way has still to run its content on.
  suite::growable<ValidState *, quorle::relaxng::Heap> repetitionQueue;
  int depth = 0;  // nesting of the definition walk
  // Definitions walked on a state and value patterns matched, over the context's life: the work
  // the scaling tests measure.
  uint64_t steps = 0;
  bool tooDeep = false;  // the walk hit its bound in this document
  bool failed = false;  // a failure was reported and validation went on after it

  // States and sets.
  // A state record from the pool, or a new empty one (null when memory ran out, reported).
  ValidState *takeStateRecord();
  ValidState *newState(xmlNodePtr node);
  // A copy of a state; one from the pool with room for the attributes is filled in line. Null when
  // memory ran out (reported).
  ValidState *copyState(const ValidState *from) {
    if (from == nullptr) return nullptr;
    if (freeState.empty() || freeState.back()->attrs == nullptr || freeState.back()->maxAttrs < from->nbAttrs)
      return copyStateGrowing(from);
    ValidState *s = freeState.back();
    freeState.pop_back();
    s->node = from->node;
    s->seq = from->seq;
    s->nbAttrs = from->nbAttrs;
    s->nbAttrLeft = from->nbAttrLeft;
    for (int i = 0; i < from->nbAttrs; i++) s->attrs[i] = from->attrs[i];
    return s;
  }
  ValidState *copyStateGrowing(const ValidState *from);
  // A copy of where a state is, with none of its attributes: for walks that take none.
  ValidState *copyPlace(const ValidState *from);
  // Back to the pool (freed when the pool cannot grow).
  void releaseState(ValidState *s) {
    if (s != nullptr && !freeState.push_back(s)) freeStateRecord(s);
  }
  void freeStateRecord(ValidState *s);
  // An empty set, from the pool when it has one.
  ValidStates *newStates(int size) {
    if (freeStates.empty()) return allocateStates(size);
    ValidStates *set = freeStates.back();
    freeStates.pop_back();
    set->nbState = 0;
    set->indexed = 0;
    return set;
  }
  ValidStates *allocateStates(int size);
  // Adds a state to a set unless an equal one is there (then it is released): 1 added, 0 not, -1
  // nothing to add or out of memory. The first state of a set is added in line.
  int addState(ValidStates *set, ValidState *s) {
    if (set == nullptr || s == nullptr || set->nbState != 0) return addStateToSet(set, s);
    set->tabState[set->nbState++] = s;
    return 1;
  }
  int addStateToSet(ValidStates *set, ValidState *s);
  // Back to the pool, with its states when `withMembers`.
  void releaseStates(ValidStates *set, bool withMembers) {
    if (set == nullptr) return;
    if (withMembers)
      for (int i = 0; i < set->nbState; i++) releaseState(set->tabState[i]);
    set->nbState = 0;
    set->indexed = 0;
    if (!freeStates.push_back(set)) freeStatesRecord(set);
  }
  void freeStatesRecord(ValidStates *set);
  // Releases the current state or set.
  void dropCurrent();
  // Whether a current state or a set with states is left.
  bool hasWays() const { return state != nullptr || (states != nullptr && states->nbState > 0); }
  // Moves the current state or states into collected, made when null; false when memory ran out (the
  // current ones are dropped then).
  bool collectCurrent(ValidStates *&collected);

  // Errors.
  void addError(int code, const xmlChar *a1 = nullptr, const xmlChar *a2 = nullptr, bool copy = false);
  void showError(int code, xmlNodePtr node, xmlNodePtr seq, const xmlChar *a1, const xmlChar *a2);
  void dumpErrors();
  void popErrors(size_t level);
  // After an element matched: its held-back name errors go with the alternatives it ended.
  void popNameErrors(size_t level, xmlNodePtr node);
  void memoryError(const char *step);
  // Runs `report` with the current state standing at `node`: progressive validation has none, and
  // places its faults where the tree validator does.
  template <class F> void reportAt(xmlNodePtr node, F &&report) {
    ValidState at{node, nullptr, 0, 0, 0, nullptr};
    ValidState *saved = state;
    state = &at;
    report();
    state = saved;
  }
  // An automaton's content ended while it still needed an element: names the first on a shortest
  // way to its end.
  void missingElementError(xmlRegExecCtxtPtr exec);

  // The node, or the first after it that is not passed over (an element is never).
  xmlNodePtr skipIgnored(xmlNodePtr node) const {
    return node == nullptr || node->type == XML_ELEMENT_NODE ? node : skipIgnoredFrom(node);
  }
  xmlNodePtr skipIgnoredFrom(xmlNodePtr node) const;

  // The tree validator.
  int validateDocument(xmlDocPtr d);
  // A definition on the current state or set.
  int validateDefinition(xmlRelaxNGDefinePtr def) {
    if (states != nullptr) return validateDefinitionOnSet(def);
    if (def != nullptr && quorle::relaxng::isReference(def)) return walkReference(def);
    int ret = validateState(def);
    settle();
    return ret;
  }
  int validateDefinitionList(xmlRelaxNGDefinePtr list);
  // An element's attribute list on the current state; `missing` names the first attribute the
  // list requires that the element lacks (null for none, or one of a name class).
  int validateAttributeList(xmlRelaxNGDefinePtr list, const xmlChar **missing);
  int elementEnd(bool report);
  void logBestError();
  int compiledCallback(const xmlChar *token, xmlRelaxNGDefinePtr def);

  // Progressive validation.
  int pushElement(xmlNodePtr elem);
  int pushText(const xmlChar *text);
  int popElement();
  int fullElement(xmlNodePtr elem);
  void progressiveCallback(const xmlChar *token, xmlRelaxNGDefinePtr def);
  void closeOpen();

 private:
  int validateState(xmlRelaxNGDefinePtr def);
  int validateDefinitionOnSet(xmlRelaxNGDefinePtr def);
  // A definition on the current set, `to` where its walk goes.
  int walkOnSet(xmlRelaxNGDefinePtr def, xmlRelaxNGDefinePtr to);
  // The record of a definition's walks, made when it has none; null when memory runs out.
  quorle::relaxng::SharedWalk *sharedWalkOf(const xmlRelaxNGDefine *to);
  // A reference on the current set, through the kept walks.
  int walkShared(xmlRelaxNGDefinePtr def, xmlRelaxNGDefinePtr to);
  // A reference on the current state: one to a group or a repetition is walked as on a set of that
  // state, so that its walk is kept too.
  int walkReference(xmlRelaxNGDefinePtr def);
  // Whether the current set holds a kept walk's states from `from` to `to`.
  bool holdsPlaces(const quorle::relaxng::SharedWalk &walk, size_t from, size_t to) const;
  // Whether a kept walk of `to` may stand for one from here: same document, sibling links and
  // flags, room to go deeper, and the faults it read held now.
  bool walkApplies(const quorle::relaxng::SharedWalk &walk, const xmlRelaxNGDefine *to) const;
  // Leaves the current state or set and the held faults as a kept walk did: 0, or -1 when memory
  // ran out.
  int replayWalk(const quorle::relaxng::SharedWalk &walk);
  // After a step: one state or a set of several, never both.
  void settle() {
    if (states != nullptr) settleSet();
  }
  void settleSet();
  // A definition on each state of the current set.
  int validateAlternatives(xmlRelaxNGDefinePtr def);
  // A definition on `s`, what it leaves added to `result` (with held-back faults).
  void gatherWalk(xmlRelaxNGDefinePtr def, ValidState *s, ValidStates *result);
  // Whether the walk of `to` on a set is that of each state in turn.
  bool walksEachState(const xmlRelaxNGDefine *to) const;
  // The states of the current set from `from` on walked in turn, what they leave added to the set.
  void extendWalk(xmlRelaxNGDefinePtr def, int from);
  // The members of a group (or a define, start or noop of several) in turn on the whole current set.
  int validateSequenceOnSet(xmlRelaxNGDefinePtr def);
  int validateElement(xmlRelaxNGDefinePtr def);
  int validateAttribute(xmlRelaxNGDefinePtr def);
  int matchAttributeList(xmlRelaxNGDefinePtr list, const xmlChar **missing);
  // The first attribute of the state from `from` on that the attribute definition's name takes;
  // -1 for none.
  int findAttribute(xmlRelaxNGDefinePtr def, int from);
  // Takes that attribute when its value matches.
  bool takeAttribute(xmlRelaxNGDefinePtr def, int at);
  // A repetition of one attribute pattern.
  int repeatAttribute(xmlRelaxNGDefinePtr def, xmlRelaxNGDefinePtr attribute);
  int validateChoice(xmlRelaxNGDefinePtr def);
  // The branches of a choice that may take the child, each on a copy of the state; `filter` and
  // `named` say which (none: all).
  int walkBranches(xmlRelaxNGDefinePtr def, const xmlRelaxNGChoiceFilter *filter, const xmlRelaxNGBranchList *named);
  // Only the branches a filter keeps for the child, for a choice of many; a refusing choice's
  // failure leaves the state in place for the walk with its refusals.
  int walkKeptBranches(const xmlRelaxNGChoiceFilter *filter, const xmlRelaxNGBranchList *named, bool refusing);
  void refuse(xmlRelaxNGDefinePtr head, bool *elsewhere);
  int failNamingMissing(xmlRelaxNGDefinePtr missing);
  int validateRepetition(xmlRelaxNGDefinePtr def);
  int validateOptional(xmlRelaxNGDefinePtr def);
  // Whether the child at the cursor is refused where an optional's content decides first (its
  // lead, not an attribute).
  bool headRefuses(xmlRelaxNGDefinePtr decider);
  int validateInterleave(xmlRelaxNGDefinePtr def);
  // An interleave whose members take attributes only; `level` and `oldflags` are the error stack's
  // and the flags at its start.
  int validateAttributeMembers(const xmlRelaxNGPartition *partition, size_t level, int oldflags);
  // A mixed interleave of text and one other member.
  int validateMixedPair(const xmlRelaxNGPartition *partition);
  // Routes the children from the cursor to the members that take them, onto `interleaveNodes`;
  // the first child no member takes.
  xmlNodePtr routeInterleaved(const xmlRelaxNGPartition *partition, bool *memory);
  // The ways on when the interleave ends before routed child `end`: the children before it are
  // chained by member and each member matches its chain; null when memory runs out.
  ValidStates *waysEndingAt(const xmlRelaxNGPartition *partition, size_t nodeBase, size_t chainBase,
                            const ValidState *before, size_t end);
  // Member `g` on each way, over its chain from `chain`: the ways where it takes the whole chain
  // (`ways` itself when each may pass it over); null when memory runs out (`ways` is released).
  ValidStates *matchMember(const xmlRelaxNGPartition *partition, int g, xmlNodePtr chain, ValidStates *ways);
  // Whether member `g` may take nothing on a way: it takes no child, may match nothing, and the way
  // holds none of its attributes.
  bool memberPasses(const xmlRelaxNGPartition *partition, int g, const ValidState *s);
  // The ends of an interleave that routed no text, each member run once: how many of the ends,
  // longest first, are still to be walked one by one (then `result` is left empty): none when the
  // ends are found, all (SIZE_MAX) for an interleave that routed text or when memory ran out, and
  // a few for their faults when no end is reached.
  size_t interleaveEnds(const xmlRelaxNGPartition *partition, size_t nodeBase, size_t chainBase,
                        const ValidState *before, xmlNodePtr rest, ValidStates *result);
  // Keeps `s` as the attributes a member left, unless a vector of the check from `vectorBase` on
  // holds the same (then `s` is released): its number; SIZE_MAX when memory runs out.
  size_t keepVector(intptr_t check, const xmlRelaxNGPartitionGroup *group, size_t vectorBase, ValidState *s);
  int validateText(xmlRelaxNGDefinePtr def, int elementCode, int failCode);
  int validateCompiledContent(xmlRegexpPtr model, xmlNodePtr content);
  int elementMatch(xmlRelaxNGDefinePtr def, xmlNodePtr node);
  // The ID/IDREF check over a complete document, reported through the handlers that are set.
  bool referencesResolve(xmlDocPtr document);

 public:
  // A value against one pattern (`chain`: the pattern and its siblings, as a group): 0 accepted,
  // -1 refused. Faults of the alternatives tried are held back and dropped when one accepts.
  int matchValue(xmlRelaxNGDefinePtr def, bool chain, const xmlChar *value, xmlNodePtr node);
};

#endif
