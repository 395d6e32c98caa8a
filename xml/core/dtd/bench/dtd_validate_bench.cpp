// Validation speed over a large generated tree: elements checked per second by xmlValidateDocument,
// and by push validation of the same element sequence.
#include <string>

#include "quorle.h"
#include "suite_bench.h"

namespace {

// Views the same bytes as xmlChar without copying, so the result lives only as long as the
// argument. Passing the c_str() of a temporary works within a single call expression, as in the
// xmlNewProp calls below.
const xmlChar *X(const char *s) { return reinterpret_cast<const xmlChar *>(s); }

constexpr int SECTIONS = 2000;
// With SECTIONS this fixes the element count: one root plus 2000 * (title + section + 24 children)
// gives 1 + 2000 * 26 = 52001.
constexpr int ITEMS = 24;

// The ID of section n. Appended rather than "s" + to_string(n): GCC 12 at -O3 reads that insert as a
// possible overlap.
std::string section_id(int n) {
  std::string id = "s";
  id += std::to_string(n);
  return id;
}

xmlElementContentPtr name(xmlDocPtr doc, const char *n, int occurrence = XML_ELEMENT_CONTENT_ONCE) {
  xmlElementContentPtr c = xmlNewDocElementContent(doc, X(n), XML_ELEMENT_CONTENT_ELEMENT);
  c->occurrence = occurrence;
  return c;
}

// Both members must be non-null, since their parent links are set here. The links have to be made
// by hand because a new node has none.
xmlElementContentPtr group(xmlDocPtr doc, int kind, xmlElementContentPtr a, xmlElementContentPtr b,
                           int occurrence = XML_ELEMENT_CONTENT_ONCE) {
  xmlElementContentPtr c = xmlNewDocElementContent(doc, nullptr, kind);
  c->first = a;
  c->second = b;
  a->parent = b->parent = c;
  c->occurrence = occurrence;
  return c;
}

// Takes over content: the tree is freed once the declaration has been added, so a caller passes a
// fresh tree and keeps no pointer to it.
void declare(xmlDocPtr doc, xmlDtdPtr dtd, const char *n, int type, xmlElementContentPtr content) {
  xmlAddElementDecl(nullptr, dtd, X(n), type, content);
  xmlFreeDocElementContent(doc, content);
}

// <!ELEMENT doc (section)+> <!ELEMENT section (title , (item | note)*)> <!ELEMENT item (#PCDATA)> ...
xmlDocPtr make_document(int *elements) {
  xmlDocPtr doc = xmlNewDoc(X("1.0"));
  xmlDtdPtr dtd = xmlCreateIntSubset(doc, X("doc"), nullptr, nullptr);
  declare(doc, dtd, "doc", XML_ELEMENT_TYPE_ELEMENT, name(doc, "section", XML_ELEMENT_CONTENT_PLUS));
  declare(doc, dtd, "section", XML_ELEMENT_TYPE_ELEMENT,
          group(doc, XML_ELEMENT_CONTENT_SEQ, name(doc, "title"),
                group(doc, XML_ELEMENT_CONTENT_OR, name(doc, "item"), name(doc, "note"), XML_ELEMENT_CONTENT_MULT)));
  // Each pass builds its own #PCDATA node, because declare frees the one it was given.
  for (const char *n : {"title", "item", "note"})
    declare(doc, dtd, n, XML_ELEMENT_TYPE_MIXED, xmlNewDocElementContent(doc, nullptr, XML_ELEMENT_CONTENT_PCDATA));
  xmlAddAttributeDecl(nullptr, dtd, X("section"), X("id"), nullptr, XML_ATTRIBUTE_ID, XML_ATTRIBUTE_REQUIRED, nullptr,
                      nullptr);
  xmlAddAttributeDecl(nullptr, dtd, X("item"), X("ref"), nullptr, XML_ATTRIBUTE_IDREF, XML_ATTRIBUTE_IMPLIED, nullptr,
                      nullptr);
  xmlNodePtr root = xmlNewDocNode(doc, nullptr, X("doc"), nullptr);
  xmlDocSetRootElement(doc, root);
  *elements = 1;
  for (int s = 0; s < SECTIONS; s++) {
    xmlNodePtr section = xmlNewChild(root, nullptr, X("section"), nullptr);
    xmlNewProp(section, X("id"), X(section_id(s).c_str()));
    xmlNewTextChild(section, nullptr, X("title"), X("Title"));
    for (int i = 0; i < ITEMS; i++) {
      // Of 24 children, i = 4, 9, 14 and 19 become notes and the other 20 items, so the choice in
      // the section model takes both branches.
      xmlNodePtr item = xmlNewTextChild(section, nullptr, X(i % 5 == 4 ? "note" : "item"), X("text"));
      // Remainder 0 falls on items, the element that declares ref; notes have remainder 4. That
      // makes 5 references per section. The target s / 2 is at most s, so it names an existing
      // section: section 7 refers to s3.
      if (i % 5 == 0) xmlNewProp(item, X("ref"), X(section_id(s / 2).c_str()));
    }
    *elements += 2 + ITEMS;
  }
  return doc;
}

// Replays the subtree in document order as a parser would: push, then text and child elements,
// then pop. Recursion goes as deep as the tree, here three levels. The plain node name serves as
// qualified name because this tree has no prefixes.
void push_tree(xmlValidCtxtPtr ctxt, xmlDocPtr doc, xmlNodePtr node) {
  xmlValidatePushElement(ctxt, doc, node, node->name);
  for (xmlNodePtr child = node->children; child != nullptr; child = child->next) {
    if (child->type == XML_ELEMENT_NODE) push_tree(ctxt, doc, child);
    else if (child->type == XML_TEXT_NODE) xmlValidatePushCData(ctxt, child->content, xmlStrlen(child->content));
  }
  xmlValidatePopElement(ctxt, doc, node, node->name);
}

}  // namespace

int main() {
  int elements = 0;
  xmlDocPtr doc = make_document(&elements);
  xmlValidCtxtPtr ctxt = xmlNewValidCtxt();
  int valid = 0;
  double seconds = suite_bench::seconds_per_call([&] { valid = xmlValidateDocument(ctxt, doc); });
  suite_bench::keep(valid);
  // No rate is reported for a tree that failed validation, since an early failure would not
  // measure the intended work.
  if (valid != 1) return 1;
  suite_bench::report("dtd_validate_document", elements / seconds / 1e6, "Melements/s");
  seconds = suite_bench::seconds_per_call([&] { push_tree(ctxt, doc, xmlDocGetRootElement(doc)); });
  suite_bench::report("dtd_push_validation", elements / seconds / 1e6, "Melements/s");
  xmlFreeValidCtxt(ctxt);
  xmlFreeDoc(doc);
  return 0;
}
