// The functions loaders fill `of` with: its arrays, the name fields and the song message.
#include <cstring>

#include "core.h"

namespace {

// Allocates the arrays owned by the global `of` record and turns text from a module into strings.
// Apart from the order list, whose size is an argument, the Alloc functions read their sizes from
// `of`, so a loader sets the counts before calling and fills the entries afterwards. A zero count
// is recorded as "not a module". On failure they return 0 and leave what `of` already holds for
// release_module_contents.
bool refuse_empty(int count) {
  if (count != 0) return false;
  tambour::record_error(TAMBOUR_ERR_NOT_A_MODULE);
  return true;
}

}  // namespace

extern "C" {

int AllocPositions(int count) {
  if (refuse_empty(count) || count < 0) return 0;
  Tambour_free(of.positions);
  of.positions = static_cast<uint16_t *>(Tambour_calloc(static_cast<size_t>(count), sizeof(uint16_t)));
  return of.positions != nullptr;
}

int AllocPatterns(void) {
  // The condition becomes 0 or 1, so one check refuses a module lacking either patterns or
  // channels.
  if (refuse_empty(of.pattern_count != 0 && of.channel_count != 0)) return 0;
  size_t patterns = size_t{of.pattern_count} + 1;  // one spare pattern
  Tambour_free(of.patterns);
  Tambour_free(of.pattern_rows);
  of.patterns = static_cast<uint16_t *>(Tambour_calloc(patterns * of.channel_count, sizeof(uint16_t)));
  of.pattern_rows = static_cast<uint16_t *>(Tambour_calloc(patterns, sizeof(uint16_t)));
  if (of.patterns == nullptr || of.pattern_rows == nullptr) return 0;
  // Patterns start with 64 rows and consecutive track numbers: with 4 channels, pattern 2 gets
  // tracks 8 to 11. The spare pattern is numbered the same way.
  for (size_t p = 0; p < patterns; ++p) {
    of.pattern_rows[p] = 64;
    for (size_t c = 0; c < of.channel_count; ++c)
      of.patterns[p * of.channel_count + c] = static_cast<uint16_t>(p * of.channel_count + c);
  }
  return 1;
}

int AllocTracks(void) {
  if (refuse_empty(of.track_count)) return 0;
  Tambour_free(of.tracks);
  of.tracks = static_cast<uint8_t **>(Tambour_calloc(of.track_count, sizeof(uint8_t *)));
  return of.tracks != nullptr;
}

int AllocInstruments(void) {
  if (refuse_empty(of.instrument_count)) return 0;
  Tambour_free(of.instruments);
  of.instruments = static_cast<Tambour_Instrument *>(Tambour_calloc(of.instrument_count, sizeof(Tambour_Instrument)));
  if (of.instruments == nullptr) return 0;
  for (uint16_t n = 0; n < of.instrument_count; ++n) {
    Tambour_Instrument &i = of.instruments[n];
    // By default instrument n plays sample n, with its 120 notes unshifted.
    for (int note = 0; note < 120; ++note) {
      i.note_sample[note] = n;
      i.note_map[note] = static_cast<uint8_t>(note);
    }
    i.global_volume = 64;
  }
  return 1;
}

int AllocSamples(void) {
  if (refuse_empty(of.sample_count)) return 0;
  Tambour_free(of.samples);
  of.samples = static_cast<Tambour_Sample *>(Tambour_calloc(of.sample_count, sizeof(Tambour_Sample)));
  if (of.samples == nullptr) return 0;
  for (uint16_t n = 0; n < of.sample_count; ++n) {
    Tambour_Sample &s = of.samples[n];
    s.panning = TAMBOUR_PAN_CENTER;
    s.volume = 64;
    s.global_volume = 64;
    // No driver handle yet: release_module_contents unloads only handles from 0 up.
    s.handle = -1;
  }
  return 1;
}

// Trimming comes first, then the cut at a zero: the bytes AB, zero, CD and two spaces give "AB"
// with stop_at_zero and "AB.CD" without, as inner control bytes and bytes from 0x80 up turn into
// dots. The caller owns the result, which is null when memory runs out.
char *DupStr(const char *bytes, uint16_t length, int stop_at_zero) {
  size_t n = bytes != nullptr ? length : 0;
  // Trailing blanks, control bytes and bytes from 0x80 up (all at most 32 as signed bytes) go.
  while (n > 0 && static_cast<int8_t>(bytes[n - 1]) <= 32) --n;
  if (stop_at_zero) {
    const void *zero = std::memchr(bytes, 0, n);
    if (zero != nullptr) n = static_cast<size_t>(static_cast<const char *>(zero) - bytes);
  }
  auto *text = static_cast<char *>(Tambour_malloc(n + 1));
  if (text == nullptr) return nullptr;
  for (size_t i = 0; i < n; ++i) text[i] = static_cast<int8_t>(bytes[i]) < 32 ? '.' : bytes[i];
  return text;
}

int ReadComment(uint16_t length) {
  if (length != 0) {
    Tambour_free(of.comment);
    of.comment = static_cast<char *>(Tambour_malloc(size_t{length} + 1));
    if (of.comment == nullptr) return 0;
    _tb_read_string(of.comment, length, modreader);
    for (uint16_t i = 0; i < length; ++i)
      if (of.comment[i] == '\r') of.comment[i] = '\n';
  }
  // Runs for length 0 too, so an empty comment ends up as a null pointer.
  if (of.comment != nullptr && of.comment[0] == '\0') {
    Tambour_free(of.comment);
    of.comment = nullptr;
  }
  return 1;
}

int ReadLinedComment(uint16_t length, uint16_t line_length) {
  if (line_length == 0) return 0;
  if (length == 0) return 1;
  // Rounds up to count a short last line: 100 bytes in lines of 40 make 3 lines and an area of
  // 120, whose tail is blank from the fill below.
  size_t lines = (size_t{length} + line_length - 1) / line_length;
  size_t area = lines * line_length;
  auto *raw = static_cast<char *>(Tambour_malloc(area + 1));
  if (raw == nullptr) return 0;
  std::memset(raw, ' ', area);
  _tb_read_string(raw, length, modreader);
  // Each line loses its trailing blanks and ends at its first zero.
  size_t total = 0;
  for (size_t l = 0; l < lines; ++l) {
    char *line = raw + l * line_length;
    size_t n = line_length;
    while (n > 0 && line[n - 1] == ' ') line[--n] = '\0';
    const void *zero = std::memchr(line, 0, line_length);
    size_t text = zero != nullptr ? static_cast<size_t>(static_cast<const char *>(zero) - line) : line_length;
    total += text + 1;
  }
  int result = 1;
  // A line adds at least 1 to total for its line end, so only a larger total means there is text.
  // Otherwise any earlier comment stays.
  if (total > lines) {
    Tambour_free(of.comment);
    of.comment = static_cast<char *>(Tambour_malloc(total + 1));
    if (of.comment == nullptr) {
      result = 0;
    } else {
      char *out = of.comment;
      for (size_t l = 0; l < lines; ++l) {
        const char *line = raw + l * line_length;
        const void *zero = std::memchr(line, 0, line_length);
        size_t text = zero != nullptr ? static_cast<size_t>(static_cast<const char *>(zero) - line) : line_length;
        std::memcpy(out, line, text);
        out += text;
        *out++ = '\r';
      }
    }
  }
  Tambour_free(raw);
  return result;
}

}  // extern "C"
