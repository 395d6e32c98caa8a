// The document model: lines of runs measured once by the engine when they are read, the layout that wraps
// them into rows of rendered pieces for a width, and the drawing of those pieces by blits.
#include <string.h>

#include <algorithm>
#include <limits>

#include "context.h"

namespace richtext {
namespace {

constexpr int kDefaultHalfPoints = 24;
// Pixels between tab stops. Stops are counted from the document's left edge and not from the
// line's indent, which is why the layout adds left_ before rounding.
constexpr int kTabStop = 36;
// SDL 1.2 places blits with 16-bit coordinates.
constexpr int kCoordinateLimit = 32767;

// *index is set only when an entry is returned. Callers key made fonts by this index and not by
// the font number, so a number defined again gets a font of its own.
const FontEntry *font_entry(const RTF_Context *c, size_t *index) {
  // The newest definition of a number counts, then the newest of family 0, then the newest of all.
  if (c->fonts.empty()) return nullptr;
  const size_t *numbered = c->font_numbers.find(c->chp.font);
  *index = numbered != nullptr ? *numbered : c->newest_family0 != SIZE_MAX ? c->newest_family0 : c->fonts.size() - 1;
  return &c->fonts[*index];
}

// The height given here lasts only while the line has no runs, since the layout recomputes it
// otherwise. first_run can be fixed now because runs are only added to the last line.
Line new_line(const RTF_Context *c, int height) {
  Line l{};
  l.left_indent = c->pap.left_indent;
  l.right_indent = c->pap.right_indent;
  l.first_indent = c->pap.first_indent;
  l.alignment = c->pap.alignment;
  l.height = height;
  l.first_run = c->runs.size();
  return l;
}

// The rows of one line, as the layout builds them.
class RowBuilder {
 public:
  // x_ and available_ are both relative to left_. The first indent shifts only the first row, as
  // end_row sets x_ back to 0. available_ may be zero or negative when the indents exceed the
  // width; run then still places one character per row.
  RowBuilder(RTF_Context *c, Line &line, int width) : c_(c), line_(line), left_(twips_to_pixels(line.left_indent)) {
    available_ = int(std::clamp<int64_t>(int64_t(width) - left_ - twips_to_pixels(line.right_indent), -kCoordinateLimit,
                                         kCoordinateLimit));
    x_ = twips_to_pixels(line.first_indent);
    line_.width = line_.height = 0;
    line_.first_piece = row_first_ = c->pieces.size();
    line_.pieces = 0;
  }
  void run(const TextBlock &run);
  void end_row();

 private:
  void place(const TextBlock &run, int first, int end);

  RTF_Context *c_;
  Line &line_;
  int left_, available_;
  int x_;
  int row_height_ = 0;
  bool row_used_ = false;  // a piece or a tab is on the row
  size_t row_first_;  // the row's first piece in the document's pieces
};

// Renders characters first to end - 1 of the run as one surface at the current position.
// line_.height is the sum of the finished rows and so the top of this one: pieces of different
// fonts share a top edge, not a baseline.
void RowBuilder::place(const TextBlock &run, int first, int end) {
  const int *bytes = c_->run_bytes.data() + run.offsets_at, *px = c_->run_pixels.data() + run.offsets_at;
  const size_t length = size_t(bytes[end] - bytes[first]);
  Text &piece = c_->piece_text;
  piece.clear();
  // A piece that cannot be rendered or kept is dropped; the row goes on as if it were there.
  if (append(piece, c_->run_text.data() + run.text_at + bytes[first], length) && append(piece, "", 1)) {
    SDL_Surface *s = c_->engine.render_text(run.font, piece.data(), run.colour);
    // Once stored, the surface belongs to pieces and free_pieces releases it; one that could not
    // be stored has no other owner and is freed here.
    if (s != nullptr && !c_->pieces.push_back(Piece{left_ + x_, line_.height, s})) SDL_FreeSurface(s);
    else if (s != nullptr) ++line_.pieces;
  }
  row_height_ = std::max(row_height_, run.line_spacing);
  x_ = int(std::clamp<int64_t>(int64_t(x_) + px[end] - px[first], -kCoordinateLimit, kCoordinateLimit));
  row_used_ = true;
}

// Alignment has to wait until the row's width is known, so its pieces are moved afterwards. With
// 200 pixels available and 120 used, a centred row moves by 40 and a right-aligned one by 80;
// justified rows stay at the left.
void RowBuilder::end_row() {
  line_.width = std::max(line_.width, x_);
  line_.height += row_height_;
  const int shift = line_.alignment == kCentre  ? (available_ - x_) / 2
                    : line_.alignment == kRight ? available_ - x_
                                                : 0;
  for (size_t i = row_first_; i < c_->pieces.size(); ++i) c_->pieces[i].x += shift;
  row_first_ = c_->pieces.size();
  x_ = row_height_ = 0;
  row_used_ = false;
}

void RowBuilder::run(const TextBlock &run) {
  for (int t = 0; t < run.tabs; ++t) {
    // With left_ 24 and x_ 0, the next stop is 36 in the document, so x_ becomes 12. A position
    // exactly on a stop moves on to the following one.
    const int64_t at = left_ + x_;
    x_ = int(std::min<int64_t>((at / kTabStop) * kTabStop + kTabStop - left_, kCoordinateLimit));
    row_used_ = true;
  }
  const int *px = c_->run_pixels.data() + run.offsets_at, *bytes = c_->run_bytes.data() + run.offsets_at;
  const char *text = c_->run_text.data() + run.text_at;
  // Each pass either advances i or ends a row in use. After end_row the row is empty and x_ is 0,
  // so the next pass must advance and the loop ends.
  for (int i = 0; i < run.count;) {
    const int64_t room = int64_t(available_) - x_;
    int n = 0;
    while (i + n < run.count && px[i + n + 1] - px[i] <= room) ++n;
    if (i + n == run.count) {  // the rest fits: the row goes on
      place(run, i, run.count);
      break;
    }
    // The row ends after the last white space that fits.
    int k = i + n - 1;
    while (k > i && text[bytes[k]] != ' ' && text[bytes[k]] != '\t') --k;
    // With 8-pixel characters and 60 pixels of room, "hello world" has n = 7; k steps back from
    // the w to the space at 5, "hello " is placed and "world" starts the next row. Only white
    // space inside this run is considered.
    if (n > 0 && k > i) {
      place(run, i, k + 1);
      i = k + 1;
      end_row();
    } else if (row_used_ || x_ != 0) {
      // Nothing of this word fits after what the row holds: it starts the next row.
      end_row();
    } else {
      // Alone on its row and still too wide: as many characters as fit, at least one.
      const int take = std::max(n, 1);
      place(run, i, i + take);
      i += take;
      end_row();
    }
  }
}

// Leaves the lines' piece ranges stale: the caller must rewrite them, as reflow does, or drop the
// lines, as clear_context does.
void free_pieces(RTF_Context *c) {
  for (Piece &p : c->pieces) SDL_FreeSurface(p.surface);
  c->pieces.clear();
}

}  // namespace

bool append(Text &t, const char *bytes, size_t n) {
  const size_t at = t.size();
  if (!t.resize(at + n)) return false;
  // memcpy must not get a null pointer even for zero bytes, and an empty text may have no storage.
  if (n != 0) memcpy(t.data() + at, bytes, n);
  return true;
}

int twips_to_pixels(int64_t twips) {
  // The factor comes to one twentieth, so 360 twips give 18 pixels. Clamping happens in 64 bits,
  // before the value is narrowed to int.
  return int(std::clamp<int64_t>((twips * 4608 + 2340) / 92160, -kCoordinateLimit, kCoordinateLimit));
}

bool add_font(RTF_Context *c, const FontEntry &entry) {
  if (!c->fonts.push_back(entry)) return false;
  // A failed put leaves the map as it was, so it never names the entry taken back.
  if (!c->font_numbers.put(entry.number, c->fonts.size() - 1)) {
    c->fonts.pop_back();
    return false;
  }
  // Set only after both stores have accepted the entry, so it cannot name one that was taken back.
  if (entry.family == 0) c->newest_family0 = c->fonts.size() - 1;
  return true;
}

// The context owns each font returned, until clear_context. Runs keep the bare pointer, so a font
// that cannot be cached is freed and reported as null instead of being handed out without an
// owner. Bold is not part of the key: runs differing only in it share a font.
void *lookup_font(RTF_Context *c) {
  size_t entry = 0;
  const FontEntry *f = font_entry(c, &entry);
  if (f == nullptr) return nullptr;
  const int32_t size = c->chp.size != 0 ? c->chp.size : kDefaultHalfPoints;
  const int32_t style = (c->chp.italic ? RTF_FontItalic : 0) | (c->chp.underline ? RTF_FontUnderline : 0);
  const FontKey key{entry, size, style};
  if (const size_t *cached = c->cached_font_index.find(key)) return c->cached_fonts[*cached].font;
  void *font = c->engine.create_font(c->names.data() + f->name_at, f->family, size / 2, style);
  if (font == nullptr) return nullptr;
  if (!c->cached_fonts.push_back(CachedFont{entry, size, style, font})) {
    c->engine.free_font(font);
    return nullptr;
  }
  if (!c->cached_font_index.put(key, c->cached_fonts.size() - 1)) {
    c->cached_fonts.pop_back();
    c->engine.free_font(font);
    return nullptr;
  }
  return font;
}

SDL_Color lookup_colour(const RTF_Context *c) {
  const int32_t i = c->chp.foreground;
  // An index outside the colour table gives black.
  return i >= 0 && size_t(i) < c->colours.size() ? c->colours[size_t(i)] : SDL_Color{0, 0, 0, 0};
}

Result add_line(RTF_Context *c) {
  void *font = lookup_font(c);
  if (font == nullptr) return kNoFont;
  return c->lines.push_back(new_line(c, c->engine.line_spacing(font))) ? kOk : kTooDeep;
}

Result add_tab(RTF_Context *c) {
  if (c->lines.empty()) {
    const Result r = add_line(c);
    if (r != kOk) return r;
  }
  // Tabs are only counted here; the next add_text on this line moves the count into its run.
  ++c->lines.back().pending_tabs;
  return kOk;
}

Result add_text(RTF_Context *c, const char *text, size_t size) {
  void *font = lookup_font(c);
  if (font == nullptr) return kNoFont;
  if (c->lines.empty()) {
    const Result r = add_line(c);
    if (r != kOk) return r;
  }
  // Taken after add_line, because growing lines may move its elements.
  Line &line = c->lines.back();
  // Leaves room for length + 1 to fit in an int.
  const int length = int(std::min<size_t>(size, std::numeric_limits<int>::max() - 1));
  TextBlock run{font,
                lookup_colour(c),
                line.pending_tabs,
                c->run_text.size(),
                c->run_bytes.size(),
                0,
                c->engine.line_spacing(font)};
  // UTF-8 text has at most as many characters as bytes, so length + 1 offsets suffice before
  // measuring; the surplus is cut off below. "café" is 5 bytes and 4 characters: 6 entries are
  // reserved and 5 kept. One offsets_at serves both arrays, so they must grow and shrink together.
  if (!append(c->run_text, text, size_t(length)) || !append(c->run_text, "", 1) ||
      !c->run_bytes.resize(run.offsets_at + size_t(length) + 1) ||
      !c->run_pixels.resize(run.offsets_at + size_t(length) + 1))
    return kTooDeep;
  int *bytes = c->run_bytes.data() + run.offsets_at, *px = c->run_pixels.data() + run.offsets_at;
  std::fill(bytes, bytes + length + 1, 0);
  std::fill(px, px + length + 1, 0);
  run.count = std::clamp(c->engine.character_offsets(font, c->run_text.data() + run.text_at, bytes, px, length + 1), 0,
                         length);
  // The engine's offsets are kept in order and inside the text, whatever it wrote.
  bytes[0] = std::clamp(bytes[0], 0, length);
  // place turns a difference of byte offsets into a size_t, where a decreasing pair would become a
  // huge length.
  for (int i = 1; i <= run.count; ++i) {
    bytes[i] = std::clamp(bytes[i], bytes[i - 1], length);
    px[i] = std::max(px[i], px[i - 1]);
  }
  (void)c->run_bytes.resize(run.offsets_at + size_t(run.count) + 1);  // shrinking cannot fail
  (void)c->run_pixels.resize(run.offsets_at + size_t(run.count) + 1);
  if (!c->runs.push_back(run)) return kTooDeep;
  // Taken again with each run, so the paragraph settings in force at the last run decide for the
  // whole line.
  line.left_indent = c->pap.left_indent;
  line.right_indent = c->pap.right_indent;
  line.first_indent = c->pap.first_indent;
  line.alignment = c->pap.alignment;
  line.pending_tabs = 0;
  ++line.runs;
  return kOk;
}

void reflow(RTF_Context *c, int width) {
  // Adding text does not reset layout_width, so a new document must start from clear_context,
  // whose 0 makes the next nonzero width lay out again.
  if (width == c->layout_width) return;
  c->layout_width = width;
  free_pieces(c);
  int64_t height = 0;
  for (Line &line : c->lines) {
    if (line.runs != 0) {
      RowBuilder rows(c, line, width);
      for (size_t r = line.first_run; r < line.first_run + line.runs; ++r) rows.run(c->runs[r]);
      rows.end_row();
    } else {
      line.first_piece = c->pieces.size();
      line.pieces = 0;
    }
    height += line.height;
  }
  c->height = int(std::min<int64_t>(height, std::numeric_limits<int>::max()));
}

void render(RTF_Context *c, SDL_Surface *surface, const SDL_Rect &rect, int y_offset) {
  // Pieces exist for one width only: alternating between widths renders all text anew each time.
  reflow(c, rect.w);
  SDL_Rect saved;
  SDL_GetClipRect(surface, &saved);
  SDL_SetClipRect(surface, &rect);
  // Widened before negating, since the lowest int has no positive counterpart.
  int64_t y = -int64_t(y_offset);
  for (const Line &line : c->lines) {
    if (y >= rect.h) break;
    if (y + line.height > 0) {
      for (size_t i = line.first_piece; i < line.first_piece + line.pieces; ++i) {
        const Piece &p = c->pieces[i];
        const int64_t to_x = rect.x + int64_t(p.x), to_y = rect.y + y + p.y;
        // Beyond these limits the casts to Sint16 would wrap and draw the piece in the wrong
        // place.
        if (to_x < -kCoordinateLimit || to_x > kCoordinateLimit || to_y < -kCoordinateLimit || to_y > kCoordinateLimit)
          continue;
        // A fresh rectangle for each piece, because SDL writes the clipped result back into it.
        SDL_Rect to = {Sint16(to_x), Sint16(to_y), Uint16(p.surface->w), Uint16(p.surface->h)};
        SDL_UpperBlit(p.surface, nullptr, surface, &to);
      }
    }
    y += line.height;
  }
  SDL_SetClipRect(surface, &saved);
}

void clear_context(RTF_Context *c) {
  // Fonts go back through the engine that made them, so the engine is kept and must still work
  // here. The runs pointing at these fonts are dropped in the same call.
  for (const CachedFont &cached : c->cached_fonts) c->engine.free_font(cached.font);
  free_pieces(c);
  for (Text *t : {&c->text, &c->names, &c->title, &c->subject, &c->author, &c->run_text, &c->piece_text}) t->clear();
  c->cached_fonts.clear();
  c->cached_font_index.clear();
  c->fonts.clear();
  c->font_numbers.clear();
  c->newest_family0 = SIZE_MAX;
  c->colours.clear();
  c->saved.clear();
  c->lines.clear();
  c->runs.clear();
  c->run_bytes.clear();
  c->run_pixels.clear();
  c->pending_family = c->pending_red = c->pending_green = c->pending_blue = 0;
  c->depth = 0;
  c->destination = Destination::kBody;
  c->input = Input::kNormal;
  c->chp = {};
  c->pap = {};
  c->sep = {};
  c->dop = {};
  c->binary_count = 0;
  c->last_parameter = 0;
  c->skip_unknown = false;
  c->layout_width = c->height = 0;
}

}  // namespace richtext
