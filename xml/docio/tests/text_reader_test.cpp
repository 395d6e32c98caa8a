// The streaming reader: its node sequence against a walk of the tree the parser builds from the same
// bytes, over every source kind and chunking; the Part's small cases; attributes and namespace
// declarations; preservation, patterns, Next and Expand; DTD validity; the walker; error handlers.
#include "quorle/xmlreader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "docio_test.h"
#include "quorle/parser.h"
#include "quorle/relaxng.h"
#include "quorle/valid.h"
#include "squeeze.h"

using docio_test::read_file;
using docio_test::S;
using docio_test::X;

namespace {

void quiet(void *, const char *, ...) {}
void quiet_structured(void *, xmlErrorPtr) {}

// Silences both error channels for the length of a scope. The destructor installs null handlers
// and not the ones found before, so the effect ends with the first Silence to go out of scope.
struct Silence {
  Silence() {
    xmlSetGenericErrorFunc(nullptr, quiet);
    xmlSetStructuredErrorFunc(nullptr, quiet_structured);
  }
  ~Silence() {
    xmlSetGenericErrorFunc(nullptr, nullptr);
    xmlSetStructuredErrorFunc(nullptr, nullptr);
  }
};

// For strings that the caller does not free. Null shows as a word, so that it differs from an
// empty string in the compared lines.
std::string text(const xmlChar *s) { return s != nullptr ? reinterpret_cast<const char *>(s) : "(null)"; }

// For strings that the caller owns: copied first, then freed.
std::string taken(xmlChar *s) {
  std::string r = text(s);
  xmlFree(s);
  return r;
}

// One reported node: kind, depth, name, value, emptiness and the attributes in reader order.
std::string describe(xmlTextReaderPtr r) {
  // Type, depth, name and value are taken before the loop over the attributes, because moving to
  // an attribute changes all four.
  std::string line = std::to_string(xmlTextReaderNodeType(r)) + " " + std::to_string(xmlTextReaderDepth(r)) + " " +
                     text(xmlTextReaderConstName(r)) + " [" + text(xmlTextReaderConstValue(r)) + "]";
  if (xmlTextReaderNodeType(r) == XML_READER_TYPE_ELEMENT) {
    line += xmlTextReaderIsEmptyElement(r) == 1 ? " empty" : "";
    // The count includes namespace declarations, which come before the other attributes.
    int count = xmlTextReaderAttributeCount(r);
    for (int i = 0; i < count; i++) {
      EXPECT_EQ(xmlTextReaderMoveToAttributeNo(r, i), 1);
      line += " " + text(xmlTextReaderConstName(r)) + "=" + text(xmlTextReaderConstValue(r));
    }
    // Goes back to the element, since the callers ask for its type and read on from there.
    xmlTextReaderMoveToElement(r);
  }
  return line;
}

// Collects nodes until the reader stops. The final status goes to last, 0 for the end of the
// document and -1 for an error, so that a short list can be told from a complete one.
std::vector<std::string> reader_walk(xmlTextReaderPtr r, int *last = nullptr) {
  std::vector<std::string> out;
  int ret;
  while ((ret = xmlTextReaderRead(r)) == 1) out.push_back(describe(r));
  if (last != nullptr) *last = ret;
  return out;
}

// Builds the name as it stood in the document, from the node's namespace and its local name.
std::string qname(const xmlNode *n) {
  if (n->ns != nullptr && n->ns->prefix != nullptr) return text(n->ns->prefix) + ":" + text(n->name);
  return text(n->name);
}

// Gives the reader's number for a text node: 3 for text with other than white space, 13 for blank
// text where xml:space says default, and 14 for other blank text, including where xml:space is not
// given at all.
int text_kind(const xmlNode *n) {
  if (!xmlIsBlankNode(n)) return 3;
  return xmlNodeGetSpacePreserve(n->parent) == 0 ? 13 : 14;
}

// The tree's walk in the reader's terms. Childless elements take the form the reader chose for them
// (empty mark or an end element), since the tree does not keep how the tag was written.
void tree_walk(xmlNodePtr n, int depth, std::vector<std::string> &out, const std::vector<std::string> &seen) {
  // Siblings are handled in the loop and children by recursion, so the stack grows with the depth
  // of the document and not with its width.
  for (; n != nullptr; n = n->next) {
    switch (n->type) {
      case XML_ELEMENT_NODE: {
        std::string line = "1 " + std::to_string(depth) + " " + qname(n) + " [(null)]";
        bool childless = n->children == nullptr;
        // The size of out is the index of the line about to be added, so seen at that index is the
        // reader's line for the same element. The bounds check matters when the reader stopped
        // early.
        bool empty = childless && out.size() < seen.size() && seen[out.size()].find(" empty") != std::string::npos;
        if (empty) line += " empty";
        // Declarations first, then attributes, because the reader reports them in that order.
        for (xmlNsPtr ns = n->nsDecls; ns != nullptr; ns = ns->next)
          line += " " + (ns->prefix != nullptr ? "xmlns:" + text(ns->prefix) : std::string("xmlns")) + "=" +
                  text(ns->href);
        // The value is assembled from the attribute's child nodes, with entities replaced. The
        // cast for qname relies on attributes and nodes having name and ns in the same place.
        for (xmlAttrPtr a = n->attributes; a != nullptr; a = a->next)
          line += " " + qname(reinterpret_cast<xmlNodePtr>(a)) + "=" +
                  taken(xmlNodeListGetString(n->doc, a->children, 1));
        out.push_back(line);
        tree_walk(n->children, depth + 1, out, seen);
        // Type 15 is the end of an element. The reader gives none for an element marked empty.
        if (!empty) out.push_back("15 " + std::to_string(depth) + " " + qname(n) + " [(null)]");
        break;
      }
      case XML_TEXT_NODE:
        out.push_back(std::to_string(text_kind(n)) + " " + std::to_string(depth) + " #text [" + text(n->content) + "]");
        break;
      case XML_CDATA_SECTION_NODE:
        out.push_back("4 " + std::to_string(depth) + " #cdata-section [" + text(n->content) + "]");
        break;
      case XML_COMMENT_NODE:
        out.push_back("8 " + std::to_string(depth) + " #comment [" + text(n->content) + "]");
        break;
      case XML_PI_NODE:
        out.push_back("7 " + std::to_string(depth) + " " + text(n->name) + " [" + text(n->content) + "]");
        break;
      // Only the reference is listed; the entity's content is not entered, as in a reader that
      // does not substitute entities.
      case XML_ENTITY_REF_NODE: out.push_back("5 " + std::to_string(depth) + " " + text(n->name) + " [(null)]"); break;
      case XML_DTD_NODE: out.push_back("10 " + std::to_string(depth) + " " + text(n->name) + " [(null)]"); break;
      default: break;
    }
  }
}

// Parses the same bytes with the same options and document name as the reader, so a difference can
// only come from the reading.
std::vector<std::string> expected_walk(const std::string &bytes, int options, const std::vector<std::string> &seen) {
  std::vector<std::string> out;
  xmlDocPtr doc = xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), "doc.xml", nullptr, options);
  // A line that no reader produces, so a failed parse cannot pass for an empty document.
  if (doc == nullptr) return {"(no document)"};
  tree_walk(doc->children, 0, out, seen);
  xmlFreeDoc(doc);
  return out;
}

struct OneByte {
  const std::string *bytes;
  size_t pos = 0;
};

// Hands out one byte however much is asked for, so each name, text and mark gets split at every
// possible place. Returning 0 ends the input.
int one_byte_read(void *ctx, char *buf, int len) {
  auto *src = static_cast<OneByte *>(ctx);
  if (len <= 0 || src->pos >= src->bytes->size()) return 0;
  buf[0] = (*src->bytes)[src->pos++];
  return 1;
}

enum class Source { Memory, File, Fd, OneByteIO };

// Reads the document from the given source kind and compares the node sequence with the tree's.
void check_against_tree(const std::string &path, const std::string &bytes, int options, Source source) {
  SCOPED_TRACE(path);
  xmlTextReaderPtr r = nullptr;
  // Stays -1 for the other sources, which tells the cleanup below that there is no descriptor to
  // check.
  int fd = -1;
  // Declared outside the switch because the reader calls back into it until it is freed.
  OneByte ob{&bytes};
  switch (source) {
    case Source::Memory:
      r = xmlReaderForMemory(bytes.data(), static_cast<int>(bytes.size()), "doc.xml", nullptr, options);
      break;
    // This source and the descriptor open the path themselves, whereas the tree is always built
    // from bytes. Both must therefore hold the same document.
    case Source::File: r = xmlReaderForFile(path.c_str(), nullptr, options); break;
    case Source::Fd:
      fd = open(path.c_str(), O_RDONLY);
      r = xmlReaderForFd(fd, "doc.xml", nullptr, options);
      break;
    // No close callback, since ob lives on the stack.
    case Source::OneByteIO: r = xmlReaderForIO(one_byte_read, nullptr, &ob, "doc.xml", nullptr, options); break;
  }
  ASSERT_NE(r, nullptr);
  int last = 0;
  std::vector<std::string> got = reader_walk(r, &last);
  // Freed before the descriptor is looked at, so that the check covers the freeing too.
  xmlFreeTextReader(r);
  if (fd >= 0) {
    // The descriptor stays the caller's.
    EXPECT_NE(fcntl(fd, F_GETFD), -1);
    close(fd);
  }
  // Checked first: a reader that broke off would otherwise show up as a confusing difference in
  // length.
  EXPECT_EQ(last, 0);
  // The reader's own lines are passed in so that the tree's walk can follow its choice for
  // childless elements.
  std::vector<std::string> want = expected_walk(bytes, options, got);
  // Must stop the function here, because the loop uses one index for both lists.
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); i++) ASSERT_EQ(got[i], want[i]) << "node " << i;
}

// Returns those of the listed files that are installed, in the order of the list. The result may
// be empty, and the tests then skip.
std::vector<std::string> real_files() {
  std::vector<std::string> files;
  for (const char *f : {"/usr/share/mime/packages/freedesktop.org.xml", "/usr/share/xml/iso-codes/iso_3166-1.xml",
                        "/usr/share/xml/iso-codes/iso_639-3.xml", "/usr/share/X11/xkb/rules/evdev.xml"})
    if (std::filesystem::exists(f)) files.push_back(f);
  return files;
}

}  // namespace

TEST(TextReaderWalk, RealFilesFromEverySource) {
  Silence quiet;
  std::vector<std::string> files = real_files();
  if (files.empty()) GTEST_SKIP() << "no real XML files installed";
  for (const std::string &path : files) {
    std::string bytes = read_file(path);
    for (Source s : {Source::Memory, Source::File, Source::Fd}) check_against_tree(path, bytes, 0, s);
    // Substitution is tried from memory only; the kind of source has been covered just above.
    check_against_tree(path, bytes, XML_PARSE_SUBST_ENTITIES, Source::Memory);
  }
}

TEST(TextReaderWalk, RealFileOneByteAtATime) {
  Silence quiet;
  std::vector<std::string> files = real_files();
  if (files.empty()) GTEST_SKIP() << "no real XML files installed";
  // One file is enough here, since the callback runs once for each byte.
  std::string bytes = read_file(files.back());
  check_against_tree(files.back(), bytes, 0, Source::OneByteIO);
}

TEST(TextReaderWalk, RealDocumentsOfDebiansDocumentation) {
  Silence quiet;
  // Two sets of documents are joined, and the test is skipped only if both are missing.
  std::vector<std::string> files = docio_test::user_guide_pages(false);
  for (const std::string &page : docio_test::debian_reference_pages()) files.push_back(page);
  if (files.empty()) GTEST_SKIP() << "the documentation packages are not unpacked";
  for (const std::string &path : files) check_against_tree(path, read_file(path), 0, Source::Memory);
}

TEST(TextReaderWalk, ConformanceDocuments) {
  Silence quiet;
  std::vector<std::string> files = docio_test::conformance_documents();
  if (files.empty()) GTEST_SKIP() << "conformance suite not present";
  int compared = 0;
  for (const std::string &path : files) {
    std::string bytes = read_file(path);
    xmlDocPtr doc = xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), "doc.xml", nullptr, 0);
    if (doc == nullptr) continue;  // needs what a memory read cannot give (outside entities, encodings)
    xmlFreeDoc(doc);
    // Both entity modes are compared, because a reference is one node without substitution and its
    // content with it.
    for (int options : {0, static_cast<int>(XML_PARSE_SUBST_ENTITIES)})
      check_against_tree(path, bytes, options, Source::Memory);
    check_against_tree(path, bytes, 0, Source::OneByteIO);
    compared++;
  }
  // Guards against a run that passes because nearly every document was skipped. The counter counts
  // documents, not comparisons.
  EXPECT_GT(compared, 100);
}

TEST(TextReaderWalk, NamesAndTextsAcrossChunkBoundaries) {
  // Names and texts that straddle every offset around the 512- and 4096-byte boundaries.
  for (size_t pad : {500u, 505u, 509u, 510u, 511u, 512u, 4085u, 4090u, 4094u, 4095u, 4096u}) {
    // The root tag takes 6 bytes, so the long name's tag starts at offset 6 + pad. With 505 the <
    // is byte 511 and the name begins at 512; with 500 the 26-byte name runs from 507 across the
    // boundary.
    std::string doc = "<root>" + std::string(pad, 'x') + "<a-rather-long-element-name attr='v'>" +
                      std::string(700, 't') + "</a-rather-long-element-name><b/></root>";
    check_against_tree("pad " + std::to_string(pad), doc, 0, Source::Memory);
    check_against_tree("pad " + std::to_string(pad), doc, 0, Source::OneByteIO);
  }
}

TEST(TextReaderCases, SmallDocuments) {
  // Each expected line has the form made by describe(): type, depth, name, value in brackets, then
  // the empty mark and the attributes. Here <a/> and <a></a> must differ, and a blank text is 14
  // unless xml:space='default' makes it 13.
  struct Case {
    const char *doc;
    int options;
    std::vector<std::string> nodes;
  } cases[] = {
      {"<a/>", 0, {"1 0 a [(null)] empty"}},
      {"<a></a>", 0, {"1 0 a [(null)]", "15 0 a [(null)]"}},
      {"<r>hi</r>", 0, {"1 0 r [(null)]", "3 1 #text [hi]", "15 0 r [(null)]"}},
      {"<r> <a/> </r>",
       0,
       {"1 0 r [(null)]", "14 1 #text [ ]", "1 1 a [(null)] empty", "14 1 #text [ ]", "15 0 r [(null)]"}},
      {"<r xml:space='default'> <a/></r>",
       0,
       {"1 0 r [(null)] xml:space=default", "13 1 #text [ ]", "1 1 a [(null)] empty", "15 0 r [(null)]"}},
      {"<!DOCTYPE r [<!ENTITY e 'v'>]><r>&e;</r>",
       0,
       {"10 0 r [(null)]", "1 0 r [(null)]", "5 1 e [(null)]", "15 0 r [(null)]"}},
      {"<!DOCTYPE r [<!ENTITY e '<x/>'>]><r>&e;</r>",
       XML_PARSE_SUBST_ENTITIES,
       {"10 0 r [(null)]", "1 0 r [(null)]", "1 1 x [(null)] empty", "15 0 r [(null)]"}},
      {"<r><![CDATA[<&>]]><!--c--><?p d?></r>",
       0,
       {"1 0 r [(null)]", "4 1 #cdata-section [<&>]", "8 1 #comment [c]", "7 1 p [d]", "15 0 r [(null)]"}},
      {"<a xmlns:p='u' x='1'/>", 0, {"1 0 a [(null)] empty xmlns:p=u x=1"}},
      // A warning (a relative namespace name) does not end a well-formed document.
      {"<a xmlns='rel'><b/></a>", 0, {"1 0 a [(null)] xmlns=rel", "1 1 b [(null)] empty", "15 0 a [(null)]"}},
      {"<a", 0, {}},
  };
  Silence quiet;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.doc);
    xmlTextReaderPtr r = xmlReaderForDoc(X(c.doc), nullptr, nullptr, c.options);
    // Even the broken document gives a reader. The mistake shows only when it is read.
    ASSERT_NE(r, nullptr);
    int last = 0;
    EXPECT_EQ(reader_walk(r, &last), c.nodes);
    // The row with no nodes is the unfinished tag, which has to end in -1. The other rows end in
    // 0.
    EXPECT_EQ(last, c.nodes.empty() ? -1 : 0);
    if (!c.nodes.empty()) {
      EXPECT_EQ(xmlTextReaderReadState(r), XML_TEXTREADER_MODE_EOF);
      // Reading past the end is allowed and keeps answering 0.
      EXPECT_EQ(xmlTextReaderRead(r), 0);
    }
    xmlFreeTextReader(r);
  }
}

TEST(TextReaderCases, InputShorterThanFourBytes) {
  // Exactly four bytes, which is a complete document.
  xmlTextReaderPtr r = xmlReaderForMemory("<a/>", 4, nullptr, nullptr, 0);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(reader_walk(r), std::vector<std::string>{"1 0 a [(null)] empty"});
  xmlFreeTextReader(r);
  // The same text with its last byte cut off. The reader is still created, and the first read
  // fails.
  r = xmlReaderForMemory("<a/>", 3, nullptr, nullptr, 0);
  // Set up before the read that is bound to report an error.
  Silence quiet;
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(xmlTextReaderRead(r), -1);
  xmlFreeTextReader(r);
}

TEST(TextReaderAttributes, NamespaceDeclarationsComeFirst) {
  xmlTextReaderPtr r = xmlReaderForDoc(X("<a xmlns:p='u' xmlns='urn:d' p:x='1' y='2'>t</a>"), nullptr, nullptr, 0);
  ASSERT_EQ(xmlTextReaderRead(r), 1);
  // Two declarations and two attributes. Their order is xmlns:p, xmlns, p:x and y, whatever the
  // mixture in the tag, and the numbers used below follow it.
  EXPECT_EQ(xmlTextReaderAttributeCount(r), 4);
  EXPECT_EQ(xmlTextReaderHasAttributes(r), 1);
  ASSERT_EQ(xmlTextReaderMoveToFirstAttribute(r), 1);
  EXPECT_EQ(text(xmlTextReaderConstName(r)), "xmlns:p");
  EXPECT_EQ(text(xmlTextReaderConstLocalName(r)), "p");
  EXPECT_EQ(text(xmlTextReaderConstPrefix(r)), "xmlns");
  EXPECT_EQ(text(xmlTextReaderConstValue(r)), "u");
  EXPECT_EQ(text(xmlTextReaderConstNamespaceUri(r)), "http://www.w3.org/2000/xmlns/");
  EXPECT_EQ(xmlTextReaderIsNamespaceDecl(r), 1);
  // An attribute lies one level below its element, and the value node inside it one level further.
  EXPECT_EQ(xmlTextReaderDepth(r), 1);
  ASSERT_EQ(xmlTextReaderReadAttributeValue(r), 1);
  EXPECT_EQ(xmlTextReaderNodeType(r), XML_READER_TYPE_TEXT);
  EXPECT_EQ(text(xmlTextReaderConstValue(r)), "u");
  EXPECT_EQ(xmlTextReaderDepth(r), 2);
  // The value is a single piece of text, so there is no second value node.
  EXPECT_EQ(xmlTextReaderReadAttributeValue(r), 0);
  EXPECT_EQ(xmlTextReaderMoveToNextAttribute(r), 0);  // from a value node
  // From the value node there was no step to the next attribute, so the walk starts again at the
  // first one.
  ASSERT_EQ(xmlTextReaderMoveToFirstAttribute(r), 1);
  ASSERT_EQ(xmlTextReaderMoveToNextAttribute(r), 1);
  EXPECT_EQ(text(xmlTextReaderConstName(r)), "xmlns");
  EXPECT_EQ(text(xmlTextReaderConstLocalName(r)), "xmlns");
  // A default declaration has xmlns as its local name and no prefix, unlike xmlns:p, where xmlns
  // is the prefix.
  EXPECT_EQ(xmlTextReaderConstPrefix(r), nullptr);
  ASSERT_EQ(xmlTextReaderMoveToNextAttribute(r), 1);
  EXPECT_EQ(text(xmlTextReaderConstName(r)), "p:x");
  EXPECT_EQ(text(xmlTextReaderConstNamespaceUri(r)), "u");
  ASSERT_EQ(xmlTextReaderMoveToNextAttribute(r), 1);
  EXPECT_EQ(text(xmlTextReaderConstName(r)), "y");
  EXPECT_EQ(xmlTextReaderMoveToNextAttribute(r), 0);
  // Returns 1 because the failed step before it left the reader on the last attribute.
  EXPECT_EQ(xmlTextReaderMoveToElement(r), 1);
  // Valid numbers are 0 to 3. A number out of range leaves the reader on the element.
  EXPECT_EQ(xmlTextReaderMoveToAttributeNo(r, 4), 0);
  EXPECT_EQ(xmlTextReaderNodeType(r), XML_READER_TYPE_ELEMENT);

  struct Lookup {
    const char *name;
    std::string value;
  } lookups[] = {{"xmlns:p", "u"}, {"xmlns", "urn:d"}, {"p:x", "1"}, {"y", "2"}, {"x", "(null)"}, {"q:x", "(null)"}};
  // A plain x must not find p:x, and a prefix that is not declared finds nothing. Getting the
  // value and moving to the attribute have to agree on each name.
  for (const Lookup &l : lookups) {
    SCOPED_TRACE(l.name);
    EXPECT_EQ(taken(xmlTextReaderGetAttribute(r, X(l.name))), l.value);
    EXPECT_EQ(xmlTextReaderMoveToAttribute(r, X(l.name)), l.value == "(null)" ? 0 : 1);
    if (l.value != "(null)") {
      EXPECT_EQ(text(xmlTextReaderConstValue(r)), l.value);
    }
    // Back to the element, so each lookup starts from the same place.
    xmlTextReaderMoveToElement(r);
  }
  EXPECT_EQ(taken(xmlTextReaderGetAttributeNs(r, X("x"), X("u"))), "1");
  // A declaration can be found through the xmlns namespace, with the declared prefix as its local
  // name.
  EXPECT_EQ(taken(xmlTextReaderGetAttributeNs(r, X("p"), X("http://www.w3.org/2000/xmlns/"))), "u");
  EXPECT_EQ(xmlTextReaderMoveToAttributeNs(r, X("xmlns"), X("http://www.w3.org/2000/xmlns/")), 1);
  xmlTextReaderMoveToElement(r);
  // Number 2 is p:x, the first one after the two declarations.
  EXPECT_EQ(taken(xmlTextReaderGetAttributeNo(r, 2)), "1");
  EXPECT_EQ(xmlTextReaderGetAttributeNo(r, 9), nullptr);
  EXPECT_EQ(taken(xmlTextReaderLookupNamespace(r, X("p"))), "u");
  // A null prefix asks for the default namespace.
  EXPECT_EQ(taken(xmlTextReaderLookupNamespace(r, nullptr)), "urn:d");
  xmlFreeTextReader(r);
}

TEST(TextReaderText, ReadStringInnerAndOuterXml) {
  xmlTextReaderPtr r = xmlReaderForDoc(X("<r><a k='v'>x<b>y</b><![CDATA[z]]></a><c/></r>"), nullptr, nullptr, 0);
  ASSERT_EQ(xmlTextReaderRead(r), 1);
  // The first read stops on r, this one on a.
  ASSERT_EQ(xmlTextReaderRead(r), 1);
  // Joins the text of all descendants, CDATA included, without moving the reader: the two calls
  // that follow still describe the same element.
  EXPECT_EQ(taken(xmlTextReaderReadString(r)), "xyz");
  EXPECT_EQ(taken(xmlTextReaderReadInnerXml(r)), "x<b>y</b><![CDATA[z]]>");
  EXPECT_EQ(taken(xmlTextReaderReadOuterXml(r)), "<a k=\"v\">x<b>y</b><![CDATA[z]]></a>");
  ASSERT_EQ(xmlTextReaderMoveToFirstAttribute(r), 1);
  {
    Silence quiet;
    // Standing on an attribute there is no string to collect, so the answer is null.
    EXPECT_EQ(xmlTextReaderReadString(r), nullptr);
  }
  // Works from the attribute as well: the reader leaves the whole of a behind and lands on its
  // sibling.
  ASSERT_EQ(xmlTextReaderNext(r), 1);
  EXPECT_EQ(text(xmlTextReaderConstName(r)), "c");
  // An element without content gives an empty string, not null.
  EXPECT_EQ(taken(xmlTextReaderReadInnerXml(r)), "");
  xmlFreeTextReader(r);
}

TEST(TextReaderMoves, NextSkipsSubtreesAndExpandCompletesThem) {
  std::string doc = "<r><big>";
  // Many children make the subtree far larger than one piece of input, so expanding it has to
  // parse on to </big>.
  for (int i = 0; i < 2000; i++) doc += "<i n='" + std::to_string(i) + "'>text</i>";
  doc += "</big><after/></r>";
  xmlTextReaderPtr r = xmlReaderForMemory(doc.data(), static_cast<int>(doc.size()), nullptr, nullptr, 0);
  ASSERT_EQ(xmlTextReaderRead(r), 1);
  ASSERT_EQ(xmlTextReaderRead(r), 1);
  ASSERT_EQ(text(xmlTextReaderConstName(r)), "big");
  // The node belongs to the reader and must not be freed. It is used here before the reader moves
  // on.
  xmlNodePtr big = xmlTextReaderExpand(r);
  ASSERT_NE(big, nullptr);
  int children = 0;
  for (xmlNodePtr c = big->children; c != nullptr; c = c->next) children++;
  EXPECT_EQ(children, 2000);
  // The subtree is already built, so the reader has to step over 2000 finished children to the
  // next sibling.
  ASSERT_EQ(xmlTextReaderNext(r), 1);
  EXPECT_EQ(text(xmlTextReaderConstName(r)), "after");
  EXPECT_EQ(xmlTextReaderDepth(r), 1);
  xmlFreeTextReader(r);
}

TEST(TextReaderPreserve, PreservedNodesSurviveAndTheDocumentIsTheCallers) {
  std::string doc = "<r>";
  for (int i = 0; i < 300; i++) doc += "<item id='" + std::to_string(i) + "'><k>v</k></item>";
  doc += "</r>";
  xmlTextReaderPtr r = xmlReaderForMemory(doc.data(), static_cast<int>(doc.size()), nullptr, nullptr, 0);
  // Patterns are registered before the first read, so that they apply from the first node on. The
  // result is the number of the pattern, 0 and then 1, or -1 for one that cannot be compiled.
  ASSERT_EQ(xmlTextReaderPreservePattern(r, X("r/item"), nullptr), 0);
  ASSERT_EQ(xmlTextReaderPreservePattern(r, X("nope"), nullptr), 1);
  EXPECT_EQ(xmlTextReaderPreservePattern(r, X("(("), nullptr), -1);
  while (xmlTextReaderRead(r) == 1) {
  }
  // Asking for the document makes the caller its owner: it outlives the reader and is freed at the
  // end of the test.
  xmlDocPtr kept = xmlTextReaderCurrentDoc(r);
  ASSERT_NE(kept, nullptr);
  xmlFreeTextReader(r);
  xmlNodePtr root = xmlDocGetRootElement(kept);
  ASSERT_NE(root, nullptr);
  int items = 0;
  for (xmlNodePtr c = root->children; c != nullptr; c = c->next) {
    EXPECT_EQ(text(c->name), "item");
    // The children are kept along with an item, though the pattern names only the item.
    ASSERT_NE(c->children, nullptr);
    items++;
  }
  // All 300 are there, so none was dropped as reading moved past it.
  EXPECT_EQ(items, 300);
  xmlFreeDoc(kept);
}

TEST(TextReaderPreserve, UnpreservedSiblingsAreFreedAsReadingMovesOn) {
  std::string doc = "<r><a/><b/><c/></r>";
  xmlTextReaderPtr r = xmlReaderForDoc(X(doc.c_str()), nullptr, nullptr, 0);
  ASSERT_EQ(xmlTextReaderRead(r), 1);
  ASSERT_EQ(xmlTextReaderRead(r), 1);  // a
  // Applies to the node the reader stands on, so it has to be called before the next read.
  ASSERT_NE(xmlTextReaderPreserve(r), nullptr);
  ASSERT_EQ(xmlTextReaderRead(r), 1);  // b
  ASSERT_EQ(xmlTextReaderRead(r), 1);  // c
  // Only looked at here; the node remains the reader's.
  xmlNodePtr c = xmlTextReaderCurrentNode(r);
  // a is kept; once reading left it, b was freed as usual.
  ASSERT_NE(c->prev, nullptr);
  EXPECT_EQ(text(c->prev->name), "a");
  EXPECT_EQ(c->prev->prev, nullptr);
  xmlFreeTextReader(r);
}

TEST(TextReaderValidity, DtdValidityEqualsWholeDocumentValidation) {
  // In order: valid, children in the wrong order, two different IDs, one ID used twice, and an
  // IDREF to an ID that does not exist.
  const char *docs[] = {
      "<!DOCTYPE r [<!ELEMENT r (a,b)><!ELEMENT a (#PCDATA)><!ELEMENT b EMPTY>]><r><a>x</a><b/></r>",
      "<!DOCTYPE r [<!ELEMENT r (a,b)><!ELEMENT a (#PCDATA)><!ELEMENT b EMPTY>]><r><b/><a>x</a></r>",
      "<!DOCTYPE r [<!ELEMENT r (a)*><!ELEMENT a EMPTY><!ATTLIST a i ID #REQUIRED>]><r><a i='x'/><a i='y'/></r>",
      "<!DOCTYPE r [<!ELEMENT r (a)*><!ELEMENT a EMPTY><!ATTLIST a i ID #REQUIRED>]><r><a i='x'/><a i='x'/></r>",
      ("<!DOCTYPE r [<!ELEMENT r (a)*><!ELEMENT a EMPTY><!ATTLIST a i ID #IMPLIED j IDREF #IMPLIED>]>"
       "<r><a i='x'/><a j='x'/><a j='zz'/></r>"),
  };
  Silence silence;
  for (const char *d : docs) {
    SCOPED_TRACE(d);
    xmlDocPtr doc = xmlReadDoc(X(d), nullptr, nullptr, XML_PARSE_VALIDATE);
    ASSERT_NE(doc, nullptr);
    xmlValidCtxtPtr v = xmlNewValidCtxt();
    v->errorCallback = quiet;
    v->warningCallback = quiet;
    // The yardstick: 1 or 0 from validating the finished tree with a context of its own.
    int whole = xmlValidateDocument(v, doc);
    xmlFreeValidCtxt(v);
    xmlFreeDoc(doc);
    xmlTextReaderPtr r = xmlReaderForDoc(X(d), nullptr, nullptr, XML_PARSE_VALIDATE);
    EXPECT_EQ(xmlTextReaderGetParserProp(r, XML_PARSER_VALIDATE), 1);
    // Validity is asked for only after the last node, because an IDREF can be judged only when
    // every ID has been seen.
    while (xmlTextReaderRead(r) == 1) {
    }
    EXPECT_EQ(xmlTextReaderIsValid(r), whole);
    xmlFreeTextReader(r);
  }
}

TEST(TextReaderSetup, PropertiesAndSchemaRequests) {
  xmlTextReaderPtr r = xmlReaderForDoc(X("<r/>"), nullptr, nullptr, 0);
  EXPECT_EQ(xmlTextReaderSetParserProp(r, XML_PARSER_SUBST_ENTITIES, 1), 0);
  EXPECT_EQ(xmlTextReaderGetParserProp(r, XML_PARSER_SUBST_ENTITIES), 1);
  EXPECT_EQ(xmlTextReaderSetParserProp(r, XML_PARSER_DEFAULTATTRS, 1), 0);
  EXPECT_EQ(xmlTextReaderGetParserProp(r, XML_PARSER_DEFAULTATTRS), 1);
  // An unknown property is refused and not ignored.
  EXPECT_EQ(xmlTextReaderSetParserProp(r, 99, 1), -1);
  EXPECT_EQ(xmlTextReaderRelaxNGValidate(r, "x.rng"), -1);
  // A null name means no schema, which succeeds, whereas the name in the line above gives -1
  // because no schema comes of it.
  EXPECT_EQ(xmlTextReaderRelaxNGValidate(r, nullptr), 0);
  EXPECT_EQ(xmlTextReaderSchemaValidate(r, "x.xsd"), -1);
  EXPECT_EQ(xmlTextReaderSchemaValidate(r, nullptr), 0);
  EXPECT_EQ(xmlTextReaderSetSchema(r, nullptr), 0);
  ASSERT_EQ(xmlTextReaderRead(r), 1);
  EXPECT_EQ(xmlTextReaderSetParserProp(r, XML_PARSER_LOADDTD, 0), 0);
  // Once reading has begun it is too late to ask for the DTD, while setting the property to 0 is
  // still accepted.
  EXPECT_EQ(xmlTextReaderSetParserProp(r, XML_PARSER_LOADDTD, 1), -1);
  EXPECT_EQ(text(xmlTextReaderConstXmlVersion(r)), "1.0");
  // Reuse over a new text returns the reader to its start.
  ASSERT_EQ(xmlReaderNewDoc(r, X("<?xml version='1.0' encoding='UTF-8'?><s>t</s>"), nullptr, nullptr, 0), 0);
  EXPECT_EQ(xmlTextReaderReadState(r), XML_TEXTREADER_MODE_INITIAL);
  EXPECT_EQ(reader_walk(r), (std::vector<std::string>{"1 0 s [(null)]", "3 1 #text [t]", "15 0 s [(null)]"}));
  // The encoding belongs to the new text, which names one; the first text named none.
  EXPECT_EQ(text(xmlTextReaderConstEncoding(r)), "UTF-8");
  EXPECT_EQ(xmlTextReaderClose(r), 0);
  EXPECT_EQ(xmlTextReaderReadState(r), XML_TEXTREADER_MODE_CLOSED);
  xmlFreeTextReader(r);
}

TEST(TextReaderSetup, RemainderAndNullArguments) {
  Silence quiet;
  // The 11 bytes are the whole document. The test keeps ownership of this buffer, so it frees the
  // buffer itself, after the reader.
  xmlParserInputBufferPtr in = xmlParserInputBufferCreateStatic("<r><a/></r>", 11, CHAR_ENC_NONE);
  xmlTextReaderPtr r = xmlNewTextReader(in, nullptr);
  ASSERT_EQ(xmlTextReaderRead(r), 1);
  EXPECT_EQ(xmlTextReaderGetRemainder(r), nullptr);  // the input is not the reader's
  xmlFreeTextReader(r);
  xmlFreeParserInputBuffer(in);

  std::string path = ::testing::TempDir() + "reader_remainder_" + std::to_string(getpid()) + ".xml";
  {
    FILE *f = fopen(path.c_str(), "wb");
    fputs("<r><a/></r>", f);
    fclose(f);
  }
  // Here the reader opened the input itself, so it has something to give away.
  r = xmlReaderForFile(path.c_str(), nullptr, 0);
  ASSERT_EQ(xmlTextReaderRead(r), 1);
  // The rest of the input passes to the caller, who frees it; it stays valid after the reader is
  // gone.
  xmlParserInputBufferPtr rest = xmlTextReaderGetRemainder(r);
  EXPECT_NE(rest, nullptr);
  xmlFreeTextReader(r);
  xmlFreeParserInputBuffer(rest);
  unlink(path.c_str());

  // Calls without a reader answer -1, and sources that cannot be opened give no reader.
  EXPECT_EQ(xmlTextReaderRead(nullptr), -1);
  EXPECT_EQ(xmlTextReaderNodeType(nullptr), -1);
  EXPECT_EQ(xmlTextReaderDepth(nullptr), -1);
  EXPECT_EQ(xmlTextReaderClose(nullptr), -1);
  EXPECT_EQ(xmlReaderForFile("/nonexistent/none.xml", nullptr, 0), nullptr);
  EXPECT_EQ(xmlReaderForFd(-1, nullptr, nullptr, 0), nullptr);
  EXPECT_EQ(xmlReaderWalker(nullptr), nullptr);
}

TEST(TextReaderWalker, WalksAnExistingDocument) {
  xmlDocPtr doc = xmlReadDoc(X("<r><a/><b>t</b></r>"), nullptr, nullptr, 0);
  xmlTextReaderPtr r = xmlReaderWalker(doc);
  EXPECT_EQ(reader_walk(r), (std::vector<std::string>{"1 0 r [(null)]", "1 1 a [(null)] empty", "1 1 b [(null)]",
                                                      "3 2 #text [t]", "15 1 b [(null)]", "15 0 r [(null)]"}));
  ASSERT_EQ(xmlReaderNewWalker(r, doc), 0);
  ASSERT_EQ(xmlTextReaderRead(r), 1);
  // The root has no sibling, so skipping its subtree ends the walk with 0, which is not an error.
  EXPECT_EQ(xmlTextReaderNext(r), 0);
  // The reader has only a finished tree and no input, so there is nothing that could be set up.
  EXPECT_EQ(xmlTextReaderSetup(r, nullptr, nullptr, nullptr, 0), -1);  // nothing to parse
  // A walker turns into a parsing reader with a new source.
  ASSERT_EQ(xmlReaderNewDoc(r, X("<p>q</p>"), nullptr, nullptr, 0), 0);
  EXPECT_EQ(reader_walk(r), (std::vector<std::string>{"1 0 p [(null)]", "3 1 #text [q]", "15 0 p [(null)]"}));
  EXPECT_EQ(xmlTextReaderNextSibling(nullptr), -1);
  // The reader goes first, since it had been walking the test's document. That it also took
  // another source meanwhile did not free the document, which is released in the next line.
  xmlFreeTextReader(r);
  xmlFreeDoc(doc);
}

TEST(TextReaderErrors, HandlerReceivesParserMessages) {
  struct Seen {
    std::vector<int> severities;
    int line = 0;
  } seen;
  // The wrong end tag stands on the second line, after the newline inside r.
  xmlTextReaderPtr r = xmlReaderForDoc(X("<r>\n<a></b></r>"), "bad.xml", nullptr, 0);
  xmlTextReaderSetErrorHandler(
      r,
      [](void *arg, const char *, xmlParserSeverities sev, xmlTextReaderLocatorPtr loc) {
        auto *s = static_cast<Seen *>(arg);
        s->severities.push_back(sev);
        s->line = xmlTextReaderLocatorLineNumber(loc);
      },
      &seen);
  xmlTextReaderErrorFunc f = nullptr;
  void *arg = nullptr;
  xmlTextReaderGetErrorHandler(r, &f, &arg);
  EXPECT_NE(f, nullptr);
  // The argument comes back as it was set, so a caller can save a handler and restore it later.
  EXPECT_EQ(arg, &seen);
  int last = 0;
  reader_walk(r, &last);
  EXPECT_EQ(last, -1);
  ASSERT_FALSE(seen.severities.empty());
  EXPECT_EQ(seen.severities[0], XML_PARSER_SEVERITY_ERROR);
  EXPECT_EQ(seen.line, 2);
  // A fatal error is lasting: unlike the end of the document, it keeps giving -1.
  EXPECT_EQ(xmlTextReaderRead(r), -1);
  xmlFreeTextReader(r);
}

TEST(TextReaderXInclude, IncludedContentReadsAtTheIncludeDepth) {
  std::string dir = ::testing::TempDir() + "reader_xinclude_" + std::to_string(getpid()) + "/";
  std::filesystem::create_directories(dir);
  {
    // The included file has to exist on disk, because the reader opens it while it resolves the
    // include.
    FILE *f = fopen((dir + "part.xml").c_str(), "wb");
    fputs("<part><leaf></leaf>text</part>", f);
    fclose(f);
  }
  std::string doc = "<r xmlns:xi='http://www.w3.org/2001/XInclude'><xi:include href='part.xml'/><after/></r>";
  // The document's name lies in the same directory, though no such file is written. It serves as
  // the base from which part.xml is found.
  xmlTextReaderPtr r = xmlReaderForMemory(doc.data(), static_cast<int>(doc.size()), (dir + "doc.xml").c_str(), nullptr,
                                          XML_PARSE_XINCLUDE);
  std::vector<std::string> nodes;
  std::vector<int> empties;
  while (xmlTextReaderRead(r) == 1) {
    nodes.push_back(describe(r));
    // describe() has returned the reader to the element, so the type and the emptiness are those
    // of the element.
    if (xmlTextReaderNodeType(r) == XML_READER_TYPE_ELEMENT) empties.push_back(xmlTextReaderIsEmptyElement(r));
  }
  xmlFreeTextReader(r);
  std::filesystem::remove_all(dir);
  // The include element is not reported; part takes its place at depth 1. The leaf was written
  // with two tags but counts as empty, because it comes from a finished tree that no longer knows
  // the form.
  EXPECT_EQ(nodes, (std::vector<std::string>{"1 0 r [(null)] xmlns:xi=http://www.w3.org/2001/XInclude",
                                             "1 1 part [(null)]", "1 2 leaf [(null)] empty", "3 2 #text [text]",
                                             "15 1 part [(null)]", "1 1 after [(null)] empty", "15 0 r [(null)]"}));
  // For r, part, leaf and after in this order.
  EXPECT_EQ(empties, (std::vector<int>{0, 0, 1, 1}));
}

TEST(TextReaderValidity, EntityContentIsValidatedWithoutSubstitution) {
  Silence quiet;
  // The replacement text is two a elements, which the content model allows. In the other document
  // it is a b, which is declared but not allowed in r.
  const char *valid = "<!DOCTYPE r [<!ELEMENT r (a)*><!ELEMENT a EMPTY><!ENTITY e '<a/><a/>'>]><r>&e;<a/></r>";
  const char *invalid =
      "<!DOCTYPE r [<!ELEMENT r (a)*><!ELEMENT a EMPTY><!ELEMENT b EMPTY><!ENTITY e '<b/>'>]>"
      "<r>&e;</r>";
  for (auto [doc, want] : {std::pair{valid, 1}, std::pair{invalid, 0}}) {
    SCOPED_TRACE(doc);
    xmlTextReaderPtr r = xmlReaderForDoc(X(doc), nullptr, nullptr, XML_PARSE_VALIDATE);
    std::vector<std::string> nodes = reader_walk(r);
    // Node 0 is the DOCTYPE and node 1 the root, so the reference is node 2. It is reported as a
    // reference, while its content still counts for validity.
    EXPECT_EQ(nodes[2], "5 1 e [(null)]");
    EXPECT_EQ(xmlTextReaderIsValid(r), want);
    xmlFreeTextReader(r);
  }
}

// A grammar every element matches.
const char kAnyElements[] =
    "<grammar xmlns='http://relaxng.org/ns/structure/1.0'><start><ref name='any'/></start><define name='any'>"
    "<element><anyName/><zeroOrMore><ref name='any'/></zeroOrMore></element></define></grammar>";

// A reader stopped by a fatal error has not seen the whole document: it is not valid.
TEST(TextReaderValidity, AReaderStoppedByAnErrorIsNotValid) {
  Silence quiet;
  // Nesting beyond the parser's depth limit, even with XML_PARSE_HUGE, is a fatal error.
  std::string deep = "<!DOCTYPE a [<!ELEMENT a (a?)>]>";
  // The declaration of a allows this nesting, so only the depth can stop the reader and not a
  // validity error.
  for (int i = 0; i < 20000; i++) deep += "<a>";
  for (int i = 0; i < 20000; i++) deep += "</a>";
  const struct {
    std::string doc;
    int options;
  } cases[] = {
      {deep, XML_PARSE_VALIDATE | XML_PARSE_HUGE},
      {"<!DOCTYPE r [<!ELEMENT r (a)*><!ELEMENT a EMPTY>]><r><a/><a></r>", XML_PARSE_VALIDATE},
      {"<!DOCTYPE r [<!ELEMENT r (a)*><!ELEMENT a EMPTY>]><r><a/>", XML_PARSE_VALIDATE},
  };
  xmlRelaxNGParserCtxtPtr p = xmlRelaxNGNewMemParserCtxt(kAnyElements, static_cast<int>(strlen(kAnyElements)));
  xmlRelaxNGPtr grammar = xmlRelaxNGParse(p);
  // The grammar stands by itself once parsed and no longer needs the context that built it.
  xmlRelaxNGFreeParserCtxt(p);
  ASSERT_NE(grammar, nullptr);
  for (const auto &c : cases) {
    // Each document is read with its DTD alone and again with the grammar. As the grammar accepts
    // every element, a false verdict cannot come from it.
    for (xmlRelaxNGPtr rng : {static_cast<xmlRelaxNGPtr>(nullptr), grammar}) {
      // Cut to 80 characters, since the nested document is more than 140000 long.
      SCOPED_TRACE(c.doc.substr(0, 80) + (rng != nullptr ? " against a grammar" : ""));
      xmlTextReaderPtr r = xmlReaderForMemory(c.doc.data(), static_cast<int>(c.doc.size()), nullptr, nullptr,
                                              c.options);
      if (rng != nullptr) {
        // Attached before the first read, so that validation covers the document from its root.
        ASSERT_EQ(xmlTextReaderRelaxNGSetSchema(r, rng), 0);
      }
      int ret;
      while ((ret = xmlTextReaderRead(r)) == 1) {
      }
      EXPECT_EQ(ret, -1);
      // The elements seen so far break no rule, yet the answer has to be 0 and not 1.
      EXPECT_EQ(xmlTextReaderIsValid(r), 0);
      xmlFreeTextReader(r);
    }
  }
  // Freed last, because the readers that used it did not take it over.
  xmlRelaxNGFree(grammar);
}

TEST(TextReaderErrors, ValidityMessagesAndLineEnds) {
  struct Seen {
    std::vector<int> severities;
  } seen;
  // Well-formed but invalid in two ways: r has to be empty, and x is not declared.
  const char *doc = "<!DOCTYPE r [<!ELEMENT r EMPTY>]><r><x/></r>";
  xmlTextReaderPtr r = xmlReaderForDoc(X(doc), nullptr, nullptr, XML_PARSE_VALIDATE);
  xmlTextReaderSetErrorHandler(
      r,
      [](void *arg, const char *, xmlParserSeverities sev, xmlTextReaderLocatorPtr) {
        static_cast<Seen *>(arg)->severities.push_back(sev);
      },
      &seen);
  reader_walk(r);
  EXPECT_EQ(xmlTextReaderIsValid(r), 0);
  ASSERT_FALSE(seen.severities.empty());
  // Each message must carry the severity for validity, so that a handler can tell these from
  // errors that stop the reader.
  for (int s : seen.severities) EXPECT_EQ(s, XML_PARSER_SEVERITY_VALIDITY_ERROR);
  xmlTextReaderSetErrorHandler(r, nullptr, nullptr);
  xmlFreeTextReader(r);

  // Line ends inside CDATA sections are normalised whatever the chunking.
  std::string cdata = "<r><![CDATA[a\r\nb\rc" + std::string(600, 'x') + "\r\n]]></r>";
  xmlTextReaderPtr c = xmlReaderForMemory(cdata.data(), static_cast<int>(cdata.size()), nullptr, nullptr, 0);
  ASSERT_EQ(xmlTextReaderRead(c), 1);
  ASSERT_EQ(xmlTextReaderRead(c), 1);
  // Both the pair and the single carriage return become one newline. The 600 characters push the
  // last pair to offset 618, well past the first 512 bytes. The section is still one node.
  EXPECT_EQ(text(xmlTextReaderConstValue(c)), "a\nb\nc" + std::string(600, 'x') + "\n");
  xmlFreeTextReader(c);

  // What follows a zero byte after the root is not dropped: both the tree parser and the reader refuse it.
  Silence quiet;
  // The array holds 10 bytes, and sizeof counts past the zero in the middle where strlen would
  // stop at 4. The junk is thus really passed on.
  const char zero[] = "<r/>\0<junk";
  EXPECT_EQ(xmlReadMemory(zero, sizeof zero - 1, nullptr, nullptr, 0), nullptr);
  xmlTextReaderPtr z = xmlReaderForMemory(zero, sizeof zero - 1, nullptr, nullptr, 0);
  int last = 0;
  reader_walk(z, &last);
  EXPECT_EQ(last, -1);
  xmlFreeTextReader(z);
}

TEST(TextReaderSetup, TakenDocumentsStayTheCallers) {
  xmlTextReaderPtr r = xmlReaderForDoc(X("<a><b/></a>"), nullptr, nullptr, 0);
  ASSERT_EQ(xmlTextReaderRead(r), 1);
  // From here on the document is the test's, and the reader must leave it alone when it takes a
  // new source.
  xmlDocPtr first = xmlTextReaderCurrentDoc(r);
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(xmlReaderNewDoc(r, X("<c/>"), nullptr, nullptr, 0), 0);
  ASSERT_EQ(xmlTextReaderRead(r), 1);
  EXPECT_EQ(text(xmlTextReaderConstName(r)), "c");
  xmlDocPtr second = xmlTextReaderCurrentDoc(r);
  xmlFreeTextReader(r);
  // Read after the reader has been freed: the tree and its names must not depend on the reader.
  EXPECT_EQ(text(xmlDocGetRootElement(first)->name), "a");
  xmlFreeDoc(first);
  xmlFreeDoc(second);
}

TEST(TextReaderValidity, ConformanceValidityEqualsWholeDocumentValidation) {
  Silence silence;
  std::vector<std::string> files = docio_test::conformance_documents();
  if (files.empty()) GTEST_SKIP() << "conformance suite not present";
  int compared = 0, invalid = 0;
  for (const std::string &path : files) {
    SCOPED_TRACE(path);
    xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
    ctxt->validCtxt.errorCallback = quiet;
    ctxt->validCtxt.warningCallback = quiet;
    // Loads the DTD without validating, so that the separate validation below gives the verdict.
    // Network access is off, which keeps the result independent of the machine's connection.
    xmlDocPtr doc = xmlCtxtReadFile(ctxt, path.c_str(), nullptr, XML_PARSE_LOAD_DTD | XML_PARSE_NO_NETWORK);
    int whole = -1;
    if (doc != nullptr) {
      xmlValidCtxtPtr v = xmlNewValidCtxt();
      v->errorCallback = quiet;
      v->warningCallback = quiet;
      whole = xmlValidateDocument(v, doc);
      xmlFreeValidCtxt(v);
      xmlFreeDoc(doc);
    }
    xmlFreeParserCtxt(ctxt);
    // Documents that did not parse keep -1 and are left out, as there is no verdict to compare
    // with.
    if (whole < 0) continue;
    xmlTextReaderPtr r = xmlReaderForFile(path.c_str(), nullptr, XML_PARSE_VALIDATE | XML_PARSE_NO_NETWORK);
    ASSERT_NE(r, nullptr);
    int ret;
    while ((ret = xmlTextReaderRead(r)) == 1) {
    }
    // Only readers that reached the end are compared. One stopped by an error counts as not valid
    // whatever the tree's verdict.
    if (ret == 0) {
      EXPECT_EQ(xmlTextReaderIsValid(r), whole);
      compared++;
      // The comparison adds 1 for an invalid document and 0 otherwise.
      invalid += whole == 0;
    }
    xmlFreeTextReader(r);
  }
  EXPECT_GT(compared, 200);
  // Without enough invalid documents a reader that calls everything valid would pass.
  EXPECT_GT(invalid, 20);
}

#include "oom_support.h"

TEST(TextReaderAllocationFailure, EveryPoint) {
  Silence quiet;
  // Small but varied: a DTD with an ID attribute, an entity containing markup, namespaces, CDATA,
  // a comment and a processing instruction, so that many different allocations can be made to
  // fail.
  std::string doc =
      "<?xml version='1.0'?><!DOCTYPE r [<!ELEMENT r ANY><!ATTLIST r id ID #IMPLIED>"
      "<!ENTITY e '<x k=\"v\">t</x>'>]><r id='i' xmlns:p='urn:p'><p:a p:b='1'>text&e;</p:a>"
      "<![CDATA[c]]><!--c--><?pi d?><b/></r>";
  // One complete life of a reader, from creation to freeing. Every step may fail, and what was
  // built by then must still be released.
  auto run = [&](int *last, bool *made) {
    std::vector<std::string> nodes;
    xmlTextReaderPtr r = xmlReaderForMemory(doc.data(), static_cast<int>(doc.size()), "m.xml", nullptr,
                                            XML_PARSE_VALIDATE | XML_PARSE_SUBST_ENTITIES);
    *made = r != nullptr;
    // Registering the pattern allocates as well, so it can fail although the reader exists. The
    // walk is then skipped and last keeps its value.
    if (r != nullptr && xmlTextReaderPreservePattern(r, X("b"), nullptr) >= 0) {
      nodes = reader_walk(r, last);
      xmlFree(xmlTextReaderReadOuterXml(r));
    }
    xmlFreeTextReader(r);
    return nodes;
  };
  int last = 0;
  bool made = false;
  // The reference run, made before the test's allocators are in place.
  const std::vector<std::string> expected = run(&last, &made);
  ASSERT_EQ(last, 0);
  docio_test::Allocators allocators;
  allocators.fail_in_turn();
  long n = 0;
  // Moves the failure forward by one allocation in each pass, starting with the first.
  for (;; n++) {
    docio_test::refused = 0;
    docio_test::countdown = n;
    // A value that no read returns, so a run that never got to walking cannot be taken for one
    // that reached the end.
    last = -2;
    std::vector<std::string> nodes = run(&last, &made);
    // Set back before the results are looked at, so that the failure is confined to the run.
    docio_test::countdown = -1;
    // A walk that reached the end saw every node.
    if (last == 0) {
      EXPECT_EQ(nodes.size(), expected.size()) << "failure at allocation " << n;
    }
    // Nothing was refused, so n lies beyond the last allocation of a full run and every point has
    // been tried.
    if (docio_test::refused == 0) break;
  }
  // Guards against a loop that ends at once because the failures never took effect.
  EXPECT_GT(n, 50);
}

TEST(TextReaderProperties, BaseLanguageAndPosition) {
  // The language is set on the root only, and the base in two steps. The newline puts a and b on
  // the second line.
  const char *doc = "<r xml:lang='fr' xml:base='http://e/d/'>\n<a xml:base='sub/'><b/></a></r>";
  xmlTextReaderPtr r = xmlReaderForDoc(X(doc), "http://e/doc.xml", nullptr, 0);
  // Stops on b or when reading ends; the check that follows tells which of the two it was.
  while (xmlTextReaderRead(r) == 1 && text(xmlTextReaderConstName(r)) != "b") {
  }
  EXPECT_EQ(text(xmlTextReaderConstName(r)), "b");
  // Inherited from the root, two levels up.
  EXPECT_EQ(text(xmlTextReaderConstXmlLang(r)), "fr");
  EXPECT_EQ(taken(xmlTextReaderXmlLang(r)), "fr");
  // The relative base of a is resolved against the base set on the root and not against the name
  // of the document.
  EXPECT_EQ(text(xmlTextReaderConstBaseUri(r)), "http://e/d/sub/");
  EXPECT_EQ(xmlTextReaderGetParserLineNumber(r), 2);
  EXPECT_GT(xmlTextReaderGetParserColumnNumber(r), 0);
  EXPECT_GT(xmlTextReaderByteConsumed(r), 0);
  EXPECT_EQ(xmlTextReaderHasValue(r), 0);
  EXPECT_EQ(xmlTextReaderIsDefault(r), 0);
  EXPECT_EQ(xmlTextReaderQuoteChar(r), '"');
  EXPECT_EQ(xmlTextReaderNormalization(r), 1);
  // Compares pointers: asking for an equal string twice must give the very same copy.
  EXPECT_EQ(xmlTextReaderConstString(r, X("interned")), xmlTextReaderConstString(r, X("interned")));
  xmlFreeTextReader(r);
}

TEST(TextReaderWalk, GzipCompressedFile) {
  std::vector<std::string> files = real_files();
  if (files.empty()) GTEST_SKIP() << "no real XML files installed";
  std::string bytes = read_file(files.front());
  std::string path = ::testing::TempDir() + "reader_gzip_" + std::to_string(getpid()) + ".xml.gz";
  gzhandle *gz = gzopen(path.c_str(), "wb");
  ASSERT_NE(gz, nullptr);
  gzwrite(gz, bytes.data(), static_cast<uint32_t>(bytes.size()));
  // Closing writes out what is still buffered, so the file is complete only after this.
  gzclose(gz);
  // The reader gets the compressed file and the tree the plain bytes, so they agree only if the
  // reader unpacks the file by itself.
  check_against_tree(path, bytes, 0, Source::File);
  unlink(path.c_str());
}
