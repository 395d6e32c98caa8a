// Tree validation against a loaded RELAX NG grammar. The grammar's definitions are walked over the
// tree carrying one validation state, or a set of alternative states where optional, choice,
// repetition and attribute patterns leave several; compiled content is checked by pushing the
// children's names through its automaton. Errors met while alternatives are tried are held on a
// stack and shown only when they turn out to matter. This file holds the walk's dispatch, elements
// and attributes, compiled content, the error stack and the entry points; the states, their sets
// and the kept walks of shared definitions are in validate_states.cpp, groups, choices, optionals
// and repetitions in validate_choice.cpp, interleaves in validate_interleave.cpp and text against
// datatypes, values and lists in validate_values.cpp.
#include <cstdint>
#include <cstring>
#include <new>

#include "exec_services.h"
#include "quorle/globals.h"
#include "quorle/memory.h"
#include "quorle/parser.h"
#include "quorle/strings.h"
#include "quorle/valid.h"
#include "relaxng/validate_shared.h"

namespace quorle::relaxng {

namespace {

// At most this many held-back errors are shown by one dump.
constexpr int kMaxShownPerDump = 5;

// Each format takes at most two strings, both through %s, so showError can pass two arguments for
// every code and printf ignores the ones a format does not use.
const char *messageOf(int code) {
  switch (code) {
    case XML_RELAXNG_OK: return "";
    case XML_RELAXNG_ERR_MEMORY: return "out of memory\n";
    case XML_RELAXNG_ERR_TYPE: return "failed to validate type %s\n";
    case XML_RELAXNG_ERR_TYPEVAL: return "Type %s doesn't allow value '%s'\n";
    case XML_RELAXNG_ERR_DUPID: return "ID %s redefined\n";
    case XML_RELAXNG_ERR_TYPECMP: return "failed to compare type %s\n";
    case XML_RELAXNG_ERR_NOSTATE: return "Internal error: no state\n";
    case XML_RELAXNG_ERR_NODEFINE: return "Internal error: no define\n";
    case XML_RELAXNG_ERR_LISTEXTRA: return "Extra data in list: %s\n";
    case XML_RELAXNG_ERR_INTERNODATA: return "Internal: interleave block has no data\n";
    case XML_RELAXNG_ERR_INTERSEQ: return "Invalid sequence in interleave\n";
    case XML_RELAXNG_ERR_INTEREXTRA: return "Extra element %s in interleave\n";
    case XML_RELAXNG_ERR_ELEMNAME: return "Expecting element %s, got %s\n";
    case XML_RELAXNG_ERR_ELEMNONS: return "Expecting a namespace for element %s\n";
    case XML_RELAXNG_ERR_ELEMWRONGNS: return "Element %s has wrong namespace: expecting %s\n";
    case XML_RELAXNG_ERR_ELEMEXTRANS: return "Expecting no namespace for element %s\n";
    case XML_RELAXNG_ERR_ELEMNOTEMPTY: return "Expecting element %s to be empty\n";
    case XML_RELAXNG_ERR_NOELEM: return "Expecting an element %s, got nothing\n";
    case XML_RELAXNG_ERR_NOTELEM: return "Expecting an element got text\n";
    case XML_RELAXNG_ERR_ATTRVALID: return "Element %s failed to validate attributes\n";
    case XML_RELAXNG_ERR_CONTENTVALID: return "Element %s failed to validate content\n";
    case XML_RELAXNG_ERR_EXTRACONTENT: return "Element %s has extra content: %s\n";
    case XML_RELAXNG_ERR_INVALIDATTR: return "Invalid attribute %s for element %s\n";
    case XML_RELAXNG_ERR_DATAELEM: return "Datatype element %s has child elements\n";
    case XML_RELAXNG_ERR_VALELEM: return "Value element %s has child elements\n";
    case XML_RELAXNG_ERR_LISTELEM: return "List element %s has child elements\n";
    case XML_RELAXNG_ERR_DATATYPE: return "Error validating datatype %s\n";
    case XML_RELAXNG_ERR_VALUE: return "Error validating value %s\n";
    case XML_RELAXNG_ERR_LIST: return "Error validating list\n";
    case XML_RELAXNG_ERR_NOGRAMMAR: return "No top grammar defined\n";
    case XML_RELAXNG_ERR_EXTRADATA: return "Extra data in the document\n";
    case XML_RELAXNG_ERR_LACKDATA: return "Datatype element %s contains no data\n";
    case XML_RELAXNG_ERR_INTERNAL: return "Internal error: %s\n";
    case XML_RELAXNG_ERR_ELEMWRONG: return "Did not expect element %s there\n";
    case XML_RELAXNG_ERR_TEXTWRONG: return "Did not expect text in element %s content\n";
    default: return "Unknown error !\n";
  }
}

// An element whose attributes failed for one it lacks names that one too.
constexpr const char *kAttributeMissing = "Element %s failed to validate attributes: expecting attribute %s\n";

}  // namespace

}  // namespace quorle::relaxng

using namespace quorle::relaxng;

// Until a setter is called, messages go to the library's generic error handler with its own
// context. A null grammar is accepted here, and validateDocument then answers 1 for whatever
// document it is given.
_xmlRelaxNGValidCtxt::_xmlRelaxNGValidCtxt(xmlRelaxNGPtr grammar)
    : userData(xmlGenericErrorContext),
      error(xmlGenericError),
      warning(nullptr),
      serror(nullptr),
      schema(grammar),
      idref(grammar != nullptr ? grammar->idref : 0) {}

// The current states and the open elements are let go before the spare lists are emptied, so a
// record that those calls put back on a list is still freed. The shared walks need their
// destructor run by hand because they are released with xmlFree. The attribute index is freed
// without a payload function since it holds positions, not memory.
_xmlRelaxNGValidCtxt::~_xmlRelaxNGValidCtxt() {
  dropCurrent();
  closeOpen();
  popErrors(0);
  for (ValidState *s : freeState) freeStateRecord(s);
  for (ValidStates *set : freeStates) freeStatesRecord(set);
  for (xmlRegExecCtxtPtr exec : spareExecs) xmlRegFreeExecCtxt(exec);
  for (SharedWalk *walk : sharedWalks) {
    walk->~SharedWalk();
    xmlFree(walk);
  }
  xmlHashFree(attributeIndex, nullptr);
}

// Takes a spare execution context and points it at the new model, or creates one when none is
// spare or the reset fails. The validation context itself travels as the callback data, which is
// how compiledContentCallback finds its way back. The result may be null and goes back through
// giveBackExec.
xmlRegExecCtxtPtr _xmlRelaxNGValidCtxt::takeExec(xmlRegexpPtr model, xmlRegExecCallback callback) {
  if (!spareExecs.empty()) {
    xmlRegExecCtxtPtr exec = spareExecs.back();
    spareExecs.pop_back();
    if (xmlRegExecReset(exec, model, callback, this) == 0) return exec;
    xmlRegFreeExecCtxt(exec);
  }
  return xmlRegNewExecCtxt(model, callback, this);
}

// Raised without this context's handlers and without a node. The error is counted but errNo is
// left alone, so whoever meets the failure still has to answer with its own return value.
void _xmlRelaxNGValidCtxt::memoryError(const char *step) {
  nbErrors++;
  __xmlRaiseError(nullptr, nullptr, nullptr, nullptr, nullptr, XML_FROM_RELAXNGV, XML_ERR_NO_MEMORY, XML_ERR_FATAL,
                  nullptr, 0, step, nullptr, nullptr, 0, 0, "Memory allocation failed : %s\n", step);
}

// --- errors

void _xmlRelaxNGValidCtxt::showError(int code, xmlNodePtr node, xmlNodePtr seq, const xmlChar *a1, const xmlChar *a2) {
  // XML_RELAXNG_OK is not an error: nothing is shown or counted for it.
  if (code == XML_RELAXNG_OK) return;
  // At most 999 bytes of a message are kept.
  char text[1000];
  // The second argument of an attribute failure is the name of the lacking attribute, and the
  // longer format is used only when that name is known.
  const char *format = code == XML_RELAXNG_ERR_ATTRVALID && a2 != nullptr ? kAttributeMissing : messageOf(code);
  snprintf(text, sizeof(text), format, a1 != nullptr ? reinterpret_cast<const char *>(a1) : "",
           a2 != nullptr ? reinterpret_cast<const char *>(a2) : "");
  if (text[0] == 0) snprintf(text, sizeof(text), "Unknown error code %d\n", code);
  // errNo keeps the first code shown for the document. validateDocument answers 1 when it is set,
  // even if the walk itself returned 0.
  if (errNo == 0) errNo = code;
  nbErrors++;
  // A structured handler takes the place of the printf-style one; the two are not both called for
  // one error.
  xmlGenericErrorFunc channel = serror == nullptr ? error : nullptr;
  // The error is placed at the child being looked at when there is one, else at the element. The
  // finished text goes through "%s" so that a percent sign coming from the document is not read as
  // a format.
  __xmlRaiseError(serror, channel, userData, nullptr, seq != nullptr ? seq : node, XML_FROM_RELAXNGV, code,
                  XML_ERR_ERROR, nullptr, 0, reinterpret_cast<const char *>(a1), reinterpret_cast<const char *>(a2),
                  nullptr, 0, 0, "%s", text);
}

// Reports a fault at the current state. Outside alternatives it is shown at once; while kIgnorable
// is set it is pushed on the stack, to be shown or dropped once the alternatives are settled.
void _xmlRelaxNGValidCtxt::addError(int code, const xmlChar *a1, const xmlChar *a2, bool copy) {
  xmlNodePtr node = state != nullptr ? state->node : nullptr;
  xmlNodePtr seq = state != nullptr ? state->seq : nullptr;
  // What is held on the stack was met earlier, so it is shown before this error.
  if (!(flags & kIgnorable)) {
    dumpErrors();
    showError(code, node, seq, a1, a2);
    return;
  }
  // Only the top of the stack is compared, and only by code and node. When the alternatives a and
  // b refuse the same child one after the other, the second "Expecting element" is dropped and the
  // message names a.
  if (!errors.empty() && errors.back().code == code && errors.back().node == node) return;
  ValidError e{code, copy, node, seq, a1, a2};
  // Without copy the stack keeps the caller's pointers, so they must stay valid until the entry is
  // popped, as names in the tree or the grammar do. A text that is freed sooner needs copy.
  if (copy) {
    e.arg1 = a1 != nullptr ? xmlStrdup(a1) : nullptr;
    e.arg2 = a2 != nullptr ? xmlStrdup(a2) : nullptr;
  }
  if (!errors.push_back(e)) {
    // The entry did not get onto the stack, so popErrors will not free its copies.
    if (copy) {
      xmlFree(const_cast<xmlChar *>(e.arg1));
      xmlFree(const_cast<xmlChar *>(e.arg2));
    }
    memoryError("pushing error\n");
  }
}

// Names an element the automaton still needed when the children ran out. A token "item|urn:x" is
// cut at the bar and reported as "item"; with no token at all the name in the message is empty.
void _xmlRelaxNGValidCtxt::missingElementError(xmlRegExecCtxtPtr exec) {
  // Tokens are "name" or "name|namespace"; the message gives the name as the walk does.
  const xmlChar *token = xmlRegExecTokenTowardsEnd(exec, X("#text"));
  if (token == nullptr) {
    addError(XML_RELAXNG_ERR_NOELEM, X(""));
    return;
  }
  const xmlChar *bar = xmlStrchr(token, '|');
  if (bar == nullptr) {
    addError(XML_RELAXNG_ERR_NOELEM, token);
    return;
  }
  xmlChar *name = xmlStrndup(token, static_cast<int>(bar - token));
  if (name == nullptr) {
    memoryError("naming the missing element\n");
    return;
  }
  // A copy is asked for because the cut name is freed right after, while the error may stay on the
  // stack.
  addError(XML_RELAXNG_ERR_NOELEM, name, nullptr, true);
  xmlFree(name);
}

// Shows the held errors in the order they were met, then empties the stack. An error is skipped
// when an earlier one has the same code, node and arguments. With eight held of which two are
// repeats, six are distinct, five are shown and the sixth is discarded.
void _xmlRelaxNGValidCtxt::dumpErrors() {
  int shown = 0;
  for (size_t i = 0; i < errors.size(); i++) {
    const ValidError &e = errors[i];
    bool repeated = false;
    for (size_t j = 0; j < i && !repeated; j++) {
      const ValidError &d = errors[j];
      repeated = d.code == e.code && d.node == e.node && xmlStrEqual(d.arg1, e.arg1) && xmlStrEqual(d.arg2, e.arg2);
    }
    if (!repeated && shown < kMaxShownPerDump) {
      showError(e.code, e.node, e.seq, e.arg1, e.arg2);
      shown++;
    }
  }
  popErrors(0);
}

// Cuts the stack back to a size the caller noted earlier; a level at or above the present size
// changes nothing. Only entries marked as owned have their texts freed, since the others point at
// memory held elsewhere. errorsCutTo is lowered when a cut removes something beneath it, so it
// keeps the lowest level reached.
void _xmlRelaxNGValidCtxt::popErrors(size_t level) {
  if (level < errors.size() && level < errorsCutTo) errorsCutTo = level;
  for (size_t i = level; i < errors.size(); i++) {
    if (!errors[i].owned) continue;
    xmlFree(const_cast<xmlChar *>(errors[i].arg1));
    xmlFree(const_cast<xmlChar *>(errors[i].arg2));
  }
  if (level < errors.size()) errors.truncate(level);
}

// Called once an element has been accepted: complaints that other alternatives made about its name
// no longer matter. Everything above level goes, then name errors are taken off the top until
// another kind is met. On element x, a stack of a datatype error, "Expecting element a, got x" and
// "got text" is left with the datatype error alone.
void _xmlRelaxNGValidCtxt::popNameErrors(size_t level, xmlNodePtr node) {
  popErrors(level);
  while (!errors.empty()) {
    const ValidError &e = errors.back();
    // The element's name is the second argument of the name error but the first of the namespace
    // error. In elementMatch that first argument is the definition's name in one case, which by
    // then equals the node's.
    bool named = (e.code == XML_RELAXNG_ERR_ELEMNAME && xmlStrEqual(e.arg2, node->name)) ||
                 (e.code == XML_RELAXNG_ERR_ELEMEXTRANS && xmlStrEqual(e.arg1, node->name)) ||
                 e.code == XML_RELAXNG_ERR_NOELEM || e.code == XML_RELAXNG_ERR_NOTELEM;
    if (!named) break;
    popErrors(errors.size() - 1);
  }
}

// Returns the first sibling from node on that a pattern has to account for, or null at the end.
// Under kMixedContent text of any kind is passed over, otherwise only blank text is.
xmlNodePtr _xmlRelaxNGValidCtxt::skipIgnoredFrom(xmlNodePtr node) const {
  while (node != nullptr) {
    switch (node->type) {
      case XML_COMMENT_NODE:
      case XML_PI_NODE:
      case XML_XINCLUDE_START:
      case XML_XINCLUDE_END: break;
      case XML_TEXT_NODE:
      case XML_CDATA_SECTION_NODE:
        if (!(flags & kMixedContent) && !isBlank(node->content)) return node;
        break;
      default: return node;
    }
    node = node->next;
  }
  return nullptr;
}

// --- the tree validator

int _xmlRelaxNGValidCtxt::elementMatch(xmlRelaxNGDefinePtr def, xmlNodePtr node) {
  // A definition without a name is matched by its namespace and name class further down.
  if (def->name != nullptr && !xmlStrEqual(def->name, node->name)) {
    addError(XML_RELAXNG_ERR_ELEMNAME, def->name, node->name);
    return 0;
  }
  // The namespace has three settings: a URI must be matched, an empty string demands no namespace,
  // and null demands none for a named definition but leaves the matter to the name class for an
  // unnamed one.
  if (def->ns != nullptr && def->ns[0] != 0) {
    if (node->ns == nullptr) {
      addError(XML_RELAXNG_ERR_ELEMNONS, node->name);
      return 0;
    }
    if (!xmlStrEqual(node->ns->href, def->ns)) {
      addError(XML_RELAXNG_ERR_ELEMWRONGNS, node->name, def->ns);
      return 0;
    }
  } else if (node->ns != nullptr && def->ns != nullptr && def->name == nullptr) {
    addError(XML_RELAXNG_ERR_ELEMEXTRANS, node->name);
    return 0;
  } else if (node->ns != nullptr && def->name != nullptr) {
    addError(XML_RELAXNG_ERR_ELEMEXTRANS, def->name);
    return 0;
  }
  if (def->nameClass == nullptr) return 1;
  // The class is asked last, after the plain name and namespace have passed.
  if (nameClassMatches(def, node->name, nsOf(node))) return 1;
  addError(XML_RELAXNG_ERR_ELEMWRONG, node->name);
  return 0;
}

// Checks that the current state has used up its element: no significant child left, then no
// attribute left. It answers 0 when done, -1 for content, and -1 - i for the attribute in slot i,
// so slot 2 gives -3. Callers here test only whether it is zero. With report false nothing is
// logged, which lets several ways be probed.
int _xmlRelaxNGValidCtxt::elementEnd(bool report) {
  xmlNodePtr left = skipIgnored(state->seq);
  if (left != nullptr) {
    if (report) addError(XML_RELAXNG_ERR_EXTRACONTENT, state->node->name, left->name);
    return -1;
  }
  for (int i = 0; i < state->nbAttrs; i++)
    if (state->attrs[i] != nullptr) {
      if (report) addError(XML_RELAXNG_ERR_INVALIDATTR, state->attrs[i]->name, state->node->name);
      return -1 - i;
    }
  return 0;
}

// When no way through an element ended well, reports the fault of the one that came closest. A way
// with content left scores 100000, the others score their number of untaken attributes, and the
// lowest wins, the first on a tie. Scores of 100000, 2 and 1 pick the third.
void _xmlRelaxNGValidCtxt::logBestError() {
  if (states == nullptr || states->nbState == 0) return;
  int best = -1;
  int bestScore = 1000000;
  for (int i = 0; i < states->nbState; i++) {
    ValidState *s = states->tabState[i];
    int score = s->seq != nullptr ? 100000 : s->nbAttrLeft;
    if (score < bestScore) {
      bestScore = score;
      best = i;
    }
  }
  if (best < 0) return;
  ValidState *saved = state;
  // elementEnd reads the current state, so the chosen one is put in its place for the call and the
  // old one restored.
  state = states->tabState[best];
  elementEnd(true);
  state = saved;
}

// Walks one definition over the current set, which must not be null; a single state still present
// beside the set is stale and is released. Larger sets go to the shared or the set walk.
int _xmlRelaxNGValidCtxt::validateDefinitionOnSet(xmlRelaxNGDefinePtr def) {
  if (state != nullptr) {
    releaseState(state);
    state = nullptr;
  }
  if (states->nbState != 1) {
    // A null definition gives a null target, which walksEachState sends to the state-by-state
    // walk, where validateState reports it.
    xmlRelaxNGDefinePtr to = def != nullptr ? reachedFrom(def) : nullptr;
    if (to != nullptr && isReference(def)) return walkShared(def, to);
    return walkOnSet(def, to);
  }
  // A set of one is unwrapped into the single state. Passing false releases the set but not the
  // state in it, which is now owned by state.
  state = states->tabState[0];
  releaseStates(states, false);
  states = nullptr;
  int ret = validateState(def);
  settle();
  return ret;
}

// Walks a reference from a single state. The state is wrapped in a set of one so that walkShared
// can serve it; when the target has to be walked state by state, or no set can be had, the plain
// walk is used instead.
int _xmlRelaxNGValidCtxt::walkReference(xmlRelaxNGDefinePtr def) {
  xmlRelaxNGDefinePtr to = reachedFrom(def);
  ValidStates *one = walksEachState(to) ? nullptr : newStates(1);
  if (one == nullptr) {
    int ret = validateState(def);
    settle();
    return ret;
  }
  // The set now owns the state, so the single pointer is cleared: exactly one of the two may hold
  // it.
  addState(one, state);
  state = nullptr;
  states = one;
  int ret = walkShared(def, to);
  if (states != nullptr) settleSet();
  return ret;
}

int _xmlRelaxNGValidCtxt::walkOnSet(xmlRelaxNGDefinePtr def, xmlRelaxNGDefinePtr to) {
  if (walksEachState(to)) return validateAlternatives(def);
  if (to->type == kZeroOrMore || to->type == kOneOrMore) {
    // This path does not pass through validateState, which counts the nesting, so the level is
    // counted here. validateSequenceOnSet counts its own.
    depth++;
    int ret = validateRepetition(to);
    depth--;
    return ret;
  }
  return validateSequenceOnSet(to);
}

bool _xmlRelaxNGValidCtxt::walksEachState(const xmlRelaxNGDefine *to) const {
  // A repetition or a group runs on the whole set, so that a way reached from several states is
  // walked on once rather than once for each: nested groups then cost what their patterns are,
  // not the ways through them.
  return to == nullptr || depth + 1 >= kMaxWalkDepth ||
         !(to->type == kZeroOrMore || to->type == kOneOrMore || isSequence(to));
}

int _xmlRelaxNGValidCtxt::validateSequenceOnSet(xmlRelaxNGDefinePtr def) {
  // A sequence without members matches nothing and leaves the set as it was.
  if (def->content == nullptr) return 0;
  // As when each state walks the members alone: faults are held back, and a state a member
  // refuses is dropped.
  int oldflags = flags;
  // The flag makes addError hold the faults; the old flags come back below whatever the outcome.
  flags |= kIgnorable;
  depth++;
  int ret = validateDefinitionList(def->content);
  depth--;
  flags = oldflags;
  // Success needs at least one way left. Otherwise whatever remains is dropped, so a caller that
  // sees -1 has no states to care for.
  if (ret == 0 && hasWays()) return 0;
  dropCurrent();
  return -1;
}

// Walks def from each state of the set on its own. While every walk ends in at most one state the
// survivors are written back into the input array; the first walk that splits supplies its set as
// the result, and later walks add to that. On failure no state is left.
int _xmlRelaxNGValidCtxt::validateAlternatives(xmlRelaxNGDefinePtr def) {
  // Each alternative in turn; what they leave is gathered, equal states once.
  ValidStates *input = states;
  ValidStates *result = nullptr;
  states = nullptr;
  input->indexed = 0;  // its states are compacted in place below
  int kept = 0;
  int oldflags = flags;
  flags |= kIgnorable;
  for (int i = 0; i < input->nbState; i++) {
    if (result != nullptr) {
      gatherWalk(def, input->tabState[i], result);
      continue;
    }
    state = input->tabState[i];
    states = nullptr;
    int ret = validateState(def);
    // A walk that leaves a set has its answer there; a single state beside it is stale.
    if (state != nullptr && states != nullptr) {
      releaseState(state);
      state = nullptr;
    }
    if (ret == 0 && states == nullptr) {
      // kept is never greater than i, so a slot is overwritten only after its state was taken out.
      // If the first and third of three states survive, they end in slots 0 and 1.
      input->tabState[kept++] = state;
      state = nullptr;
    } else if (ret == 0) {
      result = states;
      states = nullptr;
      // Survivors compacted so far move into the new set. Zeroing kept afterwards marks the input
      // as owning none of them.
      for (int k = 0; k < kept; k++) addState(result, input->tabState[k]);
      kept = 0;
    } else {
      dropCurrent();
    }
  }
  flags = oldflags;
  if (result != nullptr) {
    input->nbState = kept;  // only states already moved into the result, none left to release
    input->indexed = 0;
    releaseStates(input, false);
    states = result;
    return 0;
  }
  if (kept > 1) {
    // The input set is reused for the survivors, with its count cut so that the emptied slots
    // behind them are not read.
    input->nbState = kept;
    input->indexed = 0;
    states = input;
    return 0;
  }
  if (kept == 1) {
    state = input->tabState[0];
    releaseStates(input, false);
    return 0;
  }
  releaseStates(input, false);
  return -1;
}

// Takes over the state s: when the walk succeeds, the states it leaves pass into result, and when
// it fails they are dropped. Both current pointers are null afterwards, ready for the next
// alternative.
void _xmlRelaxNGValidCtxt::gatherWalk(xmlRelaxNGDefinePtr def, ValidState *s, ValidStates *result) {
  state = s;
  states = nullptr;
  int ret = validateState(def);
  if (state != nullptr && states != nullptr) {
    releaseState(state);
    state = nullptr;
  }
  if (ret != 0) {
    dropCurrent();
  } else if (states == nullptr) {
    addState(result, state);
    state = nullptr;
  } else {
    for (int k = 0; k < states->nbState; k++) addState(result, states->tabState[k]);
    releaseStates(states, false);
    states = nullptr;
  }
}

// Matches one definition from the single current state, which must not be null for the patterns
// that read it. It answers 0 on a match and a negative number otherwise. The walk may leave the
// one state, moved on, or a set of ways in states.
int _xmlRelaxNGValidCtxt::validateState(xmlRelaxNGDefinePtr def) {
  if (def == nullptr) {
    addError(XML_RELAXNG_ERR_NODEFINE);
    return -1;
  }
  if (depth >= kMaxWalkDepth) {
    // Shown at once, whatever alternatives are being tried: the verdict cannot be reached.
    if (!tooDeep)
      showError(XML_RELAXNG_ERR_INTERNAL, state != nullptr ? state->node : nullptr, nullptr,
                X("document or grammar nested too deep"), nullptr);
    // The mark stays for the rest of the document, so the message is shown once and
    // validateDocument answers 1 even if some alternative seems to match.
    tooDeep = true;
    return -1;
  }
  steps++;
  // The destructor lowers the depth on each of the many returns below.
  struct Depth {
    explicit Depth(int *d) : depth(d) { ++*depth; }
    ~Depth() { --*depth; }
    int *depth;
  } guard(&depth);
  def = reachedFrom(def);
  switch (def->type) {
    case kEmpty: return 0;
    case kNotAllowed: return -1;
    case kText:
      // A text pattern also matches no text, so this cannot fail: it moves past text, comments and
      // processing instructions up to the next element or the end.
      while (state->seq != nullptr &&
             (state->seq->type == XML_TEXT_NODE || state->seq->type == XML_CDATA_SECTION_NODE ||
              state->seq->type == XML_COMMENT_NODE || state->seq->type == XML_PI_NODE ||
              state->seq->type == XML_XINCLUDE_START || state->seq->type == XML_XINCLUDE_END))
        state->seq = state->seq->next;
      return 0;
    case kElement: return validateElement(def);
    case kData: return validateText(def, XML_RELAXNG_ERR_DATAELEM, XML_RELAXNG_ERR_DATATYPE);
    case kValue: return validateText(def, XML_RELAXNG_ERR_VALELEM, XML_RELAXNG_ERR_VALUE);
    case kList: return validateText(def, XML_RELAXNG_ERR_LISTELEM, XML_RELAXNG_ERR_LIST);
    case kAttribute: return validateAttribute(def);
    case kDefine:
    case kGroup:
    case kNoop:
    // Without content there is nothing to match, which counts as success.
    case kStart: return def->content != nullptr ? validateDefinitionList(def->content) : 0;
    case kOptional: return validateOptional(def);
    case kOneOrMore:
    case kZeroOrMore: return validateRepetition(def);
    case kChoice: return validateChoice(def);
    case kInterleave: return validateInterleave(def);
    case kRef:
    case kParentRef:
    case kExternalRef: return validateDefinition(def->content);
    default:
      addError(XML_RELAXNG_ERR_INTERNAL, X("unexpected pattern"));
      return -1;  // except and param are only reached through their data
  }
}

// Answers the slot of a named attribute from a table built for one element at a time: -2 when
// there is no table, so the caller must scan, and -1 when the attribute is absent. The generation
// is compared as well as the node because another document may have a node at the same address.
int _xmlRelaxNGValidCtxt::indexedAttribute(xmlNodePtr node, const xmlChar *name, const xmlChar *ns) {
  if (node != indexedNode || generation != indexedGeneration) {
    xmlHashFree(attributeIndex, nullptr);
    attributeIndex = nullptr;
    indexedNode = node;
    indexedGeneration = generation;
    int count = 0;
    // Counting stops one past kIndexedAttributes, which is enough to know that a table is worth
    // building.
    for (xmlAttrPtr a = node->attributes; a != nullptr && count <= kIndexedAttributes; a = a->next) count++;
    if (count > kIndexedAttributes && (attributeIndex = xmlHashCreate(0)) != nullptr) {
      // Positions are stored plus one, as the first would otherwise be a null payload. The
      // subtraction at the end turns slot 0's stored 1 back into 0 and a failed lookup into -1.
      intptr_t position = 0;
      for (xmlAttrPtr a = node->attributes; a != nullptr; a = a->next, position++)
        if (xmlHashAddEntry2(attributeIndex, a->name, a->ns != nullptr ? a->ns->href : nullptr,
                             reinterpret_cast<void *>(position + 1)) != 0) {
          // A table missing an entry would report a present attribute as absent, so it is
          // discarded and the scan is used for this element.
          xmlHashFree(attributeIndex, nullptr);
          attributeIndex = nullptr;
          break;
        }
    }
  }
  if (attributeIndex == nullptr) return -2;
  return static_cast<int>(reinterpret_cast<intptr_t>(xmlHashLookup2(attributeIndex, name, ns))) - 1;
}

// Returns the first slot at or after from whose attribute def accepts, or -1. Slots that are null
// were taken by an earlier pattern. Attributes are walked one by one when def has a name class or
// the element has no table.
int _xmlRelaxNGValidCtxt::findAttribute(xmlRelaxNGDefinePtr def, int from) {
  // A name is looked up when the element has many attributes: matching them all is then linear.
  if (def->name != nullptr && state->node != nullptr && state->node->type == XML_ELEMENT_NODE) {
    // A null and an empty namespace both mean none; the table stores such attributes under null.
    bool noNs = def->ns == nullptr || def->ns[0] == 0;
    int at = indexedAttribute(state->node, def->name, noNs ? nullptr : def->ns);
    // The table describes the element, not this state, so a found slot must still be checked: it
    // may have been taken already on this way.
    if (at != -2) return at >= from && at < state->nbAttrs && state->attrs[at] != nullptr ? at : -1;
  }
  for (int i = from; i < state->nbAttrs; i++) {
    xmlAttrPtr a = state->attrs[i];
    if (a == nullptr) continue;
    if (def->name != nullptr) {
      if (!xmlStrEqual(a->name, def->name)) continue;
      bool noNs = def->ns == nullptr || def->ns[0] == 0;
      if (noNs ? a->ns == nullptr : (a->ns != nullptr && xmlStrEqual(a->ns->href, def->ns))) return i;
    } else if (nameClassMatches(def, a->name, a->ns != nullptr ? a->ns->href : X(""))) {
      return i;
    }
  }
  return -1;
}

// Checks the value of the attribute in slot at and, if it fits, marks the attribute as used. A
// refused attribute stays in its slot, which matchAttributeList relies on to tell a bad value from
// a missing attribute.
bool _xmlRelaxNGValidCtxt::takeAttribute(xmlRelaxNGDefinePtr def, int at) {
  xmlAttrPtr a = state->attrs[at];
  // A value of one text node is read in place; others are gathered into a copy.
  bool single = a->children != nullptr && a->children->type == XML_TEXT_NODE && a->children->next == nullptr;
  xmlChar *copy = single ? nullptr : xmlNodeListGetString(a->doc, a->children, 1);
  const xmlChar *value = single ? a->children->content : copy;
  int ret = matchValue(def->content, true, value, reinterpret_cast<xmlNodePtr>(a));
  xmlFree(copy);
  if (ret != 0) {
    // The value's fault names the type and the value; this names whose value it is.
    addError(XML_RELAXNG_ERR_INVALIDATTR, a->name, state->node->name);
    return false;
  }
  // The slot is emptied rather than closed up, so the positions held by the attribute table still
  // apply to the remaining ones.
  state->attrs[at] = nullptr;
  state->nbAttrLeft--;
  settleAttributes(state);
  return true;
}

// Tries only the first attribute that the definition accepts. Finding none is answered without an
// error, as callers word that themselves; a refused value has been reported by takeAttribute.
int _xmlRelaxNGValidCtxt::validateAttribute(xmlRelaxNGDefinePtr def) {
  if (state->nbAttrLeft <= 0) return -1;
  int found = findAttribute(def, 0);
  return found >= 0 && takeAttribute(def, found) ? 0 : -1;
}

int _xmlRelaxNGValidCtxt::validateAttributeList(xmlRelaxNGDefinePtr list, const xmlChar **missing) {
  *missing = nullptr;
  // The shortcut holds only for an element without attributes met in a single state: the outcome
  // then depends on the list alone.
  if (state == nullptr || states != nullptr || state->nbAttrs != 0 || tooDeep) return matchAttributeList(list, missing);
  if (bareAttributeLists.quiet(list, depth)) return 0;
  size_t level = errors.size();
  xmlNodePtr seq = state->seq;
  int ret = matchAttributeList(list, missing);
  // Worth remembering only if the walk left no trace: one state, at the same child, and no new
  // error. The depth is handed over too, because the nesting limit could make the same list fail
  // when it is begun deeper.
  if (ret == 0 && state != nullptr && states == nullptr && state->seq == seq && errors.size() == level && !tooDeep)
    bareAttributeLists.remember(list, depth);
  return ret;
}

// Matches the plain attributes first, then the choices, optionals and other patterns on what is
// left. A failure among the plain ones does not stop the loop, so further bad values are still
// named, but missing keeps only the first lacking name.
int _xmlRelaxNGValidCtxt::matchAttributeList(xmlRelaxNGDefinePtr list, const xmlChar **missing) {
  int ret = 0;
  bool others = false;
  for (xmlRelaxNGDefinePtr cur = list; cur != nullptr; cur = cur->next) {
    if (cur->type != kAttribute) {
      others = true;
    } else if (validateAttribute(cur) != 0) {
      ret = -1;
      // A refused value left the attribute in place, and was named.
      if (*missing == nullptr && cur->name != nullptr && findAttribute(cur, 0) < 0) *missing = cur->name;
    }
  }
  if (!others) return ret;
  for (xmlRelaxNGDefinePtr cur = list; cur != nullptr; cur = cur->next) {
    if (cur->type == kAttribute) continue;
    if (state == nullptr && states == nullptr) {
      addError(XML_RELAXNG_ERR_NOSTATE);
      return -1;
    }
    // An interleave of optional attributes matches nothing when none is left to take.
    if (states == nullptr && state->nbAttrLeft == 0 && depth + 1 < kMaxWalkDepth) {
      // A mixed interleave may take text and so cannot be skipped. Near the nesting limit nothing
      // is skipped either, so the limit is still noticed.
      xmlRelaxNGDefinePtr to = reachedFrom(cur);
      if (to->type == kInterleave && !(to->dflags & kMarkMixed) && to->data != nullptr &&
          (static_cast<const xmlRelaxNGPartition *>(to->data)->flags & kPartOptionalAttributes))
        continue;
    }
    int res = validateDefinition(cur);
    // -1 ends the list at once; other negative answers mark it failed but let the remaining
    // patterns run.
    if (res == -1) return -1;
    if (res < 0) ret = -1;
  }
  return ret;
}

// Validates the child behind a transition of the automaton. A token starting with '#', such as
// "#text", carries no definition and needs no further check. The internal faults set errNo, which
// makes the whole document fail.
int _xmlRelaxNGValidCtxt::compiledCallback(const xmlChar *token, xmlRelaxNGDefinePtr def) {
  if (def == nullptr) {
    if (token != nullptr && token[0] == '#') return 0;
    fprintf(stderr, "callback on %s missing define\n", token != nullptr ? reinterpret_cast<const char *>(token) : "");
    if (errNo == 0) errNo = XML_RELAXNG_ERR_INTERNAL;
    return -1;
  }
  if (def->type != kElement) {
    fprintf(stderr, "callback on %s define is not element\n",
            token != nullptr ? reinterpret_cast<const char *>(token) : "");
    if (errNo == 0) errNo = XML_RELAXNG_ERR_INTERNAL;
    return -1;
  }
  return validateDefinition(def);
}

namespace {
void compiledContentCallback(void *, const xmlChar *token, void *transdata, void *inputdata) {
  auto *ctxt = static_cast<xmlRelaxNGValidCtxtPtr>(inputdata);
  if (ctxt == nullptr) {
    fprintf(stderr, "callback on %s missing context\n", token != nullptr ? reinterpret_cast<const char *>(token) : "");
    return;
  }
  int ret = ctxt->compiledCallback(token, static_cast<xmlRelaxNGDefinePtr>(transdata));
  // The automaton's callback returns nothing, so a failure is left in perr. A success does not
  // write there, or a later good child would wipe out the failure of an earlier one.
  if (ret != 0) ctxt->perr = ret;
}
}  // namespace

// Pushes the children's names through the automaton, which calls back to validate the elements
// themselves. The current state must belong to the parent element. On success its position is
// null, meaning that the content is used up.
int _xmlRelaxNGValidCtxt::validateCompiledContent(xmlRegexpPtr model, xmlNodePtr content) {
  xmlRegExecCtxtPtr exec = takeExec(model, compiledContentCallback);
  if (exec == nullptr) {
    memoryError("validating\n");
    return -1;
  }
  // Validating a child can come back here for the child's own content, so the caller's perr is put
  // aside and restored at the end.
  int oldperr = perr;
  perr = 0;
  int ret = 0;
  for (xmlNodePtr cur = content; cur != nullptr && ret == 0; cur = cur->next) {
    // The callback's validateElement starts at the state's position, so it must point at this
    // child before the push. Comments and processing instructions are stepped over without a push.
    state->seq = cur;
    if (cur->type == XML_TEXT_NODE || cur->type == XML_CDATA_SECTION_NODE) {
      if (isBlank(cur->content)) continue;
      if (xmlRegExecPushString(exec, X("#text"), this) < 0) {
        // Placed at the element whose content refuses it, as progressive validation can.
        state->seq = nullptr;
        addError(XML_RELAXNG_ERR_TEXTWRONG, cur->parent->name);
        ret = -1;
      }
    } else if (cur->type == XML_ELEMENT_NODE) {
      // An empty namespace URI is pushed as none, to match names that were compiled without one.
      const xmlChar *ns = cur->ns != nullptr && cur->ns->href != nullptr && cur->ns->href[0] != 0 ? cur->ns->href
                                                                                                  : nullptr;
      if (xmlRegExecPushString2(exec, cur->name, ns, this) < 0) {
        addError(XML_RELAXNG_ERR_ELEMWRONG, cur->name);
        ret = -1;
      }
    }
  }
  if (ret == 0) {
    // Pushing a null token asks whether the content may end here: 1 means yes, 0 means that
    // something is still required, and a negative number is an error.
    int end = xmlRegExecPushString(exec, nullptr, nullptr);
    if (end == 1) {
      state->seq = nullptr;
    } else if (end == 0) {
      // The element lacks it, as where its content is walked.
      state->seq = nullptr;
      missingElementError(exec);
      ret = -1;
      if (!(flags & kIgnorable)) dumpErrors();
    } else {
      ret = -1;
    }
  }
  giveBackExec(exec);
  // Failures of child elements arrive through perr and do not stop the loop above; they count
  // here, after the sequence of names was accepted.
  if (ret == 0 && perr != 0) ret = -1;
  perr = oldperr;
  return ret;
}

// Matches the next significant child: its name, then its attributes, then its content, in a state
// of its own, while the outer state waits. Under kIgnorable a fault is returned for the caller to
// try something else. Otherwise it is shown, the failure noted, and 0 returned so that the
// siblings are checked too.
int _xmlRelaxNGValidCtxt::validateElement(xmlRelaxNGDefinePtr def) {
  size_t level = errors.size();
  xmlNodePtr node = skipIgnored(state->seq);
  state->seq = node;
  if (node == nullptr) {
    addError(XML_RELAXNG_ERR_NOELEM, def->name);
    if (!(flags & kIgnorable)) dumpErrors();
    return -1;
  }
  if (node->type != XML_ELEMENT_NODE) {
    addError(XML_RELAXNG_ERR_NOTELEM);
    if (!(flags & kIgnorable)) dumpErrors();
    return -1;
  }
  // Validated against this definition already, by another alternative.
  if (validatedAs(node) == def) {
    // The same element and definition would give the same answer, so the walk just moves past it.
    state->seq = skipIgnored(node->next);
    popNameErrors(level, node);
    return 0;
  }
  if (elementMatch(def, node) != 1) {
    if (!(flags & kIgnorable)) dumpErrors();
    return -1;
  }
  // The name fitted, so earlier complaints about it are dropped. The level is read again because
  // the stack may now be shorter than when the function began.
  if (!errors.empty()) {
    popNameErrors(level, node);
    level = errors.size();
  }
  int ret = 0;
  int oldflags = flags;
  // Whether text may be ignored is a matter of the parent's content and does not carry over into
  // this element.
  flags &= ~kMixedContent;
  ValidState *outer = state;
  state = newState(node);
  if (state == nullptr) {
    state = outer;
    flags = oldflags;
    return -1;
  }
  const xmlChar *missing = nullptr;
  // A failure here does not end the work: the content is still checked, so that both faults can be
  // reported.
  if (def->attrs != nullptr && validateAttributeList(def->attrs, &missing) != 0) {
    ret = -1;
    addError(XML_RELAXNG_ERR_ATTRVALID, node->name, missing);
  }
  // When the content takes no attribute, ways that left one cannot end well: the content is
  // matched on the others only.
  if (states != nullptr && (def->dflags & kMarkContentTakesNoAttribute)) {
    bool clean = false;
    // Ways with 0, 1 and 0 attributes left become two ways. If none has 0 left, all are kept, so
    // that there is still one to report the left attribute from.
    for (int i = 0; i < states->nbState && !clean; i++) clean = states->tabState[i]->nbAttrLeft == 0;
    if (clean) {
      int kept = 0;
      for (int i = 0; i < states->nbState; i++) {
        ValidState *s = states->tabState[i];
        if (s->nbAttrLeft == 0) states->tabState[kept++] = s;
        else releaseState(s);
      }
      states->nbState = kept;
      states->indexed = 0;
      // A set of one is turned back into a single state.
      if (kept == 1) {
        state = states->tabState[0];
        releaseStates(states, false);
        states = nullptr;
      }
    }
  }
  xmlNodePtr cursor = nullptr;
  // Compiled content does not depend on the attributes, so the ways they left are put aside and
  // the children are run through the automaton once, in a fresh state. The position it ended at is
  // then given to each way. With three ways left, the children are still validated a single time.
  bool modelled = def->contModel != nullptr;
  if (modelled) {
    ValidState *first = state;
    ValidStates *firstSet = states;
    states = nullptr;
    state = newState(node);
    if (state == nullptr) {
      ret = -1;
    } else {
      if (validateCompiledContent(static_cast<xmlRegexpPtr>(def->contModel), node->children) != 0) ret = -1;
      cursor = state->seq;
      releaseState(state);
    }
    state = first;
    states = firstSet;
  } else if (def->content != nullptr && (state != nullptr || states != nullptr)) {
    if (validateDefinitionList(def->content) != 0) {
      ret = -1;
      if (state == nullptr && states == nullptr) {
        // The failed walk used up its states, and addError takes the node from the current one. A
        // state is made just to place the message at this element.
        ValidState *own = newState(node);
        state = own;
        addError(XML_RELAXNG_ERR_CONTENTVALID, node->name);
        releaseState(own);
        state = nullptr;
      } else {
        addError(XML_RELAXNG_ERR_CONTENTVALID, node->name);
      }
    }
  }
  // The element is matched as soon as one way has neither content nor attributes left.
  if (states != nullptr) {
    bool found = false;
    ValidState *keep = state;
    for (int i = 0; i < states->nbState && !found; i++) {
      state = states->tabState[i];
      if (modelled) state->seq = cursor;
      found = elementEnd(false) == 0;
    }
    state = keep;
    if (!found) {
      int saved = flags;
      // The flag makes the best way's fault join the held errors, so that it is shown after them
      // by the dump below or discarded with them.
      flags |= kIgnorable;
      logBestError();
      flags = saved;
      ret = -1;
    }
    // Here true releases the states together with their set.
    releaseStates(states, true);
    states = nullptr;
    releaseState(state);
  } else if (state != nullptr) {
    if (modelled) state->seq = cursor;
    // After an earlier failure, leftovers are most likely its consequence and are not reported
    // again.
    if (ret == 0 && elementEnd(true) != 0) ret = -1;
    releaseState(state);
  }
  state = outer;
  flags = oldflags;
  // The outer state moves past the element whether it was valid or not.
  state->seq = skipIgnored(node->next);
  if (ret == 0) {
    rememberValidated(node, def);
    // The element matched, so what its inner alternatives complained of is forgotten.
    popErrors(level);
    return 0;
  }
  if (flags & kIgnorable) return ret;
  // Reported: validation goes on after the element.
  dumpErrors();
  // Since 0 is returned for an invalid element, this is what keeps the document from being judged
  // valid.
  failed = true;
  return 0;
}

namespace {

// The DTD layer reports through printf-style callbacks, after storing its record as the thread's last
// error: the structured handler is given that record.
void toStructured(void *ctx, const char *, ...) {
  // The context given here is the validator that referencesResolve stored as userData; the handler
  // receives the user's own data from it.
  auto *ctxt = static_cast<xmlRelaxNGValidCtxtPtr>(ctx);
  ctxt->serror(ctxt->userData, xmlGetLastError());
}

}  // namespace

// Asks the DTD layer whether the ID references of the document lead to IDs. Only the handlers and
// the validity flag of its context are filled in, the rest is zeroed. Faults go to the same
// handlers as the validator's own.
bool _xmlRelaxNGValidCtxt::referencesResolve(xmlDocPtr document) {
  xmlValidCtxt vctxt;
  memset(&vctxt, 0, sizeof(vctxt));
  vctxt.valid = 1;
  if (serror != nullptr) {
    vctxt.errorCallback = toStructured;
    vctxt.warningCallback = toStructured;
    vctxt.userData = this;
  } else {
    vctxt.errorCallback = error;
    vctxt.warningCallback = warning;
    vctxt.userData = userData;
  }
  return xmlValidateDocumentFinal(&vctxt, document) == 1;
}

// Validates a document from the grammar's start and answers 0 when it is valid, 1 when it is not
// or no verdict could be reached. A context can be used for several documents in turn.
int _xmlRelaxNGValidCtxt::validateDocument(xmlDocPtr d) {
  doc = d;
  // A new generation makes the attribute table of an earlier document unusable, even if a node has
  // the same address.
  generation++;
  errNo = 0;
  failed = false;
  tooDeep = false;
  duplicateIds.clear();
  if (schema == nullptr) return 1;
  if (schema->topgrammar == nullptr) {
    addError(XML_RELAXNG_ERR_NOGRAMMAR);
    return 1;
  }
  dropCurrent();
  state = newState(nullptr);
  int ret = -1;
  if (state == nullptr) {
    addError(XML_RELAXNG_ERR_EXTRADATA);
  } else {
    ret = validateDefinition(schema->topgrammar->start);
    if (state != nullptr) {
      if (skipIgnored(state->seq) != nullptr) {
        // If the walk itself failed, the leftover nodes are explained by that failure, and no
        // second error is added.
        if (ret != -1) addError(XML_RELAXNG_ERR_EXTRADATA);
        ret = -1;
      }
    } else if (states != nullptr) {
      bool ended = false;
      // One way that reached the end of the document is enough.
      for (int i = 0; i < states->nbState && !ended; i++) ended = skipIgnored(states->tabState[i]->seq) == nullptr;
      if (!ended) {
        if (ret != -1) addError(XML_RELAXNG_ERR_EXTRADATA);
        ret = -1;
      }
    }
  }
  dropCurrent();
  // Held errors matter only after a failure; after a success they come from alternatives that lost
  // and are dropped unseen.
  if (ret != 0) dumpErrors();
  popErrors(0);
  // The references are checked even after the walk has failed, so their errors are reported as
  // well.
  if (idref && !referencesResolve(doc)) ret = -1;
  doc = nullptr;
  // The walk can return 0 for an invalid document, because validateElement goes on after a
  // reported element. The marks left on the way therefore count as much as the return value.
  return ret != 0 || errNo != 0 || failed || tooDeep ? 1 : 0;
}

extern "C" {

xmlRelaxNGValidCtxtPtr xmlRelaxNGNewValidCtxt(xmlRelaxNGPtr schema) {
  xmlInitParser();  // the generic error handler it copies is set up once, first
  void *block = xmlMalloc(sizeof(xmlRelaxNGValidCtxt));
  if (block == nullptr) {
    __xmlSimpleError(XML_FROM_RELAXNGV, XML_ERR_NO_MEMORY, nullptr, nullptr, "building context\n");
    return nullptr;
  }
  // The object is built in memory from xmlMalloc, so it has to be released by
  // xmlRelaxNGFreeValidCtxt and not by delete.
  return ::new (block) xmlRelaxNGValidCtxt(schema);
}

void xmlRelaxNGFreeValidCtxt(xmlRelaxNGValidCtxtPtr ctxt) {
  if (ctxt == nullptr) return;
  // Mirrors the creation: the destructor is called by hand, then the block goes back to xmlFree.
  ctxt->~xmlRelaxNGValidCtxt();
  xmlFree(ctxt);
}

void xmlRelaxNGSetValidErrors(xmlRelaxNGValidCtxtPtr ctxt, xmlRelaxNGValidityErrorFunc err,
                              xmlRelaxNGValidityWarningFunc warn, void *ctx) {
  if (ctxt == nullptr) return;
  ctxt->error = err;
  ctxt->warning = warn;
  // The two kinds of handler exclude each other and share userData, so setting one clears the
  // other. Otherwise showError would prefer a structured handler that then gets the wrong data.
  ctxt->serror = nullptr;
  ctxt->userData = ctx;
}

void xmlRelaxNGSetValidStructuredErrors(xmlRelaxNGValidCtxtPtr ctxt, xmlStructuredErrorFunc serror, void *ctx) {
  if (ctxt == nullptr) return;
  ctxt->serror = serror;
  ctxt->error = nullptr;
  ctxt->warning = nullptr;
  ctxt->userData = ctx;
}

// Each output pointer may be null when the value is not wanted. After a structured handler was
// set, both functions come back null while ctx is that handler's data.
int xmlRelaxNGGetValidErrors(xmlRelaxNGValidCtxtPtr ctxt, xmlRelaxNGValidityErrorFunc *err,
                             xmlRelaxNGValidityWarningFunc *warn, void **ctx) {
  if (ctxt == nullptr) return -1;
  if (err != nullptr) *err = ctxt->error;
  if (warn != nullptr) *warn = ctxt->warning;
  if (ctx != nullptr) *ctx = ctxt->userData;
  return 0;
}

int xmlRelaxNGValidateDoc(xmlRelaxNGValidCtxtPtr ctxt, xmlDocPtr doc) {
  // A null argument gives -1, which sets misuse apart from the 1 of an invalid document.
  if (ctxt == nullptr || doc == nullptr) return -1;
  return ctxt->validateDocument(doc);
}

}  // extern "C"
