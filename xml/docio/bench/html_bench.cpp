// HTML speed: a generated 20 MB page (paragraphs, lists, tables, links, entities, end tags left out) read
// into a tree, against the XML parser reading the same content written as XHTML; memory per element
// through the allocator hooks; push parsing in 4 KB chunks and a 1 MB page one byte per call, against
// the whole-buffer parse; HTML serialising with and without the "HTML" converter; and one tag with
// very many attributes.
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>

#include "quorle/html_parser.h"
#include "quorle/html_tree.h"
#include "quorle/memory.h"
#include "suite_bench.h"

namespace {

// Measures HTML parsing, tree memory, push parsing and serialising on pages generated in memory.
// block() and page() build the same kind of content as loose HTML or as strict XHTML, and main()
// times each job through suite_bench and reports rates or ratios. For the memory figure the
// library's allocator is swapped for the counting functions, which share the counter live; the
// tree built under them has to be freed before the old functions return.
constexpr size_t kPage = 20u << 20;
constexpr size_t kSmallPage = 1u << 20;
constexpr int kChunk = 4096;

// One block of content; `xhtml` closes every element and quotes every value.
std::string block(long i, bool xhtml) {
  std::string n = std::to_string(i);
  std::string s;
  s += "<h2>Section " + n + "</h2>\n";
  // The XHTML form uses a numeric reference because XML predefines only five named entities, and
  // eacute is not among them.
  s += xhtml ? "<p>Some text of paragraph " + n + " with a <a href=\"page" + n +
                   ".html\">link</a> &amp; an entity &#233;.</p>\n"
             : "<p>Some text of paragraph " + n + " with a <a href=page" + n +
                   ".html>link</a> &amp; an entity &eacute;.\n";
  // The HTML form leaves this paragraph open, so the parser has to end it when the list starts;
  // the list items, rows and cells below leave out their end tags in the same way.
  s += xhtml ? "<p>A second paragraph, <b>bold</b> and <i>italic</i> words.</p>\n"
             : "<p>A second paragraph, <b>bold</b> and <i>italic</i> words.\n";
  s += "<ul>";
  for (int k = 0; k < 3; k++) s += xhtml ? "<li>item " + std::to_string(k) + "</li>" : "<li>item " + std::to_string(k);
  s += "</ul>\n<table>";
  for (int r = 0; r < 2; r++) {
    s += "<tr>";
    for (int c = 0; c < 3; c++)
      s += xhtml ? "<td>" + std::to_string(r * 3 + c) + "</td>" : "<td>" + std::to_string(r * 3 + c);
    s += xhtml ? "</tr>" : "";
  }
  s += "</table>\n";
  return s;
}

// Adds whole blocks until the size is reached, so the result overshoots by up to a block and the
// closing tags. XHTML blocks are longer, so that page holds fewer of them, and the two parsers are
// better compared by bytes per second than by time.
std::string page(size_t size, bool xhtml) {
  std::string s = xhtml ? "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>t</title></head><body>\n"
                        : "<html><head><title>t</title></head><body>\n";
  for (long i = 0; s.size() < size; i++) s += block(i, xhtml);
  return s + "</body></html>\n";
}

// Bytes held through the counting functions at this moment, as requested by the library and
// without the headers. It is a plain variable, so these functions must be used from one thread
// only.
size_t live = 0;
// Puts a 16-byte header holding the size in front of each block, so that a later free or realloc
// knows how much to subtract. A request for 100 bytes allocates 116 and adds 100 to live. Sixteen
// bytes, rather than the size of a size_t, keep the returned pointer aligned as malloc's was.
void *counting_malloc(size_t n) {
  auto *p = static_cast<size_t *>(malloc(n + 16));
  if (p == nullptr) return nullptr;
  *p = n;
  live += n;
  return reinterpret_cast<char *>(p) + 16;
}
void *counting_realloc(void *q, size_t n) {
  if (q == nullptr) return counting_malloc(n);
  auto *p = reinterpret_cast<size_t *>(static_cast<char *>(q) - 16);
  // The old size has to be read before realloc, which may move the block and release the old one.
  // Growing from 100 to 150 bytes adds 50 to live; if realloc fails, the old block, its header and
  // the counter stay as they were.
  size_t old = *p;
  p = static_cast<size_t *>(realloc(p, n + 16));
  if (p == nullptr) return nullptr;
  *p = n;
  live = live - old + n;
  return reinterpret_cast<char *>(p) + 16;
}
void counting_free(void *q) {
  if (q == nullptr) return;
  // Steps back to the header, so only pointers handed out by the counting functions may come here.
  auto *p = reinterpret_cast<size_t *>(static_cast<char *>(q) - 16);
  live -= *p;
  free(p);
}
char *counting_strdup(const char *s) {
  size_t n = strlen(s) + 1;
  // Goes through counting_malloc rather than strdup, so that the copy has the header counting_free
  // expects.
  auto *d = static_cast<char *>(counting_malloc(n));
  if (d != nullptr) memcpy(d, s, n);
  return d;
}

// Walks the tree in document order without recursion, so depth costs no stack. It goes down into
// elements only, then on to the next sibling, climbing until an ancestor has one; running out of
// parents ends the walk. For an element holding two empty elements with text between them it
// returns 3.
long count_elements(xmlNodePtr n) {
  long count = 0;
  while (n != nullptr) {
    if (n->type == XML_ELEMENT_NODE) count++;
    if (n->children != nullptr && n->type == XML_ELEMENT_NODE) {
      n = n->children;
      continue;
    }
    while (n != nullptr && n->next == nullptr) n = n->parent;
    if (n != nullptr) n = n->next;
  }
  return count;
}

// Counts a megabyte as 1,000,000 bytes, while the page sizes are powers of two: 20 << 20 bytes
// parsed in one second give about 20.97.
double mbps(size_t bytes, double seconds) { return static_cast<double>(bytes) / seconds / 1e6; }

htmlDocPtr push(const std::string &text, size_t chunk) {
  htmlParserCtxtPtr ctxt = htmlCreatePushParserCtxt(nullptr, nullptr, nullptr, 0, nullptr, CHAR_ENC_NONE);
  // The last chunk is cut to what remains: 10,000 bytes in chunks of 4096 go in as 4096, 4096 and
  // 1808.
  for (size_t pos = 0; pos < text.size(); pos += chunk)
    htmlParseChunk(ctxt, text.data() + pos, static_cast<int>(std::min(chunk, text.size() - pos)), 0);
  // The empty call with the terminate flag tells the parser that no more input follows, so it can
  // finish what it still holds open.
  htmlParseChunk(ctxt, nullptr, 0, 1);
  htmlDocPtr doc = ctxt->document;
  // The tree is detached before the context is released and passes to the caller, who frees it
  // with xmlFreeDoc.
  ctxt->document = nullptr;
  htmlFreeParserCtxt(ctxt);
  return doc;
}

double serialise(htmlDocPtr doc, const char *converter, size_t *bytes) {
  return suite_bench::seconds_per_call(
      [&] {
        xmlOutputBufferPtr out = xmlAllocOutputBufferInternal(
            converter != nullptr ? xmlFindCharEncodingHandler(converter) : nullptr);
        htmlDocContentDumpFormatOutput(out, doc, nullptr, 0);
        // The size is read between the flush, which pushes the remaining text through the
        // converter, and the close, which ends the use of the buffer. With a converter the output
        // is in converted, otherwise in pending.
        xmlOutputBufferFlush(out);
        *bytes = (out->converted != nullptr ? out->converted : out->pending)->used;
        xmlOutputBufferClose(out);
      },
      0.5, 3);
}

}  // namespace

int main() {
  constexpr int kOptions = HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING;
  std::string html = page(kPage, false), xhtml = page(kPage, true);
  // The two parsers take turns, so that both meet the same load on a shared machine.
  double t_html = 1e300, t_xml = 1e300;
  // Each parser keeps its best time of the five rounds; 1e300 is merely larger than any real time,
  // so the first round always replaces it.
  for (int round = 0; round < 5; round++) {
    t_html = std::min(
        t_html,
        suite_bench::seconds_per_call(
            [&] { xmlFreeDoc(htmlReadMemory(html.data(), static_cast<int>(html.size()), nullptr, "UTF-8", kOptions)); },
            0.3, 1));
    t_xml = std::min(
        t_xml,
        suite_bench::seconds_per_call(
            [&] { xmlFreeDoc(xmlReadMemory(xhtml.data(), static_cast<int>(xhtml.size()), nullptr, "UTF-8", 0)); }, 0.3,
            1));
  }
  suite_bench::report("html parse tree 20 MB page", mbps(html.size(), t_html), "MB/s");
  suite_bench::report("html same content as XHTML, XML parser", mbps(xhtml.size(), t_xml), "MB/s");
  suite_bench::report("html parse speed / XML parse speed", (html.size() / t_html) / (xhtml.size() / t_xml), "ratio");

  xmlFreeFunc f;
  xmlMallocFunc m;
  xmlReallocFunc r;
  xmlStrdupFunc s;
  // The current functions are saved so that they can be put back after the memory measurement.
  xmlMemGet(&f, &m, &r, &s);
  xmlMemSetup(counting_free, counting_malloc, counting_realloc, counting_strdup);
  live = 0;
  htmlDocPtr doc = htmlReadMemory(html.data(), static_cast<int>(html.size()), nullptr, "UTF-8", kOptions);
  long elements = count_elements(xmlDocGetRootElement(doc));
  // Read while the document still exists, so the figure spreads everything the parse left
  // allocated, text and attributes included, over the elements.
  suite_bench::report("html tree bytes per element", static_cast<double>(live) / static_cast<double>(elements),
                      "bytes");
  // The tree must go before the old functions come back, since its blocks start 16 bytes before
  // the pointers the library holds and only counting_free allows for that.
  xmlFreeDoc(doc);
  xmlMemSetup(f, m, r, s);

  double t_push = suite_bench::seconds_per_call([&] { xmlFreeDoc(push(html, kChunk)); }, 0.5, 3);
  // No encoding is named here, as in push(), so the ratio compares the two ways of feeding the
  // parser and not different encoding settings.
  double t_whole = suite_bench::seconds_per_call(
      [&] { xmlFreeDoc(htmlReadMemory(html.data(), static_cast<int>(html.size()), nullptr, nullptr, kOptions)); }, 0.5,
      3);
  suite_bench::report("html push 4 KB chunks", mbps(html.size(), t_push), "MB/s");
  suite_bench::report("html push 4 KB / whole-buffer time", t_push / t_whole, "ratio");
  // One byte per call means over a million calls for this page, so a smaller one is used, with its
  // own whole-buffer time to compare against.
  std::string small = page(kSmallPage, false);
  double t_small = suite_bench::seconds_per_call(
      [&] { xmlFreeDoc(htmlReadMemory(small.data(), static_cast<int>(small.size()), nullptr, nullptr, kOptions)); },
      0.2, 3);
  double t_bytes = suite_bench::seconds_per_call([&] { xmlFreeDoc(push(small, 1)); }, 0.2, 1);
  suite_bench::report("html push 1 MB one byte per call", mbps(small.size(), t_bytes), "MB/s");
  suite_bench::report("html push one byte / whole-buffer time", t_bytes / t_small, "ratio");

  doc = htmlReadMemory(html.data(), static_cast<int>(html.size()), nullptr, "UTF-8", kOptions);
  size_t bytes = 0;
  // Each serialise() call overwrites bytes, so each rate is worked out from the size of its own
  // output, which may differ with the converter.
  double t_conv = serialise(doc, "HTML", &bytes);
  suite_bench::report("html serialise through the HTML converter", mbps(bytes, t_conv), "MB/s");
  double t_plain = serialise(doc, nullptr, &bytes);
  suite_bench::report("html serialise without converter", mbps(bytes, t_plain), "MB/s");
  xmlFreeDoc(doc);

  // One tag with 40,000 attributes: each was compared with all the tag's earlier ones, and linked after a
  // walk of the element's list.
  std::string tag = "<p";
  // Every name is different, from a0 to a39999, so no attribute can be dropped as a duplicate and
  // the element ends up with the full list.
  for (int i = 0; i < 40000; i++) tag += " a" + std::to_string(i) + "=" + std::to_string(i);
  tag += ">x</p>";
  double t_tag = suite_bench::seconds_per_call(
      [&] { xmlFreeDoc(htmlReadMemory(tag.data(), static_cast<int>(tag.size()), nullptr, "UTF-8", kOptions)); }, 0.2,
      3);
  suite_bench::report("html one tag of 40,000 attributes", t_tag * 1e3, "ms");
  return 0;
}
