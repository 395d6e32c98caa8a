// A set-user-id process does not let its caller's environment name files: locale values and language
// elements with '/' are skipped, and the log and output character set variables are not read.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "support/mo_file.h"

using namespace motest;

namespace {

std::string run(const std::string &program, const std::string &arg) {
  std::string command = "'" + program + "' '" + arg + "'";
  FILE *p = popen(command.c_str(), "r");
  if (p == nullptr) return "";
  std::string out;
  char buf[256];
  while (fgets(buf, sizeof buf, p) != nullptr) out += buf;
  pclose(p);
  return out;
}

}  // namespace

TEST(Secure, EnvironmentCannotNameFiles) {
  struct passwd *nobody = getpwnam("nobody");
  if (geteuid() != 0 || nobody == nullptr) GTEST_SKIP() << "needs root to make a set-user-id copy";
  locale_dir dir;
  chmod(dir.path().c_str(), 0755);
  dir.add("de", "probe", write_mo({{"", header("UTF-8")}, {"hello", "hallo"}}));
  dir.add("evil", "probe", write_mo({{"", header("UTF-8")}, {"hello", "from a directory the caller named"}}));
  for (const char *sub : {"/de", "/de/LC_MESSAGES", "/evil", "/evil/LC_MESSAGES"})
    chmod((dir.path() + sub).c_str(), 0755);
  std::string program = dir.path() + "/secure_probe";
  std::filesystem::copy_file(VERNAC_SECURE_PROBE, program);
  ASSERT_EQ(chown(program.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  ASSERT_EQ(chmod(program.c_str(), 04755), 0);

  std::string log = dir.path() + "/log.po";
  setenv("LINGO_LOG_UNTRANSLATED", log.c_str(), 1);
  setenv("LANGUAGE", ("../" + std::filesystem::path(dir.path()).filename().string() + "/evil:de").c_str(), 1);
  setenv("LC_ALL", (dir.path() + "/evil").c_str(), 1);
  setenv("LANG", "de_DE.UTF-8", 1);
  std::string secure = run(program, dir.path());
  if (secure.rfind("ordinary\n", 0) == 0) GTEST_SKIP() << "set-user-id bits are ignored here";
  EXPECT_EQ(secure, "secure\nhallo\nnot translated\n");
  EXPECT_FALSE(std::filesystem::exists(log));
  // The same lookups from an ordinary process take the environment as it is.
  chmod(program.c_str(), 0755);
  ASSERT_EQ(chown(program.c_str(), 0, 0), 0);
  setenv("LANGUAGE", "evil:de", 1);
  EXPECT_EQ(run(program, dir.path()), "ordinary\nfrom a directory the caller named\nnot translated\n");
  unsetenv("LINGO_LOG_UNTRANSLATED");
  unsetenv("LC_ALL");
}
