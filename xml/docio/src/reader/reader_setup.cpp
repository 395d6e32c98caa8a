// Making and reusing readers over every kind of source, parser properties, the validation hooks that
// reading calls, XInclude inside the reader, preserve patterns, the walker over an existing document and
// the document getters.
#include <stdio.h>
#include <string.h>

#include "quorle/encoding.h"
#include "quorle/memory.h"
#include "quorle/relaxng.h"
#include "quorle/uri.h"
#include "quorle/valid.h"
#include "reader_internal.h"
#include "references.h"

namespace xreader {
namespace {

constexpr const char *kSetupFailed = "xmlTextReaderSetup : malloc failed\n";
constexpr int kNoXIncludeNodes = XML_PARSE_NO_XINCLUDE_NODES;
constexpr int kDtdLoad = 2;  // load the DTD and detect IDs
// A separate bit from kDtdLoad within loadSubset, so attribute defaulting can be set or cleared
// without disturbing the load bit: 2 | 4 gives 6, and clearing 4 leaves 2.
constexpr int kDtdCompleteAttrs = 4;

// The qualified name validation pushes and pops under.
xmlChar *qualified_name(xmlNodePtr node) {
  // A null result means there is no prefix and the caller uses node->name as it stands. Otherwise
  // the result is a new string the caller frees: prefix "x" and name "item" give "x:item".
  if (node->ns == nullptr || node->ns->prefix == nullptr) return nullptr;
  xmlChar *q = xmlStrdup(node->ns->prefix);
  q = xmlStrcat(q, BAD_CAST ":");
  return xmlStrcat(q, node->name);
}

// Both flags are needed: xmlTextReaderSetParserProp turns validation off through ctxt->validate
// alone and leaves reader->validate at kDTD.
bool dtd_active(xmlTextReaderPtr reader) {
  return reader->validate == kDTD && reader->ctxt != nullptr && reader->ctxt->validate == 1;
}

void dtd_element(xmlTextReaderPtr reader, xmlNodePtr node, bool push) {
  xmlParserCtxtPtr ctxt = reader->ctxt;
  xmlChar *q = qualified_name(node);
  const xmlChar *name = q != nullptr ? q : node->name;
  // The verdict is accumulated with &=, so once one element fails, later good elements cannot make
  // the document valid again.
  if (push) ctxt->valid &= xmlValidatePushElement(&ctxt->validCtxt, ctxt->document, node, name);
  else ctxt->valid &= xmlValidatePopElement(&ctxt->validCtxt, ctxt->document, node, name);
  // Only the built name is freed, never node->name; q is null when the plain name was used.
  xmlFree(q);
}

// Removes a non-owned input's close callback so the caller's descriptor stays open.
xmlParserInputBufferPtr fd_input(int fd) {
  if (fd < 0) return nullptr;
  xmlParserInputBufferPtr input = xmlParserInputBufferCreateFd(fd, CHAR_ENC_NONE);
  if (input != nullptr) input->closeCallback = nullptr;
  return input;
}

// Takes over the input: it is freed here when no reader can be made, and otherwise belongs to the
// reader through kOwnsInput. Setup gets a null input because xmlNewTextReader has already attached
// this one.
xmlTextReaderPtr reader_over(xmlParserInputBufferPtr input, const char *URL, const char *encoding, int options) {
  if (input == nullptr) return nullptr;
  xmlTextReaderPtr reader = xmlNewTextReader(input, URL);
  if (reader == nullptr) {
    xmlFreeParserInputBuffer(input);
    return nullptr;
  }
  // Marks ownership after construction, so that a later setup with a new input, or a switch to a
  // walker, frees this one.
  reader->allocs |= kOwnsInput;
  xmlTextReaderSetup(reader, nullptr, URL, encoding, options);
  return reader;
}

// A source that could not be opened gives -1 before the reader is touched, so its present state
// survives. Once an input exists, xmlTextReaderSetup takes it over even if it then fails, so the
// caller must not free it.
int renew(xmlTextReaderPtr reader, xmlParserInputBufferPtr input, const char *URL, const char *encoding, int options) {
  if (input == nullptr) return -1;
  return xmlTextReaderSetup(reader, input, URL, encoding, options);
}

// A document the caller took stays the caller's when the context is reset.
void reset_context(xmlTextReaderPtr reader) {
  // The pointer has to be dropped before the reset, because xmlCtxtReset frees the document the
  // context still holds.
  if (reader->ctxt->document != nullptr && reader->preserve) reader->ctxt->document = nullptr;
  xmlCtxtReset(reader->ctxt);
}

}  // namespace

namespace {

// The context is tested as well as the mode, because relaxng_release clears the context and leaves
// reader->validate alone.
bool relaxng_active(const xmlTextReader *reader) {
  return reader->validate == kRelaxNG && reader->rngValidCtxt != nullptr;
}

// An element the grammar wants whole is expanded and judged at once; nothing inside it is pushed.
// The references its datatypes registered point at attributes the reader will free: they are made to
// name them, to be checked at the document's end.
void relaxng_push(xmlTextReaderPtr reader) {
  if (reader->rngFullNode != nullptr) return;
  xmlDocPtr doc = reader->ctxt->document;
  xmlNodePtr node = reader->node;
  int ret = xmlRelaxNGValidatePushElement(reader->rngValidCtxt, doc, node);
  if (ret == 0) {
    if (xmlTextReaderExpand(reader) == nullptr) {
      printf("Expand failed !\n");
      ret = -1;
    } else {
      ret = xmlRelaxNGValidateFullElement(reader->rngValidCtxt, doc, node);
      // Remembered so that pushes, text and pops inside this element are skipped until relaxng_pop
      // sees the same node close.
      reader->rngFullNode = node;
      quorle::dtd::name_references(doc, node, true);
    }
  } else {
    quorle::dtd::name_references(doc, node, false);
  }
  // Only 1 counts as accepted, so a failed expansion, set to -1 above, is counted as an error too.
  if (ret != 1) reader->rngValidErrors++;
}

void relaxng_pop(xmlTextReaderPtr reader) {
  // While a whole-judged element is open, its descendants were never pushed, so their ends must
  // not be popped. The element's own end only clears the marker, since its full check has already
  // given the verdict.
  if (reader->rngFullNode != nullptr) {
    if (reader->node == reader->rngFullNode) reader->rngFullNode = nullptr;
    return;
  }
  if (xmlRelaxNGValidatePopElement(reader->rngValidCtxt, reader->ctxt->document, reader->node) != 1)
    reader->rngValidErrors++;
}

}  // namespace

// Expects reader->node on the element being opened. validate_pop must later run with reader->node
// on the same element, because the validators track open elements as a stack.
void validate_push(xmlTextReaderPtr reader) {
  if (dtd_active(reader)) dtd_element(reader, reader->node, true);
  if (relaxng_active(reader)) relaxng_push(reader);
}

void validate_cdata(xmlTextReaderPtr reader, const xmlChar *data) {
  bool dtd = dtd_active(reader);
  // Inside an element judged whole, the grammar wants no text either.
  bool relaxng = relaxng_active(reader) && reader->rngFullNode == nullptr;
  // Leaves before measuring the text when no validator is listening.
  if (!dtd && !relaxng) return;
  int len = xmlStrlen(data);
  if (dtd) reader->ctxt->valid &= xmlValidatePushCData(&reader->ctxt->validCtxt, data, len);
  if (relaxng && xmlRelaxNGValidatePushCData(reader->rngValidCtxt, data, len) != 1) reader->rngValidErrors++;
}

void validate_pop(xmlTextReaderPtr reader) {
  if (dtd_active(reader)) dtd_element(reader, reader->node, false);
  if (relaxng_active(reader)) relaxng_pop(reader);
}

void relaxng_release(xmlTextReaderPtr reader) {
  // The validation context goes before the schema it was built from. The schema itself is freed
  // only when the reader parsed it, which kOwnsRelaxNG records; one passed in by the caller stays
  // the caller's.
  xmlRelaxNGFreeValidCtxt(reader->rngValidCtxt);
  reader->rngValidCtxt = nullptr;
  if (reader->allocs & kOwnsRelaxNG) xmlRelaxNGFree(reader->rngSchemas);
  reader->allocs &= ~kOwnsRelaxNG;
  reader->rngSchemas = nullptr;
}

// Copies a failed verdict out of the schema context into xsdValidErrors, which
// xmlTextReaderIsValid reads. Once it is 1 the context is not asked again, so the failure sticks.
void schema_latch(xmlTextReaderPtr reader) {
  if (reader->validate == kXmlSchema && reader->xsdValidErrors == 0 && reader->xsdValidCtxt != nullptr &&
      xmlSchemaIsValid(reader->xsdValidCtxt) == 0)
    reader->xsdValidErrors = 1;
}

void schema_release(xmlTextReaderPtr reader) {
  // The order matters: the plug refers to the validation context and sits in the parser's handler
  // chain, so it is removed before the context is freed, and the context goes before its schema.
  if (reader->xsdPlug != nullptr) xmlSchemaSAXUnplug(static_cast<xmlSchemaSAXPlugPtr>(reader->xsdPlug));
  reader->xsdPlug = nullptr;
  // A context handed in by the caller is only let go of, not freed; the flag is then cleared so
  // that it cannot apply to the next context.
  if (reader->xsdValidCtxt != nullptr && !reader->xsdPreserveCtxt) xmlSchemaFreeValidCtxt(reader->xsdValidCtxt);
  reader->xsdValidCtxt = nullptr;
  reader->xsdPreserveCtxt = 0;
  // Only a schema the reader parsed is kept here.
  xmlSchemaFree(reader->xsdSchemas);
  reader->xsdSchemas = nullptr;
}

// Walks an entity's expansion with the validation hooks, leaving the reader on the reference again.
void validate_entity(xmlTextReaderPtr reader) {
  // For an entity holding "x<b/>", the walk enters the declaration, sends x as text, pushes and
  // pops b, climbs to the declaration, pops the entity stack and stops on getting back to oldnode.
  xmlNodePtr oldnode = reader->node;
  xmlNodePtr node = reader->node;
  xmlParserCtxtPtr ctxt = reader->ctxt;
  do {
    bool skip_children = false;
    if (node->type == XML_ENTITY_REF_NODE) {
      // A reference may not be linked to its declaration yet, so it is looked up by name through
      // the parser's own handler and stored on the node.
      if (node->children == nullptr && ctxt->saxHandler != nullptr && ctxt->saxHandler->getEntity != nullptr)
        node->children = reinterpret_cast<xmlNodePtr>(ctxt->saxHandler->getEntity(ctxt, node->name));
      xmlNodePtr decl = node->children;
      if (decl != nullptr && decl->type == XML_ENTITY_DECL && decl->children != nullptr && ent_push(reader, node)) {
        node = decl->children;
        continue;
      }
      // A reference that cannot be entered is passed over.
      if (node == oldnode) break;
      skip_children = true;
    } else if (node->type == XML_ELEMENT_NODE) {
      // The push and pop hooks read reader->node, so it has to follow the local walk; it is put
      // back to oldnode at the end.
      reader->node = node;
      validate_push(reader);
    } else if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
      validate_cdata(reader, node->content);
    }
    if (!skip_children) {
      if (node->children != nullptr) {
        node = node->children;
        continue;
      }
      // An element without children is closed at once. One with children is closed in the climb
      // below, after its last child.
      if (node->type == XML_ELEMENT_NODE) validate_pop(reader);
    }
    if (node->next != nullptr) {
      node = node->next;
      continue;
    }
    do {
      node = node->parent;
      if (node == nullptr) break;
      if (node->type == XML_ELEMENT_NODE) {
        // Children are freed only while no entity is entered. Inside one they are part of the
        // declaration's content, which another reference to the same entity would walk again.
        if (reader->entNr == 0) {
          // Trims from the end and reads node->last afresh after each unlink. It stops at the
          // first preserved child, so siblings before that one stay as well.
          for (xmlNodePtr last = node->last; last != nullptr && !(last->extra & kPreservedMark); last = node->last) {
            xmlUnlinkNode(last);
            free_node(reader, last);
          }
        }
        reader->node = node;
        validate_pop(reader);
      }
      // The climb has reached the declaration that the current reference entered, so the walk
      // leaves the entity and carries on from the node ent_pop returns rather than from the
      // declaration's own siblings.
      if (node->type == XML_ENTITY_DECL && reader->ent != nullptr && reader->ent->children == node)
        node = ent_pop(reader);
      if (node == oldnode) break;
      if (node->next != nullptr) {
        node = node->next;
        break;
      }
    } while (node != nullptr && node != oldnode);
  } while (node != nullptr && node != oldnode);
  reader->node = oldnode;
}

// Matches on the namespace alone, current or old, whatever the local name is.
bool is_xinclude_element(const xmlNode *node) {
  return node->type == XML_ELEMENT_NODE && node->ns != nullptr &&
         (xmlStrEqual(node->ns->href, XINCLUDE_NS) || xmlStrEqual(node->ns->href, XINCLUDE_OLD_NS));
}

bool process_xinclude(xmlTextReaderPtr reader) {
  // Made on first use and kept for later includes in the same document. xmlTextReaderSetup frees
  // it, because it is tied to the document it was created with.
  if (reader->xincctxt == nullptr) {
    reader->xincctxt = xmlXIncludeNewContext(reader->ctxt->document);
    if (reader->xincctxt == nullptr) return false;
    // The no-nodes bit is masked off, so the start and end marker nodes are made even if the
    // caller's options asked for none.
    xmlXIncludeSetFlags(reader->xincctxt, reader->parserFlags & ~kNoXIncludeNodes);
  }
  // The element's whole subtree has to be in memory before the include is processed, since its
  // content, such as a fallback, may be needed.
  if (xmlTextReaderExpand(reader) == nullptr) return false;
  xmlXIncludeProcessNode(reader->xincctxt, reader->node);
  return true;
}

// One match is enough, so the search stops there. Only a result of 1 counts; a matching error is
// treated as no match.
void match_patterns(xmlTextReaderPtr reader) {
  for (int i = 0; i < reader->patternNr; i++) {
    if (xmlPatternMatch(reader->patternTab[i], reader->node) == 1) {
      xmlTextReaderPreserve(reader);
      return;
    }
  }
}

// The walk's first move: onto the document's first child, or to the end of an empty document.
int walk_start(xmlTextReaderPtr reader) {
  if (reader->doc->children == nullptr) {
    reader->state = kEnd;
    return 0;
  }
  reader->node = reader->doc->children;
  reader->depth = 0;
  reader->state = kStart;
  return 1;
}

// The walker's Read.
int walk_read(xmlTextReaderPtr reader) {
  // One step in document order. For <a><b/>t</a> successive calls give a at depth 0, b at 1, t at
  // 1, then a again at 0 in kBacktrack, which stands for its end, and then 0. The childless b gets
  // no end visit.
  if (reader->state == kEnd) return 0;
  if (reader->node == nullptr) {
    if (walk_start(reader) == 0) return 0;
  } else {
    for (;;) {
      xmlNodePtr node = reader->node;
      // These nodes are not descended into. An entity reference's child is the declaration, which
      // lives in the DTD, so climbing out of it would not lead back to the reference. In
      // kBacktrack the children have already been walked.
      if (reader->state != kBacktrack && node->type != XML_DTD_NODE && node->type != XML_XINCLUDE_START &&
          node->type != XML_ENTITY_REF_NODE) {
        if (node->children != nullptr) {
          reader->node = node->children;
          reader->depth++;
          reader->state = kStart;
          break;
        }
        if (node->type == XML_ATTRIBUTE_NODE) {
          reader->state = kBacktrack;
          break;
        }
      }
      if (node->next != nullptr) {
        reader->node = node->next;
        reader->state = kStart;
        break;
      }
      if (node->parent != nullptr) {
        // The document node itself is not a position: climbing to it ends the walk and leaves
        // reader->node on the last top-level node.
        if (node->parent->type == XML_DOCUMENT_NODE || node->parent->type == XML_HTML_DOCUMENT_NODE) {
          reader->state = kEnd;
          return 0;
        }
        reader->node = node->parent;
        reader->depth--;
        reader->state = kBacktrack;
        break;
      }
      reader->state = kEnd;
      break;
    }
  }
  // The XInclude markers are walked over, never reported.
  while (reader->node != nullptr &&
         (reader->node->type == XML_XINCLUDE_START || reader->node->type == XML_XINCLUDE_END)) {
    if (reader->state == kEnd) return 1;
    // With a start marker, p and an end marker inside a, the step into a lands on the first marker
    // and moves on to p at the same depth. The step after p lands on the end marker, which has no
    // sibling, so it climbs to a, one level up, in kBacktrack.
    xmlNodePtr marker = reader->node;
    if (marker->next != nullptr) {
      reader->node = marker->next;
      reader->state = kStart;
    } else if (marker->parent != nullptr && marker->parent->type != XML_DOCUMENT_NODE &&
               marker->parent->type != XML_HTML_DOCUMENT_NODE) {
      reader->node = marker->parent;
      reader->depth--;
      reader->state = kBacktrack;
    } else {
      reader->state = kEnd;
      return 0;
    }
  }
  return 1;
}

// Moves on without entering the current node's children. A sibling is taken at the same depth;
// without one, the walk goes up.
int walk_next_tree(xmlTextReaderPtr reader) {
  if (reader->state == kEnd) return 0;
  if (reader->node == nullptr) return walk_start(reader);
  if (reader->state != kBacktrack) {
    if (reader->node->next != nullptr) {
      reader->node = reader->node->next;
      reader->state = kStart;
      return 1;
    }
    if (reader->node->type == XML_ELEMENT_NODE || reader->node->type == XML_ATTRIBUTE_NODE) {
      // Setting kBacktrack marks the subtree as done, so walk_read does not descend and instead
      // stops on the parent's end when there is no sibling.
      reader->state = kBacktrack;
      return walk_read(reader);
    }
  }
  // Climbs until some ancestor has a next sibling, lowering the depth by one for each level. The
  // ancestors passed on the way are not reported.
  for (;;) {
    if (reader->node->next != nullptr) {
      reader->node = reader->node->next;
      reader->state = kStart;
      return 1;
    }
    if (reader->node->parent == nullptr) {
      reader->state = kEnd;
      return 1;
    }
    if (reader->node->parent->type == XML_DOCUMENT_NODE) {
      reader->state = kEnd;
      return 0;
    }
    reader->node = reader->node->parent;
    reader->depth--;
    reader->state = kBacktrack;
  }
}

}  // namespace xreader

using namespace xreader;

extern "C" {

// Serves both a new reader, whose input is already attached and is passed as null, and a reused
// one, which gets a new input here. Returns 0 on success and -1 on failure. A non-null input is
// taken over in either case, and is freed here if there is no reader.
int xmlTextReaderSetup(xmlTextReaderPtr reader, xmlParserInputBufferPtr input, const char *URL, const char *encoding,
                       int options) {
  if (reader == nullptr) {
    if (input != nullptr) xmlFreeParserInputBuffer(input);
    return -1;
  }
  options |= XML_PARSE_COMPACT;
  reader->doc = nullptr;
  reader->entNr = 0;
  // Keeps the options with the XInclude bit still in them; the local copy loses that bit before it
  // reaches the parser.
  reader->parserFlags = options;
  // A reused reader starts out validating nothing, so a grammar or schema has to be set again
  // after each setup.
  reader->validate = kNotValidating;
  if (input != nullptr) {
    // The previous input is freed only if the reader owns it; otherwise it is just replaced.
    if (reader->input != nullptr && (reader->allocs & kOwnsInput)) {
      xmlFreeParserInputBuffer(reader->input);
      reader->allocs &= ~kOwnsInput;
    }
    reader->input = input;
    reader->allocs |= kOwnsInput;
  }
  // The scratch buffer and the handler table survive reuse and are created only when absent. The
  // table is zeroed so that no callback starts out as garbage.
  if (reader->buffer == nullptr) reader->buffer = xmlBufferCreateSize(kScratchSize);
  if (reader->sax == nullptr) {
    reader->sax = static_cast<xmlSAXHandlerPtr>(xmlMalloc(sizeof(xmlSAXHandler)));
    if (reader->sax != nullptr) memset(reader->sax, 0, sizeof(xmlSAXHandler));
  }
  if (reader->buffer == nullptr || reader->sax == nullptr) {
    generic_error(kSetupFailed);
    return -1;
  }
  wrap_handler(reader);
  reader->mode = XML_TEXTREADER_MODE_INITIAL;
  reader->node = nullptr;
  reader->curnode = nullptr;
  if (input != nullptr) {
    if (reader->ctxt == nullptr) {
      if (!create_context(reader, URL)) {
        generic_error(kSetupFailed);
        return -1;
      }
    } else {
      // The parse context is reused rather than rebuilt. The reset drops its old input, so it gets
      // a new stream over an empty buffer, separate from reader->input.
      reset_context(reader);
      xmlParserInputBufferPtr buf = xmlAllocParserInputBuffer(CHAR_ENC_NONE);
      if (buf == nullptr) return -1;
      xmlParserInputPtr stream = xmlNewInputStream(reader->ctxt);
      if (stream == nullptr) {
        xmlFreeParserInputBuffer(buf);
        return -1;
      }
      stream->filename = URL != nullptr ? reinterpret_cast<char *>(xmlCanonicPath(BAD_CAST URL)) : nullptr;
      stream->buf = buf;
      // The buffer is still empty, so base, cur and end all meet at the same place and the parser
      // sees no bytes yet.
      stream->base = stream->cur = xmlBufferContent(buf->decoded);
      stream->end = stream->base + xmlBufferLength(buf->decoded);
      if (inputPush(reader->ctxt, stream) < 0) {
        // The stream holds buf by now, so freeing the stream frees both. Before that link existed,
        // buf had to be freed by itself.
        xmlFreeInputStream(stream);
        return -1;
      }
      reader->base = 0;
    }
  }
  // A walker set up without an input has no parse context to set up.
  if (reader->ctxt == nullptr) return -1;
  // Whatever the starting point, reader and context end up sharing one dictionary. If each has its
  // own, the context's wins and the reader's is released; if only one exists, it is shared; if
  // neither does, one is created.
  if (reader->dict != nullptr) {
    if (reader->ctxt->dict == nullptr) {
      reader->ctxt->dict = reader->dict;
    } else if (reader->ctxt->dict != reader->dict) {
      xmlDictFree(reader->dict);
      reader->dict = reader->ctxt->dict;
    }
  } else {
    if (reader->ctxt->dict == nullptr) reader->ctxt->dict = xmlDictCreate();
    reader->dict = reader->ctxt->dict;
  }
  configure_context(reader);
  reader->allocs |= kOwnsContext;
  if (reader->xincctxt != nullptr) {
    xmlXIncludeFreeContext(reader->xincctxt);
    reader->xincctxt = nullptr;
  }
  // The reader does XInclude itself through process_xinclude, so the bit is taken out before the
  // options go to the parser context.
  if (options & XML_PARSE_XINCLUDE) {
    reader->xinclude = 1;
    options &= ~XML_PARSE_XINCLUDE;
  } else {
    reader->xinclude = 0;
  }
  reader->in_xinclude = 0;
  // Patterns from the last use are freed, but the table and its patternMax are kept for refilling.
  // Without a table both counts must be 0, as xmlTextReaderPreservePattern allocates one only when
  // patternMax is not positive.
  if (reader->patternTab == nullptr) {
    reader->patternNr = reader->patternMax = 0;
  } else {
    while (reader->patternNr > 0) xmlFreePattern(reader->patternTab[--reader->patternNr]);
  }
  if (options & XML_PARSE_VALIDATE) reader->validate = kDTD;
  xmlCtxtUseOptions(reader->ctxt, options);
  if (encoding != nullptr) {
    // An encoding name with no handler is passed over, and setup still succeeds.
    xmlCharEncodingHandlerPtr handler = xmlFindCharEncodingHandler(encoding);
    if (handler != nullptr) xmlSwitchToEncoding(reader->ctxt, handler);
  }
  if (URL != nullptr && reader->ctxt->input != nullptr && reader->ctxt->input->filename == nullptr)
    reader->ctxt->input->filename = reinterpret_cast<char *>(xmlStrdup(BAD_CAST URL));
  reader->doc = nullptr;
  return 0;
}

xmlTextReaderPtr xmlNewTextReaderFilename(const char *URI) {
  xmlParserInputBufferPtr input = xmlParserInputBufferCreateFilename(URI, CHAR_ENC_NONE);
  if (input == nullptr) return nullptr;
  xmlTextReaderPtr reader = xmlNewTextReader(input, URI);
  if (reader == nullptr) {
    xmlFreeParserInputBuffer(input);
    return nullptr;
  }
  reader->allocs |= kOwnsInput;
  // The directory gives relative references in the document a base to resolve against; one the
  // context already has is kept.
  if (reader->ctxt->directory == nullptr) reader->ctxt->directory = xmlParserGetDirectory(URI);
  return reader;
}

xmlTextReaderPtr xmlReaderForFile(const char *filename, const char *encoding, int options) {
  xmlTextReaderPtr reader = xmlNewTextReaderFilename(filename);
  if (reader == nullptr) return nullptr;
  // Input and URL are null because xmlNewTextReaderFilename has already attached both; this call
  // applies only the encoding and the options.
  xmlTextReaderSetup(reader, nullptr, nullptr, encoding, options);
  return reader;
}

xmlTextReaderPtr xmlReaderForMemory(const char *buffer, int size, const char *URL, const char *encoding, int options) {
  return reader_over(xmlParserInputBufferCreateStatic(buffer, size, CHAR_ENC_NONE), URL, encoding, options);
}

xmlTextReaderPtr xmlReaderForDoc(const xmlChar *cur, const char *URL, const char *encoding, int options) {
  // Checked before xmlStrlen, so a null document gives no reader, while an empty string still
  // reaches xmlReaderForMemory with size 0.
  if (cur == nullptr) return nullptr;
  return xmlReaderForMemory(reinterpret_cast<const char *>(cur), xmlStrlen(cur), URL, encoding, options);
}

xmlTextReaderPtr xmlReaderForFd(int fd, const char *URL, const char *encoding, int options) {
  return reader_over(fd_input(fd), URL, encoding, options);
}

xmlTextReaderPtr xmlReaderForIO(xmlInputReadCallback ioread, xmlInputCloseCallback ioclose, void *ioctx,
                                const char *URL, const char *encoding, int options) {
  if (ioread == nullptr) return nullptr;
  return reader_over(xmlParserInputBufferCreateIO(ioread, ioclose, ioctx, CHAR_ENC_NONE), URL, encoding, options);
}

int xmlReaderNewFile(xmlTextReaderPtr reader, const char *filename, const char *encoding, int options) {
  if (reader == nullptr || filename == nullptr) return -1;
  return renew(reader, xmlParserInputBufferCreateFilename(filename, CHAR_ENC_NONE), filename, encoding, options);
}

int xmlReaderNewMemory(xmlTextReaderPtr reader, const char *buffer, int size, const char *URL, const char *encoding,
                       int options) {
  if (reader == nullptr || buffer == nullptr) return -1;
  return renew(reader, xmlParserInputBufferCreateStatic(buffer, size, CHAR_ENC_NONE), URL, encoding, options);
}

int xmlReaderNewDoc(xmlTextReaderPtr reader, const xmlChar *cur, const char *URL, const char *encoding, int options) {
  if (reader == nullptr || cur == nullptr) return -1;
  return xmlReaderNewMemory(reader, reinterpret_cast<const char *>(cur), xmlStrlen(cur), URL, encoding, options);
}

int xmlReaderNewFd(xmlTextReaderPtr reader, int fd, const char *URL, const char *encoding, int options) {
  if (reader == nullptr || fd < 0) return -1;
  return renew(reader, fd_input(fd), URL, encoding, options);
}

int xmlReaderNewIO(xmlTextReaderPtr reader, xmlInputReadCallback ioread, xmlInputCloseCallback ioclose, void *ioctx,
                   const char *URL, const char *encoding, int options) {
  if (reader == nullptr || ioread == nullptr) return -1;
  return renew(reader, xmlParserInputBufferCreateIO(ioread, ioclose, ioctx, CHAR_ENC_NONE), URL, encoding, options);
}

// A walker has a document but no parse context, so calls that need one, such as the parser
// property functions, return -1 on it.
xmlTextReaderPtr xmlReaderWalker(xmlDocPtr doc) {
  if (doc == nullptr) return nullptr;
  auto *reader = static_cast<xmlTextReaderPtr>(xmlMalloc(sizeof(xmlTextReader)));
  if (reader == nullptr) {
    generic_error("xmlNewTextReader : malloc failed\n");
    return nullptr;
  }
  // Zeroing leaves node null, which is how walk_read knows that its first move is walk_start.
  memset(reader, 0, sizeof(*reader));
  reader->doc = doc;
  reader->dict = xmlDictCreate();
  reader->mode = XML_TEXTREADER_MODE_INITIAL;
  reader->state = kStart;
  return reader;
}

int xmlReaderNewWalker(xmlTextReaderPtr reader, xmlDocPtr doc) {
  if (reader == nullptr || doc == nullptr) return -1;
  // Freed while the ownership bit can still be read; allocs is overwritten further down and the
  // pointer cleared.
  if (reader->input != nullptr && (reader->allocs & kOwnsInput)) xmlFreeParserInputBuffer(reader->input);
  if (reader->ctxt != nullptr) reset_context(reader);
  reader->entNr = 0;
  reader->input = nullptr;
  reader->mode = XML_TEXTREADER_MODE_INITIAL;
  // A null node makes the next read start again at the first child of the new document.
  reader->node = nullptr;
  reader->curnode = nullptr;
  reader->base = 0;
  reader->allocs = kOwnsContext;
  reader->doc = doc;
  reader->state = kStart;
  // Uses the context's dictionary if there is one and otherwise creates one, because the encoding
  // and version getters intern their strings in it.
  if (reader->dict == nullptr)
    reader->dict = reader->ctxt != nullptr && reader->ctxt->dict != nullptr ? reader->ctxt->dict : xmlDictCreate();
  return 0;
}

int xmlTextReaderSetParserProp(xmlTextReaderPtr reader, int prop, int value) {
  if (reader == nullptr || reader->ctxt == nullptr) return -1;
  xmlParserCtxtPtr ctxt = reader->ctxt;
  switch (prop) {
    case XML_PARSER_LOADDTD:
      if (value == 0) {
        // Clears the attribute bit along with the load bit: a value of 6 becomes 0.
        ctxt->loadSubset = 0;
      } else if (ctxt->loadSubset == 0) {
        // Loading can be switched on only before reading starts. If it is already on, the call
        // succeeds at any time and changes nothing.
        if (reader->mode != XML_TEXTREADER_MODE_INITIAL) return -1;
        ctxt->loadSubset = kDtdLoad;
      }
      return 0;
    case XML_PARSER_DEFAULTATTRS:
      // Setting this bit alone makes loadSubset non-zero, so XML_PARSER_LOADDTD then reads back as
      // 1.
      if (value != 0) ctxt->loadSubset |= kDtdCompleteAttrs;
      else ctxt->loadSubset &= ~kDtdCompleteAttrs;
      return 0;
    case XML_PARSER_VALIDATE:
      if (value != 0) {
        ctxt->validate = 1;
        reader->validate = kDTD;
      } else {
        ctxt->validate = 0;
      }
      return 0;
    case XML_PARSER_SUBST_ENTITIES: ctxt->replaceEntities = value != 0 ? 1 : 0; return 0;
  }
  return -1;
}

int xmlTextReaderGetParserProp(xmlTextReaderPtr reader, int prop) {
  if (reader == nullptr || reader->ctxt == nullptr) return -1;
  xmlParserCtxtPtr ctxt = reader->ctxt;
  switch (prop) {
    // Validating against a DTD implies loading it, so either setting reports 1.
    case XML_PARSER_LOADDTD: return ctxt->loadSubset != 0 || ctxt->validate != 0 ? 1 : 0;
    case XML_PARSER_DEFAULTATTRS: return (ctxt->loadSubset & kDtdCompleteAttrs) ? 1 : 0;
    case XML_PARSER_VALIDATE: return reader->validate;
    case XML_PARSER_SUBST_ENTITIES: return ctxt->replaceEntities;
  }
  return -1;
}

int xmlTextReaderIsValid(xmlTextReaderPtr reader) {
  if (reader == nullptr) return -1;
  // A reader stopped by an error has not seen the whole document.
  if (reader->mode == XML_TEXTREADER_MODE_ERROR) return 0;
  // For a grammar or schema the answer covers what has been read so far, as the counters fill
  // while reading. The DTD answer is the parser's own flag, and a reader that validates nothing
  // gets 0.
  if (reader->validate == kRelaxNG) return reader->rngValidErrors == 0 ? 1 : 0;
  if (reader->validate == kXmlSchema) return reader->xsdValidErrors == 0 ? 1 : 0;
  if (reader->ctxt != nullptr && reader->ctxt->validate == 1) return reader->ctxt->valid;
  return 0;
}

namespace {

// The reader's handlers receive a schema context's messages through the relays, given the parse
// context as their data.
void relay_relaxng_parser(xmlTextReaderPtr reader, xmlRelaxNGParserCtxtPtr pctxt) {
  if (reader->errorFunc != nullptr) xmlRelaxNGSetParserErrors(pctxt, relay_error, relay_warning, reader->ctxt);
  if (reader->sErrorFunc != nullptr) xmlRelaxNGSetParserStructuredErrors(pctxt, relay_structured, reader->ctxt);
}

// Validation against `schema` from the first read on; false when no context can be made.
bool relaxng_start(xmlTextReaderPtr reader, xmlRelaxNGPtr schema) {
  reader->rngValidCtxt = xmlRelaxNGNewValidCtxt(schema);
  if (reader->rngValidCtxt == nullptr) return false;
  if (reader->errorFunc != nullptr)
    xmlRelaxNGSetValidErrors(reader->rngValidCtxt, relay_error, relay_warning, reader->ctxt);
  if (reader->sErrorFunc != nullptr)
    xmlRelaxNGSetValidStructuredErrors(reader->rngValidCtxt, relay_structured, reader->ctxt);
  // Ownership is not decided here: xmlTextReaderRelaxNGValidate sets kOwnsRelaxNG after success,
  // while xmlTextReaderRelaxNGSetSchema leaves the schema with the caller.
  reader->rngSchemas = schema;
  reader->rngValidErrors = 0;
  reader->rngFullNode = nullptr;
  reader->validate = kRelaxNG;
  return true;
}

}  // namespace

int xmlTextReaderRelaxNGValidate(xmlTextReaderPtr reader, const char *rng) {
  if (reader == nullptr) return -1;
  // A null path switches the grammar off, which is allowed at any point; setting one requires that
  // reading has not begun.
  if (rng == nullptr) {
    relaxng_release(reader);
    return 0;
  }
  if (reader->mode != XML_TEXTREADER_MODE_INITIAL) return -1;
  relaxng_release(reader);
  xmlRelaxNGParserCtxtPtr pctxt = xmlRelaxNGNewParserCtxt(rng);
  if (pctxt == nullptr) return -1;
  relay_relaxng_parser(reader, pctxt);
  xmlRelaxNGPtr schema = xmlRelaxNGParse(pctxt);
  xmlRelaxNGFreeParserCtxt(pctxt);
  if (schema == nullptr) return -1;
  if (!relaxng_start(reader, schema)) {
    // The reader holds no reference to the schema after a failed start, so it has to be freed
    // here.
    xmlRelaxNGFree(schema);
    return -1;
  }
  reader->allocs |= kOwnsRelaxNG;
  return 0;
}

int xmlTextReaderRelaxNGSetSchema(xmlTextReaderPtr reader, xmlRelaxNGPtr schema) {
  if (reader == nullptr) return -1;
  if (schema == nullptr) {
    relaxng_release(reader);
    return 0;
  }
  if (reader->mode != XML_TEXTREADER_MODE_INITIAL) return -1;
  relaxng_release(reader);
  return relaxng_start(reader, schema) ? 0 : -1;
}

namespace {

// Plugs the validation context into the parse stream, with the reader's relays; false when the
// plug is refused.
bool schema_start(xmlTextReaderPtr reader, xmlSchemaValidCtxtPtr vctxt) {
  reader->xsdValidCtxt = vctxt;
  // The plug is given the addresses of the context's handler and user data, so it can put itself
  // in front of them; reader->ctxt must therefore exist, which the callers check.
  reader->xsdPlug = xmlSchemaSAXPlug(vctxt, &reader->ctxt->saxHandler, &reader->ctxt->userData);
  if (reader->xsdPlug == nullptr) return false;
  if (reader->errorFunc != nullptr) xmlSchemaSetValidErrors(vctxt, relay_error, relay_warning, reader->ctxt);
  if (reader->sErrorFunc != nullptr) xmlSchemaSetValidStructuredErrors(vctxt, relay_structured, reader->ctxt);
  reader->xsdValidErrors = 0;
  reader->validate = kXmlSchema;
  return true;
}

// Takes either a schema path or a ready context, not both. With neither, it just ends schema
// validation.
int schema_validate(xmlTextReaderPtr reader, const char *xsd, xmlSchemaValidCtxtPtr ctxt) {
  if (reader == nullptr || (xsd != nullptr && ctxt != nullptr)) return -1;
  if ((xsd != nullptr || ctxt != nullptr) && (reader->mode != XML_TEXTREADER_MODE_INITIAL || reader->ctxt == nullptr))
    return -1;
  schema_release(reader);
  if (xsd == nullptr && ctxt == nullptr) return 0;
  if (ctxt != nullptr) {
    reader->xsdPreserveCtxt = 1;
    if (!schema_start(reader, ctxt)) {
      // Cleared by hand rather than through schema_release, as the context is the caller's and
      // there is no plug to remove.
      reader->xsdValidCtxt = nullptr;
      reader->xsdPreserveCtxt = 0;
      return -1;
    }
    return 0;
  }
  xmlSchemaParserCtxtPtr pctxt = xmlSchemaNewParserCtxt(xsd);
  if (pctxt == nullptr) return -1;
  if (reader->errorFunc != nullptr) xmlSchemaSetParserErrors(pctxt, relay_error, relay_warning, reader->ctxt);
  xmlSchemaPtr schema = xmlSchemaParse(pctxt);
  xmlSchemaFreeParserCtxt(pctxt);
  if (schema == nullptr) return -1;
  xmlSchemaValidCtxtPtr vctxt = xmlSchemaNewValidCtxt(schema);
  if (vctxt == nullptr) {
    xmlSchemaFree(schema);
    return -1;
  }
  // Stored before the start, so that on failure schema_release frees the schema and the validation
  // context together.
  reader->xsdSchemas = schema;
  if (!schema_start(reader, vctxt)) {
    schema_release(reader);
    return -1;
  }
  return 0;
}

}  // namespace

int xmlTextReaderSchemaValidate(xmlTextReaderPtr reader, const char *xsd) {
  return schema_validate(reader, xsd, nullptr);
}

int xmlTextReaderSchemaValidateCtxt(xmlTextReaderPtr reader, xmlSchemaValidCtxtPtr ctxt, int) {
  return schema_validate(reader, nullptr, ctxt);
}

int xmlTextReaderSetSchema(xmlTextReaderPtr reader, xmlSchemaPtr schema) {
  if (reader == nullptr) return -1;
  if (schema == nullptr) {
    schema_release(reader);
    return 0;
  }
  if (reader->mode != XML_TEXTREADER_MODE_INITIAL || reader->ctxt == nullptr) return -1;
  schema_release(reader);
  // The schema is not put in xsdSchemas, so it stays the caller's and must outlive the validation;
  // only the context built here is the reader's to free.
  xmlSchemaValidCtxtPtr vctxt = xmlSchemaNewValidCtxt(schema);
  if (vctxt == nullptr) return -1;
  if (!schema_start(reader, vctxt)) {
    schema_release(reader);
    return -1;
  }
  return 0;
}

// Returns the new pattern's index, counting from 0, or -1. The table starts with 4 slots and
// doubles when full, so the fifth pattern grows it to 8. The compiled pattern is freed on each
// failure after compiling.
int xmlTextReaderPreservePattern(xmlTextReaderPtr reader, const xmlChar *pattern, const xmlChar **namespaces) {
  if (reader == nullptr || pattern == nullptr) return -1;
  xmlPatternPtr comp = xmlPatterncompile(pattern, reader->dict, 0, namespaces);
  if (comp == nullptr) return -1;
  if (reader->patternMax <= 0) {
    reader->patternTab = static_cast<xmlPatternPtr *>(xmlMalloc(4 * sizeof(xmlPatternPtr)));
    if (reader->patternTab == nullptr) {
      generic_error("xmlMalloc failed !\n");
      xmlFreePattern(comp);
      return -1;
    }
    reader->patternMax = 4;
  }
  if (reader->patternNr >= reader->patternMax) {
    // The result goes into a local first, because a failed realloc leaves the old table valid and
    // still in use.
    auto *tab = static_cast<xmlPatternPtr *>(
        xmlRealloc(reader->patternTab, static_cast<size_t>(reader->patternMax) * 2 * sizeof(xmlPatternPtr)));
    if (tab == nullptr) {
      generic_error("xmlRealloc failed !\n");
      xmlFreePattern(comp);
      return -1;
    }
    reader->patternTab = tab;
    reader->patternMax *= 2;
  }
  reader->patternTab[reader->patternNr] = comp;
  return reader->patternNr++;
}

// Works only on a reader that has a document set, such as a walker. Unlike walk_next_tree it does
// not climb: with no next sibling it returns 0 and leaves position and state as they were.
int xmlTextReaderNextSibling(xmlTextReaderPtr reader) {
  if (reader == nullptr || reader->doc == nullptr) return -1;
  if (reader->state == kEnd) return 0;
  if (reader->node == nullptr) return walk_next_tree(reader);
  if (reader->node->next != nullptr) {
    reader->node = reader->node->next;
    reader->state = kStart;
    return 1;
  }
  return 0;
}

// A walker's document comes first; a parsing reader has doc null and uses the one its context is
// building, which may not exist before the first read.
static xmlDocPtr document_of(xmlTextReaderPtr reader) {
  if (reader->doc != nullptr) return reader->doc;
  return reader->ctxt != nullptr ? reader->ctxt->document : nullptr;
}

const xmlChar *xmlTextReaderConstEncoding(xmlTextReaderPtr reader) {
  if (reader == nullptr) return nullptr;
  xmlDocPtr doc = document_of(reader);
  if (doc == nullptr || doc->encoding == nullptr) return nullptr;
  // The string is interned in the reader's dictionary, so the caller must not free it, and it
  // stays valid as long as that dictionary does. The -1 has the length measured up to the
  // terminating zero.
  return xmlDictLookup(reader->dict, doc->encoding, -1);
}

const xmlChar *xmlTextReaderConstXmlVersion(xmlTextReaderPtr reader) {
  if (reader == nullptr) return nullptr;
  xmlDocPtr doc = document_of(reader);
  if (doc == nullptr || doc->version == nullptr) return nullptr;
  return xmlDictLookup(reader->dict, doc->version, -1);
}

int xmlTextReaderStandalone(xmlTextReaderPtr reader) {
  if (reader == nullptr) return -1;
  xmlDocPtr doc = document_of(reader);
  return doc != nullptr ? doc->standalone : -1;
}

}  // extern "C"
