// The tree builder's document, DTD, declaration and entity callbacks: the document and its subsets,
// declarations handed to the declaration store, entity look-up and resolution, and loading the external
// subset on a temporary input stack.
#include "dtd_hooks.h"
#include "quorle/io.h"
#include "quorle/memory.h"
#include "quorle/uri.h"
#include "sax2_internal.h"

using namespace quorle::sax2;

namespace {

// Receives parser events and turns them into the document-level parts of a tree. The parser
// context carries the shared state: document, node, inSubset and the input stack decide where each
// result goes. xmlSAX2StartDocument has to run before the rest, since the subset and declaration
// callbacks give up or report an error without a document. The subset callbacks then make the
// DTDs, and later declarations land in the one that inSubset selects. Entity look-ups read those
// declarations back and may parse further input. Nodes that cannot be linked into the tree are
// freed here.
constexpr int IN_INTERNAL_SUBSET = 1;
constexpr int IN_EXTERNAL_SUBSET = 2;
// Starting capacity of the temporary input stack, in pointers. It sizes the allocation and also
// sets inputCapacity, so the two uses must agree.
constexpr int EXTERNAL_SUBSET_STACK = 5;

// The base that relative system identifiers resolve against: the external entity being read, which
// for text from an internal entity (named by none) is the nearest one below it on the input stack.
const xmlChar *resolution_base(const xmlParserCtxt *ctxt) {
  if (ctxt->input != nullptr && ctxt->input->filename != nullptr)
    return reinterpret_cast<const xmlChar *>(ctxt->input->filename);
  // Goes from the top of the stack downwards. With three inputs named "a.xml", "b.ent" and null, i
  // is 2, then 1, and "b.ent" is returned.
  for (int i = ctxt->inputCount - 1; i >= 0; i--)
    if (ctxt->inputStack[i]->filename != nullptr)
      return reinterpret_cast<const xmlChar *>(ctxt->inputStack[i]->filename);
  // With no named input, as for a document parsed from memory, the context's directory serves as
  // the base.
  return reinterpret_cast<const xmlChar *>(ctxt->directory);
}

// Stores the resolved system identifier, which xmlSAX2GetEntity later loads from. It has to run
// while the declaring input is still current, because the base comes from the input stack. A
// refused declaration (null entity) and a URI already set are left alone.
void set_entity_uri(xmlParserCtxt *ctxt, xmlEntityPtr ent, const xmlChar *systemId) {
  if (ent == nullptr || ent->URI != nullptr || systemId == nullptr) return;
  ent->URI = xmlBuildURI(systemId, resolution_base(ctxt));
}

// The subset a declaration goes to, or none after reporting a declaration outside any subset.
xmlDtdPtr declaration_subset(xmlParserCtxt *ctxt, int code, const char *msg, const xmlChar *name) {
  if (ctxt->document != nullptr) {
    // The subset pointer is returned as it stands, so it can be null without any error from here.
    // The error below is for a missing document or an inSubset that names neither subset.
    if (ctxt->inSubset == IN_INTERNAL_SUBSET) return ctxt->document->internalSubset;
    if (ctxt->inSubset == IN_EXTERNAL_SUBSET) return ctxt->document->externalSubset;
  }
  fatal_err(ctxt, code, msg, name);
  return nullptr;
}

// Unlike declaration_subset, this neither reports anything nor looks at whether the subset's DTD
// exists.
bool in_subset(const xmlParserCtxt *ctxt) {
  return ctxt->document != nullptr && (ctxt->inSubset == IN_INTERNAL_SUBSET || ctxt->inSubset == IN_EXTERNAL_SUBSET);
}

// Places a comment or processing instruction where the parse currently is.
void place_misc(xmlParserCtxt *ctxt, xmlNodePtr node) {
  xmlDocPtr doc = ctxt->document;
  xmlNodePtr parent = ctxt->node;
  xmlNodePtr placed;
  // An open subset takes the node even when an element is current. If its DTD is missing, the
  // choice falls to the later branches.
  if (ctxt->inSubset == IN_INTERNAL_SUBSET && doc->internalSubset != nullptr) {
    placed = xmlAddChild(reinterpret_cast<xmlNodePtr>(doc->internalSubset), node);
  } else if (ctxt->inSubset == IN_EXTERNAL_SUBSET && doc->externalSubset != nullptr) {
    placed = xmlAddChild(reinterpret_cast<xmlNodePtr>(doc->externalSubset), node);
  } else if (doc->children == nullptr || parent == nullptr) {
    // Covers comments and instructions before the root, when the document is still empty, and
    // after it, when no node is current.
    placed = xmlAddChild(reinterpret_cast<xmlNodePtr>(doc), node);
  } else if (parent->type == XML_ELEMENT_NODE) {
    placed = xmlAddChild(parent, node);
  } else {
    placed = xmlAddSibling(parent, node);
  }
  // This function owns the node until it is linked, so a refused one would otherwise leak.
  if (placed == nullptr) xmlFreeNode(node);
}

// Frees the streams still on the temporary stack and then the array. It must run before the saved
// stack is put back, or it would free the document's own inputs.
void release_subset_inputs(xmlParserCtxt *ctxt) {
  while (ctxt->inputCount > 0) xmlFreeInputStream(inputPop(ctxt));
  xmlFree(ctxt->inputStack);
}

}  // namespace

extern "C" {

void xmlSAX2StartDocument(void *ctx) {
  xmlParserCtxt *ctxt = context(ctx);
  if (ctxt == nullptr) return;
  xmlDocPtr doc;
  if (ctxt->htmlMode) {
    // A document already in the context is kept in HTML mode, whereas XML mode below makes a new
    // one.
    if (ctxt->document == nullptr) {
      ctxt->document = htmlNewDocNoDtD(nullptr, nullptr);
      // The HTML parser interns every tag and attribute name in the context's dictionary: the tree
      // keeps them from there rather than a copy per node.
      if (ctxt->document != nullptr && ctxt->dict != nullptr) {
        ctxt->document->dict = ctxt->dict;
        // The document releases the dictionary on its own when freed, so it needs its own
        // reference to keep its names alive after the context is gone.
        xmlDictReference(ctxt->dict);
      }
    }
    doc = ctxt->document;
    if (doc == nullptr) {
      err_memory(ctxt, "xmlSAX2StartDocument");
      return;
    }
    doc->docProperties = XML_DOC_HTML;
    doc->parseOptions = ctxt->options;
  } else {
    doc = ctxt->document = xmlNewDoc(ctxt->version);
    if (doc == nullptr) {
      err_memory(ctxt, "xmlSAX2StartDocument");
      return;
    }
    doc->docProperties = (ctxt->options & XML_PARSE_FOURTH_EDITION) ? XML_DOC_OLD10 : 0;
    doc->parseOptions = ctxt->options;
    if (ctxt->encoding != nullptr) {
      // Copied because the context keeps its string. An encoding set here also makes
      // xmlSAX2EndDocument leave the field alone.
      doc->encoding = xmlStrdup(ctxt->encoding);
      if (doc->encoding == nullptr) {
        err_memory(ctxt, "xmlSAX2StartDocument");
        return;
      }
    }
    doc->standalone = ctxt->standalone;
    // For XML the dictionary is shared only when the parser's names come from it, which dictNames
    // tells.
    if (ctxt->dictNames && ctxt->dict != nullptr) {
      doc->dict = ctxt->dict;
      xmlDictReference(doc->dict);
    }
  }
  if (doc->url == nullptr && ctxt->input != nullptr && ctxt->input->filename != nullptr) {
    doc->url = xmlPathToURI(reinterpret_cast<const xmlChar *>(ctxt->input->filename));
    if (doc->url == nullptr) err_memory(ctxt, "xmlSAX2StartDocument");
  }
}

// Runs the checks that need the whole tree, such as references to IDs that may appear later, then
// fills in the encoding and charset if they are still unset.
void xmlSAX2EndDocument(void *ctx) {
  xmlParserCtxt *ctxt = context(ctx);
  if (ctxt == nullptr) return;
  xmlDocPtr doc = ctxt->document;
  if (ctxt->validate && ctxt->wellFormed && doc != nullptr && doc->internalSubset != nullptr)
    ctxt->valid &= xmlValidateDocumentFinal(&ctxt->validCtxt, doc);
  if (doc == nullptr) return;
  if (doc->encoding == nullptr) {
    if (ctxt->encoding != nullptr) {
      // The string changes owner here. Clearing the context's pointer keeps it from being freed
      // twice.
      doc->encoding = ctxt->encoding;
      ctxt->encoding = nullptr;
    } else if (ctxt->inputStack != nullptr && ctxt->inputCount > 0 && ctxt->inputStack[0]->encoding != nullptr) {
      // Index 0 is the bottom of the stack, the document's own input. That stream keeps its
      // string, so the document gets a copy.
      doc->encoding = xmlStrdup(ctxt->inputStack[0]->encoding);
      if (doc->encoding == nullptr) err_memory(ctxt, "xmlSAX2EndDocument");
    }
  }
  if (ctxt->charset != CHAR_ENC_NONE && doc->charset == CHAR_ENC_NONE) doc->charset = ctxt->charset;
}

void xmlSAX2InternalSubset(void *ctx, const xmlChar *name, const xmlChar *ExternalID, const xmlChar *SystemID) {
  xmlParserCtxt *ctxt = context(ctx);
  if (ctxt == nullptr || ctxt->document == nullptr) return;
  xmlDocPtr doc = ctxt->document;
  // On a repeated document type declaration, HTML keeps the first DTD and XML replaces it. The old
  // one is unlinked before it is freed, so that the document's child list holds no pointer to it.
  if (xmlDtdPtr dtd = xmlGetIntSubset(doc)) {
    if (ctxt->htmlMode) return;
    xmlUnlinkNode(reinterpret_cast<xmlNodePtr>(dtd));
    xmlFreeDtd(dtd);
    // Cleared before the creation call, which would otherwise be given a document pointing at the
    // freed DTD.
    doc->internalSubset = nullptr;
  }
  doc->internalSubset = xmlCreateIntSubset(doc, name, ExternalID, SystemID);
  if (doc->internalSubset == nullptr) err_memory(ctxt, "xmlSAX2InternalSubset");
}

void xmlSAX2ExternalSubset(void *ctx, const xmlChar *name, const xmlChar *ExternalID, const xmlChar *SystemID) {
  xmlParserCtxt *ctxt = context(ctx);
  if (ctxt == nullptr) return;
  // Leaving here is not an error: the parse goes on without the external subset.
  if ((ExternalID == nullptr && SystemID == nullptr) || !(ctxt->validate || ctxt->loadSubset) || !ctxt->wellFormed ||
      ctxt->document == nullptr)
    return;
  if (ctxt->saxHandler == nullptr || ctxt->saxHandler->resolveEntity == nullptr) return;
  // Resolved before the DTD is made, so that a subset that cannot be loaded leaves no empty
  // external DTD behind. From here on the stream belongs to this function.
  xmlParserInputPtr input = ctxt->saxHandler->resolveEntity(ctxt->userData, ExternalID, SystemID);
  if (input == nullptr) return;
  if (xmlNewDtd(ctxt->document, name, ExternalID, SystemID) == nullptr) {
    xmlFreeInputStream(input);
    err_memory(ctxt, "xmlSAX2ExternalSubset");
    return;
  }

  // The subset is parsed in the same context, so the fields that describe the current input are
  // saved and put back together at the end. The charset is among them because reading the subset
  // may change it.
  xmlParserInputPtr old_input = ctxt->input;
  int old_count = ctxt->inputCount;
  int old_capacity = ctxt->inputCapacity;
  xmlParserInputPtr *old_stack = ctxt->inputStack;
  int old_charset = ctxt->charset;

  // With a stack of its own, reaching the end of the subset cannot pop through into the document's
  // text.
  ctxt->inputStack = static_cast<xmlParserInputPtr *>(xmlMalloc(EXTERNAL_SUBSET_STACK * sizeof(xmlParserInputPtr)));
  if (ctxt->inputStack == nullptr) {
    // The failed allocation overwrote only this pointer. The other input fields are still
    // untouched and need no restoring.
    ctxt->inputStack = old_stack;
    xmlFreeInputStream(input);
    err_memory(ctxt, "xmlSAX2ExternalSubset");
    return;
  }
  ctxt->inputCount = 0;
  ctxt->inputCapacity = EXTERNAL_SUBSET_STACK;
  ctxt->input = nullptr;
  if (inputPush(ctxt, input) < 0) {
    release_subset_inputs(ctxt);
  } else {
    // The stream needs a name before parsing starts, because resolution_base uses it for relative
    // identifiers inside the subset.
    if (input->filename == nullptr) input->filename = reinterpret_cast<char *>(xmlCanonicPath(SystemID));
    input->line = 1;
    input->col = 1;
    // Moves the buffer's start to the read position, so that offsets measured from base begin at
    // 0.
    input->base = input->cur;
    input->freeBase = nullptr;
    xmlParseExternalSubset(ctxt, ExternalID, SystemID);
    release_subset_inputs(ctxt);
  }
  ctxt->input = old_input;
  ctxt->inputCount = old_count;
  ctxt->inputCapacity = old_capacity;
  ctxt->inputStack = old_stack;
  ctxt->charset = old_charset;
}

int xmlSAX2IsStandalone(void *ctx) {
  xmlParserCtxt *ctxt = context(ctx);
  // Compared with 1 exactly, because the field can also hold negative values when the document
  // makes no standalone statement.
  return ctxt != nullptr && ctxt->document != nullptr && ctxt->document->standalone == 1 ? 1 : 0;
}

int xmlSAX2HasInternalSubset(void *ctx) {
  xmlParserCtxt *ctxt = context(ctx);
  return ctxt != nullptr && ctxt->document != nullptr && ctxt->document->internalSubset != nullptr ? 1 : 0;
}

int xmlSAX2HasExternalSubset(void *ctx) {
  xmlParserCtxt *ctxt = context(ctx);
  return ctxt != nullptr && ctxt->document != nullptr && ctxt->document->externalSubset != nullptr ? 1 : 0;
}

void xmlSAX2EntityDecl(void *ctx, const xmlChar *name, int type, const xmlChar *publicId, const xmlChar *systemId,
                       xmlChar *content) {
  xmlParserCtxt *ctxt = context(ctx);
  if (ctxt == nullptr) return;
  xmlEntityPtr ent;
  if (ctxt->inSubset == IN_INTERNAL_SUBSET && ctxt->document != nullptr) {
    ent = xmlAddDocEntity(ctxt->document, name, type, publicId, systemId, content);
    // In XML the first declaration of an entity is binding, so a later one is dropped without an
    // error and only a pedantic parse hears of it.
    if (ent == nullptr && ctxt->pedantic)
      warning(ctxt, WAR_ENTITY_REDEFINED, "Entity(%s) already defined in the internal subset\n", name);
  } else if (ctxt->inSubset == IN_EXTERNAL_SUBSET && ctxt->document != nullptr) {
    ent = xmlAddDtdEntity(ctxt->document, name, type, publicId, systemId, content);
    if (ent == nullptr && ctxt->pedantic && ctxt->saxHandler != nullptr && ctxt->saxHandler->warning != nullptr)
      ctxt->saxHandler->warning(ctxt->userData, "Entity(%s) already defined in the external subset\n", name);
  } else {
    fatal_err(ctxt, ERR_ENTITY_PROCESSING, "SAX.xmlSAX2EntityDecl(%s) called while not in subset\n", name);
    return;
  }
  set_entity_uri(ctxt, ent, systemId);
}

void xmlSAX2UnparsedEntityDecl(void *ctx, const xmlChar *name, const xmlChar *publicId, const xmlChar *systemId,
                               const xmlChar *notationName) {
  xmlParserCtxt *ctxt = context(ctx);
  if (ctxt == nullptr) return;
  if (!in_subset(ctxt)) {
    fatal_err(ctxt, XML_ERR_INTERNAL_ERROR, "SAX.xmlSAX2UnparsedEntityDecl(%s) called while not in subset\n", name);
    return;
  }
  bool internal = ctxt->inSubset == IN_INTERNAL_SUBSET;
  // The two functions take the same arguments, so choosing one here lets a single call serve both
  // subsets. The notation name travels in the content argument.
  auto add = internal ? xmlAddDocEntity : xmlAddDtdEntity;
  xmlEntityPtr ent = add(ctxt->document, name, XML_EXTERNAL_GENERAL_UNPARSED_ENTITY, publicId, systemId, notationName);
  if (ent == nullptr && ctxt->pedantic && ctxt->saxHandler != nullptr && ctxt->saxHandler->warning != nullptr)
    ctxt->saxHandler->warning(ctxt->userData,
                              internal ? "Entity(%s) already defined in the internal subset\n"
                                       : "Entity(%s) already defined in the external subset\n",
                              name);
  set_entity_uri(ctxt, ent, systemId);
}

// This function is responsible for freeing tree on each early return. Once xmlAddAttributeDecl is
// called, the list is its concern and must not be freed here.
void xmlSAX2AttributeDecl(void *ctx, const xmlChar *elem, const xmlChar *fullname, int type, int def,
                          const xmlChar *defaultValue, xmlEnumerationPtr tree) {
  xmlParserCtxt *ctxt = context(ctx);
  if (ctxt == nullptr || ctxt->document == nullptr) {
    xmlFreeEnumeration(tree);
    return;
  }
  if (xmlStrEqual(fullname, BAD_CAST "xml:id") && type != ATTRIBUTE_TYPE_ID) {
    // Reported, but not held against the document's validity.
    int valid = ctxt->valid;
    err_valid(ctxt, DTD_XMLID_TYPE, "xml:id : attribute type should be ID\n", fullname, elem);
    ctxt->valid = valid;
  }
  xmlDtdPtr dtd = declaration_subset(ctxt, XML_ERR_INTERNAL_ERROR,
                                     "SAX.xmlSAX2AttributeDecl(%s) called while not in subset\n", fullname);
  if (dtd == nullptr) {
    xmlFreeEnumeration(tree);
    return;
  }
  xmlChar *prefix = nullptr;
  // Splits "xml:lang" into prefix "xml" and name "lang", while plain "lang" leaves the prefix
  // null. Both strings are freed at the end.
  xmlChar *name = xmlSplitQName(ctxt, fullname, &prefix);
  if (name == nullptr) {
    xmlFree(prefix);
    xmlFreeEnumeration(tree);
    parser_err_memory(ctxt, "xmlSAX2AttributeDecl");
    return;
  }
  // Reset so that a 0 after the call can only come from this declaration. It is then carried over
  // to the context's own flag.
  ctxt->validCtxt.valid = 1;
  xmlAttributePtr attr = xmlAddAttributeDecl(&ctxt->validCtxt, dtd, elem, name, prefix, type, def, defaultValue, tree);
  if (ctxt->validCtxt.valid == 0) ctxt->valid = 0;
  // Combining with &= keeps an earlier failure: 0 & 1 is still 0, so a good declaration cannot
  // make the document valid again.
  if (attr != nullptr && checks_dtd(ctxt))
    ctxt->valid &= xmlValidateAttributeDecl(&ctxt->validCtxt, ctxt->document, attr);
  xmlFree(prefix);
  xmlFree(name);
}

void xmlSAX2ElementDecl(void *ctx, const xmlChar *name, int type, xmlElementContentPtr content) {
  xmlParserCtxt *ctxt = context(ctx);
  if (ctxt == nullptr || ctxt->document == nullptr) return;
  xmlDtdPtr dtd = declaration_subset(ctxt, XML_ERR_INTERNAL_ERROR,
                                     "SAX.xmlSAX2ElementDecl(%s) called while not in subset\n", name);
  if (dtd == nullptr) return;
  xmlElementPtr elem = xmlAddElementDecl(&ctxt->validCtxt, dtd, name, type, content);
  // A refused declaration, such as a second one for the same element type, makes the document
  // invalid but does not stop the parse.
  if (elem == nullptr) ctxt->valid = 0;
  if (checks_dtd(ctxt)) ctxt->valid &= xmlValidateElementDecl(&ctxt->validCtxt, ctxt->document, elem);
}

void xmlSAX2NotationDecl(void *ctx, const xmlChar *name, const xmlChar *publicId, const xmlChar *systemId) {
  xmlParserCtxt *ctxt = context(ctx);
  if (ctxt == nullptr || ctxt->document == nullptr) return;
  // A notation needs at least one identifier. This is tested first, so a declaration with neither
  // never reaches the store.
  if (publicId == nullptr && systemId == nullptr) {
    fatal_err(ctxt, ERR_NOTATION_PROCESSING, "SAX.xmlSAX2NotationDecl(%s) externalID or PublicID missing\n", name);
    return;
  }
  xmlDtdPtr dtd = declaration_subset(ctxt, ERR_NOTATION_PROCESSING,
                                     "SAX.xmlSAX2NotationDecl(%s) called while not in subset\n", name);
  if (dtd == nullptr) return;
  xmlNotationPtr nota = xmlAddNotationDecl(&ctxt->validCtxt, dtd, name, publicId, systemId);
  if (nota == nullptr) ctxt->valid = 0;
  if (checks_dtd(ctxt)) ctxt->valid &= xmlValidateNotationDecl(&ctxt->validCtxt, ctxt->document, nota);
}

// Finds the entity and, when validating or substituting, loads an external parsed entity on
// demand. The parsed nodes are hung under the entity, and having children is what keeps a later
// look-up from loading it again.
xmlEntityPtr xmlSAX2GetEntity(void *ctx, const xmlChar *name) {
  xmlParserCtxt *ctxt = context(ctx);
  if (ctxt == nullptr) return nullptr;
  // Inside a subset the predefined names are not short-cut, since a DTD may declare entities such
  // as lt or amp itself.
  if (ctxt->inSubset == 0) {
    if (xmlEntityPtr predefined = xmlGetPredefinedEntity(name)) return predefined;
  }
  xmlDocPtr doc = ctxt->document;
  xmlEntityPtr ret;
  if (doc != nullptr && doc->standalone == 1) {
    if (ctxt->inSubset == IN_EXTERNAL_SUBSET) {
      // The look-up leaves out the external subset while standalone is 1, so the flag is lowered
      // for the call and then restored. Text in the external subset may use entities declared
      // there without an error.
      doc->standalone = 0;
      ret = xmlGetDocEntity(doc, name);
      doc->standalone = 1;
    } else {
      ret = xmlGetDocEntity(doc, name);
      if (ret == nullptr) {
        // Tries again with the external subset in view. An entity found only this way is still
        // returned, but reported, because it contradicts the standalone declaration. A name
        // declared nowhere gives null and no error here.
        doc->standalone = 0;
        ret = xmlGetDocEntity(doc, name);
        if (ret != nullptr)
          fatal_err(ctxt, ERR_ENTITY_STANDALONE, "Entity(%s) document marked standalone but requires external subset\n",
                    name);
        doc->standalone = 1;
      }
    }
  } else {
    ret = xmlGetDocEntity(doc, name);
  }
  if (ret != nullptr && (ctxt->validate || ctxt->replaceEntities) && ret->children == nullptr &&
      ret->entityType == XML_EXTERNAL_GENERAL_PARSED_ENTITY) {
    xmlNodePtr children = nullptr;
    if (xmlParseCtxtExternalEntity(ctxt, ret->URI, ret->ExternalID, &children) != 0) {
      // Nodes built before the failure are not linked to anything yet, so they have to be freed
      // here.
      xmlFreeNodeList(children);
      fatal_err(ctxt, ERR_ENTITY_PROCESSING, "Failure to process entity %s\n", name);
      // Validation is switched off because its results would mean little without the entity's
      // content.
      ctxt->validate = 0;
      return nullptr;
    }
    xmlAddChildList(reinterpret_cast<xmlNodePtr>(ret), children);
    // Marks the nodes as the entity's own, so that they are freed along with it.
    ret->ownsChildren = 1;
    if (ret->expansionCheck == 0) ret->expansionCheck = 1;
  }
  return ret;
}

xmlEntityPtr xmlSAX2GetParameterEntity(void *ctx, const xmlChar *name) {
  xmlParserCtxt *ctxt = context(ctx);
  if (ctxt == nullptr) return nullptr;
  return xmlGetParameterEntity(ctxt->document, name);
}

xmlParserInputPtr xmlSAX2ResolveEntity(void *ctx, const xmlChar *publicId, const xmlChar *systemId) {
  xmlParserCtxt *ctxt = context(ctx);
  if (ctxt == nullptr) return nullptr;
  xmlChar *uri = xmlBuildURI(systemId, resolution_base(ctxt));
  xmlParserInputPtr input = xmlLoadExternalEntity(reinterpret_cast<const char *>(uri),
                                                  reinterpret_cast<const char *>(publicId), ctxt);
  // The resolved identifier is needed only for the load. The stream goes to the caller, which has
  // to free it or push it, as xmlSAX2ExternalSubset does with what its handler returns.
  xmlFree(uri);
  return input;
}

void xmlSAX2Reference(void *ctx, const xmlChar *name) {
  xmlParserCtxt *ctxt = context(ctx);
  if (ctxt == nullptr || name == nullptr) return;
  // A leading '#' marks a character reference, such as "#38", and other names are entity
  // references.
  xmlNodePtr ref = name[0] == '#' ? xmlNewCharRef(ctxt->document, name) : xmlNewReference(ctxt->document, name);
  if (ref == nullptr) {
    err_memory(ctxt, "xmlSAX2Reference");
    return;
  }
  if (xmlAddChild(ctxt->node, ref) == nullptr) xmlFreeNode(ref);
}

void xmlSAX2CDataBlock(void *ctx, const xmlChar *value, int len) {
  xmlParserCtxt *ctxt = context(ctx);
  if (ctxt == nullptr || ctxt->node == nullptr) return;
  xmlNodePtr last = xmlGetLastChild(ctxt->node);
  // Text that follows a CDATA node is joined to it: "ab" and then "cd" leave one node holding
  // "abcd".
  if (last != nullptr && last->type == XML_CDATA_SECTION_NODE) {
    if (xmlTextConcat(last, value, len) != 0) err_memory(ctxt, "xmlSAX2CDataBlock");
    return;
  }
  xmlNodePtr cdata = xmlNewCDataBlock(ctxt->document, value, len);
  if (cdata == nullptr) {
    err_memory(ctxt, "xmlSAX2CDataBlock");
    return;
  }
  if (xmlAddChild(ctxt->node, cdata) == nullptr) xmlFreeNode(cdata);
}

void xmlSAX2Comment(void *ctx, const xmlChar *value) {
  xmlParserCtxt *ctxt = context(ctx);
  if (ctxt == nullptr || ctxt->document == nullptr) return;
  xmlNodePtr node = xmlNewDocComment(ctxt->document, value);
  if (node == nullptr) {
    err_memory(ctxt, "xmlSAX2Comment");
    return;
  }
  // Set before place_misc, which may free the node.
  if (ctxt->lineNumbers && ctxt->input != nullptr) node->line = pinned_line(ctxt);
  place_misc(ctxt, node);
}

void xmlSAX2ProcessingInstruction(void *ctx, const xmlChar *target, const xmlChar *data) {
  xmlParserCtxt *ctxt = context(ctx);
  if (ctxt == nullptr || ctxt->document == nullptr || target == nullptr) return;
  xmlNodePtr node = xmlNewDocPI(ctxt->document, target, data);
  if (node == nullptr) {
    err_memory(ctxt, "xmlSAX2ProcessingInstruction");
    return;
  }
  // As for comments, the line has to be recorded while the node is certain to exist.
  if (ctxt->lineNumbers && ctxt->input != nullptr) node->line = pinned_line(ctxt);
  place_misc(ctxt, node);
}

}  // extern "C"
