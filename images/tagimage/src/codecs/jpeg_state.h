// The codec state the JPEG codecs hang on a handle: made with their tags merged, and let go with the tag
// methods they wrapped given back.
#pragma once

#include <cstring>

#include "handle.h"
#include "tagimage_io.h"

namespace tagimage {

// A zeroed state after merging the codec's tags; null after an error naming what failed.
template <class State, int N> State *new_jpeg_state(TIFF *tif, const TIFFFieldInfo (&fields)[N], const char *module,
                                                    const char *tags_name, const char *state_name) {
  if (!_TIFFMergeFieldInfo(tif, fields, N)) {
    TIFFErrorExt(tif->tif_clientdata, module, "Merging %s codec-specific tags failed", tags_name);
    return nullptr;
  }
  auto *sp = static_cast<State *>(_TIFFmalloc(sizeof(State)));
  if (sp == nullptr) {
    TIFFErrorExt(tif->tif_clientdata, module, "No space for %s state block", state_name);
    return nullptr;
  }
  std::memset(sp, 0, sizeof *sp);
  return sp;
}

// The last step of a clean-up, once the state holds nothing else: the parent tag methods back, the state
// freed and the handle's compression methods the defaults again.
template <class State> void release_jpeg_state(TIFF *tif, State *sp) {
  tif->tif_tagmethods.vgetfield = sp->vgetparent;
  tif->tif_tagmethods.vsetfield = sp->vsetparent;
  tif->tif_tagmethods.printdir = sp->printdir_parent;
  _TIFFfree(sp);
  tif->tif_data = nullptr;
  _TIFFSetDefaultCompressionState(tif);
}

}  // namespace tagimage
