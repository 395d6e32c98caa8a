// The search path as a client of the exported calls builds it: directories added later are searched first,
// freeing the list leaves only names that open as they stand, and the allocator gives a block even for 0 bytes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "patchsynth.h"
#include "support/midi_writers.h"

namespace {

std::string read_all(SDL_RWops *rw) {
  std::string text(64, '\0');
  const size_t got = SDL_RWread(rw, text.data(), 1, static_cast<int>(text.size()));
  SDL_RWclose(rw);
  text.resize(got);
  return text;
}

TEST(PatchsynthPaths, NewestDirectoryFirstUntilTheListIsFreed) {
  midiw::Scratch scratch;
  scratch.write_text("old/tone.cfg", "old");
  scratch.write_text("new/tone.cfg", "new");
  scratch.write_text("old/only-old.cfg", "only old");
  free_pathlist();
  // Without a separator at the end: the search inserts one.
  add_to_pathlist((scratch.dir / "old").c_str());
  add_to_pathlist((scratch.dir / "new").c_str());
  SDL_RWops *rw = open_file("tone.cfg");
  ASSERT_NE(rw, nullptr);
  EXPECT_EQ(read_all(rw), "new");
  rw = open_file("only-old.cfg");
  ASSERT_NE(rw, nullptr);
  EXPECT_EQ(read_all(rw), "only old");
  free_pathlist();
  EXPECT_EQ(open_file("tone.cfg"), nullptr);
  // A full name still opens as it stands.
  rw = open_file((scratch.dir / "old/tone.cfg").c_str());
  ASSERT_NE(rw, nullptr);
  EXPECT_EQ(read_all(rw), "old");
}

TEST(PatchsynthPaths, SafeMallocGivesUsableBlocks) {
  for (size_t size : {size_t{0}, size_t{1}, size_t{4096}}) {
    SCOPED_TRACE(size);
    auto *block = static_cast<unsigned char *>(safe_malloc(size));
    ASSERT_NE(block, nullptr);
    std::memset(block, 0xA5, size);
    std::free(block);  // the C runtime's block
  }
}

}  // namespace
