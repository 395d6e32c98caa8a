// Styled output: the HTML and the terminal forms of a catalog carry the same text as the plain form.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <regex>

#include "support/catalog_support.h"

using namespace cttest;

namespace {

// Checks that styling changes only the look of a written catalog, and that output settings and
// file creation behave. The main test writes this catalog once as plain text and then to temporary
// files as HTML and as terminal text, strips the styling from each and compares what is left with
// the plain text. The colour mode, the page width and the environment belong to the whole process,
// so the tests set the colour mode and page width back to their usual values for the tests that
// follow.
const char kCatalog[] =
    "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n# note <b>&amp;\n#: src/a.c:1\n"
    "#, fuzzy, c-format\nmsgid \"%d files in \\\"%s\\\" & more words so that the line is long enough to break\"\n"
    "msgstr \"%d Dateien in \\\"%s\\\" & noch mehr Wörter, damit die Zeile lang genug zum Umbrechen ist\"\n\n"
    "#| msgid \"old\"\n#, c-format\nmsgid \"bad %\"\nmsgstr \"\"\n\n#~ msgid \"gone\"\n#~ msgstr \"weg\"\n";

// The process id keeps test runs in parallel apart, and the tag separates the files within one
// run.
std::string file_name(const char *tag) {
  return testing::TempDir() + "catalogtools_styled_" + tag + "_" + std::to_string(getpid());
}

std::string slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The text of the HTML body: tags dropped, line breaks and entities decoded.
std::string html_text(const std::string &html) {
  size_t body = html.find("<body>\n");
  size_t end = html.find("</body>");
  // The 7 skips the six characters of the body tag and the newline after it, so the text starts
  // with the catalog's first character.
  std::string s = html.substr(body + 7, end - body - 7);
  // Line breaks are turned into newlines first, because the next replacement drops whatever tags
  // remain.
  s = std::regex_replace(s, std::regex("<br/>"), "\n");
  // Tags go before entities are decoded. A literal <b> from the catalog is still in its entity
  // form here and so survives.
  s = std::regex_replace(s, std::regex("<[^>]*>"), "");
  std::string out;
  for (size_t i = 0; i < s.size();) {
    if (s[i] != '&') {
      out += s[i++];
      continue;
    }
    size_t semi = s.find(';', i);
    std::string entity = s.substr(i + 1, semi - i - 1);
    if (entity == "nbsp") out += ' ';
    else if (entity == "amp") out += '&';
    else if (entity == "lt") out += '<';
    else if (entity == "gt") out += '>';
    else if (entity == "quot") out += '"';
    else if (entity[0] == '#') {
      // A decimal character reference becomes UTF-8: 246 gives the two bytes C3 B6.
      uint8_t buf[6];
      int n = u8_uctomb(buf, static_cast<ucs4_t>(std::stoul(entity.substr(1))), 6);
      out.append(reinterpret_cast<char *>(buf), static_cast<size_t>(n));
    }
    i = semi + 1;
  }
  return out;
}

TEST(Styled, HtmlAndTerminalCarryThePlainText) {
  capture cap;
  msgdomain_list_ty *mdlp = read_text(kCatalog);
  // This text is broken at width 79. The styled writes take no width argument, so they match only
  // while the page width setting breaks lines at the same places.
  std::string plain = write_text(mdlp);
  setenv("LINGODATADIR", TEST_SOURCE_DIR, 1);

  std::string html_path = file_name("html");
  color_mode = color_html;
  msgdomain_list_print(mdlp, html_path.c_str(), &output_format_po, true, false);
  std::string html = slurp(html_path);
  EXPECT_NE(html.find("class=\"format-directive\""), std::string::npos);
  EXPECT_NE(html.find("class=\"invalid-format-directive\""), std::string::npos);
  EXPECT_NE(html.find("class=\"fuzzy-flag\""), std::string::npos);
  EXPECT_EQ(html_text(html), plain);

  std::string term_path = file_name("term");
  color_mode = color_yes;
  setenv("TERM", "xterm", 1);
  msgdomain_list_print(mdlp, term_path.c_str(), &output_format_po, true, false);
  std::string coloured = slurp(term_path);
  EXPECT_NE(coloured.find("\x1b["), std::string::npos);
  // Removes colour and attribute sequences such as ESC [31m. An escape sequence of another form
  // would stay in the text and fail the comparison.
  EXPECT_EQ(std::regex_replace(coloured, std::regex("\x1b\\[[0-9;]*m"), ""), plain);

  color_mode = color_tty;
  unsetenv("LINGODATADIR");
  // Setting KEEP_HTML leaves the page on disk for viewing.
  if (getenv("KEEP_HTML") == nullptr) unlink(html_path.c_str());
  unlink(term_path.c_str());
  msgdomain_list_free(mdlp);
}

TEST(Settings, PageWidthAndColourOptions) {
  message_page_width_set(5);
  msgdomain_list_ty *mdlp = read_text("msgid \"aaaa bbbb cccc dddd eeee ffff\"\nmsgstr \"\"\n");
  // The width passed here wins over the page width of 5 set above. The first piece takes 17
  // columns with its quotes; adding the next word and its space would make 22, over the limit of
  // 20.
  EXPECT_EQ(write_text(mdlp, 20), "msgid \"\"\n\"aaaa bbbb cccc \"\n\"dddd eeee ffff\"\nmsgstr \"\"\n");
  msgdomain_list_free(mdlp);
  message_page_width_set(79);
  // A result of false means the option was accepted. Names are case-sensitive, and a null argument
  // selects color_yes.
  EXPECT_FALSE(handle_color_option("tty"));
  EXPECT_EQ(color_mode, color_tty);
  EXPECT_TRUE(handle_color_option("TTY"));
  EXPECT_FALSE(handle_color_option(nullptr));
  EXPECT_EQ(color_mode, color_yes);
  color_mode = color_tty;
}

TEST(Output, HeaderOnlyCatalogLeavesTheFileAlone) {
  capture cap;
  msgdomain_list_ty *mdlp = read_text("msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n");
  std::string path = file_name("untouched");
  // With the fourth argument false, a catalog that holds just a header is not written, so no file
  // appears. The later call passes true to get as far as creating the file.
  msgdomain_list_print(mdlp, path.c_str(), &output_format_po, false, false);
  EXPECT_NE(access(path.c_str(), F_OK), 0);
  // A file that cannot be created is a report, and the call returns.
  msgdomain_list_print(mdlp, "/nonexistent-dir/x.po", &output_format_po, true, false);
  EXPECT_EQ(cap.count("cannot create output file"), 1u) << cap.all();
  msgdomain_list_free(mdlp);
}

}  // namespace
