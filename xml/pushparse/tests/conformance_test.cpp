// The standalone cases of the W3C XML conformance suite that have no document type declaration: every
// not-well-formed one refused, every valid one read, its events written in the suite's canonical form and
// compared with the expected output beside it (the cases whose output holds processing instructions, which
// pushparse does not report, are only read).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "canonical_xml.h"
#include "pushparse.h"
#include "real_files.h"

namespace {

const std::string kCorpus = std::string(TEST_SHARED_DIR) + "/corpora/xmlconf/";

// Cases whose verdict the fifth edition of XML 1.0 changed: names with characters it allows.
const std::set<std::string> kEditionChanges = {};

struct Canonical {
  std::string out;
  static void escape(std::string &out, const char *s, size_t n) { testsupport::append_canonical_text(out, s, n); }
  static void start(void *user, const XML_Char *name, const XML_Char **atts) {
    auto &out = static_cast<Canonical *>(user)->out;
    std::vector<std::pair<std::string, std::string>> sorted;
    for (int i = 0; atts[i] != nullptr; i += 2) sorted.emplace_back(atts[i], atts[i + 1]);
    std::sort(sorted.begin(), sorted.end());
    out += "<" + std::string(name);
    for (auto &[n, v] : sorted) {
      out += " " + n + "=\"";
      escape(out, v.data(), v.size());
      out += "\"";
    }
    out += ">";
  }
  static void end(void *user, const XML_Char *name) {
    static_cast<Canonical *>(user)->out += "</" + std::string(name) + ">";
  }
  static void text(void *user, const XML_Char *s, int len) {
    escape(static_cast<Canonical *>(user)->out, s, size_t(len));
  }
};

bool parse(const std::vector<uint8_t> &bytes, Canonical &c, size_t piece) {
  XML_Parser p = XML_ParserCreate(nullptr);
  XML_SetUserData(p, &c);
  XML_SetElementHandler(p, Canonical::start, Canonical::end);
  XML_SetCharacterDataHandler(p, Canonical::text);
  bool ok = true;
  for (size_t at = 0; ok && at < bytes.size(); at += piece)
    ok = XML_Parse(p, reinterpret_cast<const char *>(bytes.data()) + at, int(std::min(piece, bytes.size() - at)), 0) ==
         XML_STATUS_OK;
  if (ok) ok = XML_Parse(p, nullptr, 0, 1) == XML_STATUS_OK;
  XML_ParserFree(p);
  return ok;
}

bool has_doctype(const std::vector<uint8_t> &bytes) {
  return std::string(bytes.begin(), bytes.end()).find("<!DOCTYPE") != std::string::npos;
}

TEST(Conformance, NotWellFormedStandaloneCasesAreRefused) {
  auto files = testfiles::files_under(kCorpus + "xmltest/not-wf/sa", ".xml");
  for (const std::string &f : testfiles::files_under(kCorpus + "oasis", ".xml"))
    if (f.find("fail") != std::string::npos) files.push_back(f);
  if (files.empty()) GTEST_SKIP() << "no conformance suite";
  int checked = 0;
  for (const std::string &f : files) {
    auto bytes = testfiles::read_file(f);
    std::string id = std::filesystem::path(f).stem().string();
    if (has_doctype(bytes) || kEditionChanges.count(id) != 0) continue;
    Canonical whole, bytewise;
    EXPECT_FALSE(parse(bytes, whole, bytes.size() + 1)) << f;
    EXPECT_FALSE(parse(bytes, bytewise, 1)) << f;
    EXPECT_EQ(whole.out, bytewise.out) << f;
    checked++;
  }
  EXPECT_GT(checked, 150);
}

TEST(Conformance, ValidStandaloneCasesGiveTheirCanonicalForm) {
  auto files = testfiles::files_under(kCorpus + "xmltest/valid/sa", ".xml");
  if (files.empty()) GTEST_SKIP() << "no conformance suite";
  int compared = 0;
  for (const std::string &f : files) {
    auto bytes = testfiles::read_file(f);
    if (has_doctype(bytes)) continue;
    std::filesystem::path path(f);
    auto expected = testfiles::read_file((path.parent_path() / "out" / path.filename()).string());
    Canonical whole, bytewise;
    ASSERT_TRUE(parse(bytes, whole, bytes.size() + 1)) << f;
    ASSERT_TRUE(parse(bytes, bytewise, 1)) << f;
    EXPECT_EQ(whole.out, bytewise.out) << f;
    std::string want(expected.begin(), expected.end());
    if (want.find("<?") != std::string::npos) continue;
    EXPECT_EQ(whole.out, want) << f;
    compared++;
  }
  EXPECT_GE(compared, 3);
}

// The OASIS cases that must parse and have no document type declaration: read, whole and byte by byte alike.
TEST(Conformance, OasisPassingCasesAreRead) {
  int read = 0;
  for (const std::string &f : testfiles::files_under(kCorpus + "oasis", ".xml")) {
    if (f.find("pass") == std::string::npos) continue;
    auto bytes = testfiles::read_file(f);
    if (has_doctype(bytes)) continue;
    Canonical whole, bytewise;
    EXPECT_TRUE(parse(bytes, whole, bytes.size() + 1)) << f;
    EXPECT_TRUE(parse(bytes, bytewise, 1)) << f;
    EXPECT_EQ(whole.out, bytewise.out) << f;
    read++;
  }
  if (read == 0) GTEST_SKIP() << "no conformance suite";
}

}  // namespace
