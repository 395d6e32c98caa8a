// Streaming writer speed: 20 MB of records (elements, attributes, text with characters to escape) written
// into memory without indentation. The figure is MB/s of output.
#include <string>

#include "quorle/xmlwriter.h"
#include "suite_bench.h"

namespace {

constexpr size_t kTarget = 20u << 20;

const xmlChar *X(const char *s) { return reinterpret_cast<const xmlChar *>(s); }

// Every call starts from an empty buffer and frees it at the end, so the timed work includes
// growing the buffer.
size_t write_records() {
  xmlBufferPtr buf = xmlBufferCreate();
  xmlBufferSetAllocationScheme(buf, XML_BUFFER_ALLOC_DOUBLE);
  xmlTextWriterPtr w = xmlNewTextWriterMemory(buf);
  xmlTextWriterStartDocument(w, nullptr, "UTF-8", nullptr);
  xmlTextWriterStartElement(w, X("catalogue"));
  char id[24];
  // The size is tested once per record, so the output ends somewhat past 20 MiB; the true size is
  // returned for the speed figure.
  for (long i = 0; buf->used < kTarget; i++) {
    snprintf(id, sizeof id, "%ld", i);
    xmlTextWriterStartElement(w, X("record"));
    xmlTextWriterWriteAttribute(w, X("id"), X(id));
    xmlTextWriterWriteAttribute(w, X("kind"), X("plain"));
    xmlTextWriterWriteAttribute(w, X("owner"), X("someone & co"));
    // The literal is split after \xA9 because a hex escape takes every hex digit that follows, and
    // the next letter, e, is one.
    xmlTextWriterWriteElement(w, X("title"),
                              X("Entr\xC3\xA9"
                                "e num\xC3\xA9ro"));
    xmlTextWriterWriteElement(w, X("note"),
                              X("Some ordinary text & a few <marks> in a paragraph that runs for a while, "
                                "as notes do, with caf\xC3\xA9 and na\xC3\xAFve words."));
    xmlTextWriterStartElement(w, X("empty"));
    xmlTextWriterEndElement(w);
    xmlTextWriterEndElement(w);
  }
  // The catalogue element is still open here; ending the document closes it.
  xmlTextWriterEndDocument(w);
  // The writer goes before the size is read, so that anything it still holds has reached buf.
  xmlFreeTextWriter(w);
  size_t size = buf->used;
  xmlBufferFree(buf);
  return size;
}

}  // namespace

int main() {
  size_t size = 0;
  // Each call writes identical records, so the last call's size fits the time per call.
  double seconds = suite_bench::seconds_per_call([&] { size = write_records(); }, 0.5, 3);
  suite_bench::report("writer memory no indentation", static_cast<double>(size) / seconds / 1e6, "MB/s");
  return 0;
}
