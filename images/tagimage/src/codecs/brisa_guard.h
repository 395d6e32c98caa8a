// The guard around brisa calls that the JPEG codecs share.
#pragma once

#include <csetjmp>

namespace tagimage {

// Arms the jump point and makes one brisa call; false when the codec's error exit jumped back. The call is
// a lambda over plain values, so nothing with a destructor lives between the jump point and brisa, and the
// jump crosses only brisa's own frames.
template <class Call> bool brisa_guarded(std::jmp_buf &jump, Call call) {
  if (setjmp(jump) != 0) return false;
  call();
  return true;
}

}  // namespace tagimage
