// The debugging shell driven by scripted lines: prompts, navigation, listing and printing, editing,
// namespaces, saving and writing, searching, validation, and lines longer than its buffers.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "quorle/debug.h"
#include "quorle/errors.h"
#include "quorle/parser.h"
#include "quorle/tree.h"

namespace {

// The input callback receives nothing but the prompt, so the script, its read position and the
// captured prompts and messages live in globals. run() resets all four at its start, so assertions
// on them see the latest run only.
std::vector<std::string> g_lines;
size_t g_next = 0;
std::vector<std::string> g_prompts;
std::string g_messages;

// The prompt is recorded before the end-of-script check, so a script that runs dry leaves one
// prompt more than the lines read. The null return then stands for end of input. Each line goes
// out as a heap copy that is not freed here, which keeps g_lines intact.
char *script(char *prompt) {
  g_prompts.push_back(prompt);
  if (g_next >= g_lines.size()) return nullptr;
  return strdup(g_lines[g_next++].c_str());
}

// Each call is cut to 999 characters and appended, so a message reported in several pieces still
// reads as one string.
void collect(void *, const char *msg, ...) {
  char buf[1000];
  va_list args;
  va_start(args, msg);
  vsnprintf(buf, sizeof(buf), msg, args);
  va_end(args);
  g_messages += buf;
}

// Runs the lines through the shell over the document; returns what it wrote to its output.
std::string run(xmlDocPtr doc, std::vector<std::string> lines, const char *name = "doc.xml") {
  g_lines = std::move(lines);
  g_next = 0;
  g_prompts.clear();
  g_messages.clear();
  xmlSetGenericErrorFunc(nullptr, collect);
  char *buf = nullptr;
  size_t len = 0;
  FILE *out = open_memstream(&buf, &len);
  std::string filename = name;
  xmlShell(doc, filename.data(), script, out);
  // Closing comes before buf and len are read, because a memory stream guarantees them only after
  // a flush or close. The buffer then belongs to run(), which copies it and frees it.
  fclose(out);
  xmlSetGenericErrorFunc(nullptr, nullptr);
  std::string text(buf, len);
  free(buf);
  return text;
}

xmlDocPtr parse(const char *text) { return xmlReadMemory(text, static_cast<int>(strlen(text)), "doc.xml", nullptr, 0); }

TEST(Shell, NavigationAndPrompts) {
  xmlDocPtr doc = parse("<r xmlns:p='urn:p'><a>1</a><a>2</a><b><c/></b></r>");
  std::string out = run(doc, {"   ", "cd r/b", "pwd", "cd //a", "cd /r/namespace::p", "cd", "ls r", "bye", "ls"});
  // Eight prompts for nine lines: "bye" ends the shell, so the last "ls" is never read. The failed
  // "cd //a" leaves the position at b.
  EXPECT_EQ(g_prompts, (std::vector<std::string>{"/ > ", "/ > ", "b > ", "b > ", "b > ", "? > ", "/ > ", "/ > "}));
  EXPECT_EQ(out, "/r/b\n---        1 a\n---        1 a\n---        1 b\n");
  EXPECT_EQ(g_messages, "//a is a 2 Node Set\ncannot cd to namespace\n");
  // A new run over the same tree starts at the document again, so the first "du" prints from "/"
  // and the second, after "cd //c", prints just c.
  out = run(doc, {"cat //a", "du", "cd //c", "du", "base", "dir", "xpath count(//a)", "ls 1", "cd //zz"});
  EXPECT_EQ(out, "<a>1</a>\n -------\n<a>2</a>\n/\nr\n  a\n  a\n  b\n    c\nc\n" + std::string("doc.xml\n") +
                     "ELEMENT c\nObject is a number : 2\n");
  EXPECT_EQ(g_messages, "1 is a number\n//zz is a 0 Node Set\n");
  xmlFreeDoc(doc);
}

TEST(Shell, EditingSearchingAndHelp) {
  xmlDocPtr doc = parse("<r><a>apple</a><!--apple pie--><b>pear</b><d>apple</d></r>");
  // The grep has to precede the set, which replaces the "apple" text inside a.
  std::string out = run(doc, {"cd r/a", "grep apple", "set <x>new</x>", "cat", "cd", "setns p=urn:p q=urn:q",
                              "xpath count(//p:none | //q:none)", "setns bad", "setrootns", "help", "nosuch"});
  // A text match shows its element's listing, a comment its own; the search goes on past the start.
  EXPECT_NE(out.find("/r/a : t--        5 apple\n/r/comment() : c--        9 \n/r/d : t--        5 apple\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("<a>\n  <x>new</x>\n</a>\n"), std::string::npos) << out;
  // Both prefixes come from the single setns line. They match no element, so the count is 0.
  EXPECT_NE(out.find("Object is a number : 0\n"), std::string::npos) << out;
  EXPECT_NE(out.find("setns: prefix=[nsuri] required\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\tgrep string  search for a string in the subtree\n"), std::string::npos) << out;
  EXPECT_NE(g_messages.find("Unknown command nosuch\n"), std::string::npos) << g_messages;
  xmlFreeDoc(doc);
}

TEST(Shell, FilesAndValidation) {
  std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "shell_files";
  std::filesystem::create_directories(dir);
  std::string saved = (dir / "saved.xml").string();
  std::string part = (dir / "part.xml").string();
  xmlDocPtr doc = parse("<!DOCTYPE r [<!ELEMENT r (a)*><!ELEMENT a (#PCDATA)>]><r><a>1</a></r>");
  run(doc, {"save " + saved, "cd r/a", "write " + part, "write", "validate", "save /no/such/dir/x.xml",
            "relaxng schema.rng"});
  std::ifstream in(part);
  std::stringstream text;
  text << in.rdbuf();
  // "write" saves the current node alone, here a, with no XML declaration or document type around
  // it.
  EXPECT_EQ(text.str(), "<a>1</a>");
  EXPECT_TRUE(std::filesystem::exists(saved));
  EXPECT_NE(g_messages.find("Write command requires a filename argument\n"), std::string::npos) << g_messages;
  EXPECT_NE(g_messages.find("Failed to save to /no/such/dir/x.xml\n"), std::string::npos) << g_messages;
  EXPECT_NE(g_messages.find("Relax-NG schema schema.rng failed to compile\n"), std::string::npos) << g_messages;
  // A grammar that compiles judges the shell's document; the verdict goes to the standard error stream.
  std::string grammar = (dir / "r.rng").string();
  std::ofstream(grammar) << "<element name='r' xmlns='http://relaxng.org/ns/structure/1.0'><zeroOrMore>"
                            "<element name='a'><text/></element></zeroOrMore></element>";
  testing::internal::CaptureStderr();
  // The same grammar gives both verdicts: a holds text at first, then set puts an element there,
  // which the grammar does not allow.
  run(doc, {"relaxng " + grammar, "cd r/a", "set <b/>", "relaxng " + grammar});
  std::string verdicts = testing::internal::GetCapturedStderr();
  EXPECT_NE(verdicts.find("doc.xml validates\n"), std::string::npos) << verdicts;
  EXPECT_NE(verdicts.find("doc.xml fails to validate\n"), std::string::npos) << verdicts;
  // A loaded document belongs to the shell.
  std::string out = run(doc, {"load " + saved, "ls", "cat r/a"});
  // The two entries are the document type and the root. The text is still 1 because the file was
  // saved before the set.
  EXPECT_EQ(out, "?--        1 r\n---        1 r\n<a>1</a>\n");
  xmlFreeDoc(doc);
  std::filesystem::remove_all(dir);
}

TEST(Shell, LongLines) {
  xmlDocPtr doc = parse("<r/>");
  std::string longCommand(150, 'c');
  std::string longArgument(600, 'a');
  run(doc, {longCommand, "cd " + longArgument, "cd r"});
  // An overlong command is cut to 99 characters, while an overlong argument is refused. The "cd r"
  // that follows still works, as the last prompt shows.
  EXPECT_EQ(g_messages, "Unknown command " + std::string(99, 'c') + "\ncd: argument too long\n");
  EXPECT_EQ(g_prompts.back(), "r > ");
  // pwd writes at most 500 bytes.
  xmlNodePtr cur = xmlDocGetRootElement(doc);
  // The path grows to 2 + 200 * 5 = 1002 bytes, well past the limit.
  for (int i = 0; i < 200; i++) cur = xmlNewChild(cur, nullptr, BAD_CAST "abcd", nullptr);
  char buffer[600];
  memset(buffer, 'x', sizeof(buffer));
  ASSERT_EQ(xmlShellPwd(nullptr, buffer, cur, nullptr), 0);
  // 499 characters and the terminator fill indexes 0 to 499, so the 'x' at index 500 must survive.
  EXPECT_EQ(strlen(buffer), 499u);
  EXPECT_EQ(buffer[500], 'x');
  EXPECT_EQ(xmlShellPwd(nullptr, nullptr, cur, nullptr), -1);
  EXPECT_EQ(xmlShellDu(nullptr, nullptr, cur, nullptr), -1);
  xmlFreeDoc(doc);
}

}  // namespace
