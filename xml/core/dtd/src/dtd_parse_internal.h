// What the DTD, declaration and entity readers share: limits, the callback test and the guards on
// nesting and on fetching external resources.
#pragma once

#include <stdint.h>

#include "parser_internal.h"
#include "quorle/dtd_parser.h"

namespace quorle::dtdparse {

using namespace quorle::parser;

inline constexpr int MAX_ENTITY_DEPTH = 40;
inline constexpr int HUGE_ENTITY_DEPTH = 1024;
// Nested parentheses of one content model.
inline constexpr int MAX_GROUP_DEPTH = 128;
inline constexpr int HUGE_GROUP_DEPTH = 2048;
// Expansion output below this many bytes is never refused.
inline constexpr uint64_t AMPLIFICATION_FLOOR = 1000000;
inline constexpr uint64_t AMPLIFICATION_RATIO = 10;
inline constexpr char AMPLIFICATION_EXCEEDED[] =
    "Maximum amplification exceeded: entity expansion and defaulted attributes grew the document more than "
    "tenfold, use XML_PARSE_HUGE option\n";
// parseMode while working for the streaming reader.
inline constexpr int READER_MODE = 5;

inline bool sax_on(const xmlParserCtxt *ctxt) { return ctxt->saxHandler != nullptr && ctxt->disableSax == 0; }
inline bool huge(const xmlParserCtxt *ctxt) { return (ctxt->options & XML_PARSE_HUGE) != 0; }
inline int entity_depth_limit(const xmlParserCtxt *ctxt) { return huge(ctxt) ? HUGE_ENTITY_DEPTH : MAX_ENTITY_DEPTH; }

// External DTD text (subsets, parameter entities) is read only for a caller who asked for the DTD.
inline bool may_fetch_external(const xmlParserCtxt *ctxt) {
  return ctxt->validate || ctxt->replaceEntities || (ctxt->loadSubset & (XML_DETECT_IDS | XML_COMPLETE_ATTRS)) != 0 ||
         (ctxt->options &
          (XML_PARSE_LOAD_DTD | XML_PARSE_DEFAULT_ATTRS | XML_PARSE_VALIDATE | XML_PARSE_SUBST_ENTITIES)) != 0;
}

// External parsed entities are read only to substitute them or to validate.
inline bool may_fetch_general(const xmlParserCtxt *ctxt) {
  return ctxt->validate || ctxt->replaceEntities ||
         (ctxt->options & (XML_PARSE_VALIDATE | XML_PARSE_SUBST_ENTITIES)) != 0;
}

// Adds without wrapping: the counters only ever feed the amplification test.
inline void count_add(uint32_t &counter, uint64_t n) {
  uint64_t s = static_cast<uint64_t>(counter) + n;
  counter = s > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(s);
}

// Skips blanks, leaving the cursor where it was when none followed; the number skipped.
inline int skip_dtd_blanks(xmlParserCtxt *ctxt) { return xmlSkipBlankChars(ctxt); }

// Pops inputs that are used up while more than one is stacked.
inline void pop_exhausted(xmlParserCtxt *ctxt) {
  while (cur(ctxt) == 0 && ctxt->inputCount > 1) xmlPopInput(ctxt);
}

// Skips a matched keyword of n bytes, as the declaration readers do.
inline void skip_keyword(xmlParserCtxt *ctxt, int n) { skip(ctxt, n); }

// Refills when the cursor area runs short outside push mode.
inline void refill(xmlParserCtxt *ctxt) { grow(ctxt); }

// Whether the entity's text is already being read in one of the stacked inputs (a loop).
bool entity_on_stack(const xmlParserCtxt *ctxt, const xmlEntity *ent);
// Pushes the text of a parameter entity, refusing loops, runaway nesting and unwanted fetches;
// false when nothing was pushed.
bool push_pe_input(xmlParserCtxt *ctxt, xmlEntity *ent);
// Reports an entity loop and stops the parse.
void entity_loop(xmlParserCtxt *ctxt);

}  // namespace quorle::dtdparse

namespace quorle::dtdparse {

// Parser error numbers this code raises beyond those quorle/parser.h names.
enum : int {
  ERR_PEREF_AT_EOF = 18,
  ERR_PEREF_IN_PROLOG = 19,
  ERR_PEREF_IN_EPILOG = 20,
  ERR_PEREF_IN_INT_SUBSET = 21,
  ERR_PEREF_NO_NAME = 24,
  ERR_PEREF_SEMICOL_MISSING = 25,
  WAR_UNDECLARED_ENTITY = 27,
  NOTHING_TO_PARSE = 27,  // a sub-parser had no text to work on
  ERR_UNPARSED_ENTITY = 28,
  ERR_ENTITY_IS_EXTERNAL = 29,
  ERR_ENTITY_IS_PARAMETER = 30,
  ERR_ENTITY_NOT_STARTED = 36,
  ERR_ENTITY_NOT_FINISHED = 37,
  ERR_ENTITY_PE_INTERNAL = 88,
  ERR_ATTLIST_NOT_STARTED = 50,
  ERR_ATTLIST_NOT_FINISHED = 51,
  ERR_MIXED_NOT_STARTED = 69,
  ERR_MIXED_NOT_FINISHED = 52,
  ERR_ELEMCONTENT_NOT_STARTED = 54,
  ERR_ELEMCONTENT_NOT_FINISHED = 55,
  ERR_NOTATION_NOT_FINISHED = 49,
  ERR_CONDSEC_NOT_FINISHED = 59,
  ERR_EXT_SUBSET_NOT_FINISHED = 60,
  ERR_SEPARATOR_REQUIRED = 66,
  ERR_NMTOKEN_REQUIRED = 67,
  ERR_URI_REQUIRED = 70,
  ERR_PUBID_REQUIRED = 71,
  ERR_CONDSEC_INVALID = 83,
  ERR_VALUE_REQUIRED = 84,
  ERR_ENTITY_CHAR_ERROR = 87,
  ERR_INVALID_URI = 91,
  ERR_URI_FRAGMENT = 92,
  ERR_CONDSEC_INVALID_KEYWORD = 95,
  ERR_NOT_STANDALONE = 103,
  ERR_VERSION_MISMATCH = 109,
  DTD_ATTR_REDEFINED_TOKEN = 541,
};

}  // namespace quorle::dtdparse
