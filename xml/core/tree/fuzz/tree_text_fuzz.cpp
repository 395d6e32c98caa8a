// Fuzz target: text from outside as attribute values and content: node lists with references,
// the escapers, name validation, UTF-8 checks and node paths of the resulting tree.
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "quorle.h"

// Uses one input as element content, attribute value, entity text and element name, then runs the
// serialising, copying, path, escaping and checking functions over it. Return values are ignored
// except for being freed, so a run only shows whether the calls finish cleanly. Errors go to a
// callback that drops them, and the document is freed at the end of each run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  xmlSetStructuredErrorFunc(nullptr, [](void *, xmlErrorPtr) {});
  // The copy adds a terminating zero for the calls that take no length. Those stop at the first
  // zero byte in the input, while xmlStringLenGetNodeList below gets the full size.
  std::string text(reinterpret_cast<const char *>(data), size);
  auto *value = reinterpret_cast<const xmlChar *>(text.c_str());
  xmlDocPtr doc = xmlNewDoc(nullptr);
  doc->dict = xmlDictCreate();
  xmlCreateIntSubset(doc, BAD_CAST "r", nullptr, nullptr);
  // e refers to itself and to f, whose text is the input and may name e again, so expansion meets
  // both direct and indirect loops.
  xmlAddDocEntity(doc, BAD_CAST "e", XML_INTERNAL_GENERAL_ENTITY, nullptr, nullptr, BAD_CAST "&e;x&f;");
  xmlAddDocEntity(doc, BAD_CAST "f", XML_INTERNAL_GENERAL_ENTITY, nullptr, nullptr, value);
  xmlNodePtr root = xmlNewDocNode(doc, nullptr, BAD_CAST "r", value);
  if (root != nullptr) {
    xmlDocSetRootElement(doc, root);
    xmlSetProp(root, BAD_CAST "a", value);
    xmlFree(xmlNodeGetContent(root));
    xmlFree(xmlNodeListGetString(doc, root->children, 0));
    xmlFree(xmlNodeListGetString(doc, root->children, 1));
    xmlFree(xmlNodeListGetRawString(doc, root->children, 0));
    xmlFree(xmlGetProp(root, BAD_CAST "a"));
    // The input also becomes the element's name, with "x" in place of an empty one.
    xmlNodePtr child = xmlNewDocRawNode(doc, nullptr, value[0] != 0 ? value : BAD_CAST "x", value);
    xmlAddChild(root, child);
    xmlFree(xmlGetNodePath(child));
    // The deep copy is never linked into the tree, so it is freed by itself.
    xmlNodePtr copy = xmlDocCopyNode(root, doc, 1);
    xmlFreeNode(copy);
  }
  xmlNodePtr list = xmlStringLenGetNodeList(doc, value, static_cast<int>(size));
  xmlFreeNodeList(list);
  xmlFree(xmlEncodeEntitiesReentrant(doc, value));
  xmlFree(xmlEncodeSpecialChars(doc, value));
  xmlValidateName(value, 1);
  xmlValidateQName(value, 0);
  xmlValidateNCName(value, 0);
  xmlValidateNMToken(value, 1);
  xmlCheckUTF8(value);
  xmlUTF8Strlen(value);
  // A variable, because the call takes the available bytes through the pointer and writes the
  // character's length back.
  int len = static_cast<int>(size);
  xmlGetUTF8Char(value, &len);
  xmlFreeDoc(doc);
  xmlSetStructuredErrorFunc(nullptr, nullptr);
  return 0;
}
