// Fuzzes address text: whatever parses must write back as text that parses to the same bytes, and the
// classification getters must run on it.
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_input.h"

// Sends one input through parse, print and parse again, then through a native socket address and
// back, and calls abort on a mismatch so that the fuzzer records a crash. Text that does not parse
// is an ordinary outcome and returns 0.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // The input has no terminator, so the copy supplies one; a zero byte inside it ends the text
  // early.
  std::string text(reinterpret_cast<const char *>(data), size);
  GInetAddress *address = g_inet_address_new_from_string(text.c_str());
  if (address == nullptr) return 0;
  char *written = g_inet_address_to_string(address);
  if (written == nullptr) abort();
  GInetAddress *again = g_inet_address_new_from_string(written);
  // The family is compared first, so one size fits both byte arrays.
  if (again == nullptr || g_inet_address_get_family(again) != g_inet_address_get_family(address) ||
      memcmp(g_inet_address_to_bytes(again), g_inet_address_to_bytes(address),
             g_inet_address_get_native_size(address)) != 0)
    abort();
  (void)(g_inet_address_get_is_any(address) + g_inet_address_get_is_loopback(address) +
         g_inet_address_get_is_site_local(address) + g_inet_address_get_is_mc_global(address));
  GSocketAddress *socket_address = g_inet_socket_address_new(address, 443);
  guint8 native[28];
  if (!g_socket_address_to_native(socket_address, native, sizeof native, nullptr)) abort();
  GSocketAddress *back = g_socket_address_new_from_native(native, sizeof native);
  if (back == nullptr || g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(back)) != 443) abort();
  g_object_unref(back);
  g_object_unref(socket_address);
  g_object_unref(again);
  g_free(written);
  g_object_unref(address);
  return 0;
}
