// Validates an outside document against one of a few fixed RELAX NG grammars, as a tree and
// progressively through the streaming reader. Input: a byte choosing the grammar, then the document.
#include <cstddef>
#include <cstdint>

#include "quorle/errors.h"
#include "quorle/parser.h"
#include "quorle/relaxng.h"
#include "quorle/xmlreader.h"

namespace {

// Compiles the chosen grammar anew for every accepted input, then runs the same document bytes
// through two independent passes that share that one schema: first a whole tree, then a reader
// that validates while it moves forward. Neither pass looks at the other's outcome, and verdicts
// are dropped, so valid and invalid documents are equally good input. The schema has to outlive
// both passes and is released last. In the table, adjacent string literals join into one grammar
// and only a comma ends an entry, so a lost comma would merge two grammars into one malformed
// text.
const char *const kGrammars[] = {
    "<element name='book' xmlns='http://relaxng.org/ns/structure/1.0' "
    "datatypeLibrary='http://www.w3.org/2001/XMLSchema-datatypes'><attribute name='id'><data type='ID'/></attribute>"
    "<optional><attribute name='n'><data type='integer'><param name='maxInclusive'>99</param></data></attribute>"
    "</optional><element name='title'><text/></element><oneOrMore><element name='p'><optional><attribute name='id'>"
    "<data type='ID'/></attribute></optional><optional><attribute name='ref'><data type='IDREF'/></attribute>"
    "</optional><mixed><zeroOrMore><element name='em'><text/></element></zeroOrMore></mixed></element></oneOrMore>"
    "</element>",
    "<grammar xmlns='http://relaxng.org/ns/structure/1.0'><start><ref name='n'/></start><define name='n'>"
    "<element><anyName><except><nsName ns='urn:x'/></except></anyName><interleave><zeroOrMore><ref name='n'/>"
    "</zeroOrMore><optional><attribute name='a'><list><oneOrMore><value>x</value></oneOrMore></list></attribute>"
    "</optional><text/></interleave></element></define></grammar>",
    "<element name='t' xmlns='http://relaxng.org/ns/structure/1.0'><choice><value type='token'>a b</value>"
    "<group><element name='x'><empty/></element><element name='y'><data type='string'/></element></group>"
    "</choice></element>",
    "<element name='r' xmlns='http://relaxng.org/ns/structure/1.0'><oneOrMore><interleave><element name='a'>"
    "<empty/></element><optional><element name='b'><text/></element></optional></interleave></oneOrMore><choice>"
    "<element name='c'><element name='x'><empty/></element></element><element name='c'><empty/></element>"
    "</choice></element>",
    "<element name='s' xmlns='http://relaxng.org/ns/structure/1.0'><zeroOrMore><choice><element name='a'><empty/>"
    "</element><choice><element name='b'><empty/></element><element name='d'><empty/></element></choice>"
    "<attribute name='x'/></choice></zeroOrMore><oneOrMore><choice><group><element name='a'><empty/></element>"
    "<element name='c'><empty/></element></group><group><element name='a'><empty/></element><element name='d'>"
    "<empty/></element></group></choice></oneOrMore><optional><element><nsName ns='urn:x'/><empty/></element>"
    "</optional></element>",
    "<element name='v' xmlns='http://relaxng.org/ns/structure/1.0' "
    "datatypeLibrary='http://www.w3.org/2001/XMLSchema-datatypes'><zeroOrMore><element name='e'><attribute name='k'>"
    "<choice><value type='NMTOKEN'>x</value><value type='string'>a  b</value><value type='normalizedString'>c d"
    "</value><value type='anyURI'>http://example.org/x</value></choice></attribute><optional><attribute name='u'>"
    "<data type='anyURI'/></attribute></optional><optional><attribute name='l'><data type='IDREFS'/></attribute>"
    "</optional><choice><value type='token'>t  u</value><value type='language'>en-GB</value><data type='NMTOKENS'/>"
    "</choice></element></zeroOrMore></element>",
    // Shared groups of optional and repeated elements, and shared choices of a pattern datatype.
    "<grammar xmlns='http://relaxng.org/ns/structure/1.0' "
    "datatypeLibrary='http://www.w3.org/2001/XMLSchema-datatypes'><start><element name='a'><ref name='d0'/>"
    "<optional><element name='t'><ref name='c0'/></element></optional></element></start><define name='d0'><group>"
    "<ref name='d1'/><ref name='d1'/></group></define><define name='d1'><group><ref name='d2'/><ref name='d2'/>"
    "</group></define><define name='d2'><group><optional><element name='b'><optional><attribute name='x'><data "
    "type='int'/></attribute></optional><empty/></element></optional><zeroOrMore><element name='c'><empty/>"
    "</element></zeroOrMore></group></define><define name='c0'><choice><ref name='c1'/><ref name='c1'/></choice>"
    "</define><define name='c1'><choice><ref name='c2'/><ref name='c2'/></choice></define><define name='c2'><data "
    "type='string'><param name='pattern'>(a|b)*c</param></data></define></grammar>",
    // An interleave of repeated attributes, a member of an attribute and elements, elements and text.
    "<element name='r' xmlns='http://relaxng.org/ns/structure/1.0'><interleave><zeroOrMore><attribute><anyName>"
    "<except><name>x</name></except></anyName></attribute></zeroOrMore><group><optional><attribute name='x'/>"
    "</optional><zeroOrMore><element name='b'><empty/></element></zeroOrMore></group><zeroOrMore><element "
    "name='a'><text/></element></zeroOrMore><optional><element name='c'><empty/></element></optional><text/>"
    "</interleave></element>",
    // An interleave that routes text to a member, before an optional element.
    "<element name='r' xmlns='http://relaxng.org/ns/structure/1.0'><interleave><zeroOrMore><element name='a'>"
    "<empty/></element></zeroOrMore><group><element name='y'><empty/></element><zeroOrMore><choice><text/>"
    "<element name='z'><empty/></element></choice></zeroOrMore></group></interleave><optional><element name='e'>"
    "<empty/></element></optional></element>",
    // Levels of two shared definitions, each referring to both of the next, as a member of an
    // interleave beside an optional element.
    "<grammar xmlns='http://relaxng.org/ns/structure/1.0'><start><element name='a'><interleave><ref name='d_0_0'/>"
    "<optional><element name='c'><empty/></element></optional></interleave></element></start><define name='d_0_0'>"
    "<group><ref name='d_1_0'/><ref name='d_1_1'/></group></define><define name='d_0_1'><group><ref name='d_1_0'/>"
    "<ref name='d_1_1'/></group></define><define name='d_1_0'><group><ref name='d_2_0'/><ref name='d_2_1'/></group>"
    "</define><define name='d_1_1'><group><ref name='d_2_0'/><ref name='d_2_1'/></group></define>"
    "<define name='d_2_0'><group><optional><element name='b'><empty/></element></optional><optional>"
    "<element name='b'><empty/></element></optional></group></define><define name='d_2_1'><group><optional>"
    "<element name='b'><empty/></element></optional><optional><element name='b'><empty/></element></optional>"
    "</group></define></grammar>",
};

// Being empty, it discards each report it receives. It is installed globally, on the tree
// validation context and on the reader, since invalid documents are routine here and would
// otherwise flood the output.
void ignore(void *, xmlErrorPtr) {}
// Takes variable arguments only to fit the type of a generic, printf-like error callback. The
// arguments are never read, so no va_list is needed.
void ignoreText(void *, const char *, ...) {}

}  // namespace

// Returns 0 on every normal path, whatever the verdict on the document. All that one call creates
// is freed before it returns; only the two global error handlers stay set, and the next accepted
// input sets them again.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // Two bytes is the least that leaves one for the choice and one for the document, so size - 1
  // below is at least 1. The upper limit bounds the work per input and keeps the casts to int
  // lossless.
  if (size < 2 || size > 65536) return 0;
  xmlSetStructuredErrorFunc(nullptr, ignore);
  xmlSetGenericErrorFunc(nullptr, ignoreText);
  // The remainder keeps any byte within the table, whose length follows from the array itself.
  // With ten entries, byte 12 gives index 2, the grammar for t, which accepts <t>a b</t>. Adding
  // or reordering entries changes which grammar an existing input selects.
  const char *grammar = kGrammars[data[0] % (sizeof(kGrammars) / sizeof(kGrammars[0]))];
  xmlRelaxNGParserCtxtPtr pctxt = xmlRelaxNGNewMemParserCtxt(grammar, static_cast<int>(__builtin_strlen(grammar)));
  xmlRelaxNGPtr schema = xmlRelaxNGParse(pctxt);
  // The compiled schema does not depend on the parser context, so the context can go before the
  // schema is checked or used.
  xmlRelaxNGFreeParserCtxt(pctxt);
  // The grammars are constants, so a failure to compile is not the document's doing. Trapping
  // makes it a visible crash instead of a silent skip; a mistake made while editing an entry shows
  // up on the first input that selects it.
  if (schema == nullptr) __builtin_trap();
  xmlDocPtr doc = xmlReadMemory(reinterpret_cast<const char *>(data + 1), static_cast<int>(size - 1), nullptr, nullptr,
                                XML_PARSE_NO_NETWORK);
  // A document that is not well formed yields null here, as recovery is not requested. Only the
  // tree pass is skipped then; the reader below still gets the same bytes.
  if (doc != nullptr) {
    xmlRelaxNGValidCtxtPtr v = xmlRelaxNGNewValidCtxt(schema);
    xmlRelaxNGSetValidStructuredErrors(v, ignore, nullptr);
    xmlRelaxNGValidateDoc(v, doc);
    // The context refers to the schema without owning it, so freeing it leaves the schema usable
    // for the reader.
    xmlRelaxNGFreeValidCtxt(v);
    xmlFreeDoc(doc);
  }
  xmlTextReaderPtr reader = xmlReaderForMemory(reinterpret_cast<const char *>(data + 1), static_cast<int>(size - 1),
                                               nullptr, nullptr, XML_PARSE_NO_NETWORK);
  if (reader != nullptr) {
    xmlTextReaderSetStructuredErrorHandler(reader, ignore, nullptr);
    // The schema must be attached before the first read, because the reader refuses one once
    // reading has begun. Zero means success; otherwise the loop is skipped and the reader is just
    // freed.
    if (xmlTextReaderRelaxNGSetSchema(reader, schema) == 0) {
      // Each read advances one node and validates on the way. The result is 1 while nodes remain,
      // 0 at the end and negative on a parse error, so comparing with 1 stops in both final cases.
      // A malformed document is thus still validated up to the point where parsing fails.
      while (xmlTextReaderRead(reader) == 1) {
      }
      xmlTextReaderIsValid(reader);
    }
    xmlFreeTextReader(reader);
  }
  // Comes after the reader is freed, since the reader borrows the schema and does not release it.
  xmlRelaxNGFree(schema);
  return 0;
}
