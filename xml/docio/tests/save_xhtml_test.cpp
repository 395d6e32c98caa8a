// The XHTML rules: void and empty elements, the namespace on html, ids from names, lang mirroring,
// boolean attributes written back into the tree, the charset META, and well-formed output throughout.
#include <string>

#include "docio_test.h"
#include "quorle/save.h"

namespace {

using namespace docio_test;

// The system identifier alone makes the writer choose the XHTML rules, so the tests need no option
// for them.
const std::string kStrict = "<!DOCTYPE html SYSTEM \"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">";

// Parses the body behind the DOCTYPE, saves it and returns the html element only. With keep the
// parsed document goes to the caller, who must free it; otherwise it is freed here.
std::string xhtml(const std::string &body, int options = 0, const char *encoding = nullptr, xmlDocPtr *keep = nullptr) {
  std::string text = kStrict + body;
  xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, 0);
  EXPECT_NE(doc, nullptr) << body;
  xmlBufferPtr buf = xmlBufferCreate();
  // Leaving out the declaration makes the DOCTYPE the first line, which the cut at the end relies
  // on.
  xmlSaveCtxtPtr ctxt = xmlSaveToBuffer(buf, encoding, options | XML_SAVE_NO_DECL);
  xmlSaveDoc(ctxt, doc);
  xmlSaveClose(ctxt);
  std::string out(reinterpret_cast<const char *>(buf->content), buf->used);
  xmlBufferFree(buf);
  // Whatever the rules add, the result stays XML.
  xmlDocPtr back = xmlReadMemory(out.data(), static_cast<int>(out.size()), nullptr, nullptr, 0);
  EXPECT_NE(back, nullptr) << out;
  xmlFreeDoc(back);
  // Handed over after the save, so the caller sees whatever the writer changed in the tree.
  if (keep != nullptr) *keep = doc;
  else xmlFreeDoc(doc);
  // Cuts the DOCTYPE line and the final newline. For a DOCTYPE of one character and <a/>, the
  // output has 7 characters and start is 1, so 7 - 1 - 2 = 4 characters remain.
  size_t start = out.find('\n');
  return out.substr(start + 1, out.size() - start - 2);
}

TEST(SaveXhtml, ElementRules) {
  struct Case {
    // The namespace is added only where html declares none: xmlns:x is enough to prevent it, and
    // x:br then follows no br rule. An id is copied from name on a and img but not on span, and an
    // existing id is kept. A missing lang or xml:lang is copied from the other, while two
    // different values stay as they are.
    const char *body;
    // XML_SAVE_NO_EMPTY changes nothing for br, which keeps its short form.
    int options;
    // The META goes in front of the head's other children. It is left out if a Content-Type META
    // exists, whatever its case, and for a head that is not directly in html. Its charset is UTF-8
    // when the context names no encoding.
    const char *expected;
  } cases[] = {
      {"<html><p/><br/><hr></hr></html>", 0, "<html xmlns=\"http://www.w3.org/1999/xhtml\"><p></p><br /><hr /></html>"},
      {"<html><p/><br/></html>", XML_SAVE_NO_EMPTY,
       "<html xmlns=\"http://www.w3.org/1999/xhtml\"><p></p><br /></html>"},
      {"<html xmlns='http://www.w3.org/1999/xhtml'><br/></html>", 0,
       "<html xmlns=\"http://www.w3.org/1999/xhtml\"><br /></html>"},
      {"<html xmlns:x='urn:x'><x:br/></html>", 0, "<html xmlns:x=\"urn:x\"><x:br></x:br></html>"},
      {"<html><a name='n'/><a name='m' id='i'/><span name='s'/><img name='p' src='x'/></html>", 0,
       "<html xmlns=\"http://www.w3.org/1999/xhtml\"><a name=\"n\" id=\"n\"></a><a name=\"m\" id=\"i\"></a>"
       "<span name=\"s\"></span><img name=\"p\" src=\"x\" id=\"p\" /></html>"},
      {"<html><p lang='en'/><p xml:lang='fr'/><p lang='a' xml:lang='b'/></html>", 0,
       "<html xmlns=\"http://www.w3.org/1999/xhtml\"><p lang=\"en\" xml:lang=\"en\"></p>"
       "<p xml:lang=\"fr\" lang=\"fr\"></p><p lang=\"a\" xml:lang=\"b\"></p></html>"},
      {"<html><select><option selected=''/><option selected='x'/></select><input checked='' disabled=''/></html>", 0,
       "<html xmlns=\"http://www.w3.org/1999/xhtml\"><select><option selected=\"selected\"></option>"
       "<option selected=\"x\"></option></select><input checked=\"checked\" disabled=\"disabled\" /></html>"},
      {"<html><head/></html>", 0,
       "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><meta http-equiv=\"Content-Type\" "
       "content=\"text/html; charset=UTF-8\" /></head></html>"},
      {"<html><head><title>t</title></head></html>", 0,
       "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><meta http-equiv=\"Content-Type\" "
       "content=\"text/html; charset=UTF-8\" /><title>t</title></head></html>"},
      {"<html><head><meta http-equiv='content-TYPE' content='x'/></head></html>", 0,
       "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><meta http-equiv=\"content-TYPE\" content=\"x\" />"
       "</head></html>"},
      {"<html><body><head/></body></html>", 0,
       "<html xmlns=\"http://www.w3.org/1999/xhtml\"><body><head></head></body></html>"},
      {"<html><head/><body><div><p>t</p><![CDATA[c]]></div><div>x<b/></div></body></html>", XML_SAVE_FORMAT,
       "<html xmlns=\"http://www.w3.org/1999/xhtml\">\n  <head>\n    <meta http-equiv=\"Content-Type\" "
       "content=\"text/html; charset=UTF-8\" />\n</head>\n  <body>\n    <div>\n      <p>t</p>\n"
       "<![CDATA[c]]>\n    </div>\n    <div>x<b></b></div>\n  </body>\n</html>"},
  };
  for (const Case &c : cases) EXPECT_EQ(xhtml(c.body, c.options), c.expected) << c.body;
}

TEST(SaveXhtml, MetaNamesTheContextEncoding) {
  std::string out = xhtml("<html><head/></html>", 0, "ISO-8859-1");
  // The name is the one passed to the context, not the UTF-8 that is used without one.
  EXPECT_NE(out.find("charset=ISO-8859-1\" />"), std::string::npos) << out;
}

TEST(SaveXhtml, BooleanValuesStayInTheTree) {
  xmlDocPtr doc = nullptr;
  // The returned text is of no interest here; the call is made for what the save does to the tree.
  xhtml("<html><option selected=''/></html>", 0, nullptr, &doc);
  // The option element is the first child of html. The attribute was parsed as an empty string, so
  // the value found now was put there by the writer.
  xmlChar *value = xmlGetProp(xmlDocGetRootElement(doc)->children, X("selected"));
  EXPECT_EQ(S(value), "selected");
  xmlFree(value);
  xmlFreeDoc(doc);
}

TEST(SaveXhtml, DoctypeWithoutIdentifiersNeedsTheOption) {
  const std::string text = "<!DOCTYPE html><html><br/></html>";
  // One document serves both passes, so the difference in the output comes from the option alone.
  xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, 0);
  for (int options : {0, int{XML_SAVE_XHTML}}) {
    xmlBufferPtr buf = xmlBufferCreate();
    xmlSaveCtxtPtr ctxt = xmlSaveToBuffer(buf, nullptr, options | XML_SAVE_NO_DECL);
    xmlSaveDoc(ctxt, doc);
    // Closed before the buffer is read, so that the output is complete.
    xmlSaveClose(ctxt);
    EXPECT_EQ(S(buf->content), options == 0
                                   ? "<!DOCTYPE html>\n<html><br/></html>\n"
                                   : "<!DOCTYPE html>\n<html xmlns=\"http://www.w3.org/1999/xhtml\"><br /></html>\n");
    xmlBufferFree(buf);
  }
  xmlFreeDoc(doc);
}

}  // namespace
