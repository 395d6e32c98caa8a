// HTML as a program reads and writes it beyond the common calls: a page from a zero-terminated text and
// through a reused context over a descriptor or callbacks, references parsed at the cursor, an element
// parsed on its own, and the page and its nodes written to stdio files, output buffers and files.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "html_support.h"
#include "quorle/buffer.h"
#include "quorle/html_tree.h"
#include "quorle/io.h"

using namespace docio_test;

namespace {

const char PAGE[] = "<html><head><title>T</title></head><body><p class=\"x\">caf\xC3\xA9 &amp; co</p></body></html>";

std::string file_text(FILE *f) {
  std::fflush(f);
  std::rewind(f);
  std::string out;
  int c;
  while ((c = std::fgetc(f)) != EOF) out += static_cast<char>(c);
  return out;
}

std::string memory_dump(htmlDocPtr doc) {
  xmlChar *mem = nullptr;
  int size = 0;
  htmlDocDumpMemory(doc, &mem, &size);
  std::string out(reinterpret_cast<char *>(mem), static_cast<size_t>(size));
  xmlFree(mem);
  return out;
}

struct source {
  std::string text;
  size_t at = 0;
  int closes = 0;
  static int read(void *ctx, char *buffer, int len) {
    auto *s = static_cast<source *>(ctx);
    const size_t n = std::min<size_t>({static_cast<size_t>(len), s->text.size() - s->at, 5});
    std::memcpy(buffer, s->text.data() + s->at, n);
    s->at += n;
    return static_cast<int>(n);
  }
  static int close(void *ctx) {
    static_cast<source *>(ctx)->closes++;
    return 0;
  }
};

}  // namespace

TEST(HtmlCalls, ThePageFromTextDescriptorAndCallbacksIsOneTree) {
  htmlDocPtr from_text = htmlParseDoc(X(PAGE), "UTF-8");
  ASSERT_NE(nullptr, from_text);
  const std::string want = dump(from_text->children);
  xmlFreeDoc(from_text);

  const std::string path = std::string(TEST_BINARY_DIR) + "/html_calls_" + std::to_string(getpid()) + ".html";
  { std::ofstream(path) << PAGE; }
  htmlParserCtxtPtr ctxt = htmlNewParserCtxt();
  const int fd = open(path.c_str(), O_RDONLY);
  htmlDocPtr from_fd = htmlCtxtReadFd(ctxt, fd, "page.html", "UTF-8", 0);
  close(fd);
  ASSERT_NE(nullptr, from_fd);
  EXPECT_EQ(want, dump(from_fd->children));
  xmlFreeDoc(from_fd);
  source src{PAGE};
  htmlDocPtr from_io = htmlCtxtReadIO(ctxt, source::read, source::close, &src, "page.html", "UTF-8", 0);
  ASSERT_NE(nullptr, from_io);
  EXPECT_EQ(want, dump(from_io->children));
  xmlFreeDoc(from_io);
  {
    ErrorLog quiet;  // reading descriptor -1 reports the I/O error
    EXPECT_EQ(nullptr, htmlCtxtReadFd(ctxt, -1, nullptr, nullptr, 0));
  }
  EXPECT_EQ(nullptr, htmlCtxtReadIO(ctxt, nullptr, nullptr, nullptr, nullptr, nullptr, 0));
  htmlFreeParserCtxt(ctxt);
  EXPECT_EQ(1, src.closes);
  EXPECT_EQ(nullptr, htmlParseDoc(nullptr, nullptr));
  unlink(path.c_str());
}

TEST(HtmlCalls, ReferencesAndAnElementAtTheCursor) {
  ErrorLog quiet;
  struct char_case {
    const char *text;
    int value;
  };
  for (const auto &c : {char_case{"&#65;", 65}, char_case{"&#x263A;", 0x263A}, char_case{"&#X41;", 0x41},
                        char_case{"&#0;", 0}, char_case{"&x;", 0}}) {
    htmlParserCtxtPtr ctxt = htmlCreateMemoryParserCtxt(c.text, static_cast<int>(std::strlen(c.text)));
    EXPECT_EQ(c.value, htmlParseCharRef(ctxt)) << c.text;
    htmlFreeParserCtxt(ctxt);
  }
  struct entity_case {
    const char *text, *name;
    int value;  // 0: no entity
  };
  for (const auto &c : {entity_case{"&eacute;", "eacute", 0xE9}, entity_case{"&amp;", "amp", '&'},
                        entity_case{"&nosuch;", "nosuch", 0}, entity_case{"&amp ", "amp", 0}}) {
    htmlParserCtxtPtr ctxt = htmlCreateMemoryParserCtxt(c.text, static_cast<int>(std::strlen(c.text)));
    const xmlChar *name = nullptr;
    const htmlEntityDesc *e = htmlParseEntityRef(ctxt, &name);
    EXPECT_EQ(c.name, S(name)) << c.text;
    if (c.value != 0) {
      ASSERT_NE(nullptr, e) << c.text;
      EXPECT_EQ(static_cast<unsigned>(c.value), e->value);
    } else {
      EXPECT_EQ(nullptr, e) << c.text;
    }
    htmlFreeParserCtxt(ctxt);
  }

  // One element parsed on its own, through the handler events of the tree builder.
  htmlParserCtxtPtr ctxt = htmlCreateMemoryParserCtxt("<p>one <b>two</b></p>", 21);
  ctxt->document = htmlNewDocNoDtD(nullptr, nullptr);
  htmlParseElement(ctxt);
  xmlNodePtr p = xmlDocGetRootElement(ctxt->document);
  ASSERT_NE(nullptr, p);
  // The tree builder supplies the html and body elements that the fragment implies.
  EXPECT_EQ("html(body(p(\"one \",b(\"two\"))))", dump(p));
  xmlFreeDoc(ctxt->document);
  htmlFreeParserCtxt(ctxt);
}

TEST(HtmlCalls, ThePageWrittenToFilesAndOutputBuffers) {
  htmlDocPtr doc = htmlReadMemory(PAGE, sizeof PAGE - 1, "page.html", "UTF-8", 0);
  ASSERT_NE(nullptr, doc);
  const std::string whole = memory_dump(doc);

  FILE *f = std::tmpfile();
  EXPECT_GE(htmlDocDump(f, doc), 0);
  EXPECT_EQ(whole, file_text(f));
  std::fclose(f);

  xmlBufferPtr buf = xmlBufferCreate();
  xmlOutputBufferPtr out = xmlOutputBufferCreateBuffer(buf, nullptr);
  htmlDocContentDumpOutput(out, doc, nullptr);
  xmlOutputBufferClose(out);
  // An output buffer without a converter takes the text as UTF-8, where the dump named the character.
  std::string utf8 = whole;
  utf8.replace(utf8.find("caf&eacute;"), std::strlen("caf&eacute;"), "caf\xC3\xA9");
  EXPECT_EQ(utf8, S(xmlBufferContent(buf)));
  xmlBufferFree(buf);

  // One node: the paragraph, plain and in Latin-1, to a stdio file and to an output buffer.
  xmlNodePtr para = xmlDocGetRootElement(doc)->children->next->children;
  ASSERT_EQ("p", S(para->name));
  f = std::tmpfile();
  htmlNodeDumpFile(f, doc, para);
  EXPECT_EQ("<p class=\"x\">caf&eacute; &amp; co</p>", file_text(f));
  std::fclose(f);
  f = std::tmpfile();
  EXPECT_GE(htmlNodeDumpFileFormat(f, doc, para, "ISO-8859-1", 0), 0);
  EXPECT_EQ("<p class=\"x\">caf\xE9 &amp; co</p>", file_text(f));
  EXPECT_EQ(-1, htmlNodeDumpFileFormat(f, doc, para, "no-such-encoding", 0));
  std::fclose(f);
  for (int format : {0, 1}) {
    buf = xmlBufferCreate();
    out = xmlOutputBufferCreateBuffer(buf, nullptr);
    if (format == 1) {
      htmlNodeDumpOutput(out, doc, para, "UTF-8");
    } else {
      htmlNodeDumpFormatOutput(out, doc, para, "UTF-8", 0);
    }
    xmlOutputBufferClose(out);
    EXPECT_EQ("<p class=\"x\">caf\xC3\xA9 &amp; co</p>", S(xmlBufferContent(buf))) << format;
    xmlBufferFree(buf);
  }

  const std::string path = std::string(TEST_BINARY_DIR) + "/html_save_" + std::to_string(getpid()) + ".html";
  EXPECT_GT(htmlSaveFileEnc(path.c_str(), doc, "ISO-8859-1"), 0);
  const std::string saved = read_file(path);
  EXPECT_NE(std::string::npos, saved.find("caf\xE9 &amp; co")) << saved;
  EXPECT_NE(std::string::npos, saved.find("charset=ISO-8859-1")) << saved;
  EXPECT_EQ(-1, htmlSaveFileEnc(path.c_str(), nullptr, "UTF-8"));
  unlink(path.c_str());
  xmlFreeDoc(doc);
}
