// A PostScript tokenizer and a checker of the Document Structuring Conventions, written from the PostScript
// Language Reference (syntax, 3.2) and Adobe's Document Structuring Conventions 3.0, for reading what the
// PostScript back end writes: header comments, pages in order, trailer and end of file, balanced q/Q and
// save/restore, and every font selected only after its definition.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace canvas_test {

struct ps_token {
  enum kind_t { number, name, literal_name, string, hex_string, data, open, close } kind;
  std::string text;  // strings unescaped; data is the raw bytes after "image" up to and with "~>"
  size_t offset;  // in the document
};

// False with a reason for malformed syntax (an unclosed string or procedure, a stray delimiter).
bool ps_tokenize(const std::string &text, std::vector<ps_token> &tokens, std::string *error);

struct ps_summary {
  std::string first_line;
  std::map<std::string, std::string> header;  // "%%Key:" of the header comments, before %%EndComments
  std::vector<std::string> header_lines;  // every header comment line after the first
  std::vector<std::string> setup_lines;  // between %%BeginSetup and %%EndSetup
  std::vector<std::vector<std::string>> page_setup_lines;  // per page, between its Page and EndPageSetup
  std::vector<std::string> page_boxes;  // per page, the %%PageBoundingBox value
  int pages = 0;
  std::vector<std::string> fonts_defined;
  std::vector<std::string> fonts_used;
  std::vector<ps_token> tokens;
};

// Checks the document and fills the summary; false with a reason on the first broken rule.
bool ps_check_document(const std::string &text, ps_summary &summary, std::string *error);

// The image data of the n-th "image" operator (inline after it, or the strings of the CanvasImageData array
// before it), ASCII85 and LZW decoded.
bool ps_image_data(const ps_summary &summary, int n, std::vector<unsigned char> &pixels);

}  // namespace canvas_test
