// The DTD half of the parser: the document type declaration, the internal and external subsets,
// conditional sections, parameter-entity references between declarations, and DTDs parsed alone.
#include <string.h>

#include "dtd_parse_internal.h"
#include "quorle/sax2.h"
#include "quorle/tree.h"
#include "quorle/uri.h"

using namespace quorle::dtdparse;

namespace {

// A three-letter name thus needs 3 + 5 = 8 bytes.
inline constexpr int WRAPPER_EXTRA = 5;  // " %", ";", " " and the closing zero byte

// Besides freeing the text, the address of this function marks an input as a wrapper: is_wrapper
// compares freeBase with it. Giving it to another kind of input would make the reference readers
// skip the wrapping step.
void deallocblankswrapper(xmlChar *str) { xmlFree(str); }

bool is_wrapper(const xmlParserInput *in) { return in != nullptr && in->freeBase == deallocblankswrapper; }

// Callers note the cursor and the consumed count at the start of a pass and ask here at its end.
// Pushing or popping an input moves the cursor to other text, so that counts as progress too.
bool no_progress(const xmlParserCtxt *ctxt, const xmlChar *check, uint32_t cons) {
  return ctxt->input->cur == check && ctxt->input->consumed == cons;
}

// The undeclared-parameter-entity report shared by both reference readers.
void pe_not_found(xmlParserCtxt *ctxt, const xmlChar *name) {
  // With standalone set, or with neither an external subset nor an earlier parameter-entity
  // reference, no unread markup could hold the declaration, so its absence is a well-formedness
  // error. Otherwise the declaration may sit in markup that was not read, and the document merely
  // stops being valid.
  if (ctxt->standalone == 1 || (ctxt->hasExternalSubset == 0 && ctxt->hasPEReferences == 0)) {
    fatal_msg_str(ctxt, XML_ERR_UNDECLARED_ENTITY, "PEReference: %%%s; not found\n", name);
    return;
  }
  if (ctxt->validate && ctxt->validCtxt.errorCallback != nullptr)
    validity_err(ctxt, WAR_UNDECLARED_ENTITY, "PEReference: %%%s; not found\n", name, nullptr);
  else warning(ctxt, WAR_UNDECLARED_ENTITY, "PEReference: %%%s; not found\n", name, nullptr);
  ctxt->valid = 0;
}

// Reads "%name;" at the cursor; the entity found (or none) and the name through *name.
xmlEntity *read_pe_ref(xmlParserCtxt *ctxt, const xmlChar **name, int no_name_code, const char *no_name_msg,
                       int semicol_code) {
  // The character under the cursor is skipped unchecked, so callers test for '%' first. The
  // outcome has three cases: a null name means the error is already reported, a name without an
  // entity means undeclared, and both set means found.
  next1(ctxt);
  *name = xmlParseName(ctxt);
  if (*name == nullptr) {
    fatal_msg(ctxt, no_name_code, no_name_msg);
    return nullptr;
  }
  // Clearing the name keeps the caller from reporting the same reference a second time as
  // undeclared.
  if (cur(ctxt) != ';') {
    fatal_err(ctxt, semicol_code, nullptr);
    *name = nullptr;
    return nullptr;
  }
  next1(ctxt);
  // Counted before the lookup, so references to undeclared entities are included.
  count_add(ctxt->entityCount, 1);
  if (ctxt->saxHandler != nullptr && ctxt->saxHandler->getParameterEntity != nullptr)
    return ctxt->saxHandler->getParameterEntity(ctxt->userData, *name);
  // Without a handler to ask, the name is treated as undeclared.
  return nullptr;
}

}  // namespace

namespace quorle::dtdparse {

// Tells whether the entity is already being read, which would make a new reference to it
// recursive. Entities with content are matched by the address of that content, so two entities
// with equal text are not confused; those without content are matched by URI against the input's
// file name.
bool entity_on_stack(const xmlParserCtxt *ctxt, const xmlEntity *ent) {
  for (int i = 0; i < ctxt->inputCount; i++) {
    const xmlParserInput *in = ctxt->inputStack[i];
    if (ent->content != nullptr && in->base == ent->content) return true;
    if (ent->content == nullptr && ent->URI != nullptr && in->filename != nullptr &&
        xmlStrEqual(BAD_CAST in->filename, ent->URI))
      return true;
  }
  return false;
}

void entity_loop(xmlParserCtxt *ctxt) {
  fatal_err(ctxt, XML_ERR_ENTITY_LOOP, nullptr);
  xmlStopParser(ctxt);
}

// Stacks the entity's own text, the second step after its wrapper. False means nothing was pushed,
// and the parser is stopped only in the loop case, so a caller that continues must check the
// state.
bool push_pe_input(xmlParserCtxt *ctxt, xmlEntity *ent) {
  // Each reference stacks two inputs, the wrapper and the entity, hence the doubled limit: a depth
  // limit of 40 refuses once more than 80 inputs are stacked.
  if (entity_on_stack(ctxt, ent) || ctxt->inputCount > 2 * entity_depth_limit(ctxt)) {
    entity_loop(ctxt);
    return false;
  }
  if (ent->entityType == XML_EXTERNAL_PARAMETER_ENTITY && ent->content == nullptr && !may_fetch_external(ctxt)) {
    // Not asked to read external declarations: what they declare stays unknown.
    ctxt->valid = 0;
    return false;
  }
  xmlParserInput *in = xmlNewEntityInputStream(ctxt, ent);
  if (in == nullptr) return false;
  // The stack did not take the input, so it still has to be freed here.
  if (xmlPushInput(ctxt, in) < 0) {
    xmlFreeInputStream(in);
    return false;
  }
  if (ent->entityType == XML_EXTERNAL_PARAMETER_ENTITY) start_external_entity(ctxt);
  return true;
}

}  // namespace quorle::dtdparse

extern "C" {

// Builds an input holding the reference itself between blanks, not the entity's text. XML asks for
// a space on both sides of a parameter entity's replacement text inside the DTD; reading the
// reference again from this input puts the entity between those two blanks. The caller owns the
// result until it is pushed.
xmlParserInputPtr xmlNewBlanksWrapperInputStream(xmlParserCtxtPtr ctxt, xmlEntityPtr entity) {
  if (entity == nullptr) {
    fatal_err(ctxt, XML_ERR_INTERNAL_ERROR, "xmlNewBlanksWrapperInputStream entity\n");
    return nullptr;
  }
  int name_len = xmlStrlen(entity->name);
  xmlParserInput *in = xmlNewInputStream(ctxt);
  if (in == nullptr) return nullptr;
  auto *text = static_cast<xmlChar *>(xmlMalloc(static_cast<size_t>(name_len) + WRAPPER_EXTRA));
  if (text == nullptr) {
    xmlErrMemory(ctxt, nullptr);
    xmlFree(in);
    return nullptr;
  }
  text[0] = ' ';
  text[1] = '%';
  memcpy(text + 2, entity->name, static_cast<size_t>(name_len));
  text[name_len + 2] = ';';
  text[name_len + 3] = ' ';
  text[name_len + 4] = 0;
  in->base = in->cur = text;
  // The end pointer stands on the zero byte while the length counts it. For the name "abc" the
  // text is " %abc; ", so end is text + 7 and length is 8.
  in->end = text + name_len + 4;
  in->length = name_len + WRAPPER_EXTRA;
  in->freeBase = deallocblankswrapper;
  return in;
}

// Expands a reference met inside a declaration, as the parser state allows. The first call
// replaces "%name;" by its wrapper; a later call, made while the wrapper is the current input,
// pushes the entity's text. In the prolog, epilogue and end states the error is reported and the
// '%' stays unread.
void xmlParserHandlePEReference(xmlParserCtxtPtr ctxt) {
  if (ctxt == nullptr || ctxt->input == nullptr || cur(ctxt) != '%') return;
  switch (ctxt->state) {
    case XML_PARSER_START:
    case XML_PARSER_MISC:
    case XML_PARSER_PROLOG: fatal_err(ctxt, ERR_PEREF_IN_PROLOG, nullptr); return;
    case XML_PARSER_EPILOGUE: fatal_err(ctxt, ERR_PEREF_IN_EPILOG, nullptr); return;
    case XML_PARSER_EOF: fatal_err(ctxt, ERR_PEREF_AT_EOF, nullptr); return;
    case XML_PARSER_DTD:
      // In the internal subset's own text, references are recognised between declarations only,
      // which is the work of xmlParsePEReference, so the '%' is left for the declaration reader.
      if (ctxt->externalInput == 0 && ctxt->inputCount == 1) return;
      // A '%' followed by a blank is the sign of a parameter-entity declaration, as in "<!ENTITY %
      // name", not a reference.
      if (is_blank(nxt(ctxt, 1)) || nxt(ctxt, 1) == 0) return;
      break;
    // In other states a '%' is ordinary text.
    default: return;
  }
  const xmlChar *name = nullptr;
  xmlEntity *ent = read_pe_ref(ctxt, &name, ERR_PEREF_NO_NAME, "PEReference: no name\n", ERR_PEREF_SEMICOL_MISSING);
  if (name == nullptr) return;
  if (ent == nullptr) {
    pe_not_found(ctxt, name);
    return;
  }
  // If the wrapper cannot be pushed it is freed here; the reference has been consumed by then and
  // is passed over.
  if (!is_wrapper(ctxt->input)) {
    xmlParserInput *w = xmlNewBlanksWrapperInputStream(ctxt, ent);
    if (w != nullptr && xmlPushInput(ctxt, w) < 0) xmlFreeInputStream(w);
    return;
  }
  if (ent->entityType == XML_INTERNAL_PARAMETER_ENTITY || ent->entityType == XML_EXTERNAL_PARAMETER_ENTITY) {
    push_pe_input(ctxt, ent);
  } else {
    fatal_msg_str(ctxt, ERR_ENTITY_IS_PARAMETER, "PEReference: %s is not a parameter entity\n", name);
  }
}

// Reads a reference standing between declarations. It does nothing when the cursor is not on '%',
// so callers may try it on every pass. As with xmlParserHandlePEReference, an entity takes two
// calls: one stacks the wrapper, the next reads the same reference from it and stacks the entity.
void xmlParsePEReference(xmlParserCtxtPtr ctxt) {
  if (ctxt == nullptr || ctxt->input == nullptr || cur(ctxt) != '%') return;
  const xmlChar *name = nullptr;
  xmlEntity *ent = read_pe_ref(ctxt, &name, XML_ERR_NAME_REQUIRED, "xmlParsePEReference: no name\n",
                               XML_ERR_ENTITYREF_SEMICOL_MISSING);
  if (name == nullptr) return;
  if (ent == nullptr) {
    pe_not_found(ctxt, name);
  } else if (ent->entityType != XML_INTERNAL_PARAMETER_ENTITY && ent->entityType != XML_EXTERNAL_PARAMETER_ENTITY) {
    warning(ctxt, WAR_UNDECLARED_ENTITY, "Internal: %%%s; is not a parameter entity\n", name, nullptr);
  } else if (!is_wrapper(ctxt->input)) {
    xmlParserInput *w = xmlNewBlanksWrapperInputStream(ctxt, ent);
    if (w != nullptr && xmlPushInput(ctxt, w) < 0) xmlFreeInputStream(w);
  } else if (push_pe_input(ctxt, ent) && ctxt->state == XML_PARSER_EOF) {
    return;
  }
  // Set after the lookup, so the first reference of a document is judged without counting itself:
  // if undeclared and there is no external subset, it is a fatal error, while later ones are
  // reported more mildly.
  ctxt->hasPEReferences = 1;
}

// Reads the declaration up to the internal subset. At a '[' the cursor stays there for
// xmlParseInternalSubset; without one the closing '>' is consumed here.
void xmlParseDocTypeDecl(xmlParserCtxtPtr ctxt) {
  if (ctxt == nullptr || ctxt->input == nullptr || !cmp(ctxt, "<!DOCTYPE")) return;
  skip(ctxt, 9);
  skip_dtd_blanks(ctxt);
  const xmlChar *name = xmlParseName(ctxt);
  // A missing name does not end the declaration: the identifiers are still read and the handler
  // receives a null name.
  if (name == nullptr) fatal_msg(ctxt, XML_ERR_NAME_REQUIRED, "xmlParseDocTypeDecl : no DOCTYPE name !\n");
  ctxt->intSubsetName = name;
  skip_dtd_blanks(ctxt);
  xmlChar *public_id = nullptr;
  xmlChar *system_id = xmlParseExternalID(ctxt, &public_id, 1);
  // Remembered because it decides in pe_not_found whether an undeclared entity is fatal.
  if (system_id != nullptr || public_id != nullptr) ctxt->hasExternalSubset = 1;
  xmlFree(ctxt->extSubsetSystemId);
  xmlFree(ctxt->extSubsetPublicId);
  // The context takes over both strings, which is why the former ones are freed first and these
  // are not freed here.
  ctxt->extSubsetSystemId = system_id;
  ctxt->extSubsetPublicId = public_id;
  skip_dtd_blanks(ctxt);
  // Called before any declaration of the subset is read, so the handler can prepare a place for
  // them.
  if (sax_on(ctxt) && ctxt->saxHandler->internalSubset != nullptr)
    ctxt->saxHandler->internalSubset(ctxt->userData, name, public_id, system_id);
  // The handler may have stopped the parser.
  if (ctxt->state == XML_PARSER_EOF) return;
  if (cur(ctxt) == '[') return;
  if (cur(ctxt) != '>') fatal_err(ctxt, XML_ERR_DOCTYPE_NOT_FINISHED, nullptr);
  xmlNextChar(ctxt);
}

void xmlParseInternalSubset(xmlParserCtxtPtr ctxt) {
  if (ctxt == nullptr || ctxt->input == nullptr) return;
  if (cur(ctxt) == '[') {
    // The subset ends at a ']' in the input that held the '['. A ']' met while entity inputs are
    // stacked above this count does not close it.
    int base_count = ctxt->inputCount;
    ctxt->state = XML_PARSER_DTD;
    xmlNextChar(ctxt);
    while ((cur(ctxt) != ']' || ctxt->inputCount > base_count) && ctxt->state != XML_PARSER_EOF) {
      const xmlChar *check = ctxt->input->cur;
      uint32_t cons = ctxt->input->consumed;
      skip_dtd_blanks(ctxt);
      // This call and the next leave the cursor alone when it is not at something they read. A
      // pass in which nothing moved therefore means unreadable text, and the check below ends the
      // loop instead of spinning.
      xmlParseMarkupDecl(ctxt);
      xmlParsePEReference(ctxt);
      pop_exhausted(ctxt);
      if (no_progress(ctxt, check, cons)) {
        fatal_err(ctxt, XML_ERR_INTERNAL_ERROR, "xmlParseInternalSubset: error detected in Markup declaration\n");
        break;
      }
      // A zero in the outermost input is the end of the document; in a stacked input it just ends
      // that entity.
      if (cur(ctxt) == 0 && ctxt->inputCount == 1) break;
    }
    // A break above can leave entity inputs stacked. They are popped below so that ']' and '>' are
    // looked for in the input that held the '['.
    if (ctxt->state == XML_PARSER_EOF) return;
    while (ctxt->inputCount > base_count) xmlPopInput(ctxt);
    if (cur(ctxt) == ']') {
      xmlNextChar(ctxt);
      skip_dtd_blanks(ctxt);
    }
  }
  if (cur(ctxt) != '>') {
    fatal_err(ctxt, XML_ERR_DOCTYPE_NOT_FINISHED, nullptr);
    // Nothing after a broken subset can be read reliably.
    xmlStopParser(ctxt);
    return;
  }
  xmlNextChar(ctxt);
}

// Dispatches on the first characters and reads at most one declaration, comment or processing
// instruction. Unknown markup is left unread, and the callers' progress checks turn that into an
// error.
void xmlParseMarkupDecl(xmlParserCtxtPtr ctxt) {
  if (ctxt == nullptr || ctxt->input == nullptr) return;
  refill(ctxt);
  if (cur(ctxt) == '<') {
    if (nxt(ctxt, 1) == '!') {
      switch (nxt(ctxt, 2)) {
        case 'E':
          // ELEMENT and ENTITY share their first letter, so the next one decides.
          if (nxt(ctxt, 3) == 'L') xmlParseElementDecl(ctxt);
          else if (nxt(ctxt, 3) == 'N') xmlParseEntityDecl(ctxt);
          break;
        case 'A': xmlParseAttributeListDecl(ctxt); break;
        case 'N': xmlParseNotationDecl(ctxt); break;
        case '-': xmlParseComment(ctxt); break;
        default: break;
      }
    } else if (nxt(ctxt, 1) == '?') {
      xmlParsePI(ctxt);
    }
  }
  if (ctxt->state == XML_PARSER_EOF) return;
  // For an external subset, xmlParseExternalSubset handles references and sections in its own
  // loop. In the internal subset a conditional section is accepted only while an entity is
  // stacked, since XML does not allow one directly in the internal subset.
  if (ctxt->externalInput == 0) {
    if (ctxt->inputCount == 1) xmlParsePEReference(ctxt);
    if (ctxt->inputCount > 1 && cmp(ctxt, "<![")) xmlParseConditionalSections(ctxt);
  }
  // The next declaration must start in the DTD state whatever the reader above left behind, but a
  // stopped parser has to stay stopped.
  if (ctxt->state != XML_PARSER_EOF) ctxt->state = XML_PARSER_DTD;
}

// Nested sections are kept on an explicit stack of opening inputs, so that nesting costs no C stack.
void xmlParseConditionalSections(xmlParserCtxtPtr ctxt) {
  // Each pass of the outer loop opens one section; the inner loop reads its content and closes
  // sections until another opens or the stack is empty. In "<![INCLUDE[<![IGNORE[x]]>]]>" the
  // first pass reaches depth 1 and meets the inner opening, the second reaches depth 2, skips x,
  // and the two "]]>" bring the depth to 0. Errors leave by break so that the stack is freed at
  // the end.
  if (ctxt == nullptr || ctxt->input == nullptr || !cmp(ctxt, "<![")) return;
  int *open_ids = nullptr;
  int depth = 0, capacity = 0;
  do {
    // At "<![": open one section.
    int id = ctxt->input->id;
    skip(ctxt, 3);
    skip_dtd_blanks(ctxt);
    bool include;
    if (cmp(ctxt, "INCLUDE")) {
      skip(ctxt, 7);
      include = true;
    } else if (cmp(ctxt, "IGNORE")) {
      skip(ctxt, 6);
      include = false;
    } else {
      fatal_err(ctxt, ERR_CONDSEC_INVALID_KEYWORD, nullptr);
      xmlStopParser(ctxt);
      break;
    }
    skip_dtd_blanks(ctxt);
    if (cur(ctxt) != '[') {
      fatal_err(ctxt, ERR_CONDSEC_INVALID, nullptr);
      xmlStopParser(ctxt);
      break;
    }
    // The keyword may come from a parameter entity, but the '[' has to stand in the input that
    // held the "<![". A mismatch is a validity error and reading goes on.
    if (ctxt->input->id != id)
      validity_err(ctxt, XML_ERR_ENTITY_BOUNDARY, "All markup of the conditional section is not in the same entity\n",
                   nullptr, nullptr);
    xmlNextChar(ctxt);
    if (depth == capacity) {
      int want = capacity == 0 ? STACK_START : capacity * 2;
      auto *tmp = static_cast<int *>(xmlRealloc(open_ids, sizeof(int) * static_cast<size_t>(want)));
      // The old block survives a failed reallocation and is freed at the end.
      if (tmp == nullptr) {
        xmlErrMemory(ctxt, nullptr);
        xmlStopParser(ctxt);
        break;
      }
      open_ids = tmp;
      capacity = want;
    }
    open_ids[depth++] = id;
    // Ignored text is skipped without reading its declarations; only section marks are counted, so
    // inner sections need no stack entry. In "a <![ b ]]> c ]]>" the count goes to 1 and back to
    // 0, and the second "]]>" ends the skip.
    if (!include) {
      int saved_disable = ctxt->disableSax;
      xmlParserInputState saved_state = ctxt->state;
      // Handlers stay silent for the ignored part unless the parser is in recovery mode; both
      // saved values are put back afterwards.
      if (ctxt->recovery == 0) ctxt->disableSax = 1;
      ctxt->state = XML_PARSER_IGNORE;
      int nest = 0;
      while (cur(ctxt) != 0) {
        if (cmp(ctxt, "<![")) {
          skip(ctxt, 3);
          nest++;
        } else if (cmp(ctxt, "]]>")) {
          // The closing mark stays unread: the loop below consumes it and takes the section off
          // the stack, as for an included one.
          if (nest == 0) break;
          skip(ctxt, 3);
          nest--;
        } else {
          xmlNextChar(ctxt);
        }
      }
      ctxt->disableSax = saved_disable;
      ctxt->state = saved_state;
    }
    // Inside an included section (or after an ignored one): read until a section closes or opens.
    bool opened = false;
    while (depth > 0 && ctxt->state != XML_PARSER_EOF) {
      while (cur(ctxt) != 0 && !cmp(ctxt, "]]>") && ctxt->state != XML_PARSER_EOF) {
        if (cmp(ctxt, "<![")) {
          // The opening mark is not consumed, because the outer loop expects the cursor on it.
          opened = true;
          break;
        }
        const xmlChar *check = ctxt->input->cur;
        uint32_t cons = ctxt->input->consumed;
        if (is_blank(cur(ctxt))) xmlNextChar(ctxt);
        else if (cur(ctxt) == '%') xmlParsePEReference(ctxt);
        else xmlParseMarkupDecl(ctxt);
        pop_exhausted(ctxt);
        if (no_progress(ctxt, check, cons)) {
          fatal_err(ctxt, ERR_EXT_SUBSET_NOT_FINISHED, nullptr);
          xmlStopParser(ctxt);
          break;
        }
      }
      if (opened || ctxt->state == XML_PARSER_EOF) break;
      // A zero counts as an unfinished section only if it is still there after the buffer has been
      // shrunk.
      if (cur(ctxt) == 0) {
        shrink(ctxt);
        if (cur(ctxt) == 0) {
          fatal_err(ctxt, ERR_CONDSEC_NOT_FINISHED, nullptr);
          xmlStopParser(ctxt);
          break;
        }
        continue;
      }
      // A section has to close in the input where it opened; otherwise the document is not valid,
      // though still parsed.
      if (ctxt->input->id != open_ids[depth - 1])
        validity_err(ctxt, XML_ERR_ENTITY_BOUNDARY, "All markup of the conditional section is not in the same entity\n",
                     nullptr, nullptr);
      skip(ctxt, 3);
      depth--;
    }
    // Nothing new was opened, so either the stack is empty or the parser has stopped.
    if (!opened) break;
  } while (ctxt->state != XML_PARSER_EOF);
  xmlFree(open_ids);
}

// Reads declarations from the current input until something that cannot begin one. The identifiers
// serve only to create an internal subset when the document has none.
void xmlParseExternalSubset(xmlParserCtxtPtr ctxt, const xmlChar *ExternalID, const xmlChar *SystemID) {
  if (ctxt == nullptr || ctxt->input == nullptr) return;
  xmlDetectSAX2(ctxt);
  if (!start_external_entity(ctxt)) return;
  if (ctxt->document == nullptr) {
    ctxt->document = xmlNewDoc(BAD_CAST "1.0");
    if (ctxt->document == nullptr) {
      xmlErrMemory(ctxt, "New Doc failed");
      return;
    }
    ctxt->document->docProperties = XML_DOC_INTERNAL;
  }
  if (ctxt->document->internalSubset == nullptr) xmlCreateIntSubset(ctxt->document, nullptr, ExternalID, SystemID);
  ctxt->state = XML_PARSER_DTD;
  // From here on references inside declarations are expanded, which xmlParserHandlePEReference
  // refuses for the internal subset's own text.
  ctxt->externalInput = 1;
  while (ctxt->state != XML_PARSER_EOF && ((cur(ctxt) == '<' && (nxt(ctxt, 1) == '?' || nxt(ctxt, 1) == '!')) ||
                                           cur(ctxt) == '%' || is_blank(cur(ctxt)))) {
    const xmlChar *check = ctxt->input->cur;
    uint32_t cons = ctxt->input->consumed;
    refill(ctxt);
    // Tested before the markup reader, which does not handle sections while external input is
    // being read.
    if (cmp(ctxt, "<![")) xmlParseConditionalSections(ctxt);
    else if (is_blank(cur(ctxt))) xmlNextChar(ctxt);
    else if (cur(ctxt) == '%') xmlParsePEReference(ctxt);
    else xmlParseMarkupDecl(ctxt);
    pop_exhausted(ctxt);
    if (ctxt->state == XML_PARSER_EOF) return;
    if (no_progress(ctxt, check, cons)) {
      fatal_err(ctxt, ERR_EXT_SUBSET_NOT_FINISHED, nullptr);
      xmlStopParser(ctxt);
      return;
    }
  }
  // The loop also ends at text that cannot begin a declaration; anything but the end of input is
  // then an error.
  if (ctxt->state != XML_PARSER_EOF && cur(ctxt) != 0) {
    fatal_err(ctxt, ERR_EXT_SUBSET_NOT_FINISHED, nullptr);
    xmlStopParser(ctxt);
  }
}

}  // extern "C"

namespace {

// Installs a caller's handler on a fresh context, with the context as user data.
void adopt_handler(xmlParserCtxt *ctxt, xmlSAXHandler *sax) {
  // Without a caller's handler the context keeps its own. Otherwise its own is freed, because the
  // pointer to it is about to be overwritten.
  if (sax == nullptr) return;
  xmlFree(ctxt->saxHandler);
  ctxt->saxHandler = sax;
  ctxt->userData = ctxt;
}

void release_context(xmlParserCtxt *ctxt, xmlSAXHandler *sax) {
  // The caller's handler is detached first so that freeing the context does not free it as well.
  if (sax != nullptr) ctxt->saxHandler = nullptr;
  xmlFreeParserCtxt(ctxt);
}

// Parses the pushed input as an external subset and hands out its DTD when well formed.
xmlDtd *parse_pushed_dtd(xmlParserCtxt *ctxt, const xmlChar *name, const xmlChar *public_id, const xmlChar *system_id) {
  ctxt->inSubset = 2;
  ctxt->document = xmlNewDoc(BAD_CAST "1.0");
  if (ctxt->document == nullptr) {
    xmlErrMemory(ctxt, "New Doc failed");
    return nullptr;
  }
  ctxt->document->docProperties = XML_DOC_INTERNAL;
  // The document and its DTD exist before parsing, so xmlParseExternalSubset finds a document and
  // does not create another.
  ctxt->document->externalSubset = xmlNewDtd(ctxt->document, name, public_id, system_id);
  xmlParseExternalSubset(ctxt, public_id, system_id);
  xmlDtd *ret = nullptr;
  // Validity errors do not withhold the DTD, only a lack of well-formedness does. A DTD that is
  // withheld is freed with the document.
  if (ctxt->wellFormed && ctxt->document->externalSubset != nullptr) {
    ret = ctxt->document->externalSubset;
    // The DTD must be detached before the temporary document is freed, or it would go with it. The
    // document pointers of the DTD and its direct children are cleared because they would
    // otherwise point to freed memory.
    ctxt->document->externalSubset = nullptr;
    xmlUnlinkNode(reinterpret_cast<xmlNode *>(ret));
    ret->doc = nullptr;
    for (xmlNode *n = ret->children; n != nullptr; n = n->next) n->doc = nullptr;
  }
  xmlFreeDoc(ctxt->document);
  ctxt->document = nullptr;
  return ret;
}

}  // namespace

extern "C" {

// Loads a DTD by its identifiers through the handler's resolveEntity and returns it detached from
// any document, owned by the caller. Null is returned when no identifier is given, when loading
// fails or when the DTD is not well formed.
xmlDtdPtr xmlSAXParseDTD(xmlSAXHandlerPtr sax, const xmlChar *ExternalID, const xmlChar *SystemID) {
  if (ExternalID == nullptr && SystemID == nullptr) return nullptr;
  xmlParserCtxt *ctxt = xmlNewParserCtxt();
  if (ctxt == nullptr) return nullptr;
  adopt_handler(ctxt, sax);
  // A DTD is asked for by name: reading it is what the caller wants.
  ctxt->loadSubset |= XML_DETECT_IDS;
  xmlChar *system_id = SystemID != nullptr ? xmlCanonicPath(SystemID) : nullptr;
  // Tells a failed path conversion from a system identifier that was not given, which is allowed
  // when there is a public one.
  if (SystemID != nullptr && system_id == nullptr) {
    release_context(ctxt, sax);
    return nullptr;
  }
  xmlParserInput *in = nullptr;
  if (ctxt->saxHandler != nullptr && ctxt->saxHandler->resolveEntity != nullptr)
    in = ctxt->saxHandler->resolveEntity(ctxt->userData, ExternalID, system_id);
  if (in == nullptr || xmlPushInput(ctxt, in) < 0) {
    if (in != nullptr) xmlFreeInputStream(in);
    xmlFree(system_id);
    release_context(ctxt, sax);
    return nullptr;
  }
  // The input gets its own copy, since system_id is freed below. The file name also lets
  // entity_on_stack recognise an entity that refers back to this DTD.
  if (in->filename == nullptr && system_id != nullptr) in->filename = reinterpret_cast<char *>(xmlStrdup(system_id));
  in->line = 1;
  in->col = 1;
  in->base = in->cur;
  xmlDtd *ret = parse_pushed_dtd(ctxt, BAD_CAST "none", ExternalID, system_id);
  xmlFree(system_id);
  release_context(ctxt, sax);
  return ret;
}

xmlDtdPtr xmlParseDTD(const xmlChar *ExternalID, const xmlChar *SystemID) {
  return xmlSAXParseDTD(nullptr, ExternalID, SystemID);
}

// Takes over the input buffer whether it succeeds or not, so the caller must not free it
// afterwards.
xmlDtdPtr xmlIOParseDTD(xmlSAXHandlerPtr sax, xmlParserInputBufferPtr input, xmlCharEncoding enc) {
  if (input == nullptr) return nullptr;
  xmlParserCtxt *ctxt = xmlNewParserCtxt();
  if (ctxt == nullptr) {
    xmlFreeParserInputBuffer(input);
    return nullptr;
  }
  adopt_handler(ctxt, sax);
  xmlDetectSAX2(ctxt);
  xmlParserInput *in = xmlNewIOInputStream(ctxt, input, CHAR_ENC_NONE);
  if (in == nullptr) {
    // No stream was made to own the buffer, so it is freed directly; once the stream exists, the
    // stream is freed instead.
    xmlFreeParserInputBuffer(input);
    release_context(ctxt, sax);
    return nullptr;
  }
  if (xmlPushInput(ctxt, in) < 0) {
    xmlFreeInputStream(in);
    release_context(ctxt, sax);
    return nullptr;
  }
  // Done after the push because the switch works through the context, whose current input must be
  // this stream. Without a given encoding nothing is switched here.
  if (enc != CHAR_ENC_NONE) xmlSwitchEncoding(ctxt, enc);
  in->line = 1;
  in->col = 1;
  // The buffer comes without identifiers, so the DTD gets "none" for its name and both of them.
  xmlDtd *ret = parse_pushed_dtd(ctxt, BAD_CAST "none", BAD_CAST "none", BAD_CAST "none");
  release_context(ctxt, sax);
  return ret;
}

}  // extern "C"
