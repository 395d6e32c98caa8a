// The terminal stream: each line is assembled as it is written, the escape sequence of an attribute
// change put in when the first byte with the new attributes comes, so that a line costs no work per
// byte and none per run beyond its change. At its newline (or a flush) the line ends with the terminal
// back at its defaults and goes out with one write (or, for the styled stream, gathered with the next
// lines until a buffer's worth). Should the process exit while a line is going out, the exit handler
// resets the terminal.
#include <errno.h>
#include <signal.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <initializer_list>

#include "ostream_classes.h"
#include "terminfo.h"
#include "vernac.h"

static_assert(sizeof(term_attributes) == 4, "attributes are packed into 32 bits");

namespace {

constexpr size_t kInitialLine = 120;
// Room for the escape sequences of one attribute change: the built-in capabilities need at most 35 bytes.
constexpr size_t kMaxChange = 64;

const typeinfo_t *const term_ostream_superclasses[3] = {&term_ostream_typeinfo, &ostream_typeinfo, nullptr};

struct rgb {
  int r, g, b;
};
constexpr rgb kCommon8[8] = {{0, 0, 0},   {0, 0, 255},   {0, 255, 0},   {0, 255, 255},
                             {255, 0, 0}, {255, 0, 255}, {255, 255, 0}, {255, 255, 255}};
constexpr rgb kXterm8[8] = {{0, 0, 0},   {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                            {0, 0, 255}, {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};

// What the exit handler needs while a line with attributes goes out; out_fd is -1 otherwise.
int out_fd = -1;
const char *out_filename = nullptr;
const char *restore_colors = nullptr;
const char *restore_weight = nullptr;
const char *restore_posture = nullptr;
const char *restore_underline = nullptr;
bool registered = false;

// Where escape sequences go: the end of the buffer being assembled.
char *line_end = nullptr;

int out_char_unchecked(int c) {
  char byte = static_cast<char>(c);
  ssize_t ignored = write(out_fd, &byte, 1);
  (void)ignored;
  return 0;
}

void restore() {
  if (out_fd < 0) return;
  for (const char *s : {restore_colors, restore_weight, restore_posture, restore_underline})
    if (s != nullptr) tputs(s, 1, out_char_unchecked);
}

// The five fields as one word; the unused high bits never count.
uint32_t bits(term_attributes a) {
  uint32_t v;
  memcpy(&v, &a, sizeof v);
  return v & 0x1FFFFF;
}

term_attributes default_attributes() {
  term_attributes a{};
  a.color = COLOR_DEFAULT;
  a.bgcolor = COLOR_DEFAULT;
  a.weight = WEIGHT_DEFAULT;
  a.posture = POSTURE_DEFAULT;
  a.underline = UNDERLINE_DEFAULT;
  return a;
}

// A colour keeps its low 9 bits, read back sign-extended.
int low9(int color) {
  int v = color & 0x1FF;
  return v >= 0x100 ? v - 0x200 : v;
}

term_attributes simplify(term_ostream_t s, term_attributes a) {
  if ((a.color != COLOR_DEFAULT || a.bgcolor != COLOR_DEFAULT) && s->no_color_video > 0) {
    if (s->no_color_video & 2) a.underline = UNDERLINE_DEFAULT;
    if (s->no_color_video & 32) a.weight = WEIGHT_DEFAULT;
  }
  if (!s->supports_foreground) a.color = COLOR_DEFAULT;
  if (!s->supports_background) a.bgcolor = COLOR_DEFAULT;
  if (!s->supports_weight) a.weight = WEIGHT_DEFAULT;
  if (!s->supports_posture) a.posture = POSTURE_DEFAULT;
  if (!s->supports_underline) a.underline = UNDERLINE_DEFAULT;
  return a;
}

// The bytes tputs would send; sequences are a few bytes long, so a byte loop beats strlen and memcpy.
void put_str(const char *s) {
  if (s == nullptr) return;
  const char *text = *s >= '0' && *s <= '9' ? tputs_text(s) : s;
  char *out = line_end;
  while (*text != '\0') *out++ = *text++;
  line_end = out;
}

// The colour sequence; both models send the same bytes for the same screen colour.
void put_color(term_ostream_t s, int color, bool background) {
  if (color < 0 || color > 7) abort();
  if (s->colormodel == cm_xterm8) {
    const char seq[5] = {'\033', '[', background ? '4' : '3', static_cast<char>('0' + color), 'm'};
    memcpy(line_end, seq, sizeof seq);
    line_end += sizeof seq;
    return;
  }
  int swapped = (color & 2) | (color >> 2 & 1) | (color & 1) << 2;
  put_str(tparm(background ? s->set_a_background : s->set_a_foreground, swapped));
}

// The shortest sequence that takes the terminal from old's attributes to new_attr's.
void attr_change(term_ostream_t s, term_attributes old, term_attributes new_attr) {
  bool cleared = false;
  if ((old.color != COLOR_DEFAULT && new_attr.color == COLOR_DEFAULT) ||
      (old.bgcolor != COLOR_DEFAULT && new_attr.bgcolor == COLOR_DEFAULT)) {
    put_str(s->orig_pair);
    old.color = COLOR_DEFAULT;
    old.bgcolor = COLOR_DEFAULT;
  }
  if (old.posture && !new_attr.posture && s->exit_italics_mode != nullptr) {
    put_str(s->exit_italics_mode);
    old.posture = POSTURE_DEFAULT;
    cleared = true;
  }
  if (old.underline && !new_attr.underline && s->exit_underline_mode != nullptr) {
    put_str(s->exit_underline_mode);
    old.underline = UNDERLINE_DEFAULT;
    cleared = true;
  }
  if ((old.weight && !new_attr.weight) || (old.posture && !new_attr.posture) ||
      (old.underline && !new_attr.underline)) {
    put_str(s->exit_attribute_mode);
    old.weight = WEIGHT_DEFAULT;
    if (s->exit_italics_mode == nullptr) old.posture = POSTURE_DEFAULT;
    if (s->exit_underline_mode == nullptr) old.underline = UNDERLINE_DEFAULT;
    cleared = true;
  }
  if (new_attr.color != old.color || (cleared && new_attr.color != COLOR_DEFAULT)) put_color(s, new_attr.color, false);
  if (new_attr.bgcolor != old.bgcolor || (cleared && new_attr.bgcolor != COLOR_DEFAULT))
    put_color(s, new_attr.bgcolor, true);
  if (new_attr.weight != old.weight || (cleared && new_attr.weight)) put_str(s->enter_bold_mode);
  if (new_attr.posture != old.posture || (cleared && new_attr.posture)) put_str(s->enter_italics_mode);
  if (new_attr.underline != old.underline || (cleared && new_attr.underline)) put_str(s->enter_underline_mode);
}

}  // namespace

// A line changes among a few attribute sets, and a change always makes the same bytes on one stream:
// recent changes are kept, keyed by both sets, in pairs of entries chosen by a hash of the key, the more
// recent of a pair first.
constexpr unsigned kChangeSetBits = 5;
constexpr uint64_t kNoKey = ~uint64_t{0};  // keys are two 21-bit words
struct term_change_cache {
  struct entry {
    uint64_t key;
    uint8_t length;
    char bytes[kMaxChange];
  } sets[1u << kChangeSetBits][2];
  bool escaped;  // whether buffer holds an escape sequence
};

namespace {

// A change not kept yet: made by attr_change at the end of the buffer, and kept first in its pair.
[[gnu::noinline]] void put_new_change(term_ostream_t s, term_attributes old, term_attributes new_attr,
                                      term_change_cache::entry *pair, uint64_t key) {
  line_end = s->buffer + s->buflen;
  attr_change(s, old, new_attr);
  pair[1] = pair[0];
  pair[0].key = key;
  pair[0].length = static_cast<uint8_t>(line_end - (s->buffer + s->buflen));
  memcpy(pair[0].bytes, s->buffer + s->buflen, pair[0].length);
  s->buflen += pair[0].length;
}

uint64_t change_key(uint32_t old_bits, uint32_t new_bits) { return uint64_t{old_bits} << 32 | new_bits; }

term_change_cache::entry *change_pair(term_change_cache *c, uint64_t key) {
  return c->sets[((key ^ key >> 32) * 0x9E3779B97F4A7C15u) >> (64 - kChangeSetBits)];
}

// The kept change under key, or null.
inline const term_change_cache::entry *kept_change(term_change_cache::entry *pair, uint64_t key) {
  return pair[0].key == key ? &pair[0] : pair[1].key == key ? &pair[1] : nullptr;
}

// attr_change through the cache, at the end of the buffer, which has kMaxChange bytes of room for it,
// so that a kept change is copied whole.
inline void put_change(term_ostream_t s, term_attributes old, term_attributes new_attr) {
  const uint64_t key = change_key(bits(old), bits(new_attr));
  s->changes->escaped = true;
  term_change_cache::entry *pair = change_pair(s->changes, key);
  const term_change_cache::entry *e = kept_change(pair, key);
  if (e == nullptr) return put_new_change(s, old, new_attr, pair, key);
  memcpy(s->buffer + s->buflen, e->bytes, kMaxChange);
  s->buflen += e->length;
}

void write_error(const char *filename) { toolbase_error(1, errno, vernac_gettext("error writing to %s"), filename); }

// Room kept behind the text of a write: its change before it, the change back to the defaults and a newline.
constexpr size_t kLineRoom = 2 * kMaxChange + 1;

[[gnu::noinline]] void grow(term_ostream_t s, size_t n) {
  if (n > SIZE_MAX - s->buflen - kLineRoom)
    toolbase_error(1, 0, vernac_gettext("%s: too much output, buffer size overflow"), "term_ostream");
  size_t grown = s->allocated <= SIZE_MAX / 2 ? 2 * s->allocated : SIZE_MAX;
  if (grown < s->buflen + n + kLineRoom) grown = s->buflen + n + kLineRoom;
  s->buffer = static_cast<char *>(xrealloc(s->buffer, grown));
  s->allocated = grown;
}

// Makes room for n bytes of text and what may come around them.
inline void reserve(term_ostream_t s, size_t n) {
  size_t room = s->allocated - s->buflen;
  if (room < kLineRoom || n > room - kLineRoom) grow(s, n);
}

// Writes the buffer, which ends with the terminal at its defaults; while escape sequences go out, a fatal
// signal waits until they are out, and the exit handler resets the terminal should the process end.
void write_out(term_ostream_t s) {
  size_t len = s->buflen;
  s->buflen = 0;
  s->held = 0;
  if (!s->changes->escaped) {
    if (full_write(s->fd, s->buffer, len) < len) write_error(s->filename);
    return;
  }
  s->changes->escaped = false;
  block_fatal_signals();
  restore_colors = s->supports_foreground || s->supports_background ? s->orig_pair : nullptr;
  restore_weight = s->supports_weight ? s->exit_attribute_mode : nullptr;
  restore_posture = s->supports_posture
                        ? (s->exit_italics_mode != nullptr ? s->exit_italics_mode : s->exit_attribute_mode)
                        : nullptr;
  restore_underline = s->supports_underline
                          ? (s->exit_underline_mode != nullptr ? s->exit_underline_mode : s->exit_attribute_mode)
                          : nullptr;
  out_fd = s->fd;
  out_filename = s->filename;
  if (full_write(s->fd, s->buffer, len) < len) write_error(out_filename);
  out_fd = -1;
  out_filename = nullptr;
  unblock_fatal_signals();
}

// Ends the pending line: back to the defaults, then the newline when one ends it. The buffer goes out,
// unless with hold_lines a finished line stays held until a buffer's worth has gathered.
void end_line(term_ostream_t s, bool newline) {
  reserve(s, 0);
  term_attributes *last = s->attrbuffer;
  term_attributes plain = default_attributes();
  if (bits(*last) != bits(plain)) {
    put_change(s, *last, plain);
    *last = plain;
  }
  if (newline) s->buffer[s->buflen++] = '\n';
  if (s->buflen == 0) return;
  if (s->hold_lines && newline && s->buflen < kStreamBufferSize) {
    s->held = s->buflen;
    return;
  }
  write_out(s);
}

term_ostream_t T(ostream_t s) { return reinterpret_cast<term_ostream_t>(s); }

// Text of the pending line, after the change to its attributes when they differ from the last run's.
inline void put_text(term_ostream_t s, const char *text, size_t n) {
  reserve(s, n);
  term_attributes *last = s->attrbuffer;
  if (bits(*last) != bits(s->simp_attr)) {
    put_change(s, *last, s->simp_attr);
    *last = s->simp_attr;
  }
  memcpy(s->buffer + s->buflen, text, n);
  s->buflen += n;
}

// Whether a word of text holds a newline: a byte that is zero after the xor.
inline bool has_newline(uint64_t w) {
  constexpr uint64_t kOnes = 0x0101010101010101u;
  uint64_t v = w ^ kOnes * '\n';
  return ((v - kOnes) & ~v & kOnes << 7) != 0;
}

// Text from the first newline on, the lines it ends and what follows the last.
[[gnu::noinline]] void put_lines(term_ostream_t s, const char *bytes, size_t len, const char *nl) {
  while (nl != nullptr) {
    size_t n = static_cast<size_t>(nl - bytes);
    if (n > 0) put_text(s, bytes, n);
    end_line(s, true);
    bytes += n + 1;
    len -= n + 1;
    nl = len > 0 ? static_cast<const char *>(memchr(bytes, '\n', len)) : nullptr;
  }
  if (len > 0) put_text(s, bytes, len);
}

// Styled text comes a few words at a time. The usual piece, 8 to 16 bytes without a newline with room
// for them and their change kept, is scanned and copied as two words; false leaves any other untouched.
inline bool put_short_text(term_ostream_t s, const char *bytes, size_t len) {
  if (len < 8 || len > 16) return false;
  uint64_t head, tail;
  memcpy(&head, bytes, 8);
  memcpy(&tail, bytes + len - 8, 8);
  if (has_newline(head) || has_newline(tail)) return false;
  size_t room = s->allocated - s->buflen;
  if (room < kLineRoom || len > room - kLineRoom) return false;
  char *to = s->buffer + s->buflen;
  uint32_t last = bits(*s->attrbuffer), now = bits(s->simp_attr);
  if (last != now) {
    const uint64_t key = change_key(last, now);
    const term_change_cache::entry *e = kept_change(change_pair(s->changes, key), key);
    if (e == nullptr) return false;
    memcpy(to, e->bytes, kMaxChange);
    to += e->length;
    *s->attrbuffer = s->simp_attr;
    s->changes->escaped = true;
  }
  memcpy(to, &head, 8);
  memcpy(to + len - 8, &tail, 8);
  s->buflen = static_cast<size_t>(to - s->buffer) + len;
  return true;
}

// put_short_text, also for such a piece with the newline that ends a line after it.
inline bool put_short_piece(term_ostream_t s, const char *bytes, size_t len) {
  if (len == 0 || bytes[len - 1] != '\n') return put_short_text(s, bytes, len);
  if (!put_short_text(s, bytes, len - 1)) return false;
  end_line(s, true);
  return true;
}

[[gnu::noinline]] void write_text(term_ostream_t s, const char *bytes, size_t len) {
  if (len == 0) return;
  auto *nl = static_cast<const char *>(memchr(bytes, '\n', len));
  if (nl != nullptr) return put_lines(s, bytes, len, nl);
  put_text(s, bytes, len);
}

void term_ostream__write_mem(ostream_t stream, const void *data, size_t len) {
  auto *bytes = static_cast<const char *>(data);
  if (!put_short_piece(T(stream), bytes, len)) write_text(T(stream), bytes, len);
}

void term_ostream__flush(ostream_t stream) { end_line(T(stream), false); }

void term_ostream__free(ostream_t stream) {
  term_ostream_t s = T(stream);
  ostream_flush(stream);
  free(s->filename);
  for (char *cap : {s->set_a_foreground, s->set_foreground, s->set_a_background, s->set_background, s->orig_pair,
                    s->enter_bold_mode, s->enter_italics_mode, s->exit_italics_mode, s->enter_underline_mode,
                    s->exit_underline_mode, s->exit_attribute_mode})
    free(cap);
  free(s->buffer);
  free(s->attrbuffer);
  free(s->changes);
  free(s);
}

bool xterm_like(const char *term) {
  size_t len = strlen(term);
  return (len >= 5 && strncmp(term, "xterm", 5) == 0) || strcmp(term, "rxvt") == 0 ||
         (len >= 7 && strncmp(term, "konsole", 7) == 0);
}

// HSV with hue in [0, 6), saturation and brightness in [0, 1].
struct hsv {
  float h, s, v;
};

hsv rgb_to_hsv(rgb c) {
  float r = static_cast<float>(c.r), g = static_cast<float>(c.g), b = static_cast<float>(c.b);
  if (c.r == c.g && c.g == c.b) return {0.0f, 0.0f, r / 255.0f};
  float mx = r > g ? (r > b ? r : b) : (g > b ? g : b);
  float mn = r < g ? (r < b ? r : b) : (g < b ? g : b);
  hsv out;
  out.v = mx / 255.0f;
  out.s = 1.0f - mn / mx;
  if (r > g) {
    if (r >= b) out.h = g >= b ? (g - b) / (r - b) : 6.0f - (b - g) / (r - g);
    else out.h = 4.0f + (r - g) / (b - g);
  } else if (g < b) {
    out.h = 4.0f - (g - r) / (b - r);
  } else if (r > b) {
    out.h = 2.0f - (r - b) / (g - b);
  } else {
    out.h = 2.0f + (b - r) / (g - r);
  }
  return out;
}

int nearest_color(rgb c, const rgb *table, int size) {
  hsv a = rgb_to_hsv(c);
  float best = 1000000.0f;
  int result = 0;
  for (int i = 0; i < size; i++) {
    hsv b = rgb_to_hsv(table[i]);
    if (!(b.s > 0.5f * a.s)) continue;
    float dh = a.h > b.h ? a.h - b.h : b.h - a.h;
    if (dh >= 3.0f) dh = 6.0f - dh;
    float sat = a.s < b.s ? a.s : b.s;
    float d = dh * dh * sat + 0.2f * (a.s - b.s) * (a.s - b.s) + 0.8f * (a.v - b.v) * (a.v - b.v);
    if (d < best) {
      best = d;
      result = i;
    }
  }
  return result;
}

}  // namespace

void term_ostream_write_as(term_ostream_t s, const term_shown_attributes &a, const char *bytes, size_t len) {
  // Styled output sets the same attributes again before every piece of text.
  if (memcmp(&a.set, &s->curr_attr, sizeof a.set) != 0) {
    s->curr_attr = a.set;
    s->simp_attr = a.shown;
  }
  if (!put_short_piece(s, bytes, len)) write_text(s, bytes, len);
}

extern "C" {

const typeinfo_t term_ostream_typeinfo = {"term_ostream"};

const term_ostream_implementation term_ostream_vtable = {term_ostream_superclasses,
                                                         3,
                                                         sizeof(term_ostream_representation),
                                                         term_ostream__write_mem,
                                                         term_ostream__flush,
                                                         term_ostream__free,
                                                         term_ostream__rgb_to_color,
                                                         term_ostream__get_color,
                                                         term_ostream__set_color,
                                                         term_ostream__get_bgcolor,
                                                         term_ostream__set_bgcolor,
                                                         term_ostream__get_weight,
                                                         term_ostream__set_weight,
                                                         term_ostream__get_posture,
                                                         term_ostream__set_posture,
                                                         term_ostream__get_underline,
                                                         term_ostream__set_underline};

TOOLBASE_EXPORT term_color_t term_ostream__rgb_to_color(term_ostream_t s, int red, int green, int blue) {
  if (s->colormodel == cm_monochrome) return COLOR_DEFAULT;
  rgb c = {red, green, blue};
  if (rgb_to_hsv(c).s < 0.065f) {
    float luminance = (0.299f * static_cast<float>(red) + 0.587f * static_cast<float>(green) +
                       0.114f * static_cast<float>(blue)) /
                      255.0f;
    return luminance < 0.5f ? 0 : 7;
  }
  return nearest_color(c, s->colormodel == cm_xterm8 ? kXterm8 : kCommon8, 8);
}

TOOLBASE_EXPORT term_color_t term_ostream__get_color(term_ostream_t s) { return s->curr_attr.color; }
TOOLBASE_EXPORT void term_ostream__set_color(term_ostream_t s, term_color_t color) {
  s->curr_attr.color = low9(color);
  s->simp_attr = simplify(s, s->curr_attr);
}
TOOLBASE_EXPORT term_color_t term_ostream__get_bgcolor(term_ostream_t s) { return s->curr_attr.bgcolor; }
TOOLBASE_EXPORT void term_ostream__set_bgcolor(term_ostream_t s, term_color_t color) {
  s->curr_attr.bgcolor = low9(color);
  s->simp_attr = simplify(s, s->curr_attr);
}
TOOLBASE_EXPORT term_weight_t term_ostream__get_weight(term_ostream_t s) {
  return static_cast<term_weight_t>(s->curr_attr.weight);
}
TOOLBASE_EXPORT void term_ostream__set_weight(term_ostream_t s, term_weight_t weight) {
  s->curr_attr.weight = weight & 1;
  s->simp_attr = simplify(s, s->curr_attr);
}
TOOLBASE_EXPORT term_posture_t term_ostream__get_posture(term_ostream_t s) {
  return static_cast<term_posture_t>(s->curr_attr.posture);
}
TOOLBASE_EXPORT void term_ostream__set_posture(term_ostream_t s, term_posture_t posture) {
  s->curr_attr.posture = posture & 1;
  s->simp_attr = simplify(s, s->curr_attr);
}
TOOLBASE_EXPORT term_underline_t term_ostream__get_underline(term_ostream_t s) {
  return static_cast<term_underline_t>(s->curr_attr.underline);
}
TOOLBASE_EXPORT void term_ostream__set_underline(term_ostream_t s, term_underline_t underline) {
  s->curr_attr.underline = underline & 1;
  s->simp_attr = simplify(s, s->curr_attr);
}

}  // extern "C"

term_shown_attributes term_ostream_attributes_of(term_ostream_t s, const class_attributes &a) {
  term_attributes attr{};
  attr.color = low9(a.color);
  attr.bgcolor = low9(a.bgcolor);
  attr.weight = static_cast<unsigned>(a.weight) & 1;
  attr.posture = static_cast<unsigned>(a.posture) & 1;
  attr.underline = static_cast<unsigned>(a.underline) & 1;
  return {attr, simplify(s, attr)};
}

extern "C" {

TOOLBASE_EXPORT term_ostream_t term_ostream_create(int fd, const char *filename) {
  auto s = static_cast<term_ostream_t>(xzalloc(sizeof(term_ostream_representation)));
  s->vtable = &term_ostream_vtable;
  s->fd = fd;
  s->filename = xstrdup(filename);
  s->max_colors = -1;
  s->no_color_video = -1;
  const char *term = getenv("TERM");
  if (term != nullptr && *term != '\0') {
    s->max_colors = 8;
    s->no_color_video = 3;
    s->set_a_foreground = xstrdup("\033[3%p1%dm");
    s->set_a_background = xstrdup("\033[4%p1%dm");
    s->orig_pair = xstrdup("\033[39;49m");
    s->enter_bold_mode = xstrdup("\033[1m");
    s->enter_underline_mode = xstrdup("\033[4m");
    s->exit_underline_mode = xstrdup("\033[m");
    s->exit_attribute_mode = xstrdup("\033[0;10m");
  }
  s->supports_foreground = s->max_colors >= 8 && (s->set_a_foreground != nullptr || s->set_foreground != nullptr) &&
                           s->orig_pair != nullptr;
  s->supports_background = s->max_colors >= 8 && (s->set_a_background != nullptr || s->set_background != nullptr) &&
                           s->orig_pair != nullptr;
  s->supports_weight = s->enter_bold_mode != nullptr && s->exit_attribute_mode != nullptr;
  s->supports_posture = s->enter_italics_mode != nullptr &&
                        (s->exit_italics_mode != nullptr || s->exit_attribute_mode != nullptr);
  s->supports_underline = s->enter_underline_mode != nullptr &&
                          (s->exit_underline_mode != nullptr || s->exit_attribute_mode != nullptr);
  if (!s->supports_foreground && !s->supports_background) s->colormodel = cm_monochrome;
  else s->colormodel = xterm_like(term) ? cm_xterm8 : cm_common8;
  s->allocated = kInitialLine;
  s->buffer = static_cast<char *>(xmalloc(kInitialLine));
  s->attrbuffer = static_cast<term_attributes *>(xmalloc(sizeof(term_attributes)));
  *s->attrbuffer = default_attributes();
  s->curr_attr = default_attributes();
  s->simp_attr = simplify(s, s->curr_attr);
  s->changes = static_cast<term_change_cache *>(xzalloc(sizeof(term_change_cache)));
  for (auto &pair : s->changes->sets)
    for (auto &e : pair) e.key = kNoKey;
  if (!registered) {
    atexit(restore);
    registered = true;
  }
  return s;
}

}  // extern "C"
