// Fuzzes the WinHTTP stand-in's response reader: the first byte says whether the request was HEAD, the rest is
// what the server sent. Any input ends in a result code, with a status from the head's line when it succeeds.
#include <cstdlib>

#include "winhttp_response.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  int status;
  uint64_t body;
  DWORD result = winhttp::parse_response(data + 1, size - 1, (data[0] & 1) != 0, &status, &body);
  if (result == ERROR_SUCCESS && (status < 200 || status > 599 || body > size)) abort();
  return 0;
}
