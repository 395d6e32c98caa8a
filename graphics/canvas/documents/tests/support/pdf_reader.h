// A PDF reader for the tests, written from the PDF 1.4 file syntax: lexical conventions, the eight object
// types, indirect objects, streams, the cross-reference table and the trailer, FlateDecode through squeeze,
// and content streams as a list of operators with their operands. It checks as it reads (the table against
// the real offsets, stream lengths against "endstream") and reports the first fault as text.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace canvas_test {

struct pdf_object {
  enum kind_t { null, boolean, number, string, name, array, dictionary, reference, stream } kind = null;
  bool flag = false;
  double value = 0;  // number; for a reference its object number
  bool is_integer = false;
  std::string text;  // string bytes, name without "/"
  std::vector<pdf_object> items;  // array
  std::map<std::string, pdf_object> entries;  // dictionary, and a stream's dictionary
  std::string data;  // a stream's raw bytes

  const pdf_object *get(const std::string &key) const;
  int integer() const { return static_cast<int>(value); }
};

// Content operators and their operands, in order.
struct pdf_operation {
  std::string op;
  std::vector<pdf_object> operands;
};

struct pdf_file {
  std::string bytes;
  std::string header;  // the first line
  std::map<int, pdf_object> objects;  // by number, read at the table's offsets
  std::map<int, long> offsets;  // from the table
  int size = 0;  // the trailer's /Size
  pdf_object trailer;
  long startxref = 0;

  // Parses and checks the whole file; false with `error` set on the first fault.
  bool parse(const std::string &file);
  std::string error;

  // Follows a reference (once); other objects come back as they are. Null for a missing object.
  const pdf_object *resolve(const pdf_object *object) const;
  const pdf_object *catalog() const;
  // The pages of the tree, in order.
  std::vector<const pdf_object *> pages() const;
  // The stream's bytes with its filters undone (FlateDecode only); false when they do not decode.
  bool decode(const pdf_object &stream, std::string &out) const;
  // Object numbers that no reference reaches from the trailer.
  std::vector<int> unreferenced() const;
  // References to objects the file does not hold.
  std::vector<int> missing() const;
};

// Parses one object from `text` at `pos` (whitespace and comments first skipped). False on malformed input.
bool pdf_parse_object(const std::string &text, size_t &pos, pdf_object &out);
// Splits a decoded content stream into operations; false on malformed input.
bool pdf_parse_content(const std::string &content, std::vector<pdf_operation> &out);

}  // namespace canvas_test
