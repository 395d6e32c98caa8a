// typeface's figures: first use on the system's fonts and on the unpacked font packages (milliseconds, and
// microseconds per font file), matching against 1,000 fonts, and substitution with 50 aliases.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "config.h"
#include "pattern.h"
#include "typeface.h"

namespace {

using Clock = std::chrono::steady_clock;

// Every folder write_config makes is listed here, and main removes them in one go at the end,
// because the configuration files have to exist while the benchmarks read them.
std::vector<std::string> scratch_dirs;

// Callers scale the result themselves: by 1e3 for milliseconds, by 1e6 for microseconds.
double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// Wraps the body in the root element the reader demands and returns the path of the new file.
// mkdtemp writes the final name into its argument, hence the local array instead of a literal.
std::string write_config(const std::string &body) {
  char name[] = "/tmp/typeface-bench-XXXXXX";
  std::string dir = mkdtemp(name);
  scratch_dirs.push_back(dir);
  std::string path = dir + "/fonts.conf";
  FILE *f = std::fopen(path.c_str(), "wb");
  std::fputs(("<typeface>" + body + "</typeface>").c_str(), f);
  std::fclose(f);
  return path;
}

// Loading and scanning `dirs` from scratch, the way the first query does it.
void first_use(const char *name, const std::string &dirs) {
  std::string path = write_config(dirs);
  // A start value that the first round's time replaces; the fastest of the five rounds is
  // reported, so delays such as a cold file cache drop out.
  double best = 1e30;
  size_t files = 0, faces = 0;
  for (int round = 0; round < 5; round++) {
    auto t0 = Clock::now();
    TfConfig *c = TfConfigCreate();
    TfConfigLoadFile(c, path.c_str());
    TfPattern *p = TfPatternCreate();
    TfResult r;
    // An empty request is enough: the match makes the new configuration scan its directories, so
    // loading, scanning and one match fall inside the measured time.
    TfPatternDestroy(TfFontMatch(c, p, &r));
    double s = seconds_since(t0);
    if (s < best) best = s;
    // A collection file adds one font per face, so files are counted by distinct path: three faces
    // in one file count as 1 file and 3 faces.
    std::set<std::string> distinct;
    for (const typeface::Font &f : c->fonts) {
      const char *file;
      if (TfPatternGetString(f.pattern, TF_FILE, 0, &file) == TfResultMatch) distinct.insert(file);
    }
    files = distinct.size();
    faces = c->fonts.size();
    TfPatternDestroy(p);
    TfConfigDestroy(c);
  }
  // Without any font there is nothing to report, and the per-file figure below would divide by
  // zero.
  if (files == 0) return;
  std::printf("typeface_first_use_%s_%zu_files_%zu_faces\t%.2f\tms\n", name, files, faces, best * 1e3);
  std::printf("typeface_first_use_%s_per_file\t%.1f\tus\n", name, best * 1e6 / double(files));
}

// A set of 1,000 fonts: 100 families of ten styles each.
TfConfig *thousand_fonts() {
  TfConfig *c = TfConfigCreate();
  const int slants[] = {0, 100, 110};
  for (int i = 0; i < 1000; i++) {
    // Integer division groups the fonts by ten: 570 to 579 all become "Family 57".
    std::string family = "Family " + std::to_string(i / 10);
    typeface::Font f{};
    f.pattern = TfPatternCreate();
    // Font 571, for example, gets slant 100 (571 % 3 is 1), weight 70 (50 + 1 * 20) and width 100.
    // The record's fields and the pattern's values below have to say the same.
    f.slant = slants[i % 3];
    f.weight = 50 + (i % 10) * 20;
    f.width = i % 5 == 0 ? 87 : 100;
    f.scalable = true;
    f.family_key = typeface::family_key(family.c_str(), true);
    TfPatternAddString(f.pattern, TF_FAMILY, family.c_str());
    TfPatternAddString(f.pattern, TF_FILE, ("/fonts/" + std::to_string(i) + ".ttf").c_str());
    TfPatternAddInteger(f.pattern, TF_INDEX, 0);
    TfPatternAddInteger(f.pattern, TF_SLANT, f.slant);
    TfPatternAddInteger(f.pattern, TF_WEIGHT, f.weight);
    TfPatternAddInteger(f.pattern, TF_WIDTH, f.width);
    TfPatternAddBool(f.pattern, TF_SCALABLE, TfTrue);
    // The fonts go straight into the configuration, which names no directory to scan. It owns the
    // patterns from here on, and TfConfigDestroy releases them.
    if (!c->fonts.push_back(f)) std::abort();
  }
  return c;
}

// Only the first family differs between callers; "Family 3", fonts 30 to 39 of thousand_fonts,
// follows it in every request.
void match(const char *name, TfConfig *c, const char *first_family) {
  TfPattern *p = TfPatternCreate();
  TfPatternAddString(p, TF_FAMILY, first_family);
  TfPatternAddString(p, TF_FAMILY, "Family 3");
  TfPatternAddString(p, TF_FAMILY, "sans-serif");
  TfPatternAddInteger(p, TF_SLANT, TF_SLANT_ITALIC);
  TfPatternAddInteger(p, TF_WEIGHT, TF_WEIGHT_BOLD);
  // The defaults are added once, before the clock starts, so the loop measures matching and the
  // creation and release of its result.
  TfDefaultSubstitute(p);
  const int rounds = 20000;
  auto t0 = Clock::now();
  for (int i = 0; i < rounds; i++) {
    TfResult r;
    TfPattern *m = TfFontMatch(c, p, &r);
    if (m == nullptr) std::abort();
    TfPatternDestroy(m);
  }
  std::printf("typeface_match_1000_fonts_%s\t%.2f\tus\n", name, seconds_since(t0) * 1e6 / rounds);
  TfPatternDestroy(p);
}

void substitute(const char *name, TfConfig *c, const char *family) {
  const int rounds = 100000;
  auto t0 = Clock::now();
  for (int i = 0; i < rounds; i++) {
    // Substitution edits the request's families, so each round needs a fresh pattern; the figure
    // therefore includes building and destroying it.
    TfPattern *p = TfPatternCreate();
    TfPatternAddString(p, TF_FAMILY, family);
    TfConfigSubstitute(c, p, TfMatchPattern);
    TfPatternDestroy(p);
  }
  std::printf("typeface_substitute_50_aliases_%s\t%.2f\tus\n", name, seconds_since(t0) * 1e6 / rounds);
}

}  // namespace

int main() {
  first_use("system", "<dir>/usr/share/fonts</dir>");
  std::string packages;
  for (const char *pkg :
       {"fonts-dejavu-core", "fonts-dejavu-extra", "fonts-liberation2", "fonts-arphic-uming", "fonts-terminus-otb"})
    packages += "<dir>" TEST_DATA_DIR "/" + std::string(pkg) + "</dir>";
  first_use("packages", packages);

  TfConfig *fonts = thousand_fonts();
  match("family_found", fonts, "Family 57");
  match("no_family_found", fonts, "Nowhere");
  TfConfigDestroy(fonts);

  // 50 aliases the way a configuration holds them: generic families, stand-ins falling back on them.
  std::string aliases;
  const char *generic[] = {"sans-serif", "serif", "monospace"};
  for (const char *g : generic)
    aliases += std::string("<alias><family>") + g +
               "</family><prefer><family>Family 1</family><family>Family 2"
               "</family></prefer></alias>";
  // With the three generic families this makes 50 aliases. "Alias 40" accepts "Family 40" and
  // falls back on "serif" (40 % 3 is 1), which has an alias of its own.
  for (int i = 3; i < 50; i++)
    aliases += "<alias><family>Alias " + std::to_string(i) + "</family><accept><family>Family " + std::to_string(i) +
               "</family></accept><default><family>" + generic[i % 3] + "</family></default></alias>";
  TfConfig *c = TfConfigCreate();
  TfConfigLoadFile(c, write_config(aliases).c_str());
  substitute("stand_in", c, "Alias 40");
  substitute("no_alias", c, "Unknown");
  TfConfigDestroy(c);
  for (const std::string &d : scratch_dirs) std::filesystem::remove_all(d);
  return 0;
}
