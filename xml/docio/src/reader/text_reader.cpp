// The reader's walk over the document the push parser builds: construction, feeding the parser in
// chunks, moving node by node, freeing what was left behind, preservation, expansion, skipping and the
// ends of a reader's life.
#include <string.h>

#include "quorle/chartables.h"
#include "quorle/globals.h"
#include "quorle/memory.h"
#include "quorle/sax2.h"
#include "quorle/valid.h"
#include "reader_internal.h"

namespace xreader {

// The message is passed as an argument to "%s" rather than as the format, so a percent sign in it
// is printed and not interpreted.
void generic_error(const char *msg) { (*__xmlGenericError())(*__xmlGenericErrorContext(), "%s", msg); }

void unimplemented(int line) {
  (*__xmlGenericError())(*__xmlGenericErrorContext(), "Unimplemented block at %s:%d\n", "xmlreader", line);
}

namespace {

constexpr const char *kNewFailed = "xmlNewTextReader : malloc failed\n";

// The handlers receive the parser context as ctx, and privateData is their one link back to the
// reader. It is null until configure_context has run, and the handlers then return without acting.
xmlTextReaderPtr reader_of(void *ctx) {
  auto *ctxt = static_cast<xmlParserCtxtPtr>(ctx);
  return ctxt != nullptr ? static_cast<xmlTextReaderPtr>(ctxt->privateData) : nullptr;
}

// The parser's cursor stands on "/>" right after a start tag written in the self-closing form.
void mark_if_empty(xmlParserCtxtPtr ctxt) {
  // ctxt->node is the element the saved start handler has just pushed, so this must run after that
  // handler and before the parser moves past the tag.
  if (ctxt->node == nullptr || ctxt->input == nullptr || ctxt->input->cur == nullptr) return;
  const xmlChar *c = ctxt->input->cur;
  // Both bytes must lie inside the input before c[1] is looked at. The mark later tells the walk
  // that <a/> gets no separate end event, while <a></a> does.
  if (c + 1 < ctxt->input->end && c[0] == '/' && c[1] == '>') ctxt->node->extra = kEmptyMark;
}

void start_element(void *ctx, const xmlChar *name, const xmlChar **atts) {
  xmlTextReaderPtr reader = reader_of(ctx);
  if (reader == nullptr) return;
  if (reader->startElement != nullptr) reader->startElement(ctx, name, atts);
  mark_if_empty(static_cast<xmlParserCtxtPtr>(ctx));
  // This is the signal push_data waits for: it sets the state to kNone before feeding, and the
  // first start tag in a chunk ends its loop.
  reader->state = kElement;
}

void start_element_ns(void *ctx, const xmlChar *localname, const xmlChar *prefix, const xmlChar *URI, int nb_namespaces,
                      const xmlChar **namespaces, int nb_attributes, int nb_defaulted, const xmlChar **attributes) {
  xmlTextReaderPtr reader = reader_of(ctx);
  if (reader == nullptr) return;
  if (reader->startElementNs != nullptr)
    reader->startElementNs(ctx, localname, prefix, URI, nb_namespaces, namespaces, nb_attributes, nb_defaulted,
                           attributes);
  mark_if_empty(static_cast<xmlParserCtxtPtr>(ctx));
  reader->state = kElement;
}

// Unlike the start handlers, this one leaves reader->state alone, so an end tag does not stop
// push_data from feeding further chunks.
void end_element(void *ctx, const xmlChar *name) {
  xmlTextReaderPtr reader = reader_of(ctx);
  if (reader != nullptr && reader->endElement != nullptr) reader->endElement(ctx, name);
}

void end_element_ns(void *ctx, const xmlChar *localname, const xmlChar *prefix, const xmlChar *URI) {
  xmlTextReaderPtr reader = reader_of(ctx);
  if (reader != nullptr && reader->endElementNs != nullptr) reader->endElementNs(ctx, localname, prefix, URI);
}

void characters(void *ctx, const xmlChar *ch, int len) {
  xmlTextReaderPtr reader = reader_of(ctx);
  if (reader != nullptr && reader->characters != nullptr) reader->characters(ctx, ch, len);
}

void cdata_block(void *ctx, const xmlChar *ch, int len) {
  xmlTextReaderPtr reader = reader_of(ctx);
  if (reader != nullptr && reader->cdataBlock != nullptr) reader->cdataBlock(ctx, ch, len);
}

bool is_document(const xmlNode *node) {
  return node->type == XML_DOCUMENT_NODE || node->type == XML_HTML_DOCUMENT_NODE ||
         node->type == XML_DOCB_DOCUMENT_NODE;
}

// Strings held by the dictionary are shared and go away with it, so freeing one singly would
// corrupt it. Without a dictionary the answer is false, and the string is freed as an ordinary
// allocation.
bool dict_owns(xmlDictPtr dict, const xmlChar *s) { return dict != nullptr && xmlDictOwns(dict, s) == 1; }

void deregister(xmlNodePtr node) {
  if (__xmlRegisterCallbacks && *__xmlDeregisterNodeDefaultValue() != nullptr)
    (*__xmlDeregisterNodeDefaultValue())(node);
}

xmlDictPtr dict_of(xmlTextReaderPtr reader) { return reader->ctxt != nullptr ? reader->ctxt->dict : nullptr; }

void free_node_list(xmlTextReaderPtr reader, xmlNodePtr cur);

// The ID entry registered for attr: under its value, or (as the schema datatypes register it) under
// its value without the blanks around it.
xmlIDPtr id_entry(xmlDocPtr doc, xmlAttrPtr attr) {
  // The value comes back as an allocated copy, which is why it can be trimmed in place below and
  // has to be freed before returning.
  xmlChar *value = xmlNodeListGetString(doc, attr->children, 1);
  if (value == nullptr) return nullptr;
  auto *table = static_cast<xmlHashTablePtr>(doc->idTable);
  auto *id = static_cast<xmlIDPtr>(xmlHashLookup(table, value));
  if (id == nullptr || id->attribute != attr) {
    // For the value " a1 " the first lookup uses the blanks as they stand. If that gives no entry
    // for attr, start moves to the 'a', the byte after the '1' becomes the terminator, and "a1" is
    // looked up.
    xmlChar *start = value;
    while (xmlIsBlank(*start)) start++;
    xmlChar *end = start + xmlStrlen(start);
    while (end > start && xmlIsBlank(end[-1])) end--;
    *end = 0;
    id = static_cast<xmlIDPtr>(xmlHashLookup(table, start));
  }
  xmlFree(value);
  // Another attribute may have registered the same value first. Comparing the owner keeps
  // forget_id from rewriting an entry that belongs to a different, still living attribute.
  return id != nullptr && id->attribute == attr ? id : nullptr;
}

// An ID attribute leaving the tree: its table entry keeps the name so that references still check.
void forget_id(xmlTextReaderPtr reader, xmlAttrPtr attr) {
  xmlDocPtr doc = attr->doc;
  if (attr->parent == nullptr || doc == nullptr || doc->idTable == nullptr) return;
  // Registered as an ID by a validator, or declared one.
  bool declared = (doc->internalSubset != nullptr || doc->externalSubset != nullptr) &&
                  xmlIsID(doc, attr->parent, attr) == 1;
  // Looking up the value costs an allocation and a hash search, so attributes that are neither
  // typed as IDs nor declared as such stop here.
  if (attr->attrType != XML_ATTRIBUTE_ID && !declared) return;
  xmlIDPtr id = id_entry(doc, attr);
  if (id == nullptr) return;
  // free_prop releases the attribute's name soon after this, so the entry needs a name that
  // outlives it: the dictionary's string as it is, or else a copy. If the copy fails, the entry is
  // left unchanged.
  const xmlChar *name = dict_owns(dict_of(reader), attr->name) ? attr->name : xmlStrdup(attr->name);
  if (name == nullptr) return;
  if (id->attributeName != nullptr && !dict_owns(dict_of(reader), id->attributeName))
    xmlFree(const_cast<xmlChar *>(id->attributeName));
  id->attributeName = name;
  // The attribute's memory is about to be freed or reused, so the entry must stop pointing at it.
  id->attribute = nullptr;
}

// No reference record points at an attribute the reader frees: the parser registers the reader's
// references by name, and those a validator registers are named after each element it validates.
void free_prop(xmlTextReaderPtr reader, xmlAttrPtr cur) {
  deregister(reinterpret_cast<xmlNodePtr>(cur));
  // This has to come before the children are freed, because the ID entry is found through the
  // value those children hold, and before the name is freed, because the entry may copy it.
  forget_id(reader, cur);
  if (cur->children != nullptr) free_node_list(reader, cur->children);
  if (!dict_owns(dict_of(reader), cur->name)) xmlFree(const_cast<xmlChar *>(cur->name));
  xmlParserCtxtPtr ctxt = reader->ctxt;
  // Up to kFreeListLimit attributes are kept on the parser context, chained through next, instead
  // of going back to the allocator. Such an attribute now belongs to the context and must not be
  // touched through an old pointer.
  if (ctxt != nullptr && ctxt->freeAttrsCount < kFreeListLimit) {
    cur->next = ctxt->freeAttrs;
    ctxt->freeAttrs = cur;
    ctxt->freeAttrsCount++;
  } else {
    xmlFree(cur);
  }
}

// One node whose children are already gone.
void free_single(xmlTextReaderPtr reader, xmlNodePtr cur) {
  xmlDictPtr dict = dict_of(reader);
  deregister(cur);
  if (cur->type == XML_ELEMENT_NODE || cur->type == XML_XINCLUDE_START || cur->type == XML_XINCLUDE_END) {
    for (xmlAttrPtr a = cur->attributes; a != nullptr;) {
      // free_prop either frees the attribute or overwrites its next field to chain it into the
      // free list, so the successor has to be read first.
      xmlAttrPtr next = a->next;
      free_prop(reader, a);
      a = next;
    }
    xmlFreeNsList(cur->nsDecls);
  }
  // Content can point at the node's own attributes field, which means the text is stored inside
  // the node and is no separate allocation. An entity reference's content is not the node's to
  // free either.
  if (cur->type != XML_ENTITY_REF_NODE && cur->content != nullptr &&
      cur->content != reinterpret_cast<xmlChar *>(&cur->attributes) && !dict_owns(dict, cur->content))
    xmlFree(cur->content);
  // Text and comment nodes carry constant names shared by all nodes of their kind, so those are
  // not freed.
  if (cur->type != XML_TEXT_NODE && cur->type != XML_COMMENT_NODE && cur->name != nullptr &&
      !dict_owns(dict, cur->name))
    xmlFree(const_cast<xmlChar *>(cur->name));
  xmlParserCtxtPtr ctxt = reader->ctxt;
  // Elements and text nodes are recycled through the context in the same way as attributes; other
  // kinds, or nodes beyond the limit, are freed at once.
  if ((cur->type == XML_ELEMENT_NODE || cur->type == XML_TEXT_NODE) && ctxt != nullptr &&
      ctxt->freeElemsCount < kFreeListLimit) {
    cur->next = ctxt->freeElems;
    ctxt->freeElems = cur;
    ctxt->freeElemsCount++;
  } else {
    xmlFree(cur);
  }
}

// Children count as the node's own if they name it as their parent. An entity reference's children
// lead to the declaration, which other references share, so descending there would free content
// still in use.
bool enters(const xmlNode *node) {
  return node->children != nullptr && node->children->parent == node && node->type != XML_ENTITY_REF_NODE &&
         node->type != XML_DTD_NODE && !is_document(node);
}

// Any node of a sibling chain, its children walked without recursion so that depth cannot exhaust the
// stack; DTD nodes are left where they are.
void free_node_list(xmlTextReaderPtr reader, xmlNodePtr cur) {
  if (cur == nullptr) return;
  if (cur->type == XML_NAMESPACE_DECL) {
    xmlFreeNsList(reinterpret_cast<xmlNsPtr>(cur));
    return;
  }
  if (is_document(cur)) {
    xmlFreeDoc(reinterpret_cast<xmlDocPtr>(cur));
    return;
  }
  int depth = 0;
  for (;;) {
    // The walk goes down to the deepest first child before freeing anything, so a node is freed
    // after its children. For the chain A(B, C), D the order is B, C, A, D.
    while (enters(cur)) {
      cur = cur->children;
      depth++;
    }
    // Both links are read while the node still exists; after the calls below it may be freed or
    // chained into the free list.
    xmlNodePtr next = cur->next;
    xmlNodePtr parent = cur->parent;
    if (is_document(cur)) xmlFreeDoc(reinterpret_cast<xmlDocPtr>(cur));
    else if (cur->type == XML_ATTRIBUTE_NODE) free_prop(reader, reinterpret_cast<xmlAttrPtr>(cur));
    else if (cur->type != XML_DTD_NODE) free_single(reader, cur);
    if (next != nullptr) {
      cur = next;
      continue;
    }
    // Depth counts the levels entered since the start. At 0 the chain that was passed in is
    // finished, and climbing further would free a parent the caller still uses.
    if (depth == 0 || parent == nullptr) return;
    depth--;
    // With its children cleared the parent fails the enters test on the next round, so it is freed
    // itself instead of being descended into again through dangling pointers.
    parent->children = parent->last = nullptr;
    cur = parent;
  }
}

}  // namespace

// Neighbours and parent are not adjusted here, so a node that is still linked must be unlinked by
// the caller first, as drop does. Kinds with a different structure or their own release routine
// are handled before the general path.
void free_node(xmlTextReaderPtr reader, xmlNodePtr cur) {
  if (cur->type == XML_DTD_NODE) {
    xmlFreeDtd(reinterpret_cast<xmlDtdPtr>(cur));
    return;
  }
  if (cur->type == XML_NAMESPACE_DECL) {
    xmlFreeNs(reinterpret_cast<xmlNsPtr>(cur));
    return;
  }
  if (cur->type == XML_ATTRIBUTE_NODE) {
    free_prop(reader, reinterpret_cast<xmlAttrPtr>(cur));
    return;
  }
  if (cur->children != nullptr && cur->type != XML_ENTITY_REF_NODE) {
    // Children that name another parent are merely detached, since they belong to someone else.
    if (cur->children->parent == cur) free_node_list(reader, cur->children);
    cur->children = cur->last = nullptr;
  }
  free_single(reader, cur);
}

namespace {

// Unlinks and frees a node the walk has left, unless something asks to keep it.
void drop(xmlTextReaderPtr reader, xmlNodePtr node) {
  // While preserves is above zero a kept subtree is being walked. While entNr is above zero the
  // walk is inside an entity's declaration, whose nodes serve later references too. Freeing in
  // either case would destroy nodes still needed.
  if (node == nullptr || reader->preserves != 0 || reader->in_xinclude != 0 || reader->entNr != 0) return;
  if (node->type == XML_DTD_NODE || (node->extra & kPreservedMark)) return;
  xmlUnlinkNode(node);
  free_node(reader, node);
}

// The parser answers with the first error code it met, warnings and namespace errors included, which
// do not end the document: reading stops where the tree parser would give no document, or where the
// parser stopped building (a memory failure), since pushing more would never move it on.
bool chunk_failed(xmlParserCtxtPtr ctxt, int rc) {
  return ctxt->wellFormed == 0 || (rc != 0 && (rc != ctxt->errorCode || ctxt->disableSax != 0));
}

// An immutable buffer lies over memory supplied whole, so a read that adds nothing does not mean
// its content has been used up. push_data therefore tests what is left unfed before it calls this
// the end.
bool immutable(const xmlParserInputBuffer *in) { return in->decoded->scheme == XML_BUFFER_ALLOC_IMMUTABLE; }

// Feeds the parser 512 bytes at a time until an element has started in what was fed, or the input ends.
int push_data(xmlTextReaderPtr reader) {
  // On success this returns 0 with reader->state as it was on entry, because the field is merely
  // borrowed as a signal during the loop. A negative result means that reading or parsing failed.
  if (reader->input == nullptr || reader->input->decoded == nullptr) return -1;
  xmlParserCtxtPtr ctxt = reader->ctxt;
  xmlBufferPtr in = reader->input->decoded;
  int oldstate = reader->state;
  reader->state = kNone;
  // The buffer is captured by reference, so the lambda follows when in is fetched again after a
  // read. base is the offset of the first byte not yet fed, and it advances even when the parser
  // reports failure.
  auto parse = [&](unsigned int len, int terminate) {
    int rc = xmlParseChunk(ctxt, reinterpret_cast<const char *>(in->content) + reader->base, static_cast<int>(len),
                           terminate);
    reader->base += len;
    return !chunk_failed(ctxt, rc);
  };
  while (reader->state == kNone) {
    // Less than a full chunk is waiting, so more is requested first. With base 4 and 1500 bytes
    // used, 4 to 516 and 516 to 1028 are fed without reading; then 1540 exceeds 1500 and a read is
    // tried.
    if (in->used < reader->base + kChunk) {
      if (reader->mode == XML_TEXTREADER_MODE_EOF) break;
      int val = xmlParserInputBufferRead(reader->input, kReadSize);
      in = reader->input->decoded;
      if (val == 0 && !immutable(reader->input)) {
        reader->mode = XML_TEXTREADER_MODE_EOF;
        break;
      }
      if (val == 0) {
        if (in->used == reader->base) {
          reader->mode = XML_TEXTREADER_MODE_EOF;
          reader->state = oldstate;
        }
      } else if (val < 0) {
        reader->mode = XML_TEXTREADER_MODE_EOF;
        reader->state = oldstate;
        // A read error is normally returned at once. At the very start with no document built,
        // control falls through instead, so that whatever did arrive is still given to the parser.
        if (oldstate != kStart || ctxt->document != nullptr) return val;
      }
    }
    if (in->used >= reader->base + kChunk) {
      if (!parse(kChunk, 0)) return -1;
    } else {
      // A short tail is fed and the loop left, even if no element started in it. Callers that need
      // more call again.
      if (!parse(in->used - reader->base, 0)) return -1;
      break;
    }
  }
  if (reader->mode == XML_TEXTREADER_MODE_INTERACTIVE) {
    // Bytes already parsed are discarded, but not from an immutable buffer, and not until at least
    // kReadSize have been consumed with no more than a chunk left to move down. If this happens at
    // base 5000 with 5200 used, base becomes 0 and 200 bytes remain.
    if (!immutable(reader->input) && reader->base >= kReadSize && in->used - reader->base <= kChunk) {
      unsigned int consumed = reader->base;
      if (xmlBufferShrink(in, consumed) >= 0) reader->base -= consumed;
    }
  } else if (reader->mode == XML_TEXTREADER_MODE_EOF && reader->state != kDone) {
    // A parser that has already finished is not finished again.
    if (ctxt->state != XML_PARSER_EOF && !parse(in->used - reader->base, 1)) return -1;
    reader->base = in->used;
    reader->state = kDone;
  }
  reader->state = oldstate;
  return 0;
}

// The node after this one in document order once its subtree is left.
xmlNodePtr successor(xmlNodePtr cur) {
  // Climbing stops at the nearest ancestor, or the node itself, with a following sibling. If none
  // exists up to the top, the result is null, which during parsing may just mean that nothing
  // further has been built yet.
  for (; cur != nullptr; cur = cur->parent)
    if (cur->next != nullptr) return cur->next;
  return nullptr;
}

// Parses until the current node's subtree is complete; false when pushing failed.
bool do_expand(xmlTextReaderPtr reader) {
  if (reader->ctxt == nullptr) return false;
  for (;;) {
    // A successor shows that the parser has moved past the subtree. Otherwise the count of open
    // elements decides: for an element at depth 2 it is 3 while open and 2 once closed, and the
    // loop stops at 1, when the parent has closed too and no sibling can follow.
    if (reader->ctxt->state == XML_PARSER_EOF) return true;
    if (successor(reader->node) != nullptr) return true;
    if (reader->ctxt->nodeCount < reader->depth) return true;
    if (reader->mode == XML_TEXTREADER_MODE_EOF) return true;
    if (push_data(reader) < 0) {
      reader->mode = XML_TEXTREADER_MODE_ERROR;
      return false;
    }
  }
}

}  // namespace

bool ent_push(xmlTextReaderPtr reader, xmlNodePtr value) {
  // The table is created on the first push with room for 10 and doubles when full, to 20 and then
  // 40.
  if (reader->entMax <= 0) {
    reader->entMax = 10;
    reader->entTab = static_cast<xmlNodePtr *>(xmlMalloc(static_cast<size_t>(reader->entMax) * sizeof(xmlNodePtr)));
    if (reader->entTab == nullptr) {
      reader->entMax = 0;
      generic_error("xmlMalloc failed !\n");
      return false;
    }
  }
  if (reader->entNr >= reader->entMax) {
    auto *tab = static_cast<xmlNodePtr *>(
        xmlRealloc(reader->entTab, static_cast<size_t>(reader->entMax) * 2 * sizeof(xmlNodePtr)));
    // A failed realloc leaves the old block valid, so the table, its size and the references
    // already stacked stay usable.
    if (tab == nullptr) {
      generic_error("xmlRealloc failed !\n");
      return false;
    }
    reader->entTab = tab;
    reader->entMax *= 2;
  }
  reader->entTab[reader->entNr] = value;
  reader->ent = value;
  reader->entNr++;
  return true;
}

xmlNodePtr ent_pop(xmlTextReaderPtr reader) {
  if (reader->entNr <= 0) return nullptr;
  reader->entNr--;
  // ent mirrors the top of the stack and must change with entNr; it becomes null when the last
  // reference is popped.
  reader->ent = reader->entNr > 0 ? reader->entTab[reader->entNr - 1] : nullptr;
  xmlNodePtr ret = reader->entTab[reader->entNr];
  reader->entTab[reader->entNr] = nullptr;
  return ret;
}

namespace {

// True when the node alone cannot tell the walk where to go next: its children are already
// visited, absent or not to be entered. A single text child counts too, since the parser may still
// be adding to it.
bool blocks_push(const xmlNode *node, int oldstate) {
  return oldstate == kBacktrack || node->children == nullptr || node->type == XML_ENTITY_REF_NODE ||
         (node->children->type == XML_TEXT_NODE && node->children->next == nullptr) || node->type == XML_DTD_NODE ||
         is_document(node);
}

// Such an element was written as <a></a> and has been reported once as a start. Having no children
// to climb back from, it needs its end event produced explicitly, with state kEnd.
bool childless_open_element(const xmlNode *node, int oldstate) {
  return oldstate == kElement && node->type == XML_ELEMENT_NODE && node->children == nullptr &&
         !(node->extra & kEmptyMark);
}

void leave_element(xmlTextReaderPtr reader, xmlNodePtr node) {
  // This balances the validate_push made when the element was entered. Ending the preservation
  // here, before drop is called, lets freeing resume once the preserved subtree has been left.
  if (reader->validate != kNotValidating && node->type == XML_ELEMENT_NODE) validate_pop(reader);
  if (reader->preserves > 0 && (node->extra & kPreserveRootMark)) reader->preserves--;
}

int fail(xmlTextReaderPtr reader) {
  reader->mode = XML_TEXTREADER_MODE_ERROR;
  reader->state = kError;
  return -1;
}

}  // namespace

void wrap_handler(xmlTextReaderPtr reader) {
  xmlSAXHandlerPtr sax = reader->sax;
  // The tree-building handlers are installed first and then saved, so the wrappers below can call
  // them. Reversing the order would overwrite the wrappers.
  xmlSAXVersion(sax, 2);
  reader->startElement = sax->startElement;
  sax->startElement = start_element;
  reader->endElement = sax->endElement;
  sax->endElement = end_element;
  if (sax->initialized == XML_SAX2_MAGIC) {
    reader->startElementNs = sax->startElementNs;
    sax->startElementNs = start_element_ns;
    reader->endElementNs = sax->endElementNs;
    sax->endElementNs = end_element_ns;
  } else {
    reader->startElementNs = nullptr;
    reader->endElementNs = nullptr;
  }
  reader->characters = sax->characters;
  sax->characters = characters;
  // Whitespace the parser regards as ignorable takes the same path as other text, so it also ends
  // up in the tree.
  sax->ignorableWhitespace = characters;
  reader->cdataBlock = sax->cdataBlock;
  sax->cdataBlock = cdata_block;
}

bool create_context(xmlTextReaderPtr reader, const char *uri) {
  xmlBufferPtr in = reader->input->decoded;
  // The parser can detect the encoding from the first four bytes, so they are fetched before the
  // context exists. They are handed over at creation, hence base 4; a shorter input is left whole
  // for push_data, with base 0.
  if (in->used < 4) xmlParserInputBufferRead(reader->input, 4);
  in = reader->input->decoded;
  if (in->used >= 4) {
    reader->ctxt = xmlCreatePushParserCtxt(reader->sax, nullptr, reinterpret_cast<const char *>(in->content), 4, uri);
    reader->base = 4;
  } else {
    reader->ctxt = xmlCreatePushParserCtxt(reader->sax, nullptr, nullptr, 0, uri);
    reader->base = 0;
  }
  return reader->ctxt != nullptr;
}

// This must follow create_context and precede the first push, since without privateData the
// handlers would build nothing and push_data would see no element start.
void configure_context(xmlTextReaderPtr reader) {
  xmlParserCtxtPtr ctxt = reader->ctxt;
  ctxt->privateData = reader;
  ctxt->lineNumbers = 1;
  ctxt->dictNames = 1;
  ctxt->docDict = 1;
  ctxt->parseMode = 5;
}

}  // namespace xreader

using namespace xreader;

extern "C" {

// The input is not taken over: kOwnsInput is not set here, so neither closing nor freeing the
// reader releases it, and on failure it also stays with the caller.
xmlTextReaderPtr xmlNewTextReader(xmlParserInputBufferPtr input, const char *URI) {
  if (input == nullptr) return nullptr;
  auto *reader = static_cast<xmlTextReaderPtr>(xmlMalloc(sizeof(xmlTextReader)));
  if (reader == nullptr) {
    generic_error(kNewFailed);
    return nullptr;
  }
  // Zeroing matters beyond tidiness: null pointers, empty stacks and clear flags are what the
  // later tests and xmlFreeTextReader rely on.
  memset(reader, 0, sizeof(*reader));
  reader->input = input;
  reader->buffer = xmlBufferCreateSize(kScratchSize);
  reader->sax = static_cast<xmlSAXHandlerPtr>(xmlMalloc(sizeof(xmlSAXHandler)));
  if (reader->buffer == nullptr || reader->sax == nullptr) {
    if (reader->buffer != nullptr) xmlBufferFree(reader->buffer);
    xmlFree(reader->sax);
    xmlFree(reader);
    generic_error(kNewFailed);
    return nullptr;
  }
  memset(reader->sax, 0, sizeof(xmlSAXHandler));
  wrap_handler(reader);
  reader->mode = XML_TEXTREADER_MODE_INITIAL;
  if (!create_context(reader, URI)) {
    xmlBufferFree(reader->buffer);
    xmlFree(reader->sax);
    xmlFree(reader);
    generic_error(kNewFailed);
    return nullptr;
  }
  configure_context(reader);
  reader->allocs |= kOwnsContext;
  reader->dict = reader->ctxt->dict;
  return reader;
}

// Returns 1 on a node, 0 at the end and -1 on failure. For <a><b/>t</a> successive calls give a at
// depth 0, b at depth 1, t at depth 1, a again at depth 0 with kBacktrack, then 0. Nodes are
// dropped as the walk leaves them, so the tree stays small.
int xmlTextReaderRead(xmlTextReaderPtr reader) {
  if (reader == nullptr) return -1;
  reader->curnode = nullptr;
  if (reader->doc != nullptr) return walk_read(reader);
  xmlParserCtxtPtr ctxt = reader->ctxt;
  if (ctxt == nullptr || ctxt->wellFormed != 1) return -1;

  int oldstate, olddepth;
  xmlNodePtr oldnode;
  if (reader->mode == XML_TEXTREADER_MODE_INITIAL) {
    reader->mode = XML_TEXTREADER_MODE_INTERACTIVE;
    // One push may bring no more than a prolog, so pushing goes on until an element is open or the
    // input ends. The first node reported is still the document's first child, which can precede
    // the root element.
    do {
      if (push_data(reader) < 0) return fail(reader);
    } while (ctxt->node == nullptr && reader->mode != XML_TEXTREADER_MODE_EOF && reader->state != kDone);
    reader->node = ctxt->document != nullptr ? ctxt->document->children : nullptr;
    if (reader->node == nullptr && ctxt->node != nullptr && ctxt->nodeCount > 0) reader->node = ctxt->nodeStack[0];
    if (reader->node == nullptr) return fail(reader);
    reader->state = kElement;
    reader->depth = 0;
    ctxt->parseMode = 5;
    oldstate = kStart;
    olddepth = 0;
    oldnode = nullptr;
    goto node_found;
  }
  // These are taken before any push: oldstate tells how the current node was last reported, and a
  // nodeCount that differs from olddepth shows that the parser has opened or closed an element
  // since.
  oldstate = reader->state;
  olddepth = ctxt->nodeCount;
  oldnode = reader->node;

get_next_node:
  if (reader->node == nullptr) return reader->mode == XML_TEXTREADER_MODE_EOF ? 0 : -1;
  // More input is pushed while the next step is still undecided: no sibling is known, the node
  // offers no way down, and the parser is still working at this node or directly under its parent.
  while (reader->node->next == nullptr && ctxt->nodeCount == olddepth && blocks_push(reader->node, oldstate) &&
         (ctxt->node == nullptr || ctxt->node == reader->node || ctxt->node == reader->node->parent) &&
         ctxt->state != XML_PARSER_EOF) {
    if (push_data(reader) < 0) return fail(reader);
    if (reader->node == nullptr) {
      reader->state = kDone;
      return 0;
    }
  }
  // kBacktrack means the children have been visited, so going down again would loop for ever.
  if (oldstate != kBacktrack && reader->node->children != nullptr && reader->node->type != XML_ENTITY_REF_NODE &&
      reader->node->type != XML_XINCLUDE_START && reader->node->type != XML_DTD_NODE) {
    reader->node = reader->node->children;
    reader->depth++;
    reader->state = kElement;
    goto node_found;
  }
  if (reader->node->next != nullptr) {
    if (childless_open_element(reader->node, oldstate) && reader->in_xinclude <= 0) {
      reader->state = kEnd;
      goto node_found;
    }
    // The validator and the preserve count are settled first, then the walk moves on, and the node
    // behind it is dropped last: unlinking it earlier would lose the next pointer needed to move.
    leave_element(reader, reader->node);
    reader->node = reader->node->next;
    reader->state = kElement;
    drop(reader, reader->node->prev);
    goto node_found;
  }
  if (childless_open_element(reader->node, oldstate)) {
    reader->state = kEnd;
    goto node_found;
  }
  leave_element(reader, reader->node);
  reader->node = reader->node->parent;
  if (reader->node == nullptr || is_document(reader->node)) {
    if (reader->mode != XML_TEXTREADER_MODE_EOF) {
      // An empty final chunk tells the parser that the input is over, so that an incomplete
      // document is reported as an error rather than a normal end.
      int val = xmlParseChunk(ctxt, "", 0, 1);
      reader->state = kDone;
      if (chunk_failed(ctxt, val)) return -1;
    }
    reader->node = nullptr;
    reader->depth = -1;
    drop(reader, oldnode);
    reader->state = kDone;
    return 0;
  }
  // Earlier siblings were offered to drop as the walk passed them, so the last child is the one
  // still to be released.
  drop(reader, reader->node->last);
  reader->depth--;
  reader->state = kBacktrack;

node_found:
  // A text node with no successor may still be growing as chunks arrive. Expanding finishes it
  // first, so the caller does not see a partial value.
  if ((reader->node->type == XML_TEXT_NODE || reader->node->type == XML_CDATA_SECTION_NODE) &&
      reader->node->next == nullptr) {
    if (xmlTextReaderExpand(reader) == nullptr) return -1;
  }
  if (reader->xinclude && is_xinclude_element(reader->node)) {
    if (!process_xinclude(reader)) return -1;
  }
  // The markers around included content are counted and passed over without being reported. A
  // counter rather than a flag lets inclusions nest, and drop frees nothing until it is back to
  // zero.
  if (reader->node->type == XML_XINCLUDE_START) {
    reader->in_xinclude++;
    goto get_next_node;
  }
  if (reader->node->type == XML_XINCLUDE_END) {
    reader->in_xinclude--;
    goto get_next_node;
  }
  if (reader->node->type == XML_ENTITY_REF_NODE && ctxt->replaceEntities == 1) {
    if (reader->node->children == nullptr && ctxt->saxHandler != nullptr && ctxt->saxHandler->getEntity != nullptr)
      reader->node->children = reinterpret_cast<xmlNodePtr>(ctxt->saxHandler->getEntity(ctxt, reader->node->name));
    xmlNodePtr decl = reader->node->children;
    // The reference is stacked before the walk enters the declaration's content, since that
    // content's parent links lead to the declaration and not back to the reference. If the push
    // fails, the reference itself is reported.
    if (decl != nullptr && decl->type == XML_ENTITY_DECL && decl->children != nullptr && ent_push(reader, reader->node))
      reader->node = decl->children;
  } else if (reader->node->type == XML_ENTITY_REF_NODE && reader->validate != kNotValidating) {
    validate_entity(reader);
  }
  // Climbing out of replaced content arrives at the declaration. The reference is restored, and
  // depth is raised to undo the decrement made while climbing: content at depth 3 climbs to 2 and
  // returns to 3, because entering it had not raised the depth.
  if (reader->node->type == XML_ENTITY_DECL && reader->ent != nullptr && reader->ent->children == reader->node) {
    reader->node = ent_pop(reader);
    reader->depth++;
    goto get_next_node;
  }
  if (reader->validate != kNotValidating) {
    xmlNodePtr node = reader->node;
    // An element is pushed on its first visit alone; on kEnd or kBacktrack it is being left, and
    // leave_element will do the matching pop.
    if (node->type == XML_ELEMENT_NODE && reader->state != kEnd && reader->state != kBacktrack) validate_push(reader);
    else if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) validate_cdata(reader, node->content);
  }
  if (reader->patternNr > 0 && reader->state != kEnd && reader->state != kBacktrack) match_patterns(reader);
  schema_latch(reader);
  return 1;
}

// The answer is mode, the stage of the reader's life such as initial, interactive or closed. The
// separate state field, which records how the current node was reached, is not exposed here.
int xmlTextReaderReadState(xmlTextReaderPtr reader) { return reader != nullptr ? reader->mode : -1; }

xmlNodePtr xmlTextReaderCurrentNode(xmlTextReaderPtr reader) {
  if (reader == nullptr) return nullptr;
  return reader->curnode != nullptr ? reader->curnode : reader->node;
}

xmlNodePtr xmlTextReaderPreserve(xmlTextReaderPtr reader) {
  if (reader == nullptr) return nullptr;
  xmlNodePtr cur = reader->curnode != nullptr ? reader->curnode : reader->node;
  if (cur == nullptr) return nullptr;
  // The preserved mark keeps drop away from this node, and the root mark tells leave_element where
  // the preservation ends. Documents and DTDs have a different layout from an ordinary node, so
  // extra must not be written on them.
  if (cur->type != XML_DTD_NODE && !is_document(cur)) cur->extra |= kPreservedMark | kPreserveRootMark;
  reader->preserves++;
  // Ancestors are marked as well, since freeing one later would take the preserved node with it.
  for (xmlNodePtr parent = cur->parent; parent != nullptr; parent = parent->parent)
    if (parent->type == XML_ELEMENT_NODE) parent->extra |= kPreservedMark;
  return cur;
}

xmlDocPtr xmlTextReaderCurrentDoc(xmlTextReaderPtr reader) {
  if (reader == nullptr) return nullptr;
  if (reader->doc != nullptr) return reader->doc;
  if (reader->ctxt == nullptr || reader->ctxt->document == nullptr) return nullptr;
  // From here on the reader will not free the parsed document; the caller has to. A document the
  // reader was given to walk is returned above without touching this flag.
  reader->preserve = 1;
  return reader->ctxt->document;
}

xmlNodePtr xmlTextReaderExpand(xmlTextReaderPtr reader) {
  if (reader == nullptr || reader->node == nullptr) return nullptr;
  if (reader->doc != nullptr) return reader->node;
  if (reader->ctxt == nullptr) return nullptr;
  // The node still belongs to the reader, and a later read may free it unless it has been
  // preserved.
  return do_expand(reader) ? reader->node : nullptr;
}

int xmlTextReaderNext(xmlTextReaderPtr reader) {
  if (reader == nullptr) return -1;
  if (reader->doc != nullptr) return walk_next_tree(reader);
  xmlNodePtr cur = reader->node;
  // These nodes will not be visited a second time as an end, so the loop below would run on to the
  // end of the document waiting for one. A plain read already moves past them.
  if (cur == nullptr || cur->type != XML_ELEMENT_NODE || reader->state == kEnd || reader->state == kBacktrack ||
      (cur->extra & kEmptyMark))
    return xmlTextReaderRead(reader);
  // Reading continues until the walk comes back to the element at its end, and one more read then
  // steps beyond it. Going through xmlTextReaderRead keeps validation and patterns working on the
  // skipped part, and an error or early end is returned as it is.
  do {
    int ret = xmlTextReaderRead(reader);
    if (ret != 1) return ret;
  } while (reader->node != cur);
  return xmlTextReaderRead(reader);
}

// The parsed document goes with the reader unless the caller took it.
static void release_document(xmlTextReaderPtr reader) {
  if (reader->ctxt == nullptr || reader->ctxt->document == nullptr) return;
  if (reader->preserve == 0) xmlFreeDoc(reader->ctxt->document);
  // Clearing the pointer makes a second call harmless, as when the reader is closed and then
  // freed.
  reader->ctxt->document = nullptr;
}

// Ends parsing and lets the document go.
static void stop_and_release(xmlTextReaderPtr reader) {
  // Both positions point into the document about to be freed, so they are cleared even when there
  // is no context to stop.
  reader->node = nullptr;
  reader->curnode = nullptr;
  if (reader->ctxt == nullptr) return;
  xmlStopParser(reader->ctxt);
  release_document(reader);
}

// Parsing ends and the document and an owned input are released, but the reader itself remains and
// still needs xmlFreeTextReader.
int xmlTextReaderClose(xmlTextReaderPtr reader) {
  if (reader == nullptr) return -1;
  reader->mode = XML_TEXTREADER_MODE_CLOSED;
  stop_and_release(reader);
  if (reader->input != nullptr && (reader->allocs & kOwnsInput)) {
    xmlFreeParserInputBuffer(reader->input);
    reader->input = nullptr;
    reader->allocs &= ~kOwnsInput;
  }
  return 0;
}

// A current node is required. An input the reader owns passes to the caller, and clearing the flag
// prevents a second release. With a borrowed input the result is null, yet parsing has been
// stopped and the document released all the same.
xmlParserInputBufferPtr xmlTextReaderGetRemainder(xmlTextReaderPtr reader) {
  if (reader == nullptr || reader->node == nullptr) return nullptr;
  reader->mode = XML_TEXTREADER_MODE_EOF;
  stop_and_release(reader);
  if (reader->allocs & kOwnsInput) {
    xmlParserInputBufferPtr ret = reader->input;
    reader->input = nullptr;
    reader->allocs &= ~kOwnsInput;
    return ret;
  }
  unimplemented(__LINE__);
  return nullptr;
}

void xmlFreeTextReader(xmlTextReaderPtr reader) {
  if (reader == nullptr) return;
  relaxng_release(reader);
  schema_release(reader);
  if (reader->xincctxt != nullptr) xmlXIncludeFreeContext(reader->xincctxt);
  for (int i = 0; i < reader->patternNr; i++) xmlFreePattern(reader->patternTab[i]);
  xmlFree(reader->patternTab);
  if (reader->ctxt != nullptr) {
    // When the dictionary is the context's own, it is released along with the context, so the
    // reader's pointer is cleared to avoid releasing it again below. The comparison needs the
    // context, so it comes before that is freed.
    if (reader->dict == reader->ctxt->dict) reader->dict = nullptr;
    release_document(reader);
    // A context the reader does not own is left for its owner, with its document pointer already
    // cleared.
    if (reader->allocs & kOwnsContext) xmlFreeParserCtxt(reader->ctxt);
  }
  xmlFree(reader->sax);
  if (reader->input != nullptr && (reader->allocs & kOwnsInput)) xmlFreeParserInputBuffer(reader->input);
  if (reader->faketext != nullptr) xmlFreeNode(reader->faketext);
  if (reader->buffer != nullptr) xmlBufferFree(reader->buffer);
  // The table holds borrowed pointers to reference nodes in the document, so just the array is
  // freed.
  xmlFree(reader->entTab);
  if (reader->dict != nullptr) xmlDictFree(reader->dict);
  xmlFree(reader);
}

}  // extern "C"
