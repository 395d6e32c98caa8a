// The resolvers without the outside network: literal addresses, localhost and 127.0.0.1 against the C library's
// own answers, the conversion of platform codes into resolver errors, SRV look-ups against the tests' DNS
// responder on a loopback port (answers, each failure, hostile messages, a server that never answers), the DNS
// reader on crafted messages, and the RFC 2782 order with a fixed seed.
#include "support/streamio_test.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netdb.h>

#include <functional>
#include <map>
#include <set>
#include <thread>

#include "gresolver_internal.h"
#include "support/dns_responder.h"

using namespace streamio_test;

namespace {

// Walks the list in order and keeps that order, so comparisons also check the sequence of the
// addresses. A null list gives an empty vector. The list is only read here; the caller still has
// to free it.
std::vector<std::string> address_texts(GList *addresses) {
  std::vector<std::string> texts;
  for (GList *l = addresses; l != nullptr; l = l->next)
    texts.push_back(take(g_inet_address_to_string(G_INET_ADDRESS(l->data))));
  return texts;
}

// Plain copy of one SRV target, so that whole lists can be compared with == and written inline in
// the tests. The order is host, port, priority, weight; in a DNS record the order is priority,
// weight, port, so the same numbers appear rearranged in the crafted messages below.
struct Target {
  std::string host;
  int port, priority, weight;
  bool operator==(const Target &) const = default;
};

// Copies the host names into strings, so the result stays valid after g_resolver_free_targets.
// Like address_texts it keeps the order and leaves the list to the caller.
std::vector<Target> targets_of(GList *targets) {
  std::vector<Target> out;
  for (GList *l = targets; l != nullptr; l = l->next) {
    auto *t = static_cast<GSrvTarget *>(l->data);
    out.push_back({g_srv_target_get_hostname(t), g_srv_target_get_port(t), g_srv_target_get_priority(t),
                   g_srv_target_get_weight(t)});
  }
  return out;
}

// Makes a fresh resolver instead of the shared default one; Ref takes over the reference that
// g_object_new returns.
Ref<GResolver> new_threaded() { return Ref<GResolver>(G_RESOLVER(g_object_new(G_TYPE_THREADED_RESOLVER, nullptr))); }

// Counts the entries of /proc/self/task, where Linux keeps one numbered directory per thread of
// the process; the test skips "." and "..". The count includes threads that no resolver started,
// so only the difference between two counts means anything.
int thread_count() {
  int count = 0;
  DIR *dir = opendir("/proc/self/task");
  while (dirent *entry = readdir(dir))
    if (entry->d_name[0] != '.') count++;
  closedir(dir);
  return count;
}

// A resolver that records the names it is asked for and answers nothing.
struct RecordingResolver {
  GResolver parent_instance;
};
struct RecordingResolverClass {
  GResolverClass parent_class;
};
// Filled by both look-up functions below in the order of the calls. It is global and outlives the
// resolver, so a test must clear it before use.
std::vector<std::string> recorded_names;
G_DEFINE_TYPE(RecordingResolver, recording_resolver, G_TYPE_RESOLVER)
GList *recording_by_name(GResolver *, const gchar *name, GCancellable *, GError **) {
  recorded_names.push_back(name);
  return nullptr;
}
// By the time this is called, service, protocol and domain have been joined into one name such as
// "_ldap._udp.d"; that joined name is what gets recorded.
GList *recording_service(GResolver *, const gchar *name, GCancellable *, GError **) {
  recorded_names.push_back(name);
  return nullptr;
}
// Fills in just the two synchronous slots that the test goes through; the rest stay as GResolver
// set them.
void recording_resolver_class_init(RecordingResolverClass *klass) {
  G_RESOLVER_CLASS(klass)->lookup_by_name = recording_by_name;
  G_RESOLVER_CLASS(klass)->lookup_service = recording_service;
}
void recording_resolver_init(RecordingResolver *) {}

}  // namespace

// A literal address must come back as itself from both the synchronous and the asynchronous call.
// The cancelled cancellable shows that the synchronous path answers before any step that could
// wait or be cancelled.
TEST(Resolver, LiteralsNeedNoLookUp) {
  Ref<GResolver> resolver(g_resolver_get_default());
  EXPECT_TRUE(G_IS_THREADED_RESOLVER(resolver.get()));
  Ref<GCancellable> cancelled(g_cancellable_new());
  // Cancelled before the first call, so a literal that was sent through a real look-up would give
  // a cancellation error and an empty list.
  g_cancellable_cancel(cancelled);
  for (const char *literal : {"10.1.2.3", "::1", "fe80::1"}) {
    Error error;
    GList *addresses = g_resolver_lookup_by_name(resolver, literal, cancelled, error.out());
    EXPECT_EQ(address_texts(addresses), std::vector<std::string>{literal});
    g_resolver_free_addresses(addresses);

    // A new capture for every literal, so its count starts at zero for the check that follows.
    AsyncCapture capture;
    g_resolver_lookup_by_name_async(resolver, literal, nullptr, AsyncCapture::callback, &capture);
    EXPECT_EQ(capture.calls, 0);  // always through an idle
    capture.wait();
    addresses = g_resolver_lookup_by_name_finish(resolver, capture.result, error.out());
    EXPECT_EQ(address_texts(addresses), std::vector<std::string>{literal});
    g_resolver_free_addresses(addresses);
  }
}

// What "localhost" means depends on the machine, so the expected list is taken from getaddrinfo at
// run time, and four ways of asking (plain, with a cancellable, and both asynchronously) must give
// that same list in that same order.
TEST(Resolver, LocalhostAsTheCLibraryResolvesIt) {
  addrinfo *platform = nullptr;
  // Uses the resolver's own hints. With other hints getaddrinfo may repeat an address for several
  // socket types or leave a family out, and the exact comparison would fail.
  ASSERT_EQ(getaddrinfo("localhost", nullptr, &_g_resolver_addrinfo_hints, &platform), 0);
  std::vector<std::string> expected;
  for (addrinfo *ai = platform; ai != nullptr; ai = ai->ai_next) {
    char text[INET6_ADDRSTRLEN];
    // inet_ntop wants the bare address bytes, which sit at different places in the two sockaddr
    // types. The cast in the first arm gives both arms of the conditional a common pointer type.
    void *bytes = ai->ai_family == AF_INET
                      ? static_cast<void *>(&reinterpret_cast<sockaddr_in *>(ai->ai_addr)->sin_addr)
                      : &reinterpret_cast<sockaddr_in6 *>(ai->ai_addr)->sin6_addr;
    expected.push_back(inet_ntop(ai->ai_family, bytes, text, sizeof text));
  }
  freeaddrinfo(platform);

  Ref<GResolver> resolver = new_threaded();
  Error error;
  GList *addresses = g_resolver_lookup_by_name(resolver, "localhost", nullptr, error.out());
  EXPECT_EQ(address_texts(addresses), expected) << error.message();
  g_resolver_free_addresses(addresses);

  // With a cancellable the look-up runs on the pool; asynchronously too.
  Ref<GCancellable> cancellable(g_cancellable_new());
  addresses = g_resolver_lookup_by_name(resolver, "localhost", cancellable, error.out());
  EXPECT_EQ(address_texts(addresses), expected) << error.message();
  g_resolver_free_addresses(addresses);

  // Both look-ups are started before either is waited for, so they are pending together on one
  // resolver, one with and one without a cancellable.
  AsyncCapture first, second;
  g_resolver_lookup_by_name_async(resolver, "localhost", nullptr, AsyncCapture::callback, &first);
  g_resolver_lookup_by_name_async(resolver, "localhost", cancellable, AsyncCapture::callback, &second);
  first.wait();
  second.wait();
  // Wherever the work was done, the callback must run in the thread that started the look-up.
  EXPECT_EQ(first.thread, g_thread_self());
  GList *one = g_resolver_lookup_by_name_finish(resolver, first.result, error.out());
  GList *two = g_resolver_lookup_by_name_finish(resolver, second.result, error.out());
  first.reset();  // the lists outlive their requests
  second.reset();
  EXPECT_EQ(address_texts(one), expected);
  EXPECT_EQ(address_texts(two), expected);
  g_resolver_free_addresses(one);
  g_resolver_free_addresses(two);
}

TEST(Resolver, ReverseLookUpOfLoopback) {
  sockaddr_in native = {};
  native.sin_family = AF_INET;
  native.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  char expected[NI_MAXHOST];
  ASSERT_EQ(getnameinfo(reinterpret_cast<sockaddr *>(&native), sizeof native, expected, sizeof expected, nullptr, 0,
                        NI_NAMEREQD),
            0);

  Ref<GResolver> resolver = new_threaded();
  Ref<GInetAddress> loopback(g_inet_address_new_from_string("127.0.0.1"));
  Error error;
  EXPECT_EQ(take(g_resolver_lookup_by_address(resolver, loopback, nullptr, error.out())), expected);
  AsyncCapture capture;
  g_resolver_lookup_by_address_async(resolver, loopback, nullptr, AsyncCapture::callback, &capture);
  capture.wait();
  EXPECT_EQ(take(g_resolver_lookup_by_address_finish(resolver, capture.result, error.out())), expected);
}

// Calls the two conversion functions directly with made-up codes, so no look-up has to fail for
// real. EAI_AGAIN, for instance, must become TEMPORARY_FAILURE in both directions, with the text
// of gai_strerror after a prefix that quotes the host name or the address.
TEST(Resolver, PlatformCodesBecomeResolverErrors) {
  struct Case {
    int code;
    int expected;
  } cases[] = {{EAI_NONAME, G_RESOLVER_ERROR_NOT_FOUND}, {EAI_NODATA, G_RESOLVER_ERROR_NOT_FOUND},
               {EAI_FAIL, G_RESOLVER_ERROR_NOT_FOUND},   {EAI_AGAIN, G_RESOLVER_ERROR_TEMPORARY_FAILURE},
               {EAI_MEMORY, G_RESOLVER_ERROR_INTERNAL},  {EAI_FAMILY, G_RESOLVER_ERROR_INTERNAL}};
  Ref<GInetAddress> address(g_inet_address_new_from_string("192.0.2.7"));
  for (const Case &c : cases) {
    // Declared inside the loop so that no error is left over from the previous code; it is cleared
    // once more between the forward and the reverse conversion.
    Error error;
    EXPECT_EQ(_g_resolver_addresses_from_addrinfo("host.example", nullptr, c.code, 0, error.out()), nullptr);
    ASSERT_TRUE(error.is(G_RESOLVER_ERROR, c.expected)) << c.code;
    EXPECT_EQ(error.message(), std::string("Error resolving 'host.example': ") + gai_strerror(c.code));
    error.clear();
    EXPECT_EQ(_g_resolver_name_from_nameinfo(address, "", c.code, 0, error.out()), nullptr);
    ASSERT_TRUE(error.is(G_RESOLVER_ERROR, c.expected)) << c.code;
    EXPECT_EQ(error.message(), std::string("Error reverse-resolving '192.0.2.7': ") + gai_strerror(c.code));
  }
  Error error;
  // EAI_SYSTEM means that the reason is in errno, which is passed as the fourth argument. The
  // message must therefore carry the text of ENOMEM and not that of the EAI code.
  _g_resolver_addresses_from_addrinfo("h", nullptr, EAI_SYSTEM, ENOMEM, error.out());
  EXPECT_EQ(error.message(), std::string("Error resolving 'h': ") + g_strerror(ENOMEM));
}

// The conversion to ASCII is done by the public GResolver calls, before the implementation's slot
// is reached. The recording resolver answers null to everything, so the results are ignored and
// only the recorded names count.
TEST(Resolver, NamesReachTheImplementationInAsciiForm) {
  Ref<GResolver> resolver(G_RESOLVER(g_object_new(recording_resolver_get_type(), nullptr)));
  recorded_names.clear();
  Error error;
  // The literal is split because a hex escape takes in every hex digit that follows: written in
  // one piece, the "c" of "cher" would become part of \xBC. The bytes C3 BC are the UTF-8 form of
  // u with diaeresis.
  g_resolver_lookup_by_name(resolver,
                            "b\xC3\xBC"
                            "cher.example",
                            nullptr, error.out());
  g_resolver_lookup_service(resolver, "ldap", "udp", "d", nullptr, error.out());
  g_resolver_lookup_service(resolver, "xmpp", "tcp",
                            "m\xC3\xBC"
                            "nchen.de",
                            nullptr, error.out());
  // The service and protocol labels get their underscores and stay as they are, and the domain
  // behind them is encoded. A domain that is ASCII already, such as "d", passes through unchanged.
  EXPECT_EQ(recorded_names,
            (std::vector<std::string>{"xn--bcher-kva.example", "_ldap._udp.d", "_xmpp._tcp.xn--mnchen-3ya.de"}));

  LogCapture log;
  // A null protocol breaks the precondition of the call: it must return null and log the failed
  // check. The last argument is null because a broken precondition is reported in the log and not
  // through a GError.
  EXPECT_EQ(g_resolver_lookup_service(resolver, "ldap", nullptr, "d", nullptr, nullptr), nullptr);
  EXPECT_TRUE(log.contains("protocol != NULL"));
}

// One resolver is asked three times while the script of the responder changes in between: once
// synchronously, once asynchronously, and once for a domain that refuses the service.
TEST(Resolver, ServiceRecordsFromTheResponder) {
  DnsResponder dns;
  Ref<GResolver> resolver = new_threaded();
  dns.answer({{"b.example", 5222, 10, 0}, {"a.example", 5269, 0, 5}, {"c.example", 5223, 10, 0}});
  Error error;
  GList *targets = g_resolver_lookup_service(resolver, "xmpp", "tcp", "example", nullptr, error.out());
  EXPECT_EQ(dns.last_name(), "_xmpp._tcp.example");
  // Priority 0 first; the records are collected last first, and the two of weight 0 keep that order.
  EXPECT_EQ(targets_of(targets),
            (std::vector<Target>{{"a.example", 5269, 0, 5}, {"c.example", 5223, 10, 0}, {"b.example", 5222, 10, 0}}))
      << error.message();
  g_resolver_free_targets(targets);

  AsyncCapture capture;
  g_resolver_lookup_service_async(resolver, "xmpp", "tcp", "example", nullptr, AsyncCapture::callback, &capture);
  capture.wait();
  targets = g_resolver_lookup_service_finish(resolver, capture.result, error.out());
  // The first look-up has already settled the order, so a count is enough to show that the
  // asynchronous path delivers the whole answer.
  EXPECT_EQ(targets_of(targets).size(), 3u) << error.message();
  g_resolver_free_targets(targets);

  // The domain says the service is not offered: no targets and no error.
  dns.answer({{".", 0, 0, 0}});
  EXPECT_EQ(g_resolver_lookup_service(resolver, "xmpp", "tcp", "example", nullptr, error.out()), nullptr);
  // Null alone could also mean failure; the unset error is what tells a refused service from a
  // failed look-up.
  EXPECT_EQ(error.error, nullptr);
}

// Each case scripts the responder and then asks for the same name, so the differences in code and
// message come from the answer alone. An answer without records counts as NOT_FOUND whether the
// name is missing or just has no data.
TEST(Resolver, ServiceFailures) {
  DnsResponder dns;
  Ref<GResolver> resolver = new_threaded();
  // In the pointer-loop case the target name lies at octet 48: 12 of header, 18 of question for
  // "_ldap._tcp.d", 12 of record fields and 6 of priority, weight and port. The pointer 0xC0 0x30
  // leads to octet 48 again. Its data length of 8 is correct, so the loop is the sole defect.
  struct Case {
    const char *name;
    std::function<void()> script;
    int code;
    const char *message;
  } cases[] = {
      {"no such name", [&] { dns.answer({}, 3); }, G_RESOLVER_ERROR_NOT_FOUND, "No service record for '_ldap._tcp.d'"},
      {"no data", [&] { dns.answer({}, 0); }, G_RESOLVER_ERROR_NOT_FOUND, "No service record for '_ldap._tcp.d'"},
      {"server failure", [&] { dns.answer({}, 2); }, G_RESOLVER_ERROR_TEMPORARY_FAILURE,
       "Temporarily unable to resolve '_ldap._tcp.d'"},
      {"format error", [&] { dns.answer({}, 1); }, G_RESOLVER_ERROR_INTERNAL, "Error resolving '_ldap._tcp.d'"},
      // One record claimed, and a body cut inside its fixed fields.
      {"cut answer",
       [&] {
         // 0xC0 0x0C is a compressed name pointing to octet 12, where the question's name starts
         // behind the header. Type 33 (SRV) follows, and then the message ends after one of the
         // two octets of the class.
         dns.raw(1, {0xC0, 0x0C, 0x00, 0x21, 0x00});
       },
       G_RESOLVER_ERROR_INTERNAL, "Error resolving '_ldap._tcp.d'"},
      // A target name that points at itself.
      {"pointer loop", [&] { dns.raw(1, {0xC0, 0x0C, 0, 33, 0, 1, 0, 0, 0, 0, 0, 8, 0, 0, 0, 0, 0, 80, 0xC0, 0x30}); },
       G_RESOLVER_ERROR_INTERNAL, "Error resolving '_ldap._tcp.d'"},
  };
  for (Case &c : cases) {
    // The script has to run before the look-up, since the responder answers with whatever was set
    // last.
    c.script();
    Error error;
    EXPECT_EQ(g_resolver_lookup_service(resolver, "ldap", "tcp", "d", nullptr, error.out()), nullptr) << c.name;
    EXPECT_TRUE(error.is(G_RESOLVER_ERROR, c.code)) << c.name << ": " << error.message();
    EXPECT_EQ(error.message(), c.message) << c.name;
  }
}

// The server stays silent, so every look-up here would last until the platform's time-out. That
// makes it possible to tell a call that returns on cancellation from one that waits for its
// worker.
TEST(Resolver, CancelledLookUpsReturnAtOnceAndThreadsStayBounded) {
  DnsResponder dns;
  dns.silence();
  Ref<GResolver> resolver = new_threaded();

  Ref<GCancellable> cancellable(g_cancellable_new());
  // The call under test blocks this thread, so the cancellation has to come from another one; the
  // pause of 100 ms lets the look-up get under way first.
  std::thread canceller([&] {
    g_usleep(100 * 1000);
    g_cancellable_cancel(cancellable);
  });
  gint64 start = g_get_monotonic_time();
  Error error;
  EXPECT_EQ(g_resolver_lookup_service(resolver, "ldap", "tcp", "d", cancellable, error.out()), nullptr);
  // Joined before the time is read and before the cancellable goes out of scope; a std::thread
  // that is still joinable when destroyed ends the process.
  canceller.join();
  EXPECT_LT(g_get_monotonic_time() - start, 900 * 1000);  // well before the server's one-second time-out
  expect_io_error(error, G_IO_ERROR_CANCELLED, "Operation was cancelled");

  // Many cancelled look-ups: the pool never grows past its limit, and queued ones complete at once.
  int before = thread_count();
  // Created at full size because the address of every element is handed to a callback; a vector
  // that grew while look-ups were pending would move the captures away from under them.
  std::vector<AsyncCapture> captures(60);
  std::vector<Ref<GCancellable>> cancellables;
  for (AsyncCapture &capture : captures) {
    // One cancellable per look-up, so that 60 separate cancellations are tested and not one shared
    // by all.
    cancellables.emplace_back(g_cancellable_new());
    g_resolver_lookup_service_async(resolver, "ldap", "tcp", "d", cancellables.back(), AsyncCapture::callback,
                                    &capture);
  }
  g_usleep(50 * 1000);
  for (auto &c : cancellables) g_cancellable_cancel(c);
  for (AsyncCapture &capture : captures) {
    capture.wait();
    EXPECT_EQ(g_resolver_lookup_service_finish(resolver, capture.result, error.out()), nullptr);
    EXPECT_TRUE(error.is(G_IO_ERROR, G_IO_ERROR_CANCELLED));
    // The same error is passed to the next finish call, and a GError must be unset before it is
    // set again.
    error.clear();
  }
  // All 60 callbacks have run by now, but a worker caught in the platform call is still there
  // until its time-out, so the count is taken while such threads still exist.
  EXPECT_LE(thread_count() - before, RESOLVER_MAX_THREADS);
  // Once the running ones have given up (the server's one-second time-out), the queued ones are dropped unrun:
  // only the first look-up and those that were running ever asked the server.
  g_usleep(2500 * 1000);
  EXPECT_LE(dns.queries(), 1 + RESOLVER_MAX_THREADS);
}

// Feeds byte arrays straight to the reader, with no resolver and no socket. Good messages are
// built by the responder's helpers, and the bad ones differ from them in one chosen place.
TEST(Resolver, DnsReaderOnCraftedMessages) {
  auto question = DnsResponder::question_for("_x._tcp.d");
  auto good = DnsResponder::build(7, question, {{"a.d", 1, 2, 3}, {"b.d", 4, 5, 6}}, 0);
  GList *targets = nullptr;
  ASSERT_TRUE(_g_dns_read_srv_answer(good.data(), good.size(), &targets));
  // The reader returns the records last first and does not sort them; the sorting by priority is
  // tested separately below.
  EXPECT_EQ(targets_of(targets), (std::vector<Target>{{"b.d", 4, 5, 6}, {"a.d", 1, 2, 3}}));  // reversed
  g_resolver_free_targets(targets);

  // Every cut of a good message is refused, but the cut after the last record's end.
  for (size_t cut = 0; cut < good.size(); cut++) {
    // The copy holds exactly the octets before the cut, so the reader has nothing valid behind the
    // length it is given. The first round passes an empty message.
    std::vector<uint8_t> part(good.begin(), good.begin() + cut);
    EXPECT_FALSE(_g_dns_read_srv_answer(part.data(), part.size(), &targets)) << cut;
    // The free above left the old pointer in targets, so null here shows that a refusal resets the
    // result. It also shows that records read before the cut are not handed out.
    EXPECT_EQ(targets, nullptr);
  }

  // Label octets that are not plain text are escaped; a target compressed into the question's name.
  auto header = DnsResponder::build(7, question, {}, 0);
  // Octets 6 and 7 of a DNS header hold the number of answers. The message was built with none, so
  // the count must be raised by hand to match the two records appended below.
  header[7] = 2;
  // The data lengths count 6 octets of priority, weight and port plus the name: 6 + 5 = 11 for the
  // label of three octets with its length and final zero, and 6 + 4 = 10 for "h" followed by a
  // pointer to octet 12, the question's name.
  std::vector<uint8_t> records = {0xC0, 0x0C, 0, 33, 0, 1, 0, 0, 0, 0, 0, 11, 0, 1, 0, 2, 0, 3, 3, 'a', '.',  0x01, 0,
                                  0xC0, 0x0C, 0, 33, 0, 1, 0, 0, 0, 0, 0, 10, 0, 1, 0, 2, 0, 3, 1, 'h', 0xC0, 0x0C};
  std::vector<uint8_t> message = header;
  message.insert(message.end(), records.begin(), records.end());
  ASSERT_TRUE(_g_dns_read_srv_answer(message.data(), message.size(), &targets));
  // The dot inside the label becomes "\." so that it can't be taken for a separator, and the octet
  // 1 becomes "\001". The second name continues in the question, which gives "h._x._tcp.d".
  EXPECT_EQ(targets_of(targets), (std::vector<Target>{{"h._x._tcp.d", 3, 1, 2}, {"a\\.\\001", 3, 1, 2}}));
  g_resolver_free_targets(targets);

  // Pointers forward or into their own run, a name over 255 octets, and the reserved label types.
  auto with_target = [&](std::vector<uint8_t> name) {
    // Wraps the given name octets in an otherwise correct message with one record, so that a
    // refusal can come only from the name.
    std::vector<uint8_t> m = DnsResponder::build(7, question, {}, 0);
    m[7] = 1;
    // The data length covers the name and the 6 octets before it, and is written high octet first.
    // The long name below has 306 octets, which gives 312, stored as 1 and 56.
    size_t length = 6 + name.size();
    std::vector<uint8_t> rr = {
        0xC0, 0x0C, 0, 33, 0, 1, 0, 0, 0, 0, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length),
        0,    1,    0, 2,  0, 3};
    rr.insert(rr.end(), name.begin(), name.end());
    m.insert(m.end(), rr.begin(), rr.end());
    return m;
  };
  // With an empty name the message ends where the target name would begin, so its size is the
  // offset of that name: 12 of header, 15 of question and 18 of record make 45.
  size_t here = with_target({}).size();
  std::vector<uint8_t> long_name;
  // Five labels of 60 octets, each within the limit of 63 for a label, take 5 * 61 + 1 = 306
  // octets together and break only the limit of 255 for the whole name.
  for (int i = 0; i < 5; i++) {
    long_name.push_back(60);
    long_name.insert(long_name.end(), 60, 'x');
  }
  long_name.push_back(0);
  // The first pointer leads to the octet right behind itself, and the second back to the "a"
  // before it, which would repeat for ever. In the last two the top bits of the length octet are
  // 01 and 10, neither a plain label (00) nor a pointer (11).
  for (auto bad : {std::vector<uint8_t>{0xC0, static_cast<uint8_t>(here + 2)},
                   std::vector<uint8_t>{1, 'a', 0xC0, static_cast<uint8_t>(here)}, long_name,
                   std::vector<uint8_t>{0x41, 0}, std::vector<uint8_t>{0x80, 0}}) {
    auto m = with_target(bad);
    EXPECT_FALSE(_g_dns_read_srv_answer(m.data(), m.size(), &targets));
  }
}

// Covers the fixed rules first (empty list, refused service, priorities), then the weighted
// choice, which can only be checked by counting over many runs.
TEST(SrvTarget, Rfc2782Order) {
  // Builds the list in the order given. Each list goes straight into the sort, which takes it
  // over; what the test frees is the list that the sort returns.
  auto make = [](std::vector<Target> in) {
    GList *list = nullptr;
    for (const Target &t : in)
      list = g_list_append(list, g_srv_target_new(t.host.c_str(), t.port, t.priority, t.weight));
    return list;
  };
  EXPECT_EQ(g_srv_target_list_sort(nullptr), nullptr);
  EXPECT_EQ(g_srv_target_list_sort(make({{".", 0, 0, 0}})), nullptr);
  GList *sorted = g_srv_target_list_sort(make({{"a", 1, 10, 0}, {"b", 2, 0, 5}, {"c", 3, 10, 0}}));
  // Priority 0 comes before 10 whatever the weights are. The two targets of weight 0 stay in the
  // order in which they came in, so "a" is still before "c".
  EXPECT_EQ(targets_of(sorted), (std::vector<Target>{{"b", 2, 0, 5}, {"a", 1, 10, 0}, {"c", 3, 10, 0}}));
  g_resolver_free_targets(sorted);

  // Weights 0 and 100 in one priority: the heavy target comes first 100 times in 101.
  g_random_set_seed(2782);
  int heavy_first = 0;
  // 100 times 101, so that the expected count is a whole number: the draw has 101 outcomes, 0 to
  // 100, and only 0 picks the light target, which leaves 10000 for the heavy one.
  const int runs = 10100;
  for (int i = 0; i < runs; i++) {
    GList *list = g_srv_target_list_sort(make({{"light", 1, 0, 0}, {"heavy", 2, 0, 100}}));
    heavy_first += targets_of(list)[0].host == "heavy";
    g_resolver_free_targets(list);
  }
  // The standard deviation is about 10, so 60 leaves ample room while still catching a draw that
  // is off by a few outcomes.
  EXPECT_NEAR(heavy_first, 10000, 60);

  // Three weights: first places in proportion 1:2:3 (plus the draw of 0 for the first).
  std::map<std::string, int> firsts;
  for (int i = 0; i < 6000; i++) {
    GList *list = g_srv_target_list_sort(make({{"w3", 1, 0, 3}, {"w1", 1, 0, 1}, {"w2", 1, 0, 2}}));
    auto order = targets_of(list);
    firsts[order[0].host]++;
    // Being drawn must not lose or repeat a target: all three hosts have to be in the result of
    // every run.
    std::set<std::string> hosts;
    for (auto &t : order) hosts.insert(t.host);
    EXPECT_EQ(hosts.size(), 3u);
    g_resolver_free_targets(list);
  }
  // The weights add up to 6, so the draw has seven outcomes, 0 to 6. The target w1 gets 0 as well
  // as its own share, two of seven like w2, and w3 gets three. That makes about 1714, 1714 and
  // 2571 of 6000.
  EXPECT_NEAR(firsts["w1"], 6000 * 2 / 7, 150);
  EXPECT_NEAR(firsts["w2"], 6000 * 2 / 7, 150);
  EXPECT_NEAR(firsts["w3"], 6000 * 3 / 7, 150);
}

// Runs the three kinds of asynchronous look-up on a main context of its own. The type is a kind of
// threaded resolver, and its results must reach the context that was the thread's default at the
// start of the look-up.
TEST(Win32Resolver, AsynchronousLookUpsThroughTheEventSource) {
  Ref<GResolver> resolver(G_RESOLVER(g_object_new(G_TYPE_WIN32_RESOLVER, nullptr)));
  EXPECT_TRUE(G_IS_THREADED_RESOLVER(resolver.get()));
  GMainContext *context = g_main_context_new();
  // Must come before the first look-up, since an asynchronous call completes in the context that
  // is the thread's default when it starts. Without it the results would go to the global context,
  // which the waits below do not run.
  g_main_context_push_thread_default(context);
  Error error;

  AsyncCapture by_name;
  g_resolver_lookup_by_name_async(resolver, "localhost", nullptr, AsyncCapture::callback, &by_name);
  by_name.wait(context);
  EXPECT_EQ(by_name.context, context);
  GList *addresses = g_resolver_lookup_by_name_finish(resolver, by_name.result, error.out());
  // The exact list is compared in the localhost test above; here it is enough that addresses
  // arrive by this route.
  EXPECT_FALSE(address_texts(addresses).empty()) << error.message();
  g_resolver_free_addresses(addresses);

  AsyncCapture by_address;
  Ref<GInetAddress> loopback(g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4));
  g_resolver_lookup_by_address_async(resolver, loopback, nullptr, AsyncCapture::callback, &by_address);
  by_address.wait(context);
  EXPECT_NE(take(g_resolver_lookup_by_address_finish(resolver, by_address.result, error.out())), "(null)");

  DnsResponder dns;
  dns.answer({{"a.example", 80, 0, 0}}, 0);
  AsyncCapture service;
  g_resolver_lookup_service_async(resolver, "http", "tcp", "example", nullptr, AsyncCapture::callback, &service);
  service.wait(context);
  GList *targets = g_resolver_lookup_service_finish(resolver, service.result, error.out());
  EXPECT_EQ(targets_of(targets), (std::vector<Target>{{"a.example", 80, 0, 0}})) << error.message();
  g_resolver_free_targets(targets);
  dns.answer({}, 2);
  // The capture is used a second time, so the first result has to be dropped before the next
  // look-up starts.
  service.reset();
  g_resolver_lookup_service_async(resolver, "http", "tcp", "example", nullptr, AsyncCapture::callback, &service);
  service.wait(context);
  EXPECT_EQ(g_resolver_lookup_service_finish(resolver, service.result, error.out()), nullptr);
  EXPECT_TRUE(error.is(G_RESOLVER_ERROR, G_RESOLVER_ERROR_TEMPORARY_FAILURE));
  error.clear();

  // Cancelled while the server stays silent: the callback hears of it at once, and once the platform call has
  // given up nobody is called again.
  dns.silence();
  AsyncCapture cancelled;
  Ref<GCancellable> cancellable(g_cancellable_new());
  g_resolver_lookup_service_async(resolver, "http", "tcp", "example", cancellable, AsyncCapture::callback, &cancelled);
  // Gives the request time to get under way, so that the cancellation meets a look-up that is
  // already waiting for the server.
  g_usleep(50 * 1000);
  g_cancellable_cancel(cancellable);
  cancelled.wait(context);
  EXPECT_EQ(g_resolver_lookup_service_finish(resolver, cancelled.result, error.out()), nullptr);
  expect_io_error(error, G_IO_ERROR_CANCELLED, "Operation was cancelled");
  gint64 until = g_get_monotonic_time() + 2500 * 1000;  // past the server's time-out with one retry
  // Keeps running the context without blocking, so that a late second completion would be
  // dispatched and counted; just sleeping would leave it unseen in the queue.
  while (g_get_monotonic_time() < until) {
    g_main_context_iteration(context, FALSE);
    g_usleep(10 * 1000);
  }
  EXPECT_EQ(cancelled.calls, 1);
  // Undoes the push before the test's own reference is dropped, so the thread is not left with
  // this context as its default for the tests that follow.
  g_main_context_pop_thread_default(context);
  g_main_context_unref(context);
}
