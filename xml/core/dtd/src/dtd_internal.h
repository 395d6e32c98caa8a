// Shared pieces of the declaration store and the validator: validity codes, the reporters of the
// validity domain, qualified-name building and the limits that keep every walk bounded.
#pragma once

#include "parser_internal.h"
#include "quorle/entities.h"
#include "quorle/errors.h"
#include "quorle/memory.h"
#include "quorle/valid.h"

namespace quorle::dtd {

// Drops the element states of push validation without checking them: a parse that stopped half-way
// leaves elements open.
void drop_push_states(xmlValidCtxtPtr ctxt);

// Validity error numbers (domain validity).
enum ValidityCode : int {
  VALID_INTERNAL = XML_ERR_INTERNAL_ERROR,
  VALID_NO_MEMORY = XML_ERR_NO_MEMORY,
  VALID_ATTRIBUTE_DEFAULT = 500,
  VALID_ATTRIBUTE_REDEFINED = 501,
  VALID_ATTRIBUTE_VALUE = 502,
  VALID_CONTENT_ERROR = 503,
  VALID_CONTENT_MODEL = 504,
  VALID_CONTENT_NOT_DETERMINIST = 505,
  VALID_DIFFERENT_PREFIX = 506,
  VALID_ELEM_DEFAULT_NAMESPACE = 507,
  VALID_ELEM_NAMESPACE = 508,
  VALID_ELEM_REDEFINED = 509,
  VALID_EMPTY_NOTATION = 510,
  VALID_ENTITY_TYPE = 511,
  VALID_ID_FIXED = 512,
  VALID_ID_REDEFINED = 513,
  VALID_ID_SUBSET = 514,
  VALID_INVALID_CHILD = 515,
  VALID_INVALID_DEFAULT = 516,
  VALID_LOAD_ERROR = 517,
  VALID_MISSING_ATTRIBUTE = 518,
  VALID_MIXED_CORRUPT = 519,
  VALID_MULTIPLE_ID = 520,
  VALID_NO_DOC = 521,
  VALID_NO_DTD = 522,
  VALID_NO_PREFIX = 524,
  VALID_NO_ROOT = 525,
  VALID_NOTATION_REDEFINED = 526,
  VALID_NOTATION_VALUE = 527,
  VALID_NOT_EMPTY = 528,
  VALID_NOT_PCDATA = 529,
  VALID_NOT_STANDALONE = 530,
  VALID_ROOT_NAME = 531,
  VALID_STANDALONE = 532,
  VALID_UNKNOWN_ATTRIBUTE = 533,
  VALID_UNKNOWN_ELEM = 534,
  VALID_UNKNOWN_ENTITY = 535,
  VALID_UNKNOWN_ID = 536,
  VALID_UNKNOWN_NOTATION = 537,
};

// Bytes of the buffers messages print models and child lists into.
inline constexpr int MESSAGE_BUFFER = 5000;
// Bytes of the on-stack buffer for qualified names; longer names get their own block.
inline constexpr int QNAME_BUFFER = 50;
// Nesting of content-model groups that the recursive walks accept.
inline constexpr int MAX_CONTENT_DEPTH = 1024;
// Nesting of entity references a content walk enters.
inline constexpr int MAX_ENTITY_NESTING = 40;
// Names xmlValidGetValidElements considers.
inline constexpr int MAX_CANDIDATES = 256;
// Members a choice of a content model may have and still be compiled into an automaton: the compiler
// compares the transitions leaving a state pairwise, so a larger choice would cost time in its square.
inline constexpr int AUTOMATON_CHOICE_LIMIT = 4096;

// A model the automaton is not asked to hold: a choice with more members than the limit.
bool too_large_for_automaton(const xmlElement *decl);
// A choice of plain names (each once; the choice itself may repeat), checked without an automaton.
bool is_flat_choice(const xmlElementContent *content);
// Whether the flat choice holds the name with this prefix (none for no prefix).
bool choice_has(const xmlElementContent *choice, const xmlChar *name, const xmlChar *prefix);

bool is_embedded(const xmlValidCtxt *ctxt);
// Whether the parser that embeds the context read the declaration from external markup; a standalone
// document may not depend on it (known only while a parser validates).
bool parser_read_externally(const xmlValidCtxt *ctxt, quorle::parser::Declaration kind, const xmlChar *prefix,
                            const xmlChar *name, const xmlChar *prefix2 = nullptr, const xmlChar *name2 = nullptr);
bool is_blank(xmlChar c);

void raise(xmlValidCtxtPtr ctxt, void *node, int code, xmlErrorLevel level, const xmlChar *s1, const xmlChar *s2,
           const xmlChar *s3, int int1, const char *msg, ...);

// A report with up to three text arguments, printed in the order given.
inline void error(xmlValidCtxtPtr ctxt, void *node, int code, const char *msg, const xmlChar *s1 = nullptr,
                  const xmlChar *s2 = nullptr, const xmlChar *s3 = nullptr) {
  raise(ctxt, node, code, XML_ERR_ERROR, s1, s2, s3, 0, msg, s1, s2, s3);
}
inline void warning(xmlValidCtxtPtr ctxt, void *node, int code, const char *msg, const xmlChar *s1 = nullptr,
                    const xmlChar *s2 = nullptr, const xmlChar *s3 = nullptr) {
  raise(ctxt, node, code, XML_ERR_WARNING, s1, s2, s3, 0, msg, s1, s2, s3);
}
void oom(xmlValidCtxtPtr ctxt, const char *extra);

// prefix:name in `memory` when it fits, else in a new block; the name itself without prefix. Free the
// result with free_qname.
xmlChar *build_qname(const xmlChar *name, const xmlChar *prefix, xmlChar *memory, int len);
inline void free_qname(xmlChar *qname, const xmlChar *name, const xmlChar *memory) {
  if (qname != nullptr && qname != name && qname != memory) xmlFree(qname);
}

// Texts interned in the dictionary when there is one, else copied.
const xmlChar *keep_text(xmlDictPtr dict, const xmlChar *text);
void drop_text(xmlDictPtr dict, const xmlChar *text);

// Declaration lookups through the internal, then the external subset; `external` tells where the hit was.
xmlElementPtr find_element_decl(xmlDocPtr doc, xmlNodePtr elem, bool *external);
xmlAttributePtr find_attr_decl2(xmlDocPtr doc, const xmlChar *elem, const xmlChar *name, bool *external);
xmlAttributePtr find_attr_decl3(xmlDocPtr doc, const xmlChar *elem, const xmlChar *name, const xmlChar *prefix,
                                bool *external);

// Value syntax for a declared type under the document's name rules (no document: current rules).
int value_syntax_ok(xmlDocPtr doc, int type, const xmlChar *value);
// Reference check of ENTITY, ENTITIES and NOTATION values.
int check_value_references(xmlValidCtxtPtr ctxt, xmlDocPtr doc, const xmlChar *name, int type, const xmlChar *value);

// Free form of one element declaration record, used by the table free and by placeholder replacement.
void free_element(xmlElementPtr elem);

}  // namespace quorle::dtd
