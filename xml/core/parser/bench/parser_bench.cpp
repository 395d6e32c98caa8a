// Parse speed over generated 100 MB documents of several shapes: pull parsing into a handler that
// does nothing, push parsing in 4 KB chunks, and tree building with its peak memory and bytes per
// element node (measured through the allocator hooks), and the floor under tree building: the speed
// of merely obtaining and clearing the blocks the same tree takes, through the same hooks.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <string>
#include <vector>

#include "quorle/memory.h"
#include "quorle/parser.h"
#include "suite_bench.h"

namespace {

// The generators append whole units until the size reaches this 104857600 bytes, so a document
// ends slightly above it. Even doubled by utf16() it still fits the int lengths passed to the
// parser.
constexpr size_t TARGET = 100u << 20;
constexpr int PUSH_CHUNK = 4096;

std::string record_like() {
  std::string s = "<?xml version='1.0'?><records>\n";
  for (long i = 0; s.size() < TARGET; i++) {
    s += "<record id='" + std::to_string(i) +
         "' name='item' kind='plain' size='1234' owner='someone' state='active' flag='yes' count='42'/>\n";
  }
  return s + "</records>\n";
}

std::string text_heavy() {
  std::string para(2000, 'x');
  for (size_t i = 0; i < para.size(); i += 7) para[i] = ' ';
  std::string s = "<doc>";
  while (s.size() < TARGET) s += "<p>" + para + "</p>\n";
  return s + "</doc>";
}

std::string namespace_heavy() {
  std::string s = "<r:root xmlns:r='urn:root' xmlns:a='urn:a' xmlns:b='urn:b'>";
  while (s.size() < TARGET)
    s += "<a:item xmlns:c='urn:c' a:x='1' b:y='2' c:z='3'><b:inner c:w='4'>v</b:inner></a:item>\n";
  return s + "</r:root>";
}

std::string non_ascii() {
  std::string s = "<texte>";
  while (s.size() < TARGET)
    s += "<ligne attr='\xC3\xA9t\xC3\xA9'>\xC3\xA9l\xC3\xA8ve \xE2\x82\xAC \xE6\x97\xA5\xE6\x9C\xAC "
         "\xF0\x9F\x98\x80</ligne>\n";
  return s + "</texte>";
}

// Widens each byte to a little-endian UTF-16 unit behind a byte order mark, so 'A' becomes 41 00.
// This holds for ASCII input only: the two UTF-8 bytes of one accented letter would come out as
// two characters.
std::string utf16(const std::string &utf8_ascii) {
  std::string s = "\xFF\xFE";
  s.reserve(utf8_ascii.size() * 2 + 2);
  for (char c : utf8_ascii) {
    s += c;
    s += '\0';
  }
  return s;
}

void nothing(void *) {}
void nothing_start(void *, const xmlChar *, const xmlChar *, const xmlChar *, int, const xmlChar **, int, int,
                   const xmlChar **) {}
void nothing_end(void *, const xmlChar *, const xmlChar *, const xmlChar *) {}
void nothing_text(void *, const xmlChar *, int) {}

xmlSAXHandler noop_handler() {
  xmlSAXHandler h{};
  // In the libxml2 interface this value makes the parser use the namespace-aware element callbacks
  // set below; callbacks not set stay null.
  h.initialized = XML_SAX2_MAGIC;
  h.startDocument = nothing;
  h.endDocument = nothing;
  h.startElementNs = nothing_start;
  h.endElementNs = nothing_end;
  h.characters = nothing_text;
  h.cdataBlock = nothing_text;
  return h;
}

double seconds(auto &&fn) {
  auto start = std::chrono::steady_clock::now();
  fn();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double mbps(size_t bytes, double s) { return static_cast<double>(bytes) / (1 << 20) / s; }

size_t live = 0, peak = 0;
std::vector<size_t> *recorded = nullptr;  // sizes of every block asked for, while set
// Puts a two-word header before the block and keeps the requested size in its first word. The
// caller gets the address after the header, so the block must go back through counting_free or
// counting_realloc, never plain free.
void *counting_malloc(size_t n) {
  auto *p = static_cast<size_t *>(malloc(n + sizeof(size_t) * 2));
  if (p == nullptr) return nullptr;
  if (recorded != nullptr) recorded->push_back(n);
  *p = n;
  live += n;
  if (live > peak) peak = live;
  return p + 2;
}
void *counting_realloc(void *q, size_t n) {
  if (q == nullptr) return counting_malloc(n);
  size_t *p = static_cast<size_t *>(q) - 2;
  // Read before realloc, which may move or release the old header. If realloc fails, the old block
  // and the totals stay as they were.
  size_t old = *p;
  p = static_cast<size_t *>(realloc(p, n + sizeof(size_t) * 2));
  if (p == nullptr) return nullptr;
  *p = n;
  live = live - old + n;
  if (live > peak) peak = live;
  return p + 2;
}
void counting_free(void *q) {
  if (q == nullptr) return;
  size_t *p = static_cast<size_t *>(q) - 2;
  live -= *p;
  free(p);
}
char *counting_strdup(const char *s) {
  size_t n = 0;
  while (s[n] != 0) n++;
  auto *d = static_cast<char *>(counting_malloc(n + 1));
  if (d != nullptr)
    for (size_t i = 0; i <= n; i++) d[i] = s[i];
  return d;
}

// Walks the tree without recursion, so depth costs no stack. For <r><a/><b/></r> it counts r, goes
// down to a, across to b, then climbs through r to the document, whose missing sibling and parent
// end the walk.
long count_elements(xmlNodePtr n) {
  long count = 0;
  while (n != nullptr) {
    if (n->type == XML_ELEMENT_NODE) count++;
    // Only elements are entered: an entity reference's children belong to the entity declaration,
    // and climbing from there would not lead back here.
    if (n->children != nullptr && n->type == XML_ELEMENT_NODE) {
      n = n->children;
      continue;
    }
    while (n != nullptr && n->next == nullptr) n = n->parent;
    if (n != nullptr) n = n->next;
  }
  return count;
}

// Replays the block requests of one tree build (each block allocated and cleared, none freed until
// the end), timed apart from the parse that recorded them.
void allocation_floor(const char *shape, const std::string &doc) {
  // Needs the counting hooks installed, since counting_malloc does the recording; run() therefore
  // calls this before restoring the old ones.
  std::vector<size_t> sizes;
  recorded = &sizes;
  xmlFreeDoc(xmlReadMemory(doc.data(), static_cast<int>(doc.size()), nullptr, nullptr, 0));
  // Must be cleared before the replay, or each counting_malloc there would append to the list
  // being looped over.
  recorded = nullptr;
  std::vector<void *> blocks(sizes.size());
  double t = seconds([&] {
    for (size_t i = 0; i < sizes.size(); i++) {
      blocks[i] = counting_malloc(sizes[i]);
      // Writing to every byte makes the system supply the pages, so that cost is part of the
      // floor.
      if (blocks[i] != nullptr) memset(blocks[i], 0, sizes[i]);
    }
  });
  for (void *b : blocks) counting_free(b);
  std::string name = std::string("parser tree allocation floor ") + shape;
  suite_bench::report(name.c_str(), mbps(doc.size(), t), "MB/s");
}

void run(const char *shape, const std::string &doc, bool tree) {
  xmlSAXHandler h = noop_handler();
  std::string name = std::string("parser pull ") + shape;
  double pull = seconds([&] { xmlSAXUserParseMemory(&h, nullptr, doc.data(), static_cast<int>(doc.size())); });
  suite_bench::report(name.c_str(), mbps(doc.size(), pull), "MB/s");
  double push = seconds([&] {
    xmlParserCtxtPtr ctxt = xmlCreatePushParserCtxt(&h, nullptr, nullptr, 0, nullptr);
    for (size_t pos = 0; pos < doc.size(); pos += PUSH_CHUNK) {
      // The last piece may be short: 10000 bytes go in as 4096, 4096 and 1808.
      size_t n = doc.size() - pos < PUSH_CHUNK ? doc.size() - pos : PUSH_CHUNK;
      xmlParseChunk(ctxt, doc.data() + pos, static_cast<int>(n), 0);
    }
    // An empty final chunk with the terminate flag tells the parser that the input is complete.
    xmlParseChunk(ctxt, nullptr, 0, 1);
    xmlFreeParserCtxt(ctxt);
  });
  name = std::string("parser push 4k ") + shape;
  suite_bench::report(name.c_str(), mbps(doc.size(), push), "MB/s");
  if (!tree) return;
  xmlFreeFunc f;
  xmlMallocFunc m;
  xmlReallocFunc r;
  xmlStrdupFunc s;
  xmlMemGet(&f, &m, &r, &s);
  xmlMemSetup(counting_free, counting_malloc, counting_realloc, counting_strdup);
  // Reset just before the parse, so peak covers the parser's working memory as well as the tree.
  live = peak = 0;
  xmlDocPtr d = nullptr;
  double t = seconds([&] { d = xmlReadMemory(doc.data(), static_cast<int>(doc.size()), nullptr, nullptr, 0); });
  if (d != nullptr) {
    // Taken while the document is alive, so bytes per element also include text, attributes and
    // whatever else is still held.
    size_t held = live;
    long elements = count_elements(xmlDocGetRootElement(d));
    name = std::string("parser tree ") + shape;
    suite_bench::report(name.c_str(), mbps(doc.size(), t), "MB/s");
    name = std::string("parser tree peak memory ") + shape;
    suite_bench::report(name.c_str(), static_cast<double>(peak) / (1 << 20), "MB");
    name = std::string("parser tree bytes per element ") + shape;
    suite_bench::report(name.c_str(), elements > 0 ? static_cast<double>(held) / elements : 0, "bytes");
    xmlFreeDoc(d);
  }
  allocation_floor(shape, doc);
  // Restored only after the tree and the replayed blocks are freed, because their addresses are
  // offset by the header and only counting_free can release them.
  xmlMemSetup(f, m, r, s);
}

}  // namespace

int main() {
  xmlInitParser();
  run("record-like", record_like(), true);
  run("text-heavy", text_heavy(), true);
  run("namespace-heavy", namespace_heavy(), true);
  run("non-ascii utf-8", non_ascii(), true);
  // The rate here is over the widened bytes, about twice as many as the record-like run has for
  // the same markup.
  run("utf-16", utf16(record_like()), false);
  return 0;
}
