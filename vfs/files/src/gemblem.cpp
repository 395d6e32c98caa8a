// An emblem: an icon with an origin, drawn over another icon by a GEmblemedIcon.
#include "gfile_internal.h"

#include <cstdlib>

// Pairs an icon with an origin and makes the pair usable wherever a GIcon is expected. Both values
// arrive as construct-only properties, so hashing and comparing can rely on them staying the same.
// The constructors refuse an emblem as the inner icon, and the token reader makes the same test
// before it calls one of them. The token form has two parts under version 0, the icon's text and
// the origin as a decimal number, and the writer and the reader must change together.
struct _GEmblem {
  GObject parent_instance;
  GIcon *icon;
  GEmblemOrigin origin;
};

struct _GEmblemClass {
  GObjectClass parent_class;
};

// GObject does not accept 0 as a property id, so the real ids start at 1.
enum { PROP_0, PROP_ICON, PROP_ORIGIN };

static void g_emblem_icon_iface_init(GIconIface *iface);

STREAMIO_TYPE_NAMES(Emblem)
G_DEFINE_TYPE_WITH_CODE(StreamioEmblem, g_emblem, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(G_TYPE_ICON, g_emblem_icon_iface_init))

static void g_emblem_set_property(GObject *object, guint prop_id, const GValue *value, GParamSpec *pspec) {
  GEmblem *emblem = G_EMBLEM(object);
  switch (prop_id) {
    case PROP_ICON:
      // g_value_dup_object below gives a new reference, so an icon held before is released first;
      // during construction the field is still null.
      if (emblem->icon != nullptr) g_object_unref(emblem->icon);
      emblem->icon = static_cast<GIcon *>(g_value_dup_object(value));
      break;
    case PROP_ORIGIN: emblem->origin = static_cast<GEmblemOrigin>(g_value_get_enum(value)); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
  }
}

static void g_emblem_get_property(GObject *object, guint prop_id, GValue *value, GParamSpec *pspec) {
  GEmblem *emblem = G_EMBLEM(object);
  switch (prop_id) {
    case PROP_ICON: g_value_set_object(value, emblem->icon); break;
    case PROP_ORIGIN: g_value_set_enum(value, emblem->origin); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
  }
}

static void g_emblem_finalize(GObject *object) {
  GEmblem *emblem = G_EMBLEM(object);
  // An object made by a bare g_object_new without an icon has null here.
  if (emblem->icon != nullptr) g_object_unref(emblem->icon);
  G_OBJECT_CLASS(g_emblem_parent_class)->finalize(object);
}

static void g_emblem_class_init(GEmblemClass *klass) {
  GObjectClass *gobject_class = G_OBJECT_CLASS(klass);
  gobject_class->set_property = g_emblem_set_property;
  gobject_class->get_property = g_emblem_get_property;
  gobject_class->finalize = g_emblem_finalize;
  auto flags = static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_CONSTRUCT_ONLY | G_PARAM_STATIC_STRINGS);
  g_object_class_install_property(
      gobject_class, PROP_ICON,
      g_param_spec_object("icon", "The icon of the emblem", "The actual icon of the emblem", G_TYPE_OBJECT, flags));
  g_object_class_install_property(
      gobject_class, PROP_ORIGIN,
      g_param_spec_enum("origin", "GEmblem's origin", "Tells which origin the emblem is derived from",
                        G_TYPE_EMBLEM_ORIGIN, G_EMBLEM_ORIGIN_UNKNOWN, flags));
}

static void g_emblem_init(GEmblem *) {}

GEmblem *g_emblem_new(GIcon *icon) {
  g_return_val_if_fail(icon != NULL, NULL);
  // Tested here because the property is declared as a plain G_TYPE_OBJECT and would take an object
  // that is no icon.
  g_return_val_if_fail(G_IS_ICON(icon), NULL);
  g_return_val_if_fail(!G_IS_EMBLEM(icon), NULL);
  return G_EMBLEM(g_object_new(G_TYPE_EMBLEM, "icon", icon, "origin", G_EMBLEM_ORIGIN_UNKNOWN, nullptr));
}

GEmblem *g_emblem_new_with_origin(GIcon *icon, GEmblemOrigin origin) {
  g_return_val_if_fail(icon != NULL, NULL);
  g_return_val_if_fail(G_IS_ICON(icon), NULL);
  g_return_val_if_fail(!G_IS_EMBLEM(icon), NULL);
  return G_EMBLEM(g_object_new(G_TYPE_EMBLEM, "icon", icon, "origin", origin, nullptr));
}

GIcon *g_emblem_get_icon(GEmblem *emblem) {
  g_return_val_if_fail(G_IS_EMBLEM(emblem), NULL);
  // Borrowed: the emblem keeps its reference, so a caller that needs the icon for longer must take
  // its own.
  return emblem->icon;
}

GEmblemOrigin g_emblem_get_origin(GEmblem *emblem) {
  g_return_val_if_fail(G_IS_EMBLEM(emblem), G_EMBLEM_ORIGIN_UNKNOWN);
  return emblem->origin;
}

static guint g_emblem_hash(GIcon *icon) {
  GEmblem *emblem = G_EMBLEM(icon);
  // The origin is mixed in because g_emblem_equal compares it too: an icon hash of 0x10 gives 0x12
  // with origin 2 and 0x11 with origin 1.
  return g_icon_hash(emblem->icon) ^ static_cast<guint>(emblem->origin);
}

static gboolean g_emblem_equal(GIcon *icon1, GIcon *icon2) {
  GEmblem *a = G_EMBLEM(icon1);
  GEmblem *b = G_EMBLEM(icon2);
  return a->origin == b->origin && g_icon_equal(a->icon, b->icon);
}

static gboolean g_emblem_to_tokens(GIcon *icon, GPtrArray *tokens, gint *out_version) {
  GEmblem *emblem = G_EMBLEM(icon);
  *out_version = 0;
  char *text = g_icon_to_string(emblem->icon);
  // Without a text for the inner icon the emblem has none either; nothing has been added to tokens
  // at this point.
  if (text == nullptr) return FALSE;
  g_ptr_array_add(tokens, text);
  g_ptr_array_add(tokens, g_strdup_printf("%d", static_cast<int>(emblem->origin)));
  return TRUE;
}

static GIcon *g_emblem_from_tokens(gchar **tokens, gint num_tokens, gint version, GError **error) {
  if (version != 0) {
    g_set_error(error, G_IO_ERROR, G_IO_ERROR_INVALID_ARGUMENT, _("Can't handle version %d of GEmblem encoding"),
                version);
    return nullptr;
  }
  if (num_tokens != 2) {
    g_set_error(error, G_IO_ERROR, G_IO_ERROR_INVALID_ARGUMENT,
                _("Malformed number of tokens (%d) in GEmblem encoding"), num_tokens);
    return nullptr;
  }
  GIcon *icon = g_icon_new_for_string(tokens[0], error);
  if (icon == nullptr) return nullptr;
  if (G_IS_EMBLEM(icon)) {
    // An emblem of an emblem cannot be constructed.
    g_object_unref(icon);
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_INVALID_ARGUMENT, _("Malformed input data for GEmblem"));
    return nullptr;
  }
  // Reads back the number that g_emblem_to_tokens printed: the text 2 becomes the origin whose
  // value is 2.
  auto origin = static_cast<GEmblemOrigin>(atoi(tokens[1]));
  GEmblem *emblem = g_emblem_new_with_origin(icon, origin);
  // The emblem took its own reference through the property, so the one from g_icon_new_for_string
  // is dropped.
  g_object_unref(icon);
  return G_ICON(emblem);
}

static void g_emblem_icon_iface_init(GIconIface *iface) {
  iface->hash = g_emblem_hash;
  iface->equal = g_emblem_equal;
  iface->to_tokens = g_emblem_to_tokens;
  iface->from_tokens = g_emblem_from_tokens;
}
