// Any bytes as a Java properties file: reports only, and what was read written back and read again.
#include "side_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  return fuzz_side_format(data, size, &input_format_properties, msgdomain_list_print_properties);
}
