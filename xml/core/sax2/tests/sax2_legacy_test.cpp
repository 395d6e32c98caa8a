// The older entry points: version-1 callback names that warn once per process and forward, removed
// functions that warn once each, the feature switches, and XLink detection.
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "sax2_fixture.h"

using namespace sax2_test;

namespace {

// Calls the older entry points and checks both what they return and what they send to the generic
// error channel. GenericCapture points that channel at capture() for the span of one test, and the
// expectations compare the text gathered in generic_text exactly. Since a warning is issued once
// per process, those comparisons hold only when nothing earlier in the process has set off the
// same warning. The feature tests reach parser context fields by name, and the XLink test sets
// process-wide hooks before it classifies elements by their type attribute.
std::string generic_text;
// Appends, so the text keeps the order of several messages. A single message is cut at 511
// characters by the buffer.
void capture(void *, const char *msg, ...) {
  va_list args;
  va_start(args, msg);
  char buf[512];
  vsnprintf(buf, sizeof buf, msg, args);
  va_end(args);
  generic_text += buf;
}

// Drops text left by an earlier test on entry and uninstalls the callback on scope exit, so one
// test's messages do not reach the next one's expectations.
struct GenericCapture {
  GenericCapture() {
    generic_text.clear();
    xmlSetGenericErrorFunc(nullptr, capture);
  }
  ~GenericCapture() { xmlSetGenericErrorFunc(nullptr, nullptr); }
};

TEST(LegacyCallbacks, WarnOnceForAllAndReachTheBuilder) {
  GenericCapture capture;
  xmlParserCtxtPtr ctxt = new_context();
  startDocument(ctxt);
  const xmlChar *atts[] = {nullptr, nullptr};
  startElement(ctxt, X("r"), atts);
  // startDocument and startElement forward without a word. The first warning comes from characters
  // below, and the calls after it add nothing to the text.
  EXPECT_EQ(generic_text, "");
  characters(ctxt, X("text"), 4);
  comment(ctxt, X("note"));
  endElement(ctxt, X("r"));
  EXPECT_EQ(generic_text, "Use of deprecated SAXv1 function characters\n");
  EXPECT_EQ(dump_doc(ctxt->document), "<r>\"text\"<!--note--></>");
  // These three answer null or 0 here, and the text compared after them is still the single line
  // from characters.
  EXPECT_EQ(getNamespace(ctxt), nullptr);
  EXPECT_EQ(checkNamespace(ctxt, BAD_CAST "urn:x"), 0);
  EXPECT_EQ(getLineNumber(ctxt), 0);
  EXPECT_EQ(generic_text, "Use of deprecated SAXv1 function characters\n");
  free_context(ctxt);
}

TEST(LegacyCallbacks, RemovedFunctionsWarnOnceEach) {
  GenericCapture capture;
  EXPECT_EQ(xmlScanName(nullptr), nullptr);
  EXPECT_EQ(xmlScanName(nullptr), nullptr);
  // Two calls leave one line. The warning is kept per function, since xmlNewGlobalNs and
  // xmlDecodeEntities still add their own lines below.
  EXPECT_EQ(generic_text, "xmlScanName() deprecated function reached\n");
  EXPECT_EQ(xmlNewGlobalNs(nullptr, X("urn:x"), X("x")), nullptr);
  EXPECT_EQ(xmlDecodeEntities(nullptr, 0, 0, 0, 0, 0), nullptr);
  xmlDecodeEntities(nullptr, 0, 0, 0, 0, 0);
  EXPECT_EQ(generic_text,
            "xmlScanName() deprecated function reached\nxmlNewGlobalNs() deprecated function reached\n"
            "xmlDecodeEntities() deprecated function reached\n");
  // Starting from empty text lets the differently worded message of xmlEncodeEntities be compared
  // alone.
  generic_text.clear();
  EXPECT_EQ(xmlEncodeEntities(nullptr, X("<a>")), nullptr);
  EXPECT_EQ(xmlEncodeEntities(nullptr, X("<a>")), nullptr);
  EXPECT_EQ(generic_text,
            "Deprecated API xmlEncodeEntities() used\n   change code to use xmlEncodeEntitiesReentrant()\n");
  xmlInitializePredefinedEntities();
  xmlCleanupPredefinedEntities();
}

TEST(Features, ListIsBoundedAndCountsFortyTwo) {
  const char *names[100] = {};
  // On entry len is the room in the array. With 5, entries 0 to 4 are filled and names[5] keeps
  // its initial null, yet the return value is the full count of 42.
  int len = 5;
  EXPECT_EQ(xmlGetFeaturesList(&len, names), 42);
  EXPECT_STREQ(names[0], "validate");
  EXPECT_STREQ(names[4], "fetch external entities");
  EXPECT_EQ(names[5], nullptr);
  // With room to spare, len comes back as the number written, 42, so the last name sits at index
  // 41.
  len = 100;
  EXPECT_EQ(xmlGetFeaturesList(&len, names), 42);
  EXPECT_EQ(len, 42);
  EXPECT_STREQ(names[41], "SAX function externalSubset");
  // The array holds 100 entries, so a length of 1000 has to be refused before anything is written.
  // A negative length is refused too, while a null length pointer still yields the count.
  len = 1000;
  EXPECT_EQ(xmlGetFeaturesList(&len, names), -1);
  len = -1;
  EXPECT_EQ(xmlGetFeaturesList(&len, names), -1);
  EXPECT_EQ(xmlGetFeaturesList(nullptr, names), 42);
}

TEST(Features, ReadAndWriteContextSettings) {
  xmlParserCtxtPtr ctxt = new_context();
  int value = 0;
  // Refusals answer -1: "load subset" in both directions, setting "stop parser", an unknown name
  // and a null context.
  EXPECT_EQ(xmlGetFeature(ctxt, "load subset", &value), -1);
  EXPECT_EQ(xmlSetFeature(ctxt, "load subset", &value), -1);
  EXPECT_EQ(xmlSetFeature(ctxt, "stop parser", &value), -1);
  EXPECT_EQ(xmlGetFeature(ctxt, "no such feature", &value), -1);
  EXPECT_EQ(xmlGetFeature(nullptr, "validate", &value), -1);

  // Pairs a feature name with the address of the context field behind it, so that one loop can
  // check both directions. The names do not always match: "fetch external entities" is kept in
  // loadSubset.
  struct IntCase {
    const char *name;
    int *field;
  };
  const IntCase ints[] = {{"keep blanks", &ctxt->keepBlanks},
                          {"disable SAX", &ctxt->disableSax},
                          {"fetch external entities", &ctxt->loadSubset},
                          {"substitute entities", &ctxt->replaceEntities},
                          {"gather line info", &ctxt->recordInfo},
                          {"is html", &ctxt->htmlMode},
                          {"is standalone", &ctxt->standalone},
                          {"is well formed", &ctxt->wellFormed},
                          {"is valid", &ctxt->valid}};
  for (const IntCase &c : ints) {
    // 77 is neither 0 nor 1, which shows that the value is stored as given and not reduced to a
    // flag. The fields, disableSax among them, keep 77 for the rest of the test.
    int set = 77, got = 0;
    EXPECT_EQ(xmlSetFeature(ctxt, c.name, &set), 0) << c.name;
    EXPECT_EQ(*c.field, 77) << c.name;
    EXPECT_EQ(xmlGetFeature(ctxt, c.name, &got), 0) << c.name;
    EXPECT_EQ(got, 77) << c.name;
  }

  // Puts the validation state out of order on purpose: turning validate on must install both
  // callbacks and bring nodeCapacity from 4 back to 0.
  ctxt->validCtxt.errorCallback = nullptr;
  ctxt->validCtxt.warningCallback = nullptr;
  ctxt->validCtxt.nodeCapacity = 4;
  ctxt->validate = 0;
  int on = 1;
  EXPECT_EQ(xmlSetFeature(ctxt, "validate", &on), 0);
  EXPECT_EQ(ctxt->validate, 1);
  EXPECT_EQ(ctxt->validCtxt.errorCallback, xmlParserValidityError);
  EXPECT_EQ(ctxt->validCtxt.warningCallback, xmlParserValidityWarning);
  EXPECT_EQ(ctxt->validCtxt.nodeCapacity, 0);

  // For a callback feature the untyped argument is the address of a function pointer, both for
  // reading and for writing, so the variable must have the matching callback type.
  commentSAXFunc got_comment = nullptr;
  EXPECT_EQ(xmlGetFeature(ctxt, "SAX function comment", &got_comment), 0);
  EXPECT_EQ(got_comment, ctxt->saxHandler->comment);
  charactersSAXFunc none = nullptr;
  EXPECT_EQ(xmlSetFeature(ctxt, "SAX function characters", &none), 0);
  EXPECT_EQ(ctxt->saxHandler->characters, nullptr);
  externalSubsetSAXFunc ext = nullptr;
  EXPECT_EQ(xmlGetFeature(ctxt, "SAX function externalSubset", &ext), 0);
  EXPECT_EQ(ext, xmlSAX2ExternalSubset);

  void *data = nullptr;
  EXPECT_EQ(xmlGetFeature(ctxt, "user data", &data), 0);
  EXPECT_EQ(data, ctxt->userData);
  xmlSAXHandlerPtr block = nullptr;
  EXPECT_EQ(xmlGetFeature(ctxt, "SAX block", &block), 0);
  EXPECT_EQ(block, ctxt->saxHandler);
  // With the handler table set to null there is no callback to read, so the same query that
  // succeeded above now answers -1.
  xmlSAXHandlerPtr no_block = nullptr;
  EXPECT_EQ(xmlSetFeature(ctxt, "SAX block", &no_block), 0);
  EXPECT_EQ(xmlGetFeature(ctxt, "SAX function comment", &got_comment), -1);
  // The saved table goes back in, so the context is freed with the handler it started with.
  ctxt->saxHandler = block;
  free_context(ctxt);
}

TEST(XLink, HooksAreStoredAndLinksClassified) {
  // The hooks belong to the process, so null is expected only while nothing has set them.
  EXPECT_EQ(xlinkGetDefaultHandler(), nullptr);
  EXPECT_EQ(xlinkGetDefaultDetect(), nullptr);
  // Only the address matters: it gives a distinct pointer to store and compare. Being static, it
  // stays valid after the test, when the hook still holds it.
  static int record;
  auto *handler = reinterpret_cast<xlinkHandlerPtr>(&record);
  xlinkSetDefaultHandler(handler);
  EXPECT_EQ(xlinkGetDefaultHandler(), handler);
  xlinkNodeDetectFunc detect = [](void *, xmlNodePtr) {};
  xlinkSetDefaultDetect(detect);
  EXPECT_EQ(xlinkGetDefaultDetect(), detect);

  xmlDocPtr doc = xmlNewDoc(X("1.0"));
  xmlNodePtr root = xmlNewDocNode(doc, nullptr, X("r"), nullptr);
  xmlDocSetRootElement(doc, root);
  xmlNsPtr xl = xmlNewNs(root, XLINK_NAMESPACE, X("xl"));
  xmlNsPtr other = xmlNewNs(root, X("urn:other"), X("o"));
  struct Case {
    xmlNsPtr ns;
    const char *type;
    xlinkType kind;
  };
  // Namespace and value must both fit: "simple" under urn:other is no link, and neither is
  // "locator" under the XLink namespace. The last row makes an element with no type attribute.
  const Case cases[] = {{xl, "simple", XLINK_TYPE_SIMPLE},
                        {xl, "extended", XLINK_TYPE_EXTENDED},
                        {xl, "locator", XLINK_TYPE_NONE},
                        {other, "simple", XLINK_TYPE_NONE},
                        {nullptr, nullptr, XLINK_TYPE_NONE}};
  for (const Case &c : cases) {
    // Each element hangs under the root that declares both namespaces, so freeing the document
    // releases them all.
    xmlNodePtr e = xmlNewChild(root, nullptr, X("e"), nullptr);
    if (c.type != nullptr) xmlSetNsProp(e, c.ns, X("type"), X(c.type));
    EXPECT_EQ(xlinkIsLink(nullptr, e), c.kind) << (c.type != nullptr ? c.type : "none");
  }
  EXPECT_EQ(xlinkIsLink(doc, nullptr), XLINK_TYPE_NONE);
  xmlFreeDoc(doc);
}

}  // namespace
