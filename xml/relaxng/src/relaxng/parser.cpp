// RELAX NG parser contexts and the parse pipeline: the schema document is loaded, prepared, parsed
// into definition records with grammars merged by combine and references bound, checked for
// reference cycles, and handed to the compiled grammar with everything it owns.
#include <cstring>

#include "quorle/globals.h"
#include "quorle/memory.h"
#include "quorle/parser.h"
#include "quorle/regexp.h"
#include "quorle/strings.h"
#include "relaxng/relaxng_internal.h"

namespace quorle::relaxng {

namespace {

const xmlChar *X(const char *s) { return reinterpret_cast<const xmlChar *>(s); }

// Returns a zeroed context. The zeros matter: newDefine takes a defMax of 0 as no table yet, and
// xmlRelaxNGFreeParserCtxt may be called at any point and must see null for whatever was not set.
xmlRelaxNGParserCtxtPtr newContext() {
  // The library's defaults, the generic error handler among them, are set once before any context
  // reads them.
  xmlInitParser();
  auto *ctxt = static_cast<xmlRelaxNGParserCtxtPtr>(xmlMalloc(sizeof(xmlRelaxNGParserCtxt)));
  if (ctxt == nullptr) {
    parserMemoryError(nullptr, "building parser\n");
    return nullptr;
  }
  memset(ctxt, 0, sizeof(*ctxt));
  return ctxt;
}

// Frees the whole chain, reading next before the record goes.
void freeDocuments(xmlRelaxNGDocument *doc) {
  while (doc != nullptr) {
    xmlRelaxNGDocument *next = doc->next;
    xmlFree(doc->href);
    if (doc->doc != nullptr) xmlFreeDoc(doc->doc);
    // Only the schema record itself is freed. Its definitions sit in the definition table, and
    // parseDocument hangs a nested grammar under the enclosing one, where freeGrammar reaches it;
    // a full xmlRelaxNGFree would release that grammar twice.
    if (doc->schema != nullptr) xmlFree(doc->schema);
    xmlFree(doc);
    doc = next;
  }
}

void freeIncludes(xmlRelaxNGInclude *inc) {
  while (inc != nullptr) {
    xmlRelaxNGInclude *next = inc->next;
    xmlFree(inc->href);
    if (inc->doc != nullptr) xmlFreeDoc(inc->doc);
    xmlFree(inc);
    inc = next;
  }
}

// Reads the combine attributes of a chain of starts or defines (found on the node that `holder`
// gives) and answers the kind of the merged definition. A missing combine is allowed once.
struct CombineMessages {
  const char *unknown;
  const char *both;
  const char *missing;
};

// The caller supplies step to move along the chain (next for starts, nextHash for defines) and
// holder to find the node carrying the attribute. The first valid value wins and a differing later
// one is reported. For choice, none, choice the answer is kChoice without an error; with a second
// member lacking the attribute, that member is reported. If no member gives a valid value the
// answer is kInterleave, so the caller can go on and collect further errors.
template <typename Step, typename Holder> int combineKind(xmlRelaxNGParserCtxtPtr ctxt, xmlRelaxNGDefinePtr first,
                                                          Step step, Holder holder, const xmlChar *name,
                                                          const CombineMessages &m) {
  int choiceOrInterleave = -1;
  bool missing = false;
  xmlNodePtr reportOn = first->node;
  // Define messages take the name as their first argument and the bad value as their second, while
  // start messages have no name, so there the value must move to first place. Errors are placed on
  // the first member of the chain, whichever member caused them.
  auto report = [&](int code, const char *msg, const xmlChar *extra) {
    if (name != nullptr) parserError(ctxt, reportOn, code, msg, name, extra);
    else parserError(ctxt, reportOn, code, msg, extra);
  };
  for (xmlRelaxNGDefinePtr cur = first; cur != nullptr; cur = step(cur)) {
    xmlChar *combine = xmlGetProp(holder(cur), X("combine"));
    if (combine != nullptr) {
      int mode = xmlStrEqual(combine, X("choice")) ? kChoice : xmlStrEqual(combine, X("interleave")) ? kInterleave : -2;
      if (mode == -2) {
        report(kErrUnknownCombine, m.unknown, combine);
      } else if (choiceOrInterleave == -1) {
        choiceOrInterleave = mode;
      } else if (choiceOrInterleave != mode) {
        report(name != nullptr ? kErrDefChoiceInterleave : kErrStartChoiceAndInterleave, m.both, nullptr);
      }
      xmlFree(combine);
    } else if (!missing) {
      missing = true;
    } else {
      report(kErrNeedCombine, m.missing, nullptr);
    }
  }
  return choiceOrInterleave == kChoice ? kChoice : kInterleave;
}

// Replaces two or more start patterns by a single choice or interleave holding them. parseStart
// has already linked them through next, so the list becomes the content of the merged definition
// as it stands.
void combineStarts(xmlRelaxNGParserCtxtPtr ctxt, xmlRelaxNGGrammar *grammar) {
  xmlRelaxNGDefinePtr starts = grammar->start;
  // A start record's node is the pattern inside the start element, so the combine attribute is on
  // its parent. All parents are checked first because the holder below follows node->parent
  // without a test.
  for (xmlRelaxNGDefinePtr cur = starts; cur != nullptr; cur = cur->next) {
    if (cur->node == nullptr || cur->node->parent == nullptr || !isRng(cur->node->parent, "start")) {
      parserError(ctxt, cur->node, kErrStartMissing, "Internal error: start element not found\n");
      return;
    }
  }
  static const CombineMessages messages = {"<start> uses unknown combine value '%s''\n",
                                           "<start> use both 'choice' and 'interleave'\n",
                                           "Some <start> element miss the combine attribute\n"};
  int kind = combineKind(
      ctxt, starts, [](xmlRelaxNGDefinePtr d) { return d->next; },
      [](xmlRelaxNGDefinePtr d) { return d->node->parent; }, nullptr, messages);
  xmlRelaxNGDefinePtr merged = newDefine(ctxt, starts->node);
  if (merged == nullptr) return;
  merged->type = kind;
  merged->content = starts;
  grammar->start = merged;
  if (kind == kInterleave) registerInterleave(ctxt, merged, kErrInterleaveCreate, kErrInterleaveCreate);
}

struct ScanData {
  xmlRelaxNGParserCtxtPtr ctxt;
  xmlRelaxNGGrammar *grammar;
};

// Called by xmlHashScan for each defined name. The payload is the first definition, with later
// ones of the same name behind it on nextHash; a name defined once has nothing to merge and keeps
// its content.
void combineDefines(void *payload, void *data, xmlChar *name) {
  auto *scan = static_cast<ScanData *>(data);
  xmlRelaxNGParserCtxtPtr ctxt = scan->ctxt;
  auto *first = static_cast<xmlRelaxNGDefinePtr>(payload);
  if (first->nextHash == nullptr) return;
  static const CombineMessages messages = {"Defines for %s use unknown combine value '%s''\n",
                                           "Defines for %s use both 'choice' and 'interleave'\n",
                                           "Some defines for %s needs the combine attribute\n"};
  int kind = combineKind(
      ctxt, first, [](xmlRelaxNGDefinePtr d) { return d->nextHash; }, [](xmlRelaxNGDefinePtr d) { return d->node; },
      name, messages);
  xmlRelaxNGDefinePtr merged = newDefine(ctxt, first->node);
  if (merged == nullptr) return;
  merged->type = kind;
  xmlRelaxNGDefinePtr last = nullptr;
  for (xmlRelaxNGDefinePtr cur = first; cur != nullptr; cur = cur->nextHash) {
    xmlRelaxNGDefinePtr member = cur->content;
    if (member == nullptr) continue;
    // The members are about to be joined through next, so a body of several patterns has to become
    // one record first. With choice, the bodies (a, b) and (c) must give the group of a and b, or
    // c; joined directly they would read as a or b or c.
    if (member->next != nullptr) {
      xmlRelaxNGDefinePtr group = newDefine(ctxt, member->node);
      if (group == nullptr) continue;
      group->type = kGroup;
      group->content = member;
      member = group;
    }
    if (last == nullptr) merged->content = member;
    else last->next = member;
    last = member;
    // Each contributing definition now leads to the merged pattern, so a reference bound to the
    // first one gets the combination and not just its own part.
    cur->content = merged;
  }
  if (kind == kInterleave) registerInterleave(ctxt, merged, kErrInterleaveAdd, kErrInterleaveCreate);
}

// Called by xmlHashScan for each referenced name. The payload is the first reference, with the
// others of that name on nextHash; one lookup serves them all, and a name without a definition is
// reported once.
void bindReferences(void *payload, void *data, xmlChar *name) {
  auto *scan = static_cast<ScanData *>(data);
  xmlRelaxNGParserCtxtPtr ctxt = scan->ctxt;
  auto *ref = static_cast<xmlRelaxNGDefinePtr>(payload);
  if (scan->grammar == nullptr) {
    parserError(ctxt, ref->node, kErrInternal, "Internal error: no grammar in CheckReference %s\n", name);
    return;
  }
  if (ref->content != nullptr) {
    parserError(ctxt, ref->node, kErrInternal, "Internal error: reference has content in CheckReference %s\n", name);
    return;
  }
  auto *def = scan->grammar->defs != nullptr
                  ? static_cast<xmlRelaxNGDefinePtr>(xmlHashLookup(scan->grammar->defs, name))
                  : nullptr;
  if (def == nullptr) {
    parserError(ctxt, ref->node, kErrRefNoDef, "Reference %s has no matching definition\n", name);
    return;
  }
  for (xmlRelaxNGDefinePtr cur = ref; cur != nullptr; cur = cur->nextHash) cur->content = def;
}

// Reference cycles that cross no element. The walk keeps its own stack so that deep grammars
// cannot exhaust the machine's.
int checkCycles(xmlRelaxNGParserCtxtPtr ctxt, xmlRelaxNGDefinePtr list) {
  struct Frame {
    xmlRelaxNGDefinePtr cur;
    int depth;
    xmlRelaxNGDefinePtr ref;  // the reference whose content this frame walks, marked done afterwards
  };
  Frame *stack = nullptr;
  int count = 0, capacity = 0;
  auto push = [&](xmlRelaxNGDefinePtr cur, int depth, xmlRelaxNGDefinePtr ref) {
    if (count == capacity) {
      int grown = capacity == 0 ? 32 : capacity * 2;
      auto *bigger = static_cast<Frame *>(xmlRealloc(stack, sizeof(Frame) * static_cast<size_t>(grown)));
      if (bigger == nullptr) return false;
      stack = bigger;
      capacity = grown;
    }
    stack[count++] = Frame{cur, depth, ref};
    return true;
  };
  int ret = 0;
  if (!push(list, 0, nullptr)) ret = -1;
  while (ret == 0 && count > 0) {
    Frame &top = stack[count - 1];
    // The sibling list is used up. Marking the reference done means later visits skip it, since no
    // walk has depth -2, and its content is walked only once.
    if (top.cur == nullptr) {
      if (top.ref != nullptr) top.ref->depth = -2;
      count--;
      continue;
    }
    xmlRelaxNGDefinePtr def = top.cur;
    int depth = top.depth;
    // The frame moves to the next sibling before anything is pushed, because push may move the
    // stack and leave top dangling.
    top.cur = def->next;
    if (def->type == kRef || def->type == kParentRef) {
      if (def->depth == -1) {
        def->depth = static_cast<short>(depth);
        if (!push(def->content, depth, def)) ret = -1;
      } else if (def->depth == depth) {
        parserError(ctxt, def->node, kErrRefCycle, "Detected a cycle in %s references\n", def->name);
        ret = -1;
      }
    } else if (def->type == kElement) {
      // Entering an element raises the depth for its content only; the siblings that follow keep
      // the depth of their own frame.
      if (!push(def->content, depth + 1, nullptr)) ret = -1;
    } else if (def->content != nullptr) {
      if (!push(def->content, depth, nullptr)) ret = -1;
    }
  }
  if (ret != 0 && count > 0 && capacity > 0 && stack == nullptr) parserMemoryError(ctxt, "checking cycles\n");
  xmlFree(stack);
  return ret;
}

}  // namespace

// Adds to nbErrors, which is how most parsing steps tell xmlRelaxNGParse that the schema must be
// refused, so callers may carry on after an error. A structured handler takes precedence and the
// plain one is used only without it. A null ctxt is accepted, but then nothing is counted.
void parserError(xmlRelaxNGParserCtxtPtr ctxt, xmlNodePtr node, int code, const char *msg, const xmlChar *s1,
                 const xmlChar *s2) {
  xmlStructuredErrorFunc serror = nullptr;
  xmlGenericErrorFunc channel = nullptr;
  void *data = nullptr;
  if (ctxt != nullptr) {
    if (ctxt->serror != nullptr) serror = ctxt->serror;
    else channel = ctxt->error;
    data = ctxt->userData;
    ctxt->nbErrors++;
  }
  const char *a = reinterpret_cast<const char *>(s1);
  const char *b = reinterpret_cast<const char *>(s2);
  __xmlRaiseError(serror, channel, data, nullptr, node, XML_FROM_RELAXNGP, code, XML_ERR_ERROR, nullptr, 0, a, b,
                  nullptr, 0, 0, msg, a, b);
}

// Counts like parserError, so running out of memory also refuses the schema even where a caller
// goes on. It can be called with a null ctxt while a context is still being built.
void parserMemoryError(xmlRelaxNGParserCtxtPtr ctxt, const char *extra) {
  xmlStructuredErrorFunc serror = nullptr;
  xmlGenericErrorFunc channel = nullptr;
  void *data = nullptr;
  if (ctxt != nullptr) {
    if (ctxt->serror != nullptr) serror = ctxt->serror;
    else channel = ctxt->error;
    data = ctxt->userData;
    ctxt->nbErrors++;
  }
  if (extra != nullptr)
    __xmlRaiseError(serror, channel, data, nullptr, nullptr, XML_FROM_RELAXNGP, kErrMemory, XML_ERR_FATAL, nullptr, 0,
                    extra, nullptr, nullptr, 0, 0, "Memory allocation failed : %s\n", extra);
  else
    __xmlRaiseError(serror, channel, data, nullptr, nullptr, XML_FROM_RELAXNGP, kErrMemory, XML_ERR_FATAL, nullptr, 0,
                    nullptr, nullptr, nullptr, 0, 0, "Memory allocation failed\n");
}

// Gives a zeroed definition that is already entered in the context's table. The table owns it, so
// callers never free a definition, not even when they give up halfway, and the links between
// definitions (content, next, nextHash) own nothing.
xmlRelaxNGDefinePtr newDefine(xmlRelaxNGParserCtxtPtr ctxt, xmlNodePtr node) {
  // Room goes 16, 32, 64, so the 17th definition doubles the table for the first time. It is made
  // before the record is allocated, which leaves no record without a slot to own it.
  if (ctxt->defNr == ctxt->defMax) {
    int grown = ctxt->defMax == 0 ? 16 : ctxt->defMax * 2;
    auto *table = static_cast<xmlRelaxNGDefinePtr *>(
        xmlRealloc(ctxt->defTab, sizeof(xmlRelaxNGDefinePtr) * static_cast<size_t>(grown)));
    if (table == nullptr) {
      parserMemoryError(ctxt, "allocating define\n");
      return nullptr;
    }
    ctxt->defTab = table;
    ctxt->defMax = grown;
  }
  auto *def = static_cast<xmlRelaxNGDefinePtr>(xmlMalloc(sizeof(xmlRelaxNGDefine)));
  if (def == nullptr) {
    parserMemoryError(ctxt, "allocating define\n");
    return nullptr;
  }
  memset(def, 0, sizeof(*def));
  ctxt->defTab[ctxt->defNr++] = def;
  def->node = node;
  // Not yet visited, as checkCycles reads it; the zero from memset would look like a visit at
  // depth 0.
  def->depth = -1;
  return def;
}

// Frees one record and what it alone holds. Content, next and nextHash are left alone because
// those definitions have their own slots in the table and are freed from there.
void freeDefine(xmlRelaxNGDefinePtr define) {
  if (define == nullptr) return;
  // In a value, attrs is not a list of definitions but the typed value made by its datatype
  // library, so only that library's freef can release it.
  if (define->type == kValue && define->attrs != nullptr) {
    xmlRelaxNGTypeLibrary *lib = static_cast<xmlRelaxNGTypeLibrary *>(define->data);
    if (lib != nullptr && lib->freef != nullptr) lib->freef(lib->data, define->attrs);
  }
  // What data points to depends on the type and, for a choice, on dflags: a hash table when marked
  // triable, a filter when marked filtered, a partition for an interleave. Code that changes
  // either field must keep it in step with data.
  if (define->type == kChoice && (define->dflags & kMarkTriable))
    xmlHashFree(static_cast<xmlHashTablePtr>(define->data), nullptr);
  if (define->type == kChoice && (define->dflags & kMarkFiltered))
    freeChoiceFilter(static_cast<xmlRelaxNGChoiceFilter *>(define->data));
  if (define->type == kInterleave) freePartition(static_cast<xmlRelaxNGPartition *>(define->data));
  if (define->contModel != nullptr) xmlRegFreeRegexp(static_cast<xmlRegexpPtr>(define->contModel));
  xmlFree(define->name);
  xmlFree(define->ns);
  xmlFree(define->value);
  xmlFree(define);
}

xmlRelaxNGGrammar *newGrammar(xmlRelaxNGParserCtxtPtr ctxt) {
  auto *grammar = static_cast<xmlRelaxNGGrammar *>(xmlMalloc(sizeof(xmlRelaxNGGrammar)));
  if (grammar == nullptr) {
    parserMemoryError(ctxt, nullptr);
    return nullptr;
  }
  memset(grammar, 0, sizeof(*grammar));
  return grammar;
}

// Walks siblings in a loop and recurses only into nested grammars. The hash tables are freed
// without a deallocator because their entries belong to the definition table.
void freeGrammar(xmlRelaxNGGrammar *grammar) {
  while (grammar != nullptr) {
    xmlRelaxNGGrammar *next = grammar->next;
    freeGrammar(grammar->children);
    xmlHashFree(grammar->refs, nullptr);
    xmlHashFree(grammar->defs, nullptr);
    xmlFree(grammar);
    grammar = next;
  }
}

// Files an interleave under a generated key, interleave0, interleave1 and so on. The counter
// belongs to the context, so keys stay distinct across all its grammars. On failure the definition
// is still owned by the definition table.
int registerInterleave(xmlRelaxNGParserCtxtPtr ctxt, xmlRelaxNGDefinePtr def, int addCode, int createCode) {
  if (ctxt->interleaves == nullptr) {
    ctxt->interleaves = xmlHashCreate(10);
    if (ctxt->interleaves == nullptr) {
      parserError(ctxt, def->node, createCode, "Failed to create interleaves hash table\n");
      return -1;
    }
  }
  char key[32];
  snprintf(key, sizeof(key), "interleave%d", ctxt->nbInterleaves++);
  if (xmlHashAddEntry(ctxt->interleaves, X(key), def) < 0) {
    parserError(ctxt, def->node, addCode, "Failed to add %s to hash table\n", X(key));
    return -1;
  }
  return 0;
}

// Declared ahead because parseInclude calls it for the included grammar, while it calls
// parseInclude itself.
int parseGrammarContent(xmlRelaxNGParserCtxtPtr ctxt, xmlNodePtr nodes);

namespace {

// Takes the children of a start element, or the root itself when parseDocument meets a schema that
// is a bare pattern. A second child is an error, reported after the first has been recorded.
int parseStart(xmlRelaxNGParserCtxtPtr ctxt, xmlNodePtr nodes) {
  if (nodes == nullptr) {
    parserError(ctxt, nodes, kErrStartEmpty, "start has no children\n");
    return -1;
  }
  xmlRelaxNGDefinePtr def = nullptr;
  if (isRng(nodes, "empty")) {
    def = newDefine(ctxt, nodes);
    if (def == nullptr) return -1;
    def->type = kEmpty;
    if (nodes->children != nullptr) parserError(ctxt, nodes, kErrEmptyNotEmpty, "element empty is not empty\n");
  } else if (isRng(nodes, "notAllowed")) {
    def = newDefine(ctxt, nodes);
    if (def == nullptr) return -1;
    def->type = kNotAllowed;
    if (nodes->children != nullptr)
      parserError(ctxt, nodes, kErrNotAllowedNotEmpty, "element notAllowed is not empty\n");
  } else {
    def = parsePatterns(ctxt, nodes, true);
  }
  // Appended at the end, so the starts keep document order. More than one entry here is what makes
  // parseGrammar call combineStarts.
  if (def != nullptr && ctxt->grammar != nullptr) {
    if (ctxt->grammar->start == nullptr) {
      ctxt->grammar->start = def;
    } else {
      xmlRelaxNGDefinePtr last = ctxt->grammar->start;
      while (last->next != nullptr) last = last->next;
      last->next = def;
    }
  }
  if (nodes->next != nullptr) {
    parserError(ctxt, nodes, kErrStartContent, "start more than one children\n");
    return -1;
  }
  return 0;
}

// Needs ctxt->grammar to be set, as parseGrammar does. A missing name returns 0, but parserError
// has counted it, so the schema is refused all the same.
int parseDefine(xmlRelaxNGParserCtxtPtr ctxt, xmlNodePtr node) {
  xmlChar *name = xmlGetProp(node, X("name"));
  if (name == nullptr) {
    parserError(ctxt, node, kErrDefineNameMissing, "define has no name\n");
    return 0;
  }
  stripName(name);
  if (xmlValidateNCName(name, 0) != 0)
    parserError(ctxt, node, kErrInvalidDefineName, "define name '%s' is not an NCName\n", name);
  xmlRelaxNGDefinePtr def = newDefine(ctxt, node);
  if (def == nullptr) {
    xmlFree(name);
    return -1;
  }
  def->type = kDefine;
  // From here the definition owns the name, which is why the error returns below do not free it.
  def->name = name;
  if (node->children == nullptr) parserError(ctxt, node, kErrDefineEmpty, "define has no children\n");
  else def->content = parsePatterns(ctxt, node->children, false);
  xmlRelaxNGGrammar *grammar = ctxt->grammar;
  if (grammar->defs == nullptr) {
    grammar->defs = xmlHashCreate(10);
    if (grammar->defs == nullptr) {
      parserError(ctxt, node, kErrDefineCreate, "Could not create definition hash\n");
      return -1;
    }
  }
  // Adding fails when the name is already there, which is normal: the new definition goes to the
  // end of the nextHash chain for combineDefines to merge. If the lookup then finds nothing, the
  // failure was not a duplicate and is reported.
  if (xmlHashAddEntry(grammar->defs, name, def) < 0) {
    auto *prev = static_cast<xmlRelaxNGDefinePtr>(xmlHashLookup(grammar->defs, name));
    if (prev == nullptr) {
      parserError(ctxt, node, kErrDefineCreate, "Internal error on define aggregation of %s\n", name);
      return -1;
    }
    while (prev->nextHash != nullptr) prev = prev->nextHash;
    prev->nextHash = def;
  }
  return 0;
}

// Works from the document that preparation left in the node's schemaInfo. The included grammar's
// children and then the include's own children are parsed into the current grammar, not a nested
// one, so their definitions share one table of names. The second part is parsed even if the first
// failed, so errors in both are reported.
int parseInclude(xmlRelaxNGParserCtxtPtr ctxt, xmlNodePtr node) {
  auto *inc = static_cast<xmlRelaxNGInclude *>(node->schemaInfo);
  if (inc == nullptr) {
    parserError(ctxt, node, kErrIncludeEmpty, "Include node has no data\n");
    return -1;
  }
  xmlNodePtr root = xmlDocGetRootElement(inc->doc);
  if (root == nullptr) {
    parserError(ctxt, node, kErrEmptyConstruct, "Include document is empty\n");
    return -1;
  }
  if (!xmlStrEqual(root->name, X("grammar"))) {
    parserError(ctxt, node, kErrGrammarMissing, "Include document root is not a grammar\n");
    return -1;
  }
  int ret = 0;
  if (root->children != nullptr && parseGrammarContent(ctxt, root->children) != 0) ret = -1;
  if (node->children != nullptr && parseGrammarContent(ctxt, node->children) != 0) ret = -1;
  return ret;
}

}  // namespace

int parseGrammarContent(xmlRelaxNGParserCtxtPtr ctxt, xmlNodePtr nodes) {
  if (nodes == nullptr) {
    parserError(ctxt, nodes, kErrGrammarEmpty, "grammar has no children\n");
    return -1;
  }
  int ret = 0;
  // Goes on after a bad child, so one run reports the errors of the whole grammar.
  for (xmlNodePtr cur = nodes; cur != nullptr; cur = cur->next) {
    int r = 0;
    if (isRng(cur, "start")) {
      if (cur->children == nullptr) {
        parserError(ctxt, cur, kErrStartEmpty, "start has no children\n");
        r = -1;
      } else {
        r = parseStart(ctxt, cur->children);
      }
    } else if (isRng(cur, "define")) {
      r = parseDefine(ctxt, cur);
    } else if (isRng(cur, "include")) {
      r = parseInclude(ctxt, cur);
    } else {
      parserError(ctxt, cur, kErrGrammarContent, "grammar has unexpected child %s\n", cur->name);
      r = -1;
    }
    if (r != 0) ret = -1;
  }
  return ret;
}

// Parses a grammar and restores the enclosing one as current before returning. It can return a
// grammar that has errors; callers learn of these from nbErrors. Null means only that the record
// could not be allocated.
xmlRelaxNGGrammar *parseGrammar(xmlRelaxNGParserCtxtPtr ctxt, xmlNodePtr nodes) {
  xmlRelaxNGGrammar *grammar = newGrammar(ctxt);
  if (grammar == nullptr) return nullptr;
  xmlRelaxNGGrammar *old = ctxt->grammar;
  grammar->parent = old;
  // Linked under its parent before its content is parsed, so it is freed along with the parent
  // whatever happens next.
  if (old != nullptr) {
    if (old->children == nullptr) {
      old->children = grammar;
    } else {
      xmlRelaxNGGrammar *last = old->children;
      while (last->next != nullptr) last = last->next;
      last->next = grammar;
    }
  }
  ctxt->grammar = grammar;
  parseGrammarContent(ctxt, nodes);
  if (grammar->start == nullptr) {
    parserError(ctxt, nodes, kErrGrammarNoStart, "Element <grammar> has no <start>\n");
  } else if (grammar->start->next != nullptr) {
    combineStarts(ctxt, grammar);
  }
  // Done after all the content is read, so a reference may come before its definition and
  // definitions of one name may be spread over includes.
  ScanData scan{ctxt, grammar};
  if (grammar->defs != nullptr) xmlHashScan(grammar->defs, combineDefines, &scan);
  if (grammar->refs != nullptr) xmlHashScan(grammar->refs, bindReferences, &scan);
  ctxt->grammar = old;
  return grammar;
}

// Builds the schema record around a root element. It returns null only when memory runs out;
// faults in the schema itself show in nbErrors.
xmlRelaxNGPtr parseDocument(xmlRelaxNGParserCtxtPtr ctxt, xmlNodePtr root) {
  auto *schema = static_cast<xmlRelaxNGPtr>(xmlMalloc(sizeof(xmlRelaxNG)));
  if (schema == nullptr) {
    parserMemoryError(ctxt, nullptr);
    return nullptr;
  }
  memset(schema, 0, sizeof(*schema));
  xmlRelaxNGGrammar *old = ctxt->grammar;
  if (isRng(root, "grammar")) {
    schema->topgrammar = parseGrammar(ctxt, root->children);
  } else {
    // A root that is not a grammar is a single pattern, so a grammar is made around it with that
    // pattern as its start, and later steps have only one form to handle.
    xmlRelaxNGGrammar *grammar = newGrammar(ctxt);
    if (grammar == nullptr) {
      xmlFree(schema);
      return nullptr;
    }
    schema->topgrammar = grammar;
    grammar->parent = old;
    if (old != nullptr) {
      if (old->children == nullptr) {
        old->children = grammar;
      } else {
        xmlRelaxNGGrammar *last = old->children;
        while (last->next != nullptr) last = last->next;
        last->next = grammar;
      }
    }
    ctxt->grammar = grammar;
    parseStart(ctxt, root);
  }
  ctxt->grammar = old;
  if (schema->topgrammar != nullptr && schema->topgrammar->start != nullptr) {
    // The result is not needed here: a cycle has been reported through parserError and so counted.
    checkCycles(ctxt, schema->topgrammar->start);
    // An externalRef's document is simplified and checked as part of the grammar that uses it.
    if (!(ctxt->flags & kInExternalRef)) simplifyAndCheck(ctxt, schema->topgrammar);
  }
  return schema;
}

}  // namespace quorle::relaxng

using namespace quorle::relaxng;

extern "C" {

// Keeps a copy of the URL; nothing is loaded until xmlRelaxNGParse.
xmlRelaxNGParserCtxtPtr xmlRelaxNGNewParserCtxt(const char *URL) {
  if (URL == nullptr) return nullptr;
  xmlRelaxNGParserCtxtPtr ctxt = newContext();
  if (ctxt == nullptr) return nullptr;
  ctxt->URL = xmlStrdup(X(URL));
  if (ctxt->URL == nullptr) {
    parserMemoryError(nullptr, "building parser\n");
    xmlFree(ctxt);
    return nullptr;
  }
  ctxt->error = xmlGenericError;
  ctxt->userData = xmlGenericErrorContext;
  return ctxt;
}

// Keeps the caller's pointer, not a copy, so the buffer must stay valid and unchanged until
// xmlRelaxNGParse has read it.
xmlRelaxNGParserCtxtPtr xmlRelaxNGNewMemParserCtxt(const char *buffer, int size) {
  if (buffer == nullptr || size <= 0) return nullptr;
  xmlRelaxNGParserCtxtPtr ctxt = newContext();
  if (ctxt == nullptr) return nullptr;
  ctxt->buffer = buffer;
  ctxt->size = size;
  ctxt->error = xmlGenericError;
  ctxt->userData = xmlGenericErrorContext;
  return ctxt;
}

// Works on a deep copy owned by the context, so the caller keeps its own document and may free it
// at any time.
xmlRelaxNGParserCtxtPtr xmlRelaxNGNewDocParserCtxt(xmlDocPtr doc) {
  if (doc == nullptr) return nullptr;
  xmlDocPtr copy = xmlCopyDoc(doc, 1);
  if (copy == nullptr) return nullptr;
  xmlRelaxNGParserCtxtPtr ctxt = newContext();
  if (ctxt == nullptr) {
    xmlFreeDoc(copy);
    return nullptr;
  }
  ctxt->document = copy;
  ctxt->freedoc = 1;
  ctxt->userData = xmlGenericErrorContext;
  return ctxt;
}

// Flags are only added, never cleared. With a known and an unknown flag together, the known one is
// still stored and the result is -1.
int xmlRelaxParserSetFlag(xmlRelaxNGParserCtxtPtr ctxt, int flags) {
  if (ctxt == nullptr) return -1;
  ctxt->crng |= flags & (XML_RELAXNGP_FREE_DOC | XML_RELAXNGP_CRNG);
  return (flags & ~(XML_RELAXNGP_FREE_DOC | XML_RELAXNGP_CRNG)) == 0 ? 0 : -1;
}

// Frees what the context still holds. After a successful parse the documents, includes and
// definitions have moved to the schema and their fields are null or zero, so the schema outlives
// the context.
void xmlRelaxNGFreeParserCtxt(xmlRelaxNGParserCtxtPtr ctxt) {
  if (ctxt == nullptr) return;
  xmlFree(ctxt->URL);
  xmlHashFree(ctxt->interleaves, nullptr);
  freeDocuments(ctxt->documents);
  freeIncludes(ctxt->includes);
  for (int i = 0; i < ctxt->defNr; i++) freeDefine(ctxt->defTab[i]);
  xmlFree(ctxt->defTab);
  if (ctxt->document != nullptr && ctxt->freedoc) xmlFreeDoc(ctxt->document);
  xmlFree(ctxt);
}

// Plain and structured handlers exclude each other: setting one kind clears the other, and both
// share userData.
void xmlRelaxNGSetParserErrors(xmlRelaxNGParserCtxtPtr ctxt, xmlRelaxNGValidityErrorFunc err,
                               xmlRelaxNGValidityWarningFunc warn, void *ctx) {
  if (ctxt == nullptr) return;
  ctxt->error = err;
  ctxt->warning = warn;
  ctxt->serror = nullptr;
  ctxt->userData = ctx;
}

int xmlRelaxNGGetParserErrors(xmlRelaxNGParserCtxtPtr ctxt, xmlRelaxNGValidityErrorFunc *err,
                              xmlRelaxNGValidityWarningFunc *warn, void **ctx) {
  if (ctxt == nullptr) return -1;
  if (err != nullptr) *err = ctxt->error;
  if (warn != nullptr) *warn = ctxt->warning;
  if (ctx != nullptr) *ctx = ctxt->userData;
  return 0;
}

void xmlRelaxNGSetParserStructuredErrors(xmlRelaxNGParserCtxtPtr ctxt, xmlStructuredErrorFunc serror, void *ctx) {
  if (ctxt == nullptr) return;
  ctxt->serror = serror;
  ctxt->error = nullptr;
  ctxt->warning = nullptr;
  ctxt->userData = ctx;
}

// Returns a schema only if no step counted an error. Sources are tried in the order URL, buffer,
// document, and a context holding none is an error. On each failure after loading, the document is
// freed and ctxt->document cleared, or xmlRelaxNGFreeParserCtxt would free it a second time.
xmlRelaxNGPtr xmlRelaxNGParse(xmlRelaxNGParserCtxtPtr ctxt) {
  xmlRelaxNGInitTypes();
  if (ctxt == nullptr) return nullptr;
  xmlDocPtr doc = nullptr;
  if (ctxt->URL != nullptr) {
    doc = xmlReadFile(reinterpret_cast<const char *>(ctxt->URL), nullptr, 0);
    if (doc == nullptr) {
      parserError(ctxt, nullptr, kErrParseError, "xmlRelaxNGParse: could not load %s\n", ctxt->URL);
      return nullptr;
    }
  } else if (ctxt->buffer != nullptr) {
    doc = xmlReadMemory(ctxt->buffer, ctxt->size, nullptr, nullptr, 0);
    if (doc == nullptr) {
      parserError(ctxt, nullptr, kErrParseError, "xmlRelaxNGParse: could not parse schemas\n");
      return nullptr;
    }
    // Text from memory has no address, so it gets a fixed name that messages and dumps can show.
    xmlFree(const_cast<xmlChar *>(doc->url));
    doc->url = xmlStrdup(X("in_memory_buffer"));
    ctxt->URL = xmlStrdup(X("in_memory_buffer"));
  } else if (ctxt->document != nullptr) {
    doc = ctxt->document;
  } else {
    parserError(ctxt, nullptr, kErrEmptyConstruct, "xmlRelaxNGParse: nothing to parse\n");
    return nullptr;
  }
  ctxt->document = doc;
  // From here the context owns the document until the schema takes it.
  ctxt->freedoc = 1;
  if (prepareDocument(ctxt, doc) == nullptr) {
    xmlFreeDoc(doc);
    ctxt->document = nullptr;
    return nullptr;
  }
  xmlNodePtr root = xmlDocGetRootElement(doc);
  if (root == nullptr) {
    parserError(ctxt, nullptr, kErrEmptyConstruct, "xmlRelaxNGParse: %s is empty\n",
                ctxt->URL != nullptr ? ctxt->URL : X("schemas"));
    xmlFreeDoc(doc);
    ctxt->document = nullptr;
    return nullptr;
  }
  xmlRelaxNGPtr schema = parseDocument(ctxt, root);
  if (schema == nullptr) {
    xmlFreeDoc(doc);
    ctxt->document = nullptr;
    return nullptr;
  }
  // Measured only when nothing is wrong so far, since the count follows references and a cyclic
  // grammar must not reach it. The result can be ignored because a grammar above the bound is
  // reported and counted, and the test below refuses it.
  if (ctxt->nbErrors == 0 && schema->topgrammar != nullptr) grammarWithinBound(ctxt, schema->topgrammar->start);
  checkInterleaves(ctxt);
  // The single gate for all steps above. The schema does not hold the document or the definition
  // table yet, so xmlRelaxNGFree releases only its grammars; the document is freed here and the
  // definitions stay with the context.
  if (ctxt->nbErrors > 0) {
    xmlRelaxNGFree(schema);
    xmlFreeDoc(doc);
    ctxt->document = nullptr;
    return nullptr;
  }
  xmlRelaxNGGrammar *top = schema->topgrammar;
  // Puts the start pattern under a kStart record, made without a node since it matches nothing in
  // the document. The test on type keeps a start from being wrapped twice.
  if (top != nullptr && top->start != nullptr && top->start->type != kStart) {
    xmlRelaxNGDefinePtr wrapper = newDefine(ctxt, nullptr);
    if (wrapper == nullptr) {
      xmlRelaxNGFree(schema);
      xmlFreeDoc(doc);
      ctxt->document = nullptr;
      return nullptr;
    }
    wrapper->type = kStart;
    wrapper->content = top->start;
    top->start = wrapper;
  }
  if (top != nullptr && top->start != nullptr) compileContentModels(ctxt, top->start);
  linkReferences(ctxt);
  // Ownership passes from here to the end of the function. Each pointer given to the schema is
  // cleared in the context, because both free functions would otherwise release it. The interleave
  // table stays behind and is freed with the context, without its entries.
  schema->doc = doc;
  ctxt->document = nullptr;
  schema->documents = ctxt->documents;
  ctxt->documents = nullptr;
  schema->includes = ctxt->includes;
  ctxt->includes = nullptr;
  schema->defNr = ctxt->defNr;
  schema->defTab = ctxt->defTab;
  // Count and capacity are reset along with the table; a defMax left above 0 would let newDefine
  // write through the null table.
  ctxt->defNr = 0;
  ctxt->defMax = 0;
  ctxt->defTab = nullptr;
  schema->idref = ctxt->idref;
  return schema;
}

// The documents can go before the definitions, although these point into them, because freeDefine
// never follows a definition's node. It also accepts a schema that was only partly filled, whose
// remaining fields are zero.
void xmlRelaxNGFree(xmlRelaxNGPtr schema) {
  if (schema == nullptr) return;
  freeGrammar(schema->topgrammar);
  if (schema->doc != nullptr) xmlFreeDoc(schema->doc);
  freeDocuments(schema->documents);
  freeIncludes(schema->includes);
  for (int i = 0; i < schema->defNr; i++) freeDefine(schema->defTab[i]);
  xmlFree(schema->defTab);
  xmlFree(schema);
}

}  // extern "C"
