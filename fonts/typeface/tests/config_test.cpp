// Configuration files: what each element adds, includes of files and directories, the warnings for files
// that cannot be parsed, unknown elements, missing includes and cycles, path forms, the file lookup, and
// scanning folders with link loops and broken font files, and configuration files that are pipes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include <filesystem>
#include <string>
#include <vector>

#include "alloc_hook.h"
#include "config.h"
#include "support/typeface_fixture.h"
#include "typeface.h"

namespace {

namespace fs = std::filesystem;
using typeface_test::ScratchDir;

std::string dejavu(const char *file) {
  std::string fonts = typeface_test::package_fonts("fonts-dejavu-core");
  return fonts.empty() ? "" : fonts + "/truetype/dejavu/" + file;
}

// The families the configuration's aliases give a request for `family`.
std::string substituted(TfConfig *config, const char *family) {
  TfPattern *p = TfPatternCreate();
  TfPatternAddString(p, TF_FAMILY, family);
  TfConfigSubstitute(config, p, TfMatchPattern);
  std::string out;
  const char *f;
  for (int i = 0; TfPatternGetString(p, TF_FAMILY, i, &f) == TfResultMatch; i++) out += (i ? "," : "") + std::string(f);
  TfPatternDestroy(p);
  return out;
}

// Loads `main` (written as fonts.conf) and answers whether it loaded, with what went to standard error.
struct Loaded {
  TfConfig *config;
  bool ok;
  std::string warnings;
};

Loaded load(const ScratchDir &dir, const std::string &main) {
  std::string path = dir.write("fonts.conf", main);
  TfConfig *config = TfConfigCreate();
  testing::internal::CaptureStderr();
  bool ok = TfConfigLoadFile(config, path.c_str());
  return Loaded{config, ok, testing::internal::GetCapturedStderr()};
}

TEST(Config, WarningsForFaultyFiles) {
  ScratchDir dir;
  const std::string root = dir.path();
  dir.write("bad.conf", "<typeface>\n<dir>/nowhere</typeface>\n");
  dir.write("good.conf", "<typeface><alias><family>g</family><prefer><family>G</family></prefer></alias></typeface>");
  dir.write("cycle-a.conf",
            "<typeface>\n<include>cycle-b.conf</include>\n"
            "<alias><family>a</family><prefer><family>A</family></prefer></alias></typeface>");
  dir.write("cycle-b.conf", "<typeface>\n\n<include>cycle-a.conf</include>\n</typeface>");
  Loaded l = load(dir,
                  "<typeface>\n"
                  "  <include>bad.conf</include>\n"
                  "  <include>missing.conf</include>\n"
                  "  <include ignore_missing=\"yes\">also-missing.conf</include>\n"
                  "  <frobnicate><alias><family>x</family><prefer><family>X</family></prefer></alias></frobnicate>\n"
                  "  <alias><family>y</family><bogus/><prefer><family>Y</family><wrong/></prefer></alias>\n"
                  "  <alias><prefer><family>Z</family></prefer></alias>\n"
                  "  <include>cycle-a.conf</include>\n"
                  "  <include>good.conf</include>\n"
                  "</typeface>\n");
  ASSERT_TRUE(l.ok);
  const std::string main = root + "/fonts.conf";
  // The file is read whole first, then what it holds applies in order.
  const std::vector<std::string> expected = {
      "Typeface warning: " + main + ":5: unknown element \"frobnicate\" ignored",
      "Typeface warning: " + main + ":6: unknown element \"bogus\" ignored",
      "Typeface warning: " + main + ":6: unknown element \"wrong\" ignored",
      "Typeface warning: " + main + ":7: alias without a family ignored",
      "Typeface warning: " + root + "/bad.conf:2: mismatched tag",
      "Typeface warning: " + main + ":3: cannot open include \"" + root + "/missing.conf\"",
      "Typeface warning: " + root + "/cycle-b.conf:3: already read: \"" + root + "/cycle-a.conf\"",
  };
  std::string want;
  for (const std::string &line : expected) want += line + "\n";
  EXPECT_EQ(l.warnings, want);
  // What the faulty parts held is left out; the rest stays.
  EXPECT_EQ(substituted(l.config, "x"), "x");
  EXPECT_EQ(substituted(l.config, "y"), "Y,y");
  EXPECT_EQ(substituted(l.config, "a"), "A,a");
  EXPECT_EQ(substituted(l.config, "g"), "G,g");
  TfConfigDestroy(l.config);
}

TEST(Config, FilesThatDoNotLoad) {
  ScratchDir dir;
  Loaded l = load(dir, "<typeface>\n<dir>a</dir>\n<dir>b</dir");
  EXPECT_FALSE(l.ok);
  EXPECT_EQ(l.warnings, "Typeface warning: " + dir.path() + "/fonts.conf:3: unclosed token\n");
  TfConfigDestroy(l.config);

  l = load(dir, "<fonts><alias><family>x</family><prefer><family>X</family></prefer></alias></fonts>");
  EXPECT_TRUE(l.ok);
  EXPECT_EQ(l.warnings, "Typeface warning: " + dir.path() + "/fonts.conf:1: root element \"fonts\" ignored\n");
  EXPECT_EQ(substituted(l.config, "x"), "x");
  // A file read once is not read again.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(TfConfigLoadFile(l.config, (dir.path() + "/fonts.conf").c_str()));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("already read"), std::string::npos);
  TfConfigDestroy(l.config);

  TfConfig *config = TfConfigCreate();
  testing::internal::CaptureStderr();
  EXPECT_FALSE(TfConfigLoadFile(config, (dir.path() + "/absent.conf").c_str()));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Typeface warning: cannot read \"" + dir.path() + "/absent.conf\"\n");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(TfConfigLoadFile(config, "absent.conf"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Typeface warning: cannot find the configuration file \"absent.conf\"\n");
  EXPECT_FALSE(TfConfigLoadFile(nullptr, nullptr));
  TfConfigDestroy(config);
}

// A directory's "*.conf" files are read in name order: the aliases of 10-a come before those of 20-b.
TEST(Config, IncludedDirectoryInNameOrder) {
  ScratchDir dir;
  dir.write("conf.d/20-b.conf",
            "<typeface><alias><family>f</family><prefer><family>B</family></prefer></alias></typeface>");
  dir.write("conf.d/10-a.conf",
            "<typeface><alias><family>f</family><prefer><family>A</family></prefer></alias></typeface>");
  dir.write("conf.d/15-ignored.txt",
            "<typeface><alias><family>f</family><prefer><family>C</family></prefer></alias></typeface>");
  Loaded l = load(dir, "<typeface><include>conf.d</include></typeface>");
  ASSERT_TRUE(l.ok);
  EXPECT_EQ(l.warnings, "");
  EXPECT_EQ(substituted(l.config, "f"), "A,B,f");
  TfConfigDestroy(l.config);
}

// The file lookup: absolute names as they stand, others in the TYPEFACE_PATH directories in turn.
TEST(Config, LookupThroughTypefacePath) {
  ScratchDir one, two;
  two.write("mine.conf", "<typeface><alias><family>m</family><prefer><family>M</family></prefer></alias></typeface>");
  setenv("TYPEFACE_PATH", (one.path() + "::" + two.path()).c_str(), 1);
  TfConfig *config = TfConfigCreate();
  EXPECT_TRUE(TfConfigLoadFile(config, "mine.conf"));
  EXPECT_EQ(substituted(config, "m"), "M,m");
  setenv("TYPEFACE_FILE", "mine.conf", 1);
  TfConfig *by_environment = TfConfigCreate();
  EXPECT_TRUE(TfConfigLoadFile(by_environment, nullptr));
  EXPECT_EQ(substituted(by_environment, "m"), "M,m");
  unsetenv("TYPEFACE_FILE");

  // A relative directory of TYPEFACE_PATH is taken from the working directory; what the file names is then
  // absolute too.
  std::string font = dejavu("DejaVuSans.ttf");
  if (!font.empty()) {
    fs::create_directories(two.path() + "/conf/fonts");
    fs::create_symlink(font, two.path() + "/conf/fonts/DejaVuSans.ttf");
    two.write("conf/relative.conf", "<typeface><dir>fonts</dir></typeface>");
    std::string cwd = fs::current_path().string();
    fs::current_path(two.path());
    setenv("TYPEFACE_PATH", "conf", 1);
    TfConfig *relative = TfConfigCreate();
    EXPECT_TRUE(TfConfigLoadFile(relative, "relative.conf"));
    fs::current_path(cwd);
    TfPattern *p = TfPatternCreate();
    TfResult result;
    TfPattern *m = TfFontMatch(relative, p, &result);
    const char *file = "";
    ASSERT_NE(m, nullptr);
    TfPatternGetString(m, TF_FILE, 0, &file);
    EXPECT_EQ(std::string(file), two.path() + "/conf/fonts/DejaVuSans.ttf");
    TfPatternDestroy(m);
    TfPatternDestroy(p);
    TfConfigDestroy(relative);
  }
  unsetenv("TYPEFACE_PATH");
  TfConfigDestroy(by_environment);
  TfConfigDestroy(config);
}

// Font folders: "~/" is the home directory, relative paths are beside the file; a link loop is followed once;
// empty and truncated font files are passed over without a word.
TEST(Config, ScanningFoldersWithLoopsAndBrokenFiles) {
  std::string font = dejavu("DejaVuSans.ttf");
  if (font.empty()) GTEST_SKIP() << "font packages not unpacked";
  ScratchDir dir, home;
  auto bytes = std::vector<char>(fs::file_size(font));
  {
    FILE *f = std::fopen(font.c_str(), "rb");
    ASSERT_EQ(std::fread(bytes.data(), 1, bytes.size(), f), bytes.size());
    std::fclose(f);
  }
  dir.write("fonts/empty.ttf", "");
  dir.write("fonts/truncated.ttf", std::string(bytes.data(), 2000));
  dir.write("fonts/header-only.ttf", std::string(bytes.data(), 12));
  fs::create_directories(dir.path() + "/fonts/sub");
  fs::create_symlink(font, dir.path() + "/fonts/sub/DejaVuSans.ttf");
  fs::create_symlink(font, dir.path() + "/fonts/sub/Second.ttf");
  fs::create_directory_symlink("..", dir.path() + "/fonts/sub/loop");
  fs::create_directory_symlink(dir.path() + "/fonts", dir.path() + "/fonts/sub/again");
  fs::create_directories(home.path() + "/fonts");
  fs::create_symlink(dejavu("DejaVuSerif.ttf"), home.path() + "/fonts/Home.ttf");
  const char *saved_home = std::getenv("HOME");
  std::string old_home = saved_home != nullptr ? saved_home : "";
  setenv("HOME", home.path().c_str(), 1);
  Loaded l = load(dir, "<typeface><dir> fonts </dir><dir>~/fonts</dir><dir>fonts</dir></typeface>");
  setenv("HOME", old_home.c_str(), 1);
  ASSERT_TRUE(l.ok);

  testing::internal::CaptureStderr();
  TfPattern *p = TfPatternCreate();
  TfPatternAddString(p, TF_FAMILY, "DejaVu Sans");
  TfResult result;
  TfPattern *m = TfFontMatch(l.config, p, &result);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ASSERT_NE(m, nullptr);
  const char *file;
  ASSERT_EQ(TfPatternGetString(m, TF_FILE, 0, &file), TfResultMatch);
  EXPECT_EQ(std::string(file), dir.path() + "/fonts/sub/DejaVuSans.ttf");
  TfPatternDestroy(m);

  // One font in the folder (the loops lead back into it and are not scanned again), one in the home folder;
  // a file reached through two links is one font too.
  ASSERT_EQ(l.config->fonts.size(), 2u);
  ASSERT_EQ(TfPatternGetString(l.config->fonts[1].pattern, TF_FILE, 0, &file), TfResultMatch);
  EXPECT_EQ(std::string(file), home.path() + "/fonts/Home.ttf");
  TfPatternDestroy(p);
  TfConfigDestroy(l.config);
}

// Linked folders are followed only where they stay inside a configured folder; kernel file systems are never
// entered, whether linked or configured.
TEST(Config, LinksLeadingOutOfTheFontFoldersAreNotFollowed) {
  std::string font = dejavu("DejaVuSans.ttf");
  if (font.empty()) GTEST_SKIP() << "font packages not unpacked";
  ScratchDir dir, outside;
  fs::create_directories(dir.path() + "/fonts/sub");
  fs::create_symlink(font, dir.path() + "/fonts/sub/DejaVuSans.ttf");
  fs::create_directories(outside.path() + "/more");
  fs::create_symlink(dejavu("DejaVuSerif.ttf"), outside.path() + "/more/Serif.ttf");
  const char *links[][2] = {
      {"inner", "sub"}, {"outside", outside.path().c_str()}, {"outside-relative", "../../../"}, {"proc", "/proc/self"},
      {"root", "/"},
  };
  for (auto &link : links) fs::create_directory_symlink(link[1], dir.path() + "/fonts/" + link[0]);
  Loaded l = load(dir, "<typeface><dir>fonts</dir><dir>/proc/self</dir><dir>/sys</dir></typeface>");
  ASSERT_TRUE(l.ok);
  ASSERT_TRUE(typeface::scan_directories(l.config));
  ASSERT_EQ(l.config->fonts.size(), 1u);
  const char *file;
  ASSERT_EQ(TfPatternGetString(l.config->fonts[0].pattern, TF_FILE, 0, &file), TfResultMatch);
  EXPECT_EQ(std::string(file), dir.path() + "/fonts/inner/DejaVuSans.ttf");
  TfConfigDestroy(l.config);
}

// Many files: a font folder of files quillet refuses, a directory of included configuration files. Each
// file's identity is looked up once among those seen, so the work grows with their number.
TEST(Config, ManyFilesCostLinearSteps) {
  struct Kind {
    const char *what;
    std::string (*make)(const ScratchDir &dir, int n);  // writes the files, answers the main file's body
    bool scan;  // the work is the first match's scan, else the load
  } kinds[] = {
      {"a folder of refused font files",
       [](const ScratchDir &dir, int n) {
         static constexpr char kJunk[] = "\0\1\0\0junk\0\1\0\0junk\0\1\0\0junk";
         for (int i = 0; i < n; i++) dir.write("f/" + std::to_string(i) + ".ttf", std::string(kJunk, sizeof kJunk - 1));
         return "<dir>f</dir>" + std::string();
       },
       true},
      {"a directory of included files",
       [](const ScratchDir &dir, int n) {
         for (int i = 0; i < n; i++) dir.write("conf.d/" + std::to_string(i) + ".conf", "<typeface/>");
         return "<include>conf.d</include>" + std::string();
       },
       false},
  };
  for (const Kind &kind : kinds) {
    SCOPED_TRACE(kind.what);
    uint64_t previous = 0;
    for (int n = 500; n <= 4000; n *= 2) {
      ScratchDir dir;
      std::string path = dir.write("fonts.conf", "<typeface>" + kind.make(dir, n) + "</typeface>");
      TfConfig *config = TfConfigCreate();
      uint64_t before = typeface::steps;
      ASSERT_TRUE(TfConfigLoadFile(config, path.c_str()));
      if (kind.scan) {
        before = typeface::steps;
        TfPattern *p = TfPatternCreate();
        TfResult result;
        EXPECT_EQ(TfFontMatch(config, p, &result), nullptr);
        EXPECT_EQ(result, TfResultNoMatch);
        TfPatternDestroy(p);
      }
      uint64_t steps = typeface::steps - before;
      EXPECT_LE(steps, 20 * static_cast<uint64_t>(n)) << n;
      if (previous != 0) {
        EXPECT_GT(static_cast<double>(steps) / static_cast<double>(previous), 1.6) << n;
        EXPECT_LT(static_cast<double>(steps) / static_cast<double>(previous), 2.5) << n;
      }
      previous = steps;
      TfConfigDestroy(config);
    }
  }
}

}  // namespace

namespace {

// Every allocation of loading, scanning and matching failing in turn: no crash, no leak, and a failed match
// says so.
TEST(Config, RunningOutOfMemory) {
  std::string font = dejavu("DejaVuSans.ttf");
  if (font.empty()) GTEST_SKIP() << "font packages not unpacked";
  ScratchDir dir;
  fs::create_directories(dir.path() + "/fonts");
  fs::create_symlink(font, dir.path() + "/fonts/DejaVuSans.ttf");
  dir.write("more.conf",
            "<typeface><alias><family>m</family><prefer><family>DejaVu Sans</family></prefer></alias></typeface>");
  std::string path = dir.write("fonts.conf",
                               "<typeface><dir>fonts</dir><include>more.conf</include>"
                               "<alias><family>a</family><prefer><family>m</family></prefer></alias></typeface>");
  auto run = [&] {
    TfConfig *config = TfConfigCreate();
    if (config == nullptr) return std::string("no config");
    TfConfigLoadFile(config, path.c_str());
    TfPattern *p = TfPatternCreate();
    std::string outcome = "no pattern";
    if (p != nullptr) {
      TfPatternAddString(p, TF_FAMILY, "a");
      TfConfigSubstitute(config, p, TfMatchPattern);
      TfDefaultSubstitute(p);
      TfResult result = TfResultMatch;
      TfPattern *m = TfFontMatch(config, p, &result);
      outcome = m != nullptr ? "match" : "result " + std::to_string(result);
      if (m == nullptr) {
        EXPECT_NE(result, TfResultMatch);
      }
      TfPatternDestroy(m);
      TfPatternDestroy(p);
    }
    TfConfigDestroy(config);
    return outcome;
  };
  uint64_t before = alloc_hook::allocations();
  testing::internal::CaptureStderr();
  ASSERT_EQ(run(), "match");
  uint64_t count = alloc_hook::allocations() - before;
  for (uint64_t n = 1; n <= count; n++) (void)alloc_hook::failing_at(n, run);
  (void)testing::internal::GetCapturedStderr();
}

// Runs `body` in a child whose standard error goes to `errors`; false when it does not answer true, or
// blocks past the deadline (it is killed then), so a load that blocks fails instead of hanging the suite.
bool watched(const std::string &errors, const std::function<bool()> &body) {
  constexpr auto kDeadline = std::chrono::seconds(20);
  pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    int fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || dup2(fd, STDERR_FILENO) < 0) _exit(2);
    _exit(body() ? 0 : 1);
  }
  const auto until = std::chrono::steady_clock::now() + kDeadline;
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > until) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      ADD_FAILURE() << "blocked";
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string text_of(const std::string &path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A pipe nobody writes to, included or loaded as the configuration, is refused like an unreadable file:
// never opened, so the load goes on (or fails) at once.
TEST(Config, APipeIsRefusedNotRead) {
  ScratchDir dir;
  const std::string fifo = dir.path() + "/fifo.conf";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string inc = dir.write("inc.conf", "<typeface>\n<include>" + fifo +
                                                    "</include>\n<alias><family>a</family><prefer><family>A</family>"
                                                    "</prefer></alias>\n</typeface>\n");
  const std::string errors = dir.path() + "/errors.txt";
  EXPECT_TRUE(watched(errors, [&] {
    TfConfig *config = TfConfigCreate();
    const bool loaded = TfConfigLoadFile(config, inc.c_str());
    const bool applied = substituted(config, "a") == "A,a";
    TfConfigDestroy(config);
    return loaded && applied;
  }));
  EXPECT_EQ(text_of(errors), "Typeface warning: " + inc + ":2: cannot read \"" + fifo + "\"\n");
  EXPECT_TRUE(watched(errors, [&] {
    TfConfig *config = TfConfigCreate();
    const bool loaded = TfConfigLoadFile(config, fifo.c_str());
    TfConfigDestroy(config);
    return !loaded;
  }));
  EXPECT_EQ(text_of(errors), "Typeface warning: cannot read \"" + fifo + "\"\n");
}

}  // namespace
