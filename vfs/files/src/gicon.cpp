// The icon interface: hashing, equality and the string form from which an equal icon is rebuilt.
//
// The string form names the four built-in icon classes "GThemedIcon", "GFileIcon", "GEmblem" and
// "GEmblemedIcon", as stored strings expect, though they are registered under streamio's own names; the
// writer and the reader map between the two, so another library's type of the same name is never picked.
#include "gfile_internal.h"

#include <cstdlib>
#include <cstring>

STREAMIO_INTERFACE_NAMES(Icon, Iface)
G_DEFINE_INTERFACE(StreamioIcon, g_icon, G_TYPE_OBJECT)

STREAMIO_SLOT(GIconIface, GTypeInterface, hash, 0);
STREAMIO_SLOT(GIconIface, GTypeInterface, from_tokens, 3);
STREAMIO_SLOTS(GIconIface, GTypeInterface, 4);

static void g_icon_default_init(GIconIface *) {}

guint g_icon_hash(gconstpointer icon) {
  g_return_val_if_fail(G_IS_ICON(icon), 0);
  GIcon *self = G_ICON(const_cast<gpointer>(icon));
  return G_ICON_GET_IFACE(self)->hash(self);
}

gboolean g_icon_equal(GIcon *icon1, GIcon *icon2) {
  if (icon1 == nullptr && icon2 == nullptr) return TRUE;
  if (icon1 == nullptr || icon2 == nullptr) return FALSE;
  if (G_TYPE_FROM_INSTANCE(icon1) != G_TYPE_FROM_INSTANCE(icon2)) return FALSE;
  return G_ICON_GET_IFACE(icon1)->equal(icon1, icon2);
}

// The stored names of the built-in classes, and the types they stand for.
namespace {
struct IconTypeName {
  const char *name;
  GType (*get_type)(void);
};
const IconTypeName icon_type_names[] = {
    {"GThemedIcon", g_themed_icon_get_type},
    {"GFileIcon", g_file_icon_get_type},
    {"GEmblem", g_emblem_get_type},
    {"GEmblemedIcon", g_emblemed_icon_get_type},
};
}  // namespace

static const char *stored_type_name(GType type) {
  for (const IconTypeName &entry : icon_type_names) {
    if (entry.get_type() == type) return entry.name;
  }
  return g_type_name(type);
}

static GType type_for_stored_name(const char *name) {
  for (const IconTypeName &entry : icon_type_names) {
    if (strcmp(entry.name, name) == 0) return entry.get_type();
  }
  return g_type_from_name(name);
}

// Letters, digits, "-._~", the sub-delimiters with ":@/" and UTF-8 stay; other bytes are %XX.
static void append_escaped_token(GString *text, const char *token) {
  char *escaped = g_uri_escape_string(token, "!$&'()*+,;=:@/", TRUE);
  g_string_append(text, escaped);
  g_free(escaped);
}

static gboolean icon_to_string_tokenized(GIcon *icon, GString *text) {
  GIconIface *iface = G_ICON_GET_IFACE(icon);
  if (iface->to_tokens == nullptr) return FALSE;
  GPtrArray *tokens = g_ptr_array_new_with_free_func(g_free);
  gint version = 0;
  if (!iface->to_tokens(icon, tokens, &version)) {
    g_ptr_array_free(tokens, TRUE);
    return FALSE;
  }
  g_string_append(text, ". ");
  g_string_append(text, stored_type_name(G_TYPE_FROM_INSTANCE(icon)));
  if (version != 0) g_string_append_printf(text, ".%d", version);
  for (guint i = 0; i < tokens->len; i++) {
    g_string_append_c(text, ' ');
    append_escaped_token(text, static_cast<const char *>(g_ptr_array_index(tokens, i)));
  }
  g_ptr_array_free(tokens, TRUE);
  return TRUE;
}

gchar *g_icon_to_string(GIcon *icon) {
  g_return_val_if_fail(G_IS_ICON(icon), NULL);
  if (G_IS_FILE_ICON(icon)) {
    GFile *file = g_file_icon_get_file(G_FILE_ICON(icon));
    // A URI only where it reads back as one.
    if (!g_file_is_native(file)) {
      char *uri = g_file_get_uri(file);
      if (_g_uri_has_scheme_prefix(uri)) return uri;
      g_free(uri);
    }
    char *path = g_file_get_path(file);
    if (path != nullptr && g_utf8_validate(path, -1, nullptr)) return path;
    g_free(path);
  } else if (G_IS_THEMED_ICON(icon)) {
    const char *const *names = g_themed_icon_get_names(G_THEMED_ICON(icon));
    // The bare name only where reading it back gives this icon again: not a path, not a URI.
    if (names != nullptr && names[0] != nullptr && names[1] == nullptr && names[0][0] != '.' && names[0][0] != '/' &&
        !_g_uri_has_scheme_prefix(names[0]) && g_utf8_validate(names[0], -1, nullptr))
      return g_strdup(names[0]);
  }
  GString *text = g_string_new(nullptr);
  if (!icon_to_string_tokenized(icon, text)) {
    g_string_free(text, TRUE);
    return NULL;
  }
  return g_string_free(text, FALSE);
}

static GIcon *icon_from_tokens(const char *text, GError **error) {
  char **tokens = g_strsplit(text, " ", 0);
  int num_tokens = static_cast<int>(g_strv_length(tokens));
  GIcon *icon = nullptr;
  if (num_tokens < 1) {
    g_set_error(error, G_IO_ERROR, G_IO_ERROR_INVALID_ARGUMENT, _("Wrong number of tokens (%d)"), num_tokens);
    g_strfreev(tokens);
    return nullptr;
  }
  char *type_name = tokens[0];
  char *version_text = strchr(type_name, '.');
  if (version_text != nullptr) *version_text++ = '\0';

  GType type = type_for_stored_name(type_name);
  gint version = 0;
  if (type == 0) {
    g_set_error(error, G_IO_ERROR, G_IO_ERROR_INVALID_ARGUMENT, _("No type for class name %s"), type_name);
  } else if (!g_type_is_a(type, G_TYPE_ICON)) {
    g_set_error(error, G_IO_ERROR, G_IO_ERROR_INVALID_ARGUMENT, _("Type %s does not implement the GIcon interface"),
                type_name);
  } else if (!G_TYPE_IS_CLASSED(type)) {
    g_set_error(error, G_IO_ERROR, G_IO_ERROR_INVALID_ARGUMENT, _("Type %s is not classed"), type_name);
  } else {
    bool version_ok = true;
    if (version_text != nullptr) {
      char *end = nullptr;
      long parsed = strtol(version_text, &end, 10);
      version_ok = *version_text != '\0' && g_ascii_isdigit(*version_text) && *end == '\0' && parsed <= G_MAXINT;
      version = static_cast<gint>(parsed);
    }
    if (!version_ok) {
      g_set_error(error, G_IO_ERROR, G_IO_ERROR_INVALID_ARGUMENT, _("Malformed version number: %s"), version_text);
    } else {
      gpointer klass = g_type_class_ref(type);
      auto *iface = static_cast<GIconIface *>(g_type_interface_peek(klass, G_TYPE_ICON));
      if (iface == nullptr || iface->from_tokens == nullptr) {
        g_set_error(error, G_IO_ERROR, G_IO_ERROR_INVALID_ARGUMENT,
                    _("Type %s does not implement from_tokens() on the GIcon interface"), type_name);
      } else {
        // A token whose escapes do not decode is an error of its own, not a missing token.
        bool tokens_ok = true;
        for (int i = 1; i < num_tokens; i++) {
          char *unescaped = g_uri_unescape_string(tokens[i], nullptr);
          if (unescaped == nullptr) {
            g_set_error(error, G_IO_ERROR, G_IO_ERROR_INVALID_ARGUMENT, _("Malformed escape in icon token %s"),
                        tokens[i]);
            tokens_ok = false;
            break;
          }
          g_free(tokens[i]);
          tokens[i] = unescaped;
        }
        if (tokens_ok) icon = iface->from_tokens(tokens + 1, num_tokens - 1, version, error);
      }
      g_type_class_unref(klass);
    }
  }
  g_strfreev(tokens);
  return icon;
}

GIcon *g_icon_new_for_string(const gchar *str, GError **error) {
  g_return_val_if_fail(str != NULL, NULL);
  for (const IconTypeName &entry : icon_type_names) g_type_ensure(entry.get_type());

  if (*str != '.') {
    if (_g_uri_has_scheme_prefix(str) || *str == '/') {
      GFile *location = g_file_new_for_commandline_arg(str);
      GIcon *icon = g_file_icon_new(location);
      g_object_unref(location);
      return icon;
    }
    return g_themed_icon_new(str);
  }
  if (strncmp(str, ". ", 2) != 0) {
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_INVALID_ARGUMENT,
                        _("Can't handle the supplied version the icon encoding"));
    return NULL;
  }
  return icon_from_tokens(str + 2, error);
}
