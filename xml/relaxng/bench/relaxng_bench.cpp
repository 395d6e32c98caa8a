// RELAX NG and Schematron speed: loading DocBook 5's docbook.rng and docbookxi.rng; validation of a
// generated 10 MB DocBook article against docbook.rng, as a tree after parsing, as a tree with
// parsing, and progressively through the streaming reader with parsing, best of five, with the
// allocations made per element and what reading alone costs; Schematron rules evaluated per second,
// over a small article with a schema of streaming contexts, and over the 10 MB article with
// DocBook's own docbook.sch less the rules the Schematron validator refuses; and the time of
// generated grammars and instances at sizes doubling (nested and shared groups, wide graphs of shared
// groups alone and in an interleave, shared choices and interleaves among them), which grows
// linearly with the input, with the
// load time of choices of many elements and of definitions that each refer to the next twice
// (refused once they expand past the bound).
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "quorle.h"
#include "quorle/pattern.h"
#include "quorle/relaxng.h"
#include "quorle/schematron.h"
#include "quorle/xmlreader.h"
#include "suite_bench.h"

namespace {

using clock_type = std::chrono::steady_clock;

// This runs up for the whole process and is not reset, so a benchmark takes the value before and
// after a run and reports the difference. It is a plain integer, which is enough because the
// benchmarks here run one after another on one thread.
size_t g_allocations = 0;

// Every allocation through the XML allocator is counted.
void *countingMalloc(size_t n) {
  // The count goes up once per call, whatever the size asked for and whether or not malloc
  // succeeds, so the figures are numbers of calls and not bytes.
  g_allocations++;
  return malloc(n);
}
void *countingRealloc(void *p, size_t n) {
  // Growing a block counts as one more allocation even when realloc extends it in place, so a
  // buffer grown four times adds four.
  g_allocations++;
  return realloc(p, n);
}
char *countingStrdup(const char *s) {
  // strdup takes its memory from malloc, so the string can be released by the plain free that main
  // installs beside these functions.
  g_allocations++;
  return strdup(s);
}

// The path is relative, so the benchmark has to be started from the directory that holds build/.
// The trailing slash matters, because file names are appended to it directly.
const std::string kDir = "build/test-data/docbook5-xml/usr/share/xml/docbook/schema/rng/5.0/";

// Handed over as the structured error handler, it drops the messages, so a refused schema or an
// invalid document shows only in a null pointer, a verdict or a failure count.
void ignore(void *, xmlErrorPtr) {}

// Returns null when the grammar does not load, with no message because errors go to `ignore`. The
// caller owns the result and frees it with xmlRelaxNGFree; the parser context is released here on
// both outcomes.
xmlRelaxNGPtr load(const std::string &path) {
  xmlRelaxNGParserCtxtPtr ctxt = xmlRelaxNGNewParserCtxt(path.c_str());
  xmlRelaxNGSetParserStructuredErrors(ctxt, ignore, nullptr);
  xmlRelaxNGPtr schema = xmlRelaxNGParse(ctxt);
  xmlRelaxNGFreeParserCtxt(ctxt);
  return schema;
}

// Sections of paragraphs with inline markup, lists, program listings and links, each followed by
// `extra` (of `extraElements` elements) when given.
std::string makeArticle(size_t size, int *elements, const std::string &extra = "", int extraElements = 0) {
  // `*elements` must stay equal to the number of elements written, since the allocation figures
  // are divided by it. It starts at 2 for article and its title, and each section adds 13:
  // section, title, para, emphasis, literal, link, xref, itemizedlist, two listitems with a para
  // each, and programlisting.
  std::string text =
      "<article xmlns='http://docbook.org/ns/docbook' xmlns:xlink='http://www.w3.org/1999/xlink' version='5.0'>"
      "<title>Generated</title>";
  *elements = 2;
  // The size is tested before a section is added, so the text passes `size` by up to one section
  // plus the closing tag. With 10 << 20 the result is slightly over 10,485,760 bytes, and the
  // speeds are computed from text.size(), not from the request.
  for (int i = 0; text.size() < size; i++) {
    // The same id serves as the section's xml:id and as its xref's linkend, s0 in section 0 and s1
    // in section 1. IDs therefore stay unique and each reference has a target, which both the
    // RELAX NG verdict and the Schematron link rule depend on.
    std::string id = "s";
    id += std::to_string(i);
    text += "\n<section xml:id='" + id + "'>\n  <title>Section " + std::to_string(i) +
            "</title>\n  <para>Some <emphasis>inline</emphasis> text, <literal>code</literal> and <link "
            "xlink:href='http://example.org/" +
            id + "'>a link</link> with <xref linkend='" + id +
            "'/>.</para><itemizedlist><listitem><para>one</para></listitem><listitem><para>two</para>"
            "</listitem></itemizedlist><programlisting>int main() { return " +
            std::to_string(i) + "; }</programlisting>" + extra + "</section>";
    *elements += 13 + extraElements;
  }
  return text + "</article>";
}

// Each run loads the grammar from disk again with a new parser context, and the clock is read
// before the schema is freed, so freeing is not part of the figure. If one file fails to load, the
// function returns and the files after it are not measured either.
void loading() {
  for (const char *name : {"docbook.rng", "docbookxi.rng"}) {
    // An impossibly long time in seconds, so that the first measured run replaces it. The other
    // benchmarks start their minimum the same way.
    double best = 1e9;
    for (int run = 0; run < 5; run++) {
      auto t0 = clock_type::now();
      xmlRelaxNGPtr schema = load(kDir + name);
      best = std::min(best, std::chrono::duration<double>(clock_type::now() - t0).count());
      if (schema == nullptr) return;
      xmlRelaxNGFree(schema);
    }
    suite_bench::report((std::string("quorle relaxng load ") + name).c_str(), best * 1e3, "ms");
  }
}

// Measures the same validation twice: first on a tree parsed once, with one context kept across
// the runs, then with parsing, a new context and the freeing inside the timed part.
void treeValidation() {
  xmlRelaxNGPtr schema = load(kDir + "docbook.rng");
  if (schema == nullptr) return;
  int elements = 0;
  std::string text = makeArticle(10 << 20, &elements);
  xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, 0);
  double best = 1e9;
  size_t allocations = 0;
  int verdict = -1;
  // One context: the first run warms it up, the last one's allocations are reported.
  xmlRelaxNGValidCtxtPtr v = xmlRelaxNGNewValidCtxt(schema);
  // Six runs give five timings, because run 0 is left out of the minimum. `allocations` and
  // `verdict` are overwritten each time, so what is reported comes from run 5, when the context
  // has already been through five validations.
  for (int run = 0; run < 6; run++) {
    size_t before = g_allocations;
    auto t0 = clock_type::now();
    verdict = xmlRelaxNGValidateDoc(v, doc);
    if (run > 0) best = std::min(best, std::chrono::duration<double>(clock_type::now() - t0).count());
    allocations = g_allocations - before;
  }
  xmlRelaxNGFreeValidCtxt(v);
  suite_bench::report("quorle relaxng article verdict (0 valid)", verdict, "");
  // Bytes over seconds over 1e6 gives decimal megabytes, although the article is sized in binary
  // ones: 10,485,760 bytes in 0.1 s is reported as about 104.9 MB/s.
  suite_bench::report("quorle relaxng tree validation, docbook.rng, 10 MB article", text.size() / best / 1e6, "MB/s");
  suite_bench::report("quorle relaxng tree validation allocations per element, warm context",
                      static_cast<double>(allocations) / elements, "allocations");
  xmlFreeDoc(doc);
  // What the reader's figure compares with: parsing, a new context and freeing the tree included.
  double whole = 1e9;
  for (int run = 0; run < 5; run++) {
    auto t0 = clock_type::now();
    xmlDocPtr parsed = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, 0);
    xmlRelaxNGValidCtxtPtr fresh = xmlRelaxNGNewValidCtxt(schema);
    // The verdict is dropped here, since the warm runs above have already reported it for the same
    // text and schema.
    xmlRelaxNGValidateDoc(fresh, parsed);
    xmlRelaxNGFreeValidCtxt(fresh);
    xmlFreeDoc(parsed);
    whole = std::min(whole, std::chrono::duration<double>(clock_type::now() - t0).count());
  }
  suite_bench::report("quorle relaxng tree validation, parsing included", text.size() / whole / 1e6, "MB/s");
  xmlRelaxNGFree(schema);
}

// Parsing and validating through the reader; allocations are the reader's and the parser's too.
void progressiveValidation() {
  // Three passes over the same text build on each other: reading alone, reading with the root
  // expanded, and reading with validation. Subtracting the earlier figures from the last one shows
  // what the validation itself costs.
  xmlRelaxNGPtr schema = load(kDir + "docbook.rng");
  if (schema == nullptr) return;
  int elements = 0;
  std::string text = makeArticle(10 << 20, &elements);
  double best = 1e9;
  int valid = -1;
  size_t allocations = 0;
  // The reader alone, for reference: what is left of the time is validation's.
  double bare = 1e9;
  for (int run = 0; run < 5; run++) {
    auto t0 = clock_type::now();
    xmlTextReaderPtr reader = xmlReaderForMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, 0);
    // The loop body is empty because reading is the work being timed. It goes on while the call
    // answers 1, so the end of the document and an error both end it.
    while (xmlTextReaderRead(reader) == 1) {
    }
    xmlFreeTextReader(reader);
    bare = std::min(bare, std::chrono::duration<double>(clock_type::now() - t0).count());
  }
  suite_bench::report("quorle reader alone over the same article", text.size() / bare / 1e6, "MB/s");
  // DocBook's article has no compiled model, so validation expands it whole at its start: the same
  // expansion without validation is what reading costs on that path.
  double expanded = 1e9;
  for (int run = 0; run < 5; run++) {
    auto t0 = clock_type::now();
    xmlTextReaderPtr reader = xmlReaderForMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, 0);
    // The text starts directly with the article tag, so the first read lands on the root and
    // expanding it builds the whole tree in one step. The reads that follow then walk over nodes
    // that already exist.
    if (xmlTextReaderRead(reader) == 1 && xmlTextReaderExpand(reader) != nullptr) {
      while (xmlTextReaderRead(reader) == 1) {
      }
    }
    xmlFreeTextReader(reader);
    expanded = std::min(expanded, std::chrono::duration<double>(clock_type::now() - t0).count());
  }
  suite_bench::report("quorle reader expanding the article whole, no validation", text.size() / expanded / 1e6, "MB/s");
  for (int run = 0; run < 5; run++) {
    // Each run creates its own reader, so unlike the warm figure of treeValidation this count
    // includes setting up the reader, the parser and the validation state.
    size_t before = g_allocations;
    auto t0 = clock_type::now();
    xmlTextReaderPtr reader = xmlReaderForMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, 0);
    // The schema is attached before the first read, so that validation sees the root element's
    // start and not just what comes after it.
    xmlTextReaderRelaxNGSetSchema(reader, schema);
    while (xmlTextReaderRead(reader) == 1) {
    }
    // The verdict is asked for after the last read, when the whole document has been seen, and
    // before the reader that holds it is freed.
    valid = xmlTextReaderIsValid(reader);
    xmlFreeTextReader(reader);
    best = std::min(best, std::chrono::duration<double>(clock_type::now() - t0).count());
    allocations = g_allocations - before;
  }
  suite_bench::report("quorle relaxng reader verdict (1 valid)", valid, "");
  suite_bench::report("quorle relaxng progressive validation through the reader, parsing included",
                      text.size() / best / 1e6, "MB/s");
  suite_bench::report("quorle relaxng reader allocations per element, parsing included",
                      static_cast<double>(allocations) / elements, "allocations");
  xmlRelaxNGFree(schema);
}

// DocBook's own docbook.sch needs predicates in rule contexts, so a schema of the same kind: link
// targets, titles and list items, with contexts as streaming patterns.
void schematron() {
  const char kSchema[] =
      "<schema xmlns='http://purl.oclc.org/dsdl/schematron'><ns prefix='db' uri='http://docbook.org/ns/docbook'/>"
      "<pattern id='links'><rule context='db:xref'><assert test='@linkend = //db:section/@xml:id'>dangling</assert>"
      "</rule></pattern><pattern id='titles'><rule context='db:section'><assert test='db:title'>untitled</assert>"
      "</rule><rule context='db:itemizedlist'><assert test='count(db:listitem) &gt; 0'>empty</assert>"
      "</rule></pattern></schema>";
  // The array's size includes the terminating zero byte, which is not part of the XML, hence the -
  // 1.
  xmlSchematronParserCtxtPtr pctxt = xmlSchematronNewMemParserCtxt(kSchema, static_cast<int>(sizeof(kSchema) - 1));
  xmlSchematronPtr schema = xmlSchematronParse(pctxt);
  xmlSchematronFreeParserCtxt(pctxt);
  if (schema == nullptr) return;
  int elements = 0;
  // A smaller article: each xref's test scans every section.
  std::string text = makeArticle(256 << 10, &elements);
  xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, 0);
  int rules = 0;
  // The number of rule matches is worked out from the generator and not asked of the validator:
  // each section holds one xref and one itemizedlist, so it makes three matches with itself. The
  // article's title and the white space between sections are passed over by the name test. A
  // change to makeArticle or to the schema above must be followed here.
  for (xmlNodePtr s = xmlDocGetRootElement(doc)->children; s != nullptr; s = s->next)
    if (xmlStrEqual(s->name, reinterpret_cast<const xmlChar *>("section"))) rules += 3;  // section, xref, list
  xmlSchematronValidCtxtPtr v = xmlSchematronNewValidCtxt(schema, XML_SCHEMATRON_OUT_ERROR);
  xmlSchematronSetValidStructuredErrors(v, ignore, nullptr);
  double best = 1e9;
  int failures = -1;
  for (int run = 0; run < 5; run++) {
    auto t0 = clock_type::now();
    failures = xmlSchematronValidateDoc(v, doc);
    best = std::min(best, std::chrono::duration<double>(clock_type::now() - t0).count());
  }
  suite_bench::report("quorle schematron failures (0 expected)", failures, "");
  // This divides matches by the time of one complete pass, so it is the rate for these three rules
  // on this article, with the scan of the section ids included.
  suite_bench::report("quorle schematron rules evaluated, 256 KB article", rules / best, "rules/s");
  xmlSchematronFreeValidCtxt(v);
  xmlFreeDoc(doc);
  xmlSchematronFree(schema);
}

// Counts what a Schematron pass over `doc` evaluates: every node of the walk tries every rule's
// context, and a context that matches runs the rule's tests.
struct RuleCounts {
  // Grows by the number of rules at each node visited, whether or not a context matches: 10 rules
  // over 1,000 nodes give 10,000.
  long contextsTried = 0;
  long matches = 0;
  // Grows by the number of child elements of a rule each time its context matches, so a rule with
  // 3 tests matching 5 nodes adds 15.
  long tests = 0;
};

// Works beside the validator and not through it: it compiles the contexts of the schema document
// itself and walks `doc` once. `namespaces` holds pairs of URI and prefix, ended by null, and must
// define the prefixes that the contexts use.
RuleCounts countRules(xmlDocPtr schemaDoc, xmlDocPtr doc, const xmlChar **namespaces) {
  struct Rule {
    xmlPatternPtr context;
    int tests;
  };
  std::vector<Rule> rules;
  // An explicit stack replaces recursion for finding the rules at whatever depth they lie in the
  // schema document.
  std::vector<xmlNodePtr> stack{xmlDocGetRootElement(schemaDoc)};
  while (!stack.empty()) {
    xmlNodePtr n = stack.back();
    stack.pop_back();
    // Children are pushed from last to first, so they are popped in document order and `rules`
    // ends up in the order of the schema.
    for (xmlNodePtr c = n->last; c != nullptr; c = c->prev)
      if (c->type == XML_ELEMENT_NODE) stack.push_back(c);
    if (!xmlStrEqual(n->name, reinterpret_cast<const xmlChar *>("rule"))) continue;
    xmlChar *context = xmlGetNoNsProp(n, reinterpret_cast<const xmlChar *>("context"));
    // A context that does not compile is kept as a null pattern. It still counts as tried at each
    // node, and the null test in the walk below keeps it from being matched.
    Rule rule{xmlPatterncompile(context, nullptr, XML_PATTERN_XPATH, namespaces), 0};
    xmlFree(context);
    // Child elements are counted whatever their name, while text and comments between them are
    // not.
    for (xmlNodePtr t = n->children; t != nullptr; t = t->next)
      if (t->type == XML_ELEMENT_NODE) rule.tests++;
    rules.push_back(rule);
  }
  RuleCounts counts;
  // The walk follows the tree's own links in document order and needs no stack or recursion.
  // Attributes are not visited, because they do not hang in the list of children.
  for (xmlNodePtr node = xmlDocGetRootElement(doc); node != nullptr;) {
    for (const Rule &rule : rules) {
      counts.contextsTried++;
      if (rule.context != nullptr && xmlPatternMatch(rule.context, node) == 1) {
        counts.matches++;
        counts.tests += rule.tests;
      }
    }
    // Only elements are descended into. An entity reference node can also have children, but they
    // belong to the entity's declaration, and following them would lead the walk out of the
    // document's own content.
    if (node->children != nullptr && node->type == XML_ELEMENT_NODE) {
      node = node->children;
      continue;
    }
    while (node != nullptr && node->next == nullptr) node = node->parent;
    // The loop above climbs until a node has a next sibling. After the last node it climbs past
    // the root and the document to null, which ends the walk.
    if (node != nullptr) node = node->next;
  }
  for (const Rule &rule : rules) xmlFreePattern(rule.context);
  return counts;
}

// `nodes` is the vector given when the handler was installed. Errors without a node are passed
// over, and a node with two errors is stored twice, which does no harm to a search by pointer.
void collectErrorNode(void *nodes, xmlErrorPtr error) {
  if (error->node != nullptr)
    static_cast<std::vector<xmlNodePtr> *>(nodes)->push_back(static_cast<xmlNodePtr>(error->node));
}

// DocBook's docbook.sch less what the validator cannot run as written: the rules whose context it
// refuses (a predicate in a streaming pattern: firstterm[@linkend], glossterm[@linkend],
// glosssee[@otherterm], glossseealso[@otherterm]), the rules whose tests call XSLT's current()
// (firstterm, footnoteref, glossterm, synopfragmentref, glosssee, glossseealso), and patterns left
// without a rule.
xmlDocPtr derivedDocbookSchematron(int *kept, int *dropped) {
  // Unlike the grammars, this file is not looked for at the start of main. If it cannot be read,
  // the function returns null and the caller leaves the DocBook Schematron figures out.
  const std::string path = "build/test-data/docbook5-xml/usr/share/xml/docbook/schema/schematron/5.0/docbook.sch";
  xmlDocPtr doc = xmlReadFile(path.c_str(), nullptr, 0);
  if (doc == nullptr) return nullptr;
  std::vector<xmlNodePtr> refused;
  // The handler is global and gets the address of a local vector, so it has to be taken out again
  // before this function returns; otherwise a later error would write through a dangling pointer.
  xmlSetStructuredErrorFunc(&refused, collectErrorNode);
  xmlSchematronParserCtxtPtr pctxt = xmlSchematronNewDocParserCtxt(doc);
  // This parse is made for its errors alone. The schema it may return is freed at once, and the
  // document stays in use below, where the refused rules are cut out of it.
  xmlSchematronFree(xmlSchematronParse(pctxt));
  xmlSchematronFreeParserCtxt(pctxt);
  xmlSetStructuredErrorFunc(nullptr, nullptr);
  // The node type is tested before the name, so that just elements pass. The comparison ignores
  // the namespace, so any prefix in the schema document will do.
  auto named = [](xmlNodePtr n, const char *name) {
    return n->type == XML_ELEMENT_NODE && xmlStrEqual(n->name, reinterpret_cast<const xmlChar *>(name));
  };
  *kept = *dropped = 0;
  for (xmlNodePtr pattern = xmlDocGetRootElement(doc)->children; pattern != nullptr;) {
    // The next sibling is read before anything is removed, because the pattern may be freed
    // further down and its links are gone then. The inner loop does the same with `nextRule`.
    xmlNodePtr nextPattern = pattern->next;
    if (!named(pattern, "pattern")) {
      pattern = nextPattern;
      continue;
    }
    for (xmlNodePtr rule = pattern->children; rule != nullptr;) {
      xmlNodePtr nextRule = rule->next;
      if (named(rule, "rule")) {
        // A rule is dropped when an error was reported on the rule node itself. The pointers can
        // be compared because the parse worked on this same tree and not on a copy.
        bool drop = std::find(refused.begin(), refused.end(), rule) != refused.end();
        for (xmlNodePtr test = rule->children; test != nullptr && !drop; test = test->next) {
          if (test->type != XML_ELEMENT_NODE) continue;
          xmlChar *text = xmlGetNoNsProp(test, reinterpret_cast<const xmlChar *>("test"));
          // A child element without a test attribute gives null and does not count against the
          // rule. The first test that contains the text ends the search, since one is enough to
          // drop the whole rule.
          drop = text != nullptr && strstr(reinterpret_cast<const char *>(text), "current()") != nullptr;
          xmlFree(text);
        }
        if (drop) {
          // The node is unlinked before it is freed, so that the pattern's list of children does
          // not keep a pointer to released memory.
          xmlUnlinkNode(rule);
          xmlFreeNode(rule);
          ++*dropped;
        } else {
          ++*kept;
        }
      }
      rule = nextRule;
    }
    // A pattern goes when no child element at all is left in it; white space and comments do not
    // keep it, but any other element does.
    if (xmlFirstElementChild(pattern) == nullptr) {
      xmlUnlinkNode(pattern);
      xmlFreeNode(pattern);
    }
    pattern = nextPattern;
  }
  return doc;
}

void docbookSchematron() {
  int kept = 0, dropped = 0;
  xmlDocPtr schemaDoc = derivedDocbookSchematron(&kept, &dropped);
  if (schemaDoc == nullptr) return;
  // The reduced document is parsed again to get the schema that is run. If it is still refused,
  // the document is freed and nothing is reported, not even the numbers of rules kept and dropped.
  xmlSchematronParserCtxtPtr pctxt = xmlSchematronNewDocParserCtxt(schemaDoc);
  xmlSchematronPtr schema = xmlSchematronParse(pctxt);
  xmlSchematronFreeParserCtxt(pctxt);
  if (schema == nullptr) {
    xmlFreeDoc(schemaDoc);
    return;
  }
  suite_bench::report("quorle schematron docbook.sch rules kept", kept, "");
  suite_bench::report("quorle schematron docbook.sch rules dropped", dropped, "");
  // The article's own elements give only the root's rule a match; a second article adds to each
  // section a note, a sidebar and an example, whose rules test 15 exclusions.
  const struct {
    const char *name;
    std::string extra;
    // Must equal the number of elements in `extra`. The 7 below are note and its para, sidebar and
    // its para, and example with its title and programlisting.
    int extraElements;
  } articles[] = {
      {"10 MB article", "", 0},
      {"10 MB article with notes, sidebars and examples",
       "<note><para>n</para></note><sidebar><para>s</para></sidebar><example><title>e</title>"
       "<programlisting>x</programlisting></example>",
       7},
  };
  // The URI comes before its prefix in each pair, and null ends the list. The prefix has to be the
  // one that docbook.sch uses in its contexts.
  const xmlChar *namespaces[] = {reinterpret_cast<const xmlChar *>("http://docbook.org/ns/docbook"),
                                 reinterpret_cast<const xmlChar *>("db"), nullptr, nullptr};
  xmlSchematronValidCtxtPtr v = xmlSchematronNewValidCtxt(schema, XML_SCHEMATRON_OUT_ERROR);
  xmlSchematronSetValidStructuredErrors(v, ignore, nullptr);
  for (const auto &article : articles) {
    int elements = 0;
    // Both articles are generated to the same size in bytes, so the one with the extra elements
    // has fewer sections, not a longer text.
    std::string text = makeArticle(10 << 20, &elements, article.extra, article.extraElements);
    xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, 0);
    // Counted once and outside the timed loop. The rates below therefore divide the work found by
    // this separate walk by the validator's best time.
    RuleCounts counts = countRules(schemaDoc, doc, namespaces);
    double best = 1e9;
    int failures = -1;
    for (int run = 0; run < 5; run++) {
      auto t0 = clock_type::now();
      failures = xmlSchematronValidateDoc(v, doc);
      best = std::min(best, std::chrono::duration<double>(clock_type::now() - t0).count());
    }
    const std::string name = std::string("quorle schematron docbook.sch, ") + article.name;
    suite_bench::report((name + ": failures (0 expected)").c_str(), failures, "");
    suite_bench::report(name.c_str(), text.size() / best / 1e6, "MB/s");
    suite_bench::report((name + ": rule contexts tried").c_str(), counts.contextsTried / best, "contexts/s");
    suite_bench::report((name + ": rule matches").c_str(), counts.matches, "matches");
    suite_bench::report((name + ": rule matches and tests evaluated").c_str(), (counts.matches + counts.tests) / best,
                        "evaluations/s");
    // Each article is freed before the next is made, so the two large trees are not in memory
    // together.
    xmlFreeDoc(doc);
  }
  xmlSchematronFreeValidCtxt(v);
  xmlSchematronFree(schema);
  xmlFreeDoc(schemaDoc);
}

// Each attribute starts with a space, so the result can follow an element name directly: 2 gives "
// a0='v' a1='v'". The number keeps the names distinct, as well-formed XML requires.
std::string attributeList(int n) {
  std::string text;
  for (int i = 0; i < n; i++) text += " a" + std::to_string(i) + "='v'";
  return text;
}

// The best of three validations of an instance against a grammar made for its size, in ms.
double validationTime(const std::string &grammar, const std::string &instance, int *verdict) {
  // Loading the grammar, parsing the instance and creating the context all happen outside the
  // clock, so the time is that of the validation call alone.
  xmlRelaxNGParserCtxtPtr ctxt = xmlRelaxNGNewMemParserCtxt(grammar.data(), static_cast<int>(grammar.size()));
  xmlRelaxNGSetParserStructuredErrors(ctxt, ignore, nullptr);
  xmlRelaxNGPtr schema = xmlRelaxNGParse(ctxt);
  xmlRelaxNGFreeParserCtxt(ctxt);
  // The flag lifts the parser's built-in limits, which the large generated instances could
  // otherwise run into.
  xmlDocPtr doc = xmlReadMemory(instance.data(), static_cast<int>(instance.size()), nullptr, nullptr, XML_PARSE_HUGE);
  if (schema == nullptr || doc == nullptr) {
    *verdict = -2;
    xmlRelaxNGFree(schema);
    xmlFreeDoc(doc);
    return 0;
  }
  double best = 1e9;
  for (int run = 0; run < 3; run++) {
    // A new context for each run keeps one run from profiting from what the last one left behind.
    // This differs from treeValidation, which measures a warm context on purpose.
    xmlRelaxNGValidCtxtPtr v = xmlRelaxNGNewValidCtxt(schema);
    xmlRelaxNGSetValidStructuredErrors(v, ignore, nullptr);
    auto t0 = clock_type::now();
    *verdict = xmlRelaxNGValidateDoc(v, doc);
    best = std::min(best, std::chrono::duration<double>(clock_type::now() - t0).count());
    xmlRelaxNGFreeValidCtxt(v);
  }
  xmlFreeDoc(doc);
  xmlRelaxNGFree(schema);
  return best * 1e3;
}

// Spliced into the start tag of a grammar's root, from where the elements inside inherit the
// namespace.
const std::string kRng = "xmlns='http://relaxng.org/ns/structure/1.0'";

// An element `e` of any number of a choice of `n` elements a0..a(n-1) and `extra`.
std::string manyElements(int n, const std::string &extra) {
  // `extra` is put first inside the choice, so an `<empty/>` or an attribute pattern becomes one
  // more alternative beside the elements. When it is an empty string, the choice holds the
  // elements alone.
  std::string g = "<element name='e' " + kRng + "><zeroOrMore><choice>" + extra;
  for (int i = 0; i < n; i++) g += "<element name='a" + std::to_string(i) + "'><empty/></element>";
  return g + "</choice></zeroOrMore></element>";
}

// Each of a0..a(n-1) once, in an order that jumps about.
std::string shuffledChildren(int n) {
  std::string text = "<e>";
  // Multiplying by the prime 7919 and taking the rest by n visits each index once as long as n is
  // not a multiple of 7919. For n = 5000 the order begins a0, a2919, a838. The product is computed
  // as long long because an int would overflow once i passes 271,181.
  for (int i = 0; i < n; i++) text += "<a" + std::to_string((static_cast<long long>(i) * 7919) % n) + "/>";
  return text + "</e>";
}

// Definitions d0..d(depth-1) where each is a choice of the next one twice.
std::string sharedChoices(int depth) {
  // The text grows by one definition per level while the expanded pattern doubles: depth 2 stands
  // for 4 copies of the element, and depth 40 for 2^40, about 1.1 million million. The last
  // definition is added after the loop and is the only one without a reference.
  std::string g = "<grammar " + kRng + "><start><element name='r'><ref name='d0'/></element></start>";
  for (int i = 0; i < depth; i++) {
    const std::string next = "<ref name='d" + std::to_string(i + 1) + "'/>";
    g += "<define name='d" + std::to_string(i) + "'><choice>" + next + next + "</choice></define>";
  }
  return g + "<define name='d" + std::to_string(depth) + "'><element name='a'><empty/></element></define></grammar>";
}

// The best of three loads of a grammar in ms; `loaded` says whether it loaded.
double loadTime(const std::string &grammar, bool *loaded) {
  // The time covers the parser context as well as the parse, but not freeing the schema. It is
  // returned for a refused grammar too, where it tells how long the refusal took.
  double best = 1e9;
  for (int run = 0; run < 3; run++) {
    auto t0 = clock_type::now();
    xmlRelaxNGParserCtxtPtr ctxt = xmlRelaxNGNewMemParserCtxt(grammar.data(), static_cast<int>(grammar.size()));
    xmlRelaxNGSetParserStructuredErrors(ctxt, ignore, nullptr);
    xmlRelaxNGPtr schema = xmlRelaxNGParse(ctxt);
    xmlRelaxNGFreeParserCtxt(ctxt);
    best = std::min(best, std::chrono::duration<double>(clock_type::now() - t0).count());
    *loaded = schema != nullptr;
    xmlRelaxNGFree(schema);
  }
  return best * 1e3;
}

// A balanced tree of groups `depth` deep over 2^depth copies of `leaf`.
std::string nestedGroups(int depth, const std::string &leaf) {
  // The groups are written out in full, so the text doubles with each level: depth 8 gives 256
  // copies of the leaf. sharedDefinitions expresses the same shape with references and stays
  // short.
  return depth == 0 ? leaf : "<group>" + nestedGroups(depth - 1, leaf) + nestedGroups(depth - 1, leaf) + "</group>";
}

// Definitions d0..d(depth-1), each `combinator` of two references to the next, the last `leaf`, as
// the content of `a`.
std::string sharedDefinitions(int depth, const char *combinator, const std::string &leaf) {
  // `combinator` is the name of the element around the two references, such as group or choice.
  // With depth 12 there are 13 short definitions, yet d0 stands for 4,096 copies of the leaf.
  std::string g = "<grammar " + kRng + "><start><element name='a'><ref name='d0'/></element></start>";
  for (int i = 0; i < depth; i++) {
    const std::string next = "<ref name='d" + std::to_string(i + 1) + "'/>";
    g += "<define name='d" + std::to_string(i) + "'><" + combinator + ">" + next + next + "</" + combinator +
         "></define>";
  }
  return g + "<define name='d" + std::to_string(depth) + "'>" + leaf + "</define></grammar>";
}

// Since it accepts either one b or nothing, a run of such patterns leaves open which of them takes
// a given b, and that is what the grouped cases put under load.
const std::string kOptionalB = "<optional><element name='b'><empty/></element></optional>";

// `depth` levels of `width` definitions, d_i_j a group of references to d_(i+1)_(2j mod width) and
// d_(i+1)_(2j+1 mod width), the last level a group of optional(b) twice; `a` holds d_0_0, or an
// interleave of it with an optional `c`.
std::string wideDefinitions(int width, int depth, bool interleaved) {
  auto name = [](int i, int j) { return "d_" + std::to_string(i) + "_" + std::to_string(j); };
  std::string top = "<ref name='d_0_0'/>";
  // The interleave goes around the reference to d_0_0 and leaves the definitions below as they
  // are, so both forms share the same graph.
  if (interleaved)
    top = "<interleave>" + top + "<optional><element name='c'><empty/></element></optional></interleave>";
  std::string g = "<grammar " + kRng + "><start><element name='a'>" + top + "</element></start>";
  for (int i = 0; i < depth; i++)
    for (int j = 0; j < width; j++) {
      // Wrapping round at `width` is what makes definitions shared: with 64 per level, d_i_40
      // refers to numbers 16 and 17 of the next level, as d_i_8 does. With a width of 1 both
      // references name the same definition. The last level has no references, so none points past
      // the end.
      const std::string content = i == depth - 1 ? kOptionalB + kOptionalB
                                                 : "<ref name='" + name(i + 1, 2 * j % width) + "'/><ref name='" +
                                                       name(i + 1, (2 * j + 1) % width) + "'/>";
      g += "<define name='" + name(i, j) + "'><group>" + content + "</group></define>";
    }
  return g + "</grammar>";
}

std::string manyB(int n) {
  // The start tag is three characters long, and one of the scaled cases inserts a `<c/>` at offset
  // 3 to make it the first child. A longer tag here would break that instance.
  std::string text = "<a>";
  for (int i = 0; i < n; i++) text += "<b/>";
  return text + "</a>";
}

// One kind of grammar and instance to be measured at growing sizes. Both functions get the same n,
// though a case may ignore it on one side to keep that side fixed. They are plain function
// pointers, so the lambdas in the table cannot capture anything.
struct ScaledCase {
  const char *name;
  // The smallest size; scaling goes on to twice, four and eight times this value.
  int base;
  std::string (*grammar)(int n);
  std::string (*instance)(int n);
};

const ScaledCase kScaledCases[] = {
    {"optional attributes, all present", 1000,
     [](int n) {
       std::string g = "<element name='e' " + kRng + ">";
       for (int i = 0; i < n; i++) g += "<optional><attribute name='a" + std::to_string(i) + "'/></optional>";
       return g + "<empty/></element>";
     },
     [](int n) { return "<e" + attributeList(n) + "/>"; }},
    {"zeroOrMore(attribute anyName)", 10000,
     [](int) {
       return "<element name='e' " + kRng + "><zeroOrMore><attribute><anyName/></attribute></zeroOrMore></element>";
     },
     [](int n) { return "<e" + attributeList(n) + "/>"; }},
    {"interleave(zeroOrMore(a), zeroOrMore(b)), alternating children", 500,
     [](int) {
       return "<element name='e' " + kRng +
              "><interleave><zeroOrMore><element name='a'><empty/></element></zeroOrMore><zeroOrMore><element "
              "name='b'><empty/></element></zeroOrMore></interleave></element>";
     },
     [](int n) {
       std::string text = "<e>";
       // n counts pairs, so a size of 500 makes 1,000 children. Each child belongs to the other
       // branch of the interleave than the one before it.
       for (int i = 0; i < n; i++) text += "<a/><b/>";
       return text + "</e>";
     }},
    {"list(oneOrMore(data token)), tokens", 2500,
     [](int) {
       return "<element name='e' " + kRng +
              " datatypeLibrary='http://www.w3.org/2001/XMLSchema-datatypes'><list><oneOrMore><data "
              "type='token'/></oneOrMore></list></element>";
     },
     [](int n) {
       std::string text = "<e>";
       // The text ends in a space after the last token. A list is split at white space, so this
       // adds no empty token.
       for (int i = 0; i < n; i++) text += "t ";
       return text + "</e>";
     }},
    {"zeroOrMore(choice(empty, N elements)), N children shuffled", 5000,
     [](int n) { return manyElements(n, "<empty/>"); }, shuffledChildren},
    {"zeroOrMore(choice(attribute, N elements)), N children shuffled", 5000,
     [](int n) { return manyElements(n, "<attribute name='x'/>"); }, shuffledChildren},
    {"groups 8 deep of optional(b), N b", 20,
     [](int) { return "<element name='a' " + kRng + ">" + nestedGroups(8, kOptionalB) + "</element>"; }, manyB},
    {"d0..d11, each a group of the next twice, of optional(b), N b", 25,
     [](int) { return sharedDefinitions(12, "group", kOptionalB); }, manyB},
    {"17 levels of 64 shared groups, each of two of the next, of optional(b), N b", 20,
     [](int) { return wideDefinitions(64, 17, false); }, manyB},
    {"17 levels of N shared groups, each of two of the next, of optional(b), 40 b", 16,
     [](int n) { return wideDefinitions(n, 17, false); }, [](int) { return manyB(40); }},
    {"interleave(d_0_0 of 19 levels of one shared group of two of the next, optional(c)), c and N b", 20,
     [](int) { return wideDefinitions(1, 19, true); }, [](int n) { return manyB(n).insert(3, "<c/>"); }},
    {"d0..d18, each a choice of the next twice, of a pattern datatype, a text of N characters", 100,
     [](int) {
       // Nineteen levels of choice stand for 2^19, or 524,288, copies of one and the same data
       // pattern. The instance is n - 1 times "a" and then "c", so the regular expression has to
       // read the text to its end before it can match.
       return sharedDefinitions(19, "choice",
                                "<data type='string' datatypeLibrary='http://www.w3.org/2001/XMLSchema-datatypes'>"
                                "<param name='pattern'>(a|b)*c</param></data>");
     },
     [](int n) { return "<a>" + std::string(static_cast<size_t>(n) - 1, 'a') + "c</a>"; }},
    {"interleave(zeroOrMore(attribute anyName), zeroOrMore(a), optional(c)), N attributes and N a", 2000,
     [](int) {
       return "<element name='r' " + kRng +
              "><interleave><zeroOrMore><attribute><anyName/></attribute></zeroOrMore><zeroOrMore><element "
              "name='a'><empty/></element></zeroOrMore><optional><element name='c'><empty/></element></optional>"
              "</interleave></element>";
     },
     [](int n) {
       // The attributes need distinct names to be well-formed. The single `c` comes after all the
       // `a` children, so the optional branch is still unused until the last child.
       std::string text = "<r";
       for (int i = 0; i < n; i++) text += " x" + std::to_string(i) + "='1'";
       text += ">";
       for (int i = 0; i < n; i++) text += "<a/>";
       return text + "<c/></r>";
     }},
    {"interleave(zeroOrMore(a), zeroOrMore(b), text), N children alternating a, text, b", 2000,
     [](int) {
       return "<element name='r' " + kRng +
              "><interleave><zeroOrMore><element name='a'><text/></element></zeroOrMore><zeroOrMore><element "
              "name='b'><text/></element></zeroOrMore><text/></interleave></element>";
     },
     [](int n) {
       std::string text = "<r>";
       // n counts the elements and not the text between them: a size of 2000 gives 1,000 `a`,
       // 1,000 `b` and 1,000 pieces of text.
       for (int i = 0; i < n / 2; i++) text += "<a>t</a>x<b>u</b>";
       return text + "</r>";
     }},
    {"N zeroOrMore(a) in a row over 10N children", 20,
     [](int n) {
       std::string g = "<element name='e' " + kRng + ">";
       // The patterns are identical, so each `a` could be taken by any of them. Grammar and
       // instance grow together here: 20 patterns meet 200 children, and 160 patterns meet 1,600.
       for (int i = 0; i < n; i++) g += "<zeroOrMore><element name='a'><empty/></element></zeroOrMore>";
       return g + "</element>";
     },
     [](int n) {
       std::string text = "<e>";
       for (int i = 0; i < 10 * n; i++) text += "<a/>";
       return text + "</e>";
     }},
};

void scaling() {
  // Sizes double, so a load time that is linear in the number of elements doubles from one line to
  // the next.
  for (int n = 5000; n <= 40000; n *= 2) {
    bool loaded = false;
    double ms = loadTime(manyElements(n, ""), &loaded);
    suite_bench::report(
        ("quorle relaxng load zeroOrMore(choice(N elements)), " + std::to_string(n) + (loaded ? "" : " (refused)"))
            .c_str(),
        ms, "ms");
  }
  // The depth goes up by ten and is not doubled, because ten more levels already multiply the
  // expanded pattern by 1,024.
  for (int depth = 10; depth <= 40; depth += 10) {
    bool loaded = false;
    double ms = loadTime(sharedChoices(depth), &loaded);
    suite_bench::report(("quorle relaxng load d0..dN, each a choice of the next twice, N = " + std::to_string(depth) +
                         (loaded ? "" : " (refused)"))
                            .c_str(),
                        ms, "ms");
  }
  for (const ScaledCase &c : kScaledCases) {
    // Four sizes are run, for a base of 20 these are 20, 40, 80 and 160. The verdict is part of
    // the label, so a case that has stopped being valid, or whose grammar no longer loads, cannot
    // pass as a fast one.
    for (int n = c.base; n <= 8 * c.base; n *= 2) {
      int verdict = -1;
      double ms = validationTime(c.grammar(n), c.instance(n), &verdict);
      suite_bench::report((std::string("quorle relaxng ") + c.name + ", " + std::to_string(n) + " (verdict " +
                           std::to_string(verdict) + ")")
                              .c_str(),
                          ms, "ms");
    }
  }
}

// An article of 20 paragraphs, each with an ID and 2 to 16 of DocBook's optional common attributes.
void docbookAttributes() {
  xmlRelaxNGPtr schema = load(kDir + "docbook.rng");
  if (schema == nullptr) return;
  // There must be at least as many names as the largest n below, which is 16, since the loop over
  // the attributes indexes this array without a check.
  const char *const names[] = {"version",   "xml:lang",    "xml:base", "remap",    "xreflabel", "arch",
                               "condition", "conformance", "os",       "revision", "security",  "userlevel",
                               "vendor",    "wordsize",    "audience", "role"};
  for (int n = 2; n <= 16; n *= 2) {
    std::string text = "<article xmlns='http://docbook.org/ns/docbook' version='5.0'><title>T</title>";
    for (int p = 0; p < 20; p++) {
      // The ID is separate from the n attributes and differs from paragraph to paragraph, because
      // ID values have to be unique within a document.
      text += "<para xml:id='p" + std::to_string(p) + "'";
      for (int i = 0; i < n; i++) text += std::string(" ") + names[i] + "='x'";
      text += ">Text.</para>";
    }
    text += "</article>";
    xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, 0);
    xmlRelaxNGValidCtxtPtr v = xmlRelaxNGNewValidCtxt(schema);
    xmlRelaxNGSetValidStructuredErrors(v, ignore, nullptr);
    // Each size is timed once with a new context, so these figures vary more from run to run than
    // the best-of-several ones elsewhere.
    auto t0 = clock_type::now();
    int verdict = xmlRelaxNGValidateDoc(v, doc);
    double ms = std::chrono::duration<double>(clock_type::now() - t0).count() * 1e3;
    xmlRelaxNGFreeValidCtxt(v);
    xmlFreeDoc(doc);
    suite_bench::report(("quorle relaxng docbook.rng, 20 paragraphs with " + std::to_string(n) +
                         " common attributes (verdict " + std::to_string(verdict) + ")")
                            .c_str(),
                        ms, "ms");
  }
  xmlRelaxNGFree(schema);
}

// One failing assert on each of N siblings, reported as structured errors.
void schematronSiblings() {
  // The test cannot succeed, so n siblings give n failures and the time is mostly that of finding
  // and reporting them.
  const char kSchema[] =
      "<schema xmlns='http://purl.oclc.org/dsdl/schematron'><pattern id='p'><rule context='s'>"
      "<assert test='false()'>fails</assert></rule></pattern></schema>";
  xmlSchematronParserCtxtPtr pctxt = xmlSchematronNewMemParserCtxt(kSchema, static_cast<int>(strlen(kSchema)));
  xmlSchematronPtr schema = xmlSchematronParse(pctxt);
  xmlSchematronFreeParserCtxt(pctxt);
  if (schema == nullptr) return;
  for (int n = 12500; n <= 100000; n *= 2) {
    std::string text = "<r>";
    for (int i = 0; i < n; i++) text += "<s/>";
    text += "</r>";
    xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, 0);
    // With 0 the validator writes its text output; with the other option failures go to the
    // structured handler, which drops them. Comparing the two shows what the text output costs.
    for (int options : {0, static_cast<int>(XML_SCHEMATRON_OUT_ERROR)}) {
      xmlSchematronValidCtxtPtr v = xmlSchematronNewValidCtxt(schema, options);
      xmlSchematronSetValidStructuredErrors(v, ignore, nullptr);
      // The default output is a line per failure on the standard error stream, sent nowhere here.
      fflush(stderr);
      // Keeps a second descriptor for the real error stream, so that it can be put back after the
      // run. The flush before it sends earlier output to its proper place.
      int saved = dup(2);
      int null = open("/dev/null", O_WRONLY);
      dup2(null, 2);
      auto t0 = clock_type::now();
      int failures = xmlSchematronValidateDoc(v, doc);
      double ms = std::chrono::duration<double>(clock_type::now() - t0).count() * 1e3;
      // This flush comes after the clock has been read and before the stream is restored. In the
      // other order, text still in the buffer would appear on the real error stream.
      fflush(stderr);
      dup2(saved, 2);
      close(saved);
      close(null);
      xmlSchematronFreeValidCtxt(v);
      suite_bench::report(
          (std::string("quorle schematron ") + std::to_string(n) + " failing siblings" +
           (options != 0 ? ", as errors" : ", as text") + " (" + std::to_string(failures) + " failures)")
              .c_str(),
          ms, "ms");
    }
    xmlFreeDoc(doc);
  }
  xmlSchematronFree(schema);
}

}  // namespace

int main() {
  // Missing test data ends the program with status 0, so a machine without the download is told
  // about it but does not see a failure.
  if (!std::filesystem::exists(kDir + "docbook.rng")) {
    fprintf(stderr, "relaxng_bench: docbook5-xml is not unpacked (scripts/fetch-test-data)\n");
    return 0;
  }
  // Installed before the first library call, so that blocks are not allocated by one set of
  // functions and released by another. The counting malloc is given twice, for ordinary blocks and
  // for those without pointers in them, while free is passed as it is and not counted.
  xmlGcMemSetup(free, countingMalloc, countingMalloc, countingRealloc, countingStrdup);
  // The benchmarks share nothing but the allocation counter, from which they take differences, and
  // each loads and frees its own schema. They can be reordered or left out one by one.
  loading();
  treeValidation();
  progressiveValidation();
  schematron();
  docbookSchematron();
  scaling();
  docbookAttributes();
  schematronSiblings();
  return 0;
}
