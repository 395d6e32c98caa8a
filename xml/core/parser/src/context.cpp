// The parser context: creation, reset and release, the input, node, name and space stacks, and the
// record of node positions.
#include <string.h>

#include "dtd_internal.h"
#include "parser_internal.h"
#include "quorle/catalog.h"

using namespace quorle::parser;

namespace {

// Creates, resets and frees the parser context and runs its stacks. xmlNewParserCtxt zeroes the
// memory before xmlInitParserCtxt fills it; xmlCtxtReset clears what a parse left but keeps the
// stacks, dictionary and handler for another run, while xmlFreeParserCtxt releases them too. A
// push stores at the count, doubling the array when it is full, and points the matching field
// (input, node, name or space) at the new top; a pop moves that field back to the entry below.
// Node positions sit in an array sorted by node address, so they can be found by halving.
template <typename T> bool grow_stack(T **stack, int *capacity) {
  // Doubling works only from a capacity above zero, which xmlInitParserCtxt sets up. The 64-bit
  // product cannot wrap before the limit test: with 8-byte items, 134217728 slots would become
  // 268435456, one over the limit, and is refused.
  int64_t bigger = static_cast<int64_t>(*capacity) * 2;
  if (bigger > INT32_MAX / static_cast<int64_t>(sizeof(T))) return false;
  auto *tmp = static_cast<T *>(xmlRealloc(*stack, static_cast<size_t>(bigger) * sizeof(T)));
  // The old array and its capacity are still valid here, so the caller can report the error and go
  // on to free the context normally.
  if (tmp == nullptr) return false;
  *stack = tmp;
  *capacity = static_cast<int>(bigger);
  return true;
}

// The slots are not initialised; the counts decide which ones may be read.
template <typename T> T *new_stack(int slots) {
  return static_cast<T *>(xmlMalloc(static_cast<size_t>(slots) * sizeof(T)));
}

// Has the shape xmlHashFree expects of a deallocator; the entry's name is not needed.
void free_attr_default(void *payload, xmlChar *) { xmlFree(payload); }

// A string held by the dictionary is not the context's to free, so ownership is asked first. This
// needs the dictionary to be still alive.
void free_owned(xmlParserCtxt *ctxt, const xmlChar *s) {
  if (s != nullptr && (ctxt->dict == nullptr || !xmlDictOwns(ctxt->dict, s))) xmlFree(const_cast<xmlChar *>(s));
}

// Frees only the node and attribute structs on the two lists, reading each next pointer before its
// holder goes.
void free_caches(xmlParserCtxt *ctxt) {
  for (xmlNodePtr n = ctxt->freeElems; n != nullptr;) {
    xmlNodePtr next = n->next;
    xmlFree(n);
    n = next;
  }
  for (xmlAttrPtr a = ctxt->freeAttrs; a != nullptr;) {
    xmlAttrPtr next = a->next;
    xmlFree(a);
    a = next;
  }
  ctxt->freeElems = nullptr;
  ctxt->freeAttrs = nullptr;
  ctxt->freeElemsCount = ctxt->freeAttrsCount = 0;
}

}  // namespace

namespace quorle::parser {

// Compares addresses, not contents: a private copy of the default handler counts as the context's
// own and gets freed.
bool is_shared_default_handler(const xmlSAXHandler *sax) {
  return reinterpret_cast<const void *>(sax) == reinterpret_cast<const void *>(__xmlDefaultSAXHandler());
}

// Callers pass the count before their push, so with a limit of 256 a push at 256 entries still
// passes and one at 257 fails. Failure also ends the parse through the state, which the content
// loop tests.
bool depth_exceeded(xmlParserCtxt *ctxt, int count) {
  int limit = (ctxt->options & XML_PARSE_HUGE) ? HUGE_MAX_DEPTH : xmlParserMaxDepth;
  if (count <= limit) return false;
  fatal_msg_int(ctxt, XML_ERR_INTERNAL_ERROR,
                (ctxt->options & XML_PARSE_HUGE) ? "Excessive depth in document: %d\n"
                                                 : "Excessive depth in document: %d use XML_PARSE_HUGE option\n",
                limit);
  ctxt->state = XML_PARSER_END;
  return true;
}

}  // namespace quorle::parser

extern "C" {

// One setting for the whole process, read afresh at each check and ignored by contexts with
// XML_PARSE_HUGE.
int xmlParserMaxDepth = XML_DEFAULT_MAX_DEPTH;

// Reads the old pointers to decide what to allocate, so the memory must be zeroed or hold an
// earlier context. On failure it returns -1 with the context partly built, and the caller must
// free it.
int xmlInitParserCtxt(xmlParserCtxtPtr ctxt) {
  if (ctxt == nullptr) {
    err_internal(nullptr, "Got NULL parser context\n", nullptr);
    return -1;
  }
  xmlDefaultSAXHandlerInit();
  if (ctxt->dict == nullptr) ctxt->dict = xmlDictCreate();
  if (ctxt->dict == nullptr) goto fail;
  // A handler already in place is kept as it is.
  if (ctxt->saxHandler == nullptr) {
    ctxt->saxHandler = static_cast<xmlSAXHandler *>(xmlMalloc(sizeof(xmlSAXHandler)));
    if (ctxt->saxHandler == nullptr) goto fail;
    memset(ctxt->saxHandler, 0, sizeof(xmlSAXHandler));
    xmlSAXVersion(ctxt->saxHandler, 2);
  }
  ctxt->attrArray = nullptr;
  ctxt->attrArrayMax = 0;
  if (ctxt->inputStack == nullptr) {
    ctxt->inputStack = new_stack<xmlParserInputPtr>(INPUT_STACK_START);
    if (ctxt->inputStack == nullptr) goto fail;
    // Capacity is set only after the allocation succeeded, so it never promises slots that are not
    // there.
    ctxt->inputCapacity = INPUT_STACK_START;
  }
  while (ctxt->inputCount > 0) xmlFreeInputStream(inputPop(ctxt));
  ctxt->input = nullptr;
  ctxt->version = nullptr;
  ctxt->encoding = nullptr;
  ctxt->standalone = -1;
  ctxt->hasExternalSubset = ctxt->hasPEReferences = ctxt->htmlMode = ctxt->externalInput = 0;
  ctxt->state = XML_PARSER_START;
  if (ctxt->nodeStack == nullptr) {
    ctxt->nodeStack = new_stack<xmlNodePtr>(STACK_START);
    if (ctxt->nodeStack == nullptr) goto fail;
    ctxt->nodeCapacity = STACK_START;
  }
  ctxt->nodeCount = 0;
  ctxt->node = nullptr;
  if (ctxt->nameStack == nullptr) {
    ctxt->nameStack = new_stack<const xmlChar *>(STACK_START);
    if (ctxt->nameStack == nullptr) goto fail;
    ctxt->nameCapacity = STACK_START;
  }
  ctxt->nameCount = 0;
  ctxt->name = nullptr;
  if (ctxt->spaceStack == nullptr) {
    ctxt->spaceStack = new_stack<int>(STACK_START);
    if (ctxt->spaceStack == nullptr) goto fail;
    ctxt->spaceCapacity = STACK_START;
  }
  // One entry is present from the start, so ctxt->space points at a readable slot before the first
  // element; -1 means no xml:space value.
  ctxt->spaceCount = 1;
  ctxt->spaceStack[0] = -1;
  ctxt->space = &ctxt->spaceStack[0];
  // The SAX callbacks get the context itself as their user data unless this is changed later.
  ctxt->userData = ctxt;
  ctxt->document = nullptr;
  ctxt->wellFormed = 1;
  ctxt->nsWellFormed = 1;
  ctxt->valid = 1;
  // From here the process-wide defaults are copied in. Where an option bit exists it is set as
  // well, so that the options word agrees with the field.
  ctxt->loadSubset = *__xmlLoadExtDtdDefaultValue();
  if (ctxt->loadSubset) ctxt->options |= XML_PARSE_LOAD_DTD;
  ctxt->validate = *__xmlDoValidityCheckingDefaultValue();
  ctxt->pedantic = *__xmlPedanticParserDefaultValue();
  if (ctxt->pedantic) ctxt->options |= XML_PARSE_PEDANTIC;
  ctxt->lineNumbers = *__xmlLineNumbersDefaultValue();
  ctxt->keepBlanks = *__xmlKeepBlanksDefaultValue();
  if (ctxt->keepBlanks == 0) {
    // report_text looks for ignorable blanks only when this callback differs from characters, so
    // dropping blanks depends on a callback of its own.
    ctxt->saxHandler->ignorableWhitespace = xmlSAX2IgnorableWhitespace;
    ctxt->options |= XML_PARSE_DROP_BLANKS;
  }
  ctxt->validCtxt.userData = ctxt;
  ctxt->validCtxt.errorCallback = xmlParserValidityError;
  ctxt->validCtxt.warningCallback = xmlParserValidityWarning;
  if (ctxt->validate) {
    // With warnings turned off, validation warnings have no callback to go to.
    if (*__xmlGetWarningsDefaultValue() == 0) ctxt->validCtxt.warningCallback = nullptr;
    ctxt->validCtxt.nodeCapacity = 0;
    ctxt->options |= XML_PARSE_VALIDATE;
  }
  ctxt->replaceEntities = *__xmlSubstituteEntitiesDefaultValue();
  if (ctxt->replaceEntities) ctxt->options |= XML_PARSE_SUBST_ENTITIES;
  ctxt->validCtxt.parserMarker = XML_CTXT_FINISH_DTD_0;
  ctxt->recordInfo = 0;
  ctxt->charset = CHAR_ENC_UTF8;
  ctxt->catalogs = nullptr;
  ctxt->depth = 0;
  xmlInitNodeInfoSeq(&ctxt->nodeInfoSeq);
  return 0;
fail:
  xmlErrMemory(nullptr, "cannot initialize parser context\n");
  return -1;
}

xmlParserCtxtPtr xmlNewParserCtxt(void) {
  auto *ctxt = static_cast<xmlParserCtxt *>(xmlMalloc(sizeof(xmlParserCtxt)));
  if (ctxt == nullptr) {
    xmlErrMemory(nullptr, "cannot allocate parser context\n");
    return nullptr;
  }
  // Needed before xmlInitParserCtxt, which takes any non-null pointer for an existing allocation.
  memset(ctxt, 0, sizeof(xmlParserCtxt));
  if (xmlInitParserCtxt(ctxt) < 0) {
    // The zeroed fields let the normal release cope with a context that was only partly set up.
    xmlFreeParserCtxt(ctxt);
    return nullptr;
  }
  return ctxt;
}

// Does not free ctxt->document: the caller must take that pointer out before this call and free
// the tree itself.
void xmlFreeParserCtxt(xmlParserCtxtPtr ctxt) {
  if (ctxt == nullptr) return;
  while (ctxt->inputCount > 0) xmlFreeInputStream(inputPop(ctxt));
  xmlFree(ctxt->spaceStack);
  xmlFree(ctxt->nameStack);
  xmlFree(ctxt->nodeStack);
  xmlFree(ctxt->inputStack);
  xmlFree(const_cast<xmlChar *>(ctxt->version));
  xmlFree(const_cast<xmlChar *>(ctxt->encoding));
  xmlFree(ctxt->extSubsetSystemId);
  xmlFree(ctxt->extSubsetPublicId);
  // The shared default handler serves other contexts as well, so only a private one is freed.
  if (ctxt->saxHandler != nullptr && !is_shared_default_handler(ctxt->saxHandler)) xmlFree(ctxt->saxHandler);
  xmlFree(ctxt->directory);
  quorle::dtd::drop_push_states(&ctxt->validCtxt);
  xmlFree(ctxt->validCtxt.stateStack);
  xmlFree(ctxt->validCtxt.nodeStack);
  xmlFree(ctxt->attrArray);
  if (ctxt->dict != nullptr) xmlDictFree(ctxt->dict);
  ns_release(ctxt);
  xmlFree(ctxt->pushStack);
  xmlFree(ctxt->attrAllocated);
  // The values in attrDefaults are allocations and go with their table; attrTypes is freed without
  // a deallocator because its values own nothing.
  if (ctxt->attrDefaults != nullptr) xmlHashFree(ctxt->attrDefaults, free_attr_default);
  if (ctxt->attrTypes != nullptr) xmlHashFree(ctxt->attrTypes, nullptr);
  free_caches(ctxt);
  xmlResetError(&ctxt->lastError);
  xmlFree(ctxt->nodeInfoSeq.entries);
  if (ctxt->catalogs != nullptr) xmlCatalogFreeLocal(ctxt->catalogs);
  xmlFree(ctxt);
}

// Unlike xmlFreeParserCtxt this also frees the document, so a caller who wants to keep the tree
// must first take it and set ctxt->document to null. The options, dictionary, SAX handler and
// stack arrays stay for the next parse.
void xmlCtxtReset(xmlParserCtxtPtr ctxt) {
  if (ctxt == nullptr) return;
  while (ctxt->inputCount > 0) xmlFreeInputStream(inputPop(ctxt));
  ctxt->inputCount = 0;
  ctxt->input = nullptr;
  // The count is 0 here, not 1 as after xmlInitParserCtxt. element_start tests for that and pushes
  // -1, and space still points at a valid slot.
  ctxt->spaceCount = 0;
  if (ctxt->spaceStack != nullptr) {
    ctxt->spaceStack[0] = -1;
    ctxt->space = &ctxt->spaceStack[0];
  } else {
    ctxt->space = nullptr;
  }
  ctxt->nodeCount = 0;
  ctxt->node = nullptr;
  ctxt->nameCount = 0;
  ctxt->name = nullptr;
  // Drops every namespace binding still in force.
  ns_pop(ctxt, ctxt->nsCount);
  // These strings may come from the dictionary, which outlives the reset, hence free_owned.
  free_owned(ctxt, ctxt->version);
  ctxt->version = nullptr;
  free_owned(ctxt, ctxt->encoding);
  ctxt->encoding = nullptr;
  xmlFree(ctxt->directory);
  ctxt->directory = nullptr;
  free_owned(ctxt, ctxt->extSubsetSystemId);
  ctxt->extSubsetSystemId = nullptr;
  free_owned(ctxt, ctxt->extSubsetPublicId);
  ctxt->extSubsetPublicId = nullptr;
  // Only forgotten, not freed.
  ctxt->intSubsetName = nullptr;
  if (ctxt->document != nullptr) xmlFreeDoc(ctxt->document);
  ctxt->document = nullptr;
  quorle::dtd::drop_push_states(&ctxt->validCtxt);
  ctxt->standalone = -1;
  ctxt->hasExternalSubset = ctxt->hasPEReferences = ctxt->htmlMode = ctxt->externalInput = 0;
  ctxt->state = XML_PARSER_START;
  ctxt->token = 0;
  ctxt->wellFormed = ctxt->nsWellFormed = ctxt->valid = 1;
  ctxt->disableSax = 0;
  ctxt->recordInfo = ctxt->charCount = ctxt->checkIndex = ctxt->inSubset = ctxt->errorCode = ctxt->depth = 0;
  ctxt->charset = CHAR_ENC_UTF8;
  ctxt->entityCount = ctxt->entitySize = 0;
  xmlClearNodeInfoSeq(&ctxt->nodeInfoSeq);
  if (ctxt->attrDefaults != nullptr) xmlHashFree(ctxt->attrDefaults, free_attr_default);
  // Set to null so that a later reset or release does not free the table twice.
  ctxt->attrDefaults = nullptr;
  if (ctxt->attrTypes != nullptr) xmlHashFree(ctxt->attrTypes, nullptr);
  ctxt->attrTypes = nullptr;
  if (ctxt->catalogs != nullptr) xmlCatalogFreeLocal(ctxt->catalogs);
  ctxt->catalogs = nullptr;
  ctxt->progressive = 0;
  if (ctxt->lastError.code != XML_ERR_OK) xmlResetError(&ctxt->lastError);
}

void xmlClearParserCtxt(xmlParserCtxtPtr ctxt) {
  if (ctxt == nullptr) return;
  xmlClearNodeInfoSeq(&ctxt->nodeInfoSeq);
  xmlCtxtReset(ctxt);
}

// Takes ownership of value: if the stack cannot grow, the input is freed here and must not be used
// again. Returns the index of the new entry, so 0 is a success and -1 a failure.
int inputPush(xmlParserCtxtPtr ctxt, xmlParserInputPtr value) {
  if (ctxt == nullptr || value == nullptr) return -1;
  if (ctxt->inputCount >= ctxt->inputCapacity && !grow_stack(&ctxt->inputStack, &ctxt->inputCapacity)) {
    xmlFreeInputStream(value);
    xmlErrMemory(ctxt, nullptr);
    return -1;
  }
  ctxt->inputStack[ctxt->inputCount] = value;
  ctxt->input = value;
  return ctxt->inputCount++;
}

// Hands the input back to the caller, who must free it; xmlPopInput-style loops here pass it
// straight to xmlFreeInputStream.
xmlParserInputPtr inputPop(xmlParserCtxtPtr ctxt) {
  if (ctxt == nullptr || ctxt->inputCount <= 0) return nullptr;
  ctxt->inputCount--;
  xmlParserInputPtr ret = ctxt->inputStack[ctxt->inputCount];
  ctxt->inputStack[ctxt->inputCount] = nullptr;
  ctxt->input = ctxt->inputCount > 0 ? ctxt->inputStack[ctxt->inputCount - 1] : nullptr;
  return ret;
}

int nodePush(xmlParserCtxtPtr ctxt, xmlNodePtr value) {
  if (ctxt == nullptr) return 0;
  // Depth is checked before the array grows, so a document nested too deeply is stopped without
  // taking more memory.
  if (depth_exceeded(ctxt, ctxt->nodeCount)) return -1;
  if (ctxt->nodeCount >= ctxt->nodeCapacity && !grow_stack(&ctxt->nodeStack, &ctxt->nodeCapacity)) {
    xmlErrMemory(ctxt, nullptr);
    return -1;
  }
  ctxt->nodeStack[ctxt->nodeCount] = value;
  ctxt->node = value;
  return ctxt->nodeCount++;
}

// Only takes the node off the stack; the node itself stays in its tree.
xmlNodePtr nodePop(xmlParserCtxtPtr ctxt) {
  if (ctxt == nullptr || ctxt->nodeCount <= 0) return nullptr;
  ctxt->nodeCount--;
  xmlNodePtr ret = ctxt->nodeStack[ctxt->nodeCount];
  ctxt->nodeStack[ctxt->nodeCount] = nullptr;
  ctxt->node = ctxt->nodeCount > 0 ? ctxt->nodeStack[ctxt->nodeCount - 1] : nullptr;
  return ret;
}

// Stores the pointer without copying, so the string must live until its namePop. Depth is not
// checked here; element_start does that before it reads the tag.
int namePush(xmlParserCtxtPtr ctxt, const xmlChar *value) {
  if (ctxt == nullptr) return -1;
  if (ctxt->nameCount >= ctxt->nameCapacity) {
    if (!grow_stack(&ctxt->nameStack, &ctxt->nameCapacity)) {
      xmlErrMemory(ctxt, nullptr);
      return -1;
    }
    // pushStack holds three pointers for each name slot and has to grow with the names: a name
    // capacity of 20 needs 60 pointers.
    if (ctxt->pushStack != nullptr) {
      auto *tmp = static_cast<void **>(
          xmlRealloc(ctxt->pushStack, static_cast<size_t>(ctxt->nameCapacity) * 3 * sizeof(void *)));
      if (tmp == nullptr) {
        xmlErrMemory(ctxt, nullptr);
        return -1;
      }
      ctxt->pushStack = tmp;
    }
  }
  ctxt->nameStack[ctxt->nameCount] = value;
  ctxt->name = value;
  return ctxt->nameCount++;
}

// Returns the stored pointer, or null when the stack is empty; nothing is freed.
const xmlChar *namePop(xmlParserCtxtPtr ctxt) {
  if (ctxt == nullptr || ctxt->nameCount <= 0) return nullptr;
  ctxt->nameCount--;
  const xmlChar *ret = ctxt->nameStack[ctxt->nameCount];
  ctxt->nameStack[ctxt->nameCount] = nullptr;
  ctxt->name = ctxt->nameCount > 0 ? ctxt->nameStack[ctxt->nameCount - 1] : nullptr;
  return ret;
}

int spacePush(xmlParserCtxtPtr ctxt, int value) {
  if (ctxt == nullptr) return -1;
  if (ctxt->spaceCount >= ctxt->spaceCapacity) {
    if (!grow_stack(&ctxt->spaceStack, &ctxt->spaceCapacity)) {
      xmlErrMemory(ctxt, nullptr);
      return -1;
    }
  }
  ctxt->spaceStack[ctxt->spaceCount] = value;
  // Recomputed on each push because growing may have moved the array and left the old pointer
  // dangling.
  ctxt->space = &ctxt->spaceStack[ctxt->spaceCount];
  return ctxt->spaceCount++;
}

int spacePop(xmlParserCtxtPtr ctxt) {
  if (ctxt == nullptr || ctxt->spaceCount <= 0) return 0;
  ctxt->spaceCount--;
  int ret = ctxt->spaceStack[ctxt->spaceCount];
  ctxt->spaceStack[ctxt->spaceCount] = -1;
  // On an empty stack space falls back to slot 0, which has just been set to -1, so readers can
  // still dereference it.
  ctxt->space = ctxt->spaceCount > 0 ? &ctxt->spaceStack[ctxt->spaceCount - 1] : &ctxt->spaceStack[0];
  return ret;
}

// Forgets the entries without freeing them; for a sequence that owns an array use
// xmlClearNodeInfoSeq.
void xmlInitNodeInfoSeq(xmlParserNodeInfoSeqPtr seq) {
  if (seq == nullptr) return;
  seq->capacity = 0;
  seq->count = 0;
  seq->entries = nullptr;
}

void xmlClearNodeInfoSeq(xmlParserNodeInfoSeqPtr seq) {
  if (seq == nullptr) return;
  xmlFree(seq->entries);
  xmlInitNodeInfoSeq(seq);
}

// Returns the node's index if it is recorded, otherwise the index where it belongs. The caller
// must compare the entry to tell the two apart, and the index may equal count. A null argument
// gives the largest unsigned long.
unsigned long xmlParserFindNodeInfoIndex(const xmlParserNodeInfoSeq *seq, const xmlNode *node) {
  if (seq == nullptr || node == nullptr) return static_cast<unsigned long>(-1);
  // Positions count from 1 so that upper can drop to 0 without wrapping below zero.
  unsigned long lower = 1, upper = seq->count, middle = 0;
  bool found = false;
  while (lower <= upper && !found) {
    middle = lower + (upper - lower) / 2;
    const void *here = seq->entries[middle - 1].node;
    if (node == here) found = true;
    else if (static_cast<const void *>(node) < here) upper = middle - 1;
    else lower = middle + 1;
  }
  // middle is still 0 only when the sequence is empty.
  if (middle == 0 || found) return middle == 0 ? 0 : middle - 1;
  // The search ends beside the gap. With nodes at 10, 20 and 30, looking for 25 ends with middle
  // at 3; 30 is not below 25, so the result is index 2, between 20 and 30.
  if (static_cast<const void *>(seq->entries[middle - 1].node) < static_cast<const void *>(node)) return middle;
  return middle - 1;
}

// The result points into the array, so adding another record can move it or change what it shows.
const xmlParserNodeInfo *xmlParserFindNodeInfo(const xmlParserCtxt *ctxt, const xmlNode *node) {
  if (ctxt == nullptr || node == nullptr) return nullptr;
  unsigned long pos = xmlParserFindNodeInfoIndex(&ctxt->nodeInfoSeq, node);
  // The bound is tested first because the index can lie one past the last entry.
  if (pos < ctxt->nodeInfoSeq.count && ctxt->nodeInfoSeq.entries[pos].node == node)
    return &ctxt->nodeInfoSeq.entries[pos];
  return nullptr;
}

void xmlParserAddNodeInfo(xmlParserCtxtPtr ctxt, const xmlParserNodeInfoPtr info) {
  if (ctxt == nullptr || info == nullptr) return;
  xmlParserNodeInfoSeq *seq = &ctxt->nodeInfoSeq;
  unsigned long pos = xmlParserFindNodeInfoIndex(seq, info->node);
  // A node is recorded once; a second report overwrites the first.
  if (pos < seq->count && seq->entries[pos].node == info->node) {
    seq->entries[pos] = *info;
    return;
  }
  if (seq->count >= seq->capacity) {
    // Capacity runs 4, 8, 16 and so on. A size over the limit becomes 0, which leads to the same
    // failure path as a refused allocation.
    uint32_t bigger = seq->capacity == 0 ? 4 : seq->capacity * 2;
    if (bigger > INT32_MAX / sizeof(xmlParserNodeInfo)) bigger = 0;
    auto *tmp = bigger == 0
                    ? nullptr
                    : static_cast<xmlParserNodeInfo *>(xmlRealloc(seq->entries, bigger * sizeof(xmlParserNodeInfo)));
    // Only the new record is lost; the ones already stored remain usable.
    if (tmp == nullptr) {
      xmlErrMemory(ctxt, "failed to allocate buffer\n");
      return;
    }
    seq->entries = tmp;
    seq->capacity = bigger;
  }
  // Opens a gap at pos to keep the address order the search relies on. The ranges overlap, hence
  // memmove; when appending, zero bytes are moved.
  memmove(&seq->entries[pos + 1], &seq->entries[pos], (seq->count - pos) * sizeof(xmlParserNodeInfo));
  seq->entries[pos] = *info;
  seq->count++;
}

}  // extern "C"
