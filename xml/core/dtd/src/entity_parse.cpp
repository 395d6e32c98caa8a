// Entity declarations and values, entity references in content and in strings, and the guard that
// stops runaway expansion.
#include <stdio.h>
#include <string.h>

#include "dtd_parse_internal.h"
#include "quorle/sax2.h"
#include "quorle/tree.h"
#include "quorle/uri.h"

using namespace quorle::dtdparse;

namespace {

// Turns entity declarations into handler calls and entity references into text or nodes, charging
// what expansion produces against the input read. Strings go through decode, which calls
// decode_into for each entity with content, and that calls decode again on the replacement text.
// Content goes through xmlParseReference, which parses an entity at its first reference, keeps the
// nodes on the entity and hands out copies later. All paths share ctxt->depth as the nesting guard
// and ctxt->entityCount as the running cost, which xmlParserEntityCheck compares with the bytes
// consumed. Once that check fails, lastError holds the loop code and the callers unwind.
inline constexpr int DECODE_BUFFER_START = 300;
inline constexpr int DECODE_SLACK = 100;
// Room for the longest reference written into it: "#x10FFFF" and "#1114111" are both eight
// characters, nine with the terminator.
inline constexpr int CHARREF_TEXT = 10;
const char SAX_COMPAT_VERSION[] = "SAX compatibility mode document";

// A decoding output that refuses to grow past the int range.
struct Out {
  TextBuf buf;
  bool add(const xmlChar *s, int n) { return buf.add(s, n); }
  bool add_char(int c) { return buf.add_char(c); }
};

// Input read so far, the base of the amplification ratio: entitySize, the position in the current
// input and, when entity inputs are stacked, the position in the document at the bottom. Inputs
// between those two are not added.
uint64_t consumed_bytes(const xmlParserCtxt *ctxt) {
  uint64_t n = ctxt->entitySize;
  if (ctxt->input != nullptr) n += ctxt->input->consumed + static_cast<uint64_t>(ctxt->input->cur - ctxt->input->base);
  // The document itself, under entity inputs stacked above it.
  if (ctxt->inputCount > 1 && ctxt->inputStack[0] != ctxt->input) {
    const xmlParserInput *in = ctxt->inputStack[0];
    n += in->consumed + static_cast<uint64_t>(in->cur - in->base);
  }
  return n;
}

bool last_error_is_loop(const xmlParserCtxt *ctxt) { return ctxt->lastError.code == XML_ERR_ENTITY_LOOP; }

void undeclared(xmlParserCtxt *ctxt, const xmlChar *name) {
  // Fatal when no unread declaration could exist: the document is standalone, or it has neither an
  // external subset nor parameter entity references. Otherwise the declaration may sit in text
  // that was not read, so the milder error is used.
  if (ctxt->standalone == 1 || (ctxt->hasExternalSubset == 0 && ctxt->hasPEReferences == 0))
    fatal_msg_str(ctxt, XML_ERR_UNDECLARED_ENTITY, "Entity '%s' not defined\n", name);
  else err_msg_str(ctxt, WAR_UNDECLARED_ENTITY, "Entity '%s' not defined\n", name);
}

// Asks the caller's handler first. With fallbacks it then tries the predefined entities, under the
// option that makes handlers go first, and last the tree builder's table. That table is used only
// when userData is the context itself, because xmlSAX2GetEntity takes its argument for a context.
xmlEntity *lookup_general(xmlParserCtxt *ctxt, const xmlChar *name, bool fallbacks) {
  xmlEntity *ent = nullptr;
  if (ctxt->saxHandler != nullptr && ctxt->saxHandler->getEntity != nullptr)
    ent = ctxt->saxHandler->getEntity(ctxt->userData, name);
  if (ent == nullptr && fallbacks) {
    if (ctxt->options & XML_PARSE_SAX_ENTITIES_FIRST) ent = xmlGetPredefinedEntity(name);
    if (ent == nullptr && ctxt->userData == ctxt) ent = xmlSAX2GetEntity(ctxt, name);
  }
  return ent;
}

// The checks every found general entity goes through.
void check_found(xmlParserCtxt *ctxt, xmlEntity *ent) {
  // Reports at most one error, the first that applies, and returns nothing: the callers still hand
  // the entity back, so whoever uses it has to look at the error state.
  if (ent->entityType == XML_EXTERNAL_GENERAL_UNPARSED_ENTITY) {
    fatal_msg_str(ctxt, ERR_UNPARSED_ENTITY, "Entity reference to unparsed entity %s\n", ent->name);
  } else if (ctxt->state == XML_PARSER_ATTRIBUTE_VALUE && ent->entityType == XML_EXTERNAL_GENERAL_PARSED_ENTITY) {
    fatal_msg_str(ctxt, ERR_ENTITY_IS_EXTERNAL, "Attribute references external entity '%s'\n", ent->name);
  } else if (ctxt->state == XML_PARSER_ATTRIBUTE_VALUE && ent->entityType != XML_INTERNAL_PREDEFINED_ENTITY &&
             ent->content != nullptr && xmlStrchr(ent->content, '<') != nullptr) {
    fatal_msg_str(ctxt, XML_ERR_LT_IN_ATTRIBUTE, "'<' in entity '%s' is not allowed in attributes values\n", ent->name);
  } else if (ent->entityType == XML_INTERNAL_PARAMETER_ENTITY || ent->entityType == XML_EXTERNAL_PARAMETER_ENTITY) {
    fatal_msg_str(ctxt, ERR_ENTITY_IS_PARAMETER, "Attempt to reference the parameter entity '%s'\n", ent->name);
  }
}

// Reads a Name from a string; the dictionary string or none, the position moved past it.
const xmlChar *string_name(xmlParserCtxt *ctxt, const xmlChar **pos) {
  const xmlChar *p = *pos;
  int l = 0;
  int c = xmlStringCurrentChar(ctxt, p, &l);
  // The position is untouched when no name starts here, so a caller resumes right after the '&' or
  // '%' it had already stepped over.
  if (!is_name_start_char(ctxt, c)) return nullptr;
  const xmlChar *start = p;
  while (c != 0 && is_name_char(ctxt, c)) {
    p += l;
    c = xmlStringCurrentChar(ctxt, p, &l);
  }
  *pos = p;
  int64_t len = p - start;
  // Dictionary lookups take an int length, so a longer name counts as none.
  if (len > INT32_MAX) return nullptr;
  return xmlDictLookup(ctxt->dict, start, static_cast<int>(len));
}

// A character reference in a string at p ("&#"); 0 after reporting a bad one.
int string_char_ref(xmlParserCtxt *ctxt, const xmlChar **pos) {
  const xmlChar *p = *pos + 2;
  int val = 0;
  bool overflow = false;
  if (*p == 'x') {
    p++;
    // Works digit by digit: "&#x41;" gives 4, then 4 * 16 + 1 = 65, the letter A. The terminating
    // zero is not a digit, so a reference cut off by the end of the string is reported and the
    // loop never runs past it.
    while (*p != ';') {
      int d;
      if (*p >= '0' && *p <= '9') d = *p - '0';
      else if (*p >= 'a' && *p <= 'f') d = *p - 'a' + 10;
      else if (*p >= 'A' && *p <= 'F') d = *p - 'A' + 10;
      else {
        fatal_err(ctxt, XML_ERR_INVALID_HEX_CHARREF, nullptr);
        val = 0;
        break;
      }
      // Accumulation stops once the value reaches 0x110000. Before that it is at most 0x10FFFF,
      // and 0x10FFFF * 16 + 15 still fits an int, so a long row of digits cannot wrap round to a
      // valid character.
      if (!overflow) val = val * 16 + d;
      if (val >= 0x110000) overflow = true;
      p++;
    }
  } else {
    while (*p != ';') {
      if (*p < '0' || *p > '9') {
        fatal_err(ctxt, XML_ERR_INVALID_DEC_CHARREF, nullptr);
        val = 0;
        break;
      }
      if (!overflow) val = val * 10 + (*p - '0');
      if (val >= 0x110000) overflow = true;
      p++;
    }
  }
  if (*p == ';') p++;
  *pos = p;
  // One past the last Unicode code point, which is_char refuses, so an overflowing number takes
  // the same path as any other invalid character.
  if (overflow) val = 0x110000;
  if (val != 0 && is_char(val)) return val;
  if (*p != 0 || val != 0)
    fatal_msg_int(ctxt, XML_ERR_INVALID_CHAR, "xmlParseStringCharRef: invalid xmlChar value %d\n", val);
  return 0;
}

// Reads an external entity's text into its content (for parameter entities met in strings).
void load_entity_content(xmlParserCtxt *ctxt, xmlEntity *ent) {
  if (ent->entityType != XML_EXTERNAL_PARAMETER_ENTITY && ent->entityType != XML_EXTERNAL_GENERAL_PARSED_ENTITY) {
    fatal_err(ctxt, XML_ERR_INTERNAL_ERROR, "xmlLoadEntityContent parameter error");
    return;
  }
  // Each kind has its own permission: parameter entities count as DTD text, general ones need
  // substitution or validation. A refusal is silent and leaves the content null, which decode
  // treats as an empty expansion for a parameter entity.
  if (ent->entityType == XML_EXTERNAL_PARAMETER_ENTITY ? !may_fetch_external(ctxt) : !may_fetch_general(ctxt)) return;
  if (entity_on_stack(ctxt, ent)) {
    entity_loop(ctxt);
    return;
  }
  xmlParserInput *in = xmlNewEntityInputStream(ctxt, ent);
  if (in == nullptr) {
    fatal_err(ctxt, XML_ERR_INTERNAL_ERROR, "xmlLoadEntityContent input error");
    return;
  }
  if (xmlPushInput(ctxt, in) < 0) {
    // The stream never reached the stack, so nobody else will free it.
    xmlFreeInputStream(in);
    return;
  }
  // Taken after the push, so it names this entity's level. The loop and the pop below compare
  // against it, and do nothing to other inputs if this one has already gone.
  int depth = ctxt->inputCount;
  TextBuf buf;
  if (!start_external_entity(ctxt)) return;
  bool ok = true;
  int l = 0, count = 0;
  int c = xmlCurrentChar(ctxt, &l);
  while (ctxt->inputCount == depth && l > 0 && c != 0 && is_char(c)) {
    if (!buf.add_char(c)) {
      xmlErrMemory(ctxt, nullptr);
      ok = false;
      break;
    }
    // A plain advance: a '%' in the text is data here.
    ctxt->input->cur += l;
    if (c == '\n') {
      ctxt->input->line++;
      ctxt->input->col = 1;
    } else {
      ctxt->input->col++;
    }
    // Refills after every 101 characters, as the count must exceed 100, rather than at each one.
    if (++count > DECODE_SLACK) {
      refill(ctxt);
      count = 0;
    }
    // A zero byte under the cursor may mark the end of the buffered part and not the end of the
    // entity, so more is asked for before it is believed.
    if (*ctxt->input->cur == 0) xmlParserInputGrow(ctxt->input, INPUT_CHUNK);
    c = xmlCurrentChar(ctxt, &l);
  }
  // The loop ends at a zero when the text is complete. Any other character left over is one that
  // XML does not allow, and then the partial text is dropped instead of becoming the entity's
  // content.
  if (ok && ctxt->inputCount == depth && c != 0) {
    fatal_msg_int(ctxt, XML_ERR_INVALID_CHAR, "xmlLoadEntityContent: invalid char value %d\n", c);
    ok = false;
  }
  if (ctxt->inputCount == depth) xmlPopInput(ctxt);
  if (!ok) return;
  // The length is read before release gives the buffer away to the entity.
  ent->contentLength = buf.len;
  ent->content = buf.release();
  if (ent->content == nullptr) {
    ent->contentLength = 0;
    xmlErrMemory(ctxt, nullptr);
  }
}

// How a decoded text ends up: as it is, or in an attribute value, where the white space of entity
// replacement texts is read as spaces.
enum class Target { Text, AttributeValue, AttributeReplacement };

// Appends the decoded content of an entity, recursing one level deeper; false to give up.
bool decode_into(xmlParserCtxt *ctxt, Out &out, xmlEntity *ent, int what, Target target);

// Copies text to out, replacing character references always and entity references as the bits in
// what allow. The three end bytes stop the scan at this level only, since nested replacement text
// is decoded with zeros; a zero adds no stop of its own because the string's terminator already
// ends the loop. False means give up, with out possibly half filled.
bool decode(xmlParserCtxt *ctxt, Out &out, const xmlChar *str, int len, int what, xmlChar end, xmlChar end2,
            xmlChar end3, Target target) {
  const xmlChar *p = str;
  const xmlChar *stop = str + len;
  while (p < stop && *p != 0 && *p != end && *p != end2 && *p != end3) {
    if (p[0] == '&' && p[1] == '#') {
      // The result goes straight to the output and skips the blank rule below: in replacement text
      // "&#10;" stays a line feed, while a literal line feed becomes a space.
      int val = string_char_ref(ctxt, &p);
      if (val != 0 && !out.add_char(val)) return false;
    } else if (*p == '&' && (what & XML_SUBSTITUTE_REF)) {
      xmlEntity *ent = xmlParseStringEntityRef(ctxt, &p);
      // A null entity alone is not a reason to stop, since an undeclared name also gives null and
      // is merely skipped. The last error tells a loop or an internal failure apart from that.
      if (ctxt->lastError.code == XML_ERR_INTERNAL_ERROR || last_error_is_loop(ctxt)) return false;
      if (ent == nullptr) continue;
      // Charges the cost recorded when the entity was first parsed in content; it is zero for one
      // not yet parsed there.
      count_add(ctxt->entityCount, static_cast<uint64_t>(ent->expansionCheck));
      if (ent->entityType == XML_INTERNAL_PREDEFINED_ENTITY) {
        if (ent->content == nullptr) {
          fatal_err(ctxt, XML_ERR_INTERNAL_ERROR, "predefined entity has no content\n");
          return false;
        }
        // Appended without another decoding pass, so the '&' that comes from "&amp;" cannot start
        // a new reference.
        if (!out.add(ent->content, 1)) return false;
      } else if (ent->content != nullptr) {
        if (!decode_into(ctxt, out, ent, what, target)) return false;
      } else {
        // Nothing to expand, as with an external entity that has not been read, so the reference
        // is written back as "&name;".
        if (!out.add(BAD_CAST "&", 1) || !out.add(ent->name, xmlStrlen(ent->name)) || !out.add(BAD_CAST ";", 1))
          return false;
      }
    } else if (*p == '%' && (what & XML_SUBSTITUTE_PEREF)) {
      xmlEntity *ent = xmlParseStringPEReference(ctxt, &p);
      if (last_error_is_loop(ctxt) || ctxt->state == XML_PARSER_EOF) return false;
      if (ent == nullptr) continue;
      count_add(ctxt->entityCount, static_cast<uint64_t>(ent->expansionCheck));
      // External parameter entities are read at their first use in a string and keep the text, so
      // later references find the content already there.
      if (ent->content == nullptr) load_entity_content(ctxt, ent);
      if (ctxt->state == XML_PARSER_EOF) return false;
      if (ent->content != nullptr && !decode_into(ctxt, out, ent, what, target)) return false;
    } else if (target == Target::AttributeReplacement && is_blank(*p)) {
      if (!out.add(BAD_CAST " ", 1)) return false;
      p++;
    } else {
      int l = 1;
      xmlStringCurrentChar(ctxt, p, &l);
      // Forces progress by one byte when the decoder reports no length; the loop would otherwise
      // stay on this character forever.
      if (l <= 0) l = 1;
      if (!out.add(p, l)) return false;
      p += l;
    }
  }
  return true;
}

bool decode_into(xmlParserCtxt *ctxt, Out &out, xmlEntity *ent, int what, Target target) {
  // With the default limit of 40 and two steps a level, a start at depth 0 allows 20 nested
  // entities, entered at depths 0, 2 and so on up to 38. The twenty-first finds 40 and is refused,
  // which also ends an entity that refers to itself.
  if (ctxt->depth >= entity_depth_limit(ctxt)) {
    fatal_err(ctxt, XML_ERR_ENTITY_LOOP, nullptr);
    return false;
  }
  int before = out.buf.len;
  // Two steps per level, as in content, so that strings and content share one nesting limit.
  ctxt->depth += 2;
  // A length of zero means it may not have been recorded, so the text is measured. Both attribute
  // targets turn into AttributeReplacement here, because from this level down all text comes from
  // an entity and its blanks must become spaces.
  bool ok = decode(ctxt, out, ent->content, ent->contentLength > 0 ? ent->contentLength : xmlStrlen(ent->content), what,
                   0, 0, 0, target == Target::Text ? Target::Text : Target::AttributeReplacement);
  // Restored before the result is looked at, so a failure leaves the depth as it was.
  ctxt->depth -= 2;
  if (!ok) return false;
  // Output is charged at each level it passes through. If a holds two references to b, and b is 10
  // bytes of plain text, b adds 10 twice and a adds its own 20: 40 in all, besides the one counted
  // for each reference looked up.
  count_add(ctxt->entityCount, static_cast<uint64_t>(out.buf.len - before));
  return xmlParserEntityCheck(ctxt, static_cast<unsigned long>(out.buf.len), ent) == 0;
}

// Parses an entity's text into nodes through the matching sub-parser.
int parse_entity_text(xmlParserCtxt *ctxt, xmlEntity *ent, xmlNodePtr *list) {
  // The context standing in as its own user data is passed as null; a caller's own pointer goes
  // through unchanged.
  void *user_data = ctxt->userData == ctxt ? nullptr : ctxt->userData;
  int ret;
  // Raised for the length of the nested parse so that entities inside entities reach the depth
  // limit. The external parser also receives the raised value as an argument.
  ctxt->depth++;
  if (ent->entityType == XML_INTERNAL_GENERAL_ENTITY)
    ret = xmlParseBalancedChunkMemoryInternal(ctxt, ent->content, user_data, list);
  else if (ent->entityType == XML_EXTERNAL_GENERAL_PARSED_ENTITY)
    ret = xmlParseExternalEntityPrivate(ctxt->document, ctxt, ctxt->saxHandler, user_data, ctxt->depth, ent->URI,
                                        ent->ExternalID, list);
  else {
    err_internal(ctxt, "invalid entity type found\n", nullptr);
    ret = ERR_ENTITY_PE_INTERNAL;
  }
  ctxt->depth--;
  return ret;
}

// A new decoded text, or none after the failure was reported.
xmlChar *decode_text(xmlParserCtxt *ctxt, const xmlChar *str, int len, int what, xmlChar end, xmlChar end2,
                     xmlChar end3, Target target) {
  // Here a depth equal to the limit still passes, unlike in decode_into: plain text can be decoded
  // at the limit, but a reference in it that has content to expand fails.
  if (ctxt->depth > entity_depth_limit(ctxt)) {
    fatal_err(ctxt, XML_ERR_ENTITY_LOOP, nullptr);
    return nullptr;
  }
  Out out;
  if (!out.buf.reserve(DECODE_BUFFER_START)) {
    xmlErrMemory(ctxt, nullptr);
    return nullptr;
  }
  if (!decode(ctxt, out, str, len, what, end, end2, end3, target)) {
    // decode returns a bare false, so the cause is inferred. A loop, a stopped parser and an
    // internal error have been reported already; what remains, with the buffer within 100 bytes of
    // its size, is taken for a failed allocation.
    if (out.buf.len + DECODE_SLACK >= out.buf.size && !last_error_is_loop(ctxt) && ctxt->state != XML_PARSER_EOF &&
        ctxt->lastError.code != XML_ERR_INTERNAL_ERROR)
      xmlErrMemory(ctxt, nullptr);
    return nullptr;
  }
  xmlChar *ret = out.buf.release();
  if (ret == nullptr) xmlErrMemory(ctxt, nullptr);
  return ret;
}

void stop_on_loop(xmlParserCtxt *ctxt) {
  fatal_err(ctxt, XML_ERR_ENTITY_LOOP, nullptr);
  xmlStopParser(ctxt);
}

void call_reference(xmlParserCtxt *ctxt, const xmlChar *name) {
  if (sax_on(ctxt) && ctxt->saxHandler->reference != nullptr) ctxt->saxHandler->reference(ctxt->userData, name);
}

}  // namespace

namespace quorle::parser {

// Charges bytes that defaulted attributes add to the document to the same counter as entity
// expansion. False means the budget is spent and the parser has been stopped.
bool count_defaulted(xmlParserCtxt *ctxt, uint64_t bytes) {
  count_add(ctxt->entityCount, bytes);
  if (xmlParserEntityCheck(ctxt, 0, nullptr) == 0) return true;
  xmlStopParser(ctxt);
  return false;
}

// Set replacement when the text is itself an entity's replacement text: its blanks then become
// spaces at the top level too. Otherwise blanks at the top level are copied as they are and only
// those inside expanded entities change.
xmlChar *decode_attribute_text(xmlParserCtxt *ctxt, const xmlChar *text, int len, bool replacement) {
  if (ctxt == nullptr || text == nullptr || len < 0) return nullptr;
  return decode_text(ctxt, text, len, XML_SUBSTITUTE_REF, 0, 0, 0,
                     replacement ? Target::AttributeReplacement : Target::AttributeValue);
}

}  // namespace quorle::parser

extern "C" {

// Returns 1 when expansion must stop and 0 when it may go on; XML_PARSE_HUGE switches the test
// off. Stopping is left to the caller, which has to unwind or call xmlStopParser.
int xmlParserEntityCheck(xmlParserCtxtPtr ctxt, unsigned long size, xmlEntityPtr ent) {
  if (ctxt == nullptr || huge(ctxt)) return 0;
  // One failure makes all later calls fail while that error stays the last one, so nested
  // expansions unwind without a second message.
  if (last_error_is_loop(ctxt)) {
    ctxt->wellFormed = 0;
    return 1;
  }
  uint64_t consumed = consumed_bytes(ctxt);
  // What expansion produced so far: the bytes counted into entityCount, or this output.
  uint64_t produced = ctxt->entityCount;
  // The larger figure is used and not the sum, because the output being built may already be part
  // of entityCount.
  if (size > produced) produced = size;
  if (size == 0 && ent != nullptr && static_cast<uint64_t>(ent->expansionCheck) > produced)
    produced = static_cast<uint64_t>(ent->expansionCheck);
  // Both limits must be passed. With 50,000 bytes consumed, 900,000 produced is below the floor
  // and goes through, while 1,000,000 fails. With 200,000 consumed, exactly 2,000,000 still passes
  // and one byte more fails.
  if (produced < AMPLIFICATION_FLOOR || produced <= AMPLIFICATION_RATIO * consumed) return 0;
  // The code is the loop's, so that every later check fails at once, but the message says what happened.
  fatal_msg(ctxt, XML_ERR_ENTITY_LOOP, AMPLIFICATION_EXCEEDED);
  return 1;
}

xmlChar *xmlStringLenDecodeEntities(xmlParserCtxtPtr ctxt, const xmlChar *str, int len, int what, xmlChar end,
                                    xmlChar end2, xmlChar end3) {
  if (ctxt == nullptr || str == nullptr || len < 0) return nullptr;
  return decode_text(ctxt, str, len, what, end, end2, end3, Target::Text);
}

xmlChar *xmlStringDecodeEntities(xmlParserCtxtPtr ctxt, const xmlChar *str, int what, xmlChar end, xmlChar end2,
                                 xmlChar end3) {
  if (ctxt == nullptr || str == nullptr) return nullptr;
  size_t len = strlen(reinterpret_cast<const char *>(str));
  // The decoder counts in int, so a longer string gives null without an error being raised.
  if (len > INT32_MAX) return nullptr;
  return xmlStringLenDecodeEntities(ctxt, str, static_cast<int>(len), what, end, end2, end3);
}

// Resolves a reference at *str and moves *str on in every case once a '&' was seen, even when the
// reference is malformed. The decoding loop depends on this: a position left on the '&' would be
// read again without end.
xmlEntityPtr xmlParseStringEntityRef(xmlParserCtxtPtr ctxt, const xmlChar **str) {
  if (ctxt == nullptr || str == nullptr || *str == nullptr || **str != '&') return nullptr;
  const xmlChar *p = *str + 1;
  const xmlChar *name = string_name(ctxt, &p);
  if (name == nullptr) {
    fatal_msg(ctxt, XML_ERR_NAME_REQUIRED, "xmlParseStringEntityRef: no name\n");
    *str = p;
    return nullptr;
  }
  if (*p != ';') {
    fatal_err(ctxt, XML_ERR_ENTITYREF_SEMICOL_MISSING, nullptr);
    *str = p;
    return nullptr;
  }
  p++;
  *str = p;
  // Unless handlers are to go first, the predefined entities are answered here, uncounted and
  // without asking the handler.
  if ((ctxt->options & XML_PARSE_SAX_ENTITIES_FIRST) == 0)
    if (xmlEntity *pre = xmlGetPredefinedEntity(name)) return pre;
  // Each lookup costs one, so a flood of references to empty entities still adds up.
  count_add(ctxt->entityCount, 1);
  xmlEntity *ent = lookup_general(ctxt, name, true);
  if (ent == nullptr) {
    undeclared(ctxt, name);
    return nullptr;
  }
  check_found(ctxt, ent);
  return ent;
}

// Moves *str on as xmlParseStringEntityRef does. An entity of the wrong kind brings a warning and
// is still returned, while an undeclared one gives null.
xmlEntityPtr xmlParseStringPEReference(xmlParserCtxtPtr ctxt, const xmlChar **str) {
  if (ctxt == nullptr || str == nullptr || *str == nullptr || **str != '%') return nullptr;
  const xmlChar *p = *str + 1;
  const xmlChar *name = string_name(ctxt, &p);
  if (name == nullptr) {
    fatal_msg(ctxt, XML_ERR_NAME_REQUIRED, "xmlParseStringPEReference: no name\n");
    *str = p;
    return nullptr;
  }
  if (*p != ';') {
    fatal_err(ctxt, XML_ERR_ENTITYREF_SEMICOL_MISSING, nullptr);
    *str = p;
    return nullptr;
  }
  p++;
  *str = p;
  count_add(ctxt->entityCount, 1);
  xmlEntity *ent = nullptr;
  if (ctxt->saxHandler != nullptr && ctxt->saxHandler->getParameterEntity != nullptr)
    ent = ctxt->saxHandler->getParameterEntity(ctxt->userData, name);
  if (ent == nullptr) {
    if (ctxt->standalone == 1 || (ctxt->hasExternalSubset == 0 && ctxt->hasPEReferences == 0)) {
      fatal_msg_str(ctxt, XML_ERR_UNDECLARED_ENTITY, "PEReference: %%%s; not found\n", name);
    } else {
      warning(ctxt, WAR_UNDECLARED_ENTITY, "PEReference: %%%s; not found\n", name, nullptr);
      ctxt->valid = 0;
    }
  } else if (ent->entityType != XML_INTERNAL_PARAMETER_ENTITY && ent->entityType != XML_EXTERNAL_PARAMETER_ENTITY) {
    warning(ctxt, WAR_UNDECLARED_ENTITY, "%%%s; is not a parameter entity\n", name, nullptr);
  }
  // Set after the test above, so this reference is judged by the state before it. From now on an
  // undeclared entity is no longer fatal unless the document is standalone.
  ctxt->hasPEReferences = 1;
  return ent;
}

// Reads "&name;" at the cursor and returns the entity, or null after a problem. A non-null result
// may still have failed check_found, which is why xmlParseReference tests wellFormed as well.
xmlEntityPtr xmlParseEntityRef(xmlParserCtxtPtr ctxt) {
  if (ctxt == nullptr || ctxt->input == nullptr) return nullptr;
  grow(ctxt);
  if (cur(ctxt) != '&') return nullptr;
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
  if ((ctxt->options & XML_PARSE_SAX_ENTITIES_FIRST) == 0)
    if (xmlEntity *pre = xmlGetPredefinedEntity(name)) return pre;
  count_add(ctxt->entityCount, 1);
  xmlEntity *ent = lookup_general(ctxt, name, false);
  // The second lookup, with the fallbacks, is made only while the document is well-formed; after
  // an earlier fatal error the handler's answer stands.
  if (ent == nullptr && ctxt->wellFormed == 1) ent = lookup_general(ctxt, name, true);
  if (ent == nullptr) {
    undeclared(ctxt, name);
    // The name is passed on so that a document whose declarations were not all read keeps the
    // reference. This is the same condition under which undeclared avoids the fatal error, and it
    // applies outside the DTD.
    if (ctxt->standalone != 1 && (ctxt->hasExternalSubset != 0 || ctxt->hasPEReferences != 0) && ctxt->inSubset == 0)
      call_reference(ctxt, name);
    ctxt->valid = 0;
    return nullptr;
  }
  check_found(ctxt, ent);
  if (ctxt->validate && ctxt->standalone == 1 && ctxt->inSubset == 0 &&
      declared_externally(ctxt, Declaration::Entity, nullptr, name))
    validity_err(ctxt, ERR_NOT_STANDALONE, "standalone: reference to entity %s declared in external markup\n", name,
                 nullptr);
  if (ctxt->state == XML_PARSER_ATTRIBUTE_VALUE && ent->entityType == XML_INTERNAL_GENERAL_ENTITY &&
      ent->expansionCheck == 0 && ent->content != nullptr && xmlStrchr(ent->content, '&') != nullptr) {
    // Nested references of an attribute's entity are checked once, for loops, '<' and external entities.
    xmlChar *full = xmlStringDecodeEntities(ctxt, ent->content, XML_SUBSTITUTE_REF, 0, 0, 0);
    if (full == nullptr) {
      // A loop ends the whole parse; other failures give up this reference alone.
      if (last_error_is_loop(ctxt)) xmlStopParser(ctxt);
      return nullptr;
    }
    xmlFree(full);
    // check_found reports a '<' or an external entity met during the decoding but does not make it
    // fail, so the error code has to be examined separately. The decoded text was wanted for these
    // checks only.
    if (ctxt->errorCode == XML_ERR_LT_IN_ATTRIBUTE || ctxt->errorCode == ERR_ENTITY_IS_EXTERNAL) return nullptr;
  }
  if (ctxt->state == XML_PARSER_ATTRIBUTE_VALUE && ent->content != nullptr) {
    // Every reference in an attribute value is a copy of the entity's text, made now by the attribute
    // reader or later by whoever reads the value: that output counts too.
    count_add(ctxt->entityCount, static_cast<uint64_t>(ent->contentLength));
    // A plain entity of 10,000 bytes costs 10,001 per reference. The hundredth brings the count to
    // 1,000,100, past the floor, and stops the parse if fewer than 100,000 bytes had been
    // consumed.
    if (xmlParserEntityCheck(ctxt, 0, nullptr)) {
      xmlStopParser(ctxt);
      return nullptr;
    }
  }
  return ent;
}

// Delivers a reference in content: a character reference as text, an entity as events, as a
// reference, or as copies of its nodes. An expansionCheck of zero marks an entity not yet parsed,
// and the first reference replaces it with the cost.
void xmlParseReference(xmlParserCtxtPtr ctxt) {
  if (ctxt == nullptr || ctxt->input == nullptr || cur(ctxt) != '&') return;
  if (nxt(ctxt, 1) == '#') {
    bool hex = nxt(ctxt, 2) == 'x';
    int value = xmlParseCharRef(ctxt);
    if (value == 0) return;
    if (!sax_on(ctxt)) return;
    // Without UTF-8 a single byte can carry values up to 0xFF. A larger one, such as 0x20AC, is
    // handed on as the reference "#x20AC", or in decimal if it was written so.
    if (ctxt->charset == CHAR_ENC_UTF8 || value <= 0xFF) {
      xmlChar out[5];
      int n;
      if (ctxt->charset == CHAR_ENC_UTF8) {
        n = xmlCopyChar(0, out, value);
      } else {
        out[0] = static_cast<xmlChar>(value);
        n = 1;
      }
      out[n] = 0;
      if (ctxt->saxHandler->characters != nullptr) ctxt->saxHandler->characters(ctxt->userData, out, n);
    } else {
      char text[CHARREF_TEXT];
      snprintf(text, sizeof text, hex ? "#x%X" : "#%d", value);
      if (ctxt->saxHandler->reference != nullptr) ctxt->saxHandler->reference(ctxt->userData, BAD_CAST text);
    }
    return;
  }
  xmlEntity *ent = xmlParseEntityRef(ctxt);
  if (ent == nullptr || !ctxt->wellFormed) return;
  // Saved because the first parse below changes the field. Further down it tells a first
  // reference, whose events the handlers have just seen, from a later one that needs a replay.
  int was_checked = ent->expansionCheck;
  if (ent->name == nullptr || ent->entityType == XML_INTERNAL_PREDEFINED_ENTITY) {
    if (sax_on(ctxt) && ctxt->saxHandler->characters != nullptr && ent->content != nullptr)
      ctxt->saxHandler->characters(ctxt->userData, ent->content, xmlStrlen(ent->content));
    return;
  }
  if (ent->entityType != XML_INTERNAL_GENERAL_ENTITY && ent->entityType != XML_EXTERNAL_GENERAL_PARSED_ENTITY) return;
  if (ent->entityType == XML_EXTERNAL_GENERAL_PARSED_ENTITY && ent->children == nullptr && !may_fetch_general(ctxt)) {
    // The resource is not read unless asked for: the reference is kept as written.
    call_reference(ctxt, ent->name);
    return;
  }
  if (ent->expansionCheck == 0) {
    // Taken after the reference itself was counted, so the difference holds just what parsing the
    // entity adds.
    uint32_t before = ctxt->entityCount;
    xmlNodePtr list = nullptr;
    int ret = parse_entity_text(ctxt, ent, &list);
    if (ent->entityType == XML_INTERNAL_GENERAL_ENTITY) count_add(ctxt->entityCount, ent->contentLength);
    uint64_t delta = ctxt->entityCount >= before ? ctxt->entityCount - before : 0;
    // The cost becomes the price of each later reference. It is held to the int range because the
    // field is a signed int.
    ent->expansionCheck = delta > INT32_MAX ? INT32_MAX : static_cast<int>(delta);
    if (ret == XML_ERR_ENTITY_LOOP) {
      // The entity has not taken the list over yet, so each early exit from here must free it.
      xmlFreeNodeList(list);
      stop_on_loop(ctxt);
      return;
    }
    if (xmlParserEntityCheck(ctxt, 0, ent)) {
      xmlFreeNodeList(list);
      xmlStopParser(ctxt);
      return;
    }
    if (ret == 0 && list != nullptr) {
      // Nodes already on the entity win, since replacing them would lose the list it holds; the
      // new one is freed instead.
      if (ent->children == nullptr) {
        // The entity keeps the parsed nodes; references receive copies.
        ent->children = list;
        for (xmlNodePtr n = list; n != nullptr; n = n->next) {
          n->parent = reinterpret_cast<xmlNodePtr>(ent);
          if (n->next == nullptr) ent->last = n;
        }
        ent->ownsChildren = 1;
      } else {
        xmlFreeNodeList(list);
      }
    } else if (ret != 0 && ret != NOTHING_TO_PARSE) {
      fatal_msg_str(ctxt, XML_ERR_UNDECLARED_ENTITY, "Entity '%s' failed to parse\n", ent->name);
      xmlFreeNodeList(list);
      if (ent->expansionCheck == 0) ent->expansionCheck = 1;
      return;
    } else {
      xmlFreeNodeList(list);
    }
    // An entity that cost nothing gets 1, because zero would have it parsed as new at every
    // reference.
    if (ent->expansionCheck == 0) ent->expansionCheck = 1;
  } else {
    // A value of 1 only marks the entity as parsed, so it is not charged. A larger one is added
    // again, since every further reference repeats that expansion.
    if (ent->expansionCheck > 1) count_add(ctxt->entityCount, static_cast<uint64_t>(ent->expansionCheck));
    if (xmlParserEntityCheck(ctxt, 0, ent)) {
      xmlStopParser(ctxt);
      return;
    }
  }
  // No nodes means an empty entity or a handler that builds no tree.
  if (ent->children == nullptr) {
    if (was_checked != 0 && sax_on(ctxt)) {
      // Handlers that build nothing see the entity's events at every reference.
      int ret = parse_entity_text(ctxt, ent, nullptr);
      if (ret == XML_ERR_ENTITY_LOOP) {
        stop_on_loop(ctxt);
        return;
      }
    }
    // With substitution off the reference is reported as well, so a tree can keep it unexpanded.
    if (ctxt->replaceEntities == 0) call_reference(ctxt, ent->name);
    return;
  }
  if (ctxt->replaceEntities == 0) {
    call_reference(ctxt, ent->name);
    return;
  }
  // Copies need an open element to go under and are not made once events are switched off.
  if (ctxt->node == nullptr || !sax_on(ctxt)) return;
  xmlNodePtr only = ent->children;
  if (only->type == XML_TEXT_NODE && only->next == nullptr && only->content != nullptr &&
      ctxt->saxHandler->characters != nullptr && ctxt->parseMode != READER_MODE) {
    // Text alone joins the text around it through the builder's own coalescing, in linear time.
    ctxt->saxHandler->characters(ctxt->userData, only->content, xmlStrlen(only->content));
    return;
  }
  xmlNodePtr first_copy = nullptr, last_copy = nullptr;
  for (xmlNodePtr n = ent->children; n != nullptr; n = n->next) {
    xmlNodePtr copy = xmlDocCopyNode(n, ctxt->document, 1);
    if (copy == nullptr) {
      xmlErrMemory(ctxt, nullptr);
      // Copies added so far stay in the tree; the loop just ends after the error.
      break;
    }
    if (copy->privateData == nullptr) copy->privateData = n->privateData;
    // xmlAddChild may merge a text copy into the text node before it and free the copy, so from
    // here on only the node it returns can be used.
    xmlNodePtr added = xmlAddChild(ctxt->node, copy);
    if (added == nullptr) {
      xmlFreeNode(copy);
      xmlErrMemory(ctxt, nullptr);
      break;
    }
    if (first_copy == nullptr) first_copy = added;
    last_copy = added;
    if (n == ent->last) break;
  }
  if (ctxt->parseMode == READER_MODE && last_copy != nullptr && last_copy->type == XML_ELEMENT_NODE &&
      last_copy->children == nullptr)
    last_copy->extra = 1;
  // Whoever tracks where an external entity's nodes land learns of the copies just added.
  if (ent->entityType == XML_EXTERNAL_GENERAL_PARSED_ENTITY && entity_ref_func != nullptr && first_copy != nullptr)
    entity_ref_func(ent, first_copy, last_copy);
  // These describe the text node the builder was last appending to. The copies now follow it, so
  // stale sizes would send the next characters to the wrong node.
  ctxt->nodeLen = 0;
  ctxt->nodeMem = 0;
}

// Returns the value with character and parameter entity references replaced, while general
// references stay as written: "&#65;&b;" becomes "A&b;". The literal text goes to orig, and the
// caller frees both. If decoding fails, orig may be set although the result is null.
xmlChar *xmlParseEntityValue(xmlParserCtxtPtr ctxt, xmlChar **orig) {
  if (orig != nullptr) *orig = nullptr;
  if (ctxt == nullptr || ctxt->input == nullptr) return nullptr;
  int q = cur(ctxt);
  if (q != '"' && q != '\'') {
    fatal_err(ctxt, ERR_ENTITY_NOT_STARTED, nullptr);
    return nullptr;
  }
  ctxt->state = XML_PARSER_ENTITY_VALUE;
  // Only a quote in the input where the value began closes it. The same quote met in another
  // stacked input is ordinary text.
  xmlParserInput *start = ctxt->input;
  next1(ctxt);
  TextBuf buf;
  if (!buf.reserve(XML_PARSER_BUFFER_SIZE)) {
    xmlErrMemory(ctxt, nullptr);
    return nullptr;
  }
  int l = 0;
  int c = xmlCurrentChar(ctxt, &l);
  int limit = huge(ctxt) ? INT32_MAX / 2 : 10000000;
  while (is_char(c) && l > 0 && (c != q || ctxt->input != start) && ctxt->state != XML_PARSER_EOF) {
    // Leaves room for one more character of up to four UTF-8 bytes, so the length stays within the
    // limit whatever is added next.
    if (buf.len + 4 > limit) {
      fatal_msg(ctxt, ERR_ENTITY_NOT_FINISHED, "entity value too long\n");
      return nullptr;
    }
    if (!buf.add_char(c)) {
      xmlErrMemory(ctxt, nullptr);
      return nullptr;
    }
    next_char_len(ctxt, c, l);
    pop_exhausted(ctxt);
    refill(ctxt);
    c = xmlCurrentChar(ctxt, &l);
    if (c == 0 && ctxt->inputCount == 1) break;
  }
  if (ctxt->state == XML_PARSER_EOF) return nullptr;
  // Every '%' and every '&' other than a character reference must start a reference.
  for (const xmlChar *p = buf.text(); p != nullptr && *p != 0; p++) {
    // Character references are left for the decoding step. A value such as "50%" fails here, as no
    // name and ';' follow the '%'.
    if (*p != '%' && !(*p == '&' && p[1] != '#')) continue;
    int ch = *p;
    const xmlChar *s = p + 1;
    if (string_name(ctxt, &s) == nullptr || *s != ';') {
      fatal_msg_int(ctxt, ERR_ENTITY_CHAR_ERROR, "EntityValue: '%c' forbidden except for entities references\n", ch);
      return nullptr;
    }
    // In the internal subset XML forbids parameter entity references inside a declaration. An
    // input count of 1 means the value stands in the document itself, not in text brought in by
    // such an entity.
    if (ch == '%' && ctxt->inSubset == 1 && ctxt->inputCount == 1) {
      fatal_err(ctxt, ERR_ENTITY_PE_INTERNAL, nullptr);
      return nullptr;
    }
    // Lands on the ';', which the loop's own step then passes.
    p = s;
  }
  if (c != q) {
    fatal_err(ctxt, ERR_ENTITY_NOT_FINISHED, nullptr);
    return nullptr;
  }
  next1(ctxt);
  xmlChar *ret = xmlStringDecodeEntities(ctxt, buf.text(), XML_SUBSTITUTE_PEREF, 0, 0, 0);
  // Released after the decoding above, which still reads from this buffer.
  if (orig != nullptr) *orig = buf.release();
  return ret;
}

// Parses one "<!ENTITY" declaration, reports it through the handlers, then attaches the literal
// value to the stored entity. The four strings it collects belong to this function and are freed
// at its end, so any return added after they are filled must free them too.
void xmlParseEntityDecl(xmlParserCtxtPtr ctxt) {
  if (ctxt == nullptr || ctxt->input == nullptr || !cmp(ctxt, "<!ENTITY")) return;
  // Kept to check at the '>' that the declaration ends in the input where it started.
  xmlParserInput *start = ctxt->input;
  const bool external = declaring_externally(ctxt);
  shrink(ctxt);
  skip_keyword(ctxt, 8);
  if (skip_dtd_blanks(ctxt) == 0) fatal_msg(ctxt, XML_ERR_SPACE_REQUIRED, "Space required after '<!ENTITY'\n");
  bool is_pe = false;
  if (cur(ctxt) == '%') {
    next1(ctxt);
    if (skip_dtd_blanks(ctxt) == 0) fatal_msg(ctxt, XML_ERR_SPACE_REQUIRED, "Space required after '%'\n");
    is_pe = true;
  }
  const xmlChar *name = xmlParseName(ctxt);
  if (name == nullptr) {
    fatal_msg(ctxt, XML_ERR_NAME_REQUIRED, "xmlParseEntityDecl: no name\n");
    return;
  }
  if (xmlStrchr(name, ':') != nullptr)
    ns_err(ctxt, XML_NS_ERR_COLON, "colon are forbidden from entities names '%s'\n", name, nullptr, nullptr);
  // Entities of the external subset are not looked up for a standalone document at all.
  if (!is_pe && ctxt->inSubset == IN_INTERNAL_SUBSET)
    note_declaration(ctxt, Declaration::Entity, external, name, nullptr);
  if (skip_dtd_blanks(ctxt) == 0) fatal_msg(ctxt, XML_ERR_SPACE_REQUIRED, "Space required after the entity name\n");
  ctxt->state = XML_PARSER_ENTITY_DECL;
  xmlChar *value = nullptr, *orig = nullptr, *uri_text = nullptr, *literal = nullptr;
  auto declare = [&](int type, const xmlChar *pub, const xmlChar *sys, const xmlChar *content) {
    if (sax_on(ctxt) && ctxt->saxHandler->entityDecl != nullptr)
      ctxt->saxHandler->entityDecl(ctxt->userData, name, type, pub, sys, const_cast<xmlChar *>(content));
  };
  // Callback-only users still get references resolved through a private document.
  auto declare_compat = [&](int type, const xmlChar *pub, const xmlChar *sys, const xmlChar *content) {
    // Writes only where there is no document yet or where the document is the private one,
    // recognised by its version string. A document built by the caller's handlers is left alone.
    if (ctxt->document != nullptr && !xmlStrEqual(ctxt->document->version, BAD_CAST SAX_COMPAT_VERSION)) return;
    // Only the pull driver releases such a document at the end.
    if (ctxt->pushStack != nullptr) return;
    if (ctxt->document == nullptr) {
      ctxt->document = xmlNewDoc(BAD_CAST SAX_COMPAT_VERSION);
      if (ctxt->document == nullptr) {
        xmlErrMemory(ctxt, "New Doc failed");
        return;
      }
      ctxt->document->docProperties = XML_DOC_INTERNAL;
    }
    // The declaration needs an internal subset to be stored in, and the private document has no
    // DOCTYPE of its own to provide one.
    if (ctxt->document->internalSubset == nullptr)
      ctxt->document->internalSubset = xmlCreateIntSubset(ctxt->document, BAD_CAST "fake", nullptr, nullptr);
    xmlSAX2EntityDecl(ctxt, name, type, pub, sys, const_cast<xmlChar *>(content));
  };
  // Checks a system identifier; false when the entity must not be declared.
  auto system_ok = [&](const xmlChar *sys) {
    xmlURIPtr uri = xmlParseURI(reinterpret_cast<const char *>(sys));
    if (uri == nullptr) {
      // An identifier that does not parse brings an ordinary error, a fragment a fatal one. Either
      // way only parameter entities are held back: the general branch ignores the result and
      // declares the entity.
      err_msg_str(ctxt, ERR_INVALID_URI, "Invalid URI: %s\n", sys);
      return false;
    }
    bool frag = uri->fragment != nullptr;
    xmlFreeURI(uri);
    if (frag) {
      fatal_err(ctxt, ERR_URI_FRAGMENT, nullptr);
      return false;
    }
    return true;
  };
  if (cur(ctxt) == '"' || cur(ctxt) == '\'') {
    value = xmlParseEntityValue(ctxt, &orig);
    if (is_pe) {
      // A parameter entity whose value failed to parse is not declared.
      if (value != nullptr) declare(XML_INTERNAL_PARAMETER_ENTITY, nullptr, nullptr, value);
    } else {
      declare(XML_INTERNAL_GENERAL_ENTITY, nullptr, nullptr, value);
      declare_compat(XML_INTERNAL_GENERAL_ENTITY, nullptr, nullptr, value);
    }
  } else {
    uri_text = xmlParseExternalID(ctxt, &literal, 1);
    if (uri_text == nullptr && literal == nullptr) fatal_err(ctxt, ERR_VALUE_REQUIRED, nullptr);
    if (is_pe) {
      if (uri_text != nullptr && system_ok(uri_text))
        declare(XML_EXTERNAL_PARAMETER_ENTITY, literal, uri_text, nullptr);
    } else {
      if (uri_text != nullptr) system_ok(uri_text);
      if (cur(ctxt) != '>' && !is_blank(cur(ctxt)))
        fatal_msg(ctxt, XML_ERR_SPACE_REQUIRED, "Space required before 'NDATA'\n");
      skip_dtd_blanks(ctxt);
      // NDATA makes the entity unparsed: it goes to its own handler with the notation name and
      // never to entityDecl.
      if (cmp(ctxt, "NDATA")) {
        skip_keyword(ctxt, 5);
        if (skip_dtd_blanks(ctxt) == 0) fatal_msg(ctxt, XML_ERR_SPACE_REQUIRED, "Space required after 'NDATA'\n");
        const xmlChar *ndata = xmlParseName(ctxt);
        if (ndata != nullptr && sax_on(ctxt) && ctxt->saxHandler->unparsedEntityDecl != nullptr)
          ctxt->saxHandler->unparsedEntityDecl(ctxt->userData, name, literal, uri_text, ndata);
      } else {
        declare(XML_EXTERNAL_GENERAL_PARSED_ENTITY, literal, uri_text, nullptr);
        // The private document gets external entities only when they are to be substituted.
        if (ctxt->replaceEntities) declare_compat(XML_EXTERNAL_GENERAL_PARSED_ENTITY, literal, uri_text, nullptr);
      }
    }
  }
  if (ctxt->state != XML_PARSER_EOF) {
    // Blanks are skipped on both sides of the pop, because a parameter entity's text may end in
    // blanks and more can follow in the input beneath it.
    skip_dtd_blanks(ctxt);
    pop_exhausted(ctxt);
    skip_dtd_blanks(ctxt);
    if (cur(ctxt) == '>') {
      if (ctxt->input != start)
        fatal_msg(ctxt, XML_ERR_ENTITY_BOUNDARY, "Entity declaration doesn't start and stop in the same entity\n");
      next1(ctxt);
    } else {
      // Without the closing '>' there is no sure place to resume, so the parse is stopped.
      fatal_msg_str(ctxt, ERR_ENTITY_NOT_FINISHED, "xmlParseEntityDecl: entity %s not terminated\n", name);
      xmlStopParser(ctxt);
    }
  }
  // The handlers return no entity, so the one just declared is looked up by name to receive its
  // literal value.
  if (orig != nullptr) {
    xmlEntity *cur_ent = nullptr;
    if (is_pe) {
      if (ctxt->saxHandler != nullptr && ctxt->saxHandler->getParameterEntity != nullptr)
        cur_ent = ctxt->saxHandler->getParameterEntity(ctxt->userData, name);
    } else {
      if (ctxt->saxHandler != nullptr && ctxt->saxHandler->getEntity != nullptr)
        cur_ent = ctxt->saxHandler->getEntity(ctxt->userData, name);
      if (cur_ent == nullptr && ctxt->userData == ctxt) cur_ent = xmlSAX2GetEntity(ctxt, name);
    }
    // A repeated declaration finds the first one, which already has its literal, and must not
    // overwrite it; the new text is then freed below.
    if (cur_ent != nullptr && cur_ent->unexpandedValue == nullptr) {
      cur_ent->unexpandedValue = orig;
      // The entity owns the text now, and clearing the pointer keeps the free below from releasing
      // it.
      orig = nullptr;
    }
  }
  xmlFree(orig);
  xmlFree(value);
  xmlFree(uri_text);
  xmlFree(literal);
}

}  // extern "C"
