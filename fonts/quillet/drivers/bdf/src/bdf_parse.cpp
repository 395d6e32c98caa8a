// The BDF line parser: lines read from the stream, the header, property and glyph handlers, and the
// property definitions and name tables they keep.
#include <cstdio>
#include <cstdlib>

#include "bdf.h"

namespace {

// ---- Property definitions ----

constexpr BDF_PropertyDef kBuiltins[] = {
    {"ADD_STYLE_NAME", BDF_ATOM, true},
    {"AVERAGE_WIDTH", BDF_INTEGER, true},
    {"AVG_CAPITAL_WIDTH", BDF_INTEGER, true},
    {"AVG_LOWERCASE_WIDTH", BDF_INTEGER, true},
    {"CAP_HEIGHT", BDF_INTEGER, true},
    {"CHARSET_COLLECTIONS", BDF_ATOM, true},
    {"CHARSET_ENCODING", BDF_ATOM, true},
    {"CHARSET_REGISTRY", BDF_ATOM, true},
    {"COMMENT", BDF_ATOM, true},
    {"COPYRIGHT", BDF_ATOM, true},
    {"DEFAULT_CHAR", BDF_CARDINAL, true},
    {"DESTINATION", BDF_CARDINAL, true},
    {"DEVICE_FONT_NAME", BDF_ATOM, true},
    {"END_SPACE", BDF_INTEGER, true},
    {"FACE_NAME", BDF_ATOM, true},
    {"FAMILY_NAME", BDF_ATOM, true},
    {"FIGURE_WIDTH", BDF_INTEGER, true},
    {"FONT", BDF_ATOM, true},
    {"FONTNAME_REGISTRY", BDF_ATOM, true},
    {"FONT_ASCENT", BDF_INTEGER, true},
    {"FONT_DESCENT", BDF_INTEGER, true},
    {"FOUNDRY", BDF_ATOM, true},
    {"FULL_NAME", BDF_ATOM, true},
    {"ITALIC_ANGLE", BDF_INTEGER, true},
    {"MAX_SPACE", BDF_INTEGER, true},
    {"MIN_SPACE", BDF_INTEGER, true},
    {"NORM_SPACE", BDF_INTEGER, true},
    {"NOTICE", BDF_ATOM, true},
    {"PIXEL_SIZE", BDF_INTEGER, true},
    {"POINT_SIZE", BDF_INTEGER, true},
    {"QUAD_WIDTH", BDF_INTEGER, true},
    {"RAW_ASCENT", BDF_INTEGER, true},
    {"RAW_AVERAGE_WIDTH", BDF_INTEGER, true},
    {"RAW_AVG_CAPITAL_WIDTH", BDF_INTEGER, true},
    {"RAW_AVG_LOWERCASE_WIDTH", BDF_INTEGER, true},
    {"RAW_CAP_HEIGHT", BDF_INTEGER, true},
    {"RAW_DESCENT", BDF_INTEGER, true},
    {"RAW_END_SPACE", BDF_INTEGER, true},
    {"RAW_FIGURE_WIDTH", BDF_INTEGER, true},
    {"RAW_MAX_SPACE", BDF_INTEGER, true},
    {"RAW_MIN_SPACE", BDF_INTEGER, true},
    {"RAW_NORM_SPACE", BDF_INTEGER, true},
    {"RAW_PIXEL_SIZE", BDF_INTEGER, true},
    {"RAW_POINT_SIZE", BDF_INTEGER, true},
    {"RAW_PIXELSIZE", BDF_INTEGER, true},
    {"RAW_POINTSIZE", BDF_INTEGER, true},
    {"RAW_QUAD_WIDTH", BDF_INTEGER, true},
    {"RAW_SMALL_CAP_SIZE", BDF_INTEGER, true},
    {"RAW_STRIKEOUT_ASCENT", BDF_INTEGER, true},
    {"RAW_STRIKEOUT_DESCENT", BDF_INTEGER, true},
    {"RAW_SUBSCRIPT_SIZE", BDF_INTEGER, true},
    {"RAW_SUBSCRIPT_X", BDF_INTEGER, true},
    {"RAW_SUBSCRIPT_Y", BDF_INTEGER, true},
    {"RAW_SUPERSCRIPT_SIZE", BDF_INTEGER, true},
    {"RAW_SUPERSCRIPT_X", BDF_INTEGER, true},
    {"RAW_SUPERSCRIPT_Y", BDF_INTEGER, true},
    {"RAW_UNDERLINE_POSITION", BDF_INTEGER, true},
    {"RAW_UNDERLINE_THICKNESS", BDF_INTEGER, true},
    {"RAW_X_HEIGHT", BDF_INTEGER, true},
    {"RELATIVE_SETWIDTH", BDF_CARDINAL, true},
    {"RELATIVE_WEIGHT", BDF_CARDINAL, true},
    {"RESOLUTION", BDF_INTEGER, true},
    {"RESOLUTION_X", BDF_CARDINAL, true},
    {"RESOLUTION_Y", BDF_CARDINAL, true},
    {"SETWIDTH_NAME", BDF_ATOM, true},
    {"SLANT", BDF_ATOM, true},
    {"SMALL_CAP_SIZE", BDF_INTEGER, true},
    {"SPACING", BDF_ATOM, true},
    {"STRIKEOUT_ASCENT", BDF_INTEGER, true},
    {"STRIKEOUT_DESCENT", BDF_INTEGER, true},
    {"SUBSCRIPT_SIZE", BDF_INTEGER, true},
    {"SUBSCRIPT_X", BDF_INTEGER, true},
    {"SUBSCRIPT_Y", BDF_INTEGER, true},
    {"SUPERSCRIPT_SIZE", BDF_INTEGER, true},
    {"SUPERSCRIPT_X", BDF_INTEGER, true},
    {"SUPERSCRIPT_Y", BDF_INTEGER, true},
    {"UNDERLINE_POSITION", BDF_INTEGER, true},
    {"UNDERLINE_THICKNESS", BDF_INTEGER, true},
    {"WEIGHT", BDF_CARDINAL, true},
    {"WEIGHT_NAME", BDF_ATOM, true},
    {"X_HEIGHT", BDF_INTEGER, true},
    {"_MULE_BASELINE_OFFSET", BDF_INTEGER, true},
    {"_MULE_RELATIVE_COMPOSE", BDF_INTEGER, true},
};
constexpr uint32_t kNumBuiltins = sizeof kBuiltins / sizeof kBuiltins[0];
static_assert(kNumBuiltins == 83);

// Maps an index from the defs table to its definition: with 83 built-in entries, 5 is kBuiltins[5]
// and 85 is user_props[2]. A pointer to a user definition goes stale when add_property grows that
// array, so don't keep it; the name string itself stays put.
const BDF_PropertyDef *definition(const BDF_Font *font, uint32_t index) {
  return index < kNumBuiltins ? &kBuiltins[index] : &font->user_props[index - kNumBuiltins];
}

// ---- Name tables ----

constexpr uint32_t kInitialSlots = 241;

// Returns the slot that holds key, or the empty slot where it belongs. Collisions step downwards
// and wrap from the first slot to the last. The search for an absent key ends because tables are
// kept at most about a third full, so an empty slot exists.
BDF_HashNode **hash_bucket(const char *key, BDF_HashTable *table) {
  uint32_t h = 0;
  for (const char *p = key; *p; ++p) h = 31 * h + static_cast<uint8_t>(*p);
  BDF_HashNode **slot = table->table + h % table->size;
  while (*slot) {
    if (std::strcmp((*slot)->key, key) == 0) break;
    slot = slot == table->table ? table->table + table->size - 1 : slot - 1;
  }
  return slot;
}

GY_Error hash_init(BDF_HashTable *table, GY_Memory *memory) {
  GY_Error error;
  table->table = gy_new_array<BDF_HashNode *>(memory, kInitialSlots, &error);
  if (error) return error;
  table->size = kInitialSlots;
  // Growth starts at a third of the slots, 80 of 241. The 83 built-in names pass that, so filling
  // defs rehashes once, at the 81st name, to 482 slots and a limit of 160.
  table->limit = kInitialSlots / 3;
  table->used = 0;
  return GY_Err_Ok;
}

void hash_free(BDF_HashTable *table, GY_Memory *memory) {
  if (!table->table) return;
  // Nodes are freed, keys are not: they belong to the built-in table or to user_props.
  for (uint32_t i = 0; i < table->size; ++i) gy_mem_free(memory, table->table[i]);
  gy_mem_free(memory, table->table);
  table->table = nullptr;
}

GY_Error hash_rehash(BDF_HashTable *table, GY_Memory *memory) {
  GY_Error error;
  uint32_t old_size = table->size;
  BDF_HashNode **old = table->table;
  // The new array is obtained before the table is changed, so a failed allocation leaves the old
  // table usable.
  auto *grown = gy_new_array<BDF_HashNode *>(memory, long(old_size) * 2, &error);
  if (error) return error;
  table->table = grown;
  table->size = old_size * 2;
  table->limit = table->size / 3;
  for (uint32_t i = 0; i < old_size; ++i)
    if (old[i]) *hash_bucket(old[i]->key, table) = old[i];
  // Just the slot array is released; the nodes themselves were moved to the new one, which is why
  // used does not change.
  gy_mem_free(memory, old);
  return GY_Err_Ok;
}

// Enters key (which must outlive the table) with its index; an existing key takes the new index.
GY_Error hash_insert(const char *key, uint32_t data, BDF_HashTable *table, GY_Memory *memory) {
  BDF_HashNode **slot = hash_bucket(key, table);
  if (*slot) {
    (*slot)->data = data;
    return GY_Err_Ok;
  }
  GY_Error error;
  if (table->used >= table->limit) {
    if ((error = hash_rehash(table, memory))) return error;
    // The slot found earlier points into the array that hash_rehash has freed, so it must be
    // looked up again.
    slot = hash_bucket(key, table);
  }
  auto *node = static_cast<BDF_HashNode *>(gy_mem_alloc(memory, sizeof(BDF_HashNode), &error));
  if (error) return error;
  node->key = key;
  node->data = data;
  *slot = node;
  ++table->used;
  return GY_Err_Ok;
}

// Gives null for an unknown name and for a table not yet set up. The node stays valid across a
// rehash, but its data may be replaced by a later hash_insert of the same key.
const BDF_HashNode *hash_lookup(const char *key, BDF_HashTable *table) {
  return table->table ? *hash_bucket(key, table) : nullptr;
}

// ---- Numbers ----

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Reads decimal, or hexadecimal after 0x, and stops at the first character that is no digit of the
// base: "12AB" gives 12, "0x1F" gives 31, and an empty string 0. Larger values wrap modulo 2^32
// and raise no error.
uint32_t read_ulong(const char *s) {
  uint32_t base = 10, value = 0;
  if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s += 2;
  }
  for (int d; (d = hex_value(*s)) >= 0 && uint32_t(d) < base; ++s) value = value * base + uint32_t(d);
  return value;
}

int32_t read_long(const char *s) {
  bool negative = *s == '-';
  uint32_t value = read_ulong(negative ? s + 1 : s);
  // Negating in unsigned arithmetic avoids signed overflow: "-5" becomes 0 - 5 modulo 2^32, which
  // converts to -5.
  return static_cast<int32_t>(negative ? 0u - value : value);
}

// Keeps the low 16 bits, so "40000" reads as -25536.
int16_t read_short(const char *s) { return static_cast<int16_t>(read_long(s)); }

// ---- Word lists ----

constexpr uint32_t kMaxWords = 0x0FFFFFFF;

// A reusable list of pointers into the line last split. The array is kept from line to line and
// freed by bdf_load_font; the words live in the read buffer, so whatever must outlast the line has
// to be copied.
struct WordList {
  char **words = nullptr;
  uint32_t size = 0, used = 0;
  GY_Memory *memory = nullptr;

  // A missing word reads as an empty string, which the number readers turn into 0, so handlers can
  // fetch fields without counting words first.
  const char *operator[](uint32_t i) const { return i < used ? words[i] : ""; }
};

GY_Error list_ensure(WordList *list, uint32_t count) {
  // The test is strict, so the array always keeps at least one entry more than count asks for.
  if (count < list->size) return GY_Err_Ok;
  if (list->size >= kMaxWords) return GY_Err_Out_Of_Memory;
  uint32_t grown = list->size + list->size / 2 + 4;
  // Growth is by half plus 4, from 0 to 4, 10 and 19 entries, unless count needs more.
  if (grown < count + 1) grown = count + 1;
  if (grown > kMaxWords) grown = kMaxWords;
  GY_Error error;
  list->words = gy_renew_array<char *>(list->memory, list->words, list->size, grown, &error);
  if (error) return error;
  list->size = grown;
  return GY_Err_Ok;
}

// Splits line at runs of spaces into NUL-terminated words; a line ending in spaces gets an empty last word.
GY_Error list_split(WordList *list, char *line, uint32_t length) {
  list->used = 0;
  if (!length) return GY_Err_Ok;
  char *end = line + length;
  char *p = line;
  bool final_empty = false;
  while (p < end && *p) {
    char *word_end = p;
    while (word_end < end && *word_end != ' ') ++word_end;
    GY_Error error = list_ensure(list, list->used + 1);
    if (error) return error;
    // The line is not copied: words are addresses inside it, and the spaces after them are
    // overwritten with NULs.
    list->words[list->used++] = p;  // an empty word where the line begins with spaces
    char *next = word_end;
    while (next < end && *next == ' ') *next++ = 0;
    final_empty = next > word_end && next == end;
    p = next;
  }
  if (final_empty) {
    GY_Error error = list_ensure(list, list->used + 1);
    if (error) return error;
    list->words[list->used++] = end;  // the line's terminating NUL
  }
  return GY_Err_Ok;
}

// Joins the words after the first by single spaces, in place; null when there are none.
char *list_rejoin_after_first(WordList *list) {
  if (list->used < 2) return nullptr;
  char *out = list->words[1];
  size_t length = std::strlen(out);
  for (uint32_t i = 2; i < list->used; ++i) {
    out[length++] = ' ';
    size_t n = std::strlen(list->words[i]);
    // The write position never passes the word being read, since at least one space stood before
    // it, but the two ranges can overlap; hence memmove.
    std::memmove(out + length, list->words[i], n);
    length += n;
  }
  out[length] = 0;
  return out;
}

// ---- Parse state ----

enum : uint32_t {
  // Set by STARTFONT and cleared by ENDFONT. If it is still set when the input runs out, the font
  // was cut short.
  kStarted = 0x1,
  // This flag and the next enforce an order in the header: SIZE is refused before FONT, and
  // FONTBOUNDINGBOX before SIZE.
  kFontName = 0x2,
  kSize = 0x4,
  kFontBBox = 0x8,
  kProperties = 0x10,
  kGlyphs = 0x20,
  kGlyph = 0x40,
  kEncoding = 0x80,
  kSWidth = 0x100,
  kDWidth = 0x200,
  kBBox = 0x400,
  kBitmap = 0x800,
  // The flags of a single glyph, cleared together by ENDCHAR so that the next glyph has to bring
  // its own STARTCHAR, ENCODING and BBX.
  kGlyphFlags = kGlyph | kEncoding | kSWidth | kDWidth | kBBox | kBitmap,
};

constexpr uint32_t kMaxGlyphCount = 1114112;
constexpr uint32_t kMaxGlyphBytes = 65536;
constexpr uint32_t kMaxLineBuffer = 65536;
constexpr uint32_t kMaxFontName = 255;

// The stage decides which function sees the next line. It moves forward only: STARTPROPERTIES,
// ENDPROPERTIES and ENDFONT each advance it by one.
enum class Handler { start, properties, glyphs, done };

struct ParseState {
  uint32_t flags = 0;
  // The glyph count announced by CHARS. It sizes the first reservation and is not compared with
  // the glyphs that follow.
  uint32_t cnt = 0;
  // The next bitmap row to fill in the current glyph, reset by BITMAP.
  uint32_t row = 0;
  // Extents gathered over the BBX lines, from which bdf_load_font rebuilds the font box. minlb
  // starts at the largest value so that the first glyph lowers it; the maxima start at 0 and so
  // never become negative.
  int16_t minlb = 32767, maxlb = 0, maxrb = 0, maxas = 0, maxds = 0;
  // Owned here between STARTCHAR and ENCODING, which hands it to the glyph.
  char *glyph_name = nullptr;
  // The current glyph's encoding, or a negative value when it went to the unencoded array;
  // current_glyph picks the array by its sign.
  int32_t glyph_enc = 0;
  BDF_Font *font = nullptr;
  GY_Memory *memory;
  uint32_t stream_size;
  // One bit for each encoding from 0 to 65535, telling which are taken.
  uint8_t have[65536 / 8] = {};
  WordList list;
  Handler handler = Handler::start;
};

// Whether the line begins with the keyword; the first byte decides most lines (bitmap rows above all).
template <size_t N> bool keyword(const char *line, const char (&word)[N]) {
  // N - 1 leaves out the literal's NUL, so this is a prefix test and longer words match too. Where
  // one keyword begins another, the longer must be tested first, as with FONTBOUNDINGBOX and FONT.
  return line[0] == word[0] && std::strncmp(line, word, N - 1) == 0;
}

GY_Error new_font(ParseState *p) {
  GY_Error error;
  BDF_Font *font = static_cast<BDF_Font *>(gy_mem_alloc(p->memory, sizeof(BDF_Font), &error));
  if (error) return error;
  font->memory = p->memory;
  font->default_char = -1;
  font->bpp = 1;
  // The font is recorded before the tables are built, so that bdf_load_font frees it should one of
  // the steps below fail. The fields not set above must come zeroed from gy_mem_alloc.
  p->font = font;
  if ((error = hash_init(&font->defs, p->memory))) return error;
  for (uint32_t i = 0; i < kNumBuiltins; ++i)
    if ((error = hash_insert(kBuiltins[i].name, i, &font->defs, p->memory))) return error;
  return hash_init(&font->proptbl, p->memory);
}

GY_Error set_value(BDF_Font *font, BDF_Property *prop, const char *value) {
  GY_Error error = GY_Err_Ok;
  switch (prop->format) {
    case BDF_ATOM:
      gy_mem_free(font->memory, prop->value.atom);
      // An empty atom is stored as null, not as an empty string, and readers have to expect that.
      prop->value.atom = value && *value ? gy_mem_strdup(font->memory, value, &error) : nullptr;
      break;
    case BDF_INTEGER: prop->value.l = read_long(value); break;
    case BDF_CARDINAL: prop->value.ul = read_ulong(value); break;
  }
  return error;
}

// Room in an array of *size items for `count`: it at least doubles as it grows, so that properties and comments
// added one at a time cost copying linear in the file.
template <class T> GY_Error reserve(GY_Memory *memory, T **array, uint32_t *size, uint64_t count) {
  if (count <= *size) return GY_Err_Ok;
  uint64_t grown = 2 * uint64_t(*size);
  if (grown < count) grown = count;
  if (grown > UINT32_MAX) return GY_Err_Out_Of_Memory;
  GY_Error error;
  T *block = gy_renew_array(memory, *array, *size, long(grown), &error);
  if (error) return error;
  *array = block;
  *size = static_cast<uint32_t>(grown);
  return GY_Err_Ok;
}

GY_Error add_property(BDF_Font *font, const char *name, const char *value) {
  GY_Memory *memory = font->memory;
  GY_Error error;
  // A name seen before keeps its slot and gets the new value. COMMENT is never entered in proptbl,
  // so repeated comments each become a property of their own.
  if (const BDF_HashNode *node = hash_lookup(name, &font->proptbl))
    return set_value(font, &font->props[node->data], value);

  const BDF_HashNode *def = hash_lookup(name, &font->defs);
  if (!def) {
    if ((error = reserve(memory, &font->user_props, &font->user_props_size, uint64_t(font->nuser_props) + 1)))
      return error;
    char *copy = gy_mem_strdup(memory, name, &error);
    if (error) return error;
    // A name without a definition becomes an atom. The font owns the copy as soon as nuser_props
    // counts it, so bdf_free_font releases it even if the insertion below fails.
    font->user_props[font->nuser_props] = {copy, BDF_ATOM, false};
    uint32_t index = kNumBuiltins + font->nuser_props++;
    if ((error = hash_insert(copy, index, &font->defs, memory))) return error;
    def = hash_lookup(name, &font->defs);
  }
  if ((error = reserve(memory, &font->props, &font->props_size, uint64_t(font->props_used) + 1))) return error;
  const BDF_PropertyDef *d = definition(font, def->data);
  BDF_Property *prop = &font->props[font->props_used];
  // The property borrows the definition's name, which lives as long as the font; the caller's name
  // lies in the read buffer and does not.
  prop->name = d->name;
  prop->format = d->format;
  // set_value frees the old atom before storing a new one, so the field must be null first.
  prop->value.atom = nullptr;
  if ((error = set_value(font, prop, value))) return error;
  uint32_t index = font->props_used++;  // owned by the font from here, whatever follows
  // proptbl stores an index and not a pointer, since props may move when it grows.
  if (!keyword(name, "COMMENT") && (error = hash_insert(d->name, index, &font->proptbl, memory))) return error;

  if (keyword(name, "DEFAULT_CHAR")) font->default_char = static_cast<int32_t>(prop->value.ul);
  else if (keyword(name, "FONT_ASCENT")) font->font_ascent = prop->value.l;
  else if (keyword(name, "FONT_DESCENT")) font->font_descent = prop->value.l;
  else if (keyword(name, "SPACING") && prop->format == BDF_ATOM && !prop->value.atom) return GY_Err_Invalid_File_Format;
  // The ascent, descent and default character are thus held twice: as properties for lookup by
  // name, and as plain fields of the font.
  return GY_Err_Ok;
}

GY_Error add_comment(BDF_Font *font, const char *text, uint32_t length) {
  // The extra byte is for the newline that ends each comment. The text is not NUL-terminated;
  // comments_len gives its length.
  GY_Error error = reserve(font->memory, &font->comments, &font->comments_size,
                           uint64_t(font->comments_len) + length + 1);
  if (error) return error;
  std::memcpy(font->comments + font->comments_len, text, length);
  font->comments_len += length;
  font->comments[font->comments_len++] = '\n';
  return GY_Err_Ok;
}

// A glyph array that grows by step slots, or half again once large.
GY_Error reserve_glyph(GY_Memory *memory, BDF_Glyph **glyphs, uint32_t *size, uint32_t used, uint32_t step) {
  if (used < *size) return GY_Err_Ok;
  // With a step of 64 the sizes run 64, 128, 192, then 288, as half of 192 exceeds the step.
  // Growing can move the array, so pointers to glyphs must not be kept across it.
  uint32_t grown = *size + (*size / 2 > step ? *size / 2 : step);
  GY_Error error;
  *glyphs = gy_renew_array(memory, *glyphs, *size, grown, &error);
  if (error) return error;
  *size = grown;
  return GY_Err_Ok;
}

// ---- Handlers ----

GY_Error parse_start(ParseState *p, char *line, uint32_t length) {
  if (keyword(line, "COMMENT")) return GY_Err_Ok;
  // Apart from comments, the first line handed over must be STARTFONT. Failing here at once lets
  // other formats be turned away before anything is allocated for a font.
  if (!(p->flags & kStarted)) {
    if (!keyword(line, "STARTFONT")) return BDF_Err_Missing_Startfont;
    p->flags = kStarted;
    return new_font(p);
  }
  BDF_Font *font = p->font;
  GY_Error error;
  if (keyword(line, "STARTPROPERTIES")) {
    if ((error = list_split(&p->list, line, length))) return error;
    uint32_t count = read_ulong(p->list[1]);
    // The count comes from the file, so the reservation is capped by the file's size: a stream of
    // 4000 bytes reserves at most 1004 properties. If more do follow, add_property enlarges the
    // array.
    if (count > p->stream_size / 4 + 4) count = p->stream_size / 4 + 4;  // a line each at the very least
    font->props = gy_renew_array(p->memory, font->props, font->props_size, count, &error);
    if (error) return error;
    font->props_size = count;
    p->flags |= kProperties;
    p->handler = Handler::properties;
    return GY_Err_Ok;
  }
  if (keyword(line, "FONTBOUNDINGBOX")) {
    if (!(p->flags & kSize)) return BDF_Err_Missing_Size_Field;
    if ((error = list_split(&p->list, line, length))) return error;
    font->bbx.width = static_cast<uint16_t>(read_short(p->list[1]));
    font->bbx.height = static_cast<uint16_t>(read_short(p->list[2]));
    font->bbx.x_offset = read_short(p->list[3]);
    font->bbx.y_offset = read_short(p->list[4]);
    // With a height of 16 and a y offset of -4, the ascent is 12 and the descent 4.
    font->bbx.ascent = static_cast<int16_t>(font->bbx.height + font->bbx.y_offset);
    font->bbx.descent = static_cast<int16_t>(-font->bbx.y_offset);
    p->flags |= kFontBBox;
    return GY_Err_Ok;
  }
  // Has to follow the FONTBOUNDINGBOX test, whose lines also begin with FONT.
  if (keyword(line, "FONT")) {
    if ((error = list_split(&p->list, line, length))) return error;
    const char *name = list_rejoin_after_first(&p->list);
    if (!name) return GY_Err_Invalid_File_Format;
    if (!*name || std::strlen(name) >= kMaxFontName) return GY_Err_Invalid_Argument;
    // A second FONT line replaces the name, so the earlier one is released.
    gy_mem_free(p->memory, font->name);
    font->name = gy_mem_strdup(p->memory, name, &error);
    if (error) return error;
    p->flags |= kFontName;
    return GY_Err_Ok;
  }
  if (keyword(line, "SIZE")) {
    if (!(p->flags & kFontName)) return BDF_Err_Missing_Font_Field;
    if ((error = list_split(&p->list, line, length))) return error;
    font->point_size = read_ulong(p->list[1]);
    font->resolution_x = read_ulong(p->list[2]);
    font->resolution_y = read_ulong(p->list[3]);
    font->bpp = 1;
    if (p->list.used == 5) {
      uint16_t bpp = static_cast<uint16_t>(read_short(p->list[4]));
      if (bpp != 1 && bpp != 2 && bpp != 4 && bpp != 8) {
        uint32_t power = bpp ? gy_highpow2(bpp) : 1;
        bpp = static_cast<uint16_t>(2 * (power > 8 ? 8 : power));
      }
      font->bpp = bpp;
    }
    p->flags |= kSize;
    return GY_Err_Ok;
  }
  return GY_Err_Invalid_File_Format;
}

// Trims spaces and tabs, then one double quote, from both ends of an atom's value.
char *trim_atom(char *value) {
  while (*value == ' ' || *value == '\t') ++value;
  if (*value == '"') ++value;
  size_t n = std::strlen(value);
  while (n && (value[n - 1] == ' ' || value[n - 1] == '\t')) --n;
  if (n && value[n - 1] == '"') --n;
  value[n] = 0;
  return value;
}

GY_Error parse_properties(ParseState *p, char *line, uint32_t length) {
  BDF_Font *font = p->font;
  GY_Error error;
  if (keyword(line, "ENDPROPERTIES")) {
    char number[16];
    // A font that gives no ascent or descent takes them from its FONTBOUNDINGBOX. This happens
    // before the glyphs are read, so the values reflect the declared box and not the one measured
    // later.
    if (!bdf_get_font_property(font, "FONT_ASCENT")) {
      font->font_ascent = font->bbx.ascent;
      std::snprintf(number, sizeof number, "%hd", font->bbx.ascent);
      if ((error = add_property(font, "FONT_ASCENT", number))) return error;
    }
    if (!bdf_get_font_property(font, "FONT_DESCENT")) {
      font->font_descent = font->bbx.descent;
      std::snprintf(number, sizeof number, "%hd", font->bbx.descent);
      if ((error = add_property(font, "FONT_DESCENT", number))) return error;
    }
    p->flags &= ~kProperties;
    // Glyph lines are accepted from here on; CHARS must come before the first of them.
    p->handler = Handler::glyphs;
    return GY_Err_Ok;
  }
  if (keyword(line, "_XFREE86_GLYPH_RANGES")) return GY_Err_Ok;
  if (keyword(line, "COMMENT")) {
    line[7] = 0;
    // The text starts at offset 8, after the 7 letters and one separator; a shorter line has none.
    return add_property(font, "COMMENT", length > 8 ? line + 8 : "");
  }
  char *name_end = line;
  while (*name_end && *name_end != ' ' && *name_end != '\t') ++name_end;
  const char *value;
  const BDF_HashNode *def;
  // The name is terminated just for the lookup and the byte then put back, because list_split
  // below needs the space to find the words.
  char saved = *name_end;
  *name_end = 0;
  def = hash_lookup(line, &font->defs);
  bool atom = !def || definition(font, def->data)->format == BDF_ATOM;
  *name_end = saved;
  if (atom) {
    *name_end = 0;
    // When the name fills the line, saved is already the terminating NUL; stepping past it would
    // leave the line, so name_end serves as the empty value. Atoms take the rest of the line as it
    // stands, so runs of spaces inside them are kept.
    value = trim_atom(saved ? name_end + 1 : name_end);
  } else {
    if ((error = list_split(&p->list, line, length))) return error;
    value = list_rejoin_after_first(&p->list);
    if (!value) value = "";
  }
  return add_property(font, line, value);
}

// Looks the glyph up afresh for each line instead of storing a pointer that a growing array would
// invalidate. Valid only after ENCODING has added a glyph: with none in the array, the count minus
// one would wrap around.
BDF_Glyph *current_glyph(ParseState *p) {
  BDF_Font *font = p->font;
  return p->glyph_enc < 0 ? &font->unencoded[font->unencoded_used - 1] : &font->glyphs[font->glyphs_used - 1];
}

GY_Error parse_glyphs(ParseState *p, char *line, uint32_t length) {
  BDF_Font *font = p->font;
  GY_Error error;
  // Glyph-section comments are collected in the font's comment text, unlike those in the property
  // section, which become properties.
  if (keyword(line, "COMMENT")) {
    const char *text = length > 8 ? line + 8 : "";
    return add_comment(font, text, static_cast<uint32_t>(std::strlen(text)));
  }
  if (!(p->flags & kGlyphs)) {
    if (!keyword(line, "CHARS")) return BDF_Err_Missing_Chars_Field;
    if ((error = list_split(&p->list, line, length))) return error;
    p->cnt = read_ulong(p->list[1]);
    if (p->cnt >= kMaxGlyphCount) return GY_Err_Invalid_Argument;
    // A glyph takes a few lines at least: the reservation need not outgrow what the file can hold.
    uint32_t reserve = p->cnt ? p->cnt : 64;
    // A file of 1600 bytes that announces 100000 glyphs reserves 164; reserve_glyph extends the
    // array if needed.
    if (reserve > p->stream_size / 16 + 64) reserve = p->stream_size / 16 + 64;
    font->glyphs = gy_new_array<BDF_Glyph>(p->memory, reserve, &error);
    if (error) return error;
    font->glyphs_size = reserve;
    p->flags |= kGlyphs;
    return GY_Err_Ok;
  }
  if (keyword(line, "ENDFONT")) {
    // Sorting waits until the end because current_glyph takes the last array entry as the current
    // one. Encodings here are unique, so the order is fully determined, and the comparison avoids
    // the overflow a subtraction could bring.
    std::qsort(font->glyphs, font->glyphs_used, sizeof(BDF_Glyph), [](const void *a, const void *b) {
      int32_t x = static_cast<const BDF_Glyph *>(a)->encoding, y = static_cast<const BDF_Glyph *>(b)->encoding;
      return x < y ? -1 : x > y;
    });
    p->flags &= ~kStarted;
    p->handler = Handler::done;
    return GY_Err_Ok;
  }
  if (keyword(line, "ENDCHAR")) {
    p->glyph_enc = 0;
    p->flags &= ~kGlyphFlags;
    return GY_Err_Ok;
  }
  if (keyword(line, "STARTCHAR")) {
    // A name still held here belongs to a glyph that never had an ENCODING line.
    gy_mem_free(p->memory, p->glyph_name);
    p->glyph_name = nullptr;
    if ((error = list_split(&p->list, line, length))) return error;
    const char *name = list_rejoin_after_first(&p->list);
    if (!name) return GY_Err_Invalid_File_Format;
    p->glyph_name = gy_mem_strdup(p->memory, name, &error);
    if (error) return error;
    p->flags |= kGlyph;
    return GY_Err_Ok;
  }
  if (keyword(line, "ENCODING")) {
    if (!(p->flags & kGlyph)) return BDF_Err_Missing_Startchar_Field;
    if ((error = list_split(&p->list, line, length))) return error;
    int32_t encoding = read_long(p->list[1]);
    // Larger values would run past the 65536 bits of have.
    if (encoding >= 65536) return GY_Err_Invalid_File_Format;
    if (encoding >= 0) {
      uint8_t bit = static_cast<uint8_t>(1u << (encoding & 7));
      // A repeated encoding does not replace the first glyph: the later one is filed as unencoded.
      // Encoding 65, for example, is bit 1 of byte 8.
      if (p->have[encoding >> 3] & bit) encoding = -1;
      else p->have[encoding >> 3] |= bit;
    }
    BDF_Glyph *glyph;
    if (encoding >= 0) {
      if ((error = reserve_glyph(p->memory, &font->glyphs, &font->glyphs_size, font->glyphs_used, 64))) return error;
      glyph = &font->glyphs[font->glyphs_used++];
      glyph->encoding = encoding;
    } else {
      if ((error = reserve_glyph(p->memory, &font->unencoded, &font->unencoded_size, font->unencoded_used, 4)))
        return error;
      glyph = &font->unencoded[font->unencoded_used];
      glyph->encoding = static_cast<int32_t>(font->unencoded_used++);
    }
    glyph->name = p->glyph_name;
    // The glyph owns the name now; clearing the pointer keeps it from being freed a second time.
    p->glyph_name = nullptr;
    p->glyph_enc = encoding;
    p->flags |= kEncoding;
    return GY_Err_Ok;
  }
  // This test stands before SWIDTH, DWIDTH, BBX and BITMAP, so after BITMAP a line is a row of
  // pixels unless it matched one of the keywords above.
  if (p->flags & kBitmap) {
    BDF_Glyph *glyph = current_glyph(p);
    // Surplus rows are ignored; missing ones leave the bytes as allocated.
    if (p->row >= glyph->bbx.height) return GY_Err_Ok;
    uint8_t *row = glyph->bitmap + size_t(p->row) * glyph->bpr;
    // Digits beyond the row's bytes are dropped, and a short line leaves the rest alone. The first
    // digit of a pair fills the high half: "A5" gives 0xA5. As digits are ORed in, the bitmap has
    // to start zeroed.
    for (uint32_t i = 0; i < 2 * glyph->bpr && i < length; ++i) {
      int d = hex_value(line[i]);
      row[i / 2] = static_cast<uint8_t>(row[i / 2] | (d < 0 ? 0 : d) << (i & 1 ? 0 : 4));
    }
    // Clears the padding after the last pixel: at 10 pixels of 1 bit, 2 bits of the second byte
    // are used and it is masked with 0xC0.
    uint32_t tail_bits = (uint32_t(glyph->bbx.width) * font->bpp) % 8;
    if (tail_bits && glyph->bpr) row[glyph->bpr - 1] &= static_cast<uint8_t>(0xFF << (8 - tail_bits));
    ++p->row;
    return GY_Err_Ok;
  }
  if (keyword(line, "SWIDTH")) {
    if (!(p->flags & kEncoding)) return BDF_Err_Missing_Encoding_Field;
    if ((error = list_split(&p->list, line, length))) return error;
    current_glyph(p)->swidth = static_cast<uint16_t>(read_short(p->list[1]));
    p->flags |= kSWidth;
    return GY_Err_Ok;
  }
  if (keyword(line, "DWIDTH")) {
    if (!(p->flags & kEncoding)) return BDF_Err_Missing_Encoding_Field;
    if ((error = list_split(&p->list, line, length))) return error;
    BDF_Glyph *glyph = current_glyph(p);
    glyph->dwidth = static_cast<uint16_t>(read_short(p->list[1]));
    // Without an SWIDTH line the scalable width is derived from the pixel width: 10 pixels at 12
    // points and 100 dpi give 10 * 72000 / 1200 = 600. An SWIDTH line that comes later overwrites
    // it.
    if (!(p->flags & kSWidth))
      glyph->swidth = static_cast<uint16_t>(
          GY_MulDiv(glyph->dwidth, 72000, long(font->point_size) * long(font->resolution_x)));
    p->flags |= kDWidth;
    return GY_Err_Ok;
  }
  if (keyword(line, "BBX")) {
    if (!(p->flags & kEncoding)) return BDF_Err_Missing_Encoding_Field;
    if ((error = list_split(&p->list, line, length))) return error;
    int16_t w = read_short(p->list[1]), h = read_short(p->list[2]);
    if (w < 0 || h < 0) return GY_Err_Invalid_File_Format;
    BDF_Glyph *glyph = current_glyph(p);
    BDF_BBox &b = glyph->bbx;
    b.width = static_cast<uint16_t>(w);
    b.height = static_cast<uint16_t>(h);
    b.x_offset = read_short(p->list[3]);
    b.y_offset = read_short(p->list[4]);
    b.ascent = static_cast<int16_t>(b.height + b.y_offset);
    b.descent = static_cast<int16_t>(-b.y_offset);
    auto raise = [](int16_t *to, long v) {
      if (v > *to) *to = static_cast<int16_t>(v);
    };
    raise(&p->maxas, b.ascent);
    raise(&p->maxds, b.descent);
    raise(&p->maxrb, long(b.width) + b.x_offset);
    raise(&p->maxlb, b.x_offset);
    if (b.x_offset < p->minlb) p->minlb = b.x_offset;
    // A box without a preceding DWIDTH sets the advance to its width; a DWIDTH line further on
    // still replaces it.
    if (!(p->flags & kDWidth)) glyph->dwidth = b.width;
    p->flags |= kBBox;
    return GY_Err_Ok;
  }
  if (keyword(line, "BITMAP")) {
    if (!(p->flags & kBBox)) return BDF_Err_Missing_Bbx_Field;
    BDF_Glyph *glyph = current_glyph(p);
    // Rows are padded to whole bytes: 10 pixels take 2 bytes at 1 bit each, and 5 at 4 bits.
    glyph->bpr = (uint32_t(glyph->bbx.width) * font->bpp + 7) / 8;
    uint64_t bytes = uint64_t(glyph->bbx.height) * glyph->bpr;
    // The limit also makes the size fit the 16-bit field bytes.
    if (bytes >= kMaxGlyphBytes) return BDF_Err_Bbx_Too_Big;
    gy_mem_free(p->memory, glyph->bitmap);
    glyph->bytes = static_cast<uint16_t>(bytes);
    glyph->bitmap = static_cast<uint8_t *>(gy_mem_alloc(p->memory, static_cast<long>(bytes), &error));
    if (error) return error;
    p->row = 0;
    p->flags |= kBitmap;
    return GY_Err_Ok;
  }
  return GY_Err_Invalid_File_Format;
}

GY_Error dispatch(ParseState *p, char *line, uint32_t length) {
  switch (p->handler) {
    case Handler::start: return parse_start(p, line, length);
    case Handler::properties: return parse_properties(p, line, length);
    case Handler::glyphs: return parse_glyphs(p, line, length);
    case Handler::done: break;
  }
  return GY_Err_Ok;
}

// Feeds every complete line to the handlers; text after the last line end is ignored.
GY_Error read_lines(GY_Stream *stream, ParseState *p) {
  GY_Error error;
  uint32_t capacity = 1024;
  char *buffer = static_cast<char *>(gy_mem_qalloc(p->memory, capacity + 1, &error));
  if (error) return error;
  uint32_t filled = 0, start = 0;
  char skip_next = 0;  // the other half of a CR LF or LF CR pair, when it may follow
  if ((error = GY_Stream_Seek(stream, 0))) {
    gy_mem_free(p->memory, buffer);
    return error;
  }
  bool at_end = false;
  while (!error && p->handler != Handler::done) {
    uint32_t end = start;
    while (end < filled && buffer[end] != '\n' && buffer[end] != '\r') ++end;
    // No line end in the buffered data: move the partial line to the front, or double the buffer
    // if that line already fills it, then read more and scan again.
    if (end == filled) {
      if (at_end) break;
      if (start > 0) {
        std::memmove(buffer, buffer + start, filled - start);
        filled -= start;
        start = 0;
      } else if (filled == capacity) {
        if (capacity >= kMaxLineBuffer) {
          // Before STARTFONT such a line says the data is no BDF font at all.
          error = (p->flags & kStarted) ? GY_Err_Invalid_Argument : BDF_Err_Missing_Startfont;
          break;
        }
        char *grown = static_cast<char *>(
            gy_mem_qrealloc(p->memory, 1, capacity + 1, capacity * 2 + 1, buffer, &error));
        if (error) break;
        buffer = grown;
        capacity *= 2;
      }
      // There is always room for at least one byte here, so a count of 0 means the end of the
      // stream and not a full buffer.
      unsigned long got = GY_Stream_TryRead(stream, reinterpret_cast<uint8_t *>(buffer) + filled, capacity - filled);
      if (!got) at_end = true;
      filled += static_cast<uint32_t>(got);
      // The line end before was the last byte buffered, so its partner, if any, is the first byte
      // of this read. The mark is dropped after one non-empty read whether or not it matched.
      if (skip_next && start < filled) {
        if (buffer[start] == skip_next) ++start;
        skip_next = 0;
      }
      continue;
    }
    char ending = buffer[end];
    buffer[end] = 0;
    char *line = buffer + start;
    uint32_t length = end - start;
    // Empty lines and those starting with '#' or the byte 0x1A are skipped at every stage, even
    // among bitmap rows.
    if (length && line[0] != '#' && line[0] != 0x1A) error = dispatch(p, line, length);
    start = end + 1;
    char pair = ending == '\n' ? '\r' : '\n';
    if (start < filled) {
      if (buffer[start] == pair) ++start;
    } else {
      skip_next = pair;
    }
  }
  gy_mem_free(p->memory, buffer);
  return error;
}

}  // namespace

BDF_Property *bdf_get_font_property(BDF_Font *font, const char *name) {
  // COMMENT properties are not found by this function, as they are missing from proptbl. The
  // pointer returned is good until another property is added.
  if (!font || !name || !*name || !font->props_used) return nullptr;
  const BDF_HashNode *node = hash_lookup(name, &font->proptbl);
  return node ? &font->props[node->data] : nullptr;
}

// Also frees a font whose loading stopped part way, so the loops follow the used counts and not
// the reserved sizes.
void bdf_free_font(BDF_Font *font) {
  if (!font) return;
  GY_Memory *memory = font->memory;
  gy_mem_free(memory, font->name);
  hash_free(&font->proptbl, memory);
  gy_mem_free(memory, font->comments);
  // Only atoms own memory; for the other formats the union holds a number, which must not be
  // freed.
  for (uint32_t i = 0; i < font->props_used; ++i)
    if (font->props[i].format == BDF_ATOM) gy_mem_free(memory, font->props[i].value.atom);
  gy_mem_free(memory, font->props);
  auto free_glyphs = [memory](BDF_Glyph *glyphs, uint32_t used) {
    for (uint32_t i = 0; i < used; ++i) {
      gy_mem_free(memory, glyphs[i].name);
      gy_mem_free(memory, glyphs[i].bitmap);
    }
    gy_mem_free(memory, glyphs);
  };
  free_glyphs(font->glyphs, font->glyphs_used);
  free_glyphs(font->unencoded, font->unencoded_used);
  // The names go before defs, whose keys point to them; that works because hash_free does not read
  // keys.
  for (uint32_t i = 0; i < font->nuser_props; ++i) gy_mem_free(memory, font->user_props[i].name);
  gy_mem_free(memory, font->user_props);
  hash_free(&font->defs, memory);
  gy_mem_free(memory, font);
}

GY_Error bdf_load_font(GY_Stream *stream, GY_Memory *memory, BDF_Font **afont) {
  *afont = nullptr;
  ParseState p;
  p.memory = memory;
  p.list.memory = memory;
  p.stream_size = static_cast<uint32_t>(stream->size > 0xFFFFFFFFul ? 0xFFFFFFFFul : stream->size);
  GY_Error error = read_lines(stream, &p);
  // A name is left over when reading ended between STARTCHAR and ENCODING.
  gy_mem_free(memory, p.glyph_name);
  gy_mem_free(memory, p.list.words);
  BDF_Font *font = p.font;
  if (!error && !font) error = BDF_Err_Missing_Startfont;  // no STARTFONT line at all
  // The input ended without ENDFONT; whether CHARS had been seen tells which part is incomplete.
  if (!error && (p.flags & kStarted))
    error = p.flags & kGlyphs ? BDF_Err_Corrupted_Font_Glyphs : BDF_Err_Corrupted_Font_Header;
  if (error) {
    bdf_free_font(font);
    return error;
  }
  // The declared box gives way to the measured extents of all glyphs, unencoded ones included.
  // With minlb -1, maxrb 9, maxas 12 and maxds 4 it becomes 10 wide and 16 high, with offsets -1
  // and -4. A font without glyphs keeps its declared box.
  if (font->glyphs_used + font->unencoded_used) {
    font->bbx.width = static_cast<uint16_t>(p.maxrb - p.minlb);
    font->bbx.x_offset = p.minlb;
    font->bbx.ascent = p.maxas;
    font->bbx.descent = p.maxds;
    font->bbx.y_offset = static_cast<int16_t>(-p.maxds);
    font->bbx.height = static_cast<uint16_t>(p.maxas + p.maxds);
  }
  *afont = font;
  return GY_Err_Ok;
}
