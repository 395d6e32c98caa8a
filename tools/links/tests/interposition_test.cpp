// A program linking quillet, netimage and squeeze beside textlayout: Pango brings system libraries into the
// process that define the same C names as netimage and squeeze. Text must still draw, and the program's calls
// and the suite's own must reach the suite's functions.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>
#include <string.h>

#include <string>
#include <utility>

#include "netimage.h"
#include "outside_leaks.h"
#include "quillet.h"
#include "squeeze.h"
#include "textlayout.h"

// The libraries Pango brings keep their configuration for the life of the process and lose a few of its
// blocks on the way: not the suite's.
extern "C" const char *__lsan_default_suppressions() { return SUITE_OUTSIDE_LEAK_SUPPRESSIONS; }

namespace {

// The file name of the library that defines the function at address.
std::string library_of(void *address) {
  Dl_info info;
  if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) return "";
  const char *slash = strrchr(info.dli_fname, '/');
  return slash != nullptr ? slash + 1 : info.dli_fname;
}

// Whether a library loaded in the process, other than the one at ours, defines name itself: the premise of
// the test, found in the process rather than named.
bool defined_elsewhere(const char *name, void *ours) {
  struct Search {
    const char *name;
    std::string ours;
    bool found;
  } search{name, "", false};
  Dl_info info;
  if (dladdr(ours, &info) != 0 && info.dli_fname != nullptr) search.ours = info.dli_fname;
  dl_iterate_phdr(
      [](dl_phdr_info *object, size_t, void *data) {
        auto *s = static_cast<Search *>(data);
        const std::string file = object->dlpi_name;
        if (file.empty() || file == s->ours) return 0;
        void *handle = dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (handle == nullptr) return 0;
        Dl_info where;
        void *symbol = dlsym(handle, s->name);
        s->found = symbol != nullptr && dladdr(symbol, &where) != 0 && where.dli_fname != nullptr &&
                   file == where.dli_fname;
        dlclose(handle);
        return s->found ? 1 : 0;
      },
      &search);
  return search.found;
}

TEST(Interposition, SuiteFunctionsStayTheSuites) {
  SDLTextLayout_Context *c = SDLTextLayout_CreateContext();
  SDLTextLayout_SetText(c, "Pango draws with the system's font libraries", -1);
  SDL_Surface *s = SDLTextLayout_CreateSurfaceDraw(c);
  ASSERT_NE(nullptr, s);
  int inked = 0;
  for (int i = 0; i < s->w * s->h; ++i) inked += (static_cast<const Uint32 *>(s->pixels)[i] & 0xFF) != 0;
  EXPECT_GT(inked, 100);
  SDL_FreeSurface(s);
  SDLTextLayout_FreeContext(c);

  // Loaded now, the system's libraries define these names as well.
  const std::pair<const char *, void *> shared_names[] = {
      {"crc32", reinterpret_cast<void *>(&crc32)},
      {"compress2", reinterpret_cast<void *>(&compress2)},
      {"png_access_version_number", reinterpret_cast<void *>(&png_access_version_number)}};
  for (const auto &[name, ours] : shared_names)
    EXPECT_TRUE(defined_elsewhere(name, ours)) << "no other library defines " << name << ": the test proves nothing";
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
