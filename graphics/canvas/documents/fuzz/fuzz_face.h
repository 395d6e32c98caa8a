// The font of a subsetter fuzz input: quillet opens the bytes from memory first (a font it refuses gives
// no face, and the input is skipped), and canvas wraps the engine face. Scaled fonts made of it must be
// destroyed before this goes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "canvas-gy.h"

namespace document_fuzz {

struct fuzz_face {
  std::vector<uint8_t> bytes;  // the memory face reads them while it lives
  GY_Library *library = nullptr;
  GY_Face *gy = nullptr;
  canvas_font_face_t *face = nullptr;

  fuzz_face(const uint8_t *data, size_t size) : bytes(data, data + size) {
    if (GY_Init_Quillet(&library) != 0) {
      library = nullptr;
      return;
    }
    if (GY_New_Memory_Face(library, bytes.data(), static_cast<long>(bytes.size()), 0, &gy) != 0) {
      gy = nullptr;
      return;
    }
    face = canvas_gy_font_face_create_for_gy_face(gy, 0);
  }
  ~fuzz_face() {
    if (face != nullptr) {
      canvas_font_face_destroy(face);
      // Held-over fonts still point at the engine face: release them before it goes.
      canvas_debug_reset_static_data();
    }
    if (gy != nullptr) GY_Done_Face(gy);
    if (library != nullptr) GY_Done_Quillet(library);
  }
  fuzz_face(const fuzz_face &) = delete;
  fuzz_face &operator=(const fuzz_face &) = delete;
};

}  // namespace document_fuzz
