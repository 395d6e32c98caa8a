// A themed icon: a list of icon names from a theme, the most specific first.
#include "gfile_internal.h"

#include <cstring>

// Holds an owned, null-terminated list of icon names and implements GIcon on it. The constructors
// pass names through construct-only properties, and the constructed step then replaces the list
// with shortened fallbacks if asked to. Prepending and appending edit the finished list without
// computing fallbacks again. Hashing, comparing and writing tokens use the names alone.
struct _GThemedIcon {
  GObject parent_instance;
  char **names;  // never empty after construction
  gboolean use_default_fallbacks;
};

struct _GThemedIconClass {
  GObjectClass parent_class;
};

enum { PROP_0, PROP_NAME, PROP_NAMES, PROP_USE_DEFAULT_FALLBACKS };

static void g_themed_icon_icon_iface_init(GIconIface *iface);

STREAMIO_TYPE_NAMES(ThemedIcon)
G_DEFINE_TYPE_WITH_CODE(StreamioThemedIcon, g_themed_icon, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(G_TYPE_ICON, g_themed_icon_icon_iface_init))

static void g_themed_icon_set_property(GObject *object, guint prop_id, const GValue *value, GParamSpec *pspec) {
  GThemedIcon *icon = G_THEMED_ICON(object);
  switch (prop_id) {
    case PROP_NAME: {
      const char *name = g_value_get_string(value);
      // Construct-only properties are set during construction even when the caller left them out,
      // with null as the default here. Ignoring null keeps an omitted "name" from wiping out a
      // given "names", and the same holds the other way round.
      if (name == nullptr) break;
      g_strfreev(icon->names);
      icon->names = g_new(char *, 2);
      icon->names[0] = g_strdup(name);
      icon->names[1] = nullptr;
      break;
    }
    case PROP_NAMES: {
      auto *names = static_cast<char **>(g_value_get_boxed(value));
      if (names == nullptr) break;
      g_strfreev(icon->names);
      icon->names = g_strdupv(names);
      break;
    }
    case PROP_USE_DEFAULT_FALLBACKS: icon->use_default_fallbacks = g_value_get_boolean(value); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
  }
}

static void g_themed_icon_get_property(GObject *object, guint prop_id, GValue *value, GParamSpec *pspec) {
  GThemedIcon *icon = G_THEMED_ICON(object);
  switch (prop_id) {
    case PROP_NAMES: g_value_set_boxed(value, icon->names); break;
    case PROP_USE_DEFAULT_FALLBACKS: g_value_set_boolean(value, icon->use_default_fallbacks); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
  }
}

// With default fallbacks only the first name counts, followed by each prefix that ends before a "-",
// longest first: "drive-harddisk-usb", "drive-harddisk", "drive".
static void g_themed_icon_constructed(GObject *object) {
  GThemedIcon *icon = G_THEMED_ICON(object);
  // Properties are in place by now, so this is where an icon without a name is reported.
  g_return_if_fail(icon->names != NULL && icon->names[0] != NULL);
  if (icon->use_default_fallbacks) {
    const char *name = icon->names[0];
    int dashes = 0;
    for (const char *p = name; *p != '\0'; p++) {
      if (*p == '-') dashes++;
    }
    // One slot for the full name, one per dash and one for the terminator: "drive-harddisk-usb"
    // has two dashes and needs four.
    char **names = g_new(char *, dashes + 2);
    names[0] = g_strdup(name);
    int i = 1;
    // Scanning from the end yields the longest prefix first. Every dash counts, so "a--b" gives
    // "a--b", "a-" and "a".
    for (const char *p = name + strlen(name); p-- > name;) {
      if (*p == '-') names[i++] = g_strndup(name, static_cast<gsize>(p - name));
    }
    names[i] = nullptr;
    // name points into the old list, so that list can be freed only after the last prefix has been
    // copied.
    g_strfreev(icon->names);
    icon->names = names;
  }
  G_OBJECT_CLASS(g_themed_icon_parent_class)->constructed(object);
}

static void g_themed_icon_finalize(GObject *object) {
  g_strfreev(G_THEMED_ICON(object)->names);
  G_OBJECT_CLASS(g_themed_icon_parent_class)->finalize(object);
}

static void g_themed_icon_class_init(GThemedIconClass *klass) {
  GObjectClass *gobject_class = G_OBJECT_CLASS(klass);
  gobject_class->set_property = g_themed_icon_set_property;
  gobject_class->get_property = g_themed_icon_get_property;
  gobject_class->constructed = g_themed_icon_constructed;
  gobject_class->finalize = g_themed_icon_finalize;

  auto construct_only = static_cast<GParamFlags>(G_PARAM_CONSTRUCT_ONLY | G_PARAM_STATIC_STRINGS);
  g_object_class_install_property(gobject_class, PROP_NAME,
                                  g_param_spec_string("name", "name", "The name of the icon", nullptr,
                                                      static_cast<GParamFlags>(construct_only | G_PARAM_WRITABLE)));
  g_object_class_install_property(
      gobject_class, PROP_NAMES,
      g_param_spec_boxed("names", "names", "An array containing the icon names", G_TYPE_STRV,
                         static_cast<GParamFlags>(construct_only | G_PARAM_READWRITE)));
  g_object_class_install_property(
      gobject_class, PROP_USE_DEFAULT_FALLBACKS,
      g_param_spec_boolean("use-default-fallbacks", "use default fallbacks",
                           "Whether to use default fallbacks found by shortening the name at '-' characters. "
                           "Ignores names after the first if multiple names are given.",
                           FALSE, static_cast<GParamFlags>(construct_only | G_PARAM_READWRITE)));
}

static void g_themed_icon_init(GThemedIcon *) {}

GIcon *g_themed_icon_new(const char *iconname) {
  g_return_val_if_fail(iconname != NULL, NULL);
  return G_ICON(g_object_new(G_TYPE_THEMED_ICON, "name", iconname, nullptr));
}

GIcon *g_themed_icon_new_with_default_fallbacks(const char *iconname) {
  g_return_val_if_fail(iconname != NULL, NULL);
  return G_ICON(g_object_new(G_TYPE_THEMED_ICON, "name", iconname, "use-default-fallbacks", TRUE, nullptr));
}

// A negative len means the array is null-terminated; otherwise exactly len entries are read and no
// terminator is needed. A len of 0 leaves no name and fails the check made during construction.
GIcon *g_themed_icon_new_from_names(char **iconnames, int len) {
  g_return_val_if_fail(iconnames != NULL, NULL);
  if (len < 0) return G_ICON(g_object_new(G_TYPE_THEMED_ICON, "names", iconnames, nullptr));
  char **names = g_new(char *, len + 1);
  // Only the pointers are copied, to gain room for the terminator. The property setter duplicates
  // the strings, so g_free on the array alone is right below.
  for (int i = 0; i < len; i++) names[i] = iconnames[i];
  names[len] = nullptr;
  GIcon *icon = G_ICON(g_object_new(G_TYPE_THEMED_ICON, "names", names, nullptr));
  g_free(names);
  return icon;
}

void g_themed_icon_prepend_name(GThemedIcon *icon, const char *iconname) {
  g_return_if_fail(G_IS_THEMED_ICON(icon));
  g_return_if_fail(iconname != NULL);
  guint count = g_strv_length(icon->names);
  char **names = g_new(char *, count + 2);
  names[0] = g_strdup(iconname);
  // Moves the existing strings over by pointer, terminator included: with two names, three
  // pointers are copied behind the new one. The strings now belong to the new array, so the old
  // one is released with g_free and not g_strfreev.
  memcpy(names + 1, icon->names, (count + 1) * sizeof(char *));
  g_free(icon->names);
  icon->names = names;
  g_object_notify(G_OBJECT(icon), "names");
}

void g_themed_icon_append_name(GThemedIcon *icon, const char *iconname) {
  g_return_if_fail(G_IS_THEMED_ICON(icon));
  g_return_if_fail(iconname != NULL);
  guint count = g_strv_length(icon->names);
  // The array may move here, as it does when prepending, so a pointer obtained earlier from
  // g_themed_icon_get_names must not be used afterwards.
  icon->names = g_renew(char *, icon->names, count + 2);
  icon->names[count] = g_strdup(iconname);
  icon->names[count + 1] = nullptr;
  g_object_notify(G_OBJECT(icon), "names");
}

// The array and its strings stay the icon's property and must not be freed by the caller.
const char *const *g_themed_icon_get_names(GThemedIcon *icon) {
  g_return_val_if_fail(G_IS_THEMED_ICON(icon), NULL);
  return icon->names;
}

static guint g_themed_icon_hash(GIcon *icon) {
  guint hash = 0;
  // XOR ignores order, so the same names in another order share a hash although
  // g_themed_icon_equal tells them apart. Equal icons still get equal hashes, as a hash table
  // requires.
  for (char **name = G_THEMED_ICON(icon)->names; *name != nullptr; name++) hash ^= g_str_hash(*name);
  return hash;
}

static gboolean g_themed_icon_equal(GIcon *icon1, GIcon *icon2) {
  char **a = G_THEMED_ICON(icon1)->names;
  char **b = G_THEMED_ICON(icon2)->names;
  for (; *a != nullptr && *b != nullptr; a++, b++) {
    if (strcmp(*a, *b) != 0) return FALSE;
  }
  // Both lists must end together; otherwise {"a"} would equal {"a", "b"}. The fallback flag is not
  // compared, so an expanded icon equals one given the same names directly.
  return *a == nullptr && *b == nullptr;
}

static gboolean g_themed_icon_to_tokens(GIcon *icon, GPtrArray *tokens, gint *out_version) {
  // The names are written after any expansion, and the fallback flag is not. An icon read back
  // therefore has the same names with the flag off, and compares equal.
  for (char **name = G_THEMED_ICON(icon)->names; *name != nullptr; name++) g_ptr_array_add(tokens, g_strdup(*name));
  *out_version = 0;
  return TRUE;
}

static GIcon *g_themed_icon_from_tokens(gchar **tokens, gint num_tokens, gint version, GError **error) {
  // Only version 0, the one written by g_themed_icon_to_tokens, can be read.
  if (version != 0) {
    g_set_error(error, G_IO_ERROR, G_IO_ERROR_INVALID_ARGUMENT, _("Can't handle version %d of GThemedIcon encoding"),
                version);
    return nullptr;
  }
  if (num_tokens == 0) {
    // Construction needs one name; say so instead of logging a failed precondition.
    g_set_error(error, G_IO_ERROR, G_IO_ERROR_INVALID_ARGUMENT,
                _("Malformed number of tokens (%d) in GThemedIcon encoding"), num_tokens);
    return nullptr;
  }
  return g_themed_icon_new_from_names(tokens, num_tokens);
}

static void g_themed_icon_icon_iface_init(GIconIface *iface) {
  iface->hash = g_themed_icon_hash;
  iface->equal = g_themed_icon_equal;
  iface->to_tokens = g_themed_icon_to_tokens;
  iface->from_tokens = g_themed_icon_from_tokens;
}
