// Fuzz target: parse HTML, write it with the HTML serialiser, parse again: the same tree. What HTML writes
// back differently by design is set aside: blank text may be ignorable where it is read again, and script or style
// content holding "</" cannot be written so that it reads back (bytes a page had between the two and the next letter
// were dropped), nor can an element whose name the tree builder cut after a prefix (t:0p gives 0p; a:td is a td the
// parser did not take for one), so pages with prefixed tag names are not compared, or a second html element (a root
// closed by a start tag that never ended, then implied again); attribute values keep control characters, which the
// writer leaves out, and blanks that begin a processing instruction's data are read as the space after its target. The
// text is written as UTF-8: the "HTML" converter would turn characters of script content into entity references, which
// script content does not read.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include "fuzz_setup.h"
#include "quorle/html_parser.h"
#include "quorle/html_tree.h"
#include "tree_compare.h"

namespace {

bool prefixed_tag(const uint8_t *data, size_t size) {
  for (size_t i = 0; i + 1 < size; i++) {
    if (data[i] != '<') continue;
    for (size_t j = i + 1; j < size; j++) {
      uint8_t c = data[j];
      if (c == ':') return true;
      if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-')) break;
    }
  }
  return false;
}

bool cannot_read_back(const xmlNode *n) {
  while (n != nullptr) {
    if (n->type == XML_PI_NODE && n->content != nullptr &&
        (n->content[0] == ' ' || n->content[0] == '\t' || n->content[0] == '\n' || n->content[0] == '\r'))
      return true;
    if (n->type == XML_ELEMENT_NODE && n->name != nullptr) {
      xmlChar c = n->name[0];
      if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':')) return true;
      for (const xmlAttr *a = n->attributes; a != nullptr; a = a->next)
        for (const xmlNode *t = a->children; t != nullptr; t = t->next)
          for (const xmlChar *p = t->content; p != nullptr && *p != 0; p++)
            if (*p < 0x20 && *p != '\t' && *p != '\n' && *p != '\r') return true;
      if (xmlStrEqual(n->name, reinterpret_cast<const xmlChar *>("html")) &&
          (n->parent->type == XML_ELEMENT_NODE || xmlDocGetRootElement(n->doc) != n))
        return true;
    }
    if (n->content != nullptr && n->parent != nullptr && n->parent->name != nullptr &&
        (xmlStrcasecmp(n->parent->name, reinterpret_cast<const xmlChar *>("script")) == 0 ||
         xmlStrcasecmp(n->parent->name, reinterpret_cast<const xmlChar *>("style")) == 0) &&
        xmlStrstr(n->content, reinterpret_cast<const xmlChar *>("</")) != nullptr)
      return true;
    if (n->type == XML_ELEMENT_NODE && n->children != nullptr) {
      n = n->children;
      continue;
    }
    while (n != nullptr && n->next == nullptr) n = n->parent;
    if (n != nullptr) n = n->next;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  docio_fuzz::set_up_quietly();
  htmlDocPtr doc = htmlReadMemory(reinterpret_cast<const char *>(data), static_cast<int>(size), nullptr, "UTF-8",
                                  HTML_PARSE_NONET);
  if (doc == nullptr) return 0;
  xmlOutputBufferPtr out = xmlAllocOutputBufferInternal(nullptr);
  if (out != nullptr) {
    htmlDocContentDumpFormatOutput(out, doc, nullptr, data[0] & 1);
    xmlOutputBufferFlush(out);
    htmlDocPtr again = htmlReadMemory(reinterpret_cast<const char *>(out->pending->content),
                                      static_cast<int>(out->pending->used), nullptr, "UTF-8", HTML_PARSE_NONET);
    docio_test::CompareOptions compare;
    compare.skipBlankText = true;
    if (again == nullptr) abort();
    if (!prefixed_tag(data, size) && !cannot_read_back(doc->children) &&
        !docio_test::compare_docs(doc, again, compare).empty())
      abort();
    xmlFreeDoc(again);
    xmlOutputBufferClose(out);
  }
  xmlFreeDoc(doc);
  return 0;
}
