// Fuzz target: the shell's line reader and commands, fed the input's lines over a small document.
// Commands that touch files (load, save, write, validate against a named DTD) are left out.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "quorle.h"

namespace {

const char DOC[] = "<r xmlns:p='urn:p'><a n='1'>x<!--c--></a><p:b/><a>y</a></r>";

std::vector<std::string> g_lines;
size_t g_next;

bool touches_files(const std::string &line) {
  size_t start = line.find_first_not_of(" \t");
  if (start == std::string::npos) return false;
  for (const char *word : {"load", "save", "write", "validate", "relaxng"})
    if (line.compare(start, strlen(word), word) == 0) return true;
  return false;
}

char *next_line(char *) {
  while (g_next < g_lines.size() && touches_files(g_lines[g_next])) g_next++;
  if (g_next >= g_lines.size()) return nullptr;
  return strdup(g_lines[g_next++].c_str());
}

void quiet(void *, const char *, ...) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  xmlSetStructuredErrorFunc(nullptr, [](void *, xmlErrorPtr) {});
  xmlSetGenericErrorFunc(nullptr, quiet);
  std::string input(reinterpret_cast<const char *>(data), size);
  g_lines.clear();
  g_next = 0;
  for (size_t start = 0; start <= input.size();) {
    size_t end = input.find('\n', start);
    if (end == std::string::npos) end = input.size();
    g_lines.push_back(input.substr(start, end - start));
    start = end + 1;
  }
  static FILE *sink = fopen("/dev/null", "w");
  xmlDocPtr doc = xmlReadMemory(DOC, sizeof(DOC) - 1, "doc.xml", nullptr, 0);
  char name[] = "doc.xml";
  xmlShell(doc, name, next_line, sink);
  xmlFreeDoc(doc);
  return 0;
}
