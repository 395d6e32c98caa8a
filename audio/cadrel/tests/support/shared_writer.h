// The shared module writer, packers and plain reader under the tests' own namespace, and a song made from a
// written image.
#pragma once

#include <memory>

#include "cadrel_song.h"
#include "module_packers.h"
#include "module_reader.h"
#include "module_writer.h"

namespace cadreltest {

using namespace ::module_reader;
using namespace ::module_writer;

// A song made by Create, or null when no reader accepts the image.
std::unique_ptr<CSoundFile> load_song(const bytes &image);

}  // namespace cadreltest
