// Fuzz target: a pattern from outside (up to the first newline) compiled in each mode, matched on a
// small tree and fed a stream of start, attribute and end events taken from the rest of the input.
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "quorle.h"

namespace {

// The part of the input before the newline becomes a pattern, compiled once per mode; the bytes
// after it become stream events. Each pattern that compiles is first matched against the nodes and
// attributes of one fixed tree, then driven as a stream if it offers one. The tree is parsed once
// and shared by all calls.
const char DOC[] = "<r xmlns:p='urn:p'><a x='1'><b/><p:c y='2'>t</p:c></a><b/></r>";
// Pairs of URI and prefix, ended by a null pair, which let patterns use p:.
const xmlChar *NAMESPACES[] = {BAD_CAST "urn:p", BAD_CAST "p", nullptr, nullptr};

void match_tree(xmlPatternPtr pat, xmlNodePtr node) {
  for (; node != nullptr; node = node->next) {
    xmlPatternMatch(pat, node);
    for (xmlAttrPtr a = node->attributes; node->type == XML_ELEMENT_NODE && a != nullptr; a = a->next)
      xmlPatternMatch(pat, reinterpret_cast<xmlNodePtr>(a));
    match_tree(pat, node->children);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static xmlDocPtr doc = xmlReadMemory(DOC, sizeof(DOC) - 1, "p.xml", nullptr, 0);
  std::string input(reinterpret_cast<const char *>(data), size);
  // Without a newline cut is npos, so the whole input is the pattern and there are no events.
  size_t cut = input.find('\n');
  std::string text = input.substr(0, cut);
  std::string events = cut == std::string::npos ? "" : input.substr(cut + 1);
  static const xmlChar *const NAMES[] = {BAD_CAST "a", BAD_CAST "b", BAD_CAST "c", BAD_CAST "x", nullptr};
  for (int flags : {XML_PATTERN_DEFAULT, XML_PATTERN_XPATH, XML_PATTERN_XSSEL, XML_PATTERN_XSFIELD}) {
    // One mode gets a dictionary, so compiling runs both with and without one.
    xmlDictPtr dict = flags == XML_PATTERN_XPATH ? xmlDictCreate() : nullptr;
    xmlPatternPtr pat = xmlPatterncompile(BAD_CAST text.c_str(), dict, flags, NAMESPACES);
    if (pat != nullptr) {
      match_tree(pat, doc->children);
      xmlPatternMaxDepth(pat);
      xmlPatternMinDepth(pat);
      if (xmlStreamCtxtPtr stream = xmlPatternGetStreamCtxt(pat)) {
        xmlStreamWantsAnyNode(stream);
        for (unsigned char e : events) {
          // Byte 0x81 has low bits 1, name index 32 % 5 = 2 and the top bit set, so it pushes
          // attribute c in urn:p. Index 4 gives a null name.
          const xmlChar *name = NAMES[(e >> 2) % 5];
          const xmlChar *ns = (e & 0x80) ? BAD_CAST "urn:p" : nullptr;
          switch (e & 3) {
            case 0: xmlStreamPush(stream, name, ns); break;
            case 1: xmlStreamPushAttr(stream, name, ns); break;
            case 2: xmlStreamPushNode(stream, nullptr, nullptr, XML_TEXT_NODE); break;
            default: xmlStreamPop(stream); break;
          }
        }
        xmlFreeStreamCtxt(stream);
      }
      xmlFreePatternList(pat);
    }
    // Released after the pattern, which may hold strings from the dictionary.
    if (dict != nullptr) xmlDictFree(dict);
  }
  return 0;
}
