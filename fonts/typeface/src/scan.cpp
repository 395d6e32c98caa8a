// Scanning: every file under the font directories, in name order, opened with quillet face by face; each
// face becomes a font pattern with the properties matching compares. Files quillet refuses are skipped.
#include <dirent.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>

#include <errno.h>
#include <strings.h>
#include <cstdlib>
#include <cstring>

#include "config.h"
#include "pattern.h"
#include "suite/byte_order.h"

namespace typeface {
namespace {

// Directories inside each other deeper than this are not entered.
constexpr int kMaxDepth = 64;
constexpr uint32_t kTagOS2 = GY_MAKE_TAG('O', 'S', '/', '2');
constexpr size_t kOS2Bytes = 64;  // through fsSelection
constexpr uint16_t kSelectionItalic = 1u << 0;
constexpr uint16_t kSelectionOblique = 1u << 9;

// OS/2 width classes 1 to 9.
constexpr int kWidths[9] = {50, 62, 75, 87, 100, 112, 125, 150, 200};

// Weights by style word, the longer words first so that "ExtraBold" is not read as "Bold".
struct WeightWord {
  const char *word;
  int weight;
};
constexpr WeightWord kWeightWords[] = {
    {"extralight", 50}, {"ultralight", 50}, {"semibold", 150}, {"demibold", 150},
    {"extrabold", 205}, {"ultrabold", 205}, {"thin", 25},      {"light", 75},
    {"medium", 100},    {"bold", 200},      {"black", 210},    {"heavy", 210},
};

// OS/2 weight class to our scale: 400 is 100 (medium), 700 is 200 (bold).
int weight_from_class(int w) {
  // Joined straight pieces in integer arithmetic: 300 gives 75, 450 gives 100, 600 gives 150, 900
  // gives 210. Neighbouring pieces agree at 500 (100) and at 700 (200), so there is no jump
  // between them.
  if (w <= 400) return w / 4;
  if (w <= 500) return 100;
  if (w <= 700) return 100 + (w - 500) / 2;
  return 200 + (w - 700) / 20;
}

struct Os2 {
  bool present;
  int weight_class, width_class;
  uint16_t selection;
};

// A face that is not SFNT, has no such table or has one under 64 bytes comes back with `present`
// false, and the callers then fall back on names and style flags.
Os2 read_os2(GY_Face *face) {
  Os2 os2{};
  if ((face->face_flags & GY_FACE_FLAG_SFNT) == 0) return os2;
  uint8_t table[kOS2Bytes];
  unsigned long length = sizeof table;
  // The last field read is two bytes at offset 62, hence the need for all 64.
  if (GY_Load_Sfnt_Table(face, kTagOS2, 0, table, &length) != 0 || length < sizeof table) return os2;
  os2.present = true;
  os2.weight_class = suite::load_be16(table + 4);
  os2.width_class = suite::load_be16(table + 6);
  os2.selection = suite::load_be16(table + 62);
  return os2;
}

bool has_word(const char *style, const char *word) { return style != nullptr && strcasestr(style, word) != nullptr; }

// The style name outranks the OS/2 bits, and those outrank the style flag. Oblique is asked before
// italic at each step, so a face marked as both counts as oblique.
int slant_of(GY_Face *face, const Os2 &os2) {
  const char *style = face->style_name;
  if (has_word(style, "oblique")) return TF_SLANT_OBLIQUE;
  if (has_word(style, "italic")) return TF_SLANT_ITALIC;
  if (os2.present && (os2.selection & kSelectionOblique) != 0) return TF_SLANT_OBLIQUE;
  if (os2.present && (os2.selection & kSelectionItalic) != 0) return TF_SLANT_ITALIC;
  return (face->style_flags & GY_STYLE_FLAG_ITALIC) != 0 ? TF_SLANT_ITALIC : TF_SLANT_ROMAN;
}

// Here the OS/2 class comes first and the style name second, the reverse of slant_of. Class 0 is
// treated as no answer.
int weight_of(GY_Face *face, const Os2 &os2) {
  if (os2.present && os2.weight_class > 0) return weight_from_class(os2.weight_class);
  for (const WeightWord &w : kWeightWords)
    if (has_word(face->style_name, w.word)) return w.weight;
  return (face->style_flags & GY_STYLE_FLAG_BOLD) != 0 ? TF_WEIGHT_BOLD : TF_WEIGHT_MEDIUM;
}

int width_of(const Os2 &os2) {
  // Class 5 reads kWidths[4], which is 100. A class outside 1 to 9 also gives 100 and never
  // indexes the table.
  return os2.present && os2.width_class >= 1 && os2.width_class <= 9 ? kWidths[os2.width_class - 1] : 100;
}

// The font of one face; false when out of memory.
bool add_face(TfConfig *config, GY_Face *face, const char *path, int index) {
  Os2 os2 = read_os2(face);
  Font font{};
  font.slant = slant_of(face, os2);
  font.weight = weight_of(face, os2);
  font.width = width_of(os2);
  font.scalable = (face->face_flags & GY_FACE_FLAG_SCALABLE) != 0;
  if (face->family_name != nullptr) font.family_key = family_key(face->family_name, true);

  TfPattern *p = TfPatternCreate();
  // The chain stops at the first failed add. A face without a family or style name is still added,
  // just without that property.
  bool ok = p != nullptr && TfPatternAddString(p, TF_FILE, path) && TfPatternAddInteger(p, TF_INDEX, index) &&
            (face->family_name == nullptr || TfPatternAddString(p, TF_FAMILY, face->family_name)) &&
            (face->style_name == nullptr || TfPatternAddString(p, TF_STYLE, face->style_name)) &&
            TfPatternAddInteger(p, TF_SLANT, font.slant) && TfPatternAddInteger(p, TF_WEIGHT, font.weight) &&
            TfPatternAddInteger(p, TF_WIDTH, font.width) && TfPatternAddBool(p, TF_SCALABLE, font.scalable);
  if (ok && face->num_fixed_sizes > 0) {
    font.strikes = static_cast<double *>(std::malloc(size_t(face->num_fixed_sizes) * sizeof(double)));
    ok = font.strikes != nullptr;
    for (int i = 0; ok && i < face->num_fixed_sizes; i++) {
      // Sizes are in 64ths of a pixel: 768 gives 12.0.
      double pixels = face->available_sizes[i].y_ppem / 64.0;
      // Each size goes both into the array and into the pattern, so the two list the same sizes in
      // the same order.
      font.strikes[font.strike_count++] = pixels;
      ok = TfPatternAddDouble(p, TF_PIXEL_SIZE, pixels);
    }
  }
  font.pattern = p;
  // Once push_back succeeds, the configuration's list holds the pattern and the strikes. On any
  // earlier failure both are still owned here and released below, where either may be null.
  if (ok && config->fonts.push_back(font)) return true;
  TfPatternDestroy(p);
  std::free(font.strikes);
  return false;
}

// Every face of a file; a file quillet cannot open adds nothing.
bool scan_file(TfConfig *config, GY_Library *library, const char *path) {
  GY_Face *face = nullptr;
  // This first opening serves to learn the number of faces, and each face is then opened by its
  // index. Failure answers true because false would stop the whole scan.
  if (GY_New_Face(library, path, -1, &face) != 0) return true;
  int faces = face->num_faces;
  GY_Done_Face(face);
  for (int i = 0; i < faces; i++) {
    // One bad face in a collection does not cost the others.
    if (GY_New_Face(library, path, i, &face) != 0) continue;
    bool ok = add_face(config, face, path, i);
    GY_Done_Face(face);
    if (!ok) return false;
  }
  return true;
}

// qsort hands over pointers to the array's slots, hence the extra level. The order is by byte:
// "10.ttf" before "9.ttf", "B" before "a".
int compare_names(const void *a, const void *b) {
  return std::strcmp(*static_cast<char *const *>(a), *static_cast<char *const *>(b));
}

// File systems made up by the kernel: their trees are endless or change while read, and hold no fonts.
bool pseudo_file_system(const char *path) {
  struct statfs fs;
  // A path whose file system cannot be determined is treated as one to stay out of.
  if (statfs(path, &fs) != 0) return true;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEVPTS_SUPER_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case BPF_FS_MAGIC:
    case PSTOREFS_MAGIC:
    case SELINUX_MAGIC:
    case EFIVARFS_MAGIC:
    case BINFMTFS_MAGIC: return true;
    default: return false;
  }
}

// The configured directories with their links resolved: a linked directory is followed only into them.
struct Roots {
  // Strings from realpath, owned here and freed with the object.
  suite::growable<char *> paths;
  ~Roots() {
    for (char *p : paths) std::free(p);
  }
  bool inside(const char *resolved) const {
    for (const char *root : paths) {
      size_t n = std::strlen(root);
      // A prefix counts only at a path boundary: root "/fonts" holds "/fonts" and "/fonts/a" but
      // not "/fonts2". The root "/" has length 1 and its slash is already matched, so it holds
      // every absolute path.
      if (std::strncmp(resolved, root, n) == 0 && (resolved[n] == '\0' || resolved[n] == '/' || n == 1)) return true;
    }
    return false;
  }
};

// A directory entry worth entering: a real directory, or a link that resolves inside a configured directory.
bool enterable(const Roots &roots, const char *path) {
  struct stat own;
  // lstat looks at the link itself, where stat would report the directory behind it.
  if (lstat(path, &own) != 0) return false;
  if (S_ISLNK(own.st_mode)) {
    char *resolved = realpath(path, nullptr);
    // A dangling link resolves to null and is refused.
    bool ok = resolved != nullptr && roots.inside(resolved);
    std::free(resolved);
    if (!ok) return false;
  }
  return !pseudo_file_system(path);
}

// Gathers all names, sorts them, then visits them, so the order of fonts does not depend on
// readdir. A directory that cannot be opened counts as empty. False stops the scan at every level
// above.
bool scan_tree(TfConfig *config, GY_Library *library, const Roots &roots, const char *directory, int depth) {
  DIR *d = opendir(directory);
  if (d == nullptr) return true;
  suite::growable<char *> names;
  bool ok = true;
  while (dirent *entry = readdir(d)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    size_t a = std::strlen(directory), b = std::strlen(entry->d_name);
    // Two extra bytes, for the slash and the terminator.
    auto *path = static_cast<char *>(std::malloc(a + b + 2));
    if (path == nullptr || !names.push_back(path)) {
      // The list did not take this path, so it is freed here. Those already listed are freed by
      // the loop below.
      std::free(path);
      ok = false;
      break;
    }
    std::memcpy(path, directory, a);
    path[a] = '/';
    std::memcpy(path + a + 1, entry->d_name, b + 1);
  }
  // Closed before the recursion, so a deep tree does not hold one open descriptor per level.
  closedir(d);
  if (!names.empty()) std::qsort(names.data(), names.size(), sizeof(char *), compare_names);
  for (char *path : names) {
    struct stat st;
    // After a failure the loop still runs, just to free the remaining paths. stat follows links,
    // so a linked file is scanned under the link's name.
    if (ok && stat(path, &st) == 0) {
      if (S_ISDIR(st.st_mode)) {
        // A directory reached twice (a link back up the tree, or two links to one) is scanned once.
        if (depth < kMaxDepth && !config->scanned_ids.contains(file_id(st)) && enterable(roots, path)) {
          // The id is recorded before going down, so a link back to this directory from inside it
          // finds it already seen.
          ok = config->scanned_ids.insert(file_id(st), true) && scan_tree(config, library, roots, path, depth + 1);
        }
      } else if (S_ISREG(st.st_mode) && !config->scanned_ids.contains(file_id(st))) {
        // Of several links to one file, the first reached gives the font its path.
        ok = config->scanned_ids.insert(file_id(st), true) && scan_file(config, library, path);
      }
    }
    std::free(path);
  }
  return ok;
}

}  // namespace

bool scan_directories(TfConfig *config) {
  pthread_mutex_lock(&config->scan_lock);
  bool ok = true;
  // Checked under the lock, so a thread that waited for another's scan finds the work done.
  // Directories added after a scan leave the counter behind and are picked up next time.
  if (config->scanned_directories < config->directories.size()) {
    Roots roots;
    // Every configured directory becomes a root before any is scanned, since a link in the first
    // may lead into the last.
    for (size_t i = 0; ok && i < config->directories.size(); i++) {
      char *resolved = realpath(config->directories[i], nullptr);
      // A configured directory that does not exist is passed over, and running out of memory is
      // the one failure that counts.
      if (resolved == nullptr) ok = errno != ENOMEM;
      else if (!roots.paths.push_back(resolved)) {
        std::free(resolved);
        ok = false;
      }
    }
    GY_Library *library = nullptr;
    ok = ok && GY_Init_Quillet(&library) == 0;
    while (ok && config->scanned_directories < config->directories.size()) {
      const char *directory = config->directories[config->scanned_directories];
      struct stat st;
      // A configured directory may itself be a link to anywhere: it is not put through enterable,
      // though kernel file systems are still refused.
      if (stat(directory, &st) == 0 && S_ISDIR(st.st_mode) && !config->scanned_ids.contains(file_id(st)) &&
          !pseudo_file_system(directory))
        ok = config->scanned_ids.insert(file_id(st), true) && scan_tree(config, library, roots, directory, 0);
      // Stored with release order after the directory's fonts are in the list, so a reader that
      // loads the counter with acquire order and sees the new count also sees those fonts.
      __atomic_store_n(&config->scanned_directories, config->scanned_directories + 1, __ATOMIC_RELEASE);
    }
    if (library != nullptr) GY_Done_Quillet(library);
  }
  pthread_mutex_unlock(&config->scan_lock);
  return ok;
}

}  // namespace typeface
