/*
 * Parses PDF text strictly enough to check a writer's output. A recursive parser turns the
 * characters at a position into a pdf_object and moves the position past them; content streams use
 * the same parser but also accept operator words. pdf_file::parse starts from the end of the file,
 * follows startxref to the offset table and trailer, then reads the objects the table lists,
 * stopping with a message at the first mismatch. The queries after it, such as pages and
 * unreferenced, work on the objects and trailer it stored, so they need a successful parse first.
 */
#include "pdf_reader.h"

#include <cstdlib>
#include <cstring>
#include <set>

#include "squeeze.h"

namespace canvas_test {

namespace {

bool is_white(char c) { return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }
// strchr also finds the terminating zero of its string, so without the second test a NUL byte
// would count as a delimiter as well as white space.
bool is_delimiter(char c) { return std::strchr("()<>[]{}/%", c) != nullptr && c != 0; }
bool is_regular(char c) { return !is_white(c) && !is_delimiter(c); }

// A % comment counts as white space up to its line end, which the next turn of the loop then
// skips.
void skip_white(const std::string &t, size_t &pos) {
  while (pos < t.size()) {
    if (is_white(t[pos])) {
      ++pos;
    } else if (t[pos] == '%') {
      while (pos < t.size() && t[pos] != '\n' && t[pos] != '\r') ++pos;
    } else {
      break;
    }
  }
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Enters with pos on the opening parenthesis and leaves it after the matching one. Balanced inner
// parentheses belong to the text, so depth is counted: "(a(b)c)" yields a(b)c.
bool parse_literal_string(const std::string &t, size_t &pos, std::string &out) {
  int depth = 1;
  ++pos;
  while (pos < t.size()) {
    char c = t[pos++];
    if (c == '(') {
      ++depth;
    } else if (c == ')') {
      if (--depth == 0) return true;
    } else if (c == '\\') {
      if (pos >= t.size()) return false;
      char e = t[pos++];
      // The two tables run in parallel, a letter in from standing for the character at the same
      // place in to. An escaped parenthesis is handled here and so does not change depth. The test
      // of e guards against strchr matching the terminating zero.
      static const char from[] = "nrtbf()\\", to[] = "\n\r\t\b\f()\\";
      if (const char *p = std::strchr(from, e); p != nullptr && e != 0) {
        c = to[p - from];
      } else if (e >= '0' && e <= '7') {
        // An octal escape has one to three digits, so "\0053" is the byte 5 followed by the
        // character 3. A value above 255 keeps its low byte: "\501" is 321 and becomes 65.
        int v = e - '0';
        for (int k = 0; k < 2 && pos < t.size() && t[pos] >= '0' && t[pos] <= '7'; ++k) v = v * 8 + (t[pos++] - '0');
        c = static_cast<char>(v);
      } else if (e == '\n' || e == '\r') {
        // A backslash at a line end joins the lines and adds nothing to the text; CR LF counts as
        // one line end.
        if (e == '\r' && pos < t.size() && t[pos] == '\n') ++pos;
        continue;
      } else {
        // Before an unknown character the backslash is dropped and the character kept.
        c = e;
      }
    }
    out.push_back(c);
  }
  return false;
}

bool parse_hex_string(const std::string &t, size_t &pos, std::string &out) {
  ++pos;
  // Holds the first digit of a pair, or -1 when none is waiting.
  int high = -1;
  while (pos < t.size() && t[pos] != '>') {
    char c = t[pos++];
    if (is_white(c)) continue;
    int v = hex_value(c);
    if (v < 0) return false;
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<char>(high * 16 + v));
      high = -1;
    }
  }
  if (pos >= t.size()) return false;
  ++pos;
  // An odd last digit is read as if a zero followed: "<414>" gives the bytes 0x41 and 0x40.
  if (high >= 0) out.push_back(static_cast<char>(high * 16));
  return true;
}

bool parse_name(const std::string &t, size_t &pos, std::string &out) {
  ++pos;
  while (pos < t.size() && is_regular(t[pos])) {
    char c = t[pos++];
    if (c == '#') {
      // Both digits after # must exist and be hexadecimal. "/A#20B" is then the name "A B", stored
      // without its slash.
      if (pos + 1 >= t.size() || hex_value(t[pos]) < 0 || hex_value(t[pos + 1]) < 0) return false;
      c = static_cast<char>(hex_value(t[pos]) * 16 + hex_value(t[pos + 1]));
      pos += 2;
    }
    out.push_back(c);
  }
  return true;
}

// A number or a keyword: the run of regular characters.
std::string regular_run(const std::string &t, size_t &pos) {
  // At a delimiter, white space or the end the run is empty and pos stays put; as_number turns
  // such an empty word down.
  size_t start = pos;
  while (pos < t.size() && is_regular(t[pos])) ++pos;
  return t.substr(start, pos - start);
}

// Takes an optional sign, digits and at most one point. The check comes before strtod because
// strtod would accept forms such as "1e5", which are not PDF numbers. "5." counts as a real, not
// an integer.
bool as_number(const std::string &word, pdf_object &out) {
  if (word.empty()) return false;
  size_t i = (word[0] == '+' || word[0] == '-') ? 1 : 0;
  bool digits = false, point = false;
  for (; i < word.size(); ++i) {
    if (word[i] >= '0' && word[i] <= '9') {
      digits = true;
    } else if (word[i] == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  if (!digits) return false;
  out.kind = pdf_object::number;
  out.value = std::strtod(word.c_str(), nullptr);
  out.is_integer = !point;
  return true;
}

// One object, or (in content) an operator word when `keyword` is given.
bool parse_any(const std::string &t, size_t &pos, pdf_object &out, std::string *keyword, int depth) {
  // Bounds the recursion, so deeply nested arrays or dictionaries fail instead of using up the
  // stack.
  if (depth > 64) return false;
  skip_white(t, pos);
  if (pos >= t.size()) return false;
  char c = t[pos];
  // Clears what the caller's object held before, and leaves the default object as the result for
  // null.
  out = pdf_object();
  if (c == '(') {
    out.kind = pdf_object::string;
    return parse_literal_string(t, pos, out.text);
  }
  // Must come before the test for a single <, which would take a dictionary for a hex string.
  if (c == '<' && pos + 1 < t.size() && t[pos + 1] == '<') {
    pos += 2;
    out.kind = pdf_object::dictionary;
    while (true) {
      skip_white(t, pos);
      if (pos + 1 < t.size() && t[pos] == '>' && t[pos + 1] == '>') {
        pos += 2;
        return true;
      }
      if (pos >= t.size() || t[pos] != '/') return false;
      std::string key;
      if (!parse_name(t, pos, key)) return false;
      pdf_object value;
      // Nested values get no keyword pointer, so an operator word inside a dictionary or array is
      // an error.
      if (!parse_any(t, pos, value, nullptr, depth + 1)) return false;
      // If a key is repeated, its last value stays.
      out.entries[key] = value;
    }
  }
  if (c == '<') {
    out.kind = pdf_object::string;
    return parse_hex_string(t, pos, out.text);
  }
  if (c == '/') {
    out.kind = pdf_object::name;
    return parse_name(t, pos, out.text);
  }
  if (c == '[') {
    ++pos;
    out.kind = pdf_object::array;
    while (true) {
      skip_white(t, pos);
      if (pos < t.size() && t[pos] == ']') {
        ++pos;
        return true;
      }
      pdf_object item;
      if (!parse_any(t, pos, item, nullptr, depth + 1)) return false;
      out.items.push_back(item);
    }
  }
  // What is left here must start a number or word; a stray closing bracket or parenthesis fails.
  if (!is_regular(c)) return false;
  size_t start = pos;
  std::string word = regular_run(t, pos);
  if (as_number(word, out)) {
    // "n g R" is a reference; look ahead without consuming anything else.
    if (out.is_integer && keyword == nullptr) {
      // Works on a copy of the position. For "12 0 R" pos moves past the R and out keeps the value
      // 12, the object number; for "12 0 obj" the last word does not match, so the result is the
      // number 12 and pos stays right after it.
      size_t look = pos;
      skip_white(t, look);
      pdf_object generation;
      std::string g = regular_run(t, look);
      if (as_number(g, generation) && generation.is_integer) {
        skip_white(t, look);
        if (regular_run(t, look) == "R") {
          out.kind = pdf_object::reference;
          pos = look;
        }
      }
    }
    return true;
  }
  if (word == "true" || word == "false") {
    out.kind = pdf_object::boolean;
    out.flag = word == "true";
    return true;
  }
  if (word == "null") return true;
  if (keyword != nullptr) {
    *keyword = word;
    return true;
  }
  // Puts the unknown word back, so the caller can look at it, as with "obj" or "endobj".
  pos = start;
  return false;
}

bool inflate_bytes(const std::string &in, std::string &out) {
  z_stream_rec z = {};
  if (inflateInit_(&z, SQ_VERSION_TEXT, sizeof z) != STATUS_OK) return false;
  std::vector<uint8_t> buffer(1 << 16);
  z.in_ptr = reinterpret_cast<const uint8_t *>(in.data());
  z.in_left = static_cast<uint32_t>(in.size());
  int status;
  // The input is handed over whole and the output drained in 64 KiB pieces. A full buffer may mean
  // that more output is waiting, so the loop goes on even when the input is used up.
  do {
    z.out_ptr = buffer.data();
    z.out_left = static_cast<uint32_t>(buffer.size());
    status = inflate(&z, FLUSH_NONE);
    out.append(reinterpret_cast<const char *>(buffer.data()), static_cast<size_t>(z.out_ptr - buffer.data()));
  } while (status == STATUS_OK && (z.in_left != 0 || z.out_left == 0));
  inflateEnd(&z);
  // Input that stops before the end of the compressed stream leaves another status and counts as a
  // failure, even though out then holds what was unpacked.
  return status == STATUS_STREAM_END;
}

// Gathers object numbers at any depth but does not follow them; a number referred to twice is
// listed twice.
void collect_references(const pdf_object &o, std::vector<int> &out) {
  if (o.kind == pdf_object::reference) out.push_back(o.integer());
  for (const auto &item : o.items) collect_references(item, out);
  for (const auto &[key, value] : o.entries) collect_references(value, out);
}

}  // namespace

// Also works on streams, which keep their dictionary's entries. On an object with no entries it
// returns null; otherwise the pointer is into this object and lasts no longer than it.
const pdf_object *pdf_object::get(const std::string &key) const {
  auto it = entries.find(key);
  return it == entries.end() ? nullptr : &it->second;
}

bool pdf_parse_object(const std::string &text, size_t &pos, pdf_object &out) {
  return parse_any(text, pos, out, nullptr, 0);
}

bool pdf_parse_content(const std::string &content, std::vector<pdf_operation> &out) {
  size_t pos = 0;
  pdf_operation current;
  while (true) {
    skip_white(content, pos);
    // Operands with no operator after them make the content invalid.
    if (pos >= content.size()) return current.operands.empty();
    pdf_object o;
    std::string keyword;
    if (!parse_any(content, pos, o, &keyword, 0)) return false;
    // Operands come before their operator in PDF: "1 0 0 rg" collects three numbers, and the word
    // rg then closes the operation. An empty keyword means that an operand was read.
    if (!keyword.empty()) {
      current.op = keyword;
      out.push_back(current);
      current = pdf_operation();
    } else {
      current.operands.push_back(o);
    }
  }
}

bool pdf_file::parse(const std::string &file) {
  bytes = file;
  auto fail = [&](const std::string &why) {
    error = why;
    return false;
  };
  size_t eol = bytes.find('\n');
  if (eol == std::string::npos) return fail("no header line");
  header = bytes.substr(0, eol);
  if (header.rfind("%PDF-1.", 0) != 0) return fail("header " + header);
  // Searches backwards, so the last startxref in the file is the one used.
  size_t tail = bytes.rfind("startxref");
  if (tail == std::string::npos || bytes.size() < 6 || bytes.compare(bytes.size() - 6, 6, "%%EOF\n") != 0)
    return fail("no startxref or %%EOF at the end");
  size_t pos = tail + 9;
  pdf_object number;
  if (!pdf_parse_object(bytes, pos, number) || !number.is_integer) return fail("startxref offset");
  startxref = static_cast<long>(number.value);
  if (startxref < 0 || static_cast<size_t>(startxref) >= bytes.size() || bytes.compare(startxref, 5, "xref\n") != 0)
    return fail("startxref does not point at the table");
  pos = static_cast<size_t>(startxref) + 5;
  while (true) {
    skip_white(bytes, pos);
    if (bytes.compare(pos, 7, "trailer") == 0) break;
    pdf_object first, count;
    if (!pdf_parse_object(bytes, pos, first) || !pdf_parse_object(bytes, pos, count)) return fail("subsection");
    ++pos;  // the end of the subsection line
    for (int i = 0; i < count.integer(); ++i, pos += 20) {
      if (pos + 20 > bytes.size()) return fail("table runs past the end");
      std::string entry = bytes.substr(pos, 20);
      // An entry is exactly 20 bytes, as in "0000000017 00000 n " plus a newline: ten digits of
      // offset, five of generation, then the letter. The fixed layout is what allows stepping by
      // 20.
      if (entry[10] != ' ' || entry[16] != ' ' || entry[18] != ' ' || entry[19] != '\n')
        return fail("entry layout: " + entry);
      // A subsection headed "3 2" describes objects 3 and 4.
      int object = first.integer() + i;
      if (entry[17] == 'n') {
        offsets[object] = std::strtol(entry.substr(0, 10).c_str(), nullptr, 10);
      } else if (entry[17] != 'f' || object != 0 || entry != "0000000000 65535 f \n") {
        // Only object 0 may be free, and only with exactly this text, so a writer that leaves an
        // unused number in its table is reported.
        return fail("free entry " + entry);
      }
    }
  }
  pos += 7;
  if (!pdf_parse_object(bytes, pos, trailer) || trailer.kind != pdf_object::dictionary) return fail("trailer");
  const pdf_object *size_entry = trailer.get("Size");
  if (size_entry == nullptr) return fail("trailer without /Size");
  size = size_entry->integer();
  // Free object 0 is not in offsets but counts towards /Size: five objects need a /Size of 6.
  if (static_cast<int>(offsets.size()) + 1 != size) return fail("/Size does not count the table");

  // Every object where the table says; then every stream's length against its data.
  for (const auto &[n, offset] : offsets) {
    size_t at = static_cast<size_t>(offset);
    pdf_object num, gen;
    // The number written at the offset must be the table's own, which catches offsets that point
    // at a different object.
    if (!pdf_parse_object(bytes, at, num) || num.integer() != n || !pdf_parse_object(bytes, at, gen))
      return fail("object " + std::to_string(n) + " is not at its offset");
    skip_white(bytes, at);
    if (bytes.compare(at, 3, "obj") != 0) return fail("no obj keyword for " + std::to_string(n));
    at += 3;
    pdf_object value;
    if (!pdf_parse_object(bytes, at, value)) return fail("object " + std::to_string(n) + " does not parse");
    skip_white(bytes, at);
    if (bytes.compare(at, 6, "stream") == 0) {
      at += 6;
      if (bytes.compare(at, 2, "\r\n") == 0) {
        at += 2;
      } else if (at < bytes.size() && bytes[at] == '\n') {
        ++at;
      } else {
        return fail("stream keyword without end of line");
      }
      // Only the kind changes; the dictionary's entries stay, so keys such as Length and Filter
      // can still be read with get.
      value.kind = pdf_object::stream;
      const pdf_object *length = value.get("Length");
      if (length != nullptr && length->kind == pdf_object::reference) {
        auto target = offsets.find(length->integer());
        if (target == offsets.end()) return fail("stream length object missing");
        // The length object may not have been read yet, so it is parsed straight from its offset:
        // number, generation and the three letters of obj are stepped over to reach the value.
        size_t lp = static_cast<size_t>(target->second);
        pdf_object a, b, c;
        pdf_parse_object(bytes, lp, a);
        pdf_parse_object(bytes, lp, b);
        skip_white(bytes, lp);
        lp += 3;
        if (!pdf_parse_object(bytes, lp, c)) return fail("stream length value");
        value.data = bytes.substr(at, static_cast<size_t>(c.value));
        at += static_cast<size_t>(c.value);
      } else if (length != nullptr) {
        value.data = bytes.substr(at, static_cast<size_t>(length->value));
        at += static_cast<size_t>(length->value);
      } else {
        return fail("stream without /Length");
      }
      // One line end may stand between the data and endstream without being counted in the length.
      if (at < bytes.size() && (bytes[at] == '\n' || bytes[at] == '\r')) ++at;
      // The data was cut by its stated length and not by searching for this word, which could
      // occur inside the data; a wrong length shows up here.
      if (bytes.compare(at, 9, "endstream") != 0)
        return fail("stream " + std::to_string(n) + " length does not reach endstream");
      at += 9;
    }
    skip_white(bytes, at);
    if (bytes.compare(at, 6, "endobj") != 0) return fail("no endobj for " + std::to_string(n));
    objects[n] = value;
  }
  return true;
}

// Follows a single reference and returns anything else unchanged. Null in gives null out, and so
// does a missing object, so it can wrap a get whose key may be absent.
const pdf_object *pdf_file::resolve(const pdf_object *object) const {
  if (object == nullptr || object->kind != pdf_object::reference) return object;
  auto it = objects.find(object->integer());
  return it == objects.end() ? nullptr : &it->second;
}

const pdf_object *pdf_file::catalog() const { return resolve(trailer.get("Root")); }

std::vector<const pdf_object *> pdf_file::pages() const {
  std::vector<const pdf_object *> out;
  const pdf_object *root = catalog();
  if (root == nullptr) return out;
  std::vector<const pdf_object *> todo{resolve(root->get("Pages"))};
  // Depth first, kids in order.
  while (!todo.empty()) {
    const pdf_object *node = todo.back();
    todo.pop_back();
    if (node == nullptr) continue;
    const pdf_object *type = node->get("Type");
    if (type != nullptr && type->text == "Page") {
      out.push_back(node);
      continue;
    }
    const pdf_object *kids = resolve(node->get("Kids"));
    if (kids == nullptr) continue;
    // Pushed in reverse because the stack hands back the last one first; pages then come out in
    // reading order.
    for (auto it = kids->items.rbegin(); it != kids->items.rend(); ++it) todo.push_back(resolve(&*it));
  }
  return out;
}

bool pdf_file::decode(const pdf_object &stream, std::string &out) const {
  out.clear();
  const pdf_object *filter = resolve(stream.get("Filter"));
  if (filter == nullptr) {
    out = stream.data;
    return true;
  }
  // Accepts FlateDecode given as a plain name; another filter, or an array of filters, is a
  // failure.
  if (filter->kind != pdf_object::name || filter->text != "FlateDecode") return false;
  return inflate_bytes(stream.data, out);
}

// Walks from the trailer through the references it finds. Objects that are mentioned only by one
// another are thus reported too, as nothing leads to them from the trailer.
std::vector<int> pdf_file::unreferenced() const {
  std::set<int> seen;
  std::vector<int> todo;
  collect_references(trailer, todo);
  while (!todo.empty()) {
    int n = todo.back();
    todo.pop_back();
    // Each number is expanded once, which ends the walk where objects refer to each other, as a
    // page and its parent do.
    if (!seen.insert(n).second) continue;
    auto it = objects.find(n);
    if (it != objects.end()) collect_references(it->second, todo);
  }
  std::vector<int> out;
  for (const auto &[n, o] : objects)
    if (seen.count(n) == 0) out.push_back(n);
  return out;
}

// Checks the references of all objects, including those the trailer does not lead to. A missing
// number is listed once for each reference to it.
std::vector<int> pdf_file::missing() const {
  std::vector<int> refs, out;
  collect_references(trailer, refs);
  for (const auto &[n, o] : objects) collect_references(o, refs);
  for (int r : refs)
    if (objects.count(r) == 0) out.push_back(r);
  return out;
}

}  // namespace canvas_test
