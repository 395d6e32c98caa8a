// Decoding speed of the built-in converters: UTF-16 and Latin-1 to UTF-8, on prose (mostly ASCII) and on
// text where every fourth character lies above ASCII.
#include <stdint.h>

#include <vector>

#include "quorle.h"
#include "suite_bench.h"

namespace {

constexpr size_t kTextBytes = 1 << 20;

// A Latin-1 byte is its own code point, so a zero high byte completes the unit and the result is
// twice as long: E9 becomes E9 00.
std::vector<uint8_t> to_utf16le(const std::vector<uint8_t> &latin1) {
  std::vector<uint8_t> out;
  for (uint8_t c : latin1) {
    out.push_back(c);
    out.push_back(0);
  }
  return out;
}

// Takes the text by value, so the caller's copy stays plain. With i a multiple of 4 the bytes run
// 0xC0, 0xC4 up to 0xFC and start again at i = 64, each one taking two bytes in UTF-8.
std::vector<uint8_t> accented(std::vector<uint8_t> text) {
  for (size_t i = 0; i < text.size(); i += 4) text[i] = static_cast<uint8_t>(0xC0 + i % 0x40);
  return text;
}

void run(const char *name, xmlCharEncodingHandlerPtr h, const std::vector<uint8_t> &in) {
  std::vector<unsigned char> out(in.size() * 2 + 16);
  suite_bench::report_throughput(name, static_cast<double>(in.size()), [&] {
    // The converter overwrites both lengths with what it used, so each run of the lambda must set
    // them afresh.
    int outlen = static_cast<int>(out.size()), inlen = static_cast<int>(in.size());
    h->toUtf8(out.data(), &outlen, in.data(), &inlen);
    suite_bench::keep(outlen);
  });
}

}  // namespace

int main() {
  xmlInitCharEncodingHandlers();
  std::vector<uint8_t> prose = suite_bench::licence_text(kTextBytes);
  // Clearing the top bit leaves pure ASCII, so accented() alone decides which characters need two
  // bytes.
  for (uint8_t &c : prose) c &= 0x7F;
  std::vector<uint8_t> mixed = accented(prose);
  xmlCharEncodingHandlerPtr le = xmlFindCharEncodingHandler("UTF-16LE"), be = xmlFindCharEncodingHandler("UTF-16BE"),
                            latin1 = xmlFindCharEncodingHandler("ISO-8859-1");
  std::vector<uint8_t> prose16 = to_utf16le(prose), mixed16 = to_utf16le(mixed);
  std::vector<uint8_t> prose16be(prose16.size());
  for (size_t i = 0; i + 1 < prose16.size(); i += 2) {
    prose16be[i] = prose16[i + 1];
    prose16be[i + 1] = prose16[i];
  }
  run("utf16le_to_utf8_prose", le, prose16);
  run("utf16le_to_utf8_accented", le, mixed16);
  run("utf16be_to_utf8_prose", be, prose16be);
  run("latin1_to_utf8_prose", latin1, prose);
  run("latin1_to_utf8_accented", latin1, mixed);
  xmlCleanupCharEncodingHandlers();
  return 0;
}
