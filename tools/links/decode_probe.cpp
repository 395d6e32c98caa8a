// Decodes files through decoderhub (sounds) and netimage (PNG images) loaded at run time, and prints for
// each file its decoded byte count and a digest of the bytes, or "refused". With --outside, SDL 1.2 and
// Pango's pangoft2 are loaded RTLD_GLOBAL first, as a language runtime or a plugin host would.
// Usage: links_decode_probe [--outside] DECODERHUB NETIMAGE (hub:FILE | png:FILE)...
#include <dlfcn.h>

#include <cinttypes>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "decoderhub.h"
#include "netimage.h"
#include "outside_libraries.h"

namespace {

// F is deduced from the slot, so the pointer takes the type declared in the library's header; only
// the name is looked up at run time, and a name paired with the wrong slot would still compile.
template <class F> bool bind(void *library, F *&slot, const char *name) {
  slot = reinterpret_cast<F *>(dlsym(library, name));
  if (slot == nullptr) std::fprintf(stderr, "%s: %s\n", name, dlerror());
  return slot != nullptr;
}

// A running FNV-1a hash (xor the byte, then multiply) and a byte count. Order matters, but how the
// data is split between calls does not: adding "ab" equals adding "a" and then "b".
struct Digest {
  uint64_t bytes = 0;
  uint64_t fnv = 0xcbf29ce484222325u;
  void add(const void *data, size_t n) {
    const auto *p = static_cast<const uint8_t *>(data);
    for (size_t i = 0; i < n; ++i) fnv = (fnv ^ p[i]) * 0x100000001b3u;
    bytes += n;
  }
};

// decltype doesn't evaluate its operand, so these members borrow the header's signatures without
// referring to the functions themselves; bind fills them in.
struct Hub {
  decltype(&Tone_Init) init;
  decltype(&Tone_NewSampleFromFile) open;
  decltype(&Tone_DecodeAll) decode_all;
  decltype(&Tone_FreeSample) free_sample;
};

struct Png {
  decltype(&png_create_read_struct) create_read;
  decltype(&png_create_info_struct) create_info;
  decltype(&png_init_io) init_io;
  decltype(&png_read_png) read_png;
  decltype(&png_get_rows) rows;
  decltype(&png_get_rowbytes) row_bytes;
  decltype(&png_get_image_height) height;
  decltype(&png_destroy_read_struct) destroy_read;
};

// The whole sound as decoded, in the decoder's own format.
bool decode_sound(const Hub &hub, const char *path, Digest &digest) {
  Tone_Sample *sample = hub.open(path, nullptr, 16384);
  if (sample == nullptr) return false;
  const uint32_t n = hub.decode_all(sample);
  // A sample that opens can still fail midway, so the flag is read after decoding and before the
  // sample is freed. The digest then holds partial data, which main doesn't print.
  const bool ok = (sample->flags & TONE_SAMPLEFLAG_ERROR) == 0;
  // The format fields are hashed too, so equal bytes at another rate give another digest; the
  // printed count includes their sizes as well as n.
  digest.add(&sample->actual.format, sizeof sample->actual.format);
  digest.add(&sample->actual.channels, sizeof sample->actual.channels);
  digest.add(&sample->actual.rate, sizeof sample->actual.rate);
  digest.add(sample->buffer, n);
  hub.free_sample(sample);
  return ok;
}

// The image's rows as stored. netimage reports errors by a long jump, so nothing here has a destructor.
bool decode_png(const Png &png, const char *path, Digest &digest) {
  FILE *f = std::fopen(path, "rb");
  if (f == nullptr) return false;
  png_structp reader = png.create_read(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = reader != nullptr ? png.create_info(reader) : nullptr;
  // Volatile because it changes after setjmp: a plain local would have an indeterminate value
  // after a long jump.
  volatile bool ok = false;
  // An error inside the block returns here with a nonzero value, skips the block and falls through
  // to the cleanup with ok still false.
  if (info != nullptr && setjmp(png_jmpbuf(reader)) == 0) {
    png.init_io(reader, f);
    png.read_png(reader, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_bytepp rows = png.rows(reader, info);
    const png_uint_32 height = png.height(reader, info);
    const png_uint_32 row_bytes = png.row_bytes(reader, info);
    // The rows belong to info, so they are hashed before destroy_read. Pixels stay packed: a 1-bit
    // image 10 pixels wide gives 2 bytes a row.
    for (png_uint_32 y = 0; y < height; ++y) digest.add(rows[y], row_bytes);
    ok = true;
  }
  png.destroy_read(&reader, &info, nullptr);
  std::fclose(f);
  return ok;
}

}  // namespace

int main(int argc, char **argv) {
  int next = 1;
  if (argc > 1 && std::strcmp(argv[1], "--outside") == 0) {
    ++next;
    // Must precede the dlopen calls below, since symbols already in the global scope can take part
    // in resolving those libraries' own references.
    if (!links::load_outside_libraries()) return 1;
  }
  if (argc - next < 2) {
    std::fprintf(stderr, "usage: %s [--outside] DECODERHUB NETIMAGE (hub:FILE | png:FILE)...\n", argv[0]);
    return 2;
  }
  // RTLD_NOW makes an unresolved function fail here rather than at its first call, in the middle
  // of a decode.
  void *hub_library = dlopen(argv[next], RTLD_NOW);
  void *png_library = dlopen(argv[next + 1], RTLD_NOW);
  if (hub_library == nullptr || png_library == nullptr) {
    std::fprintf(stderr, "%s\n", dlerror());
    return 1;
  }
  Hub hub{};
  Png png{};
  const bool bound =
      bind(hub_library, hub.init, "Tone_Init") && bind(hub_library, hub.open, "Tone_NewSampleFromFile") &&
      bind(hub_library, hub.decode_all, "Tone_DecodeAll") && bind(hub_library, hub.free_sample, "Tone_FreeSample") &&
      bind(png_library, png.create_read, "png_create_read_struct") &&
      bind(png_library, png.create_info, "png_create_info_struct") && bind(png_library, png.init_io, "png_init_io") &&
      bind(png_library, png.read_png, "png_read_png") && bind(png_library, png.rows, "png_get_rows") &&
      bind(png_library, png.row_bytes, "png_get_rowbytes") && bind(png_library, png.height, "png_get_image_height") &&
      bind(png_library, png.destroy_read, "png_destroy_read_struct");
  if (!bound) return 1;
  // Zero means failure here, unlike main's own exit status.
  if (hub.init() == 0) {
    std::fprintf(stderr, "Tone_Init failed\n");
    return 1;
  }
  for (int i = next + 2; i < argc; ++i) {
    const char *arg = argv[i];
    Digest digest;
    bool ok;
    if (std::strncmp(arg, "hub:", 4) == 0) {
      ok = decode_sound(hub, arg + 4, digest);
    } else if (std::strncmp(arg, "png:", 4) == 0) {
      ok = decode_png(png, arg + 4, digest);
    } else {
      std::fprintf(stderr, "%s: neither hub: nor png:\n", arg);
      return 2;
    }
    if (ok) std::printf("%s %" PRIu64 " %016" PRIx64 "\n", arg, digest.bytes, digest.fnv);
    else std::printf("%s refused\n", arg);
    // Flushed per file, so earlier results survive if a later file crashes the process.
    std::fflush(stdout);
  }
  // Refused files still end in status 0; the caller has to compare the printed lines.
  return 0;
}
