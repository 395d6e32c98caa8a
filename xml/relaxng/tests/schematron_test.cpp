// Schematron: schemas in both namespaces refused with the exact code and message, and documents
// judged with the counts, text lines and structured errors each option gives.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "quorle/parser.h"
#include "quorle/schematron.h"
#include "quorle/tree.h"

namespace {

// Builds small schemas as strings, compiles them through parse, runs them over small documents
// through validate, and compares what comes back with literal expectations. Errors reach the tests
// through one callback, collect, which appends to a Seen passed as its user data; parse installs
// it globally for the compile, while validate hooks it to a single validation context. Refusals
// are judged by a null schema plus a matching error. Judgements on documents are read from the
// returned count and then from either captured stderr or the recorded errors, depending on the
// structured flag.
const std::string kIso = "xmlns='http://purl.oclc.org/dsdl/schematron'";
const std::string kOld = "xmlns='http://www.ascc.net/xml/schematron'";

// The vectors grow in step, one entry in each per error, so index i describes the same error in
// all of them.
struct Seen {
  std::vector<int> codes;
  std::vector<std::string> messages;
  std::vector<std::string> str1;
  std::vector<int> lines;
  std::vector<std::string> str2;
};

// Everything is copied out of the error, so the records outlive the callback. Null strings become
// empty ones, because a std::string must not be built from a null pointer; a test therefore cannot
// tell a null field from an empty one.
void collect(void *data, xmlErrorPtr e) {
  auto *seen = static_cast<Seen *>(data);
  // Domain and code are packed into one number, so a single comparison checks both. This stays
  // unambiguous while codes are below 10000: code 4001 in domain d is stored as d * 10000 + 4001.
  seen->codes.push_back(e->domain * 10000 + e->code);
  seen->messages.push_back(e->message != nullptr ? e->message : "");
  seen->str1.push_back(e->str1 != nullptr ? e->str1 : "");
  seen->lines.push_back(e->line);
  seen->str2.push_back(e->str2 != nullptr ? e->str2 : "");
}

// Returns null when the schema is refused; otherwise the caller owns the result and must free it.
// The parser context is already gone by then, so the schema has to stand on its own.
xmlSchematronPtr parse(const std::string &text, Seen *seen) {
  xmlSetStructuredErrorFunc(seen, collect);
  xmlSchematronParserCtxtPtr ctxt = xmlSchematronNewMemParserCtxt(text.data(), static_cast<int>(text.size()));
  xmlSchematronPtr schema = xmlSchematronParse(ctxt);
  xmlSchematronFreeParserCtxt(ctxt);
  // The handler is global and holds a pointer to the caller's Seen, so it is removed before that
  // object can go out of scope.
  xmlSetStructuredErrorFunc(nullptr, nullptr);
  return schema;
}

TEST(Schematron, FaultySchemasAreRefused) {
  struct Row {
    std::string schema;
    std::string message;
  };
  // A complete rule for the rows whose fault lies elsewhere, so that the ns, phase or let element
  // is the only thing wrong with them.
  const std::string rule = "<rule context='a'><assert test='b'>x</assert></rule>";
  const std::vector<Row> rows = {
      {"<schema " + kIso + "/>", "The schematron document 'in_memory_buffer' has no pattern"},
      {"<other " + kIso + "/>", "The XML document 'in_memory_buffer' is not a XML schematron document"},
      {"<schema " + kIso + "><ns prefix='p'/><pattern>" + rule + "</pattern></schema>", "ns element has no uri\n"},
      {"<schema " + kIso + "><ns uri='urn:p'/><pattern>" + rule + "</pattern></schema>", "ns element has no prefix\n"},
      {"<schema " + kIso + "><phase/><pattern>" + rule + "</pattern></schema>",
       "Expecting a pattern element instead of phase"},
      {"<schema " + kIso + "><pattern><let/>" + rule + "</pattern></schema>",
       "Expecting a rule element instead of let\n"},
      {"<schema " + kIso + "><pattern/></schema>", "Pattern has no rule element\n"},
      {"<schema " + kIso + "><pattern><rule><assert test='b'/></rule></pattern></schema>",
       "rule has no context attribute\n"},
      {"<schema " + kIso + "><pattern><rule context=''><assert test='b'/></rule></pattern></schema>",
       "rule has an empty context attribute\n"},
      {"<schema " + kIso + "><pattern><rule context='a'/></pattern></schema>",
       "rule has no assert nor report element\n"},
      // A report without test is named an assert, as the message has always read.
      {"<schema " + kIso + "><pattern><rule context='a'><report>x</report></rule></pattern></schema>",
       "assert has no test attribute\n"},
      {"<schema " + kIso + "><pattern><rule context='a'><assert test=''/></rule></pattern></schema>",
       "assert has an empty test attribute\n"},
      {"<schema " + kIso + "><pattern><rule context='a'><assert test='b['/></rule></pattern></schema>",
       "Failed to compile test expression b[\n"},
      {"<schema " + kIso + "><pattern><rule context='a'><assert test='count('/></rule></pattern></schema>",
       "Failed to compile test expression count(\n"},
      {"<schema " + kIso + "><pattern><rule context='a'><report test='1 + $nope'/></rule></pattern></schema>",
       "Undefined variable in test expression 1 + $nope\n"},
      {"<schema " + kIso + "><pattern><rule context='a'><assert test='b[$v]'/></rule></pattern></schema>",
       "Undefined variable in test expression b[$v]\n"},
      {"<schema " + kIso + "><pattern><rule context='a[['><assert test='b'/></rule></pattern></schema>",
       "Failed to compile context expression a[[\n"},
  };
  for (const Row &row : rows) {
    Seen seen;
    xmlSchematronPtr schema = parse(row.schema, &seen);
    EXPECT_EQ(schema, nullptr) << row.schema;
    // Reached with null when the row passes. The expectation above does not stop the test, so a
    // schema accepted by mistake is still released here.
    xmlSchematronFree(schema);
    bool found = false;
    // The wanted message may stand anywhere among the errors, since one fault can raise several.
    // The comparison is exact, so a trailing newline matters: some rows have one and some do not.
    // The code is checked only on the entry that matches.
    for (size_t i = 0; i < seen.codes.size(); i++)
      if (seen.messages[i] == row.message) {
        found = true;
        EXPECT_EQ(seen.codes[i], XML_FROM_SCHEMASP * 10000 + XML_SCHEMAP_NOROOT) << row.schema;
      }
    EXPECT_TRUE(found) << row.schema << " gave " << (seen.messages.empty() ? "nothing" : seen.messages[0]);
  }
  Seen seen;
  // Text that is not well-formed XML fails before any Schematron rule can apply. Only the last
  // error is compared, so whatever was recorded ahead of it does not matter.
  EXPECT_EQ(parse("<schema", &seen), nullptr);
  // Stops the test here if nothing was recorded, because back() on an empty vector is undefined.
  ASSERT_FALSE(seen.codes.empty());
  EXPECT_EQ(seen.codes.back(), XML_FROM_SCHEMASP * 10000 + 1766);
}

// Two patterns: one named, one with neither id nor name; a report and an assert with a name.
const std::string kSchema = "<schema " + kIso +
                            "><title>T</title><ns prefix='p' uri='urn:p'/>"
                            "<pattern id='first'><rule context='a'><assert test='b'>a needs b\n    </assert>"
                            "<report test='c'>c in <name/>\n  </report></rule></pattern>"
                            "<pattern><rule context='p:x'><assert test='@n'>no n on <name path='.'/></assert>"
                            "</rule></pattern></schema>";
const char kInstance[] = "<r xmlns:p='urn:p'>\n<a><c/></a>\n<a><b/></a>\n<p:x/>\n</r>";

struct Outcome {
  int count;
  std::string text;
  Seen seen;
};

// Compiles, validates and frees everything in one call, so each Outcome comes from a fresh schema,
// document and context. With structured false, seen stays empty.
Outcome validate(const std::string &schemaText, const char *instance, int options, bool structured) {
  Seen parsed;
  xmlSchematronPtr schema = parse(schemaText, &parsed);
  // A fatal ASSERT needs a function returning void, so this one only records the failure, with the
  // first parse message as the explanation.
  EXPECT_NE(schema, nullptr) << (parsed.messages.empty() ? "" : parsed.messages[0]);
  xmlDocPtr doc = xmlReadMemory(instance, static_cast<int>(strlen(instance)), nullptr, nullptr, 0);
  xmlSchematronValidCtxtPtr v = xmlSchematronNewValidCtxt(schema, options);
  Outcome run;
  // The context keeps the address of run.seen, so it must be freed before run leaves the function,
  // as it is below.
  if (structured) xmlSchematronSetValidStructuredErrors(v, collect, &run.seen);
  // Capture starts only now, so nothing written while parsing the schema or the document can end
  // up in text.
  testing::internal::CaptureStderr();
  run.count = xmlSchematronValidateDoc(v, doc);
  run.text = testing::internal::GetCapturedStderr();
  xmlSchematronFreeValidCtxt(v);
  xmlFreeDoc(doc);
  xmlSchematronFree(schema);
  return run;
}

TEST(Schematron, OptionsDecideWhatIsShown) {
  // The newline and indentation ending the schema's message shrink to a single space, hence the
  // blank before the newline. The path has [1] because r holds two a elements.
  const std::string assertLine = "/r/a[1] line 2: a needs b \n";
  // A name element without a path gives the name of the node being judged, here a.
  const std::string reportLine = "/r/a[1] line 2: c in a \n";
  // The name comes out with its prefix, and p:x has no position because it is the only one of its
  // kind.
  const std::string prefixedLine = "/r/p:x line 4: no n on p:x\n";
  struct Row {
    int options;
    std::string text;
  };
  const Row rows[] = {
      // One pass over every rule, no headings.
      {0, assertLine + reportLine + prefixedLine},
      // Quiet: fired reports are only counted.
      {XML_SCHEMATRON_OUT_QUIET, assertLine + prefixedLine},
      // Pattern by pattern; the unnamed pattern runs without a heading.
      {2, "Pattern: first\n" + assertLine + reportLine + prefixedLine},
  };
  for (const Row &row : rows) {
    Outcome run = validate(kSchema, kInstance, row.options, false);
    // The count is the same for every option: a quiet run leaves out the report's line but still
    // counts it.
    EXPECT_EQ(run.count, 3) << row.options;
    EXPECT_EQ(run.text, row.text) << row.options;
  }
  // The same three findings now go to the callback and stderr stays empty. A failed assert carries
  // code 4000 and a fired report 4001, str1 holds the pattern's id, and each message equals the
  // line that would have been printed.
  Outcome run = validate(kSchema, kInstance, XML_SCHEMATRON_OUT_ERROR, true);
  EXPECT_EQ(run.count, 3);
  EXPECT_EQ(run.text, "");
  const int v = XML_FROM_SCHEMATRONV * 10000;
  EXPECT_EQ(run.seen.codes, (std::vector<int>{v + 4000, v + 4001, v + 4000}));
  EXPECT_EQ(run.seen.messages, (std::vector<std::string>{assertLine, reportLine, prefixedLine}));
  EXPECT_EQ(run.seen.str1, (std::vector<std::string>{"first", "first", ""}));
  EXPECT_EQ(run.seen.lines, (std::vector<int>{2, 2, 4}));
}

TEST(Schematron, ReportedPathsGiveEachNodesPlace) {
  // Steps count their like siblings: by name and prefix, every element for one in a default
  // namespace, and no position for a name met once. Two asserts on a rule and two patterns ask for
  // each path again, and the second pattern's walk starts over from the root.
  const std::string schema = "<schema " + kIso +
                             "><pattern id='one'><rule context='*'><assert test='false()'>x</assert>"
                             "<assert test='0'>y</assert></rule></pattern><pattern id='two'><rule context='*'>"
                             "<assert test='false()'>z</assert></rule></pattern></schema>";
  const char instance[] =
      "<r xmlns:p='urn:p'><a/>t<b/><!--k--><a/><p:a/><c xmlns='urn:d'><a/><x/></c><p:a/><?pi?><d/></r>";
  const std::vector<std::string> paths = {"/r",      "/r/a[1]",      "/r/b",         "/r/a[2]",   "/r/p:a[1]",
                                          "/r/*[5]", "/r/*[5]/*[1]", "/r/*[5]/*[2]", "/r/p:a[2]", "/r/d"};
  std::vector<std::string> expected;
  // The two asserts of the first pattern give each path twice in a row, 20 entries for 10
  // elements. The second pattern then adds each path once in document order, making 30.
  for (const std::string &path : paths) expected.insert(expected.end(), {path, path});
  expected.insert(expected.end(), paths.begin(), paths.end());
  // The second round must give the same paths, so nothing left over from the first may affect it.
  for (int run = 0; run < 2; run++) {
    Outcome outcome = validate(schema, instance, XML_SCHEMATRON_OUT_ERROR, true);
    EXPECT_EQ(outcome.count, 30);
    EXPECT_EQ(outcome.seen.str2, expected);
  }
}

// Here the pattern has a name instead of an id, and the assert has no text, so a stock message is
// printed. Only the first a lacks b. It is still a[1], because positions count siblings and not
// failures.
TEST(Schematron, TheOlderNamespaceIsAccepted) {
  const std::string schema = "<schema " + kOld + "><pattern name='n'><rule context='a'><assert test='b'/></rule>" +
                             "</pattern></schema>";
  Outcome run = validate(schema, "<r><a/><a><b/></a></r>", 0, false);
  EXPECT_EQ(run.count, 1);
  EXPECT_EQ(run.text, "/r/a[1] line 1: node failed assert\n");
}

TEST(Schematron, MissingPiecesAreRefused) {
  EXPECT_EQ(xmlSchematronNewMemParserCtxt(nullptr, 3), nullptr);
  EXPECT_EQ(xmlSchematronNewMemParserCtxt("<a/>", 0), nullptr);
  EXPECT_EQ(xmlSchematronNewParserCtxt(nullptr), nullptr);
  EXPECT_EQ(xmlSchematronNewDocParserCtxt(nullptr), nullptr);
  EXPECT_EQ(xmlSchematronParse(nullptr), nullptr);
  EXPECT_EQ(xmlSchematronValidateDoc(nullptr, nullptr), -1);
  Seen seen;
  xmlSchematronPtr schema = parse(kSchema, &seen);
  // Fatal, because the steps below need a real schema to build a context.
  ASSERT_NE(schema, nullptr);
  xmlSchematronValidCtxtPtr v = xmlSchematronNewValidCtxt(schema, 0);
  EXPECT_EQ(xmlSchematronValidateDoc(v, nullptr), -1);
  // A document with no root element is told apart from a null one: it counts as one failure
  // instead of returning -1. The same context is used again after the refused call.
  xmlDocPtr empty = xmlNewDoc(reinterpret_cast<const xmlChar *>("1.0"));
  // Captured and thrown away, to keep any message out of the test output.
  testing::internal::CaptureStderr();
  EXPECT_EQ(xmlSchematronValidateDoc(v, empty), 1);
  testing::internal::GetCapturedStderr();
  xmlFreeDoc(empty);
  xmlSchematronFreeValidCtxt(v);
  xmlSchematronFree(schema);
}

// A caller's schema document stays the caller's.
TEST(Schematron, ACallersDocumentIsKept) {
  xmlDocPtr doc = xmlReadMemory(kSchema.data(), static_cast<int>(kSchema.size()), nullptr, nullptr, 0);
  xmlSchematronParserCtxtPtr ctxt = xmlSchematronNewDocParserCtxt(doc);
  xmlSchematronPtr schema = xmlSchematronParse(ctxt);
  xmlSchematronFreeParserCtxt(ctxt);
  ASSERT_NE(schema, nullptr);
  xmlSchematronFree(schema);
  // The schema and its parser context are both gone by now. Had either freed the document, this
  // read and the xmlFreeDoc after it would touch released memory.
  EXPECT_NE(xmlDocGetRootElement(doc), nullptr);
  xmlFreeDoc(doc);
}

}  // namespace
