// Any string through every format kind: the parse with a mark array (marks inside the string, every START
// closed by an END or an ERROR), and a valid string compared with itself, which must be compatible.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <initializer_list>

#include "catalogtools.h"

// The plural-formula code is built into both vernac and catalogtools, which the ODR check would flag.
extern "C" const char *__asan_default_options() { return "detect_odr_violation=0"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  char *string = static_cast<char *>(malloc(size + 1));
  memcpy(string, data, size);
  string[size] = '\0';
  size_t length = strlen(string);
  char *marks = static_cast<char *>(malloc(length + 1));
  for (size_t kind = 0; kind < NFORMATS; ++kind) {
    const formatstring_parser *parser = formatstring_parsers[kind];
    for (bool translated : {false, true}) {
      memset(marks, 0, length + 1);
      char *reason = nullptr;
      void *descr = parser->parse(string, translated, length > 0 ? marks : nullptr, &reason);
      if (marks[length] != 0) abort();
      bool open = false;
      for (size_t i = 0; i < length; ++i) {
        if (marks[i] & FMTDIR_START) open = true;
        if (marks[i] & (FMTDIR_END | FMTDIR_ERROR)) open = false;
      }
      if (open) abort();
      if (descr == nullptr) {
        if (reason == nullptr) abort();
        free(reason);
        continue;
      }
      if (reason != nullptr) abort();
      if (parser->get_number_of_directives(descr) < 0) abort();
      if (parser->is_unlikely_intentional != nullptr) parser->is_unlikely_intentional(descr);
      if (parser->check(descr, descr, true, nullptr, "msgstr")) abort();
      if (parser->check(descr, descr, false, nullptr, "msgstr")) abort();
      parser->free(descr);
    }
  }
  free(marks);
  free(string);
  return 0;
}
