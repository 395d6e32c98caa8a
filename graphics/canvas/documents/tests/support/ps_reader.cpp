/*
 * Splits PostScript text into tokens, checks the structure of a whole document and recovers the
 * pixels of its images. The checker passes over the document twice: by lines, for the header,
 * section and page comments, then by tokens, for balance and font order. The line pass notes where
 * the prolog lies, and the token pass uses those offsets to tell definitions from page code. Image
 * lookup reads the token list that the checker leaves in the summary, so the check has to run
 * first. A failure gives false and a reason, with the output filled only up to that point.
 */
#include "support/ps_reader.h"

#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>

#include "../../recording/tests/support/filter_decoders.h"

namespace canvas_test {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\0'; }
// strchr also finds the terminating NUL, so '\0' counts as a delimiter as well as a space;
// is_regular is false for it either way.
bool is_delimiter(char c) { return std::strchr("()<>[]{}/%", c) != nullptr; }
bool is_regular(char c) { return !is_space(c) && !is_delimiter(c); }

// Returns false so that a caller can set the reason and leave in one statement. A null `error`
// drops the text.
bool fail(std::string *error, const std::string &why) {
  if (error) *error = why;
  return false;
}

// strtod has to use up the whole word: "-.5" and "1e3" are numbers, while "12a" stops at the "a"
// and becomes a name. An empty word would pass the end test, so it is turned away first.
bool is_number(const std::string &s) {
  if (s.empty()) return false;
  char *end = nullptr;
  std::strtod(s.c_str(), &end);
  return end == s.c_str() + s.size();
}

// Expects `i` on the opening "(" and leaves it just past the matching ")". Inner parentheses stay
// in the text and are counted, so "(a(b)c)" gives "a(b)c". False means the text ended before the
// string did.
bool read_string(const std::string &t, size_t &i, std::string &out) {
  int depth = 1;
  for (++i; i < t.size(); ++i) {
    char c = t[i];
    if (c == '\\') {
      if (++i >= t.size()) return false;
      char e = t[i];
      switch (e) {
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        // A backslash at the end of a line joins the lines: neither character reaches the string.
        case '\n': break;
        default:
          if (e >= '0' && e <= '7') {
            int v = 0;
            // Takes at most three octal digits: "\101" runs through 1 and 8 to 65, the letter A,
            // and a fourth digit would be plain text.
            for (int k = 0; k < 3 && i < t.size() && t[i] >= '0' && t[i] <= '7'; ++k, ++i) v = v * 8 + (t[i] - '0');
            // The digit loop stops one past the last digit and the outer loop steps once more;
            // without this the character after the escape would be lost.
            --i;
            out += static_cast<char>(v);
          } else {
            // Any other escaped character stands for itself, so "\(" and "\)" add a parenthesis
            // without touching `depth`.
            out += e;
          }
      }
      continue;
    }
    if (c == '(') ++depth;
    if (c == ')' && --depth == 0) {
      ++i;
      return true;
    }
    out += c;
  }
  return false;
}

}  // namespace

// Appends to `tokens` without clearing it. Each turn of the loop uses up one blank, comment or
// token and leaves `i` just past it; comments produce no token.
bool ps_tokenize(const std::string &t, std::vector<ps_token> &tokens, std::string *error) {
  size_t i = 0;
  bool pending_currentfile = false;
  // The openers not yet closed, innermost last. Keeping their kind, not just a count, is what
  // makes "[ { ] }" fail at the "]".
  std::vector<char> nesting;
  while (i < t.size()) {
    char c = t[i];
    if (is_space(c)) {
      ++i;
      continue;
    }
    size_t start = i;
    if (c == '%') {
      while (i < t.size() && t[i] != '\n' && t[i] != '\r') ++i;
      continue;
    }
    if (c == '(') {
      std::string s;
      if (!read_string(t, i, s)) return fail(error, "unclosed string");
      tokens.push_back({ps_token::string, s, start});
      continue;
    }
    if (c == '<') {
      // Has to come before the hex string case, which would otherwise take the second "<" of a
      // dictionary as a bad digit.
      if (i + 1 < t.size() && t[i + 1] == '<') {
        tokens.push_back({ps_token::open, "<<", start});
        nesting.push_back('<');
        i += 2;
        continue;
      }
      size_t end = t.find('>', i);
      if (end == std::string::npos) return fail(error, "unclosed hex string");
      std::string hex;
      for (size_t k = i + 1; k < end; ++k)
        if (!is_space(t[k])) hex += t[k];
      if (hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return fail(error, "bad hex string");
      // A missing last digit counts as zero: "<414>" becomes the bytes 41 40.
      if (hex.size() % 2) hex += '0';
      std::string bytes;
      for (size_t k = 0; k < hex.size(); k += 2) bytes += static_cast<char>(std::stoi(hex.substr(k, 2), nullptr, 16));
      tokens.push_back({ps_token::hex_string, bytes, start});
      i = end + 1;
      continue;
    }
    if (c == '>') {
      // A hex string uses up its own ">", so one met here must be the first half of a ">>" that
      // closes the innermost "<<".
      if (i + 1 >= t.size() || t[i + 1] != '>' || nesting.empty() || nesting.back() != '<')
        return fail(error, "stray >");
      nesting.pop_back();
      tokens.push_back({ps_token::close, ">>", start});
      i += 2;
      continue;
    }
    if (c == '[' || c == '{') {
      nesting.push_back(c);
      tokens.push_back({ps_token::open, std::string(1, c), start});
      ++i;
      continue;
    }
    if (c == ']' || c == '}') {
      if (nesting.empty() || nesting.back() != (c == ']' ? '[' : '{')) return fail(error, std::string("stray ") + c);
      nesting.pop_back();
      tokens.push_back({ps_token::close, std::string(1, c), start});
      ++i;
      continue;
    }
    if (c == ')') return fail(error, "stray )");
    bool literal = c == '/';
    if (literal) ++i;
    size_t begin = i;
    while (i < t.size() && is_regular(t[i])) ++i;
    std::string word = t.substr(begin, i - begin);
    if (literal) {
      tokens.push_back({ps_token::literal_name, word, start});
      continue;
    }
    if (word.empty()) return fail(error, "empty token");
    tokens.push_back({is_number(word) ? ps_token::number : ps_token::name, word, start});
    // Stays set over the words that follow, so that an image operator further on is known to read
    // its data from the document itself.
    if (word == "currentfile") pending_currentfile = true;
    if (word == "eexec") {
      // The encrypted part of a Type 1 font runs to its cleartomark.
      size_t end = t.find("cleartomark", i);
      if (end == std::string::npos) return fail(error, "eexec without cleartomark");
      // No token is made of the encrypted part or of cleartomark; its bytes could look like
      // brackets or strings and upset the nesting.
      i = end + std::strlen("cleartomark");
      pending_currentfile = false;
    }
    // ASCII85 text may contain brackets, quotes and "%", so it is cut out whole up to "~>" instead
    // of being tokenized. Its token directly follows the operator's, which is where ps_image_data
    // looks for it.
    if ((word == "image" || word == "imagemask") && pending_currentfile) {
      pending_currentfile = false;
      while (i < t.size() && is_space(t[i])) ++i;
      size_t end = t.find("~>", i);
      if (end == std::string::npos) return fail(error, "inline data without ~>");
      tokens.push_back({ps_token::data, t.substr(i, end + 2 - i), i});
      i = end + 2;
    }
  }
  if (!nesting.empty()) return fail(error, "unclosed procedure, array or dictionary");
  return true;
}

namespace {

// Accepts "f-", digits, "-", digits, with both numbers present: "f-12-0" passes, while "f--0",
// "f-12-" and "f-1-2-3" do not.
bool is_font_name(const std::string &s) {
  if (s.compare(0, 2, "f-") != 0) return false;
  size_t dash = s.find('-', 2);
  if (dash == std::string::npos || dash == 2 || dash + 1 == s.size()) return false;
  return s.find_first_not_of("0123456789", 2) == dash &&
         s.find_first_not_of("0123456789", dash + 1) == std::string::npos;
}

}  // namespace

// Needs a fresh summary: page numbers go on from summary.pages and the lists are appended to.
bool ps_check_document(const std::string &text, ps_summary &summary, std::string *error) {
  std::vector<std::string> lines;
  std::vector<size_t> line_offsets;
  {
    size_t at = 0;
    while (at < text.size()) {
      size_t end = text.find('\n', at);
      if (end == std::string::npos) return fail(error, "document does not end with a line feed");
      lines.push_back(text.substr(at, end - at));
      line_offsets.push_back(at);
      at = end + 1;
    }
  }
  if (lines.empty() || lines[0].compare(0, 14, "%!PS-Adobe-3.0") != 0) return fail(error, "no PostScript header");
  summary.first_line = lines[0];
  size_t k = 1;
  for (; k < lines.size() && lines[k] != "%%EndComments"; ++k) {
    const std::string &line = lines[k];
    if (line.compare(0, 1, "%") != 0) return fail(error, "header line that is no comment: " + line);
    summary.header_lines.push_back(line);
    // "%%Pages: 2" is stored as "Pages" with the value "2". A comment without ": " is kept in
    // header_lines alone, and a repeated key keeps its last value.
    size_t colon = line.find(": ");
    if (line.compare(0, 2, "%%") == 0 && colon != std::string::npos)
      summary.header[line.substr(2, colon - 2)] = line.substr(colon + 2);
  }
  if (k == lines.size()) return fail(error, "no %%EndComments");
  for (const char *key : {"Creator", "CreationDate", "Pages", "BoundingBox", "LanguageLevel"})
    if (summary.header.count(key) == 0) return fail(error, std::string("header without ") + key);

  // Zero stands for "not seen", which is unambiguous because offset 0 belongs to the header line.
  size_t prolog_begin = 0, prolog_end = 0, trailer = 0;
  bool in_setup = false, in_page_setup = false;
  for (; k < lines.size(); ++k) {
    const std::string &line = lines[k];
    if (line == "%%BeginProlog") prolog_begin = line_offsets[k];
    if (line == "%%EndProlog") prolog_end = line_offsets[k];
    if (line == "%%BeginSetup") {
      in_setup = true;
      continue;
    }
    // Cleared before the line is stored, and the opening marker skips the rest of the loop, so
    // neither marker ends up in setup_lines.
    if (line == "%%EndSetup") in_setup = false;
    if (in_setup) summary.setup_lines.push_back(line);
    if (line.compare(0, 8, "%%Page: ") == 0) {
      std::istringstream in(line.substr(8));
      int label = 0, ordinal = 0;
      in >> label >> ordinal;
      // Both numbers must be the next page number, counted from 1. Numbers that cannot be read
      // leave a zero and fail here too.
      if (label != summary.pages + 1 || ordinal != summary.pages + 1) return fail(error, "pages out of order");
      if (trailer != 0) return fail(error, "a page after the trailer");
      ++summary.pages;
      // Opens an empty entry in both lists, so that back() below means the current page and a page
      // without a box keeps an empty string.
      summary.page_setup_lines.emplace_back();
      summary.page_boxes.emplace_back();
    }
    if (line == "%%BeginPageSetup") {
      in_page_setup = true;
      continue;
    }
    if (line == "%%EndPageSetup") in_page_setup = false;
    if (in_page_setup) {
      if (line.compare(0, 19, "%%PageBoundingBox: ") == 0) {
        summary.page_boxes.back() = line.substr(19);
      } else {
        summary.page_setup_lines.back().push_back(line);
      }
    }
    if (line == "%%Trailer") trailer = line_offsets[k];
  }
  // The second test catches a missing %%EndProlog, whose offset is still 0, as well as one that
  // comes too early.
  if (prolog_begin == 0 || prolog_end <= prolog_begin) return fail(error, "no prolog");
  if (trailer == 0) return fail(error, "no %%Trailer");
  if (lines.back() != "%%EOF") return fail(error, "does not end with %%EOF");
  // Compared as text, so the header value must be the plain decimal count, with no padding.
  if (std::to_string(summary.pages) != summary.header["Pages"]) return fail(error, "%%Pages differs from the pages");

  if (!ps_tokenize(text, summary.tokens, error)) return false;
  const std::vector<ps_token> &tokens = summary.tokens;
  int gstates = 0, saves = 0;
  std::set<std::string> defined;
  for (size_t i = 0; i < tokens.size(); ++i) {
    const ps_token &token = tokens[i];
    // The prolog's procedure bodies may name gsave or grestore without running them, so graphics
    // state counting leaves that stretch out.
    const bool in_prolog = token.offset > prolog_begin && token.offset < prolog_end;
    if (token.kind == ps_token::name && !in_prolog) {
      if (token.text == "q" || token.text == "gsave") ++gstates;
      if ((token.text == "Q" || token.text == "grestore") && --gstates < 0) return fail(error, "Q without q");
    }
    if (token.kind == ps_token::name && token.text == "save") ++saves;
    if (token.kind == ps_token::name && token.text == "restore" && --saves < 0)
      return fail(error, "restore without save");
    if (token.kind != ps_token::literal_name || !is_font_name(token.text)) continue;
    // A font counts as defined by "/FontName /f-3-0" or by "/f-3-0 exch definefont", and as used
    // by "/f-3-0 12 Tf". Other mentions are ignored. A name may enter fonts_defined more than
    // once; the set is there for the lookup.
    const bool after_font_name = i > 0 && tokens[i - 1].kind == ps_token::literal_name &&
                                 tokens[i - 1].text == "FontName";
    const bool before_definefont = i + 2 < tokens.size() && tokens[i + 1].text == "exch" &&
                                   tokens[i + 2].text == "definefont";
    if (after_font_name || before_definefont) {
      defined.insert(token.text);
      summary.fonts_defined.push_back(token.text);
      continue;
    }
    if (i + 2 < tokens.size() && tokens[i + 1].kind == ps_token::number && tokens[i + 2].text == "Tf") {
      if (defined.count(token.text) == 0) return fail(error, "font selected before its definition: " + token.text);
      summary.fonts_used.push_back(token.text);
    }
  }
  if (gstates != 0) return fail(error, "q without Q");
  if (saves != 0) return fail(error, "save without restore");
  return true;
}

bool ps_image_data(const ps_summary &summary, int n, std::vector<unsigned char> &pixels) {
  const std::vector<ps_token> &tokens = summary.tokens;
  for (size_t i = 0; i < tokens.size(); ++i) {
    // `n` counts from 0 and goes down only at an "image" name, as the earlier tests short-circuit.
    // With n = 1 the first image is passed over and the second is taken; "imagemask" is not
    // counted.
    if (tokens[i].kind != ps_token::name || tokens[i].text != "image" || n-- > 0) continue;
    std::string encoded;
    if (i + 1 < tokens.size() && tokens[i + 1].kind == ps_token::data) {
      encoded = tokens[i + 1].text;
    } else {
      size_t j = i;
      // Walks back to the nearest "/CanvasImageData [", so when several arrays come before the
      // image, the last one is used.
      while (j > 0 && !(tokens[j].kind == ps_token::literal_name && tokens[j].text == "CanvasImageData" &&
                        j + 1 < tokens.size() && tokens[j + 1].text == "["))
        --j;
      if (j == 0) return false;
      // Skips the name and the "[", then joins the strings up to the first token of another kind.
      for (j += 2; j < i && tokens[j].kind == ps_token::string; ++j) encoded += tokens[j].text;
    }
    // Line breaks inside the data are dropped before decoding. `pixels` is replaced only when both
    // decoders succeed.
    std::string compact;
    for (char c : encoded)
      if (!is_space(c)) compact += c;
    std::vector<uint8_t> lzw, raw;
    if (!ascii85_decode(compact, lzw) || !lzw_decode(lzw, raw)) return false;
    pixels.assign(raw.begin(), raw.end());
    return true;
  }
  return false;
}

}  // namespace canvas_test
