// The RTF reader: a state machine over the bytes of the stream. Control words are looked up in the keyword
// table; "{" saves the formatting state and "}" restores it; body text goes to the document model whenever
// a group or control word interrupts it.
#include <string.h>

#include <algorithm>
#include <array>
#include <limits>
#include <string_view>

#include "context.h"

namespace richtext {
namespace {

// A "{" met at depth 1000 fails with kTooDeep, which bounds the stack of saved states that push()
// builds.
constexpr int kMaxDepth = 1000;
constexpr size_t kMaxKeyword = 31;  // letters kept of a control word; more make it match nothing
constexpr size_t kMaxParameter = 27;  // characters of a parameter; more saturate it

enum class Kind : uint8_t { kCharacter, kDestination, kProperty, kSpecial };
// These travel in Keyword::value as an int32_t and are cast back in apply(), as the destinations
// are.
enum class Special : uint8_t { kBinary, kHex, kSkipUnknown };
// Each value has its own case in apply_property(); a new property needs an entry here, a case
// there and a row in the keyword table.
enum class Prop : uint8_t {
  kFamily,
  kRed,
  kGreen,
  kBlue,
  kFont,
  kSize,
  kBackground,
  kForeground,
  kBold,
  kItalic,
  kUnderline,
  kLeftIndent,
  kRightIndent,
  kFirstIndent,
  kAlignment,
  kColumns,
  kBreakKind,
  kPageNumberX,
  kPageNumberY,
  kPageNumberFormat,
  kPageWidth,
  kPageHeight,
  kMarginLeft,
  kMarginRight,
  kMarginTop,
  kMarginBottom,
  kFirstPage,
  kFacing,
  kLandscape,
  kResetParagraph,
  kResetCharacter,
  kResetSection
};

// One row of the keyword table. The kind decides how apply() reads the value, and prop is read
// only when the kind is kProperty, so the other builders leave it empty.
struct Keyword {
  std::string_view name;
  int32_t value;  // the default, or the character, destination or special it stands for
  bool always_default;  // a parameter given is ignored
  Kind kind;
  Prop prop;
};

constexpr Keyword character(std::string_view name, char c) { return {name, c, false, Kind::kCharacter, {}}; }
constexpr Keyword destination(std::string_view name, Destination d) {
  return {name, int32_t(d), false, Kind::kDestination, {}};
}
// Everything in the group after such a word is dropped until its "}", nested groups included.
constexpr Keyword skipped(std::string_view name) { return destination(name, Destination::kSkip); }
constexpr Keyword property(std::string_view name, Prop p, int32_t value, bool always = false) {
  return {name, value, always, Kind::kProperty, p};
}
constexpr Keyword special(std::string_view name, Special s) { return {name, int32_t(s), false, Kind::kSpecial, {}}; }

// Rows may stand in any order, since sorted_keywords() sorts a copy and takes its size from here.
// Names must be unique: the search returns a single row, and the sort does not keep the order of
// equal names. Matching is case-sensitive.
constexpr Keyword kKeywords[] = {
    character("line", '\n'),
    character("par", '\n'),
    character("\r", '\n'),
    character("\n", '\n'),
    character("tab", '\t'),
    character("ldblquote", '"'),
    character("rdblquote", '"'),
    character("{", '{'),
    character("}", '}'),
    character("\\", '\\'),
    destination("fonttbl", Destination::kFontTable),
    destination("colortbl", Destination::kColourTable),
    destination("info", Destination::kInfo),
    destination("title", Destination::kTitle),
    destination("subject", Destination::kSubject),
    destination("author", Destination::kAuthor),
    skipped("bkmkend"),
    skipped("bkmkstart"),
    skipped("buptim"),
    skipped("comment"),
    skipped("creatim"),
    skipped("doccomm"),
    skipped("footer"),
    skipped("footerf"),
    skipped("footerl"),
    skipped("footerr"),
    skipped("footnote"),
    skipped("ftncn"),
    skipped("ftnsep"),
    skipped("ftnsepc"),
    skipped("header"),
    skipped("headerf"),
    skipped("headerl"),
    skipped("headerr"),
    skipped("keywords"),
    skipped("operator"),
    skipped("pict"),
    skipped("printim"),
    skipped("private1"),
    skipped("revtim"),
    skipped("rxe"),
    skipped("stylesheet"),
    skipped("tc"),
    skipped("txe"),
    skipped("xe"),
    special("bin", Special::kBinary),
    special("'", Special::kHex),
    special("*", Special::kSkipUnknown),
    property("fnil", Prop::kFamily, 0, true),
    property("froman", Prop::kFamily, 1, true),
    property("fswiss", Prop::kFamily, 2, true),
    property("fmodern", Prop::kFamily, 3, true),
    property("fscript", Prop::kFamily, 4, true),
    property("fdecor", Prop::kFamily, 5, true),
    property("ftech", Prop::kFamily, 6, true),
    property("fbidi", Prop::kFamily, 7, true),
    property("red", Prop::kRed, 0),
    property("green", Prop::kGreen, 0),
    property("blue", Prop::kBlue, 0),
    property("f", Prop::kFont, 0),
    property("fs", Prop::kSize, 24),
    property("cb", Prop::kBackground, 1),
    property("cf", Prop::kForeground, 1),
    property("b", Prop::kBold, 1),
    property("i", Prop::kItalic, 1),
    property("ul", Prop::kUnderline, 1),
    property("ulnone", Prop::kUnderline, 0, true),
    property("li", Prop::kLeftIndent, 0),
    property("ri", Prop::kRightIndent, 0),
    property("fi", Prop::kFirstIndent, 0),
    property("ql", Prop::kAlignment, kLeft, true),
    property("qr", Prop::kAlignment, kRight, true),
    property("qc", Prop::kAlignment, kCentre, true),
    property("qj", Prop::kAlignment, kJustified, true),
    property("cols", Prop::kColumns, 1),
    property("sbknone", Prop::kBreakKind, 0, true),
    property("sbkcol", Prop::kBreakKind, 1, true),
    property("sbkeven", Prop::kBreakKind, 2, true),
    property("sbkodd", Prop::kBreakKind, 3, true),
    property("sbkpage", Prop::kBreakKind, 4, true),
    property("pgnx", Prop::kPageNumberX, 0),
    property("pgny", Prop::kPageNumberY, 0),
    property("pgndec", Prop::kPageNumberFormat, 0, true),
    property("pgnucrm", Prop::kPageNumberFormat, 1, true),
    property("pgnlcrm", Prop::kPageNumberFormat, 2, true),
    property("pgnucltr", Prop::kPageNumberFormat, 3, true),
    property("pgnlcltr", Prop::kPageNumberFormat, 4, true),
    property("paperw", Prop::kPageWidth, 12240),
    property("paperh", Prop::kPageHeight, 15480),
    property("margl", Prop::kMarginLeft, 1800),
    property("margr", Prop::kMarginRight, 1800),
    property("margt", Prop::kMarginTop, 1440),
    property("margb", Prop::kMarginBottom, 1440),
    property("pgnstart", Prop::kFirstPage, 1, true),
    property("facingp", Prop::kFacing, 1, true),
    property("landscape", Prop::kLandscape, 1, true),
    property("pard", Prop::kResetParagraph, 0, true),
    property("plain", Prop::kResetCharacter, 0, true),
    property("sectd", Prop::kResetSection, 0, true),
};

// The table sorted by name, for a binary search per control word.
const std::array<Keyword, std::size(kKeywords)> &sorted_keywords() {
  // A function-local static is built once, on the first call, and C++ makes that first call safe
  // between threads. The rows can be copied freely because their names point at string literals.
  static const auto sorted = [] {
    std::array<Keyword, std::size(kKeywords)> a;
    std::copy(std::begin(kKeywords), std::end(kKeywords), a.begin());
    std::sort(a.begin(), a.end(), [](const Keyword &x, const Keyword &y) { return x.name < y.name; });
    return a;
  }();
  return sorted;
}

// Returns the row of exactly this name, or null. The pointer goes into the static table, so it
// stays valid for the whole run.
const Keyword *find_keyword(std::string_view name) {
  const auto &table = sorted_keywords();
  const auto it = std::lower_bound(table.begin(), table.end(), name,
                                   [](const Keyword &k, std::string_view n) { return k.name < n; });
  // lower_bound gives the first name not less than the one sought, which may be a different word:
  // "foo" lands on "footer". Hence the comparison as well as the test for the end.
  return it != table.end() && it->name == name ? &*it : nullptr;
}

// The value of a hex digit, or -1 for any other byte, which read() turns into kBadHex.
int hex_value(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Works on fixed ASCII ranges whatever the locale; the -1 that get() returns at the end is no
// letter.
bool is_letter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Appends a byte value as UTF-8: values are code points, but for 147 and 148, the quotes of Windows' code page.
bool append_utf8(Text &out, unsigned v) {
  if (v == 147 || v == 148) v = '"';
  // The two-byte form, used from 0x80 on. For 0xE9 (233), 233 >> 6 is 3, giving 0xC3, and the low
  // six bits 0x29 give 0xA9. Two bytes reach up to 0x7FF, enough for the byte values passed in.
  const char bytes[2] = {char(0xC0 | v >> 6), char(0x80 | (v & 0x3F))};
  const char ascii = char(v);
  return v < 0x80 ? append(out, &ascii, 1) : append(out, bytes, 2);
}

// Turns the stream into calls on the context. run() drives read(), which sorts bytes into groups,
// control words and characters. What a group must save and restore lives in the context, where
// push() and pop_state() reach it; the reader itself keeps only the state of the bytes: buffer,
// pushed-back byte and half-read hex escape.
class Reader {
 public:
  // Both pointers are borrowed: the reader neither frees the context nor closes the stream.
  Reader(RTF_Context *c, SDL_RWops *stream) : c_(c), stream_(stream) {}
  Result run();

 private:
  Result read();
  int get();  // a byte, or -1 at the end of the stream
  // There is room for one byte only, so get() must have taken the previous one before the next is
  // put back.
  void unget(int b) { pushed_ = b; }
  Result keyword();
  Result apply(const Keyword *k, bool has_parameter, int32_t parameter);
  Result change_destination(Destination d);
  Result apply_property(Prop p, int32_t value);
  Result character(int b);
  Result push();
  Result pop();
  Result flush();

  RTF_Context *c_;
  SDL_RWops *stream_;
  // -1 means that no byte is waiting.
  int pushed_ = -1;
  uint8_t buffer_[4096];
  // The unread bytes are those from head_ up to, but not including, tail_; when the two are equal,
  // the next get() refills the buffer.
  size_t head_ = 0, tail_ = 0;
  // Kept here because the two digits of a hex escape arrive in separate rounds of read()'s loop.
  int hex_ = 0, hex_digits_ = 0;
};

int Reader::get() {
  if (pushed_ >= 0) {
    const int b = pushed_;
    pushed_ = -1;
    return b;
  }
  if (head_ == tail_) {
    const int got = SDL_RWread(stream_, buffer_, 1, sizeof buffer_);
    // A read that yields nothing counts as the end of the stream. head_ and tail_ are left equal,
    // so a later call asks the stream again.
    if (got <= 0) return -1;
    head_ = 0;
    tail_ = size_t(got);
  }
  // The buffer is unsigned, so bytes from 0x80 up come back as 128 to 255 and cannot be mistaken
  // for the -1 of the end.
  return buffer_[head_++];
}

// What was read before an error stays in the document, the body text gathered last included.
Result Reader::run() {
  Result r = read();
  // After kOk the text has already been flushed at the end of the stream. The result of this flush
  // is dropped so that the caller gets the error that stopped the reading.
  if (r != kOk && r != kNoFont) flush();
  return r;
}

// Bytes that stand for themselves in every destination: printable ASCII but for the reader's own.
bool plain(uint8_t b) { return b >= 0x20 && b < 0x80 && b != '\\' && b != '{' && b != '}' && b != ';'; }

Result Reader::read() {
  for (;;) {
    // Plain text goes on in one piece: most of a document is such spans.
    if (c_->input == Input::kNormal && pushed_ < 0 && head_ < tail_ && plain(buffer_[head_])) {
      // The span may stop at the end of the buffer in the middle of a word; the rest is simply
      // appended after the refill. A pushed-back byte precedes the buffer in the stream, so the
      // span must wait until it is consumed.
      const size_t start = head_;
      while (head_ < tail_ && plain(buffer_[head_])) ++head_;
      const Destination d = c_->destination;
      // These are the destinations in which character() gathers text as well, and the two lists
      // must agree. In the others the span is passed over. Printable ASCII is its own UTF-8, so
      // the bytes can go in unconverted.
      if ((d == Destination::kBody || d == Destination::kFontTable || d == Destination::kTitle ||
           d == Destination::kSubject || d == Destination::kAuthor) &&
          !append(c_->text, reinterpret_cast<const char *>(buffer_ + start), head_ - start))
        return kTooDeep;
      continue;
    }
    const int b = get();
    // Running out of bytes is a success only with every group closed; then the last run of body
    // text still has to be handed over.
    if (b < 0) return c_->depth > 0 ? kOpenGroupAtEnd : flush();
    Result r = kOk;
    // This test must come before those for braces, backslash and line ends, which are plain data
    // inside \bin.
    if (c_->input == Input::kBinary) {
      r = character(b);
    } else if (b == '\r' || b == '\n') {
      // Line ends in the file itself are no text; a new line in the document comes from words such
      // as \par.
      continue;
    } else if (b == '{') {
      // The text gathered so far belongs to the formatting outside the new group, so it goes out
      // before anything inside can change it.
      if ((r = flush()) == kOk) r = push();
    } else if (b == '}') {
      // The flush must precede pop(): in "{\i a}b" the "a" has to be added while italic is still
      // set.
      if ((r = flush()) == kOk) r = pop();
    } else if (b == '\\') {
      r = keyword();
    } else if (c_->input == Input::kNormal) {
      r = character(b);
    } else {
      const int v = hex_value(b);
      if (v < 0) return kBadHex;
      // The first digit ends up in the high half: for "e9", 14 and then 14 << 4 | 9 = 233.
      hex_ = hex_ << 4 | v;
      if (++hex_digits_ == 2) {
        c_->input = Input::kNormal;
        r = character(hex_);
        hex_ = hex_digits_ = 0;
      }
    }
    if (r != kOk) return r;
  }
}

// Reads what follows a backslash: either one non-letter, or a run of letters with an optional
// signed number and one optional space.
Result Reader::keyword() {
  int b = get();
  if (b < 0) return kEndInKeyword;
  char word[kMaxKeyword + 1];
  size_t length = 0;
  if (!is_letter(b)) {
    word[length++] = char(b);
    const Keyword *k = find_keyword(std::string_view(word, length));
    // A symbol such as "\{" has no parameter and swallows no space, so a space after it remains
    // text.
    return apply(k, false, 0);
  }
  // Letters beyond the buffer are read on and make the word match nothing.
  bool overlong = false;
  while (is_letter(b)) {
    if (length < kMaxKeyword) word[length++] = char(b);
    else overlong = true;
    if ((b = get()) < 0) return kEndInKeyword;
  }
  bool has_parameter = false, negative = false;
  int64_t parameter = 0;
  size_t characters = 0;
  if (b == '-') {
    negative = true;
    if ((b = get()) < 0) return kEndInKeyword;
  }
  while (b >= '0' && b <= '9') {
    // The value saturates: digits past the parameter's room only keep it at its limit.
    has_parameter = true;
    // The cap at 2^31 keeps the next multiplication by ten far inside 64 bits, however many digits
    // follow.
    if (++characters <= kMaxParameter) parameter = std::min<int64_t>(parameter * 10 + (b - '0'), int64_t(1) << 31);
    else parameter = int64_t(1) << 31;
    if ((b = get()) < 0) return kEndInKeyword;
  }
  // A minus sign without digits is dropped: the word has no parameter.
  if (has_parameter) {
    // The cap is one more than the largest int32_t, so a huge parameter becomes 2147483647, while
    // with a minus sign it becomes -2147483648 exactly.
    parameter = std::clamp<int64_t>(negative ? -parameter : parameter, std::numeric_limits<int32_t>::min(),
                                    std::numeric_limits<int32_t>::max());
    c_->last_parameter = int32_t(parameter);
  }
  // One space ends the word and is part of it; any other byte is put back, to be read as text, a
  // brace or the next backslash.
  if (b != ' ') unget(b);
  return apply(overlong ? nullptr : find_keyword(std::string_view(word, length)), has_parameter, int32_t(parameter));
}

// Body text runs on through characters, hex escapes and binary data; what changes the formatting or the
// destination first ends the run gathered so far.
Result Reader::apply(const Keyword *found, bool has_parameter, int32_t parameter) {
  // The mark left by "\*" holds for the next control word only, so it is taken and cleared before
  // anything else. If that word is known, it acts as usual; if not, the rest of the group is
  // skipped.
  const bool skip = c_->skip_unknown;
  c_->skip_unknown = false;
  if (found == nullptr) {
    if (!skip) return kOk;
    // The flush must come before the change of destination, because flush() hands text on only
    // while the destination is still the body.
    const Result r = flush();
    c_->destination = Destination::kSkip;
    return r;
  }
  const Keyword &k = *found;
  Result r = kOk;
  switch (k.kind) {
    // No flush here, so an escaped brace joins the run around it; character() itself flushes
    // before a tab or a new line.
    case Kind::kCharacter: return character(k.value);
    case Kind::kDestination:
      if ((r = flush()) != kOk) return r;
      return change_destination(Destination(k.value));
    case Kind::kProperty:
      if ((r = flush()) != kOk) return r;
      return apply_property(k.prop, k.always_default || !has_parameter ? k.value : parameter);
    case Kind::kSpecial:
      // \bin is obeyed even in a skipped group, because its data may contain braces that would
      // otherwise be counted as groups.
      if (Special(k.value) == Special::kBinary) {
        // \bin0 and below carry no data.
        c_->binary_count = c_->last_parameter;
        // From the next byte on, read() passes everything to character() unexamined: after "\bin3
        // " the bytes "{a}" are three characters of text.
        if (c_->binary_count > 0) c_->input = Input::kBinary;
        return kOk;
      }
      // In a skipped group the two digits after "\'" are dropped like other characters, so bad
      // ones there raise no error.
      if (c_->destination == Destination::kSkip) return kOk;
      if (Special(k.value) == Special::kHex) c_->input = Input::kHex;
      else c_->skip_unknown = true;
      return kOk;
  }
  // Reached only if a row holds a kind outside the enumeration.
  return kBadTable;
}

Result Reader::change_destination(Destination d) {
  // Once a group is skipped, no word inside can end that; only the "}" that restores the outer
  // destination does.
  if (c_->destination == Destination::kSkip) return kOk;
  c_->destination = d;
  if (d == Destination::kColourTable) c_->pending_red = c_->pending_green = c_->pending_blue = 0;
  else if (d != Destination::kSkip) c_->text.clear();
  return kOk;
}

Result Reader::apply_property(Prop p, int32_t v) {
  // push() does not save the pending family and colours, so a word obeyed inside a skipped group
  // would still show after its end.
  if (c_->destination == Destination::kSkip) return kOk;
  // References into the context, so that changes land in the state push() saves and pop_state()
  // puts back.
  CharacterProps &chp = c_->chp;
  ParagraphProps &pap = c_->pap;
  SectionProps &sep = c_->sep;
  DocumentProps &dop = c_->dop;
  const auto byte = [](int32_t value) { return uint8_t(value); };
  switch (p) {
    case Prop::kFamily: c_->pending_family = v; break;
    case Prop::kRed: c_->pending_red = v; break;
    case Prop::kGreen: c_->pending_green = v; break;
    case Prop::kBlue: c_->pending_blue = v; break;
    // Within the font table this same field holds the number of the entry being defined;
    // character() reads it at the ";".
    case Prop::kFont: chp.font = v; break;
    case Prop::kSize: chp.size = v; break;
    case Prop::kBackground: chp.background = v; break;
    case Prop::kForeground: chp.foreground = v; break;
    case Prop::kBold: chp.bold = byte(v); break;
    case Prop::kItalic: chp.italic = byte(v); break;
    case Prop::kUnderline: chp.underline = byte(v); break;
    case Prop::kLeftIndent: pap.left_indent = v; break;
    case Prop::kRightIndent: pap.right_indent = v; break;
    case Prop::kFirstIndent: pap.first_indent = v; break;
    case Prop::kAlignment: pap.alignment = byte(v); break;
    case Prop::kColumns: sep.columns = v; break;
    case Prop::kBreakKind: sep.break_kind = byte(v); break;
    case Prop::kPageNumberX: sep.page_number_x = v; break;
    case Prop::kPageNumberY: sep.page_number_y = v; break;
    case Prop::kPageNumberFormat: sep.page_number_format = byte(v); break;
    case Prop::kPageWidth: dop.page_width = v; break;
    case Prop::kPageHeight: dop.page_height = v; break;
    case Prop::kMarginLeft: dop.margin_left = v; break;
    case Prop::kMarginRight: dop.margin_right = v; break;
    case Prop::kMarginTop: dop.margin_top = v; break;
    case Prop::kMarginBottom: dop.margin_bottom = v; break;
    case Prop::kFirstPage: dop.first_page = v; break;
    case Prop::kFacing: dop.facing_pages = byte(v); break;
    case Prop::kLandscape: dop.landscape = byte(v); break;
    // The resets go to the defaults of the struct, not to the values outside the group.
    case Prop::kResetParagraph: pap = {}; break;
    case Prop::kResetCharacter: chp = {}; break;
    case Prop::kResetSection: sep = {}; break;
  }
  return kOk;
}

// Takes one character from plain text, a symbol, a hex escape or binary data, and lets the
// destination decide what becomes of it.
Result Reader::character(int b) {
  // The count falls for each binary byte, whatever the destination. With \bin3 it goes 2, 1, 0,
  // and the third byte switches back to normal input while still being handled as data below.
  if (c_->input == Input::kBinary && --c_->binary_count <= 0) c_->input = Input::kNormal;
  switch (c_->destination) {
    case Destination::kBody:
      if (b == '\t' || b == '\n' || b == '\r') {
        // The text before the tab or line end has to enter the document first, or the two would
        // change places.
        const Result r = flush();
        if (r != kOk) return r;
        return b == '\t' ? add_tab(c_) : add_line(c_);
      }
      return append_utf8(c_->text, unsigned(b)) ? kOk : kTooDeep;
    case Destination::kFontTable:
      if (b == ';') {
        // The name's position is the size of the names store before the append: with "Times" and
        // its null already there, the next name starts at 6.
        const FontEntry entry{c_->chp.font, c_->names.size(), c_->pending_family};
        // Appending one byte of "" writes the terminating null. The entry is added last, so no
        // font refers to a name that was not stored whole.
        if (!append(c_->names, c_->text.data(), c_->text.size()) || !append(c_->names, "", 1) || !add_font(c_, entry))
          return kTooDeep;
        c_->text.clear();
        // An entry that names no family gets 0, the same as \fnil.
        c_->pending_family = 0;
        return kOk;
      }
      return append_utf8(c_->text, unsigned(b)) ? kOk : kTooDeep;
    case Destination::kColourTable:
      // Each ";" closes a colour, even one without components: "{\colortbl;\red255\green0\blue0;}"
      // gives black at 0 and red at 1.
      if (b == ';') {
        if (!c_->colours.push_back(
                SDL_Color{uint8_t(c_->pending_red), uint8_t(c_->pending_green), uint8_t(c_->pending_blue), 0}))
          return kTooDeep;
        c_->pending_red = c_->pending_green = c_->pending_blue = 0;
      }
      return kOk;
    case Destination::kTitle:
    case Destination::kSubject:
    case Destination::kAuthor: return append_utf8(c_->text, unsigned(b)) ? kOk : kTooDeep;
    case Destination::kSkip:
    case Destination::kInfo: return kOk;
  }
  return kAssertion;
}

Result Reader::push() {
  // The depth is tested before anything is stored, and it rises only after the state is saved, so
  // a failure leaves both as they were.
  if (c_->depth >= kMaxDepth ||
      !c_->saved.push_back(SavedState{c_->chp, c_->pap, c_->sep, c_->dop, c_->destination, c_->input}))
    return kTooDeep;
  ++c_->depth;
  // A group starts with normal input; the mode outside was saved just above and returns with the
  // "}".
  c_->input = Input::kNormal;
  return kOk;
}

Result Reader::pop() {
  // This guards pop_state(), which reads the last saved state without checking that there is one.
  if (c_->saved.empty()) return kUnmatchedClose;
  pop_state(c_);
  return kOk;
}

Result Reader::flush() {
  // Outside the body the text stays gathered across braces and control words, until a ";" or the
  // end of the group uses it.
  if (c_->destination != Destination::kBody || c_->text.empty()) return kOk;
  const Result r = add_text(c_, c_->text.data(), c_->text.size());
  // Cleared even when add_text() fails, so the flush that run() makes after an error cannot add
  // the same text twice.
  c_->text.clear();
  return r;
}

}  // namespace

// Needs at least one saved state. The text must already be flushed when the body is being left,
// since a change of destination clears it here.
void pop_state(RTF_Context *c) {
  // A copy, because the saved element is removed before the function is done.
  const SavedState s = c->saved.back();
  // Leaving an info text's group stores the text gathered in it (none when empty).
  if (c->destination != s.destination) {
    Text *info = c->destination == Destination::kTitle     ? &c->title
                 : c->destination == Destination::kSubject ? &c->subject
                 : c->destination == Destination::kAuthor  ? &c->author
                                                           : nullptr;
    if (info != nullptr) {
      // A later group of the same kind replaces the earlier text, and an empty one leaves it
      // empty.
      info->clear();
      // Without memory for it the text is left out: an info text is no part of the document's body.
      if (!c->text.empty() && (!append(*info, c->text.data(), c->text.size()) || !append(*info, "", 1))) info->clear();
    }
    // What a table or skipped group gathered (a font name without its ";") is no body text.
    c->text.clear();
  }
  c->chp = s.chp;
  c->pap = s.pap;
  c->sep = s.sep;
  c->dop = s.dop;
  c->destination = s.destination;
  c->input = s.input;
  (void)c->saved.resize(c->saved.size() - 1);  // shrinking cannot fail
  // depth mirrors the number of saved states, so the two have to change together.
  --c->depth;
}

// Each call has a fresh reader, so no buffered byte or half-read escape carries over from one
// stream to the next. Formatting and open groups live in the context and are not reset here.
Result parse(RTF_Context *c, SDL_RWops *stream) {
  Reader reader(c, stream);
  return reader.run();
}

}  // namespace richtext
