// The hand-written Pango records: attributes made by Pango's own constructors read back through them, and a
// laid-out run's item carrying its markup's attributes.
#include <gtest/gtest.h>

#include "pango_abi.h"

namespace {

// Builds attributes with Pango's own constructors and reads them back through the record types of
// pango_abi.h, so that a field at the wrong offset or of the wrong width shows up as a wrong
// value. The first test casts each attribute to the record that its klass->type calls for. The
// second lays out markup and walks from the iterator through the line, its runs and their items to
// the attributes a run carries.
TEST(PangoAbi, AttributesReadBack) {
  PangoAttribute *fg = pango_attr_foreground_new(0x1234, 0x5678, 0x9ABC);
  EXPECT_EQ(PANGO_ATTR_FOREGROUND, fg->klass->type);
  const PangoColor &c = reinterpret_cast<PangoAttrColor *>(fg)->color;
  EXPECT_EQ(0x1234, c.red);
  EXPECT_EQ(0x5678, c.green);
  EXPECT_EQ(0x9ABC, c.blue);
  EXPECT_EQ(0u, fg->start_index);
  // Until a range is set, an attribute covers the whole text: from 0 to G_MAXUINT.
  EXPECT_EQ(G_MAXUINT, fg->end_index);
  PangoAttribute *bg = pango_attr_background_new(1, 2, 3);
  EXPECT_EQ(PANGO_ATTR_BACKGROUND, bg->klass->type);
  EXPECT_EQ(3, reinterpret_cast<PangoAttrColor *>(bg)->color.blue);
  PangoAttribute *u = pango_attr_underline_new(PANGO_UNDERLINE_ERROR);
  EXPECT_EQ(PANGO_ATTR_UNDERLINE, u->klass->type);
  EXPECT_EQ(PANGO_UNDERLINE_ERROR, reinterpret_cast<PangoAttrInt *>(u)->value);
  PangoAttribute *s = pango_attr_strikethrough_new(TRUE);
  EXPECT_EQ(PANGO_ATTR_STRIKETHROUGH, s->klass->type);
  EXPECT_EQ(1, reinterpret_cast<PangoAttrInt *>(s)->value);
  // A negative value shows that the field is read as signed.
  PangoAttribute *r = pango_attr_rise_new(-7777);
  EXPECT_EQ(PANGO_ATTR_RISE, r->klass->type);
  EXPECT_EQ(-7777, reinterpret_cast<PangoAttrInt *>(r)->value);
  // All eight magnitudes differ, so a swapped or shifted field cannot match by chance.
  const PangoRectangle ink = {1, -2, 3, 4}, logical = {5, -6, 7, 8};
  PangoAttribute *sh = pango_attr_shape_new(&ink, &logical);
  EXPECT_EQ(PANGO_ATTR_SHAPE, sh->klass->type);
  const auto *shape = reinterpret_cast<PangoAttrShape *>(sh);
  EXPECT_EQ(-2, shape->ink_rect.y);
  EXPECT_EQ(4, shape->ink_rect.height);
  EXPECT_EQ(5, shape->logical_rect.x);
  EXPECT_EQ(8, shape->logical_rect.height);
  for (PangoAttribute *a : {fg, bg, u, s, r, sh}) pango_attribute_destroy(a);
}

TEST(PangoAbi, RunsCarryTheirAttributes) {
  SDLTextLayout_Context *c = SDLTextLayout_CreateContext();
  SDLTextLayout_SetMarkup(c, "ab<span foreground=\"#102030\" rise=\"2048\">cd</span>ef", -1);
  PangoLayoutIter *iter = pango_layout_get_iter(c->layout);
  PangoLayoutLine *line = pango_layout_iter_get_line_readonly(iter);
  EXPECT_EQ(0, line->start_index);
  // Only the text between the tags counts: "abcdef" is 6 bytes.
  EXPECT_EQ(6, line->length);
  int runs = 0, coloured = 0;
  for (GSList *l = line->runs; l != nullptr; l = l->next, ++runs) {
    const auto *run = static_cast<PangoLayoutRun *>(l->data);
    ASSERT_NE(nullptr, run->item->analysis.font);
    ASSERT_NE(nullptr, run->glyphs);
    for (GSList *a = run->item->analysis.extra_attrs; a != nullptr; a = a->next) {
      const auto *attr = static_cast<PangoAttribute *>(a->data);
      if (attr->klass->type == PANGO_ATTR_FOREGROUND) {
        // Offsets count bytes from the start of the text, so "cd" begins after the 2 bytes of
        // "ab".
        EXPECT_EQ(2, run->item->offset);
        EXPECT_EQ(2, run->item->length);
        // Pango widens an 8-bit channel to 16 bits by repeating the byte: 0x20 becomes 0x2020.
        EXPECT_EQ(0x2020, reinterpret_cast<const PangoAttrColor *>(attr)->color.green);
        ++coloured;
      }
    }
  }
  // The span splits the line into "ab", "cd" and "ef".
  EXPECT_EQ(3, runs);
  EXPECT_EQ(1, coloured);
  pango_layout_iter_free(iter);
  SDLTextLayout_FreeContext(c);
}

}  // namespace
