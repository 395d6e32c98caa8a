// What the resolver base shares with the two resolvers: the platform's look-ups with their raw results, the
// conversion of those results into streamio's values and resolver errors, and the reader of DNS answers.
#pragma once

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "streamio_internal.h"

struct _GThreadedResolver {
  GResolver parent_instance;
  GThreadPool *thread_pool;
};

struct GThreadedResolverClass {
  GResolverClass parent_class;
};

// The largest number of look-ups one resolver runs at once: a look-up abandoned on cancellation keeps its thread
// in the platform call until that call returns, so cancelled look-ups against a slow DNS must not add threads
// without end.
enum { RESOLVER_MAX_THREADS = 16 };

// The hints of every name look-up: any family, stream sockets over TCP.
extern const struct addrinfo _g_resolver_addrinfo_hints;

// The platform's host-name buffer size (NI_MAXHOST) and the DNS message size that every answer fits in.
enum { RESOLVER_HOST_BUFFER = 1025, RESOLVER_DNS_ANSWER_MAX = 65536 };

// Raw outcomes of the platform's calls, as a worker produces them; the conversions turn them into results.
struct _GResolverRawAnswer {
  int code;  // getaddrinfo's and getnameinfo's return value, or res_nquery's h_errno on failure
  int saved_errno;  // errno after the call, for EAI_SYSTEM
  struct addrinfo *addresses;  // getaddrinfo's list, or null
  char hostname[RESOLVER_HOST_BUFFER];
  guint8 *answer;  // the DNS answer (RESOLVER_DNS_ANSWER_MAX bytes), or null
  int answer_length;  // its length, or -1 when the query failed
};
typedef struct _GResolverRawAnswer GResolverRawAnswer;

// What a look-up asks for: the addresses of a host name, the name of an address or the targets of a record name.
enum class ResolverLookupKind { by_name, by_address, service };

// Runs the blocking platform call of a look-up (name for by_name and service, address for by_address) into raw;
// _g_resolver_raw_clear releases what it holds.
void _g_resolver_raw_lookup(ResolverLookupKind kind, const gchar *name, GInetAddress *address, GResolverRawAnswer *raw);
void _g_resolver_raw_clear(GResolverRawAnswer *raw);
// The look-up's value made from raw (an address list, a host name or a target list), or null with an error.
gpointer _g_resolver_value_from_raw(ResolverLookupKind kind, const gchar *name, GInetAddress *address,
                                    const GResolverRawAnswer *raw, GError **error);
// What releases a value of kind.
GDestroyNotify _g_resolver_value_free_func(ResolverLookupKind kind);

// The conversions: a list of GInetAddress, a host name or an RFC 2782 ordered list of GSrvTarget, or null with
// an error in the resolver domain.
GList *_g_resolver_addresses_from_addrinfo(const gchar *hostname, struct addrinfo *res, int gai_retval, int saved_errno,
                                           GError **error);
gchar *_g_resolver_name_from_nameinfo(GInetAddress *address, const gchar *name, int gni_retval, int saved_errno,
                                      GError **error);
GList *_g_resolver_targets_from_res_query(const gchar *rrname, const guint8 *answer, int answer_length, int herr,
                                          GError **error);

// The native record of address with port 0 for a reverse look-up; FALSE when it has none.
gboolean _g_resolver_address_to_sockaddr(GInetAddress *address, struct sockaddr_storage *sa, socklen_t *len);

// Reads the SRV records of a DNS answer message into GSrvTarget records, collected in reverse order of the
// records. FALSE for a malformed message (nothing is returned then).
gboolean _g_dns_read_srv_answer(const guint8 *message, gsize length, GList **targets);

// Points SRV look-ups at one name server with the given time-out in seconds, instead of the system's (null:
// back to the system's). For tests, which run a DNS responder of their own on a loopback port.
void _g_resolver_set_srv_server(const struct sockaddr_in *server, int timeout_seconds);
