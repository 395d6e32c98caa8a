// A URI-only file: the file for a URI that no file system handles. It can be named, compared, split into
// parent and children and turned back into a URI; every input/output operation is unsupported. The URI is
// decoded once into its RFC 3986 parts; one that does not decode is handled by text rules.
#include "gdummyfile.h"

#include <cstdlib>
#include <cstring>

// Each file keeps its URI text as given, plus the decoded parts when the text can be split.
// Identity (hash, equality, the URI handed out) rests on the text, while parent, child and prefix
// questions use the parts and fall back to the text where a rule exists for it. A derived file is
// made by copying the parts, changing the path, encoding them to text and decoding that text again
// in the constructor. Neither field changes after construction.
struct GDummyFile {
  GObject parent_instance;
  GDecodedUri *decoded_uri;  // null when the text did not decode
  char *text_uri;
};

struct GDummyFileClass {
  GObjectClass parent_class;
};

typedef GDummyFile StreamioDummyFile;
typedef GDummyFileClass StreamioDummyFileClass;

// Declared ahead because the type definition below names it, while its body needs all the
// operations defined further down.
static void g_dummy_file_file_iface_init(GFileIface *iface);

G_DEFINE_TYPE_WITH_CODE(StreamioDummyFile, _g_dummy_file, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(G_TYPE_FILE, g_dummy_file_file_iface_init))

#define G_DUMMY_FILE(o) (G_TYPE_CHECK_INSTANCE_CAST((o), _g_dummy_file_get_type(), GDummyFile))

static constexpr char userinfo_allowed[] = "!$&'()*+,;=:";
// Compared with the user information set this adds "@" and "/". In user information "@" has to be
// escaped since it would end that part early; in a path "/" must stay bare to separate components.
static constexpr char path_allowed[] = "!$&'()*+,;=:@/";

static void g_dummy_file_finalize(GObject *object) {
  GDummyFile *dummy = G_DUMMY_FILE(object);
  _g_decoded_uri_free(dummy->decoded_uri);
  g_free(dummy->text_uri);
  G_OBJECT_CLASS(_g_dummy_file_parent_class)->finalize(object);
}

static void _g_dummy_file_class_init(GDummyFileClass *klass) {
  G_OBJECT_CLASS(klass)->finalize = g_dummy_file_finalize;
}

static void _g_dummy_file_init(GDummyFile *) {}

// ---- Decoding and encoding ----

void _g_decoded_uri_free(GDecodedUri *decoded) {
  if (decoded == nullptr) return;
  g_free(decoded->scheme);
  g_free(decoded->userinfo);
  g_free(decoded->host);
  g_free(decoded->path);
  g_free(decoded->query);
  g_free(decoded->fragment);
  g_free(decoded);
}

// A deep copy, so a caller may free and replace the path without touching the file it came from.
// g_strdup keeps null as null, so a missing part stays missing and does not turn into an empty
// one.
static GDecodedUri *decoded_uri_copy(const GDecodedUri *decoded) {
  auto *copy = g_new0(GDecodedUri, 1);
  copy->scheme = g_strdup(decoded->scheme);
  copy->userinfo = g_strdup(decoded->userinfo);
  copy->host = g_strdup(decoded->host);
  copy->port = decoded->port;
  copy->path = g_strdup(decoded->path);
  copy->query = g_strdup(decoded->query);
  copy->fragment = g_strdup(decoded->fragment);
  return copy;
}

static int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes up to end, or up to the terminating zero when end is null. Returns null for a broken
// escape, for "%00", and for an escape that yields a character in illegal; such a character
// written bare is let through.
char *_g_uri_unescape_string(const char *escaped, const char *end, const char *illegal) {
  if (end == nullptr) end = escaped + strlen(escaped);
  // Decoding never lengthens the text, so the input length plus the terminator is enough.
  char *result = static_cast<char *>(g_malloc(static_cast<gsize>(end - escaped) + 1));
  char *out = result;
  for (const char *in = escaped; in < end; in++) {
    if (*in != '%') {
      *out++ = *in;
      continue;
    }
    // An escape needs three characters inside the range, so "%4" at the end is refused and no
    // digit is read from beyond end.
    if (end - in < 3) {
      g_free(result);
      return nullptr;
    }
    int high = hex_value(in[1]);
    int low = hex_value(in[2]);
    // "%41" gives 4 * 16 + 1 = 65, "A"; a bad digit gives -1. The test below refuses that together
    // with 0, which would end the C string early.
    int c = high < 0 || low < 0 ? -1 : high * 16 + low;
    if (c <= 0 || (illegal != nullptr && strchr(illegal, c) != nullptr)) {
      g_free(result);
      return nullptr;
    }
    *out++ = static_cast<char>(c);
    in += 2;
  }
  *out = '\0';
  return result;
}

static bool is_unreserved(guchar c) { return g_ascii_isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~'; }

static void append_encoded(GString *string, const char *text, const char *allowed) {
  static constexpr char hex[] = "0123456789ABCDEF";
  for (const char *p = text; *p != '\0'; p++) {
    // Unsigned, because a byte from 0x80 up could be negative as char and would index hex out of
    // range. The byte 0xC3 is written "%C3" and a space "%20".
    auto c = static_cast<guchar>(*p);
    // "%" is in neither allowed set, so it becomes "%25" and decoding gives back the same text.
    if (is_unreserved(c) || strchr(allowed, c) != nullptr) {
      g_string_append_c(string, static_cast<char>(c));
    } else {
      g_string_append_c(string, '%');
      g_string_append_c(string, hex[c >> 4]);
      g_string_append_c(string, hex[c & 0xf]);
    }
  }
}

// atoi's reading: leading digits, 0 without any; saturates instead of overflowing.
static int read_port(const char *text, const char *end) {
  gint64 port = 0;
  for (const char *p = text; p < end && g_ascii_isdigit(*p); p++) {
    // The limit is checked after each digit, so the 64-bit value cannot overflow however long the
    // number is. "80ab" reads as 80.
    port = port * 10 + (*p - '0');
    if (port > G_MAXINT) return G_MAXINT;
  }
  return static_cast<int>(port);
}

// Splits the text into newly allocated parts, or returns null when there is no scheme or when an
// escape in the user information or path is refused. Only those two parts are unescaped; host,
// query and fragment stay as written, which is why _g_encode_uri copies them back unchanged.
GDecodedUri *_g_decode_uri(const char *uri) {
  // The scheme: a letter, then letters, digits, "+", "-" and "." up to ":".
  if (!g_ascii_isalpha(*uri)) return nullptr;
  const char *p = uri + 1;
  while (g_ascii_isalnum(*p) || *p == '+' || *p == '-' || *p == '.') p++;
  if (*p != ':') return nullptr;
  auto *decoded = g_new0(GDecodedUri, 1);
  // -1 marks a URI without a port; the zero left by g_new0 would read as port 0.
  decoded->port = -1;
  // Lower case here lets relative_of compare schemes exactly: "HTTP:" and "http:" both store
  // "http".
  decoded->scheme = g_ascii_strdown(uri, p - uri);
  const char *hier_start = p + 1;

  const char *hier_end;
  const char *question = strchr(hier_start, '?');
  if (question != nullptr) {
    hier_end = question;
    const char *hash = strchr(question + 1, '#');
    if (hash != nullptr) {
      // For "x:/a?b#c" the query is "b", the fragment "c", and the part before the "?" is left for
      // the authority and path.
      decoded->query = g_strndup(question + 1, static_cast<gsize>(hash - question - 1));
      decoded->fragment = g_strdup(hash + 1);
    } else {
      decoded->query = g_strdup(question + 1);
    }
  } else {
    const char *hash = strchr(hier_start, '#');
    if (hash != nullptr) {
      hier_end = hash;
      decoded->fragment = g_strdup(hash + 1);
    } else {
      hier_end = hier_start + strlen(hier_start);
    }
  }

  const char *path_start = hier_start;
  if (hier_end - hier_start >= 2 && hier_start[0] == '/' && hier_start[1] == '/') {
    // For "//me@host:80/p" the authority ends at the "/" before "p", giving user information "me",
    // host "host", port 80 and path "/p".
    const char *authority = hier_start + 2;
    const char *authority_end = authority;
    while (authority_end < hier_end && *authority_end != '/') authority_end++;
    const char *host = authority;
    const char *at = static_cast<const char *>(memchr(authority, '@', static_cast<gsize>(authority_end - authority)));
    if (at != nullptr) {
      decoded->userinfo = _g_uri_unescape_string(authority, at, nullptr);
      if (decoded->userinfo == nullptr) {
        _g_decoded_uri_free(decoded);
        return nullptr;
      }
      host = at + 1;
    }
    // The search starts after the "@", so a colon inside the user information is not taken for the
    // start of a port.
    const char *colon = static_cast<const char *>(memchr(host, ':', static_cast<gsize>(authority_end - host)));
    if (colon != nullptr) {
      decoded->host = g_strndup(host, static_cast<gsize>(colon - host));
      decoded->port = read_port(colon + 1, authority_end);
    } else {
      decoded->host = g_strndup(host, static_cast<gsize>(authority_end - host));
    }
    path_start = authority_end;
  }
  // An escaped "%2F" is refused: once decoded it could not be told from a separator, and the path
  // would gain a level. The whole URI then counts as not decodable.
  decoded->path = _g_uri_unescape_string(path_start, hier_end, "/");
  if (decoded->path == nullptr) {
    _g_decoded_uri_free(decoded);
    return nullptr;
  }
  return decoded;
}

// Path and user information are escaped again, so the result can be spelled differently from the
// text first decoded: "%7E" comes back as "~".
char *_g_encode_uri(const GDecodedUri *decoded) {
  GString *uri = g_string_new(decoded->scheme);
  g_string_append(uri, "://");
  if (decoded->host != nullptr) {
    if (decoded->userinfo != nullptr) {
      append_encoded(uri, decoded->userinfo, userinfo_allowed);
      g_string_append_c(uri, '@');
    }
    g_string_append(uri, decoded->host);
    if (decoded->port != -1) g_string_append_printf(uri, ":%d", decoded->port);
    // After an authority a path begins with "/"; otherwise it would run into the host.
    if (decoded->path[0] != '\0' && decoded->path[0] != '/') g_string_append_c(uri, '/');
  }
  append_encoded(uri, decoded->path, path_allowed);
  if (decoded->query != nullptr) {
    g_string_append_c(uri, '?');
    g_string_append(uri, decoded->query);
  }
  if (decoded->fragment != nullptr) {
    g_string_append_c(uri, '#');
    g_string_append(uri, decoded->fragment);
  }
  return g_string_free(uri, FALSE);
}

GFile *_g_dummy_file_new(const char *uri) {
  g_return_val_if_fail(uri != NULL, NULL);
  GDummyFile *dummy = G_DUMMY_FILE(g_object_new(_g_dummy_file_get_type(), nullptr));
  dummy->text_uri = g_strdup(uri);
  // Null is a valid outcome here and no error; the file then lives on its text alone.
  dummy->decoded_uri = _g_decode_uri(uri);
  return G_FILE(dummy);
}

// ---- The name operations ----

static GFile *g_dummy_file_dup(GFile *file) { return _g_dummy_file_new(G_DUMMY_FILE(file)->text_uri); }

// Hashes the same text that equality compares, so equal files hash alike. Two spellings of one
// URI, such as "x:/~" and "x:/%7E", are different files.
static guint g_dummy_file_hash(GFile *file) { return g_str_hash(G_DUMMY_FILE(file)->text_uri); }

static gboolean g_dummy_file_equal(GFile *file1, GFile *file2) {
  return strcmp(G_DUMMY_FILE(file1)->text_uri, G_DUMMY_FILE(file2)->text_uri) == 0;
}

static gboolean g_dummy_file_is_native(GFile *) { return FALSE; }

static gboolean g_dummy_file_has_uri_scheme(GFile *file, const char *uri_scheme) {
  GDummyFile *dummy = G_DUMMY_FILE(file);
  // A file whose text did not decode has no scheme and matches none, even if the text seems to
  // begin with one.
  return dummy->decoded_uri != nullptr && g_ascii_strcasecmp(uri_scheme, dummy->decoded_uri->scheme) == 0;
}

static char *g_dummy_file_get_uri_scheme(GFile *file) {
  GDummyFile *dummy = G_DUMMY_FILE(file);
  return dummy->decoded_uri != nullptr ? g_strdup(dummy->decoded_uri->scheme) : nullptr;
}

static char *g_dummy_file_get_basename(GFile *file) {
  GDummyFile *dummy = G_DUMMY_FILE(file);
  if (dummy->decoded_uri != nullptr) return g_path_get_basename(dummy->decoded_uri->path);
  return g_strdup(dummy->text_uri);
}

static char *g_dummy_file_get_path(GFile *) { return nullptr; }

static char *g_dummy_file_get_uri(GFile *file) { return g_strdup(G_DUMMY_FILE(file)->text_uri); }

static GFile *g_dummy_file_get_parent(GFile *file) {
  GDummyFile *dummy = G_DUMMY_FILE(file);
  if (dummy->decoded_uri == nullptr) return nullptr;
  // A directory's trailing "/" names the directory itself, not a child of it.
  char *path = g_strdup(dummy->decoded_uri->path);
  gsize length = strlen(path);
  while (length > 1 && path[length - 1] == '/') path[--length] = '\0';
  // The root has no parent. The loop above stops at one character, so "/" and "//" both arrive
  // here as "/".
  if (strcmp(path, "/") == 0) {
    g_free(path);
    return nullptr;
  }
  char *dirname = g_path_get_dirname(path);
  g_free(path);
  // g_path_get_dirname answers "." for a path without a "/", such as "foo" or an empty one; there
  // is nothing above it to name.
  if (strcmp(dirname, ".") == 0) {
    g_free(dirname);
    return nullptr;
  }
  GDecodedUri *parent = decoded_uri_copy(dummy->decoded_uri);
  g_free(parent->path);
  // Only the path is replaced, so scheme, host and port carry over to the parent. The copy now
  // owns dirname and frees it with the rest.
  parent->path = dirname;
  char *uri = _g_encode_uri(parent);
  _g_decoded_uri_free(parent);
  GFile *result = _g_dummy_file_new(uri);
  g_free(uri);
  return result;
}

// Null and empty count as the same, so a URI with no authority and one with an empty host can be
// compared as being in the same place.
static bool same_string(const char *a, const char *b) {
  return strcmp(a != nullptr ? a : "", b != nullptr ? b : "") == 0;
}

// The part of descendant after parent and the "/" that follow it, or null when it is not strictly below. A
// prefix's trailing "/" (a root's, a directory's) counts as the separator.
static const char *match_prefix(const char *path, const char *prefix) {
  // With the prefix "/a", "/a/b" leaves "b", while "/ab" fails because no "/" follows the match.
  // The prefix "/" shrinks to length 0, so "/b" still leaves "b".
  gsize prefix_len = strlen(prefix);
  while (prefix_len > 0 && prefix[prefix_len - 1] == '/') prefix_len--;
  if (strncmp(path, prefix, prefix_len) != 0 || path[prefix_len] != '/') return nullptr;
  const char *rest = path + prefix_len;
  while (*rest == '/') rest++;
  return rest;
}

// The result points into the descendant's own string and must not be freed. decoded tells the
// caller which string that is, and so whether the rest still holds escapes.
static const char *relative_of(GDummyFile *parent, GDummyFile *descendant, bool *decoded) {
  *decoded = parent->decoded_uri != nullptr && descendant->decoded_uri != nullptr;
  if (!*decoded) return match_prefix(descendant->text_uri, parent->text_uri);
  GDecodedUri *a = parent->decoded_uri;
  GDecodedUri *b = descendant->decoded_uri;
  if (!same_string(a->scheme, b->scheme) || !same_string(a->userinfo, b->userinfo) || !same_string(a->host, b->host) ||
      a->port != b->port)
    return nullptr;
  return match_prefix(b->path, a->path);
}

static gboolean g_dummy_file_prefix_matches(GFile *prefix, GFile *file) {
  bool decoded;
  const char *rest = relative_of(G_DUMMY_FILE(prefix), G_DUMMY_FILE(file), &decoded);
  // An empty rest means the two differ only in trailing slashes, as "/a" and "/a/" do, so the file
  // is not inside the prefix.
  return rest != nullptr && *rest != '\0';
}

static char *g_dummy_file_get_relative_path(GFile *parent, GFile *descendant) {
  bool decoded;
  const char *rest = relative_of(G_DUMMY_FILE(parent), G_DUMMY_FILE(descendant), &decoded);
  if (rest == nullptr || *rest == '\0') return nullptr;
  // A decoded path is already plain, but text keeps its escapes and is unescaped now. That can
  // still fail and give null, for example on "%2F".
  return decoded ? g_strdup(rest) : _g_uri_unescape_string(rest, nullptr, "/");
}

static GFile *g_dummy_file_resolve_relative_path(GFile *file, const char *relative_path) {
  GDummyFile *dummy = G_DUMMY_FILE(file);
  char *uri;
  if (dummy->decoded_uri != nullptr) {
    GDecodedUri *child = decoded_uri_copy(dummy->decoded_uri);
    // An absolute argument replaces the whole path; a relative one is joined with a single
    // separator, so "/a/" and "b" give "/a/b". The argument is plain text, and _g_encode_uri
    // escapes it afterwards.
    char *path = g_path_is_absolute(relative_path) ? g_strdup(relative_path)
                                                   : g_build_filename(child->path, relative_path, nullptr);
    g_free(child->path);
    child->path = path;
    uri = _g_encode_uri(child);
    _g_decoded_uri_free(child);
  } else {
    // Without parts the child is made by adding "/" and the escaped name to the text, which leaves
    // the part that did not decode as it was.
    GString *text = g_string_new(dummy->text_uri);
    g_string_append_c(text, '/');
    append_encoded(text, relative_path, path_allowed);
    uri = g_string_free(text, FALSE);
  }
  GFile *result = _g_dummy_file_new(uri);
  g_free(uri);
  return result;
}

// A display name is used as the file name directly; nothing is converted here and the error is
// left unset.
static GFile *g_dummy_file_get_child_for_display_name(GFile *file, const char *display_name, GError **) {
  return g_file_get_child(file, display_name);
}

static void g_dummy_file_file_iface_init(GFileIface *iface) {
  iface->dup = g_dummy_file_dup;
  iface->hash = g_dummy_file_hash;
  iface->equal = g_dummy_file_equal;
  iface->is_native = g_dummy_file_is_native;
  iface->has_uri_scheme = g_dummy_file_has_uri_scheme;
  iface->get_uri_scheme = g_dummy_file_get_uri_scheme;
  iface->get_basename = g_dummy_file_get_basename;
  iface->get_path = g_dummy_file_get_path;
  iface->get_uri = g_dummy_file_get_uri;
  // The parse name is the URI itself, so both slots share one function.
  iface->get_parse_name = g_dummy_file_get_uri;
  iface->get_parent = g_dummy_file_get_parent;
  iface->prefix_matches = g_dummy_file_prefix_matches;
  iface->get_relative_path = g_dummy_file_get_relative_path;
  iface->resolve_relative_path = g_dummy_file_resolve_relative_path;
  iface->get_child_for_display_name = g_dummy_file_get_child_for_display_name;
  iface->supports_thread_contexts = TRUE;
}
