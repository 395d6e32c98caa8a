// Composer 669 and Extended 669 modules: eight channels, 64-row patterns cut by a break row, a speed for each
// pattern, and a running command that repeats on the rows after it until a note or another command.
#include <cstring>

#include "core.h"

namespace {

// Fills the shared song `of` from a file read strictly front to back: header, sample records,
// patterns. Test judges a header held on its own stack, while Load reads into mh, so Init must
// have allocated mh and the pattern buffer first. Load never seeks and needs the reader at the
// start of the file. Each pattern passes through the one buffer and becomes eight tracks before
// the next pattern overwrites it.
constexpr int channels = 8;
constexpr int rows = 64;
constexpr int pattern_bytes = rows * channels * 3;
constexpr int line_length = 36;
// A cell names its sample with 6 bits, 0 to 63, so no cell could reach a 65th sample.
constexpr int most_samples = 64;
constexpr int most_patterns = 128;
constexpr uint8_t end_of_orders = 0xFF;
constexpr uint8_t no_command = 0xFF;

struct header {
  char marker[2];
  char message[3 * line_length];
  uint8_t sample_count;
  uint8_t pattern_count;
  uint8_t loop_order;
  uint8_t orders[128];
  uint8_t speeds[128];
  uint8_t breaks[128];
};

header *mh = nullptr;
uint8_t *pattern = nullptr;

// Gives the loader's failure result, so that a caller can set the error and leave in one return
// statement.
int fail(int code) {
  Tambour_errno = code;
  return 0;
}

bool known_marker(const char *m) { return (m[0] == 'i' && m[1] == 'f') || (m[0] == 'J' && m[1] == 'N'); }

// The limits Test checks, held again by Load, which may be called without Test.
bool plausible(const header &h) {
  if (h.sample_count > most_samples || h.pattern_count > most_patterns || h.loop_order >= 128) return false;
  // All 128 entries are checked, even those past pattern_count, so a single stray value in an
  // unused slot refuses the file.
  for (int i = 0; i < 128; ++i) {
    if (h.orders[i] >= 0x80 && h.orders[i] != end_of_orders) return false;
    if (h.speeds[i] == 0 || h.speeds[i] > 32) return false;
    // convert_track runs through row breaks[p] inclusive, so 63 is the highest value that stays
    // inside the pattern buffer.
    if (h.breaks[i] >= rows) return false;
  }
  return true;
}

bool read_header(header &h) {
  if (!_tb_read_string(h.marker, 2, modreader) || !_tb_read_string(h.message, sizeof h.message, modreader))
    return false;
  h.sample_count = static_cast<uint8_t>(modreader->Get(modreader));
  h.pattern_count = static_cast<uint8_t>(modreader->Get(modreader));
  h.loop_order = static_cast<uint8_t>(modreader->Get(modreader));
  return _tb_read_string(reinterpret_cast<char *>(h.orders), 128, modreader) &&
         _tb_read_string(reinterpret_cast<char *>(h.speeds), 128, modreader) &&
         _tb_read_string(reinterpret_cast<char *>(h.breaks), 128, modreader) && !modreader->Eof(modreader);
}

// The three message lines, blanks trimmed, each followed by a carriage return; none when all are empty.
void build_comment(header &h) {
  char *line[3];
  for (int l = 0; l < 3; ++l) {
    line[l] = h.message + l * line_length;
    // Trims in place from the right, so a line of 36 blanks starts with a zero byte and counts as
    // empty below.
    for (int n = line_length; n > 0 && line[l][n - 1] == ' '; --n) line[l][n - 1] = '\0';
  }
  if (line[0][0] == '\0' && line[1][0] == '\0' && line[2][0] == '\0') return;
  // 112 bytes hold three full lines, three carriage returns and a closing zero: 3 * 36 + 3 + 1.
  auto *comment = static_cast<char *>(Tambour_malloc(112));
  if (comment == nullptr) return;  // the song plays without it
  size_t at = 0;
  for (int l = 0; l < 3; ++l) {
    // A full line has no terminator and runs straight into the next one, hence the limit.
    size_t n = strnlen(line[l], line_length);
    std::memcpy(comment + at, line[l], n);
    at += n;
    comment[at++] = '\r';
  }
  comment[111] = '\0';
  of.comment = comment;
}

// Emits one command. Leaving the switch by break also makes it the running command, while return
// leaves the running one as it was: commands 0, 1, 2 and 4 can repeat on later rows, 3 and 5 act
// on their own row only.
void convert_command(uint8_t command, uint8_t parameter, uint8_t &running, uint8_t &running_parameter) {
  switch (command) {
    case 0:
    case 1:
    case 2: UniPTEffect(static_cast<uint8_t>(command + 1), parameter); break;
    case 3: UniEffect(OP_S3M_F, static_cast<uint16_t>(0xF0 | parameter)); return;
    case 4: UniPTEffect(0x4, parameter); break;
    case 5:
      if (parameter != 0) UniPTEffect(0xF, parameter);
      return;
    default: return;
  }
  running = command;
  running_parameter = parameter;
}

// Builds the track of channel c in pattern p, up to and including the break row. The pattern
// buffer must already hold pattern p; a null result makes Load give up.
uint8_t *convert_track(int p, int c) {
  uint8_t running = no_command, running_parameter = 0;
  UniReset();
  // Tempo and the pattern's own speed go out ahead of row 0's events, so the speed changes along
  // with the pattern.
  UniPTEffect(0xF, 78);
  UniPTEffect(0xF, mh->speeds[p]);
  for (int r = 0; r <= mh->breaks[p]; ++r) {
    // Cells lie row by row with the eight channels side by side: row 2, channel 1 starts at (2 * 8
    // + 1) * 3 = 51.
    const uint8_t *cell = pattern + (r * channels + c) * 3;
    uint8_t b0 = cell[0], b1 = cell[1], b2 = cell[2];
    // Below 0xFE, the first two bytes pack note, instrument and volume: 0x4D 0x2F gives note 19 +
    // 24 = 43, instrument 0x12 = 18 and, further down, volume 15 * 4 = 60. 0xFE carries a volume
    // without a note, 0xFF neither.
    if (b0 < 0xFE) {
      UniEffect(OP_INSTRUMENT, static_cast<uint16_t>((b0 & 3) << 4 | b1 >> 4));
      running = no_command;  // a new note stops the running command
      UniEffect(OP_NOTE, static_cast<uint16_t>((b0 >> 2) + 24));
    }
    if (b0 != 0xFF) UniPTEffect(0xC, static_cast<uint8_t>((b1 & 0xF) * 4));
    if (b2 != no_command) {
      // Runs after the note has cleared the running command, so a command beside a note can start
      // a new run.
      convert_command(static_cast<uint8_t>(b2 >> 4), b2 & 0xF, running, running_parameter);
    } else if (b0 >= 0xFE && running != no_command) {
      convert_command(running, running_parameter, running, running_parameter);
    } else {
      running = no_command;
    }
    UniNewline();
  }
  return UniDup();
}

}  // namespace

extern "C" {

int S69_Init(void) {
  pattern = static_cast<uint8_t *>(Tambour_malloc(pattern_bytes));
  mh = static_cast<header *>(Tambour_malloc(sizeof(header)));
  return pattern != nullptr && mh != nullptr;
}

void S69_Cleanup(void) {
  Tambour_free(pattern);
  Tambour_free(mh);
  pattern = nullptr;
  mh = nullptr;
}

int S69_Test(void) {
  header h;
  return read_header(h) && known_marker(h.marker) && plausible(h);
}

char *S69_LoadTitle(void) {
  char title[line_length];
  // The title is the first message line, right after the 2-byte marker.
  modreader->Seek(modreader, 2, SEEK_SET);
  if (!_tb_read_string(title, line_length, modreader)) return nullptr;
  return DupStr(title, line_length, 1);
}

int S69_Load(int) {
  if (!read_header(*mh)) return fail(TAMBOUR_ERR_LOADING_HEADER);
  if (!plausible(*mh)) return fail(TAMBOUR_ERR_NOT_A_MODULE);

  of.initial_speed = 4;
  of.initial_tempo = 78;
  of.title = DupStr(mh->message, line_length, 1);
  const char *kind = mh->marker[0] == 'J' ? "Extended 669" : "Composer 669";
  of.format_description = DupStr(kind, static_cast<uint16_t>(std::strlen(kind)), 0);
  of.channel_count = channels;
  of.pattern_count = mh->pattern_count;
  of.track_count = static_cast<uint16_t>(channels * mh->pattern_count);
  of.flags |= MODULE_XM_PERIODS | MODULE_LINEAR;
  of.instrument_count = of.sample_count = mh->sample_count;
  build_comment(*mh);

  // The order list ends at its first entry that names no pattern; a song without one is refused.
  if (!AllocPositions(128)) return 0;
  uint16_t kept = 0;
  // 0xFF stops the copy too, because pattern_count is at most 128.
  while (kept < 128 && mh->orders[kept] < mh->pattern_count) {
    of.positions[kept] = mh->orders[kept];
    ++kept;
  }
  if (kept == 0) return fail(TAMBOUR_ERR_LOADING_HEADER);
  of.position_count = kept;
  // A loop order beyond the kept entries restarts at the beginning: with 5 kept, 4 stays 4 and 5
  // becomes 0.
  of.restart_position = mh->loop_order < kept ? mh->loop_order : 0;

  if (!AllocSamples()) return 0;
  for (int i = 0; i < of.sample_count; ++i) {
    char name[13];
    if (!_tb_read_string(name, 13, modreader)) return fail(TAMBOUR_ERR_LOADING_HEADER);
    int32_t length = _tb_read_I_SLONG(modreader);
    int32_t loop_start = _tb_read_I_SLONG(modreader);
    int32_t loop_end = _tb_read_I_SLONG(modreader);
    if (modreader->Eof(modreader)) return fail(TAMBOUR_ERR_LOADING_HEADER);
    // 0xFFFFF marks a sample without a loop; as 0 it can't lie above a start of 0 or more, so the
    // loop flag stays off.
    if (loop_end == 0xFFFFF) loop_end = 0;
    if (length < 0 || loop_start < -1 || loop_end < -1) return fail(TAMBOUR_ERR_LOADING_HEADER);
    Tambour_Sample &s = of.samples[i];
    s.name = DupStr(name, 13, 1);
    s.data_offset = 0;
    s.speed = 0;
    s.length = static_cast<uint32_t>(length);
    s.volume = 64;
    s.loop_start = static_cast<uint32_t>(loop_start);
    s.loop_end = static_cast<uint32_t>(loop_end);
    s.flags = loop_start < loop_end ? SAMPLE_LOOP : 0;
  }

  if (!AllocPatterns() || !AllocTracks()) return 0;
  for (int p = 0; p < of.pattern_count; ++p) {
    of.pattern_rows[p] = static_cast<uint16_t>(mh->breaks[p] + 1);
    // The full 1536 bytes are read even when the break row cuts the pattern short; otherwise the
    // next pattern would start in the wrong place.
    if (!_tb_read_string(reinterpret_cast<char *>(pattern), pattern_bytes, modreader) || modreader->Eof(modreader))
      return fail(TAMBOUR_ERR_LOADING_PATTERN);
    for (int c = 0; c < channels; ++c)
      if ((of.tracks[p * channels + c] = convert_track(p, c)) == nullptr) return 0;
  }
  return 1;
}

}  // extern "C"

Tambour_Loader load_669 = {nullptr,     "669",        "669 (Composer 669, Unis 669)", S69_Init, S69_Test, S69_Load,
                           S69_Cleanup, S69_LoadTitle};
