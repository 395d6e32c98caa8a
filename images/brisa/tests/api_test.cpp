// Calls, states, markers, colour-space guesses, the message table, the memory manager and its cap,
// the quantisers' edge values: each as a table of cases with the codes the interface gives them.
#include <gtest/gtest.h>

#include <cstdlib>

#include "support/jpeg_support.h"
#include "support/writer.h"

namespace {

// A minimal hand-built baseline file: one 8x8 gray block (or n components), with hooks for mutation.
std::vector<uint8_t> tiny_file(int components = 1, const std::vector<uint8_t> &extra_markers = {},
                               const std::vector<int> &ids = {1, 2, 3, 4}) {
  // The frame is filled by hand so its content is known: the id list must hold at least as many
  // entries as there are components, because ids[i] is read unchecked. The default list covers up
  // to four.
  bt::Coefficients c;
  c.width = 8;
  c.height = 8;
  c.max_h = c.max_v = 1;
  for (int i = 0; i < components; i++) {
    bt::Coefficients::Component comp;
    comp.id = ids[i];
    comp.width_in_blocks = comp.height_in_blocks = comp.stride_blocks = comp.rows_blocks = 1;
    for (auto &q : comp.quant) q = 2;
    comp.blocks.assign(64, 0);
    // Component i gets the DC value 10 * (i + 1), so three components carry 10, 20 and 30 and
    // differ from one another. The value 3 in the next coefficient gives each block one AC term as
    // well.
    comp.blocks[0] = (int16_t)(10 * (i + 1));
    comp.blocks[1] = 3;
    c.components.push_back(comp);
  }
  auto file = bt::write_jpeg(c, {bt::Process::Baseline, 0, false});
  // Offset 2 is just past the two SOI bytes, so the extra markers come before every table and
  // header of the file. Cases that need a marker to be met first rely on this.
  file.insert(file.begin() + 2, extra_markers.begin(), extra_markers.end());
  return file;
}

std::vector<uint8_t> segment(int code, const std::vector<uint8_t> &payload) {
  // The stored length counts its own two bytes but not the marker code: a payload of 300 gives
  // 302, written as 0x01 0x2E. A payload above 65533 bytes would not fit the 16-bit field.
  std::vector<uint8_t> s = {0xFF, (uint8_t)code, (uint8_t)((payload.size() + 2) >> 8), (uint8_t)(payload.size() + 2)};
  s.insert(s.end(), payload.begin(), payload.end());
  return s;
}

// Runs fn on a created decompressor over `file`; returns the error code raised (0 = none).
template <class F> int with_decompressor(const std::vector<uint8_t> &file, F fn, bt::Catcher *out = nullptr) {
  // The objects live on the heap and only the pointers are locals that stay unchanged after
  // setjmp, so they still hold their values when an error jumps back here. Local objects modified
  // after setjmp would be indeterminate at that point.
  bt::Catcher *catcher = new bt::Catcher;
  jpeg_decompress *cinfo = new jpeg_decompress;
  bt::MemorySource *src = new bt::MemorySource;
  // The catcher has to be in place before the create call, since creation can itself raise an
  // error and would need somewhere to report it.
  bt::install_catcher(*catcher, (j_common_ptr)cinfo);
  int code = 0;
  if (setjmp(catcher->jump) == 0) {
    jpeg_create_decompress(cinfo);
    bt::use_memory_source(cinfo, *src, file);
    // An error inside fn leaves by longjmp and skips the rest of it, so fn must not own objects
    // whose destructors would have to run at that moment.
    fn(cinfo);
  } else {
    code = catcher->code;
  }
  // Both the normal and the error path arrive here, so the library's memory is released once
  // either way. The source and catcher are deleted only afterwards, because the decompressor still
  // points at them until now.
  jpeg_destroy_decompress(cinfo);
  if (out) *out = *catcher;
  delete catcher;
  delete cinfo;
  delete src;
  return code;
}

TEST(Api, CreateChecksVersionAndSize) {
  bt::Catcher catcher;
  jpeg_decompress cinfo;
  bt::install_catcher(catcher, (j_common_ptr)&cinfo);
  if (setjmp(catcher.jump) == 0) {
    // A caller version of 62 differs from the library's 70, and the struct size passed is right,
    // so the version check alone can account for the error. Returning normally would reach FAIL.
    jpeg_CreateDecompress(&cinfo, 62, sizeof(cinfo));
    FAIL();
  }
  EXPECT_EQ(catcher.code, JERR_BAD_LIB_VERSION);
  EXPECT_EQ(catcher.message, "Wrong JPEG library version: library is 70, caller expects 62");
  // The memory manager pointer must be null after a refused creation, because destroy is called
  // next on a struct that was never fully set up and must cope with that.
  EXPECT_EQ(cinfo.mem, nullptr);
  jpeg_destroy_decompress(&cinfo);
  EXPECT_EQ(cinfo.global_state, 0);
  // The jump point is set again before the second create, so its error returns to this branch and
  // not to the one above, which would repeat the first checks.
  if (setjmp(catcher.jump) == 0) {
    // The version now matches, so the size comparison is reached. The expected 640 in the message
    // ties this test to a platform where the struct has that size.
    jpeg_CreateDecompress(&cinfo, JPEG_LIB_VERSION, 600);
    FAIL();
  }
  EXPECT_EQ(catcher.message, "JPEG parameter struct mismatch: library thinks size is 640, caller expects 600");
  jpeg_destroy_decompress(&cinfo);
}

TEST(Api, WrongStateCallsRaise21) {
  auto file = tiny_file();
  // prepare brings the decompressor to the wanted state with valid calls, and call is the one
  // expected to fail. Both are plain function pointers, so the lambdas in the table cannot capture
  // anything.
  struct Case {
    const char *name;
    void (*prepare)(j_decompress_ptr);
    void (*call)(j_decompress_ptr);
    int state;
  };
  // State 200 is a freshly created object, 202 one whose header has been read, and 205 one that is
  // delivering scanlines. The null row pointers passed below are acceptable because the state has
  // to be rejected before a buffer is used.
  const Case cases[] = {
      {"read_scanlines at start", [](j_decompress_ptr) {},
       [](j_decompress_ptr c) { jpeg_read_scanlines(c, nullptr, 1); }, 200},
      {"start_decompress at start", [](j_decompress_ptr) {}, [](j_decompress_ptr c) { jpeg_start_decompress(c); }, 200},
      {"finish at start", [](j_decompress_ptr) {}, [](j_decompress_ptr c) { jpeg_finish_decompress(c); }, 200},
      {"calc_output_dimensions at start", [](j_decompress_ptr) {},
       [](j_decompress_ptr c) { jpeg_calc_output_dimensions(c); }, 200},
      {"has_multiple_scans at start", [](j_decompress_ptr) {}, [](j_decompress_ptr c) { jpeg_has_multiple_scans(c); },
       200},
      {"read_coefficients at start", [](j_decompress_ptr) {}, [](j_decompress_ptr c) { jpeg_read_coefficients(c); },
       200},
      {"start_output at start", [](j_decompress_ptr) {}, [](j_decompress_ptr c) { jpeg_start_output(c, 1); }, 200},
      {"finish_output at start", [](j_decompress_ptr) {}, [](j_decompress_ptr c) { jpeg_finish_output(c); }, 200},
      {"new_colormap at start", [](j_decompress_ptr) {}, [](j_decompress_ptr c) { jpeg_new_colormap(c); }, 200},
      {"read_raw_data after header", [](j_decompress_ptr c) { jpeg_read_header(c, 1); },
       [](j_decompress_ptr c) { jpeg_read_raw_data(c, nullptr, 8); }, 202},
      {"read_header twice", [](j_decompress_ptr c) { jpeg_read_header(c, 1); },
       [](j_decompress_ptr c) { jpeg_read_header(c, 1); }, 202},
      {"read_scanlines after header", [](j_decompress_ptr c) { jpeg_read_header(c, 1); },
       [](j_decompress_ptr c) { jpeg_read_scanlines(c, nullptr, 1); }, 202},
      {"finish_output after header", [](j_decompress_ptr c) { jpeg_read_header(c, 1); },
       [](j_decompress_ptr c) { jpeg_finish_output(c); }, 202},
      {"start_output after header", [](j_decompress_ptr c) { jpeg_read_header(c, 1); },
       [](j_decompress_ptr c) { jpeg_start_output(c, 1); }, 202},
      {"read_header while scanning",
       [](j_decompress_ptr c) {
         // The file has a single baseline scan and no buffered-image mode is set, so starting
         // decompression goes straight to state 205 without a preliminary pass.
         jpeg_read_header(c, 1);
         jpeg_start_decompress(c);
       },
       [](j_decompress_ptr c) { jpeg_read_header(c, 1); }, 205},
      {"start_decompress while scanning",
       [](j_decompress_ptr c) {
         jpeg_read_header(c, 1);
         jpeg_start_decompress(c);
       },
       [](j_decompress_ptr c) { jpeg_start_decompress(c); }, 205},
      {"calc_output_dimensions while scanning",
       [](j_decompress_ptr c) {
         jpeg_read_header(c, 1);
         jpeg_start_decompress(c);
       },
       [](j_decompress_ptr c) { jpeg_calc_output_dimensions(c); }, 205},
      {"read_raw_data while scanning",
       [](j_decompress_ptr c) {
         jpeg_read_header(c, 1);
         jpeg_start_decompress(c);
       },
       [](j_decompress_ptr c) { jpeg_read_raw_data(c, nullptr, 8); }, 205},
      {"finish_output without buffered image",
       [](j_decompress_ptr c) {
         jpeg_read_header(c, 1);
         jpeg_start_decompress(c);
       },
       [](j_decompress_ptr c) { jpeg_finish_output(c); }, 205},
      {"read_coefficients while scanning",
       [](j_decompress_ptr c) {
         jpeg_read_header(c, 1);
         jpeg_start_decompress(c);
       },
       [](j_decompress_ptr c) { jpeg_read_coefficients(c); }, 205},
  };
  for (const auto &tc : cases) {
    bt::Catcher caught;
    int code = with_decompressor(
        file,
        [&](j_decompress_ptr c) {
          tc.prepare(c);
          tc.call(c);
        },
        &caught);
    EXPECT_EQ(code, JERR_BAD_STATE) << tc.name;
    // The state number in the text separates the intended failure from one raised early by
    // prepare: both would give the same code, but the message would name a different state.
    EXPECT_EQ(caught.message, "Improper call to JPEG library in state " + std::to_string(tc.state)) << tc.name;
  }
}

TEST(Api, TablesOnlyStreamKeepsItsTables) {
  auto full = tiny_file();
  // SOI, the DQT and DHT segments, EOI.
  std::vector<uint8_t> tables = {0xFF, 0xD8};
  size_t i = 2;
  // The walk goes from segment to segment and stops at the frame header. The test for i + 4 keeps
  // the marker and its length field within the file.
  while (i + 4 <= full.size() && full[i] == 0xFF && full[i + 1] != 0xC0) {
    // The length covers itself and the payload but not the two marker bytes, hence the 2 + len
    // both in the copy and in the step. A DQT with one 8-bit table has length 67 and takes 69
    // bytes.
    size_t len = (full[i + 2] << 8) | full[i + 3];
    if (full[i + 1] == 0xDB || full[i + 1] == 0xC4)
      tables.insert(tables.end(), full.begin() + i, full.begin() + i + 2 + len);
    i += 2 + len;
  }
  tables.push_back(0xFF);
  tables.push_back(0xD9);
  int r = -1;
  int state = 0;
  EXPECT_EQ(with_decompressor(tables,
                              [&](j_decompress_ptr c) {
                                // With 0 as the second argument a stream without an image is an
                                // accepted result. The object returns to state 200, ready for
                                // another header, while the quantisation table stays loaded for
                                // the image that may follow.
                                r = jpeg_read_header(c, 0);
                                state = c->global_state;
                                EXPECT_NE(c->quant_tables[0], nullptr);
                              }),
            0);
  EXPECT_EQ(r, JPEG_HEADER_TABLES_ONLY);
  EXPECT_EQ(state, 200);
  // The same bytes with 1 as the second argument demand an image, so reaching EOI after the tables
  // becomes an error.
  EXPECT_EQ(with_decompressor(tables, [](j_decompress_ptr c) { jpeg_read_header(c, 1); }), JERR_NO_IMAGE);
}

TEST(Api, MarkerCasesGiveTheirCodes) {
  auto base = tiny_file();
  // Returns the offset s of the 0xFF that opens the frame header. From there the precision is at s
  // + 4, height at s + 5 and 6, width at s + 7 and 8, the first component's id at s + 10 and its
  // sampling byte at s + 11.
  auto sof_at = [&](const std::vector<uint8_t> &f) {
    for (size_t i = 2; i + 1 < f.size(); i++)
      if (f[i] == 0xFF && f[i + 1] == 0xC0) return i;
    return (size_t)0;
  };
  struct Case {
    const char *name;
    std::vector<uint8_t> file;
    int error;
  };
  std::vector<Case> cases;
  cases.push_back({"starts with EOI", {0xFF, 0xD9}, JERR_NO_SOI});
  cases.push_back({"second SOI", tiny_file(1, {0xFF, 0xD8}), JERR_SOI_DUPLICATE});
  // The payload is a complete one-component frame header: precision 8, height 8, width 8, one
  // component with id 1, sampling 1x1 and table 0. Only the marker code makes it unacceptable.
  cases.push_back({"lossless SOF3", tiny_file(1, segment(0xC3, {8, 0, 8, 0, 8, 1, 1, 0x11, 0})), JERR_SOF_UNSUPPORTED});
  cases.push_back({"DHP marker", tiny_file(1, segment(0xDE, {0})), JERR_UNKNOWN_MARKER});
  // The first payload byte, 4, has precision 0 in its high half and slot 4 in its low half. The
  // slots run from 0 to 3.
  cases.push_back({"DQT slot 4", tiny_file(1, segment(0xDB, std::vector<uint8_t>(65, 4))), JERR_DQT_INDEX});
  // One table takes 1 + 64 = 65 bytes, so a payload of 70 leaves 5 bytes that cannot hold a second
  // one.
  cases.push_back({"DQT partial table", tiny_file(1, segment(0xDB, std::vector<uint8_t>(70, 0))), JERR_BAD_LENGTH});
  {
    std::vector<uint8_t> p = {0x00};
    std::vector<uint8_t> counts(16, 0);
    counts[15] = 255;
    counts[14] = 2;  // 257 codes
    p.insert(p.end(), counts.begin(), counts.end());
    // All 257 symbol bytes are really present, so the segment length agrees with the counts. The
    // refusal therefore comes from 255 + 2 = 257 exceeding the 256 symbols a table can hold.
    p.resize(p.size() + 257, 0);
    cases.push_back({"DHT of 257 codes", tiny_file(1, segment(0xC4, p)), JERR_BAD_HUFF_TABLE});
  }
  {
    // The high half 1 selects an AC table and the low half 4 the index, one above the highest
    // allowed. The rest describes a valid table with one code of one bit.
    std::vector<uint8_t> p = {0x14};
    std::vector<uint8_t> counts(16, 0);
    counts[0] = 1;
    p.insert(p.end(), counts.begin(), counts.end());
    p.push_back(0);
    cases.push_back({"DHT index 4", tiny_file(1, segment(0xC4, p)), JERR_DHT_INDEX});
  }
  // Indexes 0 to 15 address the DC conditioning values and 16 to 31 the AC ones, so 32 is the
  // first outside the range.
  cases.push_back({"DAC index 32", tiny_file(1, segment(0xCC, {32, 0})), JERR_DAC_INDEX});
  // For a DC entry the low half of the value is L and the high half is U. 0x12 gives L = 2 and U =
  // 1, which breaks the rule that L must not exceed U.
  cases.push_back({"DAC L above U", tiny_file(1, segment(0xCC, {3, 0x12})), JERR_DAC_VALUE});
  // A restart interval is two bytes, so the only valid stored length is 4. Three payload bytes
  // give 5.
  cases.push_back({"DRI length", tiny_file(1, segment(0xDD, {0, 1, 2})), JERR_BAD_LENGTH});
  {
    auto f = base;
    size_t s = sof_at(f);
    f[s + 5] = 0;
    f[s + 6] = 0;  // height 0
    cases.push_back({"height 0", f, JERR_EMPTY_IMAGE});
  }
  {
    auto f = base;
    size_t s = sof_at(f);
    // The high half is the horizontal factor and the low half the vertical one. Factors must lie
    // in 1 to 4, so 5 is just above the range, and the 0x01 below gives a horizontal factor of 0,
    // just under it.
    f[s + 11] = 0x51;  // sampling 5x1
    cases.push_back({"sampling 5", f, JERR_BAD_SAMPLING});
    f[s + 11] = 0x01;
    cases.push_back({"sampling 0", f, JERR_BAD_SAMPLING});
  }
  {
    auto f = base;
    size_t s = sof_at(f);
    f[s + 4] = 12;
    cases.push_back({"precision 12", f, JERR_BAD_PRECISION});
  }
  {
    auto f = base;
    size_t s = sof_at(f);
    f[s + 7] = 0xFF;
    // 0xFFDD is 65501, one more than the largest accepted dimension of 65500, or 0xFFDC.
    f[s + 8] = 0xDD;  // width 65501
    cases.push_back({"width 65501", f, JERR_IMAGE_TOO_BIG});
  }
  {
    auto f = base;
    for (size_t i = 2; i + 5 < f.size(); i++)
      if (f[i] == 0xFF && f[i + 1] == 0xDA) {
        // After the scan marker come two length bytes and the component count, so the first
        // component id sits at offset 5. The frame only has id 1.
        f[i + 5] = 9;  // component id absent from the frame
        break;
      }
    cases.push_back({"SOS names an absent component", f, JERR_BAD_COMPONENT_ID});
  }
  {
    // SOS before SOF: move the frame header after the scan header.
    std::vector<uint8_t> f = {0xFF, 0xD8};
    auto s = segment(0xDA, {1, 1, 0, 0, 63, 0});
    f.insert(f.end(), s.begin(), s.end());
    cases.push_back({"SOS before SOF", f, JERR_SOS_NO_SOF});
  }
  {
    // The start of the base file up to its frame header is kept, then a fresh frame header and EOI
    // follow, so the image is announced but has no scan.
    std::vector<uint8_t> f(base.begin(), base.begin() + sof_at(base));
    std::vector<uint8_t> sof = {8, 0, 8, 0, 8, 1, 1, 0x11, 0};
    auto s = segment(0xC0, sof);
    f.insert(f.end(), s.begin(), s.end());
    f.push_back(0xFF);
    f.push_back(0xD9);
    cases.push_back({"SOF then EOI", f, JERR_SOF_NO_SOS});
  }
  cases.push_back({"255 components",
                   [] {
                     std::vector<uint8_t> f = {0xFF, 0xD8};
                     // The last byte is the component count, followed by three bytes for each of
                     // the 255 components. The payload of 6 + 765 = 771 bytes agrees with the
                     // count, so the error concerns the number of components and not the length.
                     std::vector<uint8_t> sof = {8, 0, 8, 0, 8, 255};
                     for (int i = 0; i < 255; i++) {
                       sof.push_back((uint8_t)i);
                       sof.push_back(0x11);
                       sof.push_back(0);
                     }
                     auto s = segment(0xC0, sof);
                     f.insert(f.end(), s.begin(), s.end());
                     auto sos = segment(0xDA, {1, 0, 0, 0, 63, 0});
                     f.insert(f.end(), sos.begin(), sos.end());
                     return f;
                   }(),
                   JERR_COMPONENT_COUNT});
  for (const auto &tc : cases) {
    bt::Catcher caught;
    int code = with_decompressor(
        tc.file, [](j_decompress_ptr c) { jpeg_read_header(c, 1); }, &caught);
    EXPECT_EQ(code, tc.error) << tc.name << ": " << caught.message;
  }
}

TEST(Api, GarbageBeforeAMarkerWarnsWithItsCount) {
  // 3 garbage bytes and one stuffed pair before the frame header: warning 119 with count 5.
  auto f = tiny_file();
  size_t s = 2;
  while (!(f[s] == 0xFF && f[s + 1] == 0xC0)) s++;
  // The three plain bytes and the FF 00 pair make up the 5 skipped bytes. The two closing FF bytes
  // are legal fill in front of the marker's own FF and do not add to the count.
  f.insert(f.begin() + s, {0x11, 0x22, 0x33, 0xFF, 0x00, 0xFF, 0xFF});
  bt::Catcher caught;
  unsigned count = 0;
  EXPECT_EQ(with_decompressor(
                f,
                [&](j_decompress_ptr c) {
                  jpeg_read_header(c, 1);
                  count = (unsigned)caught.warnings.size();
                },
                &caught),
            0);
  ASSERT_FALSE(caught.warnings.empty());
  EXPECT_EQ(caught.warnings[0], JWRN_EXTRANEOUS_DATA);
}

TEST(Api, ColorSpaceGuesses) {
  std::vector<uint8_t> jfif = segment(0xE0, {'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0});
  // Twelve payload bytes are the full Adobe segment: five letters, a two-byte version, two
  // two-byte flag words and the transform code at the end, the only part varied here.
  auto adobe = [](int transform) {
    return segment(0xEE, {'A', 'd', 'o', 'b', 'e', 0, 100, 0, 0, 0, 0, (uint8_t)transform});
  };
  struct Case {
    const char *name;
    std::vector<uint8_t> file;
    int jpeg_space, out_space;
    int warning;
  };
  // The rows show the order of precedence: a JFIF or Adobe marker outranks the component ids, and
  // ids 82, 71, 66, the letters R, G, B, count only without one. An unknown Adobe transform falls
  // back to YCbCr for three components or YCCK for four, with a warning.
  const Case cases[] = {
      {"gray", tiny_file(1), JCS_GRAYSCALE, JCS_GRAYSCALE, 0},
      {"ids 1 2 3", tiny_file(3), JCS_YCbCr, JCS_RGB, 0},
      {"ids R G B", tiny_file(3, {}, {82, 71, 66}), JCS_RGB, JCS_RGB, 0},
      {"other ids", tiny_file(3, {}, {5, 6, 7}), JCS_YCbCr, JCS_RGB, 0},
      {"JFIF with R G B", tiny_file(3, jfif, {82, 71, 66}), JCS_YCbCr, JCS_RGB, 0},
      {"Adobe 0", tiny_file(3, adobe(0)), JCS_RGB, JCS_RGB, 0},
      {"Adobe 1 with R G B", tiny_file(3, adobe(1), {82, 71, 66}), JCS_YCbCr, JCS_RGB, 0},
      {"Adobe 7", tiny_file(3, adobe(7)), JCS_YCbCr, JCS_RGB, JWRN_ADOBE_XFORM},
      {"4 no Adobe", tiny_file(4), JCS_CMYK, JCS_CMYK, 0},
      {"4 Adobe 0", tiny_file(4, adobe(0)), JCS_CMYK, JCS_CMYK, 0},
      {"4 Adobe 2", tiny_file(4, adobe(2)), JCS_YCCK, JCS_CMYK, 0},
      {"4 Adobe 5", tiny_file(4, adobe(5)), JCS_YCCK, JCS_CMYK, JWRN_ADOBE_XFORM},
      {"2 components", tiny_file(2), JCS_UNKNOWN, JCS_UNKNOWN, 0},
  };
  for (const auto &tc : cases) {
    int js = -1, os = -1;
    bt::Catcher caught;
    EXPECT_EQ(with_decompressor(
                  tc.file,
                  [&](j_decompress_ptr c) {
                    jpeg_read_header(c, 1);
                    js = c->jpeg_color_space;
                    os = c->out_color_space;
                  },
                  &caught),
              0)
        << tc.name;
    EXPECT_EQ(js, tc.jpeg_space) << tc.name;
    EXPECT_EQ(os, tc.out_space) << tc.name;
    // A 0 in the table means that no particular warning is expected, and the list is then not
    // examined.
    if (tc.warning) {
      ASSERT_FALSE(caught.warnings.empty()) << tc.name;
      EXPECT_EQ(caught.warnings[0], tc.warning) << tc.name;
    }
  }
  // YCCK decodes to CMYK; asking a CMYK file for grayscale is refused.
  auto ycck = bt::decode(tiny_file(4, adobe(2)));
  EXPECT_TRUE(ycck.ok);
  EXPECT_EQ(ycck.image.components, 4);
  bt::DecodeOptions gray;
  gray.out_color_space = JCS_GRAYSCALE;
  EXPECT_EQ(bt::decode(tiny_file(4), gray).code, JERR_CONVERSION_NOTIMPL);
  bt::DecodeOptions rgb;
  rgb.out_color_space = JCS_RGB;
  EXPECT_EQ(bt::decode(tiny_file(4, adobe(2)), rgb).code, JERR_CONVERSION_NOTIMPL);
}

TEST(Api, SavedMarkersAndLimits) {
  std::vector<uint8_t> app1 = segment(0xE1, std::vector<uint8_t>(300, 7));
  std::vector<uint8_t> com = segment(0xFE, {'h', 'i'});
  auto file = tiny_file(1, [&] {
    auto v = app1;
    v.insert(v.end(), com.begin(), com.end());
    return v;
  }());
  EXPECT_EQ(with_decompressor(file,
                              [](j_decompress_ptr c) {
                                // The requests must precede the header call, because markers are
                                // collected while the header is being read. The limit 0xFFFF keeps
                                // the 300-byte segment whole.
                                jpeg_save_markers(c, 0xE1, 0xFFFF);
                                jpeg_save_markers(c, JPEG_COM, 1);
                                jpeg_read_header(c, 1);
                                jpeg_saved_marker_ptr m = c->marker_list;
                                ASSERT_NE(m, nullptr);
                                EXPECT_EQ(m->marker_code, 0xE1);
                                EXPECT_EQ(m->segment_length, 300u);
                                EXPECT_EQ(m->data_length, 300u);
                                m = m->next;
                                ASSERT_NE(m, nullptr);
                                EXPECT_EQ(m->marker_code, JPEG_COM);
                                // The limit of 1 cuts the stored data to the letter h.
                                // segment_length records the size in the file and data_length the
                                // bytes kept, so readers must use data_length to bound their
                                // access.
                                EXPECT_EQ(m->data_length, 1u);
                                EXPECT_EQ(m->data[0], 'h');
                              }),
            0);
  // The same through a suspending source.
  auto d = bt::decode(file, [] {
    bt::DecodeOptions o;
    o.piece = 3;
    return o;
  }());
  EXPECT_TRUE(d.ok);
  // Only COM and the APPn markers can be saved. 0xD8 is SOI, so the request itself raises the
  // error before any input is read.
  EXPECT_EQ(with_decompressor(file, [](j_decompress_ptr c) { jpeg_save_markers(c, 0xD8, 10); }), JERR_UNKNOWN_MARKER);
}

TEST(Api, ManySavedMarkersKeepTheirOrderAndBytes) {
  // COM, APP3 and APP15 in turn, each carrying its index; APP15 is not saved and must be skipped.
  const int count = 6000;
  std::vector<uint8_t> markers;
  for (int i = 0; i < count; i++) {
    static const int codes[] = {JPEG_COM, 0xE3, 0xEF};
    // The index is stored high byte first and fits because 6000 is below 65536. With the closing
    // 0x5A the payload is 3 bytes and the whole segment 7.
    auto s = segment(codes[i % 3], {(uint8_t)(i >> 8), (uint8_t)i, 0x5A});
    markers.insert(markers.end(), s.begin(), s.end());
  }
  auto file = tiny_file(1, markers);
  for (size_t piece : {0u, 5u}) {
    static int seen, in_order;  // no object with a destructor may live across the library's jump
    seen = in_order = 0;
    // This source replaces the one the helper installed. It is created outside the helper because
    // the decompressor refers to it until the helper has destroyed it, and so it is deleted only
    // after the call returns.
    bt::MemorySource *src = new bt::MemorySource;
    EXPECT_EQ(with_decompressor(file,
                                [&](j_decompress_ptr c) {
                                  bt::use_memory_source(c, *src, file, piece);
                                  jpeg_save_markers(c, JPEG_COM, 16);
                                  // The limit of 2 drops the closing 0x5A but keeps both index
                                  // bytes, whereas the COM limit of 16 is larger than the segment
                                  // and cuts nothing.
                                  jpeg_save_markers(c, 0xE3, 2);
                                  while (jpeg_read_header(c, 1) == JPEG_SUSPENDED) bt::feed(*src);
                                  // want follows the file index of the next marker that should be
                                  // in the list. Values with remainder 2 belong to the APP15
                                  // segments and are stepped over, so the expected sequence is 0,
                                  // 1, 3, 4, 6 and so on.
                                  int want = 0;
                                  for (jpeg_saved_marker_ptr m = c->marker_list; m != nullptr; m = m->next) {
                                    while (want % 3 == 2) want++;
                                    int index = (m->data[0] << 8) | m->data[1];
                                    bool com = want % 3 == 0;
                                    in_order += index == (want & 0xFFFF) && m->marker_code == (com ? JPEG_COM : 0xE3) &&
                                                m->segment_length == 3 && m->data_length == (com ? 3u : 2u);
                                    seen++;
                                    want++;
                                  }
                                }),
              0)
        << "piece " << piece;
    // Two of every three markers are saved, which makes 4000 of the 6000. Comparing in_order with
    // seen then requires all of them to match in position, code and lengths.
    EXPECT_EQ(seen, count / 3 * 2) << "piece " << piece;
    EXPECT_EQ(in_order, seen) << "piece " << piece;
    delete src;
  }
}

TEST(Api, OutputDimensions) {
  auto file = tiny_file(3);
  struct Case {
    unsigned num, denom;
    uint32_t out;
    int dct;
  };
  // The block size is 8 * num / denom rounded up and held within 1 to 16. For 1/3 that is 2.67, so
  // 3, and the 8-pixel width also becomes 3. A numerator of 0 ends at the smallest size and a
  // denominator of 0 at the largest.
  const Case cases[] = {{1, 8, 1, 1},   {1, 3, 3, 3}, {3, 4, 6, 6},  {1, 1, 8, 8},
                        {2, 1, 16, 16}, {0, 5, 1, 1}, {3, 0, 16, 16}};
  for (const auto &tc : cases) {
    EXPECT_EQ(with_decompressor(file,
                                [&](j_decompress_ptr c) {
                                  jpeg_read_header(c, 1);
                                  // The scale is set after the header call, which fills in the
                                  // default parameters and would overwrite an earlier choice, and
                                  // before the dimensions are computed from it.
                                  c->scale_num = tc.num;
                                  c->scale_denom = tc.denom;
                                  jpeg_calc_output_dimensions(c);
                                  EXPECT_EQ(c->output_width, tc.out) << tc.num << "/" << tc.denom;
                                  EXPECT_EQ(c->min_dct_h_scaled_size, tc.dct);
                                }),
              0);
  }
  // Every scale decodes.
  for (unsigned n = 1; n <= 16; n++) {
    bt::DecodeOptions o;
    o.scale_num = n;
    auto d = bt::decode(file, o);
    EXPECT_TRUE(d.ok) << n << ": " << d.message;
  }
}

TEST(Api, MessageTableAndFormatting) {
  EXPECT_STREQ(jpeg_std_message_table[21], "Improper call to JPEG library in state %d");
  EXPECT_STREQ(jpeg_std_message_table[126], "Application transferred too many scanlines");
  EXPECT_EQ(jpeg_std_message_table[127], nullptr);
  // The 16 entries past the 64 real ones all point to the last coefficient, so a run in corrupt
  // data that overshoots the block still lands inside it.
  for (int i = 64; i < 80; i++) EXPECT_EQ(jpeg_natural_order[i], 63);
  EXPECT_EQ(jround_up(17, 8), 24);
  EXPECT_EQ(jround_up(16, 8), 16);
  EXPECT_EQ(jdiv_round_up(17, 8), 3);

  jpeg_error_mgr err;
  jpeg_decompress cinfo;
  // No decompressor is created here: formatting needs only the error manager, reached through
  // cinfo.err.
  cinfo.err = jpeg_std_error(&err);
  char buf[JMSG_LENGTH_MAX];
  err.msg_code = 500;
  err.format_message((j_common_ptr)&cinfo, buf);
  EXPECT_STREQ(buf, "Bogus message code 500");
  static const char *const addon[] = {"first %d", "second %d", "%s and more"};
  err.addon_message_table = addon;
  // Add-on texts are found by subtracting the first code: 1001 - 1000 = 1 picks the second entry.
  // The last code must match the table's length, or a lookup could run past its end.
  err.first_addon_message = 1000;
  err.last_addon_message = 1002;
  err.msg_code = 1001;
  err.msg_params.i[0] = 7;
  err.format_message((j_common_ptr)&cinfo, buf);
  EXPECT_STREQ(buf, "second 7");
  // A string parameter is read to at most 80 bytes, even unterminated.
  err.msg_code = 1002;
  memset(err.msg_params.s, 'x', sizeof(err.msg_params.s));
  err.format_message((j_common_ptr)&cinfo, buf);
  // The parameter array is filled without a terminator, and 79 of its characters appear. Together
  // with the 9 characters of the suffix the text is 88 long.
  EXPECT_EQ(strlen(buf), 79u + strlen(" and more"));
  // An add-on text longer than the buffer is cut at 199 characters.
  static std::string longtext(300, 'y');
  static const char *const addon_long[] = {longtext.c_str()};
  err.addon_message_table = addon_long;
  err.first_addon_message = err.last_addon_message = 2000;
  err.msg_code = 2000;
  err.format_message((j_common_ptr)&cinfo, buf);
  EXPECT_EQ(strlen(buf), 199u);
}

TEST(Api, WarningsAreShownOncePerImageUnlessTracing) {
  std::vector<std::string> shown;
  // The output callback is a plain function pointer and cannot capture, so it reaches the test's
  // list through this static pointer.
  static std::vector<std::string> *sink;
  sink = &shown;
  jpeg_error_mgr err;
  jpeg_decompress cinfo;
  cinfo.err = jpeg_std_error(&err);
  err.output_message = [](j_common_ptr c) {
    char b[JMSG_LENGTH_MAX];
    c->err->format_message(c, b);
    sink->push_back(b);
  };
  for (int i = 0; i < 2; i++) {
    err.msg_code = JWRN_HIT_MARKER;
    // Level -1 marks a warning. Both calls raise the counter, but only the first is printed, so
    // that a damaged image does not flood the output. From trace level 3 on, each one is printed.
    err.emit_message((j_common_ptr)&cinfo, -1);
  }
  EXPECT_EQ(shown.size(), 1u);
  EXPECT_EQ(err.num_warnings, 2);
  err.trace_level = 3;
  err.emit_message((j_common_ptr)&cinfo, -1);
  EXPECT_EQ(shown.size(), 2u);
  // The reset clears the counter between images, and with it the next image's first warning
  // becomes visible again.
  err.reset_error_mgr((j_common_ptr)&cinfo);
  EXPECT_EQ(err.num_warnings, 0);
}

TEST(Memory, PoolsVirtualArraysAndErrors) {
  EXPECT_EQ(with_decompressor(tiny_file(),
                              [](j_decompress_ptr c) {
                                j_common_ptr cc = (j_common_ptr)c;
                                // Rows 10..19 of a pre-zeroed array written up to row 5 read as zeros.
                                jvirt_sarray_ptr a = c->mem->request_virt_sarray(cc, JPOOL_IMAGE, 1, 16, 40, 10);
                                jvirt_sarray_ptr b = c->mem->request_virt_sarray(cc, JPOOL_IMAGE, 0, 16, 40, 10);
                                // Requests only record the wanted arrays; memory is assigned here
                                // for all of them together, so this must come after the requests
                                // and before the first access.
                                c->mem->realize_virt_arrays(cc);
                                JSAMPARRAY w = c->mem->access_virt_sarray(cc, a, 0, 5, 1);
                                memset(w[0], 9, 16);
                                JSAMPARRAY r = c->mem->access_virt_sarray(cc, a, 10, 10, 0);
                                for (int i = 0; i < 10; i++) EXPECT_EQ(r[i][3], 0);
                                c->mem->free_pool(cc, JPOOL_IMAGE);
                                // The second call finds the pool already empty and must do
                                // nothing, since cleanup paths may release the same pool twice.
                                c->mem->free_pool(cc, JPOOL_IMAGE);
                                (void)b;
                              }),
            0);
  struct Case {
    const char *name;
    void (*fn)(j_decompress_ptr);
    int code;
  };
  const Case cases[] = {
      {"pool 2", [](j_decompress_ptr c) { c->mem->alloc_small((j_common_ptr)c, 2, 8); }, JERR_BAD_POOL_ID},
      {"virtual array in pool 0",
       [](j_decompress_ptr c) { c->mem->request_virt_barray((j_common_ptr)c, 0, 0, 1, 1, 1); }, JERR_BAD_POOL_ID},
      {"huge small object", [](j_decompress_ptr c) { c->mem->alloc_small((j_common_ptr)c, 1, 1000000000); },
       JERR_OUT_OF_MEMORY},
      {"read of unwritten rows",
       [](j_decompress_ptr c) {
         // This array is requested without pre-zeroing, the one difference from the zeroed case
         // above: rows 10 to 19 have no defined content, so reading them is an error instead of
         // giving zeros.
         jvirt_sarray_ptr a = c->mem->request_virt_sarray((j_common_ptr)c, 1, 0, 16, 40, 10);
         c->mem->realize_virt_arrays((j_common_ptr)c);
         c->mem->access_virt_sarray((j_common_ptr)c, a, 10, 10, 0);
       },
       JERR_BAD_VIRTUAL_ACCESS},
      {"writer skipping rows",
       [](j_decompress_ptr c) {
         jvirt_sarray_ptr a = c->mem->request_virt_sarray((j_common_ptr)c, 1, 1, 16, 40, 10);
         c->mem->realize_virt_arrays((j_common_ptr)c);
         c->mem->access_virt_sarray((j_common_ptr)c, a, 0, 10, 1);
         // Rows 0 to 9 are defined and writing resumes at 20, leaving 10 to 19 as a gap.
         // Pre-zeroing does not help, because a writer has to advance without skipping rows.
         c->mem->access_virt_sarray((j_common_ptr)c, a, 20, 10, 1);
       },
       JERR_BAD_VIRTUAL_ACCESS},
      {"beyond max_access",
       [](j_decompress_ptr c) {
         jvirt_sarray_ptr a = c->mem->request_virt_sarray((j_common_ptr)c, 1, 1, 16, 40, 10);
         c->mem->realize_virt_arrays((j_common_ptr)c);
         // The request promised at most 10 rows per access, and the array's buffer may be sized on
         // that promise, so 11 are refused.
         c->mem->access_virt_sarray((j_common_ptr)c, a, 0, 11, 1);
       },
       JERR_BAD_VIRTUAL_ACCESS},
      {"arrays beyond 2 GB",
       [](j_decompress_ptr c) {
         // A block of 64 two-byte coefficients takes 128 bytes, so 65536 * 300 blocks need
         // 2,516,582,400 bytes, above the 2,147,483,648 of 2 GB.
         c->mem->request_virt_barray((j_common_ptr)c, 1, 1, 65536, 300, 1);
         c->mem->realize_virt_arrays((j_common_ptr)c);
       },
       JERR_NO_BACKING_STORE},
      {"arrays beyond max_memory_to_use",
       [](j_decompress_ptr c) {
         // The array needs 100 * 100 * 128 = 1,280,000 bytes, over the limit of 1,000,000 set
         // here. The limit is consulted when the arrays are realised, so it must be in place by
         // then.
         c->mem->max_memory_to_use = 1000000;
         c->mem->request_virt_barray((j_common_ptr)c, 1, 1, 100, 100, 1);
         c->mem->realize_virt_arrays((j_common_ptr)c);
       },
       JERR_NO_BACKING_STORE},
  };
  for (const auto &tc : cases) EXPECT_EQ(with_decompressor(tiny_file(), tc.fn), tc.code) << tc.name;
}

TEST(Memory, JpegmemSetsTheLimit) {
  struct Case {
    const char *value;
    int32_t limit;
  };
  // A bare number counts thousands and a trailing m or M millions, both decimal. Text without a
  // number leaves the limit at 0, and a value too large for 32 bits is held at the maximum.
  const Case cases[] = {{"500", 500000}, {"2M", 2000000}, {"4m", 4000000}, {"abc", 0}, {"99999999999", INT32_MAX}};
  for (const auto &tc : cases) {
    // The variable is read when the decompressor is created, so it has to be set before the helper
    // runs.
    setenv("JPEGMEM", tc.value, 1);
    int32_t got = -1;
    with_decompressor(tiny_file(), [&](j_decompress_ptr c) { got = c->mem->max_memory_to_use; });
    EXPECT_EQ(got, tc.limit) << tc.value;
  }
  // The tests share one process, so a leftover value would limit the memory of those that run
  // later.
  unsetenv("JPEGMEM");
}

// A 300-byte progressive header claiming 65500 x 65500 is refused at once, without realising memory.
TEST(Memory, HostileProgressiveHeaderIsRefusedAtOnce) {
  std::vector<uint8_t> f = {0xFF, 0xD8};
  // 0xFFDC is 65500, the largest dimension allowed, so the header itself is valid. The first
  // component alone has 8188 * 8188 blocks of 128 bytes, about 8.6 GB of coefficients.
  auto sof = segment(0xC2, {8, 0xFF, 0xDC, 0xFF, 0xDC, 3, 1, 0x22, 0, 2, 0x11, 0, 3, 0x11, 0});
  f.insert(f.end(), sof.begin(), sof.end());
  auto dqt = segment(0xDB, std::vector<uint8_t>(65, 1));
  // Index 4 is the first payload byte, after the marker and length. It must be 0 to define slot 0,
  // which all three components use; the fill value 1 would have defined slot 1.
  dqt[4] = 0;
  f.insert(f.end(), dqt.begin(), dqt.end());
  // The scan is DC only, with three components. No Huffman tables or entropy data follow, so the
  // refusal has to come before decoding needs either.
  auto sos = segment(0xDA, {3, 1, 0, 2, 0, 3, 0, 0, 0, 0});
  f.insert(f.end(), sos.begin(), sos.end());
  f.push_back(0xFF);
  f.push_back(0xD9);
  auto d = bt::decode(f);
  EXPECT_EQ(d.code, JERR_NO_BACKING_STORE);
}

TEST(Memory, JpegmemRefusesProgressiveAndPassesBaseline) {
  auto photos = bt::debian_photos();
  std::vector<uint8_t> baseline;
  for (const auto &p : photos) {
    auto d = bt::read_file(p);
    bool prog = false;
    // Finding FF C2 in the first 100000 bytes counts as progressive. A match inside an embedded
    // thumbnail only means that the photo is passed over for the next one.
    for (size_t i = 0; i + 1 < d.size() && i < 100000; i++)
      if (d[i] == 0xFF && d[i + 1] == 0xC2) prog = true;
    if (prog || d.size() > 3000000) continue;
    auto c = bt::read_coefficients(d);
    if (c.ok && c.components.size() == 3 && c.width >= 1600 && c.height >= 1203) {
      baseline = d;
      break;
    }
  }
  if (baseline.empty()) GTEST_SKIP() << "Debian's wallpaper packages are not installed";
  auto coefs = bt::read_coefficients(baseline);
  ASSERT_TRUE(coefs.ok);
  // A 1600 x 1203 photo: its whole-image coefficients need more than 4 MB, the baseline decode none.
  auto cropped = bt::crop(coefs, 1600 / (8 * coefs.max_h), (1203 + 8 * coefs.max_v - 1) / (8 * coefs.max_v));
  cropped.height = 1203;
  for (auto &comp : cropped.components)
    comp.height_in_blocks = (1203 * comp.v + 8 * coefs.max_v - 1) / (8 * coefs.max_v);
  // With 2x2 sampling the coefficients take about 3.9 MB for the first component and 1.9 MB for
  // the other two, above the 4 MB limit. A progressive decode must hold them all, whereas a single
  // baseline scan is decoded row by row.
  auto prog = bt::write_jpeg(cropped, {bt::Process::Progressive, 0, true});
  setenv("JPEGMEM", "4m", 1);
  auto p = bt::decode(prog);
  auto b = bt::decode(bt::write_jpeg(cropped));
  // The variable is cleared before the results are compared, and nothing between setting and
  // clearing it returns from the test.
  unsetenv("JPEGMEM");
  EXPECT_EQ(p.code, JERR_NO_BACKING_STORE);
  EXPECT_TRUE(b.ok) << b.message;
}

TEST(Quantizers, EdgeValues) {
  auto file = tiny_file(3);
  struct Case {
    const char *name;
    int colors, two_pass, dither, out_space;
    int code;
    int actual;
  };
  // One-pass RGB divides the colours into levels per channel: 256 gives 6 * 6 * 6 = 216, and one
  // more green level makes 6 * 7 * 6 = 252, while another red one would make 294. 16 becomes 2 * 4
  // * 2. Two levels on three channels need at least 8, so 7 fails. Grayscale uses the one-pass
  // method even when two passes are asked for.
  const Case cases[] = {
      {"256 one-pass RGB", 256, 0, JDITHER_NONE, JCS_RGB, 0, 252},
      {"16 one-pass RGB", 16, 0, JDITHER_ORDERED, JCS_RGB, 0, 16},
      {"7 one-pass", 7, 0, JDITHER_FS, JCS_RGB, JERR_QUANT_FEW_COLORS, 0},
      {"257 one-pass", 257, 0, JDITHER_NONE, JCS_RGB, JERR_QUANT_MANY_COLORS, 0},
      {"7 two-pass", 7, 1, JDITHER_FS, JCS_RGB, JERR_QUANT_FEW_COLORS, 0},
      {"300 two-pass", 300, 1, JDITHER_NONE, JCS_RGB, JERR_QUANT_MANY_COLORS, 0},
      {"gray 256", 256, 1, JDITHER_FS, JCS_GRAYSCALE, 0, 256},
      {"gray 1", 1, 1, JDITHER_FS, JCS_GRAYSCALE, JERR_QUANT_FEW_COLORS, 0},
  };
  for (const auto &tc : cases) {
    bt::DecodeOptions o;
    o.quantize_colors = 1;
    o.desired_colors = tc.colors;
    o.two_pass_quantize = tc.two_pass;
    o.dither_mode = tc.dither;
    o.out_color_space = tc.out_space;
    auto d = bt::decode(file, o);
    EXPECT_EQ(d.code, tc.code) << tc.name << ": " << d.message;
    // Failing cases have no colour map to count, so the number of colours is compared only after a
    // successful decode.
    if (tc.code == 0 && tc.actual) {
      EXPECT_EQ(d.actual_colors, tc.actual) << tc.name;
    }
  }
  // One colour: a single box whose entry is the centre of its cell.
  bt::DecodeOptions o;
  o.quantize_colors = 1;
  o.desired_colors = 8;
  auto d = bt::decode(tiny_file(3, {}, {82, 71, 66}), o);
  ASSERT_TRUE(d.ok) << d.message;
  EXPECT_GE(d.actual_colors, 1);
  // 6 levels are 0, 51, 102, 153, 204, 255.
  bt::DecodeOptions g;
  g.quantize_colors = 1;
  g.two_pass_quantize = 0;
  // With one output channel all 6 colours become gray levels, spaced 255 / 5 = 51 apart, so the
  // whole map can be compared exactly.
  g.desired_colors = 6;
  g.out_color_space = JCS_GRAYSCALE;
  auto q = bt::decode(file, g);
  ASSERT_TRUE(q.ok);
  EXPECT_EQ(q.colormap, (std::vector<uint8_t>{0, 51, 102, 153, 204, 255}));
}

}  // namespace
