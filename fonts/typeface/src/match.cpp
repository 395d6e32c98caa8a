// Requests into fonts: the aliases applied to a request's families, the defaults it lacks, and the choice
// of the best font of the set by family, slant, weight, width and strike size.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "config.h"
#include "pattern.h"

static_assert(sizeof(TfValue) <= 16, "a value is a type and one word");

namespace typeface {
namespace {

// The string values of the request's "family", in order (pointers into the pattern).
bool request_families(const TfPattern *p, suite::growable<const char *> &out) {
  const Element *e = find(p, intern(TF_FAMILY));
  if (e == nullptr) return true;
  for (size_t i = 0; i < e->count; i++)
    if (e->values[i].type == TfTypeString && !out.push_back(e->values[i].u.s)) return false;
  return true;
}

// A request's families threaded through an array, so that an alias splices its lists in place.
struct FamilyChain {
  static constexpr size_t kEnd = SIZE_MAX;
  struct Node {
    const char *name;
    size_t next;  // or kEnd
  };
  suite::growable<Node> nodes;
  size_t head = kEnd, tail = kEnd;

  size_t after(size_t node) const { return node == kEnd ? head : nodes[node].next; }

  // Puts `name` after node `at` (kEnd: first) and moves `at` to it; false when out of memory.
  bool insert_after(size_t &at, const char *name) {
    size_t index = nodes.size();
    if (!nodes.push_back(Node{name, after(at)})) return false;
    (at == kEnd ? head : nodes[at].next) = index;
    if (at == tail) tail = index;
    at = index;
    ++steps;
    return true;
  }

  bool insert_after(size_t &at, const FamilyList &list) {
    for (size_t i = 0; i < list.count; i++)
      if (!insert_after(at, list.names[i])) return false;
    return true;
  }
};

// The family's next alias not yet applied to this request (`applied` holds, per family, the next one to
// apply), or null; false when out of memory.
bool next_alias(const TfConfig *c, const char *key, KeyMap<const char *, size_t> &applied, const Alias *&alias) {
  alias = nullptr;
  const AliasRun *run = key != nullptr ? c->alias_runs.find(key) : nullptr;
  if (run == nullptr) return true;
  size_t *next = applied.insert(key, run->first);
  if (next == nullptr) return false;
  if (*next != kNoAlias) {
    alias = &c->aliases[*next];
    *next = alias->next_same;
  }
  return true;
}

// Replaces the pattern's families by the chain's (which may point into them).
bool set_families(TfPattern *p, const FamilyChain &families) {
  TfPattern *fresh = TfPatternCreate();
  if (fresh == nullptr) return false;
  bool ok = true;
  for (size_t at = families.head; ok && at != FamilyChain::kEnd; at = families.nodes[at].next)
    ok = TfPatternAddString(fresh, TF_FAMILY, families.nodes[at].name);
  if (ok) {
    (void)TfPatternDel(p, TF_FAMILY);
    // The new element moves over whole: its values array changes owner.
    Element moved = fresh->elements[0];
    ok = p->elements.push_back(moved);
    if (ok) fresh->elements.clear();
  }
  TfPatternDestroy(fresh);
  return ok;
}

enum SlantClass { kRoman, kItalic, kOblique };
SlantClass slant_class(int slant) { return slant >= 105 ? kOblique : slant >= 50 ? kItalic : kRoman; }
// rank[asked][font]: italic falls back to oblique, oblique to italic, roman to oblique before italic.
constexpr int kSlantRank[3][3] = {{0, 2, 1}, {2, 0, 1}, {2, 1, 0}};

// What the request asks, worked out once per match.
struct Request {
  // Family keys to their rank, in a small open-addressed table of pointers, at most half full.
  static constexpr size_t kSlots = 256;
  const char *keys[kSlots];
  int ranks[kSlots];
  int family_count;
  bool has_slant, has_weight, has_width, has_pixel_size;
  SlantClass slant;
  int weight, width;
  double pixel_size;

  static size_t slot(const char *key) { return (uintptr_t(key) >> 4) * 0x9E3779B97F4A7C15ull >> 56; }

  int family_rank(const char *key) const {
    if (key == nullptr) return family_count;
    for (size_t k = slot(key);; k = (k + 1) & (kSlots - 1)) {
      if (keys[k] == key) return ranks[k];
      if (keys[k] == nullptr) return family_count;
    }
  }

  void add_family(const char *key, int rank) {
    for (size_t k = slot(key);; k = (k + 1) & (kSlots - 1)) {
      if (keys[k] == key) return;  // the first rank of a family stands
      if (keys[k] == nullptr) {
        keys[k] = key;
        ranks[k] = rank;
        return;
      }
    }
  }

  bool read(const TfPattern *p) {
    std::memset(keys, 0, sizeof keys);
    suite::growable<const char *> families;
    if (!request_families(p, families)) return false;
    int distinct = 0;
    family_count = int(families.size());
    for (size_t i = 0; i < families.size(); i++) {
      const char *key = family_key(families[i], false);
      // A family no font has cannot rank; families past the table's half are too far down to matter.
      if (key != nullptr && distinct < int(kSlots / 2)) {
        add_family(key, int(i));
        distinct++;
      }
    }
    int v;
    has_slant = TfPatternGetInteger(p, TF_SLANT, 0, &v) == TfResultMatch;
    slant = slant_class(has_slant ? v : 0);
    has_weight = TfPatternGetInteger(p, TF_WEIGHT, 0, &weight) == TfResultMatch;
    has_width = TfPatternGetInteger(p, TF_WIDTH, 0, &width) == TfResultMatch;
    has_pixel_size = TfPatternGetDouble(p, TF_PIXEL_SIZE, 0, &pixel_size) == TfResultMatch;
    return true;
  }
};

// A font's standing against a request; smaller is better, compared field by field.
struct Score {
  int family, slant;
  long weight, width;
  double strike;
  int bitmap_only;

  bool better_than(const Score &o) const {
    if (family != o.family) return family < o.family;
    if (slant != o.slant) return slant < o.slant;
    if (weight != o.weight) return weight < o.weight;
    if (width != o.width) return width < o.width;
    if (strike != o.strike) return strike < o.strike;
    return bitmap_only < o.bitmap_only;
  }
};

// The strike of a bitmap-only font nearest the asked size (the larger of two equally near), its distance.
size_t nearest_strike(const Font &f, const Request &r, double &distance) {
  size_t best = 0;
  distance = 0;
  if (!r.has_pixel_size) return best;
  distance = INFINITY;
  for (size_t i = 0; i < f.strike_count; i++) {
    double d = std::fabs(f.strikes[i] - r.pixel_size);
    if (d <= distance) {
      distance = d;
      best = i;
    }
  }
  return best;
}

Score score(const Font &f, const Request &r) {
  Score s{};
  s.family = r.family_rank(f.family_key);
  s.slant = r.has_slant ? kSlantRank[r.slant][slant_class(f.slant)] : 0;
  s.weight = r.has_weight ? std::labs(long(f.weight) - r.weight) : 0;
  s.width = r.has_width ? std::labs(long(f.width) - r.width) : 0;
  s.bitmap_only = !f.scalable && f.strike_count > 0;
  if (s.bitmap_only) nearest_strike(f, r, s.strike);
  return s;
}

// The font's pattern and every object of the request the font lacks. The font's strikes give way to one
// pixel size: the chosen strike's for a bitmap-only font, the request's for a scalable one.
TfPattern *result_pattern(const Font &f, const Request &r, const TfPattern *request) {
  TfPattern *out = copy(f.pattern);
  if (out == nullptr) return nullptr;
  (void)TfPatternDel(out, TF_PIXEL_SIZE);
  bool ok = true;
  if (!f.scalable && f.strike_count > 0) {
    double distance;
    ok = TfPatternAddDouble(out, TF_PIXEL_SIZE, f.strikes[nearest_strike(f, r, distance)]);
  }
  for (const Element &e : request->elements) {
    if (!ok) break;
    if (find(out, e.object) != nullptr) continue;
    for (size_t i = 0; ok && i < e.count; i++) ok = add(out, e.object, e.values[i]);
  }
  if (ok) return out;
  TfPatternDestroy(out);
  return nullptr;
}

bool add_absent_bool(TfPattern *p, const char *object, TfBool value) {
  TfValue v;
  return TfPatternGet(p, object, 0, &v) != TfResultNoMatch || TfPatternAddBool(p, object, value);
}

bool add_absent_integer(TfPattern *p, const char *object, int value) {
  TfValue v;
  return TfPatternGet(p, object, 0, &v) != TfResultNoMatch || TfPatternAddInteger(p, object, value);
}

bool add_absent_double(TfPattern *p, const char *object, double value) {
  TfValue v;
  return TfPatternGet(p, object, 0, &v) != TfResultNoMatch || TfPatternAddDouble(p, object, value);
}

// The language of the locale (LC_ALL, LC_CTYPE, LANG) as "ll-cc", or "en".
void default_language(char *out, size_t room) {
  const char *names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
  const char *locale = nullptr;
  for (const char *n : names) {
    const char *v = std::getenv(n);
    if (v != nullptr && *v != 0) {
      locale = v;
      break;
    }
  }
  if (locale == nullptr || std::strcmp(locale, "C") == 0 || std::strcmp(locale, "POSIX") == 0) locale = "en";
  size_t i = 0;
  for (; locale[i] != 0 && locale[i] != '.' && locale[i] != '@' && i + 1 < room; i++) {
    char c = locale[i];
    out[i] = c == '_' ? '-' : (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
  }
  out[i] = 0;
  if (i == 0) std::snprintf(out, room, "en");
}

}  // namespace
}  // namespace typeface

using namespace typeface;

extern "C" {

TfBool TfConfigSubstitute(TfConfig *config, TfPattern *p, TfMatchKind kind) {
  if (p == nullptr || kind != TfMatchPattern) return TfFalse;
  TfConfig *c = resolve(config);
  if (c == nullptr) return TfFalse;
  suite::growable<const char *> requested;
  bool ok = request_families(p, requested);
  if (ok && requested.empty()) ok = requested.push_back("sans-serif");
  FamilyChain families;
  size_t last = FamilyChain::kEnd;
  for (size_t i = 0; ok && i < requested.size(); i++) ok = families.insert_after(last, requested[i]);
  // Each alias applies once; the families it inserts are looked at in turn, from the first preferred one.
  KeyMap<const char *, size_t> applied;
  size_t before = FamilyChain::kEnd, at = families.head;
  while (ok && at != FamilyChain::kEnd) {
    ++steps;
    const Alias *alias;
    ok = next_alias(c, family_key(families.nodes[at].name, false), applied, alias);
    if (!ok || alias == nullptr) {
      before = at;
      at = families.nodes[at].next;
      continue;
    }
    // The preferred go before the family, the accepted after it, the defaults at the end (after the accepted
    // when the family was last).
    size_t prefer = before, accept = at;
    ok = families.insert_after(prefer, alias->prefer) && families.insert_after(accept, alias->accept);
    size_t fallback = families.tail;
    ok = ok && families.insert_after(fallback, alias->fallback);
    at = families.after(before);
  }
  ok = ok && set_families(p, families);
  TfConfigDestroy(c);
  return ok ? TfTrue : TfFalse;
}

void TfDefaultSubstitute(TfPattern *p) {
  if (p == nullptr) return;
  char language[32];
  default_language(language, sizeof language);
  double size = 12, dpi = 75;
  // Out of memory leaves the pattern with what could be added.
  (void)(add_absent_bool(p, TF_HINTING, TfTrue) && add_absent_bool(p, TF_ANTIALIAS, TfTrue) &&
         add_absent_bool(p, TF_VERTICAL_LAYOUT, TfFalse) && add_absent_bool(p, TF_AUTOHINT, TfFalse) &&
         add_absent_bool(p, TF_EMBEDDED_BITMAP, TfTrue) && add_absent_integer(p, TF_HINT_STYLE, TF_HINT_FULL) &&
         add_absent_integer(p, TF_WEIGHT, TF_WEIGHT_MEDIUM) && add_absent_integer(p, TF_SLANT, TF_SLANT_ROMAN) &&
         add_absent_integer(p, TF_WIDTH, 100) && add_absent_double(p, TF_SIZE, size) &&
         add_absent_double(p, TF_DPI, dpi) && TfPatternGetDouble(p, TF_SIZE, 0, &size) == TfResultMatch &&
         TfPatternGetDouble(p, TF_DPI, 0, &dpi) == TfResultMatch &&
         add_absent_double(p, TF_PIXEL_SIZE, size * dpi / 72) &&
         (TfPatternGetString(p, TF_LANG, 0, nullptr) != TfResultNoMatch || TfPatternAddString(p, TF_LANG, language)));
}

TfPattern *TfFontMatch(TfConfig *config, TfPattern *p, TfResult *result) {
  TfResult status = TfResultNoMatch;
  TfPattern *out = nullptr;
  TfConfig *c = p != nullptr ? resolve(config) : nullptr;
  // A configuration of the caller's may have had files loaded since its last match. The fonts come first:
  // the request's families are looked up among the names they brought.
  if (c != nullptr && __atomic_load_n(&c->scanned_directories, __ATOMIC_ACQUIRE) < c->directories.size())
    (void)scan_directories(c);
  Request request;
  if (c != nullptr && !request.read(p)) status = TfResultOutOfMemory;
  if (c != nullptr && status != TfResultOutOfMemory && !c->fonts.empty()) {
    size_t best = 0;
    Score best_score = score(c->fonts[0], request);
    for (size_t i = 1; i < c->fonts.size(); i++) {
      const Font &f = c->fonts[i];
      // The family decides most comparisons: a worse one needs nothing else worked out.
      if (request.family_rank(f.family_key) > best_score.family) continue;
      Score s = score(f, request);
      if (s.better_than(best_score)) {
        best = i;
        best_score = s;
      }
    }
    out = result_pattern(c->fonts[best], request, p);
    status = out != nullptr ? TfResultMatch : TfResultOutOfMemory;
  }
  TfConfigDestroy(c);
  if (result != nullptr) *result = status;
  return out;
}

}  // extern "C"
