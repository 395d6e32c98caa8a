// Fuzzes matching: requests of any objects, types and values (NaN and huge numbers, odd families) go through
// substitution, the defaults and matching against a configuration of aliases and a few small fonts; the
// result is read back.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "sfnt_builder.h"
#include "typeface.h"

namespace {

// The first byte of an operation picks from this table, modulo its length. "other" stands for an
// object outside the conventional ones.
const char *const kObjects[] = {TF_FAMILY,    TF_SLANT, TF_WEIGHT, TF_WIDTH, TF_PIXEL_SIZE, TF_SIZE,     TF_DPI,
                                TF_ANTIALIAS, TF_RGBA,  TF_FILE,   TF_INDEX, TF_LANG,       TF_SCALABLE, "other"};
// The table mixes families that have aliases, names that differ only in case and the empty string.
const char *const kFamilies[] = {"sans-serif", "serif", "monospace", "A", "B", "C", "Tiny", "tiny", ""};

// Builds the configuration on the first call and hands the same one to every later input, so files
// are written and scanned once per process. It is never destroyed, and callers must not release
// it.
TfConfig *config() {
  static TfConfig *made = [] {
    std::string d = "/tmp/typeface-match-fuzz-" + std::to_string(getpid());
    mkdir(d.c_str(), 0700);
    mkdir((d + "/fonts").c_str(), 0700);
    quillet_test::Bytes font = quillet_test::tiny_font();
    quillet_test::TinyFontOptions bitmap_only;
    // The second font has no outlines, so requests meet both kinds of font.
    bitmap_only.outlines = false;
    quillet_test::Bytes strike = quillet_test::tiny_font(bitmap_only);
    for (auto [name, bytes] : {std::pair{"/fonts/a.ttf", &font}, std::pair{"/fonts/b.ttf", &strike}}) {
      FILE *f = std::fopen((d + name).c_str(), "wb");
      std::fwrite(bytes->data(), 1, bytes->size(), f);
      std::fclose(f);
    }
    FILE *f = std::fopen((d + "/fuzz.conf").c_str(), "wb");
    // The aliases of "A" and "serif" name each other as defaults, so substitution meets a cycle.
    // The relative directory is taken beside the configuration file.
    std::fputs(
        "<typeface><dir>fonts</dir>"
        "<alias><family>sans-serif</family><prefer><family>A</family><family>Tiny</family></prefer></alias>"
        "<alias><family>A</family><accept><family>B</family></accept><default><family>serif</family></default></alias>"
        "<alias><family>serif</family><prefer><family>C</family></prefer><default><family>A</family></default></alias>"
        "</typeface>",
        f);
    std::fclose(f);
    TfConfig *c = TfConfigCreate();
    TfConfigLoadFile(c, (d + "/fuzz.conf").c_str());
    // The configuration has scanned what it needs once it is asked; the files go at the end of the run.
    TfPattern *p = TfPatternCreate();
    TfResult result;
    // The empty request is there to force the scan; its result is dropped at once.
    TfPatternDestroy(TfFontMatch(c, p, &result));
    TfPatternDestroy(p);
    for (const char *name : {"/fonts/a.ttf", "/fonts/b.ttf", "/fuzz.conf"}) std::remove((d + name).c_str());
    // rmdir takes only empty folders, so the files go first and the inner folder before the outer
    // one.
    rmdir((d + "/fonts").c_str());
    rmdir(d.c_str());
    return c;
  }();
  return made;
}

}  // namespace

// The input is a list of operations of two bytes each, object and action, some followed by a
// payload. They build one request, which then takes the usual path through substitution, defaults
// and matching.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  TfPattern *p = TfPatternCreate();
  size_t at = 0;
  auto take = [&](void *out, size_t n) {
    // Takes all n bytes or none. As at never passes size, the subtraction cannot wrap.
    if (size - at < n) return false;
    std::memcpy(out, data + at, n);
    at += n;
    return true;
  };
  uint8_t head[2];
  while (take(head, 2)) {
    const char *object = kObjects[head[0] % (sizeof kObjects / sizeof kObjects[0])];
    switch (head[1] % 6) {
      case 0: {
        int v;
        if (take(&v, sizeof v)) TfPatternAddInteger(p, object, v);
        break;
      }
      case 1: {
        double v;
        if (take(&v, sizeof v)) TfPatternAddDouble(p, object, v);
        break;
      }
      // The action's remainder is spent on the case, so the quotient picks the family: 8 gives
      // case 2 and 8 / 6 = 1, "serif".
      case 2: TfPatternAddString(p, object, kFamilies[(head[1] / 6) % (sizeof kFamilies / sizeof kFamilies[0])]); break;
      case 3: {
        uint8_t n = 0;
        // A length byte reaches at most 255, so the zeroed array keeps a terminator after any
        // text.
        char text[256] = {};
        if (take(&n, 1) && take(text, n)) TfPatternAddString(p, object, text);
        break;
      }
      // The top bit is passed as it is: 130 (130 % 6 is 4) adds the value 128, a true value other
      // than TfTrue.
      case 4: TfPatternAddBool(p, object, head[1] & 0x80); break;
      case 5: TfPatternDel(p, object); break;
    }
  }
  TfConfigSubstitute(config(), p, TfMatchPattern);
  TfDefaultSubstitute(p);
  TfResult result;
  TfPattern *m = TfFontMatch(config(), p, &result);
  if (m != nullptr) {
    const char *s;
    int i;
    double d;
    TfPatternGetString(m, TF_FILE, 0, &s);
    // The pixel size is read through both numeric getters, since the integer one converts a double
    // and so meets NaN and huge values.
    TfPatternGetInteger(m, TF_PIXEL_SIZE, 0, &i);
    TfPatternGetDouble(m, TF_PIXEL_SIZE, 0, &d);
    TfPatternDestroy(m);
  }
  TfPatternDestroy(p);
  return 0;
}
