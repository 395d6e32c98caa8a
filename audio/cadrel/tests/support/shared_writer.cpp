// A song from a written image; see shared_writer.h.
#include "support/shared_writer.h"

namespace cadreltest {

std::unique_ptr<CSoundFile> load_song(const bytes &image) {
  auto song = std::make_unique<CSoundFile>();
  if (!song->Create(image.data(), static_cast<uint32_t>(image.size()))) return nullptr;
  return song;
}

}  // namespace cadreltest
