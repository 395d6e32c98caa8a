// Placeholders for the DTD and entity code until it is linked in: the document type declaration is
// read for its name and external identifiers and its internal subset is skipped unread; entity
// references know only the predefined entities and what the handler's getEntity returns; there are
// no parameter entities, no element declarations and no root check. Every definition here is weak,
// so the DTD code's own definitions replace the whole set at link time.
#include "parser/parser_internal.h"

using namespace quorle::parser;

namespace {

bool sax_on(const xmlParserCtxt *ctxt) { return ctxt->saxHandler != nullptr && ctxt->disableSax == 0; }

// A quoted literal as a new string, or none after reporting code.
xmlChar *parse_literal(xmlParserCtxt *ctxt, int code) {
  int q = cur(ctxt);
  if (q != '"' && q != '\'') {
    fatal_err(ctxt, code, nullptr);
    return nullptr;
  }
  xmlNextChar(ctxt);
  TextBuf buf;
  int l = 0;
  int c = xmlCurrentChar(ctxt, &l);
  while (l > 0 && c != 0 && c != q && is_char(c) && ctxt->state != XML_PARSER_END) {
    if (!buf.add_char(c)) {
      xmlErrMemory(ctxt, nullptr);
      return nullptr;
    }
    next_char_len(ctxt, c, l);
    c = xmlCurrentChar(ctxt, &l);
  }
  if (c != q) {
    fatal_err(ctxt, code, nullptr);
    return nullptr;
  }
  xmlNextChar(ctxt);
  xmlChar *ret = buf.release();
  if (ret == nullptr) xmlErrMemory(ctxt, nullptr);
  return ret;
}

// Moves past a quoted run starting at p (on the quote); none when it is not closed.
const xmlChar *skip_quoted(const xmlChar *p) {
  xmlChar q = *p++;
  while (*p != 0 && *p != q) p++;
  return *p == q ? p + 1 : nullptr;
}

const xmlChar *skip_past(const xmlChar *p, const char *close) {
  for (; *p != 0; p++) {
    const char *c = close;
    const xmlChar *s = p;
    while (*c != 0 && *s == static_cast<xmlChar>(*c)) {
      c++;
      s++;
    }
    if (*c == 0) return s;
  }
  return nullptr;
}

}  // namespace

namespace quorle::parser {

xmlEntity *predefined_entity(const xmlChar *name) { return xmlGetPredefinedEntity(name); }

}  // namespace quorle::parser

extern "C" {

[[gnu::weak]] void xmlParserHandlePEReference(xmlParserCtxtPtr) {}

[[gnu::weak]] int xmlIsMixedElement(xmlDocPtr, const xmlChar *) { return -1; }

[[gnu::weak]] int xmlValidateRoot(xmlValidCtxtPtr, xmlDocPtr) { return 1; }

[[gnu::weak]] void xmlParseDocTypeDecl(xmlParserCtxtPtr ctxt) {
  if (ctxt == nullptr || !cmp(ctxt, "<!DOCTYPE")) return;
  skip(ctxt, 9);
  xmlSkipBlankChars(ctxt);
  const xmlChar *name = xmlParseName(ctxt);
  if (name == nullptr) fatal_msg(ctxt, XML_ERR_NAME_REQUIRED, "xmlParseDocTypeDecl : no DOCTYPE name !\n");
  ctxt->intSubsetName = name;
  xmlSkipBlankChars(ctxt);
  if (cmp(ctxt, "SYSTEM")) {
    skip(ctxt, 6);
    xmlSkipBlankChars(ctxt);
    ctxt->extSubsetSystemId = parse_literal(ctxt, XML_ERR_LITERAL_NOT_STARTED);
  } else if (cmp(ctxt, "PUBLIC")) {
    skip(ctxt, 6);
    xmlSkipBlankChars(ctxt);
    ctxt->extSubsetPublicId = parse_literal(ctxt, XML_ERR_LITERAL_NOT_FINISHED);
    xmlSkipBlankChars(ctxt);
    if (ctxt->extSubsetPublicId != nullptr) ctxt->extSubsetSystemId = parse_literal(ctxt, XML_ERR_LITERAL_NOT_STARTED);
  }
  if (ctxt->extSubsetSystemId != nullptr || ctxt->extSubsetPublicId != nullptr) ctxt->hasExternalSubset = 1;
  xmlSkipBlankChars(ctxt);
  if (sax_on(ctxt) && ctxt->saxHandler->internalSubset != nullptr && name != nullptr)
    ctxt->saxHandler->internalSubset(ctxt->userData, name, ctxt->extSubsetPublicId, ctxt->extSubsetSystemId);
  if (cur(ctxt) == '[') return;
  if (cur(ctxt) != '>') fatal_err(ctxt, XML_ERR_DOCTYPE_NOT_FINISHED, nullptr);
  else xmlNextChar(ctxt);
}

// The subset is skipped: quoted literals, comments and PIs are passed over whole, so that a ']'
// inside them does not end it.
[[gnu::weak]] void xmlParseInternalSubset(xmlParserCtxtPtr ctxt) {
  if (ctxt == nullptr || cur(ctxt) != '[') return;
  const xmlChar *p = ctxt->input->cur + 1;
  while (p != nullptr && *p != 0 && *p != ']') {
    if (*p == '"' || *p == '\'') p = skip_quoted(p);
    else if (p[0] == '<' && p[1] == '!' && p[2] == '-' && p[3] == '-') p = skip_past(p + 4, "-->");
    else if (p[0] == '<' && p[1] == '?') p = skip_past(p + 2, "?>");
    else p++;
  }
  if (p == nullptr || *p != ']') {
    ctxt->input->cur = ctxt->input->end;
    fatal_err(ctxt, XML_ERR_DOCTYPE_NOT_FINISHED, nullptr);
    return;
  }
  while (ctxt->input->cur < p) xmlNextChar(ctxt);
  xmlNextChar(ctxt);
  xmlSkipBlankChars(ctxt);
  if (cur(ctxt) != '>') {
    fatal_err(ctxt, XML_ERR_DOCTYPE_NOT_FINISHED, nullptr);
    return;
  }
  xmlNextChar(ctxt);
}

[[gnu::weak]] xmlEntityPtr xmlParseEntityRef(xmlParserCtxtPtr ctxt) {
  if (ctxt == nullptr || ctxt->input == nullptr || cur(ctxt) != '&') return nullptr;
  next1(ctxt);
  const xmlChar *name = xmlParseName(ctxt);
  if (name == nullptr) {
    fatal_msg(ctxt, XML_ERR_NAME_REQUIRED, "xmlParseEntityRef: no name\n");
    return nullptr;
  }
  if (cur(ctxt) != ';') {
    fatal_err(ctxt, XML_ERR_ENTITYREF_SEMICOL_MISSING, nullptr);
    return nullptr;
  }
  next1(ctxt);
  xmlEntityPtr ent = nullptr;
  if ((ctxt->options & XML_PARSE_SAX_ENTITIES_FIRST) == 0) ent = predefined_entity(name);
  if (ent == nullptr && ctxt->saxHandler != nullptr && ctxt->saxHandler->getEntity != nullptr)
    ent = ctxt->saxHandler->getEntity(ctxt->userData, name);
  if (ent == nullptr) ent = predefined_entity(name);
  if (ent == nullptr) fatal_msg_str(ctxt, XML_ERR_UNDECLARED_ENTITY, "Entity '%s' not defined\n", name);
  return ent;
}

[[gnu::weak]] void xmlParseReference(xmlParserCtxtPtr ctxt) {
  if (ctxt == nullptr || ctxt->input == nullptr || cur(ctxt) != '&') return;
  if (nxt(ctxt, 1) == '#') {
    int value = xmlParseCharRef(ctxt);
    if (value == 0) return;
    xmlChar out[5];
    int n = xmlCopyChar(0, out, value);
    out[n] = 0;
    if (sax_on(ctxt) && ctxt->saxHandler->characters != nullptr) ctxt->saxHandler->characters(ctxt->userData, out, n);
    return;
  }
  xmlEntityPtr ent = xmlParseEntityRef(ctxt);
  if (ent == nullptr || !sax_on(ctxt)) return;
  if (ent->entityType == XML_INTERNAL_PREDEFINED_ENTITY || ctxt->replaceEntities) {
    if (ent->content != nullptr && ctxt->saxHandler->characters != nullptr)
      ctxt->saxHandler->characters(ctxt->userData, ent->content, xmlStrlen(ent->content));
  } else if (ctxt->saxHandler->reference != nullptr) {
    ctxt->saxHandler->reference(ctxt->userData, ent->name);
  }
}

}  // extern "C"
