// An emblemed icon: a base icon with emblems drawn over it, in the order they were added.
#include "gfile_internal.h"

// Combines one base icon with a list of emblems into a single GIcon. Emblems are appended, and the
// token form keeps that order, while hashing and comparing ignore it. Creation takes two steps, a
// bare object and then its icon field, and finalizing relies on that field being filled. The token
// form is the base icon's text followed by one text for each emblem; reading it back refuses an
// emblem as the base and anything but an emblem after it.
struct _GEmblemedIcon {
  GObject parent_instance;
  GIcon *icon;
  GList *emblems;  // of GEmblem references
};

struct _GEmblemedIconClass {
  GObjectClass parent_class;
};

static void g_emblemed_icon_icon_iface_init(GIconIface *iface);

STREAMIO_TYPE_NAMES(EmblemedIcon)
G_DEFINE_TYPE_WITH_CODE(StreamioEmblemedIcon, g_emblemed_icon, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(G_TYPE_ICON, g_emblemed_icon_icon_iface_init))

static void g_emblemed_icon_finalize(GObject *object) {
  GEmblemedIcon *emblemed = G_EMBLEMED_ICON(object);
  // There is no null test: both functions that create the object fill icon straight after
  // g_object_new, before any path that can release it.
  g_object_unref(emblemed->icon);
  g_list_free_full(emblemed->emblems, g_object_unref);
  G_OBJECT_CLASS(g_emblemed_icon_parent_class)->finalize(object);
}

static void g_emblemed_icon_class_init(GEmblemedIconClass *klass) {
  G_OBJECT_CLASS(klass)->finalize = g_emblemed_icon_finalize;
}

static void g_emblemed_icon_init(GEmblemedIcon *) {}

GIcon *g_emblemed_icon_new(GIcon *icon, GEmblem *emblem) {
  g_return_val_if_fail(G_IS_ICON(icon), NULL);
  g_return_val_if_fail(!G_IS_EMBLEM(icon), NULL);
  g_return_val_if_fail(G_IS_EMBLEM(emblem), NULL);
  GEmblemedIcon *emblemed = G_EMBLEMED_ICON(g_object_new(G_TYPE_EMBLEMED_ICON, nullptr));
  emblemed->icon = G_ICON(g_object_ref(icon));
  g_emblemed_icon_add_emblem(emblemed, emblem);
  return G_ICON(emblemed);
}

GIcon *g_emblemed_icon_get_icon(GEmblemedIcon *emblemed) {
  g_return_val_if_fail(G_IS_EMBLEMED_ICON(emblemed), NULL);
  return emblemed->icon;
}

GList *g_emblemed_icon_get_emblems(GEmblemedIcon *emblemed) {
  g_return_val_if_fail(G_IS_EMBLEMED_ICON(emblemed), NULL);
  // Borrowed: the caller must not free the list or drop the references in it, and a later added
  // emblem shows up in it.
  return emblemed->emblems;
}

void g_emblemed_icon_add_emblem(GEmblemedIcon *emblemed, GEmblem *emblem) {
  g_return_if_fail(G_IS_EMBLEMED_ICON(emblemed));
  g_return_if_fail(G_IS_EMBLEM(emblem));
  emblemed->emblems = g_list_append(emblemed->emblems, g_object_ref(emblem));
}

static guint g_emblemed_icon_hash(GIcon *icon) {
  GEmblemedIcon *emblemed = G_EMBLEMED_ICON(icon);
  guint hash = g_icon_hash(emblemed->icon);
  // XOR gives the same hash whatever the order of the emblems, as g_emblemed_icon_equal needs: 8 ^
  // 3 ^ 6 and 8 ^ 6 ^ 3 are both 13.
  for (GList *l = emblemed->emblems; l != nullptr; l = l->next) hash ^= g_icon_hash(l->data);
  return hash;
}

static gint compare_by_hash(gconstpointer a, gconstpointer b) {
  guint ha = g_icon_hash(a);
  guint hb = g_icon_hash(b);
  // Compared and not subtracted: 4000000000 - 1 turned into a signed int is negative and would put
  // the larger hash first.
  return ha < hb ? -1 : ha > hb ? 1 : 0;
}

// Emblems compare as sets: both lists in ascending hash order, pair by pair, on copies of the lists.
static gboolean g_emblemed_icon_equal(GIcon *icon1, GIcon *icon2) {
  GEmblemedIcon *a = G_EMBLEMED_ICON(icon1);
  GEmblemedIcon *b = G_EMBLEMED_ICON(icon2);
  if (!g_icon_equal(a->icon, b->icon)) return FALSE;
  // Sorting the stored list would change the order of the emblems for everyone else. The copies
  // share the emblems without taking references, so g_list_free is enough to release them.
  GList *la = g_list_sort(g_list_copy(a->emblems), compare_by_hash);
  GList *lb = g_list_sort(g_list_copy(b->emblems), compare_by_hash);
  gboolean equal = TRUE;
  GList *pa = la;
  GList *pb = lb;
  for (; pa != nullptr && pb != nullptr; pa = pa->next, pb = pb->next) {
    if (!g_icon_equal(G_ICON(pa->data), G_ICON(pb->data))) {
      equal = FALSE;
      break;
    }
  }
  // Both lists must have run out together: two emblems against three leave pb non-null, and the
  // icons differ.
  if (equal) equal = pa == nullptr && pb == nullptr;
  g_list_free(la);
  g_list_free(lb);
  return equal;
}

static gboolean g_emblemed_icon_to_tokens(GIcon *icon, GPtrArray *tokens, gint *out_version) {
  GEmblemedIcon *emblemed = G_EMBLEMED_ICON(icon);
  *out_version = 0;
  char *text = g_icon_to_string(emblemed->icon);
  if (text == nullptr) return FALSE;
  g_ptr_array_add(tokens, text);
  for (GList *l = emblemed->emblems; l != nullptr; l = l->next) {
    text = g_icon_to_string(G_ICON(l->data));
    if (text == nullptr) return FALSE;
    g_ptr_array_add(tokens, text);
  }
  return TRUE;
}

static GIcon *g_emblemed_icon_from_tokens(gchar **tokens, gint num_tokens, gint version, GError **error) {
  if (version != 0) {
    g_set_error(error, G_IO_ERROR, G_IO_ERROR_INVALID_ARGUMENT, _("Can't handle version %d of GEmblemedIcon encoding"),
                version);
    return nullptr;
  }
  if (num_tokens < 1) {
    g_set_error(error, G_IO_ERROR, G_IO_ERROR_INVALID_ARGUMENT,
                _("Malformed number of tokens (%d) in GEmblemedIcon encoding"), num_tokens);
    return nullptr;
  }
  GIcon *base = g_icon_new_for_string(tokens[0], error);
  if (base == nullptr) return nullptr;
  if (G_IS_EMBLEM(base)) {
    // An emblem cannot be the base icon.
    g_object_unref(base);
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_INVALID_ARGUMENT, _("Malformed input data for GEmblemedIcon"));
    return nullptr;
  }
  GEmblemedIcon *emblemed = G_EMBLEMED_ICON(g_object_new(G_TYPE_EMBLEMED_ICON, nullptr));
  // The reference from g_icon_new_for_string moves into the object, so from here on releasing
  // emblemed releases the base icon too.
  emblemed->icon = base;
  for (int i = 1; i < num_tokens; i++) {
    GIcon *emblem = g_icon_new_for_string(tokens[i], error);
    if (emblem == nullptr) {
      g_object_unref(emblemed);
      return nullptr;
    }
    if (!G_IS_EMBLEM(emblem)) {
      g_object_unref(emblem);
      g_object_unref(emblemed);
      g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_INVALID_ARGUMENT, _("Expected a GEmblem for GEmblemedIcon"));
      return nullptr;
    }
    // The list takes over the reference, unlike g_emblemed_icon_add_emblem, which adds one of its
    // own.
    emblemed->emblems = g_list_append(emblemed->emblems, emblem);
  }
  return G_ICON(emblemed);
}

static void g_emblemed_icon_icon_iface_init(GIconIface *iface) {
  iface->hash = g_emblemed_icon_hash;
  iface->equal = g_emblemed_icon_equal;
  iface->to_tokens = g_emblemed_icon_to_tokens;
  iface->from_tokens = g_emblemed_icon_from_tokens;
}
