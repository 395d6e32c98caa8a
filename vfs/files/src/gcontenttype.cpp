// Content types as file-name extensions, answered from the registry's class root: equality through program
// identifiers, perceived types, MIME types, descriptions and icons.
#include "gcontenttype_internal.h"

#include <cstring>

// ---- The registry ----

// The registry file: STREAMIO_REGISTRY_FILE, else share/streamio/registry.reg of the library's prefix.
void _g_registry_prepare(void) {
  // Worked out once and kept for the life of the process. The environment variable, in contrast,
  // is read on each call, so a change to it reaches the next reader.
  static char *installed;
  static gsize found = 0;
  // The path is stored before g_once_init_leave publishes the nonzero value, so a thread that
  // skips this block sees it complete.
  if (g_once_init_enter(&found)) {
    installed = _g_io_modules_install_path(STREAMIO_LIB_TO_DATA "/streamio/registry.reg");
    g_once_init_leave(&found, 1);
  }
  // Read safely: a set-user-id program must not take its caller's associations.
  const char *file = secure_getenv("STREAMIO_REGISTRY_FILE");
  registry_set_file(file != nullptr ? file : installed);
}

// Null when the text is not valid UTF-8; otherwise the caller frees the result with g_free.
WCHAR *_g_utf8_to_wide(const char *text) {
  return reinterpret_cast<WCHAR *>(g_utf8_to_utf16(text, -1, nullptr, nullptr, nullptr));
}

char *_g_wide_to_utf8(const WCHAR *text, glong units) {
  return g_utf16_to_utf8(reinterpret_cast<const gunichar2 *>(text), units, nullptr, nullptr, nullptr);
}

// A string value as UTF-8, expandable strings expanded; null for anything else.
char *_g_registry_read_string(HKEY key, const char *value_name) {
  // A null name stays null, which asks RegQueryValueExW for the key's default value.
  WCHAR *name = value_name != nullptr ? _g_utf8_to_wide(value_name) : nullptr;
  DWORD type = 0, size = 0;
  char *result = nullptr;
  // With no buffer, this first call reports only the type and the size in bytes, so a value of
  // another type is turned away before anything is allocated.
  if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
      (type == REG_SZ || type == REG_EXPAND_SZ)) {
    // Room for a terminating zero the data may lack.
    auto *data = static_cast<WCHAR *>(g_malloc0(size + 2 * sizeof(WCHAR)));
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(data), &size) == ERROR_SUCCESS) {
      if (type == REG_EXPAND_SZ) {
        // The count is in units and includes the terminating zero. The second call must report the
        // same count; if the environment changed in between, the result stays null instead of
        // being cut short.
        DWORD needed = ExpandEnvironmentStringsW(data, nullptr, 0);
        if (needed != 0) {
          auto *expanded = static_cast<WCHAR *>(g_malloc0(needed * sizeof(WCHAR)));
          if (ExpandEnvironmentStringsW(data, expanded, needed) == needed) result = _g_wide_to_utf8(expanded, -1);
          g_free(expanded);
        }
      } else {
        result = _g_wide_to_utf8(data, -1);
      }
    }
    g_free(data);
  }
  g_free(name);
  return result;
}

HKEY _g_registry_open(HKEY root, const char *path) {
  _g_registry_prepare();
  WCHAR *wide = _g_utf8_to_wide(path);
  HKEY key = nullptr;
  // The test for null matters: Win32 takes a null path to mean the root key itself, so text that
  // is not UTF-8 would otherwise open the root.
  if (wide == nullptr || RegOpenKeyExW(root, wide, 0, KEY_READ, &key) != ERROR_SUCCESS) key = nullptr;
  g_free(wide);
  return key;
}

// A missing key, a missing value and a value that is not a string all give null; callers cannot
// tell them apart.
char *_g_registry_get_string(HKEY root, const char *path, const char *value_name) {
  HKEY key = _g_registry_open(root, path);
  if (key == nullptr) return nullptr;
  char *value = _g_registry_read_string(key, value_name);
  RegCloseKey(key);
  return value;
}

static char *get_registry_classes_key(const char *path, const char *value_name) {
  return _g_registry_get_string(HKEY_CLASSES_ROOT, path, value_name);
}

// ---- Types ----

gboolean g_content_type_equals(const gchar *type1, const gchar *type2) {
  g_return_val_if_fail(type1 != NULL, FALSE);
  g_return_val_if_fail(type2 != NULL, FALSE);
  if (g_ascii_strcasecmp(type1, type2) == 0) return TRUE;
  char *progid1 = get_registry_classes_key(type1, nullptr);
  char *progid2 = get_registry_classes_key(type2, nullptr);
  // Two extensions are equal when their default values name the same program identifier: if ".jpg"
  // and ".jpeg" both hold "jpegfile", they match. Two unregistered extensions both give null and
  // stay unequal.
  gboolean equal = progid1 != nullptr && progid2 != nullptr && strcmp(progid1, progid2) == 0;
  g_free(progid1);
  g_free(progid2);
  return equal;
}

// Looks one step up only: ".txt" with the PerceivedType "text" is a "text", but the perceived
// type's own key is not followed.
gboolean g_content_type_is_a(const gchar *type, const gchar *supertype) {
  g_return_val_if_fail(type != NULL, FALSE);
  g_return_val_if_fail(supertype != NULL, FALSE);
  if (g_content_type_equals(type, supertype)) return TRUE;
  char *perceived = get_registry_classes_key(type, "PerceivedType");
  gboolean is_a = perceived != nullptr && strcmp(perceived, supertype) == 0;
  g_free(perceived);
  return is_a;
}

gboolean g_content_type_is_unknown(const gchar *type) {
  g_return_val_if_fail(type != NULL, FALSE);
  return strcmp(type, "*") == 0;
}

// Takes two lookups: the extension's default value names the program identifier, and that key's
// default value is the description. If either is missing, ".foo" becomes "%s filetype" filled in,
// ".foo filetype" when untranslated.
gchar *g_content_type_get_description(const gchar *type) {
  g_return_val_if_fail(type != NULL, NULL);
  char *progid = get_registry_classes_key(type, nullptr);
  if (progid != nullptr) {
    char *description = get_registry_classes_key(progid, nullptr);
    g_free(progid);
    if (description != nullptr) return description;
  }
  if (g_content_type_is_unknown(type)) return g_strdup(_("Unknown type"));
  return g_strdup_printf(_("%s filetype"), type);
}

gchar *g_content_type_get_mime_type(const gchar *type) {
  g_return_val_if_fail(type != NULL, NULL);
  char *mime = get_registry_classes_key(type, "Content Type");
  if (mime != nullptr) return mime;
  // The check for "." comes before the next line drops the first character: ".foo" gives
  // "application/x-ext-foo".
  if (g_content_type_is_unknown(type) || type[0] != '.') return g_strdup("application/octet-stream");
  return g_strdup_printf("application/x-ext-%s", type + 1);
}

G_LOCK_DEFINE_STATIC(_type_icons);
// Maps a type to its icon name, not to an icon. It has no free functions and entries are never
// removed, so its strings live as long as the process.
static GHashTable *_type_icons;

GIcon *g_content_type_get_icon(const gchar *type) {
  g_return_val_if_fail(type != NULL, NULL);
  STREAMIO_LOCK(_type_icons);
  if (_type_icons == nullptr) _type_icons = g_hash_table_new(g_str_hash, g_str_equal);
  auto *cached = static_cast<const char *>(g_hash_table_lookup(_type_icons, type));
  GIcon *icon = nullptr;
  if (cached != nullptr) {
    icon = g_themed_icon_new(cached);
  } else {
    char *name = nullptr;
    if (type[0] == '.') {
      char *progid = get_registry_classes_key(type, nullptr);
      // With the program identifier "foofile" the key is "foofile\DefaultIcon"; without one,
      // ".txt" is tried as "txtfile\DefaultIcon".
      char *icon_key = progid != nullptr ? g_strconcat(progid, "\\DefaultIcon", nullptr)
                                         : g_strconcat(type + 1, "file\\DefaultIcon", nullptr);
      g_free(progid);
      name = get_registry_classes_key(icon_key, nullptr);
      g_free(icon_key);
      // "%1": the file is its own icon, which a type cannot say.
      if (name != nullptr && strcmp(name, "%1") == 0) {
        g_free(name);
        name = nullptr;
      }
      if (name != nullptr) icon = g_themed_icon_new(name);
    }
    // Reached by types that are not extensions, by extensions with no icon in the registry, and by
    // those whose "%1" was dropped above.
    if (name == nullptr) {
      const char *builtin = strcmp(type, "inode/directory") == 0     ? "velk-directory"
                            : g_content_type_can_be_executable(type) ? "velk-execute"
                                                                     : "velk-file";
      name = g_strdup(builtin);
      icon = g_themed_icon_new_with_default_fallbacks(name);
    }
    // The table takes over name, so it is not freed here; type belongs to the caller and is
    // copied. Holding the lock from lookup to insertion keeps two threads from adding the same
    // type.
    g_hash_table_insert(_type_icons, g_strdup(type), name);
  }
  STREAMIO_UNLOCK(_type_icons);
  return icon;
}

gboolean g_content_type_can_be_executable(const gchar *type) {
  g_return_val_if_fail(type != NULL, FALSE);
  return strcmp(type, ".exe") == 0 || strcmp(type, ".com") == 0 || strcmp(type, ".bat") == 0;
}

gchar *g_content_type_from_mime_type(const gchar *mime_type) {
  g_return_val_if_fail(mime_type != NULL, NULL);
  // The registry keeps a separate table from MIME type to extension. A made-up
  // "application/x-ext-foo" comes back as ".foo" only if that table lists it.
  char *key = g_strconcat("MIME\\DataBase\\Content Type\\", mime_type, nullptr);
  char *type = get_registry_classes_key(key, "Extension");
  g_free(key);
  return type;
}

// Text: no control character but white space and backspace; bytes from 0x80 count as text.
static gboolean looks_like_text(const guchar *data, gsize data_size) {
  // With no bytes the loop does not run, so empty data counts as text.
  for (gsize i = 0; i < data_size; i++) {
    guchar c = data[i];
    if (c < 32 && c != '\t' && c != '\n' && c != '\v' && c != '\f' && c != '\r' && c != '\b') return FALSE;
    if (c == 127) return FALSE;
  }
  return TRUE;
}

gchar *g_content_type_guess(const gchar *filename, const guchar *data, gsize data_size, gboolean *) {
  if (filename != nullptr) {
    // Cutting the name down to its last component first keeps a dot in a directory from counting:
    // "a.d/file" has no extension, while "x.tar.gz" gives ".gz". A name with an extension settles
    // the type and the data is not read.
    char *basename = g_path_get_basename(filename);
    const char *dot = strrchr(basename, '.');
    char *type = dot != nullptr ? g_strdup(dot) : nullptr;
    g_free(basename);
    if (type != nullptr) return type;
  }
  if (data == nullptr) return g_strdup("*");
  return g_strdup(looks_like_text(data, data_size) ? ".txt" : "*");
}

gchar **g_content_type_guess_for_tree(GFile *) { return NULL; }

GList *g_content_types_get_registered(void) {
  // The enumeration uses the class root directly and not through _g_registry_open, so it has to
  // prepare the registry itself.
  _g_registry_prepare();
  GList *types = nullptr;
  WCHAR name[256];
  for (DWORD index = 0;; index++) {
    // Capacity going in, name length coming out, so it must be set again each round; otherwise a
    // short name would shrink the room for the next.
    DWORD length = G_N_ELEMENTS(name);
    if (RegEnumKeyExW(HKEY_CLASSES_ROOT, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
      break;
    char *utf8 = _g_wide_to_utf8(name, static_cast<glong>(length));
    // The class root also holds program identifiers and other keys; only names starting with "."
    // are extensions. The list takes over the string, the rest are freed.
    if (utf8 != nullptr && utf8[0] == '.') types = g_list_prepend(types, utf8);
    else g_free(utf8);
  }
  return g_list_reverse(types);
}
