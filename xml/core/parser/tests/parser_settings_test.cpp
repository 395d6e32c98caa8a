// Process settings and small services of the parser as older programs use them: the blank, entity, line
// and pedantic defaults, the feature list, the version check, clearing a context and its last error,
// the old-style message callbacks, reading more input by hand, DTDs from a buffer and names in strings.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "quorle/dict.h"
#include "quorle/dtd_parser.h"
#include "quorle/errors.h"
#include "quorle/globals.h"
#include "quorle/io.h"
#include "quorle/memory.h"
#include "quorle/parser.h"
#include "quorle/tree.h"
#include "quorle/valid.h"

namespace {

// Drives the parser through its public C calls and compares return values, trees and captured
// messages with fixed expectations. The default setters hand back the value they replace, so the
// tests use one call both to check the old setting and to install the new one, and then put the
// starting value back for whatever runs later in the process. Messages are caught by a scoped
// logger on the generic channel or by captureless callbacks that write to file-level variables.
// Handlers and defaults are process state here, so a test that leaves one changed would alter the
// next.
const xmlChar *X(const char *s) { return reinterpret_cast<const xmlChar *>(s); }
std::string S(const xmlChar *s) { return s != nullptr ? reinterpret_cast<const char *>(s) : "(null)"; }

// Collects what goes to the generic error channel while it lives.
struct generic_log {
  std::string text;
  // Static and variadic to fit the C callback type; the object comes back through the context
  // pointer given at registration. Text is appended, so several calls build up one string, and a
  // single message is cut at 2047 characters by the buffer.
  static void add(void *self, const char *format, ...) {
    char buf[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    static_cast<generic_log *>(self)->text += buf;
  }
  // Registers this object's address, so the log must stay in its scope and must not be copied. Two
  // logs cannot nest: the inner destructor resets the channel for the outer one too.
  generic_log() { xmlSetGenericErrorFunc(this, add); }
  ~generic_log() { xmlSetGenericErrorFunc(nullptr, nullptr); }
};

// Counts direct children of every node type, so blank text nodes show up in the number.
int children(xmlNodePtr n) {
  int count = 0;
  for (xmlNodePtr c = n->children; c != nullptr; c = c->next) count++;
  return count;
}

}  // namespace

TEST(ParserDefaults, BlanksEntitiesLinesAndPedantry) {
  const char blanks[] = "<a> <b/> </a>";
  // The returned 1 is the setting before the call; blanks are dropped from here on.
  EXPECT_EQ(1, xmlKeepBlanksDefault(0));
  xmlDocPtr doc = xmlReadMemory(blanks, sizeof blanks - 1, nullptr, nullptr, 0);
  // Only <b/> is left, because the blanks on both sides of it were not made into nodes.
  EXPECT_EQ(1, children(xmlDocGetRootElement(doc)));
  xmlFreeDoc(doc);
  // Checks that 0 was in force and restores 1 in the same call.
  EXPECT_EQ(0, xmlKeepBlanksDefault(1));
  doc = xmlReadMemory(blanks, sizeof blanks - 1, nullptr, nullptr, 0);
  // Blank text, <b/>, blank text: three nodes from the same input.
  EXPECT_EQ(3, children(xmlDocGetRootElement(doc)));
  xmlFreeDoc(doc);

  // The older entry points take the entity default; the read calls take their options instead.
  const char entity[] = "<!DOCTYPE a [<!ENTITY e 'replaced'>]><a>&e;</a>";
  EXPECT_EQ(0, xmlSubstituteEntitiesDefault(1));
  doc = xmlParseMemory(entity, sizeof entity - 1);
  xmlNodePtr root = xmlDocGetRootElement(doc);
  // The next lines dereference the first child, so a null here must end the test.
  ASSERT_NE(nullptr, root->children);
  EXPECT_EQ(XML_TEXT_NODE, root->children->type);
  EXPECT_EQ("replaced", S(root->children->content));
  xmlFreeDoc(doc);
  EXPECT_EQ(1, xmlSubstituteEntitiesDefault(0));
  doc = xmlParseMemory(entity, sizeof entity - 1);
  // Without substitution the reference stays in the tree as a node of its own instead of the text
  // "replaced".
  EXPECT_EQ(XML_ENTITY_REF_NODE, xmlDocGetRootElement(doc)->children->type);
  xmlFreeDoc(doc);

  const char lines[] = "<a>\n\n<b/></a>";
  EXPECT_EQ(0, xmlLineNumbersDefault(1));
  doc = xmlReadMemory(lines, sizeof lines - 1, nullptr, nullptr, 0);
  EXPECT_EQ(3, xmlGetLineNo(xmlFirstElementChild(xmlDocGetRootElement(doc))));
  xmlFreeDoc(doc);
  EXPECT_EQ(1, xmlLineNumbersDefault(0));

  EXPECT_EQ(0, xmlPedanticParserDefault(1));
  // A context takes the pedantic default when it is created, so the default has to be set before
  // this call.
  xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
  EXPECT_EQ(1, ctxt->pedantic);
  xmlFreeParserCtxt(ctxt);
  EXPECT_EQ(1, xmlPedanticParserDefault(0));
}

TEST(ParserDefaults, TheFeatureListAndTheVersionCheck) {
  for (int feature = 0; feature <= 33; feature++) {
    // Features 1 to 31 are expected except 27, 29 and 30; 0, 32 and 33 probe just outside the
    // range and must answer 0.
    const int want = feature >= 1 && feature <= 31 && feature != 27 && feature != 29 && feature != 30;
    EXPECT_EQ(want, xmlHasFeature(feature)) << feature;
  }
  {
    // The inner scope ends the log, and with it the redirected channel, before the test returns.
    generic_log log;
    // Neither the library's own number nor an older one of the same major version gives a message.
    xmlCheckVersion(20703);
    xmlCheckVersion(20000);
    EXPECT_EQ("", log.text);
    // The message shows the number divided by 100: 20800 gives 208, against 207 for the library. A
    // newer minor version is only a warning.
    xmlCheckVersion(20800);
    EXPECT_EQ("Warning: program compiled against quorle 208 using older 207\n", log.text);
    // Emptied so that the next comparison sees the fatal message alone.
    log.text.clear();
    // A different major version is also printed to stderr, so that is captured around the call.
    // The log is compared exactly, the stderr text only searched.
    testing::internal::CaptureStderr();
    xmlCheckVersion(10000);
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ("Fatal: program compiled against quorle 1 using quorle 2\n", log.text);
    EXPECT_NE(std::string::npos, printed.find("Fatal: program compiled against quorle 1 using quorle 2"));
  }
}

TEST(ParserContexts, ClearingAContextAndItsLastError) {
  // A handler that does nothing keeps the deliberate error off the console; the error is still
  // stored in the context, which is what gets checked.
  xmlSetStructuredErrorFunc(nullptr, [](void *, xmlErrorPtr) {});
  xmlParserCtxtPtr ctxt = xmlCreateDocParserCtxt(X("<a><b></a>"));
  EXPECT_NE(0, xmlParseDocument(ctxt));
  EXPECT_NE(0, ctxt->lastError.code);
  xmlCtxtResetLastError(ctxt);
  EXPECT_EQ(0, ctxt->lastError.code);
  // The tree is freed by hand and the pointer set to null, so that clearing and reusing the
  // context cannot reach freed memory.
  xmlFreeDoc(ctxt->document);
  ctxt->document = nullptr;
  // Clearing must drop the inputs and set wellFormed back to 1 after the failed parse; the parse
  // of <c/> below then proves the same context can be used again.
  xmlClearParserCtxt(ctxt);
  EXPECT_EQ(0, ctxt->inputCount);
  EXPECT_EQ(1, ctxt->wellFormed);
  xmlSetupParserForBuffer(ctxt, X("<c/>"), nullptr);
  EXPECT_EQ(0, xmlParseDocument(ctxt));
  xmlFreeDoc(ctxt->document);
  xmlFreeParserCtxt(ctxt);
  // A null context must be tolerated; there is nothing to expect beyond the call returning.
  xmlCtxtResetLastError(nullptr);
  xmlSetStructuredErrorFunc(nullptr, nullptr);
}

TEST(OldStyleMessages, FileInformationKindAndContextLines) {
  xmlParserCtxtPtr ctxt = xmlCreateMemoryParserCtxt("<doc>text</doc>", 15);
  // Gives the memory input a file name, which the messages print before the line number.
  ctxt->input->filename = reinterpret_cast<char *>(xmlStrdup(X("old.xml")));
  struct message_case {
    void (*report)(void *, const char *, ...);
    const char *kind;
  };
  const message_case cases[] = {{xmlParserWarning, "warning: "},
                                {xmlParserValidityError, "validity error: "},
                                {xmlParserValidityWarning, "validity warning: "}};
  for (const auto &c : cases) {
    generic_log log;
    c.report(ctxt, "%s %d\n", "number", 7);
    EXPECT_EQ(std::string("old.xml:1: ") + c.kind + "number 7\n<doc>text</doc>\n^\n", log.text) << c.kind;
  }
  xmlFreeParserCtxt(ctxt);
}

TEST(ParserServices, InputReadDtdFromABufferAndNamesInStrings) {
  // A memory input has nothing more to read; a caller's source does.
  xmlParserCtxtPtr ctxt = xmlCreateMemoryParserCtxt("<a/>", 4);
  // Accepts 0 as well as a negative answer: both mean that no bytes were added.
  EXPECT_LE(xmlParserInputRead(ctxt->input, 100), 0);
  xmlFreeParserCtxt(ctxt);

  const char dtd[] = "<!ELEMENT a (b*)>\n<!ELEMENT b (#PCDATA)>\n<!ATTLIST b id ID #REQUIRED>";
  // The buffer is handed over to xmlIOParseDTD; the test itself frees only the resulting DTD.
  xmlParserInputBufferPtr buf = xmlParserInputBufferCreateMem(dtd, sizeof dtd - 1, CHAR_ENC_NONE);
  xmlDtdPtr parsed = xmlIOParseDTD(nullptr, buf, CHAR_ENC_NONE);
  ASSERT_NE(nullptr, parsed);
  EXPECT_NE(nullptr, xmlGetDtdElementDesc(parsed, X("a")));
  EXPECT_NE(nullptr, xmlGetDtdAttrDesc(parsed, X("b"), X("id")));
  xmlFreeDtd(parsed);
  EXPECT_EQ(nullptr, xmlIOParseDTD(nullptr, nullptr, CHAR_ENC_NONE));

  ctxt = xmlNewParserCtxt();
  const xmlChar *text = X("first-name rest");
  const xmlChar *at = text;
  // The cursor is passed by address and moves past the name. The hyphen belongs to the name and
  // the space ends it, leaving " rest". The name is a separate string that the caller frees.
  xmlChar *name = xmlParseStringName(ctxt, &at);
  EXPECT_EQ("first-name", S(name));
  EXPECT_EQ(" rest", S(at));
  xmlFree(name);
  at = X("1st");
  EXPECT_EQ(nullptr, xmlParseStringName(ctxt, &at));  // a digit cannot start a name
  xmlFreeParserCtxt(ctxt);

  // Small services that only report or do nothing.
  xmlMemoryDump();
  // Relative paths stay as they are; a doubled leading slash is reduced.
  xmlChar *path = xmlNormalizeWindowsPath(X("a b.xml"));
  // The space is not escaped.
  EXPECT_EQ("a b.xml", S(path));
  xmlFree(path);
  path = xmlNormalizeWindowsPath(X("//server/share/x.xml"));
  EXPECT_EQ("/server/share/x.xml", S(path));
  xmlFree(path);
}

namespace {

// The callbacks below are captureless lambdas turned into C function pointers, so they can pass
// results only through variables like these. The loop resets both before each case.
std::string ended;
int mismatches;

}  // namespace

TEST(ParserServices, AVersion1EndTagClosesTheOpenName) {
  struct end_case {
    const char *text;
    const char *open;
    int errors;  // 0: matched
  };
  // The first two close the open name, with and without blanks before the bracket. The third
  // closes another name, and the last is no end tag at all.
  const end_case cases[] = {{"</a>", "a", 0}, {"</a  >", "a", 0}, {"</b>", "a", 1}, {"<a>", "a", 1}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    xmlParserCtxtPtr ctxt = xmlCreateMemoryParserCtxt(c.text, static_cast<int>(std::strlen(c.text)));
    ctxt->saxHandler->endElement = [](void *, const xmlChar *name) { ended = S(name); };
    // With no structured handler in the context's own table, errors go to the one installed two
    // lines down, which counts them.
    ctxt->saxHandler->serror = nullptr;
    ctxt->saxHandler->initialized = 1;
    xmlSetStructuredErrorFunc(nullptr, [](void *, xmlErrorPtr) { mismatches++; });
    ended.clear();
    mismatches = 0;
    // The name is held by the context's dictionary, so it lives as long as the context and is not
    // freed here.
    const xmlChar *name = xmlDictLookup(ctxt->dict, X(c.open), -1);
    // Stands in for a parsed start tag: one entry on the name stack and one on the space stack,
    // for the end tag to remove.
    namePush(ctxt, name);
    spacePush(ctxt, -1);
    const int names = ctxt->nameCount;
    xmlParseEndTag(ctxt);
    xmlSetStructuredErrorFunc(nullptr, nullptr);
    // Reduced to 0 or 1, because the table says whether an error occurs, not how many.
    EXPECT_EQ(c.errors, mismatches > 0 ? 1 : 0);
    if (std::strncmp(c.text, "</", 2) == 0) {
      // A mismatch is a fatal error, after which no callback runs; the open name is closed either way.
      EXPECT_EQ(c.errors == 0 ? c.open : "", ended);
      EXPECT_EQ(names - 1, ctxt->nameCount);
    } else {
      // Text that does not begin with "</" closes nothing: no callback runs and the name stack
      // keeps its depth.
      EXPECT_EQ("", ended);
      EXPECT_EQ(names, ctxt->nameCount);
    }
    xmlFreeParserCtxt(ctxt);
  }
}
