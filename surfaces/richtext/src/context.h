// The document context: the caller's font engine, what the reader gathers (font and colour tables, info
// texts, formatting state), the document's lines of measured runs and the pieces of the last layout.
#pragma once

#include <stdint.h>

#include "index_map.h"
#include "richtext.h"
#include "suite/heap.h"

namespace richtext {

// Result codes of the reader; RTF_Load_RW maps each to its error text.
enum Result : int {
  kOk = 0,
  kUnmatchedClose = 1,
  kTooDeep = 2,
  kOpenGroupAtEnd = 3,
  kBadHex = 4,
  kBadTable = 5,
  kAssertion = 6,
  kEndInKeyword = 7,
  kNoFont = 8
};

enum class Destination : uint8_t { kBody, kSkip, kFontTable, kColourTable, kInfo, kTitle, kSubject, kAuthor };
enum class Input : uint8_t { kNormal, kBinary, kHex };
enum Alignment : uint8_t { kLeft = 0, kRight = 1, kCentre = 2, kJustified = 3 };

struct CharacterProps {
  int32_t font, size;  // size in half-points; 0 means 24
  int32_t background, foreground;  // colour table indices
  uint8_t bold, underline, italic;
};
struct ParagraphProps {
  int32_t left_indent, right_indent, first_indent;  // twips
  uint8_t alignment;
};
struct SectionProps {
  int32_t columns;
  uint8_t break_kind;
  int32_t page_number_x, page_number_y;
  uint8_t page_number_format;
};
struct DocumentProps {
  int32_t page_width, page_height, margin_left, margin_top, margin_right, margin_bottom, first_page;
  uint8_t facing_pages, landscape;
};

struct SavedState {
  CharacterProps chp;
  ParagraphProps pap;
  SectionProps sep;
  DocumentProps dop;
  Destination destination;
  Input input;
};

// Every store below grows through suite::growable, whose failure the reader reports (code 2) and the layout
// survives (a piece that cannot be kept is dropped): nothing here throws.
using Text = suite::growable<char>;

struct FontEntry {
  int32_t number;
  size_t name_at;  // a zero-terminated name in the context's names
  int32_t family;
};
struct CachedFont {
  size_t entry;
  int32_t size, style;
  void *font;
};
// What a made font is found by.
struct FontKey {
  size_t entry;
  int32_t size, style;
  bool operator==(const FontKey &) const = default;
};
struct NumberHash {
  uint64_t operator()(int32_t number) const { return uint32_t(number); }
};
struct FontKeyHash {
  uint64_t operator()(const FontKey &k) const {
    return uint64_t(k.entry) << 8 ^ uint64_t(uint32_t(k.size)) << 40 ^ uint32_t(k.style);
  }
};

// A run of text in one font and colour, measured once when it is read. Its text and offsets lie in the
// document's shared stores.
struct TextBlock {
  void *font;
  SDL_Color colour;
  int tabs;  // tab stops before it
  size_t text_at, offsets_at;  // its zero-terminated text and its count + 1 offsets in the stores
  int count;  // characters
  int line_spacing;
};

// A rendered piece of a row: x, y inside the document (y from its line's top).
struct Piece {
  int x, y;
  SDL_Surface *surface;
};

// A line's runs are contiguous in the document's runs (runs are only ever added to the last line), and so
// are its pieces after a layout.
struct Line {
  int32_t left_indent, right_indent, first_indent;
  uint8_t alignment;
  int width, height;
  int pending_tabs;
  size_t first_run, runs;
  size_t first_piece, pieces;
};

}  // namespace richtext

struct RTF_Context {
  RTF_FontEngine engine;
  richtext::Text text;  // gathered by the reader
  int32_t pending_family = 0, pending_red = 0, pending_green = 0, pending_blue = 0;
  suite::growable<richtext::FontEntry> fonts;  // in order of definition
  richtext::IndexMap<int32_t, richtext::NumberHash> font_numbers;  // each number's newest entry
  size_t newest_family0 = SIZE_MAX;  // the newest entry of family 0, if any
  richtext::Text names;
  suite::growable<richtext::CachedFont> cached_fonts;
  richtext::IndexMap<richtext::FontKey, richtext::FontKeyHash> cached_font_index;
  suite::growable<SDL_Color> colours;
  richtext::Text title, subject, author;  // zero-terminated when set, empty when not
  int depth = 0;
  richtext::Destination destination = richtext::Destination::kBody;
  richtext::Input input = richtext::Input::kNormal;
  richtext::CharacterProps chp = {};
  richtext::ParagraphProps pap = {};
  richtext::SectionProps sep = {};
  richtext::DocumentProps dop = {};
  suite::growable<richtext::SavedState> saved;
  int64_t binary_count = 0;
  int32_t last_parameter = 0;
  bool skip_unknown = false;
  int layout_width = 0, height = 0;
  suite::growable<richtext::Line> lines;
  suite::growable<richtext::TextBlock> runs;
  suite::growable<richtext::Piece> pieces;
  richtext::Text run_text;  // every run's text, each followed by a zero byte
  suite::growable<int> run_bytes, run_pixels;  // every run's byte and pixel offsets
  richtext::Text piece_text;  // scratch: the text of the piece being rendered
};

namespace richtext {

// Frees everything of the document and resets the reader's state.
void clear_context(RTF_Context *c);
// Appends bytes to a text; false when it cannot grow.
bool append(Text &t, const char *bytes, size_t n);
// Reads the stream into the context; a result code.
Result parse(RTF_Context *c, SDL_RWops *stream);
// Closes the innermost open group, restoring the state saved at its "{".
void pop_state(RTF_Context *c);

// The document model, fed by the reader.
Result add_text(RTF_Context *c, const char *text, size_t length);
Result add_line(RTF_Context *c);
Result add_tab(RTF_Context *c);
// Adds a font-table entry; false when a store cannot grow.
bool add_font(RTF_Context *c, const FontEntry &entry);
// The engine font of the current character properties, or null.
void *lookup_font(RTF_Context *c);
SDL_Color lookup_colour(const RTF_Context *c);

// Lays the lines out at width (nothing when it is the last width); draws the last layout.
void reflow(RTF_Context *c, int width);
void render(RTF_Context *c, SDL_Surface *surface, const SDL_Rect &rect, int y_offset);

// Twips to pixels at 96 dpi, computed in 64 bits and held within SDL's coordinate range.
int twips_to_pixels(int64_t twips);

}  // namespace richtext
