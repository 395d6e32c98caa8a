// Internet and socket addresses: text forms against a parser and formatter of the test's own (RFC 4291 input,
// RFC 5952 output), the classification rules, native records both ways, and enumeration of an address.
#include "support/streamio_test.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <array>
#include <cstring>
#include <optional>

using namespace streamio_test;

namespace {

using Bytes = std::vector<uint8_t>;

// IPv4 dotted decimal: four decimal parts 0..255, no leading zeros (which could read as octal).
std::optional<Bytes> parse_ipv4(const std::string &text) {
  // Any broken rule returns nullopt at once, so a result holds exactly four bytes. parse_ipv6
  // relies on that when it indexes the dotted tail.
  Bytes out;
  size_t i = 0;
  for (int part = 0; part < 4; part++) {
    if (part > 0) {
      if (i >= text.size() || text[i] != '.') return std::nullopt;
      i++;
    }
    size_t start = i;
    unsigned value = 0;
    // The cap of three digits keeps value at 999 or less. A fourth digit stays unread and then
    // fails as a missing dot or as text left over. The cast is needed because isdigit is undefined
    // for a negative char.
    while (i < text.size() && isdigit(static_cast<unsigned char>(text[i])) && i - start < 3)
      value = value * 10 + (text[i++] - '0');
    // The first test catches an empty part, as in "1..2.3". A lone "0" passes because it is one
    // digit long, while "01" is two long with a leading zero and fails.
    if (i == start || value > 255 || (i - start > 1 && text[start] == '0')) return std::nullopt;
    out.push_back(static_cast<uint8_t>(value));
  }
  if (i != text.size()) return std::nullopt;
  return out;
}

// IPv6: eight groups of 1-4 hex digits, at most one "::", optionally an IPv4 tail in place of two groups.
std::optional<Bytes> parse_ipv6(const std::string &text) {
  std::vector<int> head, tail;  // groups before and after "::"
  bool compressed = false;
  // Points at the list being filled: head until "::" is met, tail from then on. The gap can be
  // sized only when both are complete.
  std::vector<int> *groups = &head;
  size_t i = 0;
  // A leading "::" has no group before it, so it is consumed here; the loop would refuse it as an
  // empty piece. A single leading colon, as in ":1::", is left for the loop and fails that way.
  if (text.compare(0, 2, "::") == 0) {
    compressed = true;
    groups = &tail;
    i = 2;
  }
  while (i < text.size()) {
    size_t end = text.find(':', i);
    std::string piece = text.substr(i, end == std::string::npos ? std::string::npos : end - i);
    if (piece.find('.') != std::string::npos) {
      // The dotted form has to be the last piece, so a colon after it is an error.
      if (end != std::string::npos) return std::nullopt;
      auto v4 = parse_ipv4(piece);
      if (!v4) return std::nullopt;
      groups->push_back(((*v4)[0] << 8) | (*v4)[1]);
      groups->push_back(((*v4)[2] << 8) | (*v4)[3]);
      i = text.size();
      break;
    }
    // Checking length and alphabet first means std::stoi cannot throw and yields at most 0xFFFF.
    // Brackets, blanks and a "%1" suffix fail here too, as does the third colon of "1:::2", which
    // leaves an empty piece.
    if (piece.empty() || piece.size() > 4 || piece.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
      return std::nullopt;
    groups->push_back(std::stoi(piece, nullptr, 16));
    if (end == std::string::npos) {
      i = text.size();
      break;
    }
    i = end + 1;
    // i is just past a colon, so another colon here makes "::". A second "::" is refused because
    // the sizes of two gaps could not be told apart. In "1::" i now equals the text size, so the
    // loop ends with tail empty.
    if (i < text.size() && text[i] == ':') {
      if (compressed) return std::nullopt;
      compressed = true;
      groups = &tail;
      i++;
    } else if (i == text.size()) {
      return std::nullopt;  // a single trailing colon
    }
  }
  size_t count = head.size() + tail.size();
  // With "::" at most seven groups may be written, so the gap stands for at least one. Without it
  // there must be eight, which also refuses the empty string, where the count is 0.
  if (compressed ? count > 7 : count != 8) return std::nullopt;
  std::vector<int> all = head;
  // Zeros pad head up to where tail starts: "fe80::1" has one group on each side, so all grows to
  // 7 and tail makes it 8. Without "::" tail is empty and head already has 8. The count check
  // above ensures that this resize never cuts a group off.
  all.resize(8 - tail.size(), 0);
  all.insert(all.end(), tail.begin(), tail.end());
  Bytes out;
  for (int group : all) {
    // High byte first gives network order, which is what address_bytes is compared against.
    out.push_back(static_cast<uint8_t>(group >> 8));
    out.push_back(static_cast<uint8_t>(group));
  }
  return out;
}

// RFC 5952: lower case, no leading zeros, the longest run (first on a tie) of two or more zero groups as "::",
// the dotted tail only for IPv4-mapped addresses.
std::string format_ipv6(const Bytes &b) {
  char buffer[64];
  if (std::all_of(b.begin(), b.begin() + 10, [](uint8_t v) { return v == 0; }) && b[10] == 0xFF && b[11] == 0xFF) {
    snprintf(buffer, sizeof buffer, "::ffff:%d.%d.%d.%d", b[12], b[13], b[14], b[15]);
    return buffer;
  }
  int groups[8];
  for (int i = 0; i < 8; i++) groups[i] = (b[2 * i] << 8) | b[2 * i + 1];
  // Starting at length 1 means a single zero group cannot win, so "2001:db8:0:1:1:1:1:1" keeps its
  // 0. If no run qualifies, best stays -1, which matches no index below.
  int best = -1, best_len = 1;
  // The header has no increment: a nonzero group advances i by one, a zero run advances it past
  // its end.
  for (int i = 0; i < 8;) {
    if (groups[i] != 0) {
      i++;
      continue;
    }
    int j = i;
    while (j < 8 && groups[j] == 0) j++;
    // The strict comparison keeps the first of equal runs. "2001:db8:0:0:1:0:0:1" has runs of two
    // at groups 2 and 5, and the result is "2001:db8::1:0:0:1".
    if (j - i > best_len) {
      best = i;
      best_len = j - i;
    }
    i = j;
  }
  std::string out;
  for (int i = 0; i < 8; i++) {
    if (i == best) {
      out += "::";
      // Moves to the last group of the run, and the loop's own i++ then steps past it.
      i += best_len - 1;
      continue;
    }
    // No separator at the start or straight after "::", which already ends in a colon.
    if (!out.empty() && out.back() != ':') out += ':';
    snprintf(buffer, sizeof buffer, "%x", groups[i]);
    out += buffer;
  }
  return out;
}

// The length comes from the address itself, 4 or 16 bytes, so comparing the result with a parsed
// vector checks the size as well as the contents.
Bytes address_bytes(GInetAddress *address) {
  const guint8 *bytes = g_inet_address_to_bytes(address);
  return Bytes(bytes, bytes + g_inet_address_get_native_size(address));
}

// The table holds no expected results: whether a text is accepted, its family, bytes and printed
// form all come from the parsers and formatter above. A new text can be added without working out
// its answer.
TEST(InetAddress, TextFormsAgreeWithAnIndependentParser) {
  const char *texts[] = {
      "127.0.0.1",
      "0.0.0.0",
      "255.255.255.255",
      "10.1.2.3",
      "::",
      "::1",
      "1::",
      "fe80::1",
      "2001:db8::1",
      "2001:DB8:0:0:0:0:0:1",
      "2001:db8:0:1:1:1:1:1",
      "2001:0:0:1:0:0:0:1",
      "2001:db8:0:0:1:0:0:1",
      "::ffff:192.0.2.1",
      "::192.0.2.1",
      "::0:1.2.3.4",
      "0:0:0:0:0:0:0:2",
      "1:2:3:4:5:6:7:8",
      "ff02::1:ff00:0",
      "1:2:3:4:5:6:1.2.3.4",
      // not addresses
      "",
      "localhost",
      "1.2.3",
      "1.2.3.4.5",
      "256.1.1.1",
      "01.2.3.4",
      "1.2.3.4:80",
      "[::1]",
      "::1:",
      ":1::",
      "1:::2",
      "1::2::3",
      "12345::",
      "1:2:3:4:5:6:7:8:9",
      "g::",
      " ::1",
      "::1 ",
      "1.2.3.4%0",
      "fe80::1%1",
      "::ffff:1.2.3.256",
  };
  for (const char *text : texts) {
    SCOPED_TRACE(text);
    Ref<GInetAddress> address(g_inet_address_new_from_string(text));
    std::optional<Bytes> v4 = parse_ipv4(text);
    // IPv6 is tried only when IPv4 refused the text, so at most one of the two is set.
    std::optional<Bytes> v6 = v4 ? std::nullopt : parse_ipv6(text);
    if (!v4 && !v6) {
      EXPECT_EQ(address.get(), nullptr);
      continue;
    }
    // The calls below need an address, so a null ends the whole test here, and SCOPED_TRACE names
    // the text.
    ASSERT_NE(address.get(), nullptr);
    EXPECT_EQ(g_inet_address_get_family(address), v4 ? G_SOCKET_FAMILY_IPV4 : G_SOCKET_FAMILY_IPV6);
    EXPECT_EQ(address_bytes(address), v4 ? *v4 : *v6);
    // An accepted IPv4 text is already in its printed form, since leading zeros are refused, and
    // must come back unchanged. IPv6 may change: "2001:DB8:0:0:0:0:0:1" comes back as
    // "2001:db8::1".
    std::string expected = v4 ? text : format_ipv6(*v6);
    EXPECT_EQ(take(g_inet_address_to_string(address)), expected);
  }
}

// The value is 1 shifted by the position of the matching getter below: MC_LINK is 64, or 1 << 6,
// and getters[6] asks for link-local multicast. The property names in the Classification test
// follow the same order, so a change to one list needs the same change in the others.
constexpr unsigned ANY = 1, LOOPBACK = 2, LINK = 4, SITE = 8, MCAST = 16, MC_NODE = 32, MC_LINK = 64, MC_SITE = 128,
                   MC_ORG = 256, MC_GLOBAL = 512;

// The getters in the order of the bits above.
gboolean (*const getters[])(GInetAddress *) = {
    g_inet_address_get_is_any,           g_inet_address_get_is_loopback,      g_inet_address_get_is_link_local,
    g_inet_address_get_is_site_local,    g_inet_address_get_is_multicast,     g_inet_address_get_is_mc_node_local,
    g_inet_address_get_is_mc_link_local, g_inet_address_get_is_mc_site_local, g_inet_address_get_is_mc_org_local,
    g_inet_address_get_is_mc_global,
};

// Folding the answers into one mask lets a single comparison catch a class reported in excess as
// well as one that is missing. "ff05::1" gives 16 | 128 = 144.
unsigned classes_of(GInetAddress *a) {
  unsigned classes = 0;
  for (unsigned bit = 0; bit < G_N_ELEMENTS(getters); bit++)
    if (getters[bit](a)) classes |= 1u << bit;
  return classes;
}

TEST(InetAddress, Classification) {
  struct Case {
    const char *text;
    unsigned classes;
  };
  // Several entries sit on either side of a range's edge: 172.15 and 172.32 enclose the site-local
  // 172.16 to 172.31, and febf is the last link-local prefix before the site-local fec0. IPv4
  // multicast is expected to carry no scope bit, and neither is ff00.
  const Case cases[] = {
      {"0.0.0.0", ANY},
      {"::", ANY},
      {"127.0.0.1", LOOPBACK},
      {"127.45.3.9", LOOPBACK},
      {"::1", LOOPBACK},
      {"::2", 0},
      {"172.15.0.1", 0},
      {"172.16.0.1", SITE},
      {"172.31.255.255", SITE},
      {"172.32.0.1", 0},
      {"192.168.1.1", SITE},
      {"10.1.2.3", SITE},
      {"169.254.3.4", LINK},
      {"fe80::1", LINK},
      {"febf::1", LINK},
      {"fec0::1", SITE},
      {"224.0.0.1", MCAST},
      {"239.255.255.255", MCAST},
      {"240.0.0.1", 0},
      {"ff02::1", MCAST | MC_LINK},
      {"ff0e::1", MCAST | MC_GLOBAL},
      {"ff05::1", MCAST | MC_SITE},
      {"ff08::1", MCAST | MC_ORG},
      {"ff01::1", MCAST | MC_NODE},
      {"ff00::1", MCAST},
      {"8.8.8.8", 0},
  };
  const char *properties[] = {"is-any",          "is-loopback",      "is-link-local",    "is-site-local",
                              "is-multicast",    "is-mc-node-local", "is-mc-link-local", "is-mc-site-local",
                              "is-mc-org-local", "is-mc-global"};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    Ref<GInetAddress> address(g_inet_address_new_from_string(c.text));
    ASSERT_NE(address.get(), nullptr);
    EXPECT_EQ(classes_of(address), c.classes);
    for (unsigned bit = 0; bit < G_N_ELEMENTS(properties); bit++) {
      // Starts as the wrong answer for at least one property: TRUE when no class is expected,
      // FALSE when some are. A g_object_get that wrote nothing would therefore fail the check.
      gboolean value = !c.classes;
      g_object_get(address.get(), properties[bit], &value, nullptr);
      EXPECT_EQ(value != FALSE, (c.classes & (1u << bit)) != 0) << properties[bit];
    }
  }
}

TEST(InetAddress, ConstructorsAndProperties) {
  Ref<GInetAddress> any4(g_inet_address_new_any(G_SOCKET_FAMILY_IPV4));
  Ref<GInetAddress> any6(g_inet_address_new_any(G_SOCKET_FAMILY_IPV6));
  Ref<GInetAddress> loop4(g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4));
  Ref<GInetAddress> loop6(g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV6));
  EXPECT_EQ(take(g_inet_address_to_string(any4)), "0.0.0.0");
  EXPECT_EQ(take(g_inet_address_to_string(any6)), "::");
  EXPECT_EQ(take(g_inet_address_to_string(loop4)), "127.0.0.1");
  EXPECT_EQ(take(g_inet_address_to_string(loop6)), "::1");
  EXPECT_EQ(g_inet_address_get_native_size(loop4), 4u);
  EXPECT_EQ(g_inet_address_get_native_size(loop6), 16u);

  const guint8 ten[4] = {0x0A, 0, 0, 1};
  Ref<GInetAddress> from_bytes(g_inet_address_new_from_bytes(ten, G_SOCKET_FAMILY_IPV4));
  gpointer bytes = nullptr;
  GSocketFamily family = G_SOCKET_FAMILY_INVALID;
  g_object_get(from_bytes.get(), "bytes", &bytes, "family", &family, nullptr);
  // The property hands out the address's own pointer, not a copy, so there is nothing to free
  // here.
  EXPECT_EQ(bytes, g_inet_address_to_bytes(from_bytes));
  EXPECT_EQ(memcmp(bytes, ten, 4), 0);
  EXPECT_EQ(family, G_SOCKET_FAMILY_IPV4);

  // Capture has to start before the call with a bad family, which returns null and logs the failed
  // check.
  LogCapture log;
  EXPECT_EQ(g_inet_address_new_any(G_SOCKET_FAMILY_UNIX), nullptr);
  EXPECT_TRUE(log.contains("G_INET_ADDRESS_FAMILY_IS_VALID"));
  // Text that does not parse is ordinary input and gives null with no log message. The earlier
  // message is cleared so that the final check sees just these two calls.
  log.clear();
  EXPECT_EQ(g_inet_address_new_from_string("example.org"), nullptr);
  EXPECT_EQ(g_inet_address_new_from_string(""), nullptr);
  EXPECT_TRUE(log.messages().empty());
}

TEST(SocketAddress, NativeRecordsBothWays) {
  Ref<GInetAddress> ten(g_inet_address_new_from_string("10.0.0.1"));
  Ref<GSocketAddress> v4(g_inet_socket_address_new(ten, 80));
  EXPECT_EQ(g_socket_address_get_family(v4), G_SOCKET_FAMILY_IPV4);
  ASSERT_EQ(g_socket_address_get_native_size(v4), 16);
  std::array<uint8_t, 16> record{};
  Error error;
  ASSERT_TRUE(g_socket_address_to_native(v4, record.data(), record.size(), error.out()));
  // The platform's record: its own family number in host order, then the port in network order.
  sockaddr_in expected = {};
  expected.sin_family = AF_INET;
  expected.sin_port = htons(80);
  expected.sin_addr.s_addr = htonl(0x0A000001);
  // All 16 bytes are compared, so the padding at the end of the record must be zero, as it is in
  // the zero-initialised expected.
  EXPECT_EQ(memcmp(record.data(), &expected, 16), 0);
  // Port 80 is 0x0050, so network order puts 00 before 50 whatever the host's byte order.
  EXPECT_EQ(record[2], 0x00);
  EXPECT_EQ(record[3], 0x50);
  Ref<GSocketAddress> back(g_socket_address_new_from_native(record.data(), record.size()));
  ASSERT_NE(back.get(), nullptr);
  EXPECT_EQ(take(g_inet_address_to_string(g_inet_socket_address_get_address(G_INET_SOCKET_ADDRESS(back.get())))),
            "10.0.0.1");
  EXPECT_EQ(g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(back.get())), 80);

  Ref<GInetAddress> six(g_inet_address_new_from_string("2001:db8::7"));
  Ref<GSocketAddress> v6(g_inet_socket_address_new(six, 65535));
  ASSERT_EQ(g_socket_address_get_native_size(v6), 28);
  std::array<uint8_t, 28> record6;
  // The fill makes the zero checks below mean something: flow info and scope id read as 0 only if
  // the conversion wrote them.
  record6.fill(0xAA);
  ASSERT_TRUE(g_socket_address_to_native(v6, record6.data(), record6.size(), error.out()));
  sockaddr_in6 native6;
  // Copied rather than cast, because a byte array need not have the alignment of sockaddr_in6.
  memcpy(&native6, record6.data(), sizeof native6);
  EXPECT_EQ(native6.sin6_family, AF_INET6);
  EXPECT_EQ(ntohs(native6.sin6_port), 65535);
  EXPECT_EQ(native6.sin6_flowinfo, 0u);
  EXPECT_EQ(native6.sin6_scope_id, 0u);
  EXPECT_EQ(memcmp(native6.sin6_addr.s6_addr, g_inet_address_to_bytes(six), 16), 0);
  Ref<GSocketAddress> back6(g_socket_address_new_from_native(record6.data(), record6.size()));
  ASSERT_NE(back6.get(), nullptr);
  EXPECT_EQ(g_socket_address_get_family(back6), G_SOCKET_FAMILY_IPV6);
  GSocketFamily family = G_SOCKET_FAMILY_INVALID;
  g_object_get(back6.get(), "family", &family, nullptr);
  EXPECT_EQ(family, G_SOCKET_FAMILY_IPV6);

  // One byte less than the 16 and 28 that the two records need.
  EXPECT_FALSE(g_socket_address_to_native(v4, record.data(), 15, error.out()));
  expect_io_error(error, G_IO_ERROR_NO_SPACE, "Not enough space for socket address");
  EXPECT_FALSE(g_socket_address_to_native(v6, record6.data(), 27, error.out()));
  expect_io_error(error, G_IO_ERROR_NO_SPACE, "Not enough space for socket address");

  // Too short for any family, a family without addresses, or shorter than its family's record.
  EXPECT_EQ(g_socket_address_new_from_native(record.data(), 1), nullptr);
  // The record has its full size, so the family alone is the reason for the refusal.
  sockaddr_in unix_family = {};
  unix_family.sin_family = AF_UNIX;
  EXPECT_EQ(g_socket_address_new_from_native(&unix_family, sizeof unix_family), nullptr);
  EXPECT_EQ(g_socket_address_new_from_native(record.data(), 15), nullptr);
  EXPECT_EQ(g_socket_address_new_from_native(record6.data(), 27), nullptr);
}

TEST(SocketAddress, EnumeratesItselfOnce) {
  Ref<GInetAddress> loop(g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV6));
  Ref<GSocketAddress> address(g_inet_socket_address_new(loop, 7));
  Ref<GSocketAddressEnumerator> enumerator(g_socket_connectable_enumerate(G_SOCKET_CONNECTABLE(address.get())));
  Error error;
  Ref<GSocketAddress> first(g_socket_address_enumerator_next(enumerator, nullptr, error.out()));
  // The enumerator yields the very object it was made from, not an equal copy.
  EXPECT_EQ(first.get(), address.get());
  // Null with no error set marks the end of the walk, as opposed to a failure.
  EXPECT_EQ(g_socket_address_enumerator_next(enumerator, nullptr, error.out()), nullptr);
  EXPECT_EQ(error.error, nullptr);

  // The first enumerator is used up, so the asynchronous form needs a fresh one.
  Ref<GSocketAddressEnumerator> again(g_socket_connectable_enumerate(G_SOCKET_CONNECTABLE(address.get())));
  // The first round must yield the address and the second the end of the walk. The cast gives both
  // list elements one type, without which the loop would not compile.
  for (GSocketAddress *expected : {address.get(), static_cast<GSocketAddress *>(nullptr)}) {
    AsyncCapture capture;
    g_socket_address_enumerator_next_async(again, nullptr, AsyncCapture::callback, &capture);
    EXPECT_EQ(capture.calls, 0);  // completes in an idle, never inside the call
    capture.wait();
    Ref<GSocketAddress> got(g_socket_address_enumerator_next_finish(again, capture.result, error.out()));
    EXPECT_EQ(got.get(), expected);
    EXPECT_EQ(error.error, nullptr);
  }
  // An enumerator dropped before its address was taken releases it.
  Ref<GSocketAddressEnumerator> unused(g_socket_connectable_enumerate(G_SOCKET_CONNECTABLE(address.get())));
}

}  // namespace
