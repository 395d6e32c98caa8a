/*
 * Writes small PDF documents into memory, then parses the bytes back and checks objects,
 * numbering, resources and offsets. The common path is init, then for each page a size, cleared
 * resources, a content stream opened and closed and the page itself, then finish, which writes the
 * page tree, info, catalog and table and returns the status. Some tests drive these steps by hand,
 * or move the stream's position to reach huge offsets without huge files. The last two repeat a
 * two-page document while writes or allocations fail.
 */
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "alloc_hook.h"
#include "canvas.h"
#include "pdf_document.h"
#include "support/pdf_reader.h"

namespace {

using canvas_test::pdf_file;
using canvas_test::pdf_object;

// Collects what the stream writes and can start failing at a chosen write; a negative fail_at
// means it never fails.
struct sink {
  std::string bytes;
  int writes = 0;
  int fail_at = -1;  // the write from which on every write fails
};

canvas_status_t sink_write(void *closure, const unsigned char *data, unsigned int length) {
  auto *s = static_cast<sink *>(closure);
  // A refused write is not counted, so once writes reaches fail_at every later call is refused
  // too. With fail_at 2, the first two calls succeed.
  if (s->fail_at >= 0 && s->writes >= s->fail_at) return CANVAS_STATUS_WRITE_ERROR;
  ++s->writes;
  s->bytes.append(reinterpret_cast<const char *>(data), length);
  return CANVAS_STATUS_SUCCESS;
}

struct page_spec {
  double width, height;
  const char *content;
};

// Writes each page as one plain content stream, as a document without fallback images is made.
canvas_status_t write_document(sink &s, const std::vector<page_spec> &pages) {
  canvas_output_stream_t *stream = _canvas_output_stream_create(sink_write, nullptr, &s);
  canvas_pdf_document_t document;
  canvas_status_t status = _canvas_pdf_document_init(&document, stream, 595, 842);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  for (const page_spec &page : pages) {
    // The size given at init is replaced for each page, so the MediaBox follows these two fields.
    document.width = page.width;
    document.height = page.height;
    // Without this the page would also list the resources of the one before.
    _canvas_pdf_group_resources_clear(&document.resources);
    // A step that fails skips the rest of its page, but the loop goes on and finish is still
    // called; its status is the one reported.
    if (_canvas_pdf_document_open_content_stream(&document, false) == CANVAS_STATUS_SUCCESS) {
      _canvas_output_stream_printf(document.output, "%s", page.content);
      if (_canvas_pdf_document_close_content_stream(&document) == CANVAS_STATUS_SUCCESS)
        _canvas_pdf_document_write_page(&document);
    }
  }
  return _canvas_pdf_document_finish(&document);
}

pdf_file parsed(const std::string &bytes) {
  pdf_file file;
  // EXPECT rather than ASSERT, because ASSERT can only be used in functions returning void. A file
  // read this way must also have no object left unreferenced and no reference without its object.
  EXPECT_TRUE(file.parse(bytes)) << file.error;
  EXPECT_EQ(file.unreferenced(), std::vector<int>{});
  EXPECT_EQ(file.missing(), std::vector<int>{});
  return file;
}

std::vector<double> numbers(const pdf_object *array) {
  std::vector<double> out;
  // A missing array gives an empty vector, so the comparison fails instead of the test crashing.
  if (array != nullptr)
    for (const auto &item : array->items) out.push_back(item.value);
  return out;
}

TEST(PdfDocument, EmptyDocumentStillHasATreeAndATable) {
  sink s;
  ASSERT_EQ(write_document(s, {}), CANVAS_STATUS_SUCCESS);
  // Nine bytes of version line and six of a comment with bytes above 127, which mark the file as
  // binary, make 15.
  EXPECT_EQ(s.bytes.substr(0, 15), "%PDF-1.4\n%\xb5\xed\xae\xfb\n");
  pdf_file file = parsed(s.bytes);
  // The pages, info and catalog objects, plus the entry 0 that a PDF table begins with.
  EXPECT_EQ(file.size, 4);
  EXPECT_TRUE(file.pages().empty());
  const pdf_object *pages = file.resolve(file.catalog()->get("Pages"));
  ASSERT_NE(pages, nullptr);
  EXPECT_EQ(pages->get("Count")->integer(), 0);
  EXPECT_TRUE(pages->get("Kids")->items.empty());
  EXPECT_EQ(file.catalog()->get("Pages")->integer(), 1);
  const pdf_object *info = file.resolve(file.trailer.get("Info"));
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->get("Creator")->text, std::string("canvas ") + canvas_version_string());
  EXPECT_EQ(info->get("Producer")->text, std::string("canvas ") + canvas_version_string());
}

TEST(PdfDocument, OnePageLaysItsObjectsOutInOrder) {
  sink s;
  ASSERT_EQ(write_document(s, {{200, 100, "0 0 m 10 20 l S\n"}}), CANVAS_STATUS_SUCCESS);
  pdf_file file = parsed(s.bytes);
  EXPECT_EQ(file.size, 8);
  // The content stream and its length, the resources numbered before them, the page, then pages, info, catalog.
  std::vector<int> order;
  for (const auto &[n, offset] : file.offsets) order.push_back(n);
  // Sorts the numbers by where the objects stand in the file, which differs from the numbering:
  // pages is 1 but is written after the page it lists.
  std::sort(order.begin(), order.end(), [&](int a, int b) { return file.offsets[a] < file.offsets[b]; });
  EXPECT_EQ(order, (std::vector<int>{3, 4, 2, 5, 1, 6, 7}));
  EXPECT_EQ(file.trailer.get("Root")->integer(), 7);
  EXPECT_EQ(file.trailer.get("Info")->integer(), 6);

  std::vector<const pdf_object *> pages = file.pages();
  ASSERT_EQ(pages.size(), 1u);
  const pdf_object *page = pages[0];
  EXPECT_EQ(page->get("Parent")->integer(), 1);
  EXPECT_EQ(numbers(page->get("MediaBox")), (std::vector<double>{0, 0, 200, 100}));
  EXPECT_EQ(page->get("Group")->get("S")->text, "Transparency");
  EXPECT_TRUE(file.resolve(page->get("Resources"))->entries.empty());
  const pdf_object *content = file.resolve(page->get("Contents"));
  ASSERT_EQ(content->kind, pdf_object::stream);
  EXPECT_EQ(content->get("Filter")->text, "FlateDecode");
  // The compressed length counts the line feed written after the data.
  EXPECT_EQ(content->data.back(), '\n');
  std::string text;
  ASSERT_TRUE(file.decode(*content, text));
  // The document wraps the content in q and Q, so graphics state cannot leak out of it; with m, l
  // and S that makes five operations, S being the fourth.
  EXPECT_EQ(text, "q\n0 0 m 10 20 l S\nQ\n");
  std::vector<canvas_test::pdf_operation> ops;
  ASSERT_TRUE(canvas_test::pdf_parse_content(text, ops));
  ASSERT_EQ(ops.size(), 5u);
  EXPECT_EQ(ops[3].op, "S");
}

TEST(PdfDocument, EachPageHasTheSizeItWasDrawnAt) {
  sink s;
  ASSERT_EQ(write_document(s, {{612, 792, ""}, {100.5, 50.25, ""}, {612, 792, ""}}), CANVAS_STATUS_SUCCESS);
  pdf_file file = parsed(s.bytes);
  std::vector<const pdf_object *> pages = file.pages();
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(file.resolve(file.catalog()->get("Pages"))->get("Count")->integer(), 3);
  EXPECT_EQ(numbers(pages[0]->get("MediaBox")), (std::vector<double>{0, 0, 612, 792}));
  EXPECT_EQ(numbers(pages[1]->get("MediaBox")), (std::vector<double>{0, 0, 100.5, 50.25}));
  EXPECT_EQ(numbers(pages[2]->get("MediaBox")), (std::vector<double>{0, 0, 612, 792}));
}

TEST(PdfDocument, ResourcesAreNamedByPositionNumberOrSubset) {
  canvas_output_stream_t *memory = _canvas_memory_stream_create();
  canvas_pdf_document_t document;
  ASSERT_EQ(_canvas_pdf_document_init(&document, _canvas_null_stream_create(), 10, 10), CANVAS_STATUS_SUCCESS);
  EXPECT_EQ(_canvas_pdf_document_add_alpha(&document, 0.5), 0);
  EXPECT_EQ(_canvas_pdf_document_add_alpha(&document, 0.25), 1);
  // A repeated alpha gives back its first position, so the dictionary holds just a0 and a1.
  EXPECT_EQ(_canvas_pdf_document_add_alpha(&document, 0.5), 0);
  EXPECT_EQ(_canvas_pdf_document_add_smask(&document, {9}), CANVAS_STATUS_SUCCESS);
  EXPECT_EQ(_canvas_pdf_document_add_pattern(&document, {7}), CANVAS_STATUS_SUCCESS);
  EXPECT_EQ(_canvas_pdf_document_add_xobject(&document, {8}), CANVAS_STATUS_SUCCESS);
  EXPECT_EQ(_canvas_pdf_document_add_xobject(&document, {11}), CANVAS_STATUS_SUCCESS);
  canvas_pdf_font_t font = {0, 1, {12}};
  EXPECT_EQ(_canvas_pdf_document_add_font(&document, &font), CANVAS_STATUS_SUCCESS);
  // Added twice on purpose: the expected text lists f-0-1 once.
  EXPECT_EQ(_canvas_pdf_document_add_font(&document, &font), CANVAS_STATUS_SUCCESS);
  canvas_output_stream_t *saved = document.output;
  // Redirects output for this one call. It is put back before finish, which writes to the output
  // and would otherwise use a destroyed stream.
  document.output = memory;
  _canvas_pdf_document_emit_group_resources(&document, &document.resources);
  document.output = saved;
  std::string text(reinterpret_cast<const char *>(_canvas_memory_stream_data(memory)),
                   _canvas_memory_stream_length(memory));
  EXPECT_EQ(text,
            "<<\n"
            "   /ExtGState <<\n"
            "      /a0 << /CA 0.5 /ca 0.5 >>\n"
            "      /a1 << /CA 0.25 /ca 0.25 >>\n"
            "      /s9 9 0 R\n"
            "   >>\n"
            "   /Pattern << /p7 7 0 R >>\n"
            "   /XObject << /x8 8 0 R /x11 11 0 R >>\n"
            "   /Font <<\n"
            "      /f-0-1 12 0 R\n"
            "   >>\n"
            ">>\n");
  _canvas_output_stream_destroy(memory);
  _canvas_pdf_document_finish(&document);
}

TEST(PdfDocument, KnockoutGroupDrawsTheFormPiecesInOrder) {
  // A page with fallback images: form pieces, one knockout group drawing them, a plain stream drawing it.
  sink s;
  canvas_output_stream_t *stream = _canvas_output_stream_create(sink_write, nullptr, &s);
  canvas_pdf_document_t document;
  ASSERT_EQ(_canvas_pdf_document_init(&document, stream, 300, 400), CANVAS_STATUS_SUCCESS);
  std::vector<unsigned int> pieces;
  for (const char *piece : {"0 0 10 10 re f\n", "1 0 0 rg 5 5 10 10 re f\n"}) {
    ASSERT_EQ(_canvas_pdf_document_open_content_stream(&document, true), CANVAS_STATUS_SUCCESS);
    _canvas_output_stream_printf(document.output, "%s", piece);
    ASSERT_EQ(_canvas_pdf_document_close_content_stream(&document), CANVAS_STATUS_SUCCESS);
    // Taken right after closing, since the next opened stream puts its own number in this field.
    pieces.push_back(document.content.id);
    // Keeps one piece's resources out of the next form, and out of the group.
    _canvas_pdf_group_resources_clear(&document.resources);
  }
  ASSERT_EQ(_canvas_pdf_document_open_group(&document, nullptr), CANVAS_STATUS_SUCCESS);
  // Set while the group is open: its dictionary is written at close, where the flag becomes the K
  // entry checked below.
  document.group_stream.is_knockout = true;
  for (unsigned int piece : pieces) {
    // The name is x and the object number, the same name that adding the XObject gives it; for
    // object 8 both are x8.
    _canvas_output_stream_printf(document.output, "/x%d Do\n", piece);
    ASSERT_EQ(_canvas_pdf_document_add_xobject(&document, {piece}), CANVAS_STATUS_SUCCESS);
  }
  canvas_pdf_resource_t group;
  ASSERT_EQ(_canvas_pdf_document_close_group(&document, &group), CANVAS_STATUS_SUCCESS);
  _canvas_pdf_group_resources_clear(&document.resources);
  ASSERT_EQ(_canvas_pdf_document_open_content_stream(&document, false), CANVAS_STATUS_SUCCESS);
  _canvas_output_stream_printf(document.output, "/x%d Do\n", group.id);
  ASSERT_EQ(_canvas_pdf_document_add_xobject(&document, group), CANVAS_STATUS_SUCCESS);
  ASSERT_EQ(_canvas_pdf_document_close_content_stream(&document), CANVAS_STATUS_SUCCESS);
  ASSERT_EQ(_canvas_pdf_document_write_page(&document), CANVAS_STATUS_SUCCESS);
  ASSERT_EQ(_canvas_pdf_document_finish(&document), CANVAS_STATUS_SUCCESS);

  pdf_file file = parsed(s.bytes);
  const pdf_object *page = file.pages().at(0);
  std::string text;
  ASSERT_TRUE(file.decode(*file.resolve(page->get("Contents")), text));
  EXPECT_EQ(text, "q\n/x" + std::to_string(group.id) + " Do\nQ\n");
  const pdf_object *knockout = &file.objects.at(static_cast<int>(group.id));
  EXPECT_TRUE(knockout->get("Group")->get("K")->flag);
  EXPECT_EQ(knockout->get("Length")->kind, pdf_object::number);  // direct: the group was held in memory
  EXPECT_EQ(numbers(knockout->get("BBox")), (std::vector<double>{0, 0, 300, 400}));
  ASSERT_TRUE(file.decode(*knockout, text));
  EXPECT_EQ(text, "/x" + std::to_string(pieces[0]) + " Do\n/x" + std::to_string(pieces[1]) + " Do\n");
  for (unsigned int piece : pieces) {
    const pdf_object &form = file.objects.at(static_cast<int>(piece));
    EXPECT_EQ(form.get("Subtype")->text, "Form");
    EXPECT_EQ(form.get("Group")->get("K"), nullptr);
    EXPECT_NE(file.resolve(form.get("Resources")), nullptr);
    EXPECT_NE(knockout->get("Resources")->get("XObject")->get("x" + std::to_string(piece)), nullptr);
  }
}

TEST(PdfDocument, OffsetsBeyondFourGigabytesKeepTheirDigits) {
  // The document's stream is told it has written 8e9 bytes already; the entries must carry that on.
  sink s;
  canvas_output_stream_t *stream = _canvas_output_stream_create(sink_write, nullptr, &s);
  canvas_pdf_document_t document;
  ASSERT_EQ(_canvas_pdf_document_init(&document, stream, 10, 10), CANVAS_STATUS_SUCCESS);
  // Above 2^32 = 4294967296, so an offset kept in 32 bits would wrap, yet still within the ten
  // digits of a table entry.
  constexpr long kBase = 8000000000L;
  // Added after init has written the 15 byte header, so the first object is expected at
  // 8000000015.
  stream->position += kBase;
  ASSERT_EQ(_canvas_pdf_document_open_content_stream(&document, false), CANVAS_STATUS_SUCCESS);
  ASSERT_EQ(_canvas_pdf_document_close_content_stream(&document), CANVAS_STATUS_SUCCESS);
  ASSERT_EQ(_canvas_pdf_document_write_page(&document), CANVAS_STATUS_SUCCESS);
  ASSERT_EQ(_canvas_pdf_document_finish(&document), CANVAS_STATUS_SUCCESS);
  size_t xref = s.bytes.rfind("\nxref\n") + 1;
  ASSERT_NE(xref, std::string::npos);
  EXPECT_EQ(s.bytes.substr(s.bytes.rfind("startxref\n")),
            "startxref\n" + std::to_string(kBase + static_cast<long>(xref)) + "\n%%EOF\n");
  // Object 3 (the content) begins the first object after the header.
  EXPECT_NE(s.bytes.find(std::to_string(kBase + 15) + " 00000 n \n"), std::string::npos);
}

TEST(PdfDocument, NoTableWhenOffsetsWouldNeedElevenDigits) {
  // Sets the position after init, as if that many bytes had been written, and then only finishes,
  // so the closing objects and the table follow at once.
  auto finish_from = [](long position, sink &s) {
    canvas_output_stream_t *stream = _canvas_output_stream_create(sink_write, nullptr, &s);
    canvas_pdf_document_t document;
    EXPECT_EQ(_canvas_pdf_document_init(&document, stream, 10, 10), CANVAS_STATUS_SUCCESS);
    stream->position = position;
    return _canvas_pdf_document_finish(&document);
  };
  sink plain;
  ASSERT_EQ(finish_from(15, plain), CANVAS_STATUS_SUCCESS);
  // Length of the closing objects: where the table starts, less the 15 header bytes.
  long closing = static_cast<long>(plain.bytes.find("xref\n")) - 15;  // pages, info and catalog
  for (long past : {-1L, 0L, 1L, 100L}) {
    sink s;
    // Starts so that the table falls at CANVAS_PDF_MAX_OFFSET + past. With past 0 it starts at
    // 9999999999, the last offset of ten digits; with past 1 finish must fail and leave the table
    // out.
    canvas_status_t status = finish_from(CANVAS_PDF_MAX_OFFSET + past - closing, s);
    // Matches the end of startxref as well, so false means that neither the table nor its pointer
    // was written.
    bool has_table = s.bytes.find("xref\n") != std::string::npos;
    EXPECT_EQ(status, past <= 0 ? CANVAS_STATUS_SUCCESS : CANVAS_STATUS_WRITE_ERROR) << past;
    EXPECT_EQ(has_table, past <= 0) << past;
    if (past == 0) {
      EXPECT_NE(s.bytes.find("startxref\n9999999999\n"), std::string::npos);
    }
  }
}

TEST(PdfDocument, NamesEscapeWhatWouldEndThem) {
  struct row {
    std::string name, written;
  } rows[] = {
      {"CanvasFont-0-1", "/CanvasFont-0-1"},
      {"A B", "/A#20B"},
      {"x/y(z)", "/x#2Fy#28z#29"},
      {"#%<>[]{}", "/#23#25#3C#3E#5B#5D#7B#7D"},
      {"\x7f\x80\xc3\xa9!~", "/#7F#80#C3#A9!~"},
      {"obj>>endobj\n1 0 obj", "/obj#3E#3Eendobj#0A1#200#20obj"},
      {std::string(200, 'a'), "/" + std::string(127, 'a')},
      {"", "/"},
  };
  // In these rows visible ASCII stays as it is unless it is a delimiter or #; other bytes become #
  // and two hex digits, so a space is #20 and a line feed #0A. A long name is cut at 127 and an
  // empty one leaves just the slash.
  for (const auto &r : rows) {
    canvas_output_stream_t *memory = _canvas_memory_stream_create();
    _canvas_pdf_emit_name(memory, r.name.c_str());
    std::string text(reinterpret_cast<const char *>(_canvas_memory_stream_data(memory)),
                     _canvas_memory_stream_length(memory));
    _canvas_output_stream_destroy(memory);
    EXPECT_EQ(text, r.written);
    // Read back, the name is the bytes it was made of (cut at 127).
    size_t pos = 0;
    pdf_object back;
    // The added space ends the name for the parser.
    ASSERT_TRUE(canvas_test::pdf_parse_object(text + " ", pos, back));
    EXPECT_EQ(back.text, r.name.substr(0, 127));
  }
}

TEST(PdfDocument, FailingOnEveryWriteEndsWithTheWriteError) {
  const std::vector<page_spec> pages = {{100, 100, "0 0 m 1 1 l S\n"}, {50, 50, "q Q\n"}};
  sink whole;
  ASSERT_EQ(write_document(whole, pages), CANVAS_STATUS_SUCCESS);
  // The clean run gives the number of writes, and each is then made the first to fail, from the
  // very first on.
  for (int n = 0; n < whole.writes; ++n) {
    sink s;
    s.fail_at = n;
    EXPECT_EQ(write_document(s, pages), CANVAS_STATUS_WRITE_ERROR) << n;
    // What was written before the failure must be the start of the full file, with nothing
    // different in it.
    EXPECT_EQ(s.bytes, whole.bytes.substr(0, s.bytes.size()));
  }
}

TEST(PdfDocument, AllocationFailureAnywhereIsNoMemory) {
  const std::vector<page_spec> pages = {{100, 100, "0 0 m 1 1 l S\n"}, {50, 50, "q Q\n"}};
  // No count is needed beforehand: once n passes the last allocation nothing fails, and the
  // success ends the loop.
  for (uint64_t n = 1;; ++n) {
    sink s;
    s.bytes.reserve(1 << 16);  // the sink itself never allocates while armed
    canvas_status_t status = alloc_hook::failing_at(n, [&] { return write_document(s, pages); });
    if (status == CANVAS_STATUS_SUCCESS) {
      EXPECT_GT(n, 5u);  // the streams, deflate and the tables allocate at least this often
      break;
    }
    EXPECT_EQ(status, CANVAS_STATUS_NO_MEMORY) << n;
  }
}

}  // namespace
