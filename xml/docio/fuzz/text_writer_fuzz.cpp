// Fuzz target: writer call sequences from bytes. Everything goes inside one root element and the texts are
// drawn from the bytes, hostile ones included; whatever the writer accepts, its output must parse.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "fuzz_setup.h"
#include "quorle/parser.h"
#include "quorle/xmlwriter.h"

namespace {

const xmlChar *X(const char *s) { return reinterpret_cast<const xmlChar *>(s); }

constexpr const char *kNames[] = {"a", "b", "x:y", "long-name.1", "_u", "\xC3\xA9t\xC3\xA9"};
constexpr const char *kPrefixes[] = {nullptr, "p", "q"};
constexpr const char *kUris[] = {"urn:a", "urn:b&\"<", "http://example.org/"};

struct Input {
  const uint8_t *data;
  size_t size, pos = 0;
  bool more() const { return pos < size; }
  uint8_t byte() { return pos < size ? data[pos++] : 0; }
  // A short text of the next bytes: printable ASCII, markup characters and some UTF-8.
  std::string text() {
    std::string s;
    for (int n = byte() % 12; n > 0 && more(); n--) {
      uint8_t c = byte();
      if (c < 0x20) s += "\n\t\r-?]>"[c % 7];
      else if (c < 0x7F) s += static_cast<char>(c);
      else s += "\xE2\x82\xAC";
    }
    return s;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  docio_fuzz::set_up_quietly();
  Input in{data, size};
  xmlBufferPtr buf = xmlBufferCreate();
  xmlTextWriterPtr w = xmlNewTextWriterMemory(buf);
  xmlTextWriterSetIndent(w, in.byte() & 1);
  xmlTextWriterStartDocument(w, nullptr, (in.byte() & 1) ? "ISO-8859-1" : nullptr, nullptr);
  xmlTextWriterStartElement(w, X("root"));
  int depth = 1, serial = 0;
  while (in.more()) {
    uint8_t op = in.byte();
    const char *name = kNames[in.byte() % 6];
    std::string t = in.text();
    const xmlChar *text = X(t.c_str());
    // Attribute names are made unique so that no element repeats one (appended: GCC 12 at -O3 reads
    // the insert behind "a" + to_string as a possible overlap).
    std::string attr = "a";
    attr += std::to_string(serial++);
    switch (op % 13) {
      case 0:
        if (xmlTextWriterStartElement(w, X(name)) >= 0) depth++;
        break;
      case 1:
        if (depth > 1 && xmlTextWriterEndElement(w) >= 0) depth--;
        break;
      case 2:
        if (depth > 1 && xmlTextWriterFullEndElement(w) >= 0) depth--;
        break;
      case 3: xmlTextWriterWriteAttribute(w, X(attr.c_str()), text); break;
      case 4:
        xmlTextWriterWriteAttributeNS(w, X(kPrefixes[1 + op / 13 % 2]), X(attr.c_str()), X(kUris[op / 26 % 3]), text);
        break;
      case 5:
        if (xmlTextWriterStartElementNS(w, X(kPrefixes[op / 13 % 3]), X("n"), X(kUris[op / 39 % 3])) >= 0) depth++;
        break;
      case 6: xmlTextWriterWriteString(w, text); break;
      case 7: xmlTextWriterWriteComment(w, text); break;
      case 8: xmlTextWriterWritePI(w, X(name[0] == 'x' ? "pi" : name), text); break;
      case 9: xmlTextWriterWriteCDATA(w, text); break;
      case 10: xmlTextWriterWriteBase64(w, t.data(), 0, static_cast<int>(t.size())); break;
      case 11: xmlTextWriterWriteBinHex(w, t.data(), 0, static_cast<int>(t.size())); break;
      case 12: xmlTextWriterWriteFormatElement(w, X(name), "%s%d", t.c_str(), serial); break;
    }
  }
  xmlTextWriterEndDocument(w);
  xmlFreeTextWriter(w);
  xmlDocPtr doc = xmlReadMemory(reinterpret_cast<const char *>(buf->content), static_cast<int>(buf->used), nullptr,
                                nullptr, XML_PARSE_NO_NETWORK);
  if (doc == nullptr) {
    fprintf(stderr, "output does not parse:\n%.*s\n", static_cast<int>(buf->used), buf->content);
    abort();
  }
  xmlFreeDoc(doc);
  xmlBufferFree(buf);
  return 0;
}
