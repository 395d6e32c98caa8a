// Fuzz target: the streaming reader over arbitrary bytes with option bits from the input. Every getter and
// move is asked on every node; a document the tree parser accepts must be walked to its end.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include "quorle/parser.h"
#include "quorle/xmlreader.h"

namespace {

// Parse failures are expected on arbitrary bytes, so both error handlers discard their messages.
void quiet(void *, const char *, ...) {}
void quiet_structured(void *, xmlErrorPtr) {}
// Refusing each load keeps the result a function of the input bytes alone.
xmlParserInputPtr no_outside_entities(const char *, const char *, xmlParserCtxtPtr) { return nullptr; }

// Options that could reach outside the input or change what "parses" means are left out.
constexpr int kAllowed = XML_PARSE_SUBST_ENTITIES | XML_PARSE_DEFAULT_ATTRS | XML_PARSE_VALIDATE | XML_PARSE_NO_ERRORS |
                         XML_PARSE_NO_WARNINGS | XML_PARSE_PEDANTIC | XML_PARSE_DROP_BLANKS | XML_PARSE_NS_CLEAN |
                         XML_PARSE_CDATA_AS_TEXT | XML_PARSE_NO_DICT | XML_PARSE_HUGE;

void free_text(xmlChar *s) { xmlFree(s); }

// Getters with Const in their name return strings the reader keeps; the others hand over a copy,
// which goes through free_text. One heavier call is chosen by how % 8, and remainders 0, 5, 6 and
// 7 make none.
void probe(xmlTextReaderPtr r, uint8_t how) {
  xmlTextReaderNodeType(r);
  xmlTextReaderConstName(r);
  xmlTextReaderConstLocalName(r);
  xmlTextReaderConstPrefix(r);
  xmlTextReaderConstNamespaceUri(r);
  xmlTextReaderConstValue(r);
  xmlTextReaderConstBaseUri(r);
  xmlTextReaderConstXmlLang(r);
  xmlTextReaderDepth(r);
  xmlTextReaderIsEmptyElement(r);
  xmlTextReaderHasValue(r);
  xmlTextReaderGetParserLineNumber(r);
  free_text(xmlTextReaderLookupNamespace(r, nullptr));
  int count = xmlTextReaderAttributeCount(r);
  for (int i = 0; i < count; i++) {
    free_text(xmlTextReaderGetAttributeNo(r, i));
    if (xmlTextReaderMoveToAttributeNo(r, i) == 1) {
      xmlTextReaderConstName(r);
      xmlTextReaderConstValue(r);
      free_text(xmlTextReaderValue(r));
      while (xmlTextReaderReadAttributeValue(r) == 1) xmlTextReaderConstValue(r);
    }
  }
  // The reader is still on the last attribute after the loop; going back to the element makes the
  // calls below act on the node itself.
  xmlTextReaderMoveToElement(r);
  switch (how % 8) {
    case 1: free_text(xmlTextReaderReadString(r)); break;
    case 2: free_text(xmlTextReaderReadOuterXml(r)); break;
    case 3: free_text(xmlTextReaderReadInnerXml(r)); break;
    case 4: xmlTextReaderPreserve(r); break;
    default: break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  xmlSetGenericErrorFunc(nullptr, quiet);
  xmlSetStructuredErrorFunc(nullptr, quiet_structured);
  xmlSetExternalEntityLoader(no_outside_entities);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 3) return 0;
  // The first two bytes form a big-endian 16-bit mask, so option bits above bit 15 cannot be set
  // from the input.
  int options = ((data[0] << 8 | data[1]) & kAllowed) | XML_PARSE_NO_NETWORK;
  uint8_t how = data[2];
  const char *doc = reinterpret_cast<const char *>(data + 3);
  int len = static_cast<int>(size - 3);

  // The tree parser gets the same bytes and options as the reader, otherwise the two verdicts
  // could not be compared.
  xmlDocPtr tree = xmlReadMemory(doc, len, "fuzz.xml", nullptr, options);
  bool parses = tree != nullptr;
  xmlFreeDoc(tree);

  xmlTextReaderPtr r = xmlReaderForMemory(doc, len, "fuzz.xml", nullptr, options);
  if (r == nullptr) return 0;
  int ret;
  int step = 0;
  // With the top bit of how set, steps 1, 4, 7 and so on call xmlTextReaderNext, which skips the
  // current subtree; the other steps read node by node.
  while ((ret = (how & 0x80) && step % 3 == 1 ? xmlTextReaderNext(r) : xmlTextReaderRead(r)) == 1) {
    probe(r, static_cast<uint8_t>(how + step));
    step++;
  }
  // The loop ends with 0 at the end of the document and -1 on an error, so a document the tree
  // parser took must give 0.
  if (parses && ret != 0) abort();
  xmlTextReaderIsValid(r);
  // Asking for the current document makes the caller its owner: it outlives the reader and is
  // freed after it.
  xmlDocPtr kept = (how & 0x40) ? xmlTextReaderCurrentDoc(r) : nullptr;
  xmlFreeTextReader(r);
  xmlFreeDoc(kept);
  return 0;
}
