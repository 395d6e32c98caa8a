// SRV targets: one DNS service record, and the RFC 2782 order in which a client tries a list of them (by
// priority, then drawn at random within a priority in proportion to the weights).
#include <cstring>

#include "streamio_internal.h"

struct _GSrvTarget {
  gchar *hostname;
  guint16 port;
  guint16 priority;
  guint16 weight;
};

// A name of streamio's own, as for every type: another library in the process may have "GSrvTarget".
typedef GSrvTarget StreamioSrvTarget;
G_DEFINE_BOXED_TYPE(StreamioSrvTarget, g_srv_target, g_srv_target_copy, g_srv_target_free)

GSrvTarget *g_srv_target_new(const gchar *hostname, guint16 port, guint16 priority, guint16 weight) {
  GSrvTarget *target = g_new(GSrvTarget, 1);
  target->hostname = g_strdup(hostname);
  target->port = port;
  target->priority = priority;
  target->weight = weight;
  return target;
}

GSrvTarget *g_srv_target_copy(GSrvTarget *target) {
  return g_srv_target_new(target->hostname, target->port, target->priority, target->weight);
}

void g_srv_target_free(GSrvTarget *target) {
  g_free(target->hostname);
  g_free(target);
}

const gchar *g_srv_target_get_hostname(GSrvTarget *target) { return target->hostname; }
guint16 g_srv_target_get_port(GSrvTarget *target) { return target->port; }
guint16 g_srv_target_get_priority(GSrvTarget *target) { return target->priority; }
guint16 g_srv_target_get_weight(GSrvTarget *target) { return target->weight; }

static gint compare_targets(gconstpointer a, gconstpointer b) {
  auto *ta = static_cast<const GSrvTarget *>(a);
  auto *tb = static_cast<const GSrvTarget *>(b);
  if (ta->priority != tb->priority) return ta->priority < tb->priority ? -1 : 1;
  if (ta->weight != tb->weight) return ta->weight < tb->weight ? -1 : 1;
  return 0;
}

GList *g_srv_target_list_sort(GList *targets) {
  if (targets == nullptr) return nullptr;
  if (targets->next == nullptr && strcmp(static_cast<GSrvTarget *>(targets->data)->hostname, ".") == 0) {
    g_srv_target_free(static_cast<GSrvTarget *>(targets->data));
    g_list_free(targets);
    return nullptr;
  }

  // Weight 0 first within each priority, so such targets are only chosen when the draw is 0 at them.
  targets = g_list_sort(targets, compare_targets);  // stable

  GList *out = nullptr;
  while (targets != nullptr) {
    guint16 priority = static_cast<GSrvTarget *>(targets->data)->priority;
    guint n = 0;
    guint32 sum = 0;
    for (GList *t = targets; t != nullptr && static_cast<GSrvTarget *>(t->data)->priority == priority; t = t->next) {
      n++;
      sum += static_cast<GSrvTarget *>(t->data)->weight;
    }
    for (; n > 0; n--) {
      // At most 65,536 targets of weight 65,535 fit a 32-bit sum; the draw's range is 0..sum inclusive.
      guint32 r = static_cast<guint32>(g_random_int_range(0, static_cast<gint32>(MIN(sum, G_MAXINT32 - 1u) + 1)));
      GList *t = targets;
      for (;; t = t->next) {
        auto *target = static_cast<GSrvTarget *>(t->data);
        if (target->weight >= r || t->next == nullptr || static_cast<GSrvTarget *>(t->next->data)->priority != priority)
          break;
        r -= target->weight;
      }
      sum -= static_cast<GSrvTarget *>(t->data)->weight;
      targets = g_list_remove_link(targets, t);
      out = g_list_concat(t, out);  // prepended, so the order is reversed at the end
    }
  }
  return g_list_reverse(out);
}
