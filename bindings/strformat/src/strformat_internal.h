// What vasprintf does with the engine's result, apart from the engine, so that the length limit can be tested
// without formatting 2 GiB.
#pragma once

#include <cstddef>

namespace strformat {

// Stores text (length characters, from vasnprintf) through resultp and returns the length; a null text gives
// -1 with the engine's errno, a length above INT_MAX frees the text and gives -1 with E2BIG.
int store_result(char **resultp, char *text, size_t length);

}  // namespace strformat
