// Network addresses and services: "host:port" parsing against a table, named ports from the services database,
// enumeration that resolves once, and the service walk over its SRV targets (a target that fails passed over,
// the first failure reported when none resolves, cancellation) through a scripted default resolver, and once
// end to end through the tests' DNS responder and localhost.
#include "support/streamio_test.h"

#include <netdb.h>
#include <netinet/in.h>

#include <map>

#include "support/dns_responder.h"

using namespace streamio_test;

namespace {

// A default resolver that answers from a script and counts what it was asked.
struct ScriptedResolver {
  // The instance has no state of its own. The class functions answer from the global script, which
  // the tests can change at any moment.
  GResolver parent_instance;
};
struct ScriptedResolverClass {
  GResolverClass parent_class;
};

struct Script {
  std::map<std::string, std::vector<std::string>> hosts;  // a missing host is NOT_FOUND
  std::vector<SrvRecord> targets;
  // Both counters go up before the answer is known, so failed look-ups count too.
  int name_lookups = 0;
  int service_lookups = 0;
  GCancellable *cancel_on_lookup = nullptr;  // cancelled during every name look-up
} script;

// Shared by the synchronous and the asynchronous look-up. Returns a new list in script order, or
// null with the error set when the host is missing.
GList *scripted_addresses(const gchar *name, GError **error) {
  script.name_lookups++;
  // The cancellation happens in the middle of the look-up, yet the scripted answer is still given.
  // On the synchronous path it is therefore up to the caller to notice it.
  if (script.cancel_on_lookup != nullptr) g_cancellable_cancel(script.cancel_on_lookup);
  auto found = script.hosts.find(name);
  if (found == script.hosts.end()) {
    g_set_error(error, G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND, "no host %s", name);
    return nullptr;
  }
  GList *list = nullptr;
  for (const std::string &text : found->second)
    list = g_list_append(list, g_inet_address_new_from_string(text.c_str()));
  return list;
}

GList *scripted_by_name(GResolver *, const gchar *name, GCancellable *, GError **error) {
  return scripted_addresses(name, error);
}

// Like the threaded resolver, a cancelled asynchronous look-up reports the cancellation.
void scripted_by_name_async(GResolver *resolver, const gchar *name, GCancellable *cancellable,
                            GAsyncReadyCallback callback, gpointer user_data) {
  GSimpleAsyncResult *simple = g_simple_async_result_new(G_OBJECT(resolver), callback, user_data, nullptr);
  GError *error = nullptr;
  GList *list = scripted_addresses(name, &error);
  // A cancellation replaces whatever the script answered. The earlier error is cleared first,
  // because GLib does not allow one error to be set over another.
  if (g_cancellable_is_cancelled(cancellable)) {
    g_clear_error(&error);
    g_cancellable_set_error_if_cancelled(cancellable, &error);
  }
  if (error != nullptr) {
    g_simple_async_result_set_from_error(simple, error);
    g_error_free(error);
  }
  // No destroy function is given, so the result does not free the list; it passes to whoever
  // finishes the operation.
  g_simple_async_result_set_op_res_gpointer(simple, list, nullptr);
  // The callback runs later from the main loop, never inside this call. The pending completion
  // holds its own reference, so the one here can be dropped at once.
  g_simple_async_result_complete_in_idle(simple);
  g_object_unref(simple);
}

// Only fetches the stored list. Both asynchronous look-ups store theirs in the same way, so this
// also serves as the finish function for services.
GList *scripted_by_name_finish(GResolver *, GAsyncResult *result, GError **) {
  return static_cast<GList *>(g_simple_async_result_get_op_res_gpointer(G_SIMPLE_ASYNC_RESULT(result)));
}

// Builds a new list on each call. With no targets in the script the list is null and no error is
// set, which stands for a service that is not offered.
GList *scripted_targets() {
  script.service_lookups++;
  GList *list = nullptr;
  for (const SrvRecord &r : script.targets)
    list = g_list_append(list, g_srv_target_new(r.target.c_str(), r.port, r.priority, r.weight));
  return list;
}

GList *scripted_service(GResolver *, const gchar *, GCancellable *, GError **) { return scripted_targets(); }

void scripted_service_async(GResolver *resolver, const gchar *, GCancellable *, GAsyncReadyCallback callback,
                            gpointer user_data) {
  GSimpleAsyncResult *simple = g_simple_async_result_new(G_OBJECT(resolver), callback, user_data, nullptr);
  // Host names are resolved separately, so a service look-up succeeds even if none of its targets
  // exists.
  g_simple_async_result_set_op_res_gpointer(simple, scripted_targets(), nullptr);
  g_simple_async_result_complete_in_idle(simple);
  g_object_unref(simple);
}

G_DEFINE_TYPE(ScriptedResolver, scripted_resolver, G_TYPE_RESOLVER)
void scripted_resolver_class_init(ScriptedResolverClass *klass) {
  GResolverClass *c = G_RESOLVER_CLASS(klass);
  c->lookup_by_name = scripted_by_name;
  c->lookup_by_name_async = scripted_by_name_async;
  c->lookup_by_name_finish = scripted_by_name_finish;
  c->lookup_service = scripted_service;
  c->lookup_service_async = scripted_service_async;
  c->lookup_service_finish = scripted_by_name_finish;
}
void scripted_resolver_init(ScriptedResolver *) {}

// Installs a scripted default resolver for one test and puts a threaded one back afterwards.
class WithScriptedResolver : public testing::Test {
 protected:
  void SetUp() override {
    // The whole script is replaced, so hosts, targets, counters and the cancellable of an earlier
    // test cannot leak into this one.
    script = Script();
    Ref<GResolver> resolver(G_RESOLVER(g_object_new(scripted_resolver_get_type(), nullptr)));
    // The default keeps its own reference, so the local one may go at the end of this function.
    g_resolver_set_default(resolver);
  }
  void TearDown() override {
    Ref<GResolver> resolver(G_RESOLVER(g_object_new(G_TYPE_THREADED_RESOLVER, nullptr)));
    g_resolver_set_default(resolver);
  }
};

std::string text_of(GSocketAddress *address) {
  if (address == nullptr) return "(none)";
  GInetSocketAddress *inet = G_INET_SOCKET_ADDRESS(address);
  return take(g_inet_address_to_string(g_inet_socket_address_get_address(inet))) + " " +
         std::to_string(g_inet_socket_address_get_port(inet));
}

// Walks a new enumerator to its end. A null address means either the end or a failure, and only
// the error tells the caller which; addresses found before a failure are still returned.
std::vector<std::string> enumerate_all(GSocketConnectable *connectable, Error &error, bool async) {
  std::vector<std::string> out;
  Ref<GSocketAddressEnumerator> enumerator(g_socket_connectable_enumerate(connectable));
  for (;;) {
    GSocketAddress *address;
    if (async) {
      // Each step gets a capture of its own, since a capture holds the result of a single
      // operation.
      AsyncCapture capture;
      g_socket_address_enumerator_next_async(enumerator, nullptr, AsyncCapture::callback, &capture);
      capture.wait();
      address = g_socket_address_enumerator_next_finish(enumerator, capture.result, error.out());
    } else {
      address = g_socket_address_enumerator_next(enumerator, nullptr, error.out());
    }
    if (address == nullptr) return out;
    out.push_back(text_of(address));
    // Each address arrives with a reference for the caller; its text has already been copied out.
    g_object_unref(address);
  }
}

}  // namespace

TEST(NetworkAddress, ParsesHostAndPort) {
  struct servent *ftp = getservbyname("ftp", "tcp");
  ASSERT_NE(ftp, nullptr) << "the services database (netbase) is missing";
  // The services database keeps ports in network byte order. Looking the port up here makes the
  // "host:ftp" case agree with the machine's own table.
  const int ftp_port = ntohs(ftp->s_port);
  // Text without a port takes the default of 80. More than one colon outside brackets makes the
  // whole text a host, so "fe80::1:2" is not split into a host and port 2. Numeric ports end at
  // 65535: "host:65535" parses and "host:65536" is refused.
  struct Case {
    const char *text;
    const char *host;  // null: a failure with message
    int port;
    const char *message;
  } cases[] = {
      {"www:8080", "www", 8080, nullptr},
      {"www", "www", 80, nullptr},
      {"[::1]:443", "::1", 443, nullptr},
      {"[::1]", "::1", 80, nullptr},
      {"::1", "::1", 80, nullptr},
      {"fe80::1:2", "fe80::1:2", 80, nullptr},
      {"host:0", "host", 0, nullptr},
      {"host:65535", "host", 65535, nullptr},
      {"host:ftp", "host", ftp_port, nullptr},
      {"host:", nullptr, 0, "If a ':' character is given, it must be followed by a port (in hostname 'host:')."},
      {"host:abcnotaservice", nullptr, 0,
       "Unknown service 'abcnotaservice' specified in hostname 'host:abcnotaservice'"},
      {"host:65536", nullptr, 0, "Invalid numeric port '65536' specified in hostname 'host:65536'"},
      {"host:12x", nullptr, 0, "Invalid numeric port '12x' specified in hostname 'host:12x'"},
      {"host:99999999999999999999999", nullptr, 0,
       "Invalid numeric port '99999999999999999999999' specified in hostname 'host:99999999999999999999999'"},
      {"[::1", nullptr, 0, "Hostname '[::1' contains '[' but not ']'"},
      {"[::1]x", nullptr, 0,
       "The ']' character (in hostname '[::1]x') must come at the end or be immediately followed by ':' and a port"},
      {"[::1]:", nullptr, 0, "If a ':' character is given, it must be followed by a port (in hostname '[::1]:')."},
  };
  for (const Case &c : cases) {
    Error error;
    Ref<GSocketConnectable> parsed(g_network_address_parse(c.text, 80, error.out()));
    if (c.host == nullptr) {
      EXPECT_EQ(parsed.get(), nullptr) << c.text;
      expect_io_error(error, G_IO_ERROR_INVALID_ARGUMENT, c.message);
      continue;
    }
    ASSERT_NE(parsed.get(), nullptr) << c.text << ": " << error.message();
    EXPECT_STREQ(g_network_address_get_hostname(G_NETWORK_ADDRESS(parsed.get())), c.host) << c.text;
    EXPECT_EQ(g_network_address_get_port(G_NETWORK_ADDRESS(parsed.get())), c.port) << c.text;
  }
  // A null text is a programming error rather than bad input, so it is reported through the log
  // and not through a GError.
  LogCapture log;
  EXPECT_EQ(g_network_address_parse(nullptr, 80, nullptr), nullptr);
  EXPECT_TRUE(log.contains("host_and_port != NULL"));
}

TEST(NetworkAddress, PropertiesAreConstructOnly) {
  Ref<GSocketConnectable> address(g_network_address_new("example.org", 993));
  gchar *hostname = nullptr;
  guint port = 0;
  // The property getter hands out a new copy of the string, and the port variable has to be a
  // guint to match the property's type.
  g_object_get(address.get(), "hostname", &hostname, "port", &port, nullptr);
  EXPECT_EQ(take(hostname), "example.org");
  EXPECT_EQ(port, 993u);
  GParamSpec *spec = g_object_class_find_property(G_OBJECT_GET_CLASS(address.get()), "hostname");
  EXPECT_TRUE(spec->flags & G_PARAM_CONSTRUCT_ONLY);
  Ref<GSocketConnectable> service(g_network_service_new("ldap", "tcp", "example.org"));
  EXPECT_STREQ(g_network_service_get_service(G_NETWORK_SERVICE(service.get())), "ldap");
  EXPECT_STREQ(g_network_service_get_protocol(G_NETWORK_SERVICE(service.get())), "tcp");
  EXPECT_STREQ(g_network_service_get_domain(G_NETWORK_SERVICE(service.get())), "example.org");
}

TEST_F(WithScriptedResolver, AddressResolvesOnceForEveryEnumeration) {
  script.hosts["two.test"] = {"127.0.0.1", "::1"};
  Ref<GSocketConnectable> address(g_network_address_new("two.test", 8080));
  Error error;
  std::vector<std::string> expected = {"127.0.0.1 8080", "::1 8080"};
  EXPECT_EQ(enumerate_all(address, error, false), expected);
  EXPECT_EQ(enumerate_all(address, error, false), expected);
  EXPECT_EQ(enumerate_all(address, error, true), expected);
  // Three enumerations, two synchronous and one asynchronous, share one look-up, because the
  // address object keeps what it resolved.
  EXPECT_EQ(script.name_lookups, 1);

  // A second object for the same host starts with nothing resolved, which raises the count to 2.
  // This time the asynchronous path does the resolving.
  Ref<GSocketConnectable> async_first(g_network_address_new("two.test", 1));
  EXPECT_EQ(enumerate_all(async_first, error, true), (std::vector<std::string>{"127.0.0.1 1", "::1 1"}));
  EXPECT_EQ(script.name_lookups, 2);

  // Failures pass the resolver's error through, synchronously and asynchronously.
  Ref<GSocketConnectable> missing(g_network_address_new("missing.test", 1));
  for (bool async : {false, true}) {
    EXPECT_TRUE(enumerate_all(missing, error, async).empty());
    EXPECT_TRUE(error.is(G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND));
    EXPECT_EQ(error.message(), "no host missing.test");
    error.clear();
  }
}

TEST_F(WithScriptedResolver, ServiceWalksItsTargets) {
  // The lower priority value goes first, so a.test is tried before b.test. It has no entry among
  // the hosts and fails with "no host a.test".
  script.targets = {{"a.test", 5222, 0, 0}, {"b.test", 5223, 10, 0}};
  script.hosts["b.test"] = {"127.0.0.2", "::1"};
  for (bool async : {false, true}) {
    Ref<GSocketConnectable> service(g_network_service_new("xmpp-client", "tcp", "test"));
    Error error;
    // A fails, B's addresses come with B's port and no error.
    EXPECT_EQ(enumerate_all(service, error, async), (std::vector<std::string>{"127.0.0.2 5223", "::1 5223"}));
    // The failure of a.test must not remain in the error once a later target has given addresses.
    EXPECT_EQ(error.error, nullptr) << error.message();
    // The targets are looked up once per service.
    EXPECT_EQ(enumerate_all(service, error, async).size(), 2u);
  }
  // Two service objects were each enumerated twice. One look-up per object gives 2, where one per
  // enumeration would give 4.
  EXPECT_EQ(script.service_lookups, 2);

  // No target resolves: the first target's failure, once the list is used up.
  script.hosts.clear();
  for (bool async : {false, true}) {
    Ref<GSocketConnectable> service(g_network_service_new("xmpp-client", "tcp", "test"));
    Error error;
    EXPECT_TRUE(enumerate_all(service, error, async).empty());
    // Both targets fail here, and the message names a.test and not b.test: the first failure is
    // kept while the walk goes on.
    EXPECT_EQ(error.message(), "no host a.test");
  }

  // A service that is not offered ends at once without an error.
  script.targets = {};
  Ref<GSocketConnectable> none(g_network_service_new("xmpp-client", "tcp", "test"));
  Error error;
  // An empty result without an error is how a caller tells "not offered" from a failed look-up.
  EXPECT_TRUE(enumerate_all(none, error, false).empty());
  EXPECT_EQ(error.error, nullptr);
}

TEST_F(WithScriptedResolver, CancellingTheServiceWalk) {
  script.targets = {{"a.test", 1, 0, 0}, {"b.test", 2, 10, 0}};
  script.hosts["b.test"] = {"127.0.0.1"};
  for (bool async : {false, true}) {
    Ref<GCancellable> cancellable(g_cancellable_new());
    // The script only borrows the cancellable, and each round replaces it before the next look-up.
    script.cancel_on_lookup = cancellable;
    // A new service each time, so that targets or addresses kept from the previous round cannot
    // bypass the look-up that cancels.
    Ref<GSocketConnectable> service(g_network_service_new("x", "tcp", "test"));
    Ref<GSocketAddressEnumerator> enumerator(g_socket_connectable_enumerate(service));
    Error error;
    if (async) {
      AsyncCapture capture;
      g_socket_address_enumerator_next_async(enumerator, cancellable, AsyncCapture::callback, &capture);
      capture.wait();
      EXPECT_EQ(g_socket_address_enumerator_next_finish(enumerator, capture.result, error.out()), nullptr);
    } else {
      EXPECT_EQ(g_socket_address_enumerator_next(enumerator, cancellable, error.out()), nullptr);
    }
    // The look-up of a.test also fails as not found, but the cancellation must be what the caller
    // sees.
    EXPECT_TRUE(error.is(G_IO_ERROR, G_IO_ERROR_CANCELLED)) << error.message();
  }
  // The script is global and outlives the loop's cancellables, so the pointer must not stay
  // behind.
  script.cancel_on_lookup = nullptr;
}

TEST(NetworkService, EndToEndThroughTheResponderAndLocalhost) {
  DnsResponder dns;
  dns.answer({{"localhost", 7001, 0, 0}});
  // A threaded resolver becomes the default, so the service look-up goes to the responder and the
  // target's name through the system.
  Ref<GResolver> resolver(G_RESOLVER(g_object_new(G_TYPE_THREADED_RESOLVER, nullptr)));
  g_resolver_set_default(resolver);
  Ref<GSocketConnectable> service(g_network_service_new("test", "tcp", "example"));
  Ref<GSocketAddressEnumerator> enumerator(g_socket_connectable_enumerate(service));
  Error error;
  Ref<GSocketAddress> first(g_socket_address_enumerator_next(enumerator, nullptr, error.out()));
  ASSERT_NE(first.get(), nullptr) << error.message();
  // The port can only come from the responder's record, since the service itself is created
  // without one.
  EXPECT_EQ(g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(first.get())), 7001);
  EXPECT_TRUE(g_inet_address_get_is_loopback(g_inet_socket_address_get_address(G_INET_SOCKET_ADDRESS(first.get()))));
  // The query name is built from service, protocol and domain: "test", "tcp" and "example" give
  // "_test._tcp.example".
  EXPECT_EQ(dns.last_name(), "_test._tcp.example");
}
