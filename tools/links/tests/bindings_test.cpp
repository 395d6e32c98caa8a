// The suite's libraries in a process that loaded SDL 1.2 and Pango's pangoft2 first (RTLD_GLOBAL, as a
// language runtime or a plugin host does): those bring in other libraries that define many of our C names
// without symbol versions. Every reference of ours must still bind inside the suite, to the runtime or to the
// outside libraries its layout line names, and decoding must give the same samples and pixels as without them.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <fcntl.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "mpeg_writer.h"
#include "real_files.h"
#include "scratch_dir.h"
#include "sound_files.h"

extern char **environ;

namespace {

namespace fs = std::filesystem;

struct Deliverable {
  std::string name;
  fs::path file;
  std::vector<std::string> links;  // the SONAME stems its layout line allows (libsqueeze, libSDL-1.2)
};

// The built deliverables, from the manifest the build writes for the link checks.
std::vector<Deliverable> deliverables() {
  std::vector<Deliverable> out;
  std::ifstream in(SUITE_DELIVERABLES_MANIFEST);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string file, node, allowed;
    if (!(fields >> file >> node >> allowed)) continue;
    Deliverable d;
    d.file = fs::canonical(file);
    d.name = d.file.filename().string();
    d.name = d.name.substr(3, d.name.find(".so") - 3);
    std::istringstream links(allowed);
    for (std::string link; std::getline(links, link, ',');)
      if (link != "-") d.links.push_back(link);
    out.push_back(d);
  }
  return out;
}

const Deliverable *find(const std::vector<Deliverable> &all, const std::string &name) {
  for (const Deliverable &d : all)
    if (d.name == name) return &d;
  return nullptr;
}

struct Outcome {
  int status = -1;  // the exit status, or 128 + the signal that ended it
  std::string out;
};

// Runs a program with a few more environment variables; its standard output is kept, its errors go to ours.
Outcome run(const std::vector<std::string> &args, const std::vector<std::string> &extra_env, const fs::path &out_file) {
  std::vector<char *> argv;
  for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char *> envp(extra_env.size());
  std::transform(extra_env.begin(), extra_env.end(), envp.begin(),
                 [](const std::string &e) { return const_cast<char *>(e.c_str()); });
  for (char **e = environ; *e != nullptr; ++e) envp.push_back(*e);
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  Outcome r;
  pid_t pid;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  std::ifstream in(out_file);
  r.out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return r;
}

// The C and C++ runtime and the sanitizers' own, which every library may bind to.
bool runtime(const std::string &file) {
  static const std::regex names(R"((libc|libm|libstdc\+\+|libgcc_s|ld-linux-x86-64|libpthread|libdl|librt)\.so.*)"
                                R"(|(libasan|libubsan|libtsan)\.so.*|linux-vdso\.so\.1)");
  return std::regex_match(file, names);
}

TEST(Bindings, EveryReferenceOfOursBindsInsideTheSuiteOrToItsListedLinks) {
  const std::vector<Deliverable> all = deliverables();
  ASSERT_FALSE(all.empty()) << "no deliverables in " << SUITE_DELIVERABLES_MANIFEST;
  testsupport::scratch_dir dir("links-bindings");
  const fs::path log = fs::path(dir.path()) / "bindings";
  std::vector<std::string> args = {LINKS_LOAD_PROBE, "--outside"};
  for (const Deliverable &d : all) args.push_back(d.file.string());
  const Outcome r = run(args, {"LD_DEBUG=bindings", "LD_DEBUG_OUTPUT=" + log.string()}, fs::path(dir.path()) / "out");
  ASSERT_EQ(r.status, 0) << "the probe could not load every library";

  std::map<fs::path, const Deliverable *> ours;
  for (const Deliverable &d : all) ours[d.file] = &d;
  const fs::path probe = fs::canonical(LINKS_LOAD_PROBE);
  // ld.so writes one file per process, LOG.<pid>.
  static const std::regex binding(R"(binding file (\S+) \[\d+\] to (\S+) \[\d+\]: \S+ symbol `([^']+)')");
  std::map<std::string, int> foreign;
  std::map<std::string, int> seen;
  std::vector<std::string> examples;
  for (const fs::directory_entry &e : fs::directory_iterator(dir.path())) {
    if (e.path().filename().string().rfind("bindings.", 0) != 0) continue;
    std::ifstream in(e.path());
    for (std::string line; std::getline(in, line);) {
      std::smatch m;
      if (!std::regex_search(line, m, binding)) continue;
      std::error_code ec;
      const auto from = ours.find(fs::canonical(m[1].str(), ec));
      if (ec || from == ours.end()) continue;
      const Deliverable &d = *from->second;
      ++seen[d.name];
      const fs::path to = fs::canonical(m[2].str(), ec);
      if (ec) continue;
      const std::string stem = to.filename().string();
      const auto target = ours.find(to);
      bool allowed = to == d.file || to == probe || runtime(stem);
      for (const std::string &link : d.links) {
        if (target != ours.end() ? "lib" + target->second->name == link : stem.rfind(link + ".so", 0) == 0)
          allowed = true;
      }
      if (allowed) continue;
      ++foreign[d.name];
      if (examples.size() < 40) examples.push_back(d.name + ": " + m[3].str() + " -> " + stem);
    }
  }
  std::string table;
  int total = 0;
  for (const Deliverable &d : all) {
    EXPECT_GT(seen[d.name], 0) << d.name << " made no bindings: was it loaded?";
    table += "  " + d.name + " " + std::to_string(foreign[d.name]) + "\n";
    total += foreign[d.name];
  }
  std::printf("foreign bindings per deliverable:\n%s", table.c_str());
  std::string list;
  for (const std::string &x : examples) list += "  " + x + "\n";
  EXPECT_EQ(total, 0) << "references of ours bound outside the suite:\n" << list;
}

// `n` files spread evenly over a list (of sizes, kits, kinds of image), the first among them.
std::vector<std::string> spread(const std::vector<std::string> &files, size_t n) {
  std::vector<std::string> out;
  for (size_t i = 0; i < n && i < files.size(); ++i) out.push_back(files[i * files.size() / n]);
  return out;
}

TEST(Decoding, SoundsAndImagesDecodeTheSameAfterSdlAndPango) {
  const std::vector<Deliverable> all = deliverables();
  const Deliverable *hub = find(all, "decoderhub");
  const Deliverable *png = find(all, "netimage");
  if (hub == nullptr || png == nullptr || *LINKS_DECODE_PROBE == '\0')
    GTEST_SKIP() << "decoderhub or netimage is not built";
  const std::string data = TEST_DATA_DIR;
  const std::vector<std::string> vorbis = spread(testsound::sound_files(), 3);
  const std::vector<std::string> flac = spread(testfiles::files_under(data + "/hydrogen-data", ".flac", true), 3);
  const std::vector<std::string> images = spread(testfiles::files_under(data + "/adwaita-icon-theme", ".png", true), 4);
  ASSERT_FALSE(vorbis.empty()) << "the freedesktop sound theme is not installed";
  ASSERT_FALSE(flac.empty()) << "hydrogen-data is not unpacked";
  ASSERT_FALSE(images.empty()) << "adwaita-icon-theme is not unpacked";

  testsupport::scratch_dir dir("links-decoding");
  // MPEG audio: a second of Layer II, stereo, from the test-side writer.
  const mpegtest::AudioParams layer2;
  const int frames = 40;
  const std::vector<float> pcm = mpegtest::tone(layer2.rate, 2, size_t(frames) * mpegtest::samples_per_frame(layer2),
                                                {440.0, 660.0}, 0.5);
  const std::vector<uint8_t> mp2 = mpegtest::encode_audio(layer2, pcm, frames);
  const fs::path mp2_file = fs::path(dir.path()) / "tone.mp2";
  std::ofstream(mp2_file, std::ios::binary)
      .write(reinterpret_cast<const char *>(mp2.data()), std::streamsize(mp2.size()));

  std::vector<std::string> args = {LINKS_DECODE_PROBE, hub->file.string(), png->file.string()};
  std::vector<std::string> sounds = vorbis;
  sounds.insert(sounds.end(), flac.begin(), flac.end());
  sounds.push_back(mp2_file.string());
  for (const std::string &f : sounds) args.push_back("hub:" + f);
  for (const std::string &f : images) args.push_back("png:" + f);
  // A file that is no sound: every decoder of the hub looks at it and refuses it.
  args.push_back("hub:" + images[0]);

  const Outcome plain = run(args, {}, fs::path(dir.path()) / "plain");
  args.insert(args.begin() + 1, "--outside");
  const Outcome outside = run(args, {}, fs::path(dir.path()) / "outside");
  ASSERT_EQ(plain.status, 0);
  ASSERT_EQ(outside.status, 0) << "decoding failed after SDL and Pango were loaded";
  EXPECT_EQ(outside.out, plain.out);

  // Each file decodes (or, the last, is refused) on its own terms, the same both ways.
  std::istringstream lines(plain.out);
  std::vector<std::string> results;
  for (std::string line; std::getline(lines, line);) results.push_back(line);
  ASSERT_EQ(results.size(), sounds.size() + images.size() + 1);
  for (size_t i = 0; i + 1 < results.size(); ++i)
    EXPECT_EQ(results[i].find(" refused"), std::string::npos) << results[i];
  EXPECT_NE(results.back().find(" refused"), std::string::npos) << results.back();
}

}  // namespace
