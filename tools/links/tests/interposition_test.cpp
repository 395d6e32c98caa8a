// A program linking quillet, netimage and squeeze beside textlayout: Pango brings Debian's FreeType, libpng
// and zlib into the process, whose C names netimage and squeeze define too. Text must still draw, and the
// program's calls and the suite's own must reach the suite's functions.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "netimage.h"
#include "quillet.h"
#include "squeeze.h"
#include "textlayout.h"

// Fontconfig, which Pango loads, keeps its configuration for the life of the process and loses a few of its
// blocks on the way: not the suite's.
extern "C" const char *__lsan_default_suppressions() { return "leak:libfontconfig.so.1\n"; }

namespace {

// The file name of the library that defines the function at address.
std::string library_of(void *address) {
  Dl_info info;
  if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) return "";
  const char *slash = strrchr(info.dli_fname, '/');
  return slash != nullptr ? slash + 1 : info.dli_fname;
}

TEST(Interposition, SuiteFunctionsStayTheSuites) {
  SDLTextLayout_Context *c = SDLTextLayout_CreateContext();
  SDLTextLayout_SetText(c, "Pango draws with Debian's FreeType", -1);
  SDL_Surface *s = SDLTextLayout_CreateSurfaceDraw(c);
  ASSERT_NE(nullptr, s);
  int inked = 0;
  for (int i = 0; i < s->w * s->h; ++i) inked += (static_cast<const Uint32 *>(s->pixels)[i] & 0xFF) != 0;
  EXPECT_GT(inked, 100);
  SDL_FreeSurface(s);
  SDLTextLayout_FreeContext(c);

  // Loaded now, Debian's libraries define these names as well.
  for (const char *name : {"libz.so.1", "libpng16.so.16", "libfreetype.so.6"}) {
    void *loaded = dlopen(name, RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(nullptr, loaded) << name << " is not in the process: the test proves nothing";
    if (loaded != nullptr) dlclose(loaded);
  }
  EXPECT_EQ("libsqueeze.so.1", library_of(reinterpret_cast<void *>(&crc32)));
  EXPECT_EQ("libsqueeze.so.1", library_of(reinterpret_cast<void *>(&compress2)));
  EXPECT_EQ("libnetimage.so.1", library_of(reinterpret_cast<void *>(&png_access_version_number)));
  EXPECT_EQ("libsqueeze.so.1", library_of(dlsym(RTLD_DEFAULT, "uncompress")));

  // They work as the suite's: a round trip through squeeze and a library of quillet's.
  const char text[] = "123456789";
  EXPECT_EQ(0xCBF43926u, crc32(0, reinterpret_cast<const uint8_t *>(text), 9));
  uint8_t packed[64], unpacked[16];
  uint32_t packed_length = sizeof packed, unpacked_length = sizeof unpacked;
  ASSERT_EQ(0, compress2(packed, &packed_length, reinterpret_cast<const uint8_t *>(text), 9, 9));
  ASSERT_EQ(0, uncompress(unpacked, &unpacked_length, packed, packed_length));
  EXPECT_EQ(0, memcmp(unpacked, text, 9));
  GY_Library *library = nullptr;
  ASSERT_EQ(0, GY_Init_Quillet(&library));
  EXPECT_EQ(0, GY_Done_Quillet(library));
}

}  // namespace
