// The reader record and the operations its files share.
#pragma once

#include "quorle/buffer.h"
#include "quorle/dict.h"
#include "quorle/pattern.h"
#include "quorle/sax_handler.h"
#include "quorle/xinclude.h"
#include "quorle/xmlreader.h"

namespace xreader {

enum Ownership { kOwnsInput = 0x1, kOwnsContext = 0x2, kOwnsRelaxNG = 0x4 };

enum WalkState { kNone = -1, kStart = 0, kElement = 1, kEnd = 2, kBacktrack = 4, kDone = 5, kError = 6 };

enum ValidationKind { kNotValidating = 0, kDTD = 1, kRelaxNG = 2, kXmlSchema = 4 };

// Marks in xmlNode.extra.
enum Marks : unsigned short { kEmptyMark = 0x1, kPreservedMark = 0x2, kPreserveRootMark = 0x4 };

constexpr int kChunk = 512;
constexpr int kReadSize = 4096;
constexpr int kScratchSize = 100;
constexpr int kFreeListLimit = 100;

}  // namespace xreader

struct _xmlTextReader {
  int mode;
  xmlDocPtr doc;
  int validate;
  int allocs;
  int state;
  xmlParserCtxtPtr ctxt;
  xmlSAXHandlerPtr sax;
  xmlParserInputBufferPtr input;
  startElementSAXFunc startElement;
  endElementSAXFunc endElement;
  startElementNsSAX2Func startElementNs;
  endElementNsSAX2Func endElementNs;
  charactersSAXFunc characters;
  cdataBlockSAXFunc cdataBlock;
  unsigned int base;
  xmlNodePtr node;
  xmlNodePtr curnode;
  int depth;
  xmlNodePtr faketext;
  int preserve;
  xmlBufferPtr buffer;
  xmlDictPtr dict;
  xmlNodePtr ent;
  int entNr;
  int entMax;
  xmlNodePtr *entTab;
  xmlTextReaderErrorFunc errorFunc;
  void *errorFuncArg;
  xmlRelaxNGPtr rngSchemas;
  xmlRelaxNGValidCtxtPtr rngValidCtxt;
  int rngValidErrors;
  xmlNodePtr rngFullNode;
  xmlSchemaPtr xsdSchemas;
  xmlSchemaValidCtxtPtr xsdValidCtxt;
  int xsdPreserveCtxt;
  int xsdValidErrors;
  void *xsdPlug;
  int xinclude;
  xmlXIncludeCtxtPtr xincctxt;
  int in_xinclude;
  int patternNr;
  int patternMax;
  xmlPatternPtr *patternTab;
  int preserves;
  int parserFlags;
  xmlStructuredErrorFunc sErrorFunc;
};

namespace xreader {

void generic_error(const char *msg);
void unimplemented(int line);
// Fills the handler as a version-2 one and puts the reader's wrappers in place of the element, text and
// CDATA callbacks, keeping the originals for the wrappers to call.
void wrap_handler(xmlTextReaderPtr reader);
// Sets the parse context up for the reader (private pointer, line numbers, dictionary names, mode 5).
void configure_context(xmlTextReaderPtr reader);
// A push parser context over the first bytes of the reader's input; false when it cannot be made.
bool create_context(xmlTextReaderPtr reader, const char *uri);
// Frees a node with the reader's own routines: dictionary strings stay, records go to the free lists.
void free_node(xmlTextReaderPtr reader, xmlNodePtr cur);
// The entity-reference stack; a failed push leaves the stack as it was.
bool ent_push(xmlTextReaderPtr reader, xmlNodePtr value);
xmlNodePtr ent_pop(xmlTextReaderPtr reader);
// The walker's moves.
int walk_read(xmlTextReaderPtr reader);
int walk_next_tree(xmlTextReaderPtr reader);

// The hooks reading calls for validation (DTD and RELAX NG; XML Schema rides on the parse stream).
void validate_push(xmlTextReaderPtr reader);
// A text or CDATA node's content, for whichever validation wants it.
void validate_cdata(xmlTextReaderPtr reader, const xmlChar *data);
void validate_pop(xmlTextReaderPtr reader);
void validate_entity(xmlTextReaderPtr reader);
void schema_latch(xmlTextReaderPtr reader);
// Unplugs the XML Schema validator and frees what the reader made for it.
void schema_release(xmlTextReaderPtr reader);
// Frees the RELAX NG validation context, and the grammar when the reader parsed it.
void relaxng_release(xmlTextReaderPtr reader);
// The relays of the reader's handlers for a schema library's messages, given the parse context.
void relay_error(void *ctx, const char *msg, ...);
void relay_warning(void *ctx, const char *msg, ...);
void relay_structured(void *ctx, xmlErrorPtr error);
// Expands and processes an XInclude element; false on failure.
bool process_xinclude(xmlTextReaderPtr reader);
bool is_xinclude_element(const xmlNode *node);
void match_patterns(xmlTextReaderPtr reader);

}  // namespace xreader
