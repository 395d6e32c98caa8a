// An old program's version-1 handler table made of the library's own version-1 callbacks: a document
// with declarations of every kind parses to the tree the default builder makes, the locator getters
// answer for the current input, and the removed functions only announce themselves.
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <tuple>

#include "sax2_fixture.h"

using namespace sax2_test;

namespace {

// Runs a handler table filled with the version-1 callbacks through a full parse and compares the
// serialised result with that of the default handler. The other tests call locator getters,
// namespace callbacks, removed functions, subset questions and the entity resolver directly on
// contexts they build themselves. Messages gather in generic_text through capture(), which each
// test installs only around the calls that may warn and then uninstalls. Tests that compare the
// text clear it first.
std::string generic_text;
void capture(void *, const char *msg, ...) {
  va_list args;
  va_start(args, msg);
  char buf[512];
  vsnprintf(buf, sizeof buf, msg, args);
  va_end(args);
  generic_text += buf;
}

// Besides the declarations, the content uses what they set up: a reference to greeting, and an e
// whose kind attribute has a default. Callers pass sizeof DOC - 1 to leave out the terminating
// zero.
const char DOC[] =
    "<?xml version='1.0' standalone='no'?>\n"
    "<!DOCTYPE r [\n"
    "<!ELEMENT r (#PCDATA|e)*>\n"
    "<!ELEMENT e EMPTY>\n"
    "<!ATTLIST e kind CDATA 'plain'>\n"
    "<!NOTATION gif SYSTEM 'viewer'>\n"
    "<!ENTITY pic SYSTEM 'pic.gif' NDATA gif>\n"
    "<!ENTITY greeting 'hello'>\n"
    "<!ENTITY % param 'p'>\n"
    "]>\n"
    "<r>&greeting; <e/> <![CDATA[x<y]]><?pi data?><!--c--></r>";

// The dump hands over a buffer that the caller owns, so it is copied into the string before being
// freed.
std::string dumped(xmlDocPtr doc) {
  xmlChar *mem = nullptr;
  int size = 0;
  xmlDocDumpMemory(doc, &mem, &size);
  std::string out(reinterpret_cast<char *>(mem), static_cast<size_t>(size));
  xmlFree(mem);
  return out;
}

}  // namespace

TEST(Version1Program, AHandlerOfTheVersion1CallbacksBuildsTheDefaultTree) {
  // The braces set every field to null, so callbacks not assigned below, such as the version-2
  // element ones, stay absent.
  xmlSAXHandler h{};
  h.internalSubset = internalSubset;
  h.isStandalone = isStandalone;
  h.hasInternalSubset = hasInternalSubset;
  h.hasExternalSubset = hasExternalSubset;
  h.resolveEntity = resolveEntity;
  h.getEntity = getEntity;
  h.entityDecl = entityDecl;
  h.notationDecl = notationDecl;
  h.attributeDecl = attributeDecl;
  h.elementDecl = elementDecl;
  h.unparsedEntityDecl = unparsedEntityDecl;
  h.setDocumentLocator = setDocumentLocator;
  h.startDocument = startDocument;
  h.endDocument = endDocument;
  h.startElement = startElement;
  h.endElement = endElement;
  h.reference = reference;
  h.characters = characters;
  h.ignorableWhitespace = ignorableWhitespace;
  h.processingInstruction = processingInstruction;
  h.comment = comment;
  h.getParameterEntity = getParameterEntity;
  h.cdataBlock = cdataBlock;
  h.externalSubset = externalSubset;
  // A plain 1, not the version-2 magic value, makes the parser treat the table as version 1 and
  // report elements through startElement and endElement.
  h.initialized = 1;

  generic_text.clear();
  xmlSetGenericErrorFunc(nullptr, capture);
  // The last argument turns recovery off, so a document that is not well formed would come back as
  // null and stop the test at the assertion.
  xmlDocPtr old_style = xmlSAXParseMemory(&h, DOC, sizeof DOC - 1, 0);
  xmlSetGenericErrorFunc(nullptr, nullptr);
  ASSERT_NE(nullptr, old_style);
  // The first version-1 call announces itself once for the whole process.
  EXPECT_EQ(0u, generic_text.rfind("Use of deprecated SAXv1 function ", 0)) << generic_text;

  xmlDocPtr plain = xmlParseMemory(DOC, sizeof DOC - 1);
  ASSERT_NE(nullptr, plain);
  EXPECT_EQ(dumped(plain), dumped(old_style));
  // The declarations reached the document's subset.
  EXPECT_NE(nullptr, xmlGetDocEntity(old_style, X("pic")));
  // Parameter entities are kept apart from general ones such as pic, hence the different lookup.
  EXPECT_NE(nullptr, xmlGetParameterEntity(old_style, X("param")));
  xmlFreeDoc(plain);
  xmlFreeDoc(old_style);
}

TEST(Version1Program, LocatorGettersAndTheNamespaceCallbacksThatDoNothing) {
  // 14 is the length of the text: 3 for <a>, 1 for the line break, 2 spaces, 4 for <b/> and 4 for
  // </a>.
  xmlParserCtxtPtr ctxt = xmlCreateMemoryParserCtxt("<a>\n  <b/></a>", 14);
  // The name is an allocated copy because the input owns its file name and releases it along with
  // the context.
  ctxt->input->filename = reinterpret_cast<char *>(xmlStrdup(X("where.xml")));
  generic_text.clear();
  xmlSetGenericErrorFunc(nullptr, capture);
  EXPECT_EQ("where.xml", S(getSystemId(ctxt)));
  EXPECT_EQ(nullptr, getPublicId(ctxt));
  // Columns count from 1, so stepping over the first character moves the answer to 2.
  EXPECT_EQ(1, getColumnNumber(ctxt));
  xmlNextChar(ctxt);
  EXPECT_EQ(2, getColumnNumber(ctxt));
  globalNamespace(ctxt, X("urn:g"), X("g"));
  setNamespace(ctxt, X("g"));
  namespaceDecl(ctxt, X("urn:n"), X("n"));
  xmlSetGenericErrorFunc(nullptr, nullptr);
  EXPECT_EQ(nullptr, ctxt->document);  // nothing was built
  xmlFreeParserCtxt(ctxt);
}

TEST(Version1Program, RemovedFunctionsAnnounceThemselvesOnce) {
  generic_text.clear();
  xmlSetGenericErrorFunc(nullptr, capture);
  xmlUpgradeOldNs(nullptr);
  xmlHandleEntity(nullptr, nullptr);
  xmlParserHandleReference(nullptr);
  xmlParseNamespace(nullptr);
  EXPECT_EQ(nullptr, xmlParseQuotedString(nullptr));
  EXPECT_EQ(nullptr, xmlNamespaceParseNSDef(nullptr));
  xmlChar *prefix = nullptr;
  EXPECT_EQ(nullptr, xmlNamespaceParseQName(nullptr, &prefix));
  EXPECT_EQ(nullptr, xmlNamespaceParseNCName(nullptr));
  EXPECT_EQ(nullptr, htmlDecodeEntities(nullptr, 0, 0, 0, 0));
  xmlUpgradeOldNs(nullptr);  // the second time, silently
  htmlDecodeEntities(nullptr, 0, 0, 0, 0);
  xmlSetGenericErrorFunc(nullptr, nullptr);
  // Nine lines in call order, with nothing from the two repeated calls. As the warnings come once
  // per process, none of these functions may have been called before this test.
  EXPECT_EQ(
      "xmlUpgradeOldNs() deprecated function reached\n"
      "xmlHandleEntity() deprecated function reached\n"
      "xmlParserHandleReference() deprecated function reached\n"
      "xmlParseNamespace() deprecated function reached\n"
      "xmlParseQuotedString() deprecated function reached\n"
      "xmlNamespaceParseNSDef() deprecated function reached\n"
      "xmlNamespaceParseQName() deprecated function reached\n"
      "xmlNamespaceParseNCName() deprecated function reached\n"
      "htmlDecodeEntities() deprecated function reached\n",
      generic_text);
}

// The subset questions and the entity resolver an old program calls itself, on a parsed context, answer as
// the tree builder's do; the callbacks version 2 dropped change nothing.
TEST(Version1Program, SubsetQuestionsAndTheResolverAnswerForTheContextsDocument) {
  // The first text is standalone and has an internal subset, so both answers are 1; the second has
  // neither, so both are 0.
  for (const auto &[text, standalone, internal] :
       {std::tuple{"<?xml version='1.0' standalone='yes'?><!DOCTYPE r [<!ELEMENT r ANY>]><r/>", 1, 1},
        std::tuple{"<?xml version='1.0' standalone='no'?><r/>", 0, 0}}) {
    xmlParserCtxtPtr ctxt = xmlCreateMemoryParserCtxt(text, static_cast<int>(strlen(text)));
    ASSERT_NE(nullptr, ctxt);
    ASSERT_EQ(0, xmlParseDocument(ctxt));
    // The text is not examined here; whether a warning appears depends on which version-1 calls
    // the process has already made.
    xmlSetGenericErrorFunc(nullptr, capture);
    EXPECT_EQ(standalone, isStandalone(ctxt)) << text;
    EXPECT_EQ(internal, hasInternalSubset(ctxt)) << text;
    EXPECT_EQ(0, hasExternalSubset(ctxt)) << "no external subset was loaded";
    // Taken after parsing and before the two calls, so any change they made to the tree would show
    // in the second dump.
    const std::string before = dumped(ctxt->document);
    attribute(ctxt, X("stray"), X("value"));
    ignorableWhitespace(ctxt, X("  "), 2);
    EXPECT_EQ(before, dumped(ctxt->document));
    xmlSetGenericErrorFunc(nullptr, nullptr);
    // Freeing a parser context does not free the document it built, so the document is released
    // separately, while the context still points to it.
    xmlFreeDoc(ctxt->document);
    xmlFreeParserCtxt(ctxt);
  }

  // mkstemp writes the unique name over the X characters, so this has to be a writable array and
  // not a pointer to a literal.
  char path[] = "/tmp/version1-entity-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(5, write(fd, "<e/>\n", 5));
  close(fd);
  xmlParserCtxtPtr ctxt = xmlCreateMemoryParserCtxt("<r/>", 4);
  xmlSetGenericErrorFunc(nullptr, capture);
  xmlParserInputPtr input = resolveEntity(ctxt, nullptr, X(path));
  xmlSetGenericErrorFunc(nullptr, nullptr);
  ASSERT_NE(nullptr, input) << "the system identifier names a readable file";
  // Looks for the fixed part of the name only, as the ending differs on every run.
  EXPECT_NE(nullptr, strstr(input->filename, "version1-entity-"));
  // The input was returned to the caller and not pushed onto the context, so it needs its own
  // release.
  xmlFreeInputStream(input);
  xmlFreeParserCtxt(ctxt);
  unlink(path);
}
