// File information records and attribute matchers, over a process-wide registry that turns attribute names
// into 32-bit ids (namespace number in the top 12 bits, position in the low 20) seeded in a fixed order, so
// the built-in ids are constants.
#include "gfileattribute.h"
#include "streamio/icons.h"

#include <cstring>

// ---- The registry ----

namespace {

// One namespace's entry in the registry. Its number fills the top bits of an id and its counter
// supplies the low ones, so "standard", number 1, and its sixth name, "name", give 0x100006.
struct NamespaceRecord {
  guint32 number;
  guint32 attributes;  // positions given out so far
};

// The built-in names in their seeding order; a namespace's number is its place here, from 1.
struct SeedNamespace {
  const char *name;
  // Unused places are null and end the list early. "standard" fills all 18, so there the end of
  // the array stops the seeding loop; a nineteenth name needs a larger bound.
  const char *keys[18];
};

// Order is part of the contract with the G_FILE_ATTRIBUTE_ID constants. A new name must go at the
// end of its list and a new namespace at the end of the table. Inserting a key before "name" would
// move it from 0x100006 to 0x100007, and a new namespace before "time" would move all of its ids
// from 0x6xxxxx to 0x7xxxxx.
constexpr SeedNamespace seed_names[] = {
    {"standard",
     {"type", "is-hidden", "is-backup", "is-symlink", "is-virtual", "name", "display-name", "edit-name", "copy-name",
      "description", "icon", "content-type", "fast-content-type", "size", "allocated-size", "symlink-target",
      "target-uri", "sort-order"}},
    {"etag", {"value"}},
    {"id", {"file", "filesystem"}},
    {"access", {"can-read", "can-write", "can-execute", "can-delete", "can-trash", "can-rename"}},
    {"mountable",
     {"can-mount", "can-unmount", "can-eject", "unix-device", "unix-device-file", "hal-udi", "can-start",
      "can-start-degraded", "can-stop", "start-stop-type", "can-poll", "is-media-check-automatic"}},
    {"time",
     {"modified", "modified-usec", "access", "access-usec", "changed", "changed-usec", "created", "created-usec"}},
    {"unix", {"device", "inode", "mode", "nlink", "uid", "gid", "rdev", "block-size", "blocks", "is-mountpoint"}},
    {"dos", {"is-archive", "is-system"}},
    {"owner", {"user", "user-real", "group"}},
    {"thumbnail", {"path", "failed"}},
    {"preview", {"icon"}},
    {"filesystem", {"size", "free", "type", "readonly", "use-preview"}},
    {"pellam", {"backend"}},
    {"selinux", {"context"}},
    {"trash", {"item-count"}},
};

// Past these the id fields would overflow into each other; such names are refused (id 0, which matches
// nothing and is never stored).
constexpr guint32 max_namespaces = 0xFFF;
// The largest value 20 bits hold. One more would be 0x100000, which carries into the namespace
// number.
constexpr guint32 max_positions = 0xFFFFF;

// Being null also marks the registry as not yet seeded. An id of 0 is not stored, so a null lookup
// result means the name is absent.
GHashTable *attribute_ids;  // name -> id
GHashTable *namespaces;  // namespace name -> NamespaceRecord
// Its length is the next namespace number to give out, which is why the unused entry at index 0
// has to be there.
GPtrArray *names_by_id;  // namespace number -> GPtrArray of names by position (index 0 unused)

}  // namespace

G_LOCK_DEFINE_STATIC(attribute_hash);

// Finds or creates a namespace. The caller must hold attribute_hash and have seeded the tables.
// Records are not freed or renumbered, so the pointer stays valid after the lock is released.
static NamespaceRecord *namespace_locked(const char *name) {
  auto *record = static_cast<NamespaceRecord *>(g_hash_table_lookup(namespaces, name));
  if (record != nullptr) return record;
  // Numbers run from 1 to 0xFFF; when the length reaches 0x1000 no further namespace fits and the
  // caller gets null.
  if (names_by_id->len > max_namespaces) return nullptr;
  record = g_new0(NamespaceRecord, 1);
  record->number = names_by_id->len;
  g_hash_table_insert(namespaces, g_strdup(name), record);
  GPtrArray *positions = g_ptr_array_new();
  // Fills position 0, so a name's index in the array equals its position, which starts at 1.
  g_ptr_array_add(positions, nullptr);
  g_ptr_array_add(names_by_id, positions);
  return record;
}

// Returns the id of a name and gives out a new one if the name is unknown, so even a query with a
// new name enlarges the registry. Needs the lock held. Returns 0 when the namespace or its
// positions are used up.
static guint32 lookup_locked(const char *attribute) {
  gpointer found = g_hash_table_lookup(attribute_ids, attribute);
  if (found != nullptr) return GPOINTER_TO_UINT(found);

  // Splits at the first "::", so "a::b::c" belongs to namespace "a", while the full text remains
  // the key.
  const char *sep = strstr(attribute, "::");
  char *ns = sep != nullptr ? g_strndup(attribute, static_cast<gsize>(sep - attribute)) : g_strdup("");
  NamespaceRecord *record = namespace_locked(ns);
  g_free(ns);
  if (record == nullptr || record->attributes >= max_positions) return 0;
  // The counter is raised before use, so the first name gets position 1. "time" is the sixth
  // namespace, which makes "time::modified" 0x600001.
  guint32 id = (record->number << G_FILE_ATTRIBUTE_ID_NAMESPACE_SHIFT) | ++record->attributes;
  // One copy serves both the table key and the reverse array. It is not freed, which lets
  // _g_file_attribute_name_of return it without copying.
  char *copy = g_strdup(attribute);
  g_hash_table_insert(attribute_ids, copy, GUINT_TO_POINTER(id));
  g_ptr_array_add(static_cast<GPtrArray *>(g_ptr_array_index(names_by_id, record->number)), copy);
  return id;
}

// Builds the tables on first use under the lock. Each entry point to the registry calls it before
// any lookup, so a caller's own name cannot take a number meant for a built-in one.
static void ensure_seeded_locked() {
  if (attribute_ids != nullptr) return;
  attribute_ids = g_hash_table_new(g_str_hash, g_str_equal);
  namespaces = g_hash_table_new(g_str_hash, g_str_equal);
  names_by_id = g_ptr_array_new();
  g_ptr_array_add(names_by_id, nullptr);  // namespace 0 is never given out
  for (const SeedNamespace &seed : seed_names) {
    for (const char *key : seed.keys) {
      if (key == nullptr) break;
      char *name = g_strconcat(seed.name, "::", key, nullptr);
      // Uses the locked variant because the lock is already held; the id is ignored, as only the
      // order of registration matters.
      lookup_locked(name);
      g_free(name);
    }
  }
}

guint32 _g_file_attribute_lookup_id(const char *attribute) {
  STREAMIO_LOCK(attribute_hash);
  ensure_seeded_locked();
  guint32 id = lookup_locked(attribute);
  STREAMIO_UNLOCK(attribute_hash);
  return id;
}

// Gives the bare namespace number, not shifted into id form, and registers an unknown namespace.
// The result is 0 when no number is left.
static guint32 lookup_namespace(const char *ns) {
  STREAMIO_LOCK(attribute_hash);
  ensure_seeded_locked();
  NamespaceRecord *record = namespace_locked(ns);
  STREAMIO_UNLOCK(attribute_hash);
  return record != nullptr ? record->number : 0;
}

// The reverse lookup. 0x100006 splits into namespace 1 and position 6 and gives "standard::name".
// An unknown namespace or position gives null, as does position 0, which holds the placeholder.
const char *_g_file_attribute_name_of(guint32 id) {
  guint32 ns = id >> G_FILE_ATTRIBUTE_ID_NAMESPACE_SHIFT;
  guint32 position = id & ~G_FILE_ATTRIBUTE_ID_NAMESPACE_MASK;
  const char *name = nullptr;
  // The arrays may move when another thread registers a name, so they are indexed under the lock.
  // The string itself stays put and can be returned after it.
  STREAMIO_LOCK(attribute_hash);
  ensure_seeded_locked();
  if (ns > 0 && ns < names_by_id->len) {
    auto *positions = static_cast<GPtrArray *>(g_ptr_array_index(names_by_id, ns));
    if (position < positions->len) name = static_cast<const char *>(g_ptr_array_index(positions, position));
  }
  STREAMIO_UNLOCK(attribute_hash);
  return name;
}

// ---- The matcher ----

namespace {

// Accepts an id when (id & mask) equals this id. {0x100006, 0xFFFFFFFF} accepts one name;
// {0x100000, 0xFFF00000} accepts all of "standard", because the mask removes the position.
struct SubMatcher {
  guint32 id;
  guint32 mask;
};

// Pairs kept inside the matcher before a separate array is allocated.
constexpr int inline_sub_matchers = 5;
constexpr guint32 attribute_mask = 0xFFFFFFFFu;

}  // namespace

struct _GFileAttributeMatcher {
  // Set by a "*" item. The matching functions test it first and then ignore the pairs.
  gboolean all;
  SubMatcher sub_matchers[inline_sub_matchers];  // an id of 0 ends the used slots
  GArray *more_sub_matchers;  // of SubMatcher, once a sixth pair is added
  // Cursor for the enumerate functions. It lives in the matcher, so all holders of a shared
  // matcher use the same one, and starting a second enumeration resets the first.
  guint32 iterator_ns;
  gint iterator_pos;
  int ref;
};

// Adds a pair unless the same pair is present. Id 0 is refused because it marks a free slot and
// stands for a name the registry could not number. A name and its whole namespace are different
// pairs, so both are kept.
static void matcher_add(GFileAttributeMatcher *matcher, guint32 id, guint32 mask) {
  if (id == 0) return;
  for (SubMatcher &slot : matcher->sub_matchers) {
    if (slot.id == id && slot.mask == mask) return;
    // Slots fill from the front without gaps, so the first free one ends the search. The overflow
    // array is reached only when all five are taken.
    if (slot.id == 0) {
      slot = {id, mask};
      return;
    }
  }
  if (matcher->more_sub_matchers == nullptr) matcher->more_sub_matchers = g_array_new(FALSE, FALSE, sizeof(SubMatcher));
  auto *more = reinterpret_cast<SubMatcher *>(matcher->more_sub_matchers->data);
  for (guint i = 0; i < matcher->more_sub_matchers->len; i++) {
    if (more[i].id == id && more[i].mask == mask) return;
  }
  SubMatcher sub = {id, mask};
  g_array_append_val(matcher->more_sub_matchers, sub);
}

// Parses a comma-separated list. "standard::name" becomes an exact pair, while "standard",
// "standard::" and "standard::*" all become the namespace pair. Items are not trimmed, so a space
// after a comma becomes part of the name. A null or empty list gives NULL, which the matching
// functions treat as matching nothing.
GFileAttributeMatcher *g_file_attribute_matcher_new(const char *attributes) {
  if (attributes == nullptr || *attributes == '\0') return NULL;
  // Zeroed memory matters here: an id of 0 is what marks the slots as free.
  auto *matcher = g_new0(GFileAttributeMatcher, 1);
  matcher->ref = 1;
  char **items = g_strsplit(attributes, ",", -1);
  for (char **item = items; *item != nullptr; item++) {
    if (strcmp(*item, "*") == 0) {
      // Parsing goes on after "*", so later items are still recorded although matching no longer
      // needs them.
      matcher->all = TRUE;
      continue;
    }
    const char *sep = strstr(*item, "::");
    if (sep != nullptr && sep[2] != '\0' && strcmp(sep + 2, "*") != 0) {
      matcher_add(matcher, _g_file_attribute_lookup_id(*item), attribute_mask);
    } else {
      char *ns = sep != nullptr ? g_strndup(*item, static_cast<gsize>(sep - *item)) : g_strdup(*item);
      matcher_add(matcher, lookup_namespace(ns) << G_FILE_ATTRIBUTE_ID_NAMESPACE_SHIFT,
                  G_FILE_ATTRIBUTE_ID_NAMESPACE_MASK);
      g_free(ns);
    }
  }
  g_strfreev(items);
  return matcher;
}

// Accepts null and returns it, so a null mask can be copied like any other.
GFileAttributeMatcher *g_file_attribute_matcher_ref(GFileAttributeMatcher *matcher) {
  if (matcher != nullptr) {
    g_return_val_if_fail(matcher->ref > 0, NULL);
    g_atomic_int_inc(&matcher->ref);
  }
  return matcher;
}

void g_file_attribute_matcher_unref(GFileAttributeMatcher *matcher) {
  if (matcher == nullptr) return;
  g_return_if_fail(matcher->ref > 0);
  // Whoever drops the count to zero frees the matcher and its overflow array.
  if (g_atomic_int_dec_and_test(&matcher->ref)) {
    if (matcher->more_sub_matchers != nullptr) g_array_free(matcher->more_sub_matchers, TRUE);
    g_free(matcher);
  }
}

// Tests an id without touching the registry lock. A null matcher admits nothing.
gboolean _g_file_attribute_matcher_matches_id(GFileAttributeMatcher *matcher, guint32 id) {
  if (matcher == nullptr) return FALSE;
  if (matcher->all) return TRUE;
  for (const SubMatcher &slot : matcher->sub_matchers) {
    // A free slot means there are no more pairs at all, since the overflow array is used only
    // after the five slots are full.
    if (slot.id == 0) return FALSE;
    if ((id & slot.mask) == slot.id) return TRUE;
  }
  if (matcher->more_sub_matchers != nullptr) {
    auto *more = reinterpret_cast<SubMatcher *>(matcher->more_sub_matchers->data);
    for (guint i = 0; i < matcher->more_sub_matchers->len; i++) {
      if ((id & more[i].mask) == more[i].id) return TRUE;
    }
  }
  return FALSE;
}

gboolean g_file_attribute_matcher_matches(GFileAttributeMatcher *matcher, const char *attribute) {
  g_return_val_if_fail(attribute != NULL && *attribute != '\0', FALSE);
  if (matcher == nullptr) return FALSE;
  // Answers before the lookup, which would take the lock and might register the name.
  if (matcher->all) return TRUE;
  return _g_file_attribute_matcher_matches_id(matcher, _g_file_attribute_lookup_id(attribute));
}

// True when the matcher asks for exactly this one attribute and nothing else. "*" and
// whole-namespace matchers give FALSE even if the attribute is covered by them.
gboolean g_file_attribute_matcher_matches_only(GFileAttributeMatcher *matcher, const char *attribute) {
  g_return_val_if_fail(attribute != NULL && *attribute != '\0', FALSE);
  if (matcher == nullptr || matcher->all) return FALSE;
  const SubMatcher *slots = matcher->sub_matchers;
  // An empty second slot also proves the overflow array is unused. The full mask rules out a
  // namespace pair.
  return slots[0].id != 0 && slots[1].id == 0 && slots[0].mask == attribute_mask &&
         slots[0].id == _g_file_attribute_lookup_id(attribute);
}

// TRUE means the whole namespace is wanted and there is nothing to step through. FALSE means the
// cursor was set, and the caller should go on with enumerate_next to get the names listed one by
// one.
gboolean g_file_attribute_matcher_enumerate_namespace(GFileAttributeMatcher *matcher, const char *ns) {
  g_return_val_if_fail(ns != NULL && *ns != '\0', FALSE);
  if (matcher == nullptr) return FALSE;
  if (matcher->all) return TRUE;
  guint32 ns_id = lookup_namespace(ns) << G_FILE_ATTRIBUTE_ID_NAMESPACE_SHIFT;
  for (const SubMatcher &slot : matcher->sub_matchers) {
    // An exact pair has a position of at least 1, so only a namespace pair can equal the bare
    // namespace id, such as 0x100000.
    if (slot.id == ns_id) return TRUE;
  }
  if (matcher->more_sub_matchers != nullptr) {
    auto *more = reinterpret_cast<SubMatcher *>(matcher->more_sub_matchers->data);
    for (guint i = 0; i < matcher->more_sub_matchers->len; i++) {
      if (more[i].id == ns_id) return TRUE;
    }
  }
  matcher->iterator_ns = ns_id;
  matcher->iterator_pos = 0;
  return FALSE;
}

// Returns the next exactly named attribute of the namespace chosen by enumerate_namespace, which
// has to be called first, or NULL at the end. The string belongs to the registry and must not be
// freed.
const char *g_file_attribute_matcher_enumerate_next(GFileAttributeMatcher *matcher) {
  if (matcher == nullptr) return NULL;
  for (;;) {
    // One counter runs through both stores: values 0 to 4 index the inline slots, 5 becomes index
    // 0 of the overflow array, 6 becomes index 1.
    gint i = matcher->iterator_pos++;
    const SubMatcher *sub;
    if (i < inline_sub_matchers) {
      sub = &matcher->sub_matchers[i];
      if (sub->id == 0) return NULL;
    } else {
      if (matcher->more_sub_matchers == nullptr) return NULL;
      guint index = static_cast<guint>(i - inline_sub_matchers);
      if (index >= matcher->more_sub_matchers->len) return NULL;
      sub = &g_array_index(matcher->more_sub_matchers, SubMatcher, index);
    }
    // Pairs for other namespaces and namespace-wide pairs are stepped over, and the loop
    // continues.
    if (sub->mask == attribute_mask && (sub->id & G_FILE_ATTRIBUTE_ID_NAMESPACE_MASK) == matcher->iterator_ns)
      return _g_file_attribute_name_of(sub->id);
  }
}

// ---- GFileInfo ----

namespace {

// One stored value with the id it is sorted by.
struct Attribute {
  guint32 id;
  GFileAttributeValue value;
};

}  // namespace

// A distinct marker for "no mask": everything is admitted. A null mask admits nothing.
#define NO_ATTRIBUTE_MASK (reinterpret_cast<GFileAttributeMatcher *>(&no_mask_marker))
// Only its address is used. The marker is not a real matcher, so code must compare against it
// before taking or dropping a reference.
static int no_mask_marker;

struct _GFileInfo {
  GObject parent_instance;
  // The order makes the binary search in find_index work, so insertions go through create_value
  // and removals must preserve it.
  GArray *attributes;  // of Attribute, sorted by id
  // Has three states: the marker admits everything, null admits nothing, and a matcher, of which
  // one reference is owned, admits what it matches.
  GFileAttributeMatcher *mask;
};

struct _GFileInfoClass {
  GObjectClass parent_class;
};

STREAMIO_TYPE_NAMES(FileInfo)
G_DEFINE_TYPE(StreamioFileInfo, g_file_info, G_TYPE_OBJECT)

static Attribute *attributes_of(GFileInfo *info) { return reinterpret_cast<Attribute *>(info->attributes->data); }

static void g_file_info_finalize(GObject *object) {
  GFileInfo *info = G_FILE_INFO(object);
  Attribute *attrs = attributes_of(info);
  // The array knows nothing of what its values own, so they are cleared one by one before its
  // storage goes.
  for (guint i = 0; i < info->attributes->len; i++) _g_file_attribute_value_clear(&attrs[i].value);
  g_array_free(info->attributes, TRUE);
  if (info->mask != NO_ATTRIBUTE_MASK) g_file_attribute_matcher_unref(info->mask);
  G_OBJECT_CLASS(g_file_info_parent_class)->finalize(object);
}

static void g_file_info_class_init(GFileInfoClass *klass) { G_OBJECT_CLASS(klass)->finalize = g_file_info_finalize; }

static void g_file_info_init(GFileInfo *info) {
  info->mask = NO_ATTRIBUTE_MASK;
  // Room for a typical query's attributes, so filling a record rarely grows it.
  info->attributes = g_array_sized_new(FALSE, FALSE, sizeof(Attribute), 8);
}

GFileInfo *g_file_info_new(void) { return G_FILE_INFO(g_object_new(G_TYPE_FILE_INFO, nullptr)); }

// Replaces everything in the destination, its mask included. The source's entries are taken over
// as they stand, already sorted, so no searching or mask test is needed.
void g_file_info_copy_into(GFileInfo *src_info, GFileInfo *dest_info) {
  g_return_if_fail(G_IS_FILE_INFO(src_info));
  g_return_if_fail(G_IS_FILE_INFO(dest_info));
  Attribute *dest = attributes_of(dest_info);
  // Must come before the resize, which could cut off entries whose contents would then be lost.
  for (guint i = 0; i < dest_info->attributes->len; i++) _g_file_attribute_value_clear(&dest[i].value);
  g_array_set_size(dest_info->attributes, src_info->attributes->len);
  // The resize may have moved the storage, so the pointer is read again.
  dest = attributes_of(dest_info);
  Attribute *source = attributes_of(src_info);
  for (guint i = 0; i < src_info->attributes->len; i++) {
    dest[i].id = source[i].id;
    // Entries added by the resize have undefined contents, because the array was created without
    // clearing. The type is set first so the copy starts from a defined value.
    dest[i].value.type = G_FILE_ATTRIBUTE_TYPE_INVALID;
    _g_file_attribute_value_set(&dest[i].value, &source[i].value);
  }
  if (dest_info->mask != NO_ATTRIBUTE_MASK) g_file_attribute_matcher_unref(dest_info->mask);
  // The matcher is shared by reference, not duplicated. The marker is passed on as it is, since it
  // has no count to raise.
  dest_info->mask = src_info->mask == NO_ATTRIBUTE_MASK ? NO_ATTRIBUTE_MASK
                                                        : g_file_attribute_matcher_ref(src_info->mask);
}

GFileInfo *g_file_info_dup(GFileInfo *other) {
  g_return_val_if_fail(G_IS_FILE_INFO(other), NULL);
  GFileInfo *info = g_file_info_new();
  g_file_info_copy_into(other, info);
  return info;
}

// The index of id, or its insertion place.
static guint find_index(GFileInfo *info, guint32 id) {
  Attribute *attrs = attributes_of(info);
  guint low = 0;
  guint high = info->attributes->len;
  // Entries before low have smaller ids and those from high on have larger ones. With 0x100001,
  // 0x100006 and 0x600001, a search for 0x100008 tests index 1, then index 2, and ends with low =
  // 2, where the new entry belongs.
  while (low < high) {
    guint mid = low + (high - low) / 2;
    if (attrs[mid].id == id) return mid;
    if (attrs[mid].id < id) low = mid + 1;
    else high = mid;
  }
  return low;
}

// The pointer leads into the array and is good only until an attribute is added or removed. Null
// means the attribute is absent.
static GFileAttributeValue *find_value(GFileInfo *info, guint32 id) {
  guint i = find_index(info, id);
  if (i < info->attributes->len && attributes_of(info)[i].id == id) return &attributes_of(info)[i].value;
  return nullptr;
}

static GFileAttributeValue *find_value_by_name(GFileInfo *info, const char *attribute) {
  return find_value(info, _g_file_attribute_lookup_id(attribute));
}

// The entry for id, created when needed; null when the mask excludes it.
static GFileAttributeValue *create_value(GFileInfo *info, guint32 id) {
  // Id 0 is a name the registry could not number; storing it would merge all such names into one
  // entry.
  if (id == 0) return nullptr;
  if (info->mask != NO_ATTRIBUTE_MASK && !_g_file_attribute_matcher_matches_id(info->mask, id)) return nullptr;
  guint i = find_index(info, id);
  if (i < info->attributes->len && attributes_of(info)[i].id == id) return &attributes_of(info)[i].value;
  // Zeroed, so a new entry starts from a defined value. Insertion at the place found keeps the
  // array sorted.
  Attribute entry = {};
  entry.id = id;
  g_array_insert_val(info->attributes, i, entry);
  // Fetched again after the insertion, which may have moved the storage.
  return &attributes_of(info)[i].value;
}

GFileAttributeValue *_g_file_info_get_attribute_value(GFileInfo *info, const char *attribute) {
  g_return_val_if_fail(G_IS_FILE_INFO(info), NULL);
  g_return_val_if_fail(attribute != NULL && *attribute != '\0', NULL);
  return find_value_by_name(info, attribute);
}

gboolean g_file_info_has_attribute(GFileInfo *info, const char *attribute) {
  g_return_val_if_fail(G_IS_FILE_INFO(info), FALSE);
  g_return_val_if_fail(attribute != NULL && *attribute != '\0', FALSE);
  return find_value_by_name(info, attribute) != nullptr;
}

// Scans for an entry with the same top bits: 0x100006 shifted down gives 1, the number of
// "standard". An unknown namespace is registered by the lookup and then simply has no entries.
gboolean g_file_info_has_namespace(GFileInfo *info, const char *name_space) {
  g_return_val_if_fail(G_IS_FILE_INFO(info), FALSE);
  g_return_val_if_fail(name_space != NULL, FALSE);
  guint32 ns = lookup_namespace(name_space);
  Attribute *attrs = attributes_of(info);
  for (guint i = 0; i < info->attributes->len; i++) {
    if (attrs[i].id >> G_FILE_ATTRIBUTE_ID_NAMESPACE_SHIFT == ns) return TRUE;
  }
  return FALSE;
}

// Returns copies of the names in a null-terminated array that the caller frees with g_strfreev. A
// null namespace lists everything, and no match gives an array with just the terminator. Names
// come in id order, not in the order they were set.
char **g_file_info_list_attributes(GFileInfo *info, const char *name_space) {
  g_return_val_if_fail(G_IS_FILE_INFO(info), NULL);
  guint32 ns = name_space != nullptr ? lookup_namespace(name_space) : 0;
  GPtrArray *names = g_ptr_array_new();
  Attribute *attrs = attributes_of(info);
  for (guint i = 0; i < info->attributes->len; i++) {
    if (name_space == nullptr || attrs[i].id >> G_FILE_ATTRIBUTE_ID_NAMESPACE_SHIFT == ns)
      g_ptr_array_add(names, g_strdup(_g_file_attribute_name_of(attrs[i].id)));
  }
  g_ptr_array_add(names, nullptr);
  return reinterpret_cast<char **>(g_ptr_array_free(names, FALSE));
}

GFileAttributeType g_file_info_get_attribute_type(GFileInfo *info, const char *attribute) {
  g_return_val_if_fail(G_IS_FILE_INFO(info), G_FILE_ATTRIBUTE_TYPE_INVALID);
  g_return_val_if_fail(attribute != NULL && *attribute != '\0', G_FILE_ATTRIBUTE_TYPE_INVALID);
  GFileAttributeValue *value = find_value_by_name(info, attribute);
  return value != nullptr ? static_cast<GFileAttributeType>(value->type) : G_FILE_ATTRIBUTE_TYPE_INVALID;
}

void g_file_info_remove_attribute(GFileInfo *info, const char *attribute) {
  g_return_if_fail(G_IS_FILE_INFO(info));
  g_return_if_fail(attribute != NULL && *attribute != '\0');
  guint32 id = _g_file_attribute_lookup_id(attribute);
  guint i = find_index(info, id);
  if (i < info->attributes->len && attributes_of(info)[i].id == id) {
    // The value releases what it holds before its entry disappears. The removal shifts later
    // entries down and so keeps the order.
    _g_file_attribute_value_clear(&attributes_of(info)[i].value);
    g_array_remove_index(info->attributes, i);
  }
}

// On FALSE the output arguments are left untouched. Each of them may be null when the caller does
// not need it.
gboolean g_file_info_get_attribute_data(GFileInfo *info, const char *attribute, GFileAttributeType *type,
                                        gpointer *value_pp, GFileAttributeStatus *status) {
  g_return_val_if_fail(G_IS_FILE_INFO(info), FALSE);
  g_return_val_if_fail(attribute != NULL && *attribute != '\0', FALSE);
  GFileAttributeValue *value = find_value_by_name(info, attribute);
  if (value == nullptr) return FALSE;
  if (status != nullptr) *status = static_cast<GFileAttributeStatus>(value->status);
  if (type != nullptr) *type = static_cast<GFileAttributeType>(value->type);
  if (value_pp != nullptr) *value_pp = _g_file_attribute_value_peek_as_pointer(value);
  return TRUE;
}

// G_FILE_ATTRIBUTE_STATUS_UNSET is also the answer for an absent attribute;
// g_file_info_has_attribute tells the two cases apart.
GFileAttributeStatus g_file_info_get_attribute_status(GFileInfo *info, const char *attribute) {
  g_return_val_if_fail(G_IS_FILE_INFO(info), G_FILE_ATTRIBUTE_STATUS_UNSET);
  g_return_val_if_fail(attribute != NULL && *attribute != '\0', G_FILE_ATTRIBUTE_STATUS_UNSET);
  GFileAttributeValue *value = find_value_by_name(info, attribute);
  return value != nullptr ? static_cast<GFileAttributeStatus>(value->status) : G_FILE_ATTRIBUTE_STATUS_UNSET;
}

// Changes existing entries only: a status for an absent attribute gives FALSE and creates nothing.
gboolean g_file_info_set_attribute_status(GFileInfo *info, const char *attribute, GFileAttributeStatus status) {
  g_return_val_if_fail(G_IS_FILE_INFO(info), FALSE);
  g_return_val_if_fail(attribute != NULL && *attribute != '\0', FALSE);
  GFileAttributeValue *value = find_value_by_name(info, attribute);
  if (value == nullptr) return FALSE;
  value->status = status;
  return TRUE;
}

void g_file_info_clear_status(GFileInfo *info) {
  g_return_if_fail(G_IS_FILE_INFO(info));
  Attribute *attrs = attributes_of(info);
  for (guint i = 0; i < info->attributes->len; i++) attrs[i].value.status = G_FILE_ATTRIBUTE_STATUS_UNSET;
}

char *g_file_info_get_attribute_as_string(GFileInfo *info, const char *attribute) {
  g_return_val_if_fail(G_IS_FILE_INFO(info), NULL);
  g_return_val_if_fail(attribute != NULL && *attribute != '\0', NULL);
  GFileAttributeValue *value = find_value_by_name(info, attribute);
  return value != nullptr ? _g_file_attribute_value_as_string(value) : NULL;
}

// Generates a by-name getter per type. The zero argument is returned when an argument check fails;
// an absent attribute is passed to the value getter as a null pointer instead.
#define STREAMIO_INFO_GETTER(Type, name, suffix, zero)                              \
  Type g_file_info_get_attribute_##suffix(GFileInfo *info, const char *attribute) { \
    g_return_val_if_fail(G_IS_FILE_INFO(info), zero);                               \
    g_return_val_if_fail(attribute != NULL && *attribute != '\0', zero);            \
    return _g_file_attribute_value_get_##name(find_value_by_name(info, attribute)); \
  }

STREAMIO_INFO_GETTER(GObject *, object, object, NULL)
STREAMIO_INFO_GETTER(const char *, string, string, NULL)
STREAMIO_INFO_GETTER(const char *, byte_string, byte_string, NULL)
STREAMIO_INFO_GETTER(char **, stringv, stringv, NULL)
STREAMIO_INFO_GETTER(gboolean, boolean, boolean, FALSE)
STREAMIO_INFO_GETTER(guint32, uint32, uint32, 0)
STREAMIO_INFO_GETTER(gint32, int32, int32, 0)
STREAMIO_INFO_GETTER(guint64, uint64, uint64, 0)
STREAMIO_INFO_GETTER(gint64, int64, int64, 0)

void _g_file_info_set_attribute_by_id(GFileInfo *info, guint32 id, GFileAttributeType type, gpointer value_p) {
  // Null here means the mask excludes the attribute or the id is 0. The value is then dropped
  // silently, which holds for the other setters too.
  GFileAttributeValue *value = create_value(info, id);
  if (value != nullptr) _g_file_attribute_value_set_from_pointer(value, type, value_p, TRUE);
}

void g_file_info_set_attribute(GFileInfo *info, const char *attribute, GFileAttributeType type, gpointer value_p) {
  g_return_if_fail(G_IS_FILE_INFO(info));
  g_return_if_fail(attribute != NULL && *attribute != '\0');
  _g_file_info_set_attribute_by_id(info, _g_file_attribute_lookup_id(attribute), type, value_p);
}

void _g_file_info_set_attribute_object_by_id(GFileInfo *info, guint32 id, GObject *value) {
  GFileAttributeValue *slot = create_value(info, id);
  if (slot != nullptr) _g_file_attribute_value_set_object(slot, value);
}

void g_file_info_set_attribute_object(GFileInfo *info, const char *attribute, GObject *attr_value) {
  g_return_if_fail(G_IS_FILE_INFO(info));
  g_return_if_fail(attribute != NULL && *attribute != '\0');
  g_return_if_fail(G_IS_OBJECT(attr_value));
  _g_file_info_set_attribute_object_by_id(info, _g_file_attribute_lookup_id(attribute), attr_value);
}

// The by-id setters, and the by-name ones that check their arguments and look the id up.
#define STREAMIO_INFO_SETTER(Type, name)                                                                 \
  void _g_file_info_set_attribute_##name##_by_id(GFileInfo *info, guint32 id, Type value) {              \
    GFileAttributeValue *slot = create_value(info, id);                                                  \
    if (slot != nullptr) _g_file_attribute_value_set_##name(slot, value);                                \
  }                                                                                                      \
  void g_file_info_set_attribute_##name(GFileInfo *info, const char *attribute, Type attr_value) {       \
    g_return_if_fail(G_IS_FILE_INFO(info));                                                              \
    g_return_if_fail(attribute != NULL && *attribute != '\0');                                           \
    STREAMIO_INFO_SETTER_CHECK_##name;                                                                   \
    _g_file_info_set_attribute_##name##_by_id(info, _g_file_attribute_lookup_id(attribute), attr_value); \
  }

// Selected by pasting the type name inside STREAMIO_INFO_SETTER. They may follow that macro
// because it is expanded only below, but a new setter type needs its own check here. Pointer
// values must not be null.
#define STREAMIO_INFO_SETTER_CHECK_string g_return_if_fail(attr_value != NULL)
#define STREAMIO_INFO_SETTER_CHECK_byte_string g_return_if_fail(attr_value != NULL)
#define STREAMIO_INFO_SETTER_CHECK_stringv g_return_if_fail(attr_value != NULL)
// Any number is acceptable, so the check is an empty statement that still takes the macro's
// semicolon.
#define STREAMIO_INFO_SETTER_CHECK_boolean (void)0
#define STREAMIO_INFO_SETTER_CHECK_uint32 (void)0
#define STREAMIO_INFO_SETTER_CHECK_int32 (void)0
#define STREAMIO_INFO_SETTER_CHECK_uint64 (void)0
#define STREAMIO_INFO_SETTER_CHECK_int64 (void)0

STREAMIO_INFO_SETTER(const char *, string)
STREAMIO_INFO_SETTER(const char *, byte_string)
STREAMIO_INFO_SETTER(char **, stringv)
STREAMIO_INFO_SETTER(gboolean, boolean)
STREAMIO_INFO_SETTER(guint32, uint32)
STREAMIO_INFO_SETTER(gint32, int32)
STREAMIO_INFO_SETTER(guint64, uint64)
STREAMIO_INFO_SETTER(gint64, int64)

void g_file_info_set_attribute_mask(GFileInfo *info, GFileAttributeMatcher *mask) {
  g_return_if_fail(G_IS_FILE_INFO(info));
  // Setting the mask already in place changes nothing. Leaving early also avoids dropping what may
  // be its last reference just before taking it again.
  if (mask == info->mask) return;
  if (info->mask != NO_ATTRIBUTE_MASK) g_file_attribute_matcher_unref(info->mask);
  info->mask = g_file_attribute_matcher_ref(mask);
  // Walks from the end because a removal shifts only entries already visited. With three entries,
  // i is 2, 1, 0; with none, the loop does not start. A null mask matches nothing and so empties
  // the record.
  for (guint i = info->attributes->len; i-- > 0;) {
    Attribute *attr = &attributes_of(info)[i];
    if (!_g_file_attribute_matcher_matches_id(mask, attr->id)) {
      _g_file_attribute_value_clear(&attr->value);
      g_array_remove_index(info->attributes, i);
    }
  }
}

// Lets later setters store anything again. Attributes removed when the mask was set do not come
// back.
void g_file_info_unset_attribute_mask(GFileInfo *info) {
  g_return_if_fail(G_IS_FILE_INFO(info));
  if (info->mask != NO_ATTRIBUTE_MASK) g_file_attribute_matcher_unref(info->mask);
  info->mask = NO_ATTRIBUTE_MASK;
}

// ---- Standard accessors ----

GFileType g_file_info_get_file_type(GFileInfo *info) {
  g_return_val_if_fail(G_IS_FILE_INFO(info), G_FILE_TYPE_UNKNOWN);
  // These accessors use the constant ids, so they need neither the registry lock nor a name
  // lookup. They depend on the seeding order staying as it is.
  return static_cast<GFileType>(
      _g_file_attribute_value_get_uint32(find_value(info, G_FILE_ATTRIBUTE_ID_STANDARD_TYPE)));
}

gboolean g_file_info_get_is_hidden(GFileInfo *info) {
  g_return_val_if_fail(G_IS_FILE_INFO(info), FALSE);
  return _g_file_attribute_value_get_boolean(find_value(info, G_FILE_ATTRIBUTE_ID_STANDARD_IS_HIDDEN));
}

gboolean g_file_info_get_is_backup(GFileInfo *info) {
  g_return_val_if_fail(G_IS_FILE_INFO(info), FALSE);
  return _g_file_attribute_value_get_boolean(find_value(info, G_FILE_ATTRIBUTE_ID_STANDARD_IS_BACKUP));
}

gboolean g_file_info_get_is_symlink(GFileInfo *info) {
  g_return_val_if_fail(G_IS_FILE_INFO(info), FALSE);
  return _g_file_attribute_value_get_boolean(find_value(info, G_FILE_ATTRIBUTE_ID_STANDARD_IS_SYMLINK));
}

const char *g_file_info_get_name(GFileInfo *info) {
  g_return_val_if_fail(G_IS_FILE_INFO(info), NULL);
  // A byte string, since a file name on disk need not be valid UTF-8; the display and edit names
  // are ordinary strings.
  return _g_file_attribute_value_get_byte_string(find_value(info, G_FILE_ATTRIBUTE_ID_STANDARD_NAME));
}

const char *g_file_info_get_display_name(GFileInfo *info) {
  g_return_val_if_fail(G_IS_FILE_INFO(info), NULL);
  return _g_file_attribute_value_get_string(find_value(info, G_FILE_ATTRIBUTE_ID_STANDARD_DISPLAY_NAME));
}

const char *g_file_info_get_edit_name(GFileInfo *info) {
  g_return_val_if_fail(G_IS_FILE_INFO(info), NULL);
  return _g_file_attribute_value_get_string(find_value(info, G_FILE_ATTRIBUTE_ID_STANDARD_EDIT_NAME));
}

GIcon *g_file_info_get_icon(GFileInfo *info) {
  g_return_val_if_fail(G_IS_FILE_INFO(info), NULL);
  GObject *object = _g_file_attribute_value_get_object(find_value(info, G_FILE_ATTRIBUTE_ID_STANDARD_ICON));
  // The generic setter accepts any GObject under this attribute, so the type is checked before the
  // cast and another object reads as NULL. The reference stays with the record.
  if (object != nullptr && G_IS_ICON(object)) return reinterpret_cast<GIcon *>(object);
  return NULL;
}

const char *g_file_info_get_content_type(GFileInfo *info) {
  g_return_val_if_fail(G_IS_FILE_INFO(info), NULL);
  return _g_file_attribute_value_get_string(find_value(info, G_FILE_ATTRIBUTE_ID_STANDARD_CONTENT_TYPE));
}

goffset g_file_info_get_size(GFileInfo *info) {
  g_return_val_if_fail(G_IS_FILE_INFO(info), 0);
  // Sizes are stored unsigned and returned in the signed goffset type.
  return static_cast<goffset>(_g_file_attribute_value_get_uint64(find_value(info, G_FILE_ATTRIBUTE_ID_STANDARD_SIZE)));
}

G_GNUC_BEGIN_IGNORE_DEPRECATIONS
void g_file_info_get_modification_time(GFileInfo *info, GTimeVal *result) {
  g_return_if_fail(G_IS_FILE_INFO(info));
  g_return_if_fail(result != NULL);
  // The time is split over two attributes, whole seconds and microseconds. A tv_sec of 100 with a
  // tv_usec of 250000 means 100.25 seconds.
  result->tv_sec = static_cast<glong>(
      _g_file_attribute_value_get_uint64(find_value(info, G_FILE_ATTRIBUTE_ID_TIME_MODIFIED)));
  result->tv_usec = static_cast<glong>(
      _g_file_attribute_value_get_uint32(find_value(info, G_FILE_ATTRIBUTE_ID_TIME_MODIFIED_USEC)));
}

void g_file_info_set_modification_time(GFileInfo *info, GTimeVal *mtime) {
  g_return_if_fail(G_IS_FILE_INFO(info));
  g_return_if_fail(mtime != NULL);
  // A time before the epoch survives the unsigned storage: -1 is kept as the largest 64-bit value
  // and turns back into -1 in the getter's cast. The mask is applied to both parts separately, so
  // one that names only "time::modified" stores the seconds without the microseconds.
  _g_file_info_set_attribute_uint64_by_id(info, G_FILE_ATTRIBUTE_ID_TIME_MODIFIED,
                                          static_cast<guint64>(static_cast<gint64>(mtime->tv_sec)));
  _g_file_info_set_attribute_uint32_by_id(info, G_FILE_ATTRIBUTE_ID_TIME_MODIFIED_USEC,
                                          static_cast<guint32>(mtime->tv_usec));
}
G_GNUC_END_IGNORE_DEPRECATIONS

const char *g_file_info_get_symlink_target(GFileInfo *info) {
  g_return_val_if_fail(G_IS_FILE_INFO(info), NULL);
  return _g_file_attribute_value_get_byte_string(find_value(info, G_FILE_ATTRIBUTE_ID_STANDARD_SYMLINK_TARGET));
}

const char *g_file_info_get_etag(GFileInfo *info) {
  g_return_val_if_fail(G_IS_FILE_INFO(info), NULL);
  return _g_file_attribute_value_get_string(find_value(info, G_FILE_ATTRIBUTE_ID_ETAG_VALUE));
}

gint32 g_file_info_get_sort_order(GFileInfo *info) {
  g_return_val_if_fail(G_IS_FILE_INFO(info), 0);
  return _g_file_attribute_value_get_int32(find_value(info, G_FILE_ATTRIBUTE_ID_STANDARD_SORT_ORDER));
}

void g_file_info_set_file_type(GFileInfo *info, GFileType type) {
  g_return_if_fail(G_IS_FILE_INFO(info));
  // Goes straight to the by-id setter, which still applies the mask: the type is not stored in a
  // record whose mask leaves it out.
  _g_file_info_set_attribute_uint32_by_id(info, G_FILE_ATTRIBUTE_ID_STANDARD_TYPE, static_cast<guint32>(type));
}

void g_file_info_set_is_hidden(GFileInfo *info, gboolean is_hidden) {
  g_return_if_fail(G_IS_FILE_INFO(info));
  _g_file_info_set_attribute_boolean_by_id(info, G_FILE_ATTRIBUTE_ID_STANDARD_IS_HIDDEN, is_hidden);
}

void g_file_info_set_is_symlink(GFileInfo *info, gboolean is_symlink) {
  g_return_if_fail(G_IS_FILE_INFO(info));
  _g_file_info_set_attribute_boolean_by_id(info, G_FILE_ATTRIBUTE_ID_STANDARD_IS_SYMLINK, is_symlink);
}

void g_file_info_set_name(GFileInfo *info, const char *name) {
  g_return_if_fail(G_IS_FILE_INFO(info));
  // Checked here because the by-id setters, unlike the by-name ones, do not test their value.
  g_return_if_fail(name != NULL);
  _g_file_info_set_attribute_byte_string_by_id(info, G_FILE_ATTRIBUTE_ID_STANDARD_NAME, name);
}

void g_file_info_set_display_name(GFileInfo *info, const char *display_name) {
  g_return_if_fail(G_IS_FILE_INFO(info));
  g_return_if_fail(display_name != NULL);
  _g_file_info_set_attribute_string_by_id(info, G_FILE_ATTRIBUTE_ID_STANDARD_DISPLAY_NAME, display_name);
}

void g_file_info_set_edit_name(GFileInfo *info, const char *edit_name) {
  g_return_if_fail(G_IS_FILE_INFO(info));
  g_return_if_fail(edit_name != NULL);
  _g_file_info_set_attribute_string_by_id(info, G_FILE_ATTRIBUTE_ID_STANDARD_EDIT_NAME, edit_name);
}

void g_file_info_set_icon(GFileInfo *info, GIcon *icon) {
  g_return_if_fail(G_IS_FILE_INFO(info));
  g_return_if_fail(G_IS_ICON(icon));
  // Stored under the general object type, which is why g_file_info_get_icon checks it again on the
  // way out.
  _g_file_info_set_attribute_object_by_id(info, G_FILE_ATTRIBUTE_ID_STANDARD_ICON, G_OBJECT(icon));
}

void g_file_info_set_content_type(GFileInfo *info, const char *content_type) {
  g_return_if_fail(G_IS_FILE_INFO(info));
  g_return_if_fail(content_type != NULL);
  _g_file_info_set_attribute_string_by_id(info, G_FILE_ATTRIBUTE_ID_STANDARD_CONTENT_TYPE, content_type);
}

void g_file_info_set_size(GFileInfo *info, goffset size) {
  g_return_if_fail(G_IS_FILE_INFO(info));
  // The cast mirrors the one in g_file_info_get_size, so a goffset comes back unchanged.
  _g_file_info_set_attribute_uint64_by_id(info, G_FILE_ATTRIBUTE_ID_STANDARD_SIZE, static_cast<guint64>(size));
}

void g_file_info_set_symlink_target(GFileInfo *info, const char *symlink_target) {
  g_return_if_fail(G_IS_FILE_INFO(info));
  g_return_if_fail(symlink_target != NULL);
  // Kept as a byte string like the file name, because a link target is a path.
  _g_file_info_set_attribute_byte_string_by_id(info, G_FILE_ATTRIBUTE_ID_STANDARD_SYMLINK_TARGET, symlink_target);
}

void g_file_info_set_sort_order(GFileInfo *info, gint32 sort_order) {
  g_return_if_fail(G_IS_FILE_INFO(info));
  // Signed storage, so a negative order is kept as given.
  _g_file_info_set_attribute_int32_by_id(info, G_FILE_ATTRIBUTE_ID_STANDARD_SORT_ORDER, sort_order);
}
