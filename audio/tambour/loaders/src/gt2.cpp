// Graoumf Tracker 2 modules: recognised and their chunks walked, but no module is built, so loading them
// fails. The walk reads each known chunk's listed fields and passes over its arrays; it ends at the first tag
// it does not know. Nothing is printed: callers may be writing sound on standard output.
#include <cstring>

#include "core.h"

namespace {

enum class chunk { header, track_volumes, comment, song, patterns, pattern, orchestra, bare, unknown };

struct known_chunk {
  char tag[5];
  chunk kind;
};

constexpr known_chunk chunks[] = {
    {"TVOL", chunk::track_volumes}, {"XCOM", chunk::comment},   {"SONG", chunk::song}, {"PATS", chunk::patterns},
    {"PATD", chunk::pattern},       {"ORCH", chunk::orchestra}, {"INST", chunk::bare}, {"SAMP", chunk::bare},
    {"VENV", chunk::bare},          {"TENV", chunk::bare},      {"PENV", chunk::bare}, {"ENDC", chunk::bare},
};

constexpr int64_t cell_bytes = 5;

uint8_t byte() { return static_cast<uint8_t>(modreader->Get(modreader)); }
uint16_t word() { return _tb_read_M_UWORD(modreader); }
uint32_t dword() { return _tb_read_M_ULONG(modreader); }

// Passes over an array; false when its end lies beyond what a position can say.
bool skip(int64_t bytes) {
  int64_t to = int64_t{modreader->Tell(modreader)} + bytes;
  if (to > INT32_MAX) return false;
  modreader->Seek(modreader, static_cast<int32_t>(to), SEEK_SET);
  return true;
}

chunk read_tag() {
  char tag[4];
  for (int i = 0; i < 3; ++i) tag[i] = static_cast<char>(byte());
  if (std::memcmp(tag, "GT2", 3) == 0) return chunk::header;
  tag[3] = static_cast<char>(byte());
  for (const known_chunk &k : chunks)
    if (std::memcmp(tag, k.tag, 4) == 0) return k.kind;
  return chunk::unknown;
}

// Reads one chunk's fields; false at a tag of no known chunk.
bool walk_chunk() {
  switch (read_tag()) {
    case chunk::header: {
      byte();  // version
      dword();  // chunk size
      if (!skip(32 + 160)) return false;  // module name, comments and author
      byte();
      byte();
      word();  // date
      if (!skip(24)) return false;  // tracker name
      word();  // speed
      word();  // tempo
      word();  // master volume
      return skip(int64_t{word()} * 2);  // voice panning
    }
    case chunk::track_volumes: dword(); return skip(int64_t{word()} * 2);
    case chunk::comment: dword(); return skip(dword());
    case chunk::song: {
      dword();
      uint16_t length = word();
      word();  // restart position
      return skip(int64_t{length} * 2);
    }
    case chunk::patterns:
      dword();
      word();
      word();
      return true;
    case chunk::pattern: {
      dword();
      word();  // pattern number
      if (!skip(16)) return false;  // name
      word();  // coding version
      int64_t lines = word(), tracks = word();
      return skip(lines * tracks * cell_bytes);
    }
    case chunk::orchestra:
      dword();
      word();
      return true;
    case chunk::bare: return true;
    case chunk::unknown: return false;
  }
  return false;
}

}  // namespace

extern "C" {

int GT2_Init(void) { return 1; }

void GT2_Cleanup(void) {}

int GT2_Test(void) {
  char id[3];
  modreader->Seek(modreader, 0, SEEK_SET);
  if (!_tb_read_string(id, 3, modreader)) return 0;
  return std::memcmp(id, "GT2", 3) == 0;
}

char *GT2_LoadTitle(void) {
  char title[32];
  modreader->Seek(modreader, 8, SEEK_SET);
  if (!_tb_read_string(title, 32, modreader)) return nullptr;
  return DupStr(title, 32, 1);
}

// Every chunk read consumes bytes, and a reader at its end gives no known tag, so the walk ends.
int GT2_Load(int) {
  modreader->Seek(modreader, 0, SEEK_SET);
  while (walk_chunk()) {
  }
  return 0;
}

}  // extern "C"

Tambour_Loader load_gt2 = {
    nullptr, "Graoumf Tracker 2 module", "Graoumf Tracker 2", GT2_Init, GT2_Test, GT2_Load, GT2_Cleanup, GT2_LoadTitle};
