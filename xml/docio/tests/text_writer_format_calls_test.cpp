// The streaming writer's formatting calls, each through its variadic and its va_list form, writing a
// document with a DOCTYPE of attribute lists and entities; the output is read back by the parser and
// checked node by node.
#include <cstdarg>
#include <string>
#include <vector>

#include "docio_test.h"
#include "quorle/buffer.h"
#include "quorle/entities.h"
#include "quorle/io.h"
#include "quorle/xmlwriter.h"

using namespace docio_test;

namespace {

// The va_list forms, reached the way a program wrapping the writer in its own variadic helpers does.
int v_string(xmlTextWriterPtr w, const char *f, ...) {
  // The writer consumes a between va_start and va_end, so the result is held in r until va_end has
  // run. The other wrappers keep the same order, since a va_list must be ended in the function
  // that started it.
  va_list a;
  va_start(a, f);
  int r = xmlTextWriterWriteVFormatString(w, f, a);
  va_end(a);
  return r;
}
// Raw output is not escaped, so the format "<%s/>" with "raw" puts the markup <raw/> into the
// document rather than text.
int v_raw(xmlTextWriterPtr w, const char *f, ...) {
  va_list a;
  va_start(a, f);
  int r = xmlTextWriterWriteVFormatRaw(w, f, a);
  va_end(a);
  return r;
}
int v_comment(xmlTextWriterPtr w, const char *f, ...) {
  va_list a;
  va_start(a, f);
  int r = xmlTextWriterWriteVFormatComment(w, f, a);
  va_end(a);
  return r;
}
int v_cdata(xmlTextWriterPtr w, const char *f, ...) {
  va_list a;
  va_start(a, f);
  int r = xmlTextWriterWriteVFormatCDATA(w, f, a);
  va_end(a);
  return r;
}
// Only the data after the target goes through the format; t is passed on as it is. va_start must
// name the last fixed parameter, which is f here, not t.
int v_pi(xmlTextWriterPtr w, const xmlChar *t, const char *f, ...) {
  va_list a;
  va_start(a, f);
  int r = xmlTextWriterWriteVFormatPI(w, t, f, a);
  va_end(a);
  return r;
}
int v_element_ns(xmlTextWriterPtr w, const xmlChar *p, const xmlChar *n, const xmlChar *u, const char *f, ...) {
  va_list a;
  va_start(a, f);
  int r = xmlTextWriterWriteVFormatElementNS(w, p, n, u, f, a);
  va_end(a);
  return r;
}
int v_attribute_ns(xmlTextWriterPtr w, const xmlChar *p, const xmlChar *n, const xmlChar *u, const char *f, ...) {
  va_list a;
  va_start(a, f);
  int r = xmlTextWriterWriteVFormatAttributeNS(w, p, n, u, f, a);
  va_end(a);
  return r;
}
// The formatted text becomes the internal subset of the DOCTYPE. pub and sys may both be null,
// which leaves a DOCTYPE with no external identifier.
int v_dtd(xmlTextWriterPtr w, const xmlChar *n, const xmlChar *pub, const xmlChar *sys, const char *f, ...) {
  va_list a;
  va_start(a, f);
  int r = xmlTextWriterWriteVFormatDTD(w, n, pub, sys, f, a);
  va_end(a);
  return r;
}
int v_attlist(xmlTextWriterPtr w, const xmlChar *n, const char *f, ...) {
  va_list a;
  va_start(a, f);
  int r = xmlTextWriterWriteVFormatDTDAttlist(w, n, f, a);
  va_end(a);
  return r;
}
// pe chooses the kind of entity: 0 declares a general entity, 1 a parameter entity. The two kinds
// have separate name tables and are looked up by different calls.
int v_entity(xmlTextWriterPtr w, int pe, const xmlChar *n, const char *f, ...) {
  va_list a;
  va_start(a, f);
  int r = xmlTextWriterWriteVFormatDTDInternalEntity(w, pe, n, f, a);
  va_end(a);
  return r;
}

// Writes the document through the variadic (false) or the va_list (true) calls.
std::string write(bool va_forms) {
  xmlBufferPtr buf = xmlBufferCreate();
  // The writer takes over the output buffer and frees it with itself, but buf stays with this
  // function and must outlive the writer.
  xmlTextWriterPtr w = xmlNewTextWriter(xmlOutputBufferCreateBuffer(buf, nullptr));
  EXPECT_NE(nullptr, w);
  EXPECT_GE(xmlTextWriterStartDocument(w, nullptr, nullptr, nullptr), 0);
  EXPECT_GE(xmlTextWriterStartDTD(w, X("r"), nullptr, nullptr), 0);
  // The first attribute list is opened, filled and closed in separate calls; the later ones are
  // each written by a single call. All of them add attributes to the same element r.
  EXPECT_GE(xmlTextWriterStartDTDAttlist(w, X("r")), 0);
  EXPECT_GE(xmlTextWriterWriteRaw(w, X(" a CDATA #IMPLIED")), 0);
  EXPECT_GE(xmlTextWriterEndDTDAttlist(w), 0);
  EXPECT_GE(xmlTextWriterWriteDTDAttlist(w, X("r"), X("b CDATA 'x'")), 0);
  // Both branches must pass the same formats and arguments in the same order, because the test
  // compares the two results as whole strings. Here "c" and 3 give c CDATA '3'.
  if (va_forms) {
    EXPECT_GE(v_attlist(w, X("r"), "%s CDATA '%d'", "c", 3), 0);
    EXPECT_GE(v_entity(w, 0, X("ent"), "value %d", 9), 0);
    EXPECT_GE(v_entity(w, 1, X("pent"), "%s", "p"), 0);
  } else {
    EXPECT_GE(xmlTextWriterWriteFormatDTDAttlist(w, X("r"), "%s CDATA '%d'", "c", 3), 0);
    EXPECT_GE(xmlTextWriterWriteFormatDTDInternalEntity(w, 0, X("ent"), "value %d", 9), 0);
    EXPECT_GE(xmlTextWriterWriteFormatDTDInternalEntity(w, 1, X("pent"), "%s", "p"), 0);
  }
  EXPECT_GE(xmlTextWriterEndDTD(w), 0);
  EXPECT_GE(xmlTextWriterStartElement(w, X("r")), 0);
  if (va_forms) {
    // The attribute has to come first, while the start tag of r is still open; the text written
    // next closes that tag.
    EXPECT_GE(v_attribute_ns(w, X("p"), X("g"), X("urn:p"), "%s", "two"), 0);
    EXPECT_GE(v_string(w, "text %d", 2), 0);
    EXPECT_GE(v_raw(w, "<%s/>", "raw"), 0);
    EXPECT_GE(v_comment(w, " c %d ", 3), 0);
    EXPECT_GE(v_cdata(w, "a<%s", "b"), 0);
    EXPECT_GE(v_pi(w, X("pi"), "d%d", 4), 0);
    EXPECT_GE(v_element_ns(w, X("q"), X("h"), X("urn:q"), "%s", "six"), 0);
  } else {
    EXPECT_GE(xmlTextWriterWriteFormatAttributeNS(w, X("p"), X("g"), X("urn:p"), "%s", "two"), 0);
    EXPECT_GE(xmlTextWriterWriteFormatString(w, "text %d", 2), 0);
    EXPECT_GE(xmlTextWriterWriteFormatRaw(w, "<%s/>", "raw"), 0);
    EXPECT_GE(xmlTextWriterWriteFormatComment(w, " c %d ", 3), 0);
    EXPECT_GE(xmlTextWriterWriteFormatCDATA(w, "a<%s", "b"), 0);
    EXPECT_GE(xmlTextWriterWriteFormatPI(w, X("pi"), "d%d", 4), 0);
    EXPECT_GE(xmlTextWriterWriteFormatElementNS(w, X("q"), X("h"), X("urn:q"), "%s", "six"), 0);
  }
  EXPECT_GE(xmlTextWriterWriteElementNS(w, X("q"), X("i"), X("urn:q"), X("seven")), 0);
  EXPECT_GE(xmlTextWriterEndElement(w), 0);
  EXPECT_GE(xmlTextWriterEndDocument(w), 0);
  // Freeing the writer flushes what it still holds into buf, so the content is read only
  // afterwards, and copied into out before buf is freed.
  xmlFreeTextWriter(w);
  std::string out = S(xmlBufferContent(buf));
  xmlBufferFree(buf);
  return out;
}

// Reads an attribute as a std::string, by namespace when ns is given and by plain name otherwise.
// The library returns an allocated copy, which is freed once out holds the text.
std::string prop(xmlNodePtr n, const char *name, const char *ns = nullptr) {
  xmlChar *v = ns != nullptr ? xmlGetNsProp(n, X(name), X(ns)) : xmlGetProp(n, X(name));
  std::string out = S(v);
  xmlFree(v);
  return out;
}

}  // namespace

TEST(TextWriterFormats, BothFormsWriteTheSameDocumentTheParserReadsBack) {
  const std::string variadic = write(false), with_list = write(true);
  EXPECT_EQ(variadic, with_list);
  // XML_PARSE_DEFAULT_ATTRS makes the parser add defaults declared in the DTD. Without it b and c
  // would be missing from r, as the writer never puts them on the element.
  xmlDocPtr doc = xmlReadMemory(variadic.data(), static_cast<int>(variadic.size()), "w.xml", nullptr,
                                XML_PARSE_DEFAULT_ATTRS);
  ASSERT_NE(nullptr, doc) << variadic;
  xmlNodePtr r = xmlDocGetRootElement(doc);
  EXPECT_EQ("two", prop(r, "g", "urn:p"));
  EXPECT_EQ("x", prop(r, "b"));  // defaults from the attribute lists
  EXPECT_EQ("3", prop(r, "c"));
  xmlEntityPtr ent = xmlGetDocEntity(doc, X("ent"));
  ASSERT_NE(nullptr, ent) << variadic;
  EXPECT_EQ("value 9", S(ent->content));
  xmlEntityPtr pent = xmlGetParameterEntity(doc, X("pent"));
  ASSERT_NE(nullptr, pent) << variadic;
  EXPECT_EQ("p", S(pent->content));

  // Each child becomes one string of kind, name and content, so a single comparison covers order,
  // node type and text.
  std::vector<std::string> kinds;
  for (xmlNodePtr c = r->children; c != nullptr; c = c->next) {
    switch (c->type) {
      case XML_TEXT_NODE: kinds.push_back("text:" + S(c->content)); break;
      case XML_COMMENT_NODE: kinds.push_back("comment:" + S(c->content)); break;
      // CDATA sections remain nodes of their own because the parse options do not ask to merge
      // them into text.
      case XML_CDATA_SECTION_NODE: kinds.push_back("cdata:" + S(c->content)); break;
      case XML_PI_NODE: kinds.push_back("pi:" + S(c->name) + "=" + S(c->content)); break;
      case XML_ELEMENT_NODE: {
        xmlChar *text = xmlNodeGetContent(c);
        // The namespace is recorded by its URI, not its prefix; an element without one gets empty
        // braces, as in element:raw{}=.
        kinds.push_back("element:" + S(c->name) + "{" + (c->ns != nullptr ? S(c->ns->href) : "") + "}=" + S(text));
        xmlFree(text);
        break;
      }
      // An unexpected node type still adds an entry, so it makes the comparison fail instead of
      // going unnoticed.
      default: kinds.push_back("other"); break;
    }
  }
  EXPECT_EQ((std::vector<std::string>{"text:text 2", "element:raw{}=", "comment: c 3 ", "cdata:a<b", "pi:pi=d4",
                                      "element:h{urn:q}=six", "element:i{urn:q}=seven"}),
            kinds)
      << variadic;
  xmlFreeDoc(doc);
}

TEST(TextWriterFormats, AWholeDoctypeFromOneFormattedSubset) {
  for (bool va_forms : {false, true}) {
    xmlBufferPtr buf = xmlBufferCreate();
    xmlTextWriterPtr w = xmlNewTextWriterMemory(buf);
    xmlTextWriterStartDocument(w, nullptr, nullptr, nullptr);
    // Either call formats the subset to <!ENTITY n '5'>, so the parsed document must hold a
    // general entity n with content 5.
    const int written = va_forms
                            ? v_dtd(w, X("r"), nullptr, nullptr, "<!ENTITY %s '%d'>", "n", 5)
                            : xmlTextWriterWriteFormatDTD(w, X("r"), nullptr, nullptr, "<!ENTITY %s '%d'>", "n", 5);
    EXPECT_GE(written, 0);  // small writes are only staged, so the count may be 0
    xmlTextWriterWriteElement(w, X("r"), X("body"));
    xmlTextWriterEndDocument(w);
    // This must come before buf is read, as staged output reaches it at the latest here.
    xmlFreeTextWriter(w);
    const std::string out = S(xmlBufferContent(buf));
    xmlBufferFree(buf);
    // No options are needed: the parser records entities declared in the internal subset even when
    // nothing refers to them.
    xmlDocPtr doc = xmlReadMemory(out.data(), static_cast<int>(out.size()), "d.xml", nullptr, 0);
    ASSERT_NE(nullptr, doc) << out;
    xmlEntityPtr n = xmlGetDocEntity(doc, X("n"));
    ASSERT_NE(nullptr, n) << out;
    EXPECT_EQ("5", S(n->content));
    xmlFreeDoc(doc);
  }
}
