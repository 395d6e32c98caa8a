// The central reporter: record filling, warning suppression, handler choice, message growth.
#include <gtest/gtest.h>

#include <string>

#include "capture.h"
#include "quorle/errors.h"
#include "quorle/globals.h"
#include "quorle/memory.h"
#include "quorle/strings.h"
#include "quorle/tree.h"

namespace {

// Raises errors through __xmlRaiseError and __xmlSimpleError and checks what reaches the
// structured handler, the generic handler and the last-error record. Structured copies the code
// and message out of the record it is handed, while DefaultChannel sends the default report text
// to a temporary file and reads it back. Handlers and the last error outlive a single test, so
// tests put back the handlers they set and reset the record.
struct Structured {
  int calls = 0;
  int code = 0;
  std::string message;
  static void sink(void *ctx, xmlErrorPtr err) {
    auto *s = static_cast<Structured *>(ctx);
    s->calls++;
    s->code = err->code;
    s->message = err->message != nullptr ? err->message : "";
  }
};

// The default generic handler writes the full report to the thread's error context.
struct DefaultChannel {
  FILE *file = tmpfile();
  // A null function keeps the default handler and changes only the context it writes to, here the
  // temporary file.
  DefaultChannel() { xmlSetGenericErrorFunc(file, nullptr); }
  // The file is detached before it is closed, or a later report would write to a closed stream.
  ~DefaultChannel() {
    xmlSetGenericErrorFunc(nullptr, nullptr);
    fclose(file);
  }
  // A stdio stream needs a flush or a reposition between writing and reading, hence both before
  // the first fread.
  std::string text() {
    fflush(file);
    rewind(file);
    std::string out;
    char piece[512];
    size_t n;
    while ((n = fread(piece, 1, sizeof(piece), file)) > 0) out.append(piece, n);
    return out;
  }
};

TEST(Errors, FullReportOnTheGenericChannel) {
  DefaultChannel channel;
  xmlResetLastError();
  __xmlRaiseError(nullptr, nullptr, nullptr, nullptr, nullptr, XML_FROM_TREE, 42, XML_ERR_ERROR, "f.xml", 7, "s1",
                  nullptr, nullptr, 3, 4, "bad %s", "thing");
  // The message has no newline of its own, so the report ends it with one; "oops\n" in the node
  // test gets no second one.
  EXPECT_EQ(channel.text(), "f.xml:7: error : bad thing\n");
  xmlErrorPtr err = xmlGetLastError();
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(err->code, 42);
  EXPECT_EQ(err->domain, XML_FROM_TREE);
  EXPECT_STREQ(err->file, "f.xml");
  EXPECT_STREQ(err->str1, "s1");
  EXPECT_EQ(err->int1, 3);
  EXPECT_EQ(err->int2, 4);
  xmlResetLastError();
  EXPECT_EQ(xmlGetLastError(), nullptr);
}

TEST(Errors, WarningsSwitchedOffAndCodeZeroLeaveNoTrace) {
  GenericCapture capture;
  xmlResetLastError();
  *__xmlGetWarningsDefaultValue() = 0;
  // Code 5 is a real error code, so only the warning switch can silence this call.
  __xmlRaiseError(nullptr, nullptr, nullptr, nullptr, nullptr, XML_FROM_IO, 5, XML_ERR_WARNING, nullptr, 0, nullptr,
                  nullptr, nullptr, 0, 0, "w");
  *__xmlGetWarningsDefaultValue() = 1;
  // Warnings are back on and the level is error, so code 0 alone must suppress this one.
  __xmlRaiseError(nullptr, nullptr, nullptr, nullptr, nullptr, XML_FROM_IO, 0, XML_ERR_ERROR, nullptr, 0, nullptr,
                  nullptr, nullptr, 0, 0, "none");
  EXPECT_EQ(capture.text, "");
  EXPECT_EQ(xmlGetLastError(), nullptr);
}

TEST(Errors, StructuredHandlerTakesTheRecord) {
  Structured s;
  xmlSetStructuredErrorFunc(&s, Structured::sink);
  __xmlSimpleError(XML_FROM_TREE, XML_ERR_NO_MEMORY, nullptr, nullptr, "building node");
  xmlSetStructuredErrorFunc(nullptr, nullptr);
  EXPECT_EQ(s.calls, 1);
  EXPECT_EQ(s.code, XML_ERR_NO_MEMORY);
  EXPECT_EQ(s.message, "Memory allocation failed : building node\n");
  // The last error is filled even though a structured handler took the report.
  EXPECT_EQ(xmlGetLastError()->level, XML_ERR_FATAL);
  xmlResetLastError();
}

TEST(Errors, LongMessagesGrowAndHugeOnesAreCut) {
  Structured s;
  xmlSetStructuredErrorFunc(&s, Structured::sink);
  std::string mid(1000, 'm'), huge(100000, 'h');
  __xmlRaiseError(nullptr, nullptr, nullptr, nullptr, nullptr, XML_FROM_TREE, 9, XML_ERR_ERROR, nullptr, 0, nullptr,
                  nullptr, nullptr, 0, 0, "%s", mid.c_str());
  EXPECT_EQ(s.message, mid);
  __xmlRaiseError(nullptr, nullptr, nullptr, nullptr, nullptr, XML_FROM_TREE, 9, XML_ERR_ERROR, nullptr, 0, nullptr,
                  nullptr, nullptr, 0, 0, "%s", huge.c_str());
  // The 1000-byte message arrived whole; of 100000 bytes 63999 are kept, which with the terminator
  // makes 64000.
  EXPECT_EQ(s.message.size(), 63999u);
  xmlSetStructuredErrorFunc(nullptr, nullptr);
  xmlResetLastError();
}

TEST(Errors, PlainGenericHandlerGetsTheMessageOnly) {
  GenericCapture capture;
  __xmlRaiseError(nullptr, nullptr, nullptr, nullptr, nullptr, XML_FROM_TREE, 42, XML_ERR_ERROR, "f.xml", 7, nullptr,
                  nullptr, nullptr, 0, 0, "bad %s", "thing");
  // A caller's own handler gets neither the "f.xml:7: error : " prefix nor an added newline.
  EXPECT_EQ(capture.text, "bad thing");
  xmlResetLastError();
}

TEST(Errors, NodeLocatesTheErrorAndElementNamesIt) {
  DefaultChannel channel;
  xmlDocPtr doc = xmlNewDoc(nullptr);
  doc->url = xmlStrdup(BAD_CAST "doc.xml");
  xmlNodePtr root = xmlNewDocNode(doc, nullptr, BAD_CAST "root", nullptr);
  xmlDocSetRootElement(doc, root);
  root->line = 12;
  xmlNodePtr text = xmlNewDocText(doc, BAD_CAST "t");
  xmlAddChild(root, text);
  // No file or line is passed: both come from the node, "doc.xml" from the document and 12 from
  // root, the element that holds the text.
  __xmlRaiseError(nullptr, nullptr, nullptr, nullptr, text, XML_FROM_TREE, 3, XML_ERR_ERROR, nullptr, 0, nullptr,
                  nullptr, nullptr, 0, 0, "oops\n");
  EXPECT_EQ(channel.text(), "doc.xml:12: element root: error : oops\n");
  EXPECT_EQ(xmlGetLastError()->node, root);
  // The record points at root, so it is reset before the document is freed.
  xmlResetLastError();
  xmlFreeDoc(doc);
}

TEST(Errors, CopyAndReset) {
  xmlError a = {};
  a.code = 7;
  a.message = reinterpret_cast<char *>(xmlStrdup(BAD_CAST "m"));
  a.file = reinterpret_cast<char *>(xmlStrdup(BAD_CAST "f"));
  // Copying a record onto itself must not release the strings it is about to read.
  EXPECT_EQ(xmlCopyError(&a, &a), 0);
  EXPECT_STREQ(a.message, "m");
  xmlError b = {};
  EXPECT_EQ(xmlCopyError(&a, &b), 0);
  EXPECT_STREQ(b.file, "f");
  EXPECT_EQ(xmlCopyError(nullptr, &b), -1);
  xmlResetError(&a);
  // Both records are reset, so the copy must hold its own strings.
  xmlResetError(&b);
  EXPECT_EQ(a.code, 0);
  EXPECT_EQ(a.message, nullptr);
}

}  // namespace
