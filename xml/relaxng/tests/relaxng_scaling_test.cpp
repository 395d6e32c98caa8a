// RELAX NG validation grows with its input: generated grammars and instances at sizes doubling, and
// DocBook articles carrying more and more of DocBook's optional common attributes, validate with
// memory and allocations that grow no faster than the input, counted through the XML allocator;
// attributes found by name and interleaves ended early keep the verdicts the patterns call for.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "quorle/memory.h"
#include "quorle/parser.h"
#include "quorle/relaxng.h"
#include "quorle/tree.h"

namespace {

// Every block of the XML allocator is counted, with the bytes live and their peak.
struct Counts {
  uint64_t calls = 0;
  uint64_t bytes = 0;  // all ever allocated
  int64_t live = 0;
  int64_t peak = 0;
};
Counts g_counts;

void note(void *p) {
  if (p == nullptr) return;
  g_counts.calls++;
  g_counts.bytes += malloc_usable_size(p);
  g_counts.live += static_cast<int64_t>(malloc_usable_size(p));
  if (g_counts.live > g_counts.peak) g_counts.peak = g_counts.live;
}
void *countingMalloc(size_t n) {
  void *p = malloc(n);
  note(p);
  return p;
}
void *countingRealloc(void *p, size_t n) {
  int64_t before = p != nullptr ? static_cast<int64_t>(malloc_usable_size(p)) : 0;
  void *q = realloc(p, n);
  if (q != nullptr) {
    g_counts.live -= before;
    note(q);
  }
  return q;
}
void countingFree(void *p) {
  if (p != nullptr) g_counts.live -= static_cast<int64_t>(malloc_usable_size(p));
  free(p);
}
char *countingStrdup(const char *s) {
  char *p = strdup(s);
  note(p);
  return p;
}

// Installed before the library allocates anything.
const bool g_installed = [] {
  xmlGcMemSetup(countingFree, countingMalloc, countingMalloc, countingRealloc, countingStrdup);
  return true;
}();

void ignore(void *, xmlErrorPtr) {}

struct Work {
  uint64_t calls;
  int64_t peak;  // bytes above what was live when validation began
  uint64_t bytes;  // allocated in all
};

xmlRelaxNGPtr load(const std::string &grammar) {
  xmlRelaxNGParserCtxtPtr ctxt = xmlRelaxNGNewMemParserCtxt(grammar.data(), static_cast<int>(grammar.size()));
  xmlRelaxNGSetParserStructuredErrors(ctxt, ignore, nullptr);
  xmlRelaxNGPtr schema = xmlRelaxNGParse(ctxt);
  xmlRelaxNGFreeParserCtxt(ctxt);
  return schema;
}

xmlRelaxNGPtr loadFile(const std::string &path) {
  xmlRelaxNGParserCtxtPtr ctxt = xmlRelaxNGNewParserCtxt(path.c_str());
  xmlRelaxNGSetParserStructuredErrors(ctxt, ignore, nullptr);
  xmlRelaxNGPtr schema = xmlRelaxNGParse(ctxt);
  xmlRelaxNGFreeParserCtxt(ctxt);
  return schema;
}

// Validates the instance on a fresh context; the verdict goes to `verdict`.
Work validate(xmlRelaxNGPtr schema, const std::string &instance, int *verdict) {
  xmlDocPtr doc = xmlReadMemory(instance.data(), static_cast<int>(instance.size()), nullptr, nullptr, 0);
  EXPECT_NE(doc, nullptr);
  if (doc == nullptr) return {0, 0, 0};
  const Counts start = g_counts;
  g_counts.peak = g_counts.live;
  xmlRelaxNGValidCtxtPtr v = xmlRelaxNGNewValidCtxt(schema);
  xmlRelaxNGSetValidStructuredErrors(v, ignore, nullptr);
  *verdict = xmlRelaxNGValidateDoc(v, doc);
  xmlRelaxNGFreeValidCtxt(v);
  Work work{g_counts.calls - start.calls, g_counts.peak - start.live, g_counts.bytes - start.bytes};
  xmlFreeDoc(doc);
  return work;
}

// A generated case at a size: its grammar and a valid instance.
struct Scaled {
  const char *name;
  std::string (*grammar)(int n);
  std::string (*instance)(int n);
  int base;  // the smallest size; the others double it three times
};

const std::string kNs = "xmlns='http://relaxng.org/ns/structure/1.0'";

std::string attributeNames(int n) {
  std::string text;
  for (int i = 0; i < n; i++) text += " a" + std::to_string(i) + "='v'";
  return text;
}

// An element `e` of any number of a choice of `n` elements a0..a(n-1) and `extra`.
std::string manyElements(int n, const std::string &extra) {
  std::string g = "<element name='e' " + kNs + "><zeroOrMore><choice>" + extra;
  for (int i = 0; i < n; i++) g += "<element name='a" + std::to_string(i) + "'><empty/></element>";
  return g + "</choice></zeroOrMore></element>";
}

// Each of a0..a(n-1) once, in an order that jumps about.
std::string shuffledChildren(int n) {
  std::string text = "<e>";
  for (int i = 0; i < n; i++) text += "<a" + std::to_string((static_cast<int64_t>(i) * 7919) % n) + "/>";
  return text + "</e>";
}

const Scaled kScaled[] = {
    {"optional attributes all present",
     [](int n) {
       std::string g = "<element name='e' " + kNs + ">";
       for (int i = 0; i < n; i++) g += "<optional><attribute name='a" + std::to_string(i) + "'/></optional>";
       return g + "<empty/></element>";
     },
     [](int n) { return "<e" + attributeNames(n) + "/>"; }, 3},
    {"an interleave of optional attributes all present",
     [](int n) {
       std::string g = "<element name='e' " + kNs + "><interleave>";
       for (int i = 0; i < n; i++) g += "<optional><attribute name='a" + std::to_string(i) + "'/></optional>";
       return g + "</interleave></element>";
     },
     [](int n) { return "<e" + attributeNames(n) + "/>"; }, 3},
    {"any attribute repeated",
     [](int) {
       return "<element name='e' " + kNs + "><zeroOrMore><attribute><anyName/></attribute></zeroOrMore></element>";
     },
     [](int n) { return "<e" + attributeNames(n) + "/>"; }, 250},
    {"a choice of names repeated",
     [](int n) {
       std::string g = "<element name='e' " + kNs + "><oneOrMore><attribute><choice>";
       for (int i = 0; i < n; i++) g += "<name>a" + std::to_string(i) + "</name>";
       return g + "</choice></attribute></oneOrMore></element>";
     },
     [](int n) { return "<e" + attributeNames(n) + "/>"; }, 250},
    {"a list of tokens",
     [](int) {
       return "<element name='e' " + kNs +
              " datatypeLibrary='http://www.w3.org/2001/XMLSchema-datatypes'><list><oneOrMore><data "
              "type='token'/></oneOrMore></list></element>";
     },
     [](int n) {
       std::string text = "<e>";
       for (int i = 0; i < n; i++) text += "t" + std::to_string(i % 10) + " ";
       return text + "</e>";
     },
     2500},
    {"a list of pairs of tokens with a choice of ends",
     [](int) {
       return "<element name='e' " + kNs +
              "><list><oneOrMore><choice><value>x</value><group><value>y</value><value>z</value></group></choice>"
              "</oneOrMore><optional><value>end</value></optional></list></element>";
     },
     [](int n) {
       std::string text = "<e>";
       for (int i = 0; i < n; i++) text += i % 3 == 0 ? "x " : "y z ";
       return text + "end</e>";
     },
     1000},
    {"a choice of elements and empty, repeated over its children shuffled",
     [](int n) { return manyElements(n, "<empty/>"); }, shuffledChildren, 500},
    {"a choice of elements and an attribute, repeated over its children shuffled",
     [](int n) { return manyElements(n, "<attribute name='x'/>"); }, shuffledChildren, 500},
    {"repetitions in a row over ten children each",
     [](int n) {
       std::string g = "<element name='e' " + kNs + ">";
       for (int i = 0; i < n; i++) g += "<zeroOrMore><element name='a'><empty/></element></zeroOrMore>";
       return g + "</element>";
     },
     [](int n) {
       std::string text = "<e>";
       for (int i = 0; i < 10 * n; i++) text += "<a/>";
       return text + "</e>";
     },
     5},
};

// Each doubling of the input at most doubles the work, within a margin for what every run costs.
void expectLinear(const char *name, const std::vector<int> &sizes, const std::vector<Work> &work) {
  for (size_t i = 1; i < work.size(); i++) {
    const double grown = static_cast<double>(sizes[i]) / sizes[0];
    EXPECT_LE(static_cast<double>(work[i].calls), grown * 1.5 * static_cast<double>(work[0].calls) + 64)
        << name << ": allocations at size " << sizes[i] << " against " << sizes[0];
    EXPECT_LE(static_cast<double>(work[i].peak), grown * 1.5 * static_cast<double>(work[0].peak) + 4096)
        << name << ": peak bytes at size " << sizes[i] << " against " << sizes[0];
    EXPECT_LE(static_cast<double>(work[i].bytes), grown * 1.5 * static_cast<double>(work[0].bytes) + 4096)
        << name << ": bytes allocated at size " << sizes[i] << " against " << sizes[0];
  }
}

TEST(RelaxNGScaling, GeneratedInputsValidateInLinearWork) {
  for (const Scaled &c : kScaled) {
    std::vector<int> sizes;
    std::vector<Work> work;
    for (int n = c.base; n <= 8 * c.base; n *= 2) {
      xmlRelaxNGPtr schema = load(c.grammar(n));
      ASSERT_NE(schema, nullptr) << c.name << " at " << n;
      int verdict = -1;
      sizes.push_back(n);
      work.push_back(validate(schema, c.instance(n), &verdict));
      EXPECT_EQ(verdict, 0) << c.name << " at " << n;
      xmlRelaxNGFree(schema);
    }
    expectLinear(c.name, sizes, work);
  }
}

struct Verdict {
  int result;
  std::vector<std::string> messages;
};

void collect(void *data, xmlErrorPtr e) { static_cast<Verdict *>(data)->messages.emplace_back(e->message); }

Verdict judge(xmlRelaxNGPtr schema, const std::string &instance) {
  xmlDocPtr doc = xmlReadMemory(instance.data(), static_cast<int>(instance.size()), nullptr, nullptr, 0);
  EXPECT_NE(doc, nullptr) << instance;
  Verdict verdict{-1, {}};
  if (doc == nullptr) return verdict;
  xmlRelaxNGValidCtxtPtr v = xmlRelaxNGNewValidCtxt(schema);
  xmlRelaxNGSetValidStructuredErrors(v, collect, &verdict);
  verdict.result = xmlRelaxNGValidateDoc(v, doc);
  xmlRelaxNGFreeValidCtxt(v);
  xmlFreeDoc(doc);
  return verdict;
}

// Elements with many attributes have them found by name: the verdicts and first messages are those
// the patterns call for, namespaces told apart.
TEST(RelaxNGScaling, ManyAttributesAreJudgedByName) {
  std::string grammar = "<element name='e' " + kNs + " xmlns:p='urn:p'><attribute name='p:q'/>";
  for (int i = 0; i < 20; i++) grammar += "<optional><attribute name='a" + std::to_string(i) + "'/></optional>";
  grammar += "<zeroOrMore><attribute><nsName ns='urn:r'/></attribute></zeroOrMore><empty/></element>";
  xmlRelaxNGPtr schema = load(grammar);
  ASSERT_NE(schema, nullptr);
  const std::string ns = " xmlns:p='urn:p' xmlns:r='urn:r' xmlns:s='urn:s' p:q='1'";
  struct Row {
    std::string attributes;
    std::string message;  // none: valid
  };
  const Row rows[] = {
      {attributeNames(20), ""},
      {attributeNames(10), ""},
      {attributeNames(20) + " r:x='1' r:y='2'", ""},
      {attributeNames(20) + " z='1'", "Invalid attribute z for element e\n"},
      {attributeNames(20) + " s:a0='1'", "Invalid attribute a0 for element e\n"},
  };
  for (const Row &row : rows) {
    Verdict verdict = judge(schema, "<e" + ns + row.attributes + "/>");
    EXPECT_EQ(verdict.result, row.message.empty() ? 0 : 1) << row.attributes;
    if (!row.message.empty()) {
      ASSERT_FALSE(verdict.messages.empty()) << row.attributes;
      EXPECT_EQ(verdict.messages[0], row.message) << row.attributes;
    }
  }
  // The required attribute missing among many.
  Verdict missing = judge(schema, "<e xmlns:p='urn:p'" + attributeNames(20) + "/>");
  EXPECT_EQ(missing.result, 1);
  xmlRelaxNGFree(schema);
}

// An interleave of element members may end after any of its children, where what follows takes
// the rest.
TEST(RelaxNGScaling, InterleavesEndWhereTheRestBegins) {
  const std::string a = "<element name='a'><empty/></element>";
  const std::string b = "<element name='b'><empty/></element>";
  const std::string c = "<element name='c'><empty/></element>";
  struct Row {
    std::string content;
    std::string children;
    int verdict;
  };
  const Row rows[] = {
      {"<interleave><zeroOrMore>" + a + "</zeroOrMore><zeroOrMore>" + b + "</zeroOrMore></interleave>" + a,
       "<a/><b/><a/>", 0},
      {"<interleave><zeroOrMore>" + a + "</zeroOrMore><zeroOrMore>" + b + "</zeroOrMore></interleave>" + a, "<b/><b/>",
       1},
      {"<interleave><zeroOrMore>" + a + "</zeroOrMore><zeroOrMore>" + b + "</zeroOrMore></interleave>" + c,
       "<b/><a/><b/><c/>", 0},
      {"<interleave><oneOrMore>" + a + "</oneOrMore>" + b + "</interleave>", "<a/><b/><a/>", 0},
      {"<interleave><oneOrMore>" + a + "</oneOrMore>" + b + "</interleave>", "<a/><a/>", 1},
      {"<interleave><oneOrMore>" + a + "</oneOrMore>" + b + "</interleave>", "<a/><b/><b/>", 1},
      {"<interleave><oneOrMore>" + a + "</oneOrMore>" + b + "</interleave><oneOrMore>" + b + "</oneOrMore>",
       "<a/><b/><b/>", 0},
  };
  for (const Row &row : rows) {
    xmlRelaxNGPtr schema = load("<element name='e' " + kNs + ">" + row.content + "</element>");
    ASSERT_NE(schema, nullptr) << row.content;
    EXPECT_EQ(judge(schema, "<e>" + row.children + "</e>").result, row.verdict) << row.content << row.children;
    xmlRelaxNGFree(schema);
  }
}

// An element `r` of definitions d0..dN where each refers to the next twice, ending in an element
// `a` of `b`s: a grammar of N lines whose references expand to 2^N copies of `a`.
std::string sharedChoices(int depth, const char *combinator) {
  std::string g = "<grammar " + kNs + "><start><element name='r'><ref name='d0'/></element></start>";
  for (int i = 0; i < depth; i++) {
    const std::string next = "<ref name='d" + std::to_string(i + 1) + "'/>";
    g += "<define name='d" + std::to_string(i) + "'><" + combinator + ">" + next + next + "</" + combinator +
         "></define>";
  }
  return g + "<define name='d" + std::to_string(depth) +
         "'><element name='a'><zeroOrMore><element name='b'><empty/></element></zeroOrMore></element></define>"
         "</grammar>";
}

struct Refusal {
  xmlRelaxNGPtr schema;
  std::vector<std::pair<int, std::string>> errors;
  uint64_t calls;
};

void collectParser(void *data, xmlErrorPtr e) {
  static_cast<Refusal *>(data)->errors.emplace_back(e->code, e->message != nullptr ? e->message : "");
}

Refusal loadCounting(const std::string &grammar) {
  Refusal r{nullptr, {}, 0};
  const uint64_t before = g_counts.calls;
  xmlRelaxNGParserCtxtPtr ctxt = xmlRelaxNGNewMemParserCtxt(grammar.data(), static_cast<int>(grammar.size()));
  xmlRelaxNGSetParserStructuredErrors(ctxt, collectParser, &r);
  r.schema = xmlRelaxNGParse(ctxt);
  xmlRelaxNGFreeParserCtxt(ctxt);
  r.calls = g_counts.calls - before;
  return r;
}

// Shared definitions are counted as their references expand them: a grammar that expands past
// the bound is refused at once with code 1, and loading costs work linear in the grammar's text
// whether it is refused or not.
TEST(RelaxNGScaling, ExpandedGrammarsAreBounded) {
  const std::string tooLarge = "Schema too large once its references are expanded\n";
  struct Row {
    int depth;
    const char *combinator;
    bool loads;
  };
  const Row rows[] = {{16, "choice", true},  {19, "choice", true}, {21, "choice", false},
                      {40, "choice", false}, {40, "group", false}, {64, "interleave", false}};
  for (const Row &row : rows) {
    Refusal r = loadCounting(sharedChoices(row.depth, row.combinator));
    EXPECT_EQ(r.schema != nullptr, row.loads) << row.combinator << " " << row.depth;
    if (!row.loads) {
      ASSERT_EQ(r.errors.size(), 1u) << row.combinator << " " << row.depth;
      EXPECT_EQ(r.errors[0].first, 1);
      EXPECT_EQ(r.errors[0].second, tooLarge);
    }
    xmlRelaxNGFree(r.schema);
  }
  // Loading work over depths doubling, the last ones refused.
  std::vector<int> sizes;
  std::vector<Work> work;
  for (int depth = 10; depth <= 80; depth *= 2) {
    Refusal r = loadCounting(sharedChoices(depth, "choice"));
    sizes.push_back(depth);
    work.push_back(Work{r.calls, 0, 0});
    xmlRelaxNGFree(r.schema);
  }
  expectLinear("loading shared choices", sizes, work);
}

// A choice or an interleave of many elements is checked for overlapping members in work linear
// in its members, whether it routes by name, has an empty member or an attribute member.
TEST(RelaxNGScaling, ChoicesOfManyElementsLoadInLinearWork) {
  for (const char *extra : {"", "<empty/>", "<attribute name='x'/>", "<element><anyName/><empty/></element>"}) {
    std::vector<int> sizes;
    std::vector<Work> work;
    for (int n = 500; n <= 4000; n *= 2) {
      Refusal r = loadCounting(manyElements(n, extra));
      ASSERT_NE(r.schema, nullptr) << extra << " " << n;
      sizes.push_back(n);
      work.push_back(Work{r.calls, 0, 0});
      xmlRelaxNGFree(r.schema);
    }
    expectLinear(extra, sizes, work);
  }
  std::vector<int> sizes;
  std::vector<Work> work;
  for (int n = 500; n <= 4000; n *= 2) {
    std::string g = "<element name='e' " + kNs + "><interleave>";
    for (int i = 0; i < n; i++)
      g += "<optional><element name='a" + std::to_string(i) +
           "'><empty/></element></optional><optional><attribute name='b" + std::to_string(i) + "'/></optional>";
    Refusal r = loadCounting(g + "</interleave></element>");
    ASSERT_NE(r.schema, nullptr) << n;
    sizes.push_back(n);
    work.push_back(Work{r.calls, 0, 0});
    xmlRelaxNGFree(r.schema);
  }
  expectLinear("an interleave of elements and attributes", sizes, work);
}

// Below the bound, a grammar of shared choices validates with the verdicts its one element calls for.
TEST(RelaxNGScaling, SharedChoicesValidate) {
  xmlRelaxNGPtr schema = load(sharedChoices(16, "choice"));
  ASSERT_NE(schema, nullptr);
  EXPECT_EQ(judge(schema, "<r><a><b/></a></r>").result, 0);
  EXPECT_EQ(judge(schema, "<r><a/></r>").result, 0);
  Verdict wrong = judge(schema, "<r><a><c/></a></r>");
  EXPECT_EQ(wrong.result, 1);
  EXPECT_FALSE(wrong.messages.empty());
  xmlRelaxNGFree(schema);
}

const std::string kDocBookDir = std::string(TEST_DATA_DIR) + "/docbook5-xml/usr/share/xml/docbook/schema/rng/5.0/";

// Optional attributes every DocBook element takes, with text values.
const char *const kCommonAttributes[] = {"version",   "xml:lang",    "xml:base", "remap",    "xreflabel", "arch",
                                         "condition", "conformance", "os",       "revision", "security",  "userlevel",
                                         "vendor",    "wordsize",    "audience", "role"};

// An article of 20 paragraphs, each with an ID and `n` of the common attributes.
std::string docbookArticle(int n) {
  std::string text = "<article xmlns='http://docbook.org/ns/docbook' version='5.0'><title>T</title>";
  for (int p = 0; p < 20; p++) {
    text += "<para xml:id='p" + std::to_string(p) + "'";
    for (int i = 0; i < n; i++) text += std::string(" ") + kCommonAttributes[i] + "='x'";
    text += ">Text.</para>";
  }
  return text + "</article>";
}

TEST(RelaxNGScaling, DocBookCommonAttributesCostLinearWork) {
  if (!std::filesystem::exists(kDocBookDir + "docbook.rng")) GTEST_SKIP() << "docbook5-xml is not unpacked";
  xmlRelaxNGPtr schema = loadFile(kDocBookDir + "docbook.rng");
  ASSERT_NE(schema, nullptr);
  std::vector<int> sizes;
  std::vector<Work> work;
  for (int n = 2; n <= 16; n *= 2) {
    int verdict = -1;
    sizes.push_back(n);
    work.push_back(validate(schema, docbookArticle(n), &verdict));
    EXPECT_EQ(verdict, 0) << n << " attributes";
  }
  expectLinear("DocBook common attributes", sizes, work);
  xmlRelaxNGFree(schema);
}

}  // namespace
