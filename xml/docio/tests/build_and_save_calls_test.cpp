// A document built call by call as a program writes one (text children, processing instructions,
// namespaced attributes, copied node lists), then saved through the one-call savers: indented, in
// another encoding, to a file, and through a save context with its own attribute escaping.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "docio_test.h"
#include "quorle/buffer.h"
#include "quorle/save.h"
#include "quorle/strings.h"

using namespace docio_test;

namespace {

std::string take(xmlChar *mem, int size) {
  std::string out(reinterpret_cast<char *>(mem), static_cast<size_t>(size));
  xmlFree(mem);
  return out;
}

// <root xmlns:p="urn:p"> with text, a PI, an element with a namespaced attribute, and spaces between.
xmlDocPtr built() {
  xmlDocPtr doc = xmlNewDoc(X("1.0"));
  xmlNodePtr root = xmlNewNode(nullptr, X("root"));
  xmlDocSetRootElement(doc, root);
  xmlNsPtr ns = xmlNewNs(root, X("urn:p"), X("p"));
  xmlNewTextChild(root, nullptr, X("item"), X("a < b & caf\xC3\xA9"));
  xmlAddChild(root, xmlNewPI(X("target"), X("data")));
  xmlNodePtr e = xmlNewChild(root, ns, X("e"), nullptr);
  xmlNewNsPropEatName(e, ns, xmlCharStrdup("k"), X("v"));
  xmlNewProp(e, X("plain"), X("x\"y"));
  return doc;
}

}  // namespace

TEST(BuildCalls, ChildrenTextAndNamespacedProperties) {
  xmlDocPtr doc = built();
  xmlNodePtr root = xmlDocGetRootElement(doc);
  xmlAddPrevSibling(root->children, xmlNewText(X("lead")));
  xmlAddChild(root, xmlNewText(X("tail")));
  EXPECT_TRUE(xmlNodeIsText(root->children));
  EXPECT_FALSE(xmlNodeIsText(root->children->next));
  // The first and last element children skip the text around them.
  EXPECT_EQ("item", S(xmlFirstElementChild(root)->name));
  EXPECT_EQ("e", S(xmlLastElementChild(root)->name));
  EXPECT_EQ(nullptr, xmlFirstElementChild(xmlFirstElementChild(root)->children));

  xmlNodePtr e = xmlLastElementChild(root);
  xmlNsPtr ns = xmlSearchNs(doc, e, X("p"));
  ASSERT_NE(nullptr, ns);
  xmlChar *k = xmlGetNsProp(e, X("k"), X("urn:p"));
  EXPECT_EQ("v", S(k));
  xmlFree(k);
  EXPECT_EQ(0, xmlUnsetNsProp(e, ns, X("k")));
  EXPECT_EQ(nullptr, xmlHasNsProp(e, X("k"), X("urn:p")));
  EXPECT_EQ(-1, xmlUnsetNsProp(e, ns, X("k")));
  EXPECT_NE(nullptr, xmlHasProp(e, X("plain")));  // the attribute without namespace stays

  // A copied list is free-standing and deep.
  xmlNodePtr copy = xmlCopyNodeList(root->children);
  int n = 0;
  for (xmlNodePtr c = copy; c != nullptr; c = c->next, n++) EXPECT_EQ(nullptr, c->parent);
  EXPECT_EQ(5, n);
  EXPECT_EQ("item", S(copy->next->name));
  xmlChar *text = xmlNodeGetContent(copy->next);
  EXPECT_EQ("a < b & caf\xC3\xA9", S(text));
  xmlFree(text);
  xmlFreeNodeList(copy);
  EXPECT_EQ(nullptr, xmlCopyNodeList(nullptr));
  xmlChar *dup = xmlCharStrdup("plain text");
  EXPECT_EQ("plain text", S(dup));
  xmlFree(dup);
  EXPECT_EQ(nullptr, xmlCharStrdup(nullptr));
  xmlFreeDoc(doc);
}

TEST(SaveCalls, IndentedEncodedAndToAFile) {
  // A document without a declared encoding is written in ASCII: other characters become references.
  xmlDocPtr doc = built();
  const std::string indented =
      "<?xml version=\"1.0\"?>\n<root xmlns:p=\"urn:p\">\n  <item>a &lt; b &amp; caf&#xE9;</item>\n"
      "  <?target data?>\n  <p:e p:k=\"v\" plain=\"x&quot;y\"/>\n</root>\n";
  xmlChar *mem = nullptr;
  int size = 0;
  xmlDocDumpFormatMemory(doc, &mem, &size, 1);
  EXPECT_EQ(indented, take(mem, size));
  xmlDocDumpFormatMemory(doc, &mem, &size, 0);
  EXPECT_EQ(
      "<?xml version=\"1.0\"?>\n<root xmlns:p=\"urn:p\"><item>a &lt; b &amp; caf&#xE9;</item><?target data?>"
      "<p:e p:k=\"v\" plain=\"x&quot;y\"/></root>\n",
      take(mem, size));

  // Latin-1: the e-acute is one byte, and the declaration names the encoding.
  xmlDocDumpMemoryEnc(doc, &mem, &size, "ISO-8859-1");
  const std::string latin = take(mem, size);
  EXPECT_EQ(0u, latin.rfind("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n", 0)) << latin;
  EXPECT_NE(std::string::npos, latin.find("caf\xE9</item>")) << latin;
  // A character Latin-1 lacks is written as a character reference.
  xmlNodeSetContent(xmlFirstElementChild(xmlDocGetRootElement(doc)), X("\xE2\x82\xAC"));
  xmlDocDumpMemoryEnc(doc, &mem, &size, "ISO-8859-1");
  EXPECT_NE(std::string::npos, take(mem, size).find("<item>&#8364;</item>"));

  const std::string path = std::string(TEST_BINARY_DIR) + "/save_calls_" + std::to_string(getpid()) + ".xml";
  const int written = xmlSaveFormatFile(path.c_str(), doc, 1);
  const std::string file = read_file(path);
  EXPECT_EQ(static_cast<int>(file.size()), written);
  xmlDocDumpFormatMemory(doc, &mem, &size, 1);
  EXPECT_EQ(take(mem, size), file);
  unlink(path.c_str());
  EXPECT_EQ(-1, xmlSaveFormatFile(path.c_str(), nullptr, 1));
  xmlFreeDoc(doc);
}

namespace {

int escape_calls;

// Would write attribute values in upper case.
int shout(unsigned char *out, int *outlen, const unsigned char *in, int *inlen) {
  escape_calls++;
  const int n = std::min(*outlen, *inlen);
  for (int i = 0; i < n; i++) out[i] = static_cast<unsigned char>(std::toupper(in[i]));
  *outlen = *inlen = n;
  return n;
}

}  // namespace

TEST(SaveCalls, AContextKeepsAnAttributeEscapeThatAttributeOutputDoesNotConsult) {
  // Attribute values are always written by the attribute serialiser, whatever escape the context holds.
  xmlDocPtr doc = built();
  xmlBufferPtr buf = xmlBufferCreate();
  xmlSaveCtxtPtr ctxt = xmlSaveToBuffer(buf, "UTF-8", 0);
  ASSERT_NE(nullptr, ctxt);
  escape_calls = 0;
  EXPECT_EQ(0, xmlSaveSetAttrEscape(ctxt, shout));
  EXPECT_GE(xmlSaveDoc(ctxt, doc), 0);
  xmlSaveClose(ctxt);
  const std::string out = S(xmlBufferContent(buf));
  EXPECT_NE(std::string::npos, out.find("p:k=\"v\" plain=\"x&quot;y\"")) << out;
  EXPECT_NE(std::string::npos, out.find("<item>a &lt; b &amp; caf\xC3\xA9</item>")) << out;
  EXPECT_EQ(0, escape_calls);
  xmlBufferFree(buf);
  EXPECT_EQ(-1, xmlSaveSetAttrEscape(nullptr, shout));
  xmlFreeDoc(doc);
}
