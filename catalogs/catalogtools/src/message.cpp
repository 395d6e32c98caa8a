// The catalog in memory: string lists, messages, message lists with their optional hash index on
// (context, msgid), domains and whole catalogs.
#include <stdint.h>

#include "lingo.h"

// Holds catalogs in memory as nested growable arrays: a catalog lists domains, a domain has a
// message list, and a message owns its strings, comments and positions. The free functions walk
// down the same nesting, and a keep level spares the lower levels that are shared. A message list
// may carry a hash index, which appends maintain and which is dropped once it can't describe the
// list; searches then go through the array. Code that changes msgids in an indexed list must call
// message_list_msgids_changed before the next search.
const char *const format_language[NFORMATS] = {"c",
                                               "objc",
                                               "sh",
                                               "python",
                                               "lisp",
                                               "elisp",
                                               "librep",
                                               "scheme",
                                               "smalltalk",
                                               "java",
                                               "csharp",
                                               "awk",
                                               "object-pascal",
                                               "ycp",
                                               "tcl",
                                               "perl",
                                               "perl-brace",
                                               "php",
                                               "quenby-internal",
                                               "qt",
                                               "kde",
                                               "boost"};
// Runs parallel to format_language: the same index must name the same language in both.
const char *const format_language_pretty[NFORMATS] = {"C",
                                                      "Objective C",
                                                      "Shell",
                                                      "Python",
                                                      "Lisp",
                                                      "Ormand Lisp",
                                                      "librep",
                                                      "Scheme",
                                                      "Smalltalk",
                                                      "Java",
                                                      "C#",
                                                      "awk",
                                                      "Object Pascal",
                                                      "YCP",
                                                      "Tcl",
                                                      "Perl",
                                                      "Perl brace",
                                                      "PHP",
                                                      "QUENBY internal",
                                                      "Qt",
                                                      "KDE",
                                                      "Boost"};

bool possible_format_p(enum is_format value) { return value == possible || value == yes || value == yes_by_context; }

// Lists grow to 2 x capacity + 4.
template <typename T> static void grow(T **items, size_t count, size_t *capacity) {
  // Makes room for one more item, so it must run before each store. Capacities go 0, 4, 12, 28,
  // which keeps the average cost of an append constant.
  if (count < *capacity) return;
  *capacity = 2 * *capacity + 4;
  *items = static_cast<T *>(xrealloc(*items, *capacity * sizeof(T)));
}

void string_list_init(string_list_ty *slp) {
  slp->item = nullptr;
  slp->nitems = 0;
  slp->nitems_max = 0;
}

string_list_ty *string_list_alloc(void) {
  auto *slp = static_cast<string_list_ty *>(xmalloc(sizeof(string_list_ty)));
  string_list_init(slp);
  return slp;
}

// The list stores its own copy of s and returns it; the pointer stays valid until the list is
// destroyed, even when the array moves.
const char *string_list_append(string_list_ty *slp, const char *s) {
  grow(&slp->item, slp->nitems, &slp->nitems_max);
  const char *copy = xstrdup(s);
  slp->item[slp->nitems++] = copy;
  return copy;
}

// Compares with every item held, so building a long list this way takes quadratic time.
void string_list_append_unique(string_list_ty *slp, const char *s) {
  if (!string_list_member(slp, s)) string_list_append(slp, s);
}

bool string_list_member(const string_list_ty *slp, const char *s) {
  for (size_t j = 0; j < slp->nitems; ++j)
    if (strcmp(slp->item[j], s) == 0) return true;
  return false;
}

// Returns a new string that the caller frees; an empty list gives the empty string.
char *string_list_concat(const string_list_ty *slp) {
  size_t len = 1;
  for (size_t j = 0; j < slp->nitems; ++j) len += strlen(slp->item[j]);
  char *result = static_cast<char *>(xmalloc(len));
  size_t pos = 0;
  for (size_t j = 0; j < slp->nitems; ++j) {
    size_t l = strlen(slp->item[j]);
    memcpy(result + pos, slp->item[j], l);
    pos += l;
  }
  result[pos] = '\0';
  return result;
}

// Empties the list and gives the caller the joined string. A single item is handed over without a
// copy, which is why the list is reset instead of destroyed in that case.
char *string_list_concat_destroy(string_list_ty *slp) {
  if (slp->nitems == 1) {
    char *only = const_cast<char *>(slp->item[0]);
    free(slp->item);
    string_list_init(slp);
    return only;
  }
  char *result = string_list_concat(slp);
  string_list_destroy(slp);
  return result;
}

// A zero separator or terminator means none. With separator ' ', terminator '\n' and the flag set,
// the items "a" and "b\n" give "a b\n", since the last item already ends in the terminator. An
// empty list still gets its terminator.
char *string_list_join(const string_list_ty *slp, char separator, char terminator, bool drop_redundant_terminator) {
  size_t len = 1;
  // Reserves one byte per item for a separator, though the first item has none; the extra byte
  // below is for the terminator.
  for (size_t j = 0; j < slp->nitems; ++j) len += strlen(slp->item[j]) + 1;
  len += 1;
  char *result = static_cast<char *>(xmalloc(len));
  size_t pos = 0;
  for (size_t j = 0; j < slp->nitems; ++j) {
    if (separator != '\0' && j > 0) result[pos++] = separator;
    size_t l = strlen(slp->item[j]);
    memcpy(result + pos, slp->item[j], l);
    pos += l;
  }
  if (terminator != '\0') {
    bool redundant = false;
    if (drop_redundant_terminator && slp->nitems > 0) {
      const char *last = slp->item[slp->nitems - 1];
      size_t l = strlen(last);
      redundant = l > 0 && last[l - 1] == terminator;
    }
    if (!redundant) result[pos++] = terminator;
  }
  result[pos] = '\0';
  return result;
}

// Leaves an empty list that can be filled again; the struct itself belongs to the caller.
void string_list_destroy(string_list_ty *slp) {
  for (size_t j = 0; j < slp->nitems; ++j) free(const_cast<char *>(slp->item[j]));
  free(slp->item);
  string_list_init(slp);
}

void string_list_free(string_list_ty *slp) {
  string_list_destroy(slp);
  free(slp);
}

// Takes over msgctxt, msgid and msgstr, which must be heap strings or null as message_free frees
// them, but copies msgid_plural. The msgstr_len counts the zero bytes, since plural forms lie one
// after another in msgstr. Fields not set here start as zero, so comment lists and references are
// absent.
message_ty *message_alloc(const char *msgctxt, const char *msgid, const char *msgid_plural, const char *msgstr,
                          size_t msgstr_len, const filepos_ty *pp) {
  auto *mp = static_cast<message_ty *>(xzalloc(sizeof(message_ty)));
  mp->msgctxt = msgctxt;
  mp->msgid = msgid;
  mp->msgid_plural = msgid_plural != nullptr ? xstrdup(msgid_plural) : nullptr;
  mp->msgstr = msgstr;
  mp->msgstr_len = msgstr_len;
  mp->pos = *pp;
  return mp;
}

// Frees the names in filepos, which the message owns, but not pos.file_name, a pointer that copies
// of the message share.
void message_free(message_ty *mp) {
  free(const_cast<char *>(mp->msgctxt));
  free(const_cast<char *>(mp->msgid));
  free(const_cast<char *>(mp->msgid_plural));
  free(const_cast<char *>(mp->msgstr));
  if (mp->comment != nullptr) string_list_free(mp->comment);
  if (mp->comment_dot != nullptr) string_list_free(mp->comment_dot);
  for (size_t j = 0; j < mp->filepos_count; ++j) free(const_cast<char *>(mp->filepos[j].file_name));
  free(mp->filepos);
  free(const_cast<char *>(mp->prev_msgctxt));
  free(const_cast<char *>(mp->prev_msgid));
  free(const_cast<char *>(mp->prev_msgid_plural));
  free(mp);
}

void message_comment_append(message_ty *mp, const char *comment) {
  if (mp->comment == nullptr) mp->comment = string_list_alloc();
  string_list_append(mp->comment, comment);
}

void message_comment_dot_append(message_ty *mp, const char *comment) {
  if (mp->comment_dot == nullptr) mp->comment_dot = string_list_alloc();
  string_list_append(mp->comment_dot, comment);
}

// Ignores a reference that is already there. It searches all references and grows the array by one
// each time, so message_comment_fileposes is the better choice for many at once.
void message_comment_filepos(message_ty *mp, const char *name, size_t line) {
  for (size_t j = 0; j < mp->filepos_count; ++j)
    if (strcmp(mp->filepos[j].file_name, name) == 0 && mp->filepos[j].line_number == line) return;
  mp->filepos = static_cast<filepos_ty *>(xrealloc(mp->filepos, (mp->filepos_count + 1) * sizeof(filepos_ty)));
  mp->filepos[mp->filepos_count].file_name = xstrdup(name);
  mp->filepos[mp->filepos_count].line_number = line;
  mp->filepos_count++;
}

std::atomic<size_t> filepos_probes{0};

namespace {

// Small lists are indexed in a table on the stack.
constexpr size_t kStackSlots = 64;

uint64_t filepos_hash(const filepos_ty &ref) {
  uint64_t h = 0xcbf29ce484222325u;  // FNV-1a over the name, then the line
  for (const char *p = ref.file_name; *p != '\0'; ++p) h = (h ^ static_cast<unsigned char>(*p)) * 0x100000001b3u;
  h = (h ^ ref.line_number) * 0x100000001b3u;
  // Folds high bits into the low ones, because the slot mask looks at the low bits only.
  return h ^ (h >> 29);
}

}  // namespace

// Works in place: kept never passes j, so no unread reference is overwritten. Entries past the
// returned count are leftovers whose names were moved or freed, and must not be used.
size_t filepos_drop_repeats(filepos_ty *refs, size_t count) {
  if (count < 2) return count;
  // An open-addressed index of the references kept so far, at most half full (slot = kept position + 1,
  // 0 free): a reference probes from its hash until its repeat or a free slot, about once on average.
  size_t slots = kStackSlots;
  while (slots < 2 * count) slots *= 2;
  // The slot count is a power of two, as the mask below needs. Up to 32 references use the 64
  // slots on the stack; 33 need 128 slots and go to the heap.
  size_t stack_index[kStackSlots] = {};
  size_t *index = slots == kStackSlots ? stack_index : static_cast<size_t *>(xcalloc(slots, sizeof(size_t)));
  size_t kept = 0, probes = 0;
  for (size_t j = 0; j < count; ++j) {
    const filepos_ty ref = refs[j];
    // Probing wraps around at the end of the table. It ends because at least half of the slots
    // stay free.
    for (size_t s = filepos_hash(ref) & (slots - 1);; s = (s + 1) & (slots - 1)) {
      ++probes;
      if (index[s] == 0) {
        refs[kept++] = ref;
        // kept was just increased, so it is the position plus one, and zero can go on meaning a
        // free slot.
        index[s] = kept;
        break;
      }
      const filepos_ty &seen = refs[index[s] - 1];
      if (seen.line_number == ref.line_number && strcmp(seen.file_name, ref.file_name) == 0) {
        free(const_cast<char *>(ref.file_name));
        break;
      }
    }
  }
  if (index != stack_index) free(index);
  // Relaxed order is enough, as the counter guards no other data.
  filepos_probes.fetch_add(probes, std::memory_order_relaxed);
  return kept;
}

// Adds copies of all references first and then drops repeats in one pass. The ones mp already held
// come first and so survive, in their old order.
void message_comment_fileposes(message_ty *mp, const filepos_ty *refs, size_t count) {
  if (count == 0) return;
  size_t total = mp->filepos_count + count;
  mp->filepos = static_cast<filepos_ty *>(xrealloc(mp->filepos, total * sizeof(filepos_ty)));
  for (size_t j = 0; j < count; ++j)
    mp->filepos[mp->filepos_count + j] = {xstrdup(refs[j].file_name), refs[j].line_number};
  mp->filepos_count = filepos_drop_repeats(mp->filepos, total);
}

static const char *copy_or_null(const char *s) { return s != nullptr ? xstrdup(s) : nullptr; }

// A deep copy, except that pos keeps pointing at the same file name. The plural is passed as it is
// because message_alloc copies it, while the other strings need a copy of their own here. The
// msgstr is copied by length, since a string copy would stop after the first plural form.
message_ty *message_copy(const message_ty *mp) {
  message_ty *result = message_alloc(
      copy_or_null(mp->msgctxt), copy_or_null(mp->msgid), mp->msgid_plural,
      mp->msgstr != nullptr ? static_cast<const char *>(xmemdup(mp->msgstr, mp->msgstr_len)) : nullptr, mp->msgstr_len,
      &mp->pos);
  if (mp->comment != nullptr)
    for (size_t j = 0; j < mp->comment->nitems; ++j) message_comment_append(result, mp->comment->item[j]);
  if (mp->comment_dot != nullptr)
    for (size_t j = 0; j < mp->comment_dot->nitems; ++j) message_comment_dot_append(result, mp->comment_dot->item[j]);
  result->is_fuzzy = mp->is_fuzzy;
  memcpy(result->is_format, mp->is_format, sizeof(result->is_format));
  result->do_wrap = mp->do_wrap;
  message_comment_fileposes(result, mp->filepos, mp->filepos_count);
  result->prev_msgctxt = copy_or_null(mp->prev_msgctxt);
  result->prev_msgid = copy_or_null(mp->prev_msgid);
  result->prev_msgid_plural = copy_or_null(mp->prev_msgid_plural);
  return result;
}

// The lookup key: msgid with its zero byte, or msgctxt, EOT, msgid and the zero byte. Without a context the
// key is the msgid itself; other short keys live in the caller's buffer.
namespace {
constexpr size_t kStackKey = 256;
// For the context "menu" and the msgid "Open" the key is "menu", EOT, "Open" and a zero byte, 10
// bytes in all. It must not be copied or outlive its arguments: bytes may point into its own
// buffer or at the caller's msgid.
struct lookup_key {
  char stack[kStackKey];
  const char *bytes;
  size_t length;
  char *owned = nullptr;
  lookup_key(const char *msgctxt, const char *msgid) {
    size_t id_len = strlen(msgid) + 1;
    if (msgctxt == nullptr) {
      bytes = msgid;
      length = id_len;
      return;
    }
    size_t ctx_len = strlen(msgctxt) + 1;
    length = ctx_len + id_len;
    // A key of exactly 256 bytes still fits the stack buffer; only longer ones set owned, and
    // freeing a null owned does nothing.
    char *key = length <= kStackKey ? stack : (owned = static_cast<char *>(xmalloc(length)));
    memcpy(key, msgctxt, ctx_len - 1);
    key[ctx_len - 1] = '\x04';
    memcpy(key + ctx_len, msgid, id_len);
    bytes = key;
  }
  ~lookup_key() { free(owned); }
};
}  // namespace

// False when the key was already indexed.
static bool message_list_hash_insert_entry(hash_table *htable, message_ty *mp) {
  lookup_key key(mp->msgctxt, msgid_of(mp));
  return hash_insert_entry(htable, key.bytes, key.length, mp) != nullptr;
}

// Clearing the flag sends later searches through the array and keeps message_list_free from
// destroying the table a second time.
static void drop_index(message_list_ty *mlp) {
  hash_destroy(&mlp->htable);
  mlp->use_hashtable = false;
}

message_list_ty *message_list_alloc(bool use_hashtable) {
  auto *mlp = static_cast<message_list_ty *>(xzalloc(sizeof(message_list_ty)));
  mlp->use_hashtable = use_hashtable;
  if (use_hashtable) hash_init(&mlp->htable, 10);
  return mlp;
}

// A nonzero keep_messages frees just the list and its index, for messages that another list still
// holds.
void message_list_free(message_list_ty *mlp, int keep_messages) {
  if (keep_messages == 0)
    for (size_t j = 0; j < mlp->nitems; ++j) message_free(mlp->item[j]);
  free(mlp->item);
  if (mlp->use_hashtable) hash_destroy(&mlp->htable);
  free(mlp);
}

// The index holds one message per key. A second message with the same key stays in the list, but
// the index is given up, and searches then return the first match in list order.
static void index_new_message(message_list_ty *mlp, message_ty *mp) {
  if (mlp->use_hashtable && !message_list_hash_insert_entry(&mlp->htable, mp)) drop_index(mlp);
}

void message_list_append(message_list_ty *mlp, message_ty *mp) {
  grow(&mlp->item, mlp->nitems, &mlp->nitems_max);
  mlp->item[mlp->nitems++] = mp;
  index_new_message(mlp, mp);
}

// An n at or past the end appends. The list takes the pointer, not a copy.
void message_list_insert_at(message_list_ty *mlp, size_t n, message_ty *mp) {
  if (n >= mlp->nitems) {
    message_list_append(mlp, mp);
    return;
  }
  grow(&mlp->item, mlp->nitems, &mlp->nitems_max);
  // Moves the tail up by one: with 5 items and n = 2, three pointers move. The index needs no
  // update for that, since it maps keys to messages and not to positions.
  memmove(&mlp->item[n + 1], &mlp->item[n], (mlp->nitems - n) * sizeof(message_ty *));
  mlp->item[n] = mp;
  mlp->nitems++;
  index_new_message(mlp, mp);
}

void message_list_prepend(message_list_ty *mlp, message_ty *mp) { message_list_insert_at(mlp, 0, mp); }

// Asks the predicate once per message, in list order, and closes the gaps in place. Removed
// messages are not freed, so the caller has to keep track of them.
void message_list_remove_if_not(message_list_ty *mlp, message_predicate_ty *predicate) {
  size_t kept = 0;
  for (size_t j = 0; j < mlp->nitems; ++j)
    if (predicate(mlp->item[j])) mlp->item[kept++] = mlp->item[j];
  // The index would still find removed messages, so it goes as a whole. The test needs the old
  // nitems, which is overwritten next.
  if (mlp->use_hashtable && kept < mlp->nitems) drop_index(mlp);
  mlp->nitems = kept;
}

// Rebuilds the index after msgids or contexts have changed, for instance by a charset conversion.
// True means that two messages now share a key and the index was dropped; a list without an index
// returns false without looking for duplicates.
bool message_list_msgids_changed(message_list_ty *mlp) {
  if (!mlp->use_hashtable) return false;
  // Read before the table is destroyed, so that the new one starts at the old size.
  uint32_t size = static_cast<uint32_t>(mlp->htable.size);
  hash_destroy(&mlp->htable);
  hash_init(&mlp->htable, size);
  for (size_t j = 0; j < mlp->nitems; ++j)
    if (!message_list_hash_insert_entry(&mlp->htable, mlp->item[j])) {
      drop_index(mlp);
      return true;
    }
  return false;
}

// Level 0 copies the messages; any other level makes a new list that shares them, so only one of
// the two lists may free them.
message_list_ty *message_list_copy(message_list_ty *mlp, int copy_level) {
  message_list_ty *result = message_list_alloc(mlp->use_hashtable);
  for (size_t j = 0; j < mlp->nitems; ++j)
    message_list_append(result, copy_level == 0 ? message_copy(mlp->item[j]) : mlp->item[j]);
  return result;
}

message_ty *message_list_append_new(message_list_ty *mlp, message_ty *mp) {
  // When a message is found and returned, mp was not taken and still belongs to the caller.
  if (!mlp->use_hashtable) {
    if (message_ty *found = message_list_search(mlp, mp->msgctxt, msgid_of(mp))) return found;
    message_list_append(mlp, mp);
    return nullptr;
  }
  lookup_key key(mp->msgctxt, msgid_of(mp));
  // A failed insertion means the key exists, so the insertion doubles as the search, and the
  // second lookup runs for duplicates only.
  if (hash_insert_entry(&mlp->htable, key.bytes, key.length, mp) == nullptr) {
    void *found;
    hash_find_entry(&mlp->htable, key.bytes, key.length, &found);
    return static_cast<message_ty *>(found);
  }
  // The message is already in the index. Going through message_list_append would insert it again,
  // fail on the duplicate key and drop the index.
  grow(&mlp->item, mlp->nitems, &mlp->nitems_max);
  mlp->item[mlp->nitems++] = mp;
  return nullptr;
}

message_ty *message_list_search(message_list_ty *mlp, const char *msgctxt, const char *msgid) {
  if (mlp->use_hashtable) {
    lookup_key key(msgctxt, msgid);
    void *found;
    return hash_find_entry(&mlp->htable, key.bytes, key.length, &found) == 0 ? static_cast<message_ty *>(found)
                                                                             : nullptr;
  }
  for (size_t j = 0; j < mlp->nitems; ++j) {
    message_ty *mp = mlp->item[j];
    if (strcmp(msgid, msgid_of(mp)) != 0) continue;
    // A null context matches only a message without context; an empty context is a different key.
    if (msgctxt == nullptr ? mp->msgctxt == nullptr : mp->msgctxt != nullptr && strcmp(msgctxt, mp->msgctxt) == 0)
      return mp;
  }
  return nullptr;
}

// The score is the similarity of the msgids plus the bonus. A message without context gets the
// bonus whatever context is asked for, so at equal msgids it ranks with an exact context match.
double fuzzy_search_goal_function(const message_ty *mp, const char *msgctxt, const char *msgid) {
  double weight = fstrcmp(msgid, msgid_of(mp));
  // A small bonus for a matching context, never enough to beat a better msgid.
  if (mp->msgctxt == nullptr || (msgctxt != nullptr && strcmp(msgctxt, mp->msgctxt) == 0)) weight += 0.00001;
  return weight;
}

// Only a score above 0.6 counts, and the earlier message wins a tie. Messages whose msgstr starts
// with an empty form are skipped, having no translation to offer. Each call compares with the
// whole list, index or not.
message_ty *message_list_search_fuzzy(message_list_ty *mlp, const char *msgctxt, const char *msgid) {
  double best = 0.6;
  message_ty *result = nullptr;
  for (size_t j = 0; j < mlp->nitems; ++j) {
    message_ty *mp = mlp->item[j];
    if (msgstr_of(mp)[0] == '\0') continue;
    double weight = fuzzy_search_goal_function(mp, msgctxt, msgid);
    if (weight > best) {
      best = weight;
      result = mp;
    }
  }
  return result;
}

message_list_list_ty *message_list_list_alloc(void) {
  return static_cast<message_list_list_ty *>(xzalloc(sizeof(message_list_list_ty)));
}

// Level 0 frees everything, level 1 keeps the messages, and level 2 keeps the message lists as
// well. Below 2 the level is passed on as keep_messages.
void message_list_list_free(message_list_list_ty *mllp, int keep_level) {
  if (keep_level < 2)
    for (size_t j = 0; j < mllp->nitems; ++j) message_list_free(mllp->item[j], keep_level);
  free(mllp->item);
  free(mllp);
}

void message_list_list_append(message_list_list_ty *mllp, message_list_ty *mlp) {
  grow(&mllp->item, mllp->nitems, &mllp->nitems_max);
  mllp->item[mllp->nitems++] = mlp;
}

// Both list lists then hold the same message lists, so one of them must be freed with level 2.
void message_list_list_append_list(message_list_list_ty *mllp, message_list_list_ty *mllp2) {
  for (size_t j = 0; j < mllp2->nitems; ++j) message_list_list_append(mllp, mllp2->item[j]);
}

// Prefers a translated message (weight 2) to one whose msgstr is a single empty form (weight 1).
// Within a weight the earliest list wins, so the order of the lists sets their priority.
message_ty *message_list_list_search(message_list_list_ty *mllp, const char *msgctxt, const char *msgid) {
  message_ty *best = nullptr;
  int best_weight = 0;
  for (size_t j = 0; j < mllp->nitems; ++j) {
    message_ty *mp = message_list_search(mllp->item[j], msgctxt, msgid);
    if (mp == nullptr) continue;
    int weight = (msgstr_len_of(mp) == 1 && msgstr_of(mp)[0] == '\0') ? 1 : 2;
    if (weight > best_weight) {
      best = mp;
      best_weight = weight;
    }
  }
  return best;
}

// Keeps the domain pointer without copying it; the name must outlive the domain, and
// msgdomain_free leaves it alone.
msgdomain_ty *msgdomain_alloc(const char *domain, bool use_hashtable) {
  auto *mdp = static_cast<msgdomain_ty *>(xmalloc(sizeof(msgdomain_ty)));
  mdp->domain = domain;
  mdp->messages = message_list_alloc(use_hashtable);
  return mdp;
}

void msgdomain_free(msgdomain_ty *mdp) {
  message_list_free(mdp->messages, 0);
  free(mdp);
}

// A new catalog starts with the default domain at index 0, so its first domain exists even when it
// has no messages.
msgdomain_list_ty *msgdomain_list_alloc(bool use_hashtable) {
  auto *mdlp = static_cast<msgdomain_list_ty *>(xzalloc(sizeof(msgdomain_list_ty)));
  mdlp->use_hashtable = use_hashtable;
  msgdomain_list_append(mdlp, msgdomain_alloc(MESSAGE_DOMAIN_DEFAULT, use_hashtable));
  return mdlp;
}

void msgdomain_list_free(msgdomain_list_ty *mdlp) {
  for (size_t j = 0; j < mdlp->nitems; ++j) msgdomain_free(mdlp->item[j]);
  free(mdlp->item);
  free(mdlp);
}

void msgdomain_list_append(msgdomain_list_ty *mdlp, msgdomain_ty *mdp) {
  grow(&mdlp->item, mdlp->nitems, &mdlp->nitems_max);
  mdlp->item[mdlp->nitems++] = mdp;
}

// Comparing pointers first saves the string comparison when both names are the same string.
// Without create an unknown domain gives null; with it the new domain keeps the caller's name
// pointer. The returned list still belongs to the catalog.
message_list_ty *msgdomain_list_sublist(msgdomain_list_ty *mdlp, const char *domain, bool create) {
  for (size_t j = 0; j < mdlp->nitems; ++j)
    if (mdlp->item[j]->domain == domain || strcmp(mdlp->item[j]->domain, domain) == 0) return mdlp->item[j]->messages;
  if (!create) return nullptr;
  msgdomain_ty *mdp = msgdomain_alloc(domain, mdlp->use_hashtable);
  msgdomain_list_append(mdlp, mdp);
  return mdp->messages;
}

// Level 0 copies everything down to the messages, level 1 makes new domains and lists that share
// the messages, and level 2 shares the domains themselves. It starts from a zeroed struct because
// msgdomain_list_alloc would add a default domain beside the copied one.
msgdomain_list_ty *msgdomain_list_copy(msgdomain_list_ty *mdlp, int copy_level) {
  auto *result = static_cast<msgdomain_list_ty *>(xzalloc(sizeof(msgdomain_list_ty)));
  result->use_hashtable = mdlp->use_hashtable;
  result->encoding = mdlp->encoding;
  for (size_t j = 0; j < mdlp->nitems; ++j) {
    msgdomain_ty *mdp = mdlp->item[j];
    if (copy_level < 2) {
      // Built by hand, since msgdomain_alloc would create an empty message list that the copy then
      // replaces.
      auto *copy = static_cast<msgdomain_ty *>(xmalloc(sizeof(msgdomain_ty)));
      copy->domain = mdp->domain;
      copy->messages = message_list_copy(mdp->messages, copy_level);
      msgdomain_list_append(result, copy);
    } else {
      msgdomain_list_append(result, mdp);
    }
  }
  return result;
}

char *header_charset(const char *msgstr) {
  const char *found = strstr(msgstr, "charset=");
  if (found == nullptr) return nullptr;
  const char *start = found + strlen("charset=");
  // "charset=UTF-8\n" gives "UTF-8". With nothing after the equals sign the result is an empty
  // string, not null, and the caller frees it too.
  size_t len = strcspn(start, " \t\n");
  char *name = static_cast<char *>(xmalloc(len + 1));
  memcpy(name, start, len);
  name[len] = '\0';
  return name;
}
