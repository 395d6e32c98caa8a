// Eight threads parsing at once, each a different kind of work (errors, validation, namespaces, push
// parsing, regular expressions, URIs, entities, a tag of many attributes), all starting together so that
// the library's first-use set-ups race. Every result is checked; the ThreadSanitizer build of the tests
// (scripts/test --mode tsan) checks that nothing is shared without a lock.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "quorle/errors.h"
#include "quorle/globals.h"
#include "quorle/parser.h"
#include "quorle/regexp.h"
#include "quorle/tree.h"
#include "quorle/uri.h"

namespace {

// Runs a table of self-checking jobs from several threads at once and counts the wrong answers per
// thread. A job builds its own documents and contexts, frees them before returning and reports
// through a bool, so the jobs themselves share no parser object. The threads meet at a countdown
// before their first job, then walk the table from different starting points. The counts are
// examined after all threads have been joined.
constexpr int kThreads = 8;
// 40 rounds over 8 jobs: a thread goes through the whole table five times.
constexpr int kRounds = 40;

const xmlChar *X(const char *s) { return reinterpret_cast<const xmlChar *>(s); }
std::string S(const xmlChar *s) { return s != nullptr ? reinterpret_cast<const char *>(s) : ""; }

// Errors of the calling thread: the structured handler is per thread.
thread_local std::vector<int> thread_errors;
void record_error(void *, xmlErrorPtr e) { thread_errors.push_back(e->code); }

xmlDocPtr read(const std::string &text, int options) {
  return xmlReadMemory(text.data(), static_cast<int>(text.size()), "thread.xml", nullptr, options);
}

// One round of work; false when a result is wrong.
using Work = bool (*)();

// The prefixed root and attribute resolve to urn:a and the unprefixed child to the default urn:d.
// The unprefixed attribute y must have no namespace, since a default declaration does not apply to
// attributes.
bool namespaces() {
  xmlDocPtr doc = read("<a:r xmlns:a='urn:a' xmlns='urn:d'><c a:x='1' y='2'/></a:r>", 0);
  if (doc == nullptr) return false;
  xmlNodePtr root = xmlDocGetRootElement(doc);
  xmlNodePtr c = root->children;
  bool ok = S(root->ns->href) == "urn:a" && c != nullptr && S(c->ns->href) == "urn:d" &&
            S(c->attributes->ns->href) == "urn:a" && c->attributes->next != nullptr &&
            c->attributes->next->ns == nullptr;
  xmlFreeDoc(doc);
  return ok;
}

bool errors() {
  // The list outlives a call because it belongs to the thread, so codes of earlier rounds must be
  // dropped first.
  thread_errors.clear();
  xmlDocPtr doc = read("<r><a></b></r>", 0);
  // Outside recovery the malformed text gives no document, and the mismatch has to be the first
  // code; later codes are not checked.
  bool ok = doc == nullptr && !thread_errors.empty() && thread_errors[0] == XML_ERR_TAG_NAME_MISMATCH;
  xmlFreeDoc(doc);
  return ok;
}

// Uses one context for both documents, so the second read must also replace the first one's
// verdict. The model wants a before any b: the good text has that order, the bad one starts with
// b. The bad document is still well formed, so it is returned with valid at 0.
bool validation() {
  const std::string dtd =
      "<!DOCTYPE r [<!ELEMENT r (a, b*)><!ELEMENT a EMPTY><!ELEMENT b (#PCDATA)>"
      "<!ATTLIST a id ID #REQUIRED>]>";
  xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
  if (ctxt == nullptr) return false;
  const std::string good = dtd + "<r><a id='x'/><b>t</b><b/></r>";
  const std::string bad = dtd + "<r><b/><a id='x'/></r>";
  xmlDocPtr d1 = xmlCtxtReadMemory(ctxt, good.data(), static_cast<int>(good.size()), "v.xml", nullptr,
                                   XML_PARSE_VALIDATE | XML_PARSE_NO_ERRORS);
  bool ok = d1 != nullptr && ctxt->valid == 1;
  xmlFreeDoc(d1);
  xmlDocPtr d2 = xmlCtxtReadMemory(ctxt, bad.data(), static_cast<int>(bad.size()), "v.xml", nullptr,
                                   XML_PARSE_VALIDATE | XML_PARSE_NO_ERRORS);
  ok = ok && d2 != nullptr && ctxt->valid == 0;
  xmlFreeDoc(d2);
  xmlFreeParserCtxt(ctxt);
  return ok;
}

bool push() {
  const std::string text = "<?xml version='1.0'?><list><item n='1'>one</item><item n='2'>two</item></list>";
  xmlParserCtxtPtr ctxt = xmlCreatePushParserCtxt(nullptr, nullptr, nullptr, 0, "push.xml");
  if (ctxt == nullptr) return false;
  // Pieces of seven bytes cut through tags and names; the last piece takes whatever remains.
  for (size_t at = 0; at < text.size(); at += 7) {
    const size_t n = std::min<size_t>(7, text.size() - at);
    xmlParseChunk(ctxt, text.data() + at, static_cast<int>(n), 0);
  }
  // An empty chunk with the terminate flag ends the document; wellFormed is read after it.
  xmlParseChunk(ctxt, nullptr, 0, 1);
  xmlDocPtr doc = ctxt->document;
  bool ok = ctxt->wellFormed && doc != nullptr;
  if (ok) {
    // No blanks stand between the items, so the first item's sibling is the second item.
    xmlNodePtr second = xmlDocGetRootElement(doc)->children->next;
    xmlChar *content = xmlNodeGetContent(second);
    ok = S(content) == "two";
    xmlFree(content);
  }
  // The tree is freed separately from the context that built it, here on success and on failure
  // alike.
  xmlFreeDoc(doc);
  xmlFreeParserCtxt(ctxt);
  return ok;
}

bool regexps() {
  xmlRegexpPtr re = xmlRegexpCompile(X("(ab|cd)+[0-9]{2,3}"));
  if (re == nullptr) return false;
  // The expression has to match the whole string: ab, cd, ab and two digits pass, one digit is too
  // few and four are too many.
  bool ok = xmlRegexpExec(re, X("abcdab12")) == 1 && xmlRegexpExec(re, X("ab1")) == 0 &&
            xmlRegexpExec(re, X("cd1234")) == 0;
  xmlRegFreeRegexp(re);
  return ok;
}

bool uris() {
  // The base path /a/x/y loses its last segment, giving /a/x/; ".." removes x, and b/c is added to
  // /a/. The query and fragment of the reference are kept.
  xmlChar *built = xmlBuildURI(X("../b/c?q=1#f"), X("http://host/a/x/y"));
  bool ok = S(built) == "http://host/a/b/c?q=1#f";
  xmlFree(built);
  xmlURIPtr uri = xmlParseURI("ftp://user@host:21/p%20q");
  ok = ok && uri != nullptr && S(X(uri->server)) == "host" && uri->port == 21;
  xmlFreeURI(uri);
  return ok;
}

bool entities() {
  // e refers to f, which is declared after it; this works because the inner reference is expanded
  // when e is used. Content becomes "and more" and the attribute "x" plus the same text.
  xmlDocPtr doc = read("<!DOCTYPE r [<!ENTITY e 'and &f;'><!ENTITY f 'more'>]><r a='x&e;'>&e;</r>",
                       XML_PARSE_SUBST_ENTITIES);
  if (doc == nullptr) return false;
  xmlNodePtr root = xmlDocGetRootElement(doc);
  xmlChar *text = xmlNodeGetContent(root);
  xmlChar *value = xmlGetProp(root, X("a"));
  bool ok = S(text) == "and more" && S(value) == "xand more";
  xmlFree(text);
  xmlFree(value);
  xmlFreeDoc(doc);
  return ok;
}

bool many_attributes() {
  std::string text = "<r xmlns:p='urn:p'";
  // 300 different names, then p:a7 once more, so exactly one error is due. Recovery keeps the
  // document, and the lookup of a299 shows that the last of the series was stored.
  for (int i = 0; i < 300; i++) text += " p:a" + std::to_string(i) + "='" + std::to_string(i) + "'";
  text += " p:a7='again'/>";
  thread_errors.clear();
  xmlDocPtr doc = read(text, XML_PARSE_RECOVER);
  bool ok = doc != nullptr && thread_errors.size() == 1 && thread_errors[0] == XML_ERR_ATTRIBUTE_REDEFINED;
  if (ok) {
    xmlChar *value = xmlGetNsProp(xmlDocGetRootElement(doc), X("a299"), X("urn:p"));
    ok = S(value) == "299";
    xmlFree(value);
  }
  xmlFreeDoc(doc);
  return ok;
}

TEST(ParserThreads, EightThreadsParseAtOnceAndAgree) {
  // Done once on the main thread before any other thread exists.
  xmlInitParser();
  const Work work[kThreads] = {namespaces, errors, validation, push, regexps, uris, entities, many_attributes};
  // A start gate: each thread takes one off and spins until it reads zero. Yielding lets the
  // remaining threads arrive even with fewer cores than threads. The starting value must equal the
  // number of threads, or the loop would not end.
  std::atomic<int> waiting{kThreads};
  std::atomic<int> wrong[kThreads] = {};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; t++) {
    // t is captured by value because the loop goes on changing it; the rest is captured by
    // reference and outlives the threads, which are joined below.
    threads.emplace_back([&, t] {
      xmlSetStructuredErrorFunc(nullptr, record_error);
      // All start together: the first dictionary, input and set-up of each kind race.
      waiting--;
      while (waiting.load() > 0) std::this_thread::yield();
      // The offset t gives the threads different jobs in the same round: thread 3 in round 6 runs
      // entry 9 % 8 = 1, errors.
      for (int round = 0; round < kRounds; round++)
        if (!work[(t + round) % kThreads]()) wrong[t]++;
    });
  }
  for (std::thread &t : threads) t.join();
  for (int t = 0; t < kThreads; t++) EXPECT_EQ(wrong[t].load(), 0) << "thread " << t;
}

}  // namespace
