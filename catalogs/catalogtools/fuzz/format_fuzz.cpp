// Bytes as a format string of every kind that has a checker: parsed with a mark array whose every start is
// closed, counted, and compared with itself, which must agree.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "catalogtools.h"

// The fuzz target links the object code beside the runtime, which holds the same constant plural formula.
extern "C" const char *__asan_default_options() { return "detect_odr_violation=0"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  char *string = static_cast<char *>(malloc(size + 1));
  memcpy(string, data, size);
  string[size] = '\0';
  size_t length = strlen(string);
  char *marks = static_cast<char *>(malloc(length + 1));
  for (size_t kind = 0; kind < NFORMATS; ++kind) {
    struct formatstring_parser *parser = formatstring_parsers[kind];
    if (parser == nullptr) continue;
    for (int translated = 0; translated < 2; ++translated) {
      memset(marks, 0, length + 1);
      char *reason = nullptr;
      void *descr = parser->parse(string, translated != 0, marks, &reason);
      bool open = false;
      for (size_t i = 0; i < length; ++i) {
        if (marks[i] & FMTDIR_START) open = true;
        if (marks[i] & (FMTDIR_END | FMTDIR_ERROR)) open = false;
      }
      if (open || marks[length] != 0) abort();
      if (descr == nullptr) {
        if (reason == nullptr) abort();
        free(reason);
        continue;
      }
      if (parser->get_number_of_directives(descr) < 0) abort();
      if (parser->is_unlikely_intentional != nullptr) parser->is_unlikely_intentional(descr);
      void *again = parser->parse(string, translated != 0, nullptr, &reason);
      if (again == nullptr || parser->check(descr, again, true, nullptr, "msgstr")) abort();
      parser->free(again);
      parser->free(descr);
    }
  }
  free(marks);
  free(string);
  return 0;
}
