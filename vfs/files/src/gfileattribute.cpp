// Attribute values and attribute info lists: the typed value of one attribute with its copy, release and text
// forms, and the sorted, reference-counted lists of settable attributes.
#include "gfileattribute.h"

#include <cstring>

// ---- Values ----

GFileAttributeValue *_g_file_attribute_value_new(void) { return g_new0(GFileAttributeValue, 1); }

// Releases the struct together with what its content owns, so attr must be a heap block of its
// own, as _g_file_attribute_value_new returns. A value embedded in another struct is only cleared.
void _g_file_attribute_value_free(GFileAttributeValue *attr) {
  g_return_if_fail(attr != NULL);
  _g_file_attribute_value_clear(attr);
  g_free(attr);
}

// Releases what the type tag says is owned. The setters start here, so the tag must describe the
// union truthfully at all times: a wrong tag would free a number as if it were a pointer.
void _g_file_attribute_value_clear(GFileAttributeValue *attr) {
  g_return_if_fail(attr != NULL);
  switch (attr->type) {
    case G_FILE_ATTRIBUTE_TYPE_STRING:
    case G_FILE_ATTRIBUTE_TYPE_BYTE_STRING: g_free(attr->u.string); break;
    case G_FILE_ATTRIBUTE_TYPE_STRINGV: g_strfreev(attr->u.stringv); break;
    case G_FILE_ATTRIBUTE_TYPE_OBJECT:
      // g_object_unref rejects null, unlike g_free and g_strfreev above, hence the test.
      if (attr->u.obj != nullptr) g_object_unref(attr->u.obj);
      break;
    default: break;
  }
  // Only the tag is reset, which makes a second clear harmless. The union keeps its old bits,
  // meaningless under this tag, and status keeps its value.
  attr->type = G_FILE_ATTRIBUTE_TYPE_INVALID;
}

// Makes attr an independent copy of new_value, status included. The old content is released before
// new_value is read, so the two must be different values that share no owned data.
void _g_file_attribute_value_set(GFileAttributeValue *attr, const GFileAttributeValue *new_value) {
  g_return_if_fail(attr != NULL);
  g_return_if_fail(new_value != NULL);
  _g_file_attribute_value_clear(attr);
  *attr = *new_value;
  // After the struct assignment a pointer in attr still belongs to new_value. The switch replaces
  // it with a copy, or adds a reference for an object; numbers are already complete.
  switch (attr->type) {
    case G_FILE_ATTRIBUTE_TYPE_STRING:
    case G_FILE_ATTRIBUTE_TYPE_BYTE_STRING: attr->u.string = g_strdup(attr->u.string); break;
    case G_FILE_ATTRIBUTE_TYPE_STRINGV: attr->u.stringv = g_strdupv(attr->u.stringv); break;
    case G_FILE_ATTRIBUTE_TYPE_OBJECT:
      if (attr->u.obj != nullptr) g_object_ref(attr->u.obj);
      break;
    default: break;
  }
}

GFileAttributeValue *_g_file_attribute_value_dup(const GFileAttributeValue *other) {
  g_return_val_if_fail(other != NULL, NULL);
  // The fresh value is zeroed and so has type 0, which leaves the clear inside the set nothing to
  // release.
  GFileAttributeValue *attr = _g_file_attribute_value_new();
  _g_file_attribute_value_set(attr, other);
  return attr;
}

// Gives the value in the form that _g_file_attribute_value_set_from_pointer takes: a string comes
// back as the char pointer itself, a uint32 of 7 as the address where the 7 is stored. Nothing is
// copied, so the result lasts only until attr is changed or freed.
gpointer _g_file_attribute_value_peek_as_pointer(GFileAttributeValue *attr) {
  switch (attr->type) {
    case G_FILE_ATTRIBUTE_TYPE_STRING:
    case G_FILE_ATTRIBUTE_TYPE_BYTE_STRING: return attr->u.string;
    case G_FILE_ATTRIBUTE_TYPE_STRINGV: return attr->u.stringv;
    case G_FILE_ATTRIBUTE_TYPE_OBJECT: return attr->u.obj;
    // Every union member starts at the same address, so one case serves all numbers. An unset
    // value gets this non-null address too, so a null result is no test for unset.
    default: return &attr->u;
  }
}

// Bytes below 32, above 126 and the backslash become \xNN.
static bool needs_escape(guchar c) { return c < 32 || c > 126 || c == '\\'; }

// Counts first and writes second, so the buffer is allocated once at its exact size. The letter a
// followed by a newline has len 2 and escaped 1, giving 2 + 3 + 1 = 6 bytes: a, the four
// characters \x0a and the final NUL.
static char *escape_byte_string(const char *text) {
  static constexpr char hex[] = "0123456789abcdef";
  gsize len = 0;
  gsize escaped = 0;
  for (const char *p = text; *p != '\0'; p++, len++) {
    if (needs_escape(static_cast<guchar>(*p))) escaped++;
  }
  // Text without special bytes is still copied, so the caller frees the result in either case.
  if (escaped == 0) return g_strdup(text);
  // An escaped byte grows from one character to four, and len already counts one of them.
  char *result = static_cast<char *>(g_malloc(len + escaped * 3 + 1));
  char *out = result;
  for (const char *p = text; *p != '\0'; p++) {
    // The unsigned type keeps both table indexes within 0 to 15 for high bytes: 0xe9 gives hex[14]
    // and hex[9], written as \xe9. A literal backslash becomes \x5c, so a backslash in the output
    // always starts an escape.
    guchar c = static_cast<guchar>(*p);
    if (needs_escape(c)) {
      *out++ = '\\';
      *out++ = 'x';
      *out++ = hex[c >> 4];
      *out++ = hex[c & 0xf];
    } else {
      *out++ = static_cast<char>(c);
    }
  }
  *out = '\0';
  return result;
}

// Returns new text that the caller frees. A string value that holds null gives null, because
// g_strdup passes null through.
char *_g_file_attribute_value_as_string(const GFileAttributeValue *attr) {
  g_return_val_if_fail(attr != NULL, NULL);
  switch (attr->type) {
    case G_FILE_ATTRIBUTE_TYPE_INVALID: return g_strdup("<unset>");
    case G_FILE_ATTRIBUTE_TYPE_STRING: return g_strdup(attr->u.string);
    case G_FILE_ATTRIBUTE_TYPE_BYTE_STRING: return escape_byte_string(attr->u.string);
    case G_FILE_ATTRIBUTE_TYPE_BOOLEAN: return g_strdup(attr->u.boolean ? "TRUE" : "FALSE");
    case G_FILE_ATTRIBUTE_TYPE_UINT32: return g_strdup_printf("%u", attr->u.uint32);
    case G_FILE_ATTRIBUTE_TYPE_INT32: return g_strdup_printf("%i", attr->u.int32);
    case G_FILE_ATTRIBUTE_TYPE_UINT64: return g_strdup_printf("%" G_GUINT64_FORMAT, attr->u.uint64);
    case G_FILE_ATTRIBUTE_TYPE_INT64: return g_strdup_printf("%" G_GINT64_FORMAT, attr->u.int64);
    case G_FILE_ATTRIBUTE_TYPE_OBJECT:
      // The address makes this text differ from run to run; it identifies the object but cannot
      // restore it.
      return g_strdup_printf("%s:%p", G_OBJECT_TYPE_NAME(attr->u.obj), static_cast<void *>(attr->u.obj));
    case G_FILE_ATTRIBUTE_TYPE_STRINGV: {
      GString *text = g_string_new("[");
      // The elements a and b give "[a, b]"; a null or empty vector gives "[]". Elements are not
      // escaped, so a comma inside one looks like a separator.
      for (char **s = attr->u.stringv; s != nullptr && *s != nullptr; s++) {
        if (s != attr->u.stringv) g_string_append(text, ", ");
        g_string_append(text, *s);
      }
      g_string_append_c(text, ']');
      // FALSE frees only the GString wrapper and hands its character buffer to the caller.
      return g_string_free(text, FALSE);
    }
    default: g_warning("Invalid type in GFileInfo attribute"); return g_strdup("<invalid>");
  }
}

// A null attr quietly gives the default, while a value of another type logs a critical warning and
// gives the same default. The getters below follow this pattern and convert nothing, so an int32
// cannot be read as an int64. The string is borrowed from attr.
const char *_g_file_attribute_value_get_string(const GFileAttributeValue *attr) {
  if (attr == nullptr) return NULL;
  g_return_val_if_fail(attr->type == G_FILE_ATTRIBUTE_TYPE_STRING, NULL);
  return attr->u.string;
}

// Shares u.string with the plain string kind, yet the tags must match: a value stored as STRING is
// refused here.
const char *_g_file_attribute_value_get_byte_string(const GFileAttributeValue *attr) {
  if (attr == nullptr) return NULL;
  g_return_val_if_fail(attr->type == G_FILE_ATTRIBUTE_TYPE_BYTE_STRING, NULL);
  return attr->u.string;
}

// Returns the stored vector itself, so the caller must not free it, and loses it once attr is
// cleared.
char **_g_file_attribute_value_get_stringv(const GFileAttributeValue *attr) {
  if (attr == nullptr) return NULL;
  g_return_val_if_fail(attr->type == G_FILE_ATTRIBUTE_TYPE_STRINGV, NULL);
  return attr->u.stringv;
}

// FALSE can mean a null attr, a wrong type or a stored FALSE; the 0 of the numeric getters is just
// as ambiguous.
gboolean _g_file_attribute_value_get_boolean(const GFileAttributeValue *attr) {
  if (attr == nullptr) return FALSE;
  g_return_val_if_fail(attr->type == G_FILE_ATTRIBUTE_TYPE_BOOLEAN, FALSE);
  return attr->u.boolean;
}

guint32 _g_file_attribute_value_get_uint32(const GFileAttributeValue *attr) {
  if (attr == nullptr) return 0;
  g_return_val_if_fail(attr->type == G_FILE_ATTRIBUTE_TYPE_UINT32, 0);
  return attr->u.uint32;
}

gint32 _g_file_attribute_value_get_int32(const GFileAttributeValue *attr) {
  if (attr == nullptr) return 0;
  g_return_val_if_fail(attr->type == G_FILE_ATTRIBUTE_TYPE_INT32, 0);
  return attr->u.int32;
}

guint64 _g_file_attribute_value_get_uint64(const GFileAttributeValue *attr) {
  if (attr == nullptr) return 0;
  g_return_val_if_fail(attr->type == G_FILE_ATTRIBUTE_TYPE_UINT64, 0);
  return attr->u.uint64;
}

gint64 _g_file_attribute_value_get_int64(const GFileAttributeValue *attr) {
  if (attr == nullptr) return 0;
  g_return_val_if_fail(attr->type == G_FILE_ATTRIBUTE_TYPE_INT64, 0);
  return attr->u.int64;
}

// Adds no reference. A caller that keeps the object longer than attr holds it must take its own.
GObject *_g_file_attribute_value_get_object(const GFileAttributeValue *attr) {
  if (attr == nullptr) return NULL;
  g_return_val_if_fail(attr->type == G_FILE_ATTRIBUTE_TYPE_OBJECT, NULL);
  return attr->u.obj;
}

// The old content is released before value_p is used, so value_p must not be a string, vector or
// object that only attr keeps alive.
void _g_file_attribute_value_set_from_pointer(GFileAttributeValue *attr, GFileAttributeType type, gpointer value_p,
                                              gboolean duplicate) {
  _g_file_attribute_value_clear(attr);
  attr->type = type;
  switch (type) {
    case G_FILE_ATTRIBUTE_TYPE_INVALID: break;
    case G_FILE_ATTRIBUTE_TYPE_STRING:
    case G_FILE_ATTRIBUTE_TYPE_BYTE_STRING:
      attr->u.string = duplicate ? g_strdup(static_cast<char *>(value_p)) : static_cast<char *>(value_p);
      break;
    // The number cases read through value_p, so it must be non-null and point to a variable of
    // exactly this type. The number is copied whatever duplicate says.
    case G_FILE_ATTRIBUTE_TYPE_BOOLEAN: attr->u.boolean = *static_cast<gboolean *>(value_p); break;
    case G_FILE_ATTRIBUTE_TYPE_UINT32: attr->u.uint32 = *static_cast<guint32 *>(value_p); break;
    case G_FILE_ATTRIBUTE_TYPE_INT32: attr->u.int32 = *static_cast<gint32 *>(value_p); break;
    case G_FILE_ATTRIBUTE_TYPE_UINT64: attr->u.uint64 = *static_cast<guint64 *>(value_p); break;
    case G_FILE_ATTRIBUTE_TYPE_INT64: attr->u.int64 = *static_cast<gint64 *>(value_p); break;
    case G_FILE_ATTRIBUTE_TYPE_OBJECT:
      attr->u.obj = static_cast<GObject *>(value_p);
      if (duplicate && attr->u.obj != nullptr) g_object_ref(attr->u.obj);
      break;
    case G_FILE_ATTRIBUTE_TYPE_STRINGV:
      attr->u.stringv = duplicate ? g_strdupv(static_cast<char **>(value_p)) : static_cast<char **>(value_p);
      break;
    default: g_warning("Unknown type specified in g_file_info_set_attribute\n"); break;
  }
}

// Null is refused before the clear, so attr then keeps its old content. The clear comes before the
// copy, so string must not be the one attr already owns.
void _g_file_attribute_value_set_string(GFileAttributeValue *attr, const char *string) {
  g_return_if_fail(attr != NULL);
  g_return_if_fail(string != NULL);
  _g_file_attribute_value_clear(attr);
  attr->type = G_FILE_ATTRIBUTE_TYPE_STRING;
  attr->u.string = g_strdup(string);
}

void _g_file_attribute_value_set_byte_string(GFileAttributeValue *attr, const char *string) {
  g_return_if_fail(attr != NULL);
  g_return_if_fail(string != NULL);
  _g_file_attribute_value_clear(attr);
  attr->type = G_FILE_ATTRIBUTE_TYPE_BYTE_STRING;
  attr->u.string = g_strdup(string);
}

// value must end with a null element, since g_strdupv copies the strings up to it.
void _g_file_attribute_value_set_stringv(GFileAttributeValue *attr, char **value) {
  g_return_if_fail(attr != NULL);
  g_return_if_fail(value != NULL);
  _g_file_attribute_value_clear(attr);
  attr->type = G_FILE_ATTRIBUTE_TYPE_STRINGV;
  attr->u.stringv = g_strdupv(value);
}

void _g_file_attribute_value_set_boolean(GFileAttributeValue *attr, gboolean value) {
  g_return_if_fail(attr != NULL);
  _g_file_attribute_value_clear(attr);
  attr->type = G_FILE_ATTRIBUTE_TYPE_BOOLEAN;
  // Any non-zero input is stored as 1, so 4 and 1 give the same value.
  attr->u.boolean = value ? 1 : 0;
}

// The clear matters for numbers too: writing over the union while it holds a string would lose the
// only pointer to it.
void _g_file_attribute_value_set_uint32(GFileAttributeValue *attr, guint32 value) {
  g_return_if_fail(attr != NULL);
  _g_file_attribute_value_clear(attr);
  attr->type = G_FILE_ATTRIBUTE_TYPE_UINT32;
  attr->u.uint32 = value;
}

void _g_file_attribute_value_set_int32(GFileAttributeValue *attr, gint32 value) {
  g_return_if_fail(attr != NULL);
  _g_file_attribute_value_clear(attr);
  attr->type = G_FILE_ATTRIBUTE_TYPE_INT32;
  attr->u.int32 = value;
}

void _g_file_attribute_value_set_uint64(GFileAttributeValue *attr, guint64 value) {
  g_return_if_fail(attr != NULL);
  _g_file_attribute_value_clear(attr);
  attr->type = G_FILE_ATTRIBUTE_TYPE_UINT64;
  attr->u.uint64 = value;
}

void _g_file_attribute_value_set_int64(GFileAttributeValue *attr, gint64 value) {
  g_return_if_fail(attr != NULL);
  _g_file_attribute_value_clear(attr);
  attr->type = G_FILE_ATTRIBUTE_TYPE_INT64;
  attr->u.int64 = value;
}

void _g_file_attribute_value_set_object(GFileAttributeValue *attr, GObject *obj) {
  g_return_if_fail(attr != NULL);
  g_return_if_fail(obj != NULL);
  _g_file_attribute_value_clear(attr);
  attr->type = G_FILE_ATTRIBUTE_TYPE_OBJECT;
  // The value holds its own reference, which clear drops; the caller keeps the one it had.
  attr->u.obj = G_OBJECT(g_object_ref(obj));
}

// ---- Info lists ----

struct GFileAttributeInfoListPriv {
  // Must stay the first member: callers hold a pointer to this part, and priv_of casts it back to
  // the whole struct.
  GFileAttributeInfoList public_part;
  GArray *array;  // of GFileAttributeInfo; owns the names
  // Changed atomically, but it guards only the lifetime; the array itself has no lock.
  int ref_count;
};

static GFileAttributeInfoListPriv *priv_of(GFileAttributeInfoList *list) {
  return reinterpret_cast<GFileAttributeInfoListPriv *>(list);
}

// Has to follow every change of the array's size, because growing may move the data and leave
// infos pointing at freed memory.
static void list_update_public(GFileAttributeInfoListPriv *priv) {
  priv->public_part.infos = reinterpret_cast<GFileAttributeInfo *>(priv->array->data);
  priv->public_part.n_infos = static_cast<int>(priv->array->len);
}

GFileAttributeInfoList *g_file_attribute_info_list_new(void) {
  auto *priv = g_new0(GFileAttributeInfoListPriv, 1);
  priv->ref_count = 1;
  // TRUE keeps a zeroed entry after the last one; FALSE means slots gained by resizing are not
  // cleared.
  priv->array = g_array_new(TRUE, FALSE, sizeof(GFileAttributeInfo));
  list_update_public(priv);
  return &priv->public_part;
}

// Builds a separate list with a count of 1 and its own names, so later additions to either list do
// not show in the other.
GFileAttributeInfoList *g_file_attribute_info_list_dup(GFileAttributeInfoList *list) {
  g_return_val_if_fail(list != NULL, NULL);
  GFileAttributeInfoList *copy = g_file_attribute_info_list_new();
  GFileAttributeInfoListPriv *priv = priv_of(copy);
  g_array_set_size(priv->array, static_cast<guint>(list->n_infos));
  list_update_public(priv);
  // The slots made by the resize hold no defined content, so every field is filled in here.
  // Copying in order keeps the list sorted.
  for (int i = 0; i < list->n_infos; i++) {
    copy->infos[i].name = g_strdup(list->infos[i].name);
    copy->infos[i].type = list->infos[i].type;
    copy->infos[i].flags = list->infos[i].flags;
  }
  return copy;
}

// Returns the same list, so an entry added through one holder is seen by all; use the dup for a
// private copy.
GFileAttributeInfoList *g_file_attribute_info_list_ref(GFileAttributeInfoList *list) {
  g_return_val_if_fail(list != NULL, NULL);
  GFileAttributeInfoListPriv *priv = priv_of(list);
  g_return_val_if_fail(priv->ref_count > 0, NULL);
  g_atomic_int_inc(&priv->ref_count);
  return list;
}

void g_file_attribute_info_list_unref(GFileAttributeInfoList *list) {
  g_return_if_fail(list != NULL);
  GFileAttributeInfoListPriv *priv = priv_of(list);
  g_return_if_fail(priv->ref_count > 0);
  if (!g_atomic_int_dec_and_test(&priv->ref_count)) return;
  // The names go first, because infos points into the array that is freed next.
  for (int i = 0; i < list->n_infos; i++) g_free(list->infos[i].name);
  g_array_free(priv->array, TRUE);
  g_free(priv);
}

// The index of name, or the place where it would be inserted.
static int list_search(GFileAttributeInfoList *list, const char *name) {
  // The search range is start up to but not including end. With a, c, e and the name d: mid 1
  // moves start to 2, mid 2 moves end to 2, and 2 is returned, the place between c and e.
  int start = 0;
  int end = list->n_infos;
  while (start != end) {
    int mid = start + (end - start) / 2;
    int cmp = strcmp(name, list->infos[mid].name);
    if (cmp == 0) return mid;
    if (cmp < 0) end = mid;
    else start = mid + 1;
  }
  return start;
}

const GFileAttributeInfo *g_file_attribute_info_list_lookup(GFileAttributeInfoList *list, const char *name) {
  g_return_val_if_fail(list != NULL, NULL);
  g_return_val_if_fail(name != NULL, NULL);
  int i = list_search(list, name);
  // The search also returns a position for a missing name, and n_infos for one past the end, so
  // both tests are needed, bounds first.
  if (i < list->n_infos && strcmp(list->infos[i].name, name) == 0) return &list->infos[i];
  return NULL;
}

// Inserting at the searched position keeps the strcmp order that the binary search relies on.
// Pointers from an earlier lookup may go stale, since entries shift or move.
void g_file_attribute_info_list_add(GFileAttributeInfoList *list, const char *name, GFileAttributeType type,
                                    GFileAttributeInfoFlags flags) {
  g_return_if_fail(list != NULL);
  g_return_if_fail(name != NULL);
  int i = list_search(list, name);
  if (i < list->n_infos && strcmp(list->infos[i].name, name) == 0) {
    list->infos[i].type = type;
    return;
  }
  // The array copies this struct bytewise and so takes over the duplicated name, which the last
  // unref frees.
  GFileAttributeInfo info = {g_strdup(name), type, flags};
  GFileAttributeInfoListPriv *priv = priv_of(list);
  g_array_insert_vals(priv->array, static_cast<guint>(i), &info, 1);
  list_update_public(priv);
}

GType g_file_attribute_info_list_get_type(void) {
  static gsize type_id = 0;
  // Lets one thread register the type while others wait, since the name may be registered only
  // once.
  if (g_once_init_enter(&type_id)) {
    // Copying a boxed value makes a full duplicate instead of adding a reference; freeing it drops
    // one reference.
    GType type = g_boxed_type_register_static(g_intern_static_string("StreamioFileAttributeInfoList"),
                                              reinterpret_cast<GBoxedCopyFunc>(g_file_attribute_info_list_dup),
                                              reinterpret_cast<GBoxedFreeFunc>(g_file_attribute_info_list_unref));
    g_once_init_leave(&type_id, type);
  }
  return type_id;
}
