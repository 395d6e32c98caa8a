// The XML character-class tables and the Unicode 4.0 blocks and categories: the values the
// tables must hold, their shape, and sweeps over every code point for consistency.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quorle/chartables.h"
#include "quorle/unicode.h"

namespace {

// Pins character lookups to hand-written expectations, with tables of function pointers so that
// one loop can serve many predicates. Class predicates and their range groups come first: edge
// values, then table shape, then the range search against a plain loop that serves as reference.
// The Unicode tests follow, asking either through a name, where the answer is 1, 0 or -1 for a
// name not known, or through a direct predicate. The tests share only constant name arrays, so
// they can run in any order. Full sweeps use ASSERT, which ends the test at the first bad code
// point instead of printing a failure for each.
struct Expect {
  // Takes unsigned int, while the Unicode predicates further down take int, so those cannot be
  // listed in a table of this type.
  int (*test)(unsigned int);
  unsigned int c;
  // Compared for equality, so a predicate must return exactly 1 for a member; another nonzero
  // value would fail.
  int expected;
};

TEST(CharTables, ClassPredicates) {
  // The values sit on the edges of ranges, where an off-by-one shows: 0xD7A3 is the last Hangul
  // syllable and gives 1, 0xD7A4 gives 0. 0xD7 and 0xF7 are the multiplication and division signs,
  // holes among the Latin-1 letters.
  const Expect cases[] = {
      {xmlIsBaseChar, 0xD7, 0},      {xmlIsBaseChar, 0xF7, 0},      {xmlIsBaseChar, 0xF8, 1},
      {xmlIsBaseChar, 0x132, 0},     {xmlIsBaseChar, 0x131, 1},     {xmlIsBaseChar, 0x41, 1},
      {xmlIsBaseChar, 0xAC00, 1},    {xmlIsBaseChar, 0xD7A3, 1},    {xmlIsBaseChar, 0xD7A4, 0},
      {xmlIsChar, 0xFFFE, 0},        {xmlIsChar, 0xD800, 0},        {xmlIsChar, 0x10FFFF, 1},
      {xmlIsChar, 0x110000, 0},      {xmlIsChar, 0x09, 1},          {xmlIsChar, 0x0B, 0},
      {xmlIsCombining, 0x309A, 1},   {xmlIsCombining, 0x300, 1},    {xmlIsCombining, 0x346, 0},
      {xmlIsIdeographic, 0x3007, 1}, {xmlIsIdeographic, 0x9FA6, 0}, {xmlIsIdeographic, 0x4E00, 1},
      {xmlIsBlank, 0x0B, 0},         {xmlIsBlank, 0x0C, 0},         {xmlIsBlank, 0x20, 1},
      {xmlIsPubidChar, 0x09, 0},     {xmlIsPubidChar, 0x25, 1},     {xmlIsPubidChar, 0x0A, 1},
      {xmlIsPubidChar, 0x22, 0},     {xmlIsPubidChar, 0x100, 0},    {xmlIsDigit, 0x39, 1},
      {xmlIsDigit, 0x0660, 1},       {xmlIsDigit, 0x0F29, 1},       {xmlIsDigit, 0x0F2A, 0},
      {xmlIsExtender, 0xB7, 1},      {xmlIsExtender, 0x02D1, 1},    {xmlIsExtender, 0x30FE, 1},
      {xmlIsExtender, 0x30FF, 0},
  };
  for (const auto &c : cases) EXPECT_EQ(c.test(c.c), c.expected) << std::hex << c.c;
  // The combining ranges begin at 0x0300, so no code point of the first 256 may answer 1.
  for (unsigned int c = 0; c < 0x100; c++) EXPECT_EQ(xmlIsCombining(c), 0);
}

TEST(CharTables, GroupShapes) {
  // What one group must look like: its two counts, then the inclusive ends of its first and last
  // short range.
  struct Shape {
    const xmlChRangeGroup *group;
    int shortCount;
    int longCount;
    unsigned first_low, first_high, last_low, last_high;
  };
  // No first range starts below 0x0100, although xmlIsBaseChar(0x41) and xmlIsChar(0x09) are 1.
  // Members under 0x100 are therefore not to be found in these groups, and a group is not the full
  // definition of its class.
  const Shape shapes[] = {
      {&xmlIsBaseCharGroup, 197, 0, 0x0100, 0x0131, 0xAC00, 0xD7A3},
      {&xmlIsCharGroup, 2, 1, 0x0100, 0xD7FF, 0xE000, 0xFFFD},
      {&xmlIsCombiningGroup, 95, 0, 0x0300, 0x0345, 0x309A, 0x309A},
      {&xmlIsDigitGroup, 14, 0, 0x0660, 0x0669, 0x0F20, 0x0F29},
      {&xmlIsExtenderGroup, 10, 0, 0x02D0, 0x02D0, 0x30FC, 0x30FE},
      {&xmlIsIdeographicGroup, 3, 0, 0x3007, 0x3007, 0x4E00, 0x9FA5},
  };
  for (const auto &s : shapes) {
    // Fatal on a mismatch, because the counts are used as indexes below: with fewer ranges than
    // expected, shortCount - 1 would read past the end of the table.
    ASSERT_EQ(s.group->nbShortRange, s.shortCount);
    ASSERT_EQ(s.group->nbLongRange, s.longCount);
    EXPECT_EQ(s.group->shortRange[0].low, s.first_low);
    EXPECT_EQ(s.group->shortRange[0].high, s.first_high);
    EXPECT_EQ(s.group->shortRange[s.shortCount - 1].low, s.last_low);
    EXPECT_EQ(s.group->shortRange[s.shortCount - 1].high, s.last_high);
    for (int i = 0; i < s.shortCount; i++) {
      // Equal ends are valid and stand for a single code point, as in 0x3007 to 0x3007.
      EXPECT_LE(s.group->shortRange[i].low, s.group->shortRange[i].high);
      if (i > 0) {
        // The strict comparison demands ascending ranges that share no code point. Neighbours may
        // still touch without being merged: in the extender group 0x02D0 to 0x02D0 is followed by
        // a range that starts at 0x02D1.
        EXPECT_LT(s.group->shortRange[i - 1].high, s.group->shortRange[i].low);
      }
    }
  }
  // Index 93 is the last but one of 95, so this entry at 0x3099 and the final one at 0x309A are
  // also adjacent yet separate.
  EXPECT_EQ(xmlIsCombiningGroup.shortRange[93].low, 0x3099);
  EXPECT_EQ(xmlIsExtenderGroup.shortRange[1].low, 0x02D1);
  // The single long range of this group spans every code point above 0xFFFF; the other five groups
  // have none.
  EXPECT_EQ(xmlIsCharGroup.longRange[0].low, 0x10000u);
  EXPECT_EQ(xmlIsCharGroup.longRange[0].high, 0x10FFFFu);
  // 0x10000 can only be found through a long range, so the same value gives 1 for the group that
  // has one and 0 for the group that does not.
  EXPECT_EQ(xmlCharInRange(0x10000, &xmlIsCharGroup), 1);
  EXPECT_EQ(xmlCharInRange(0x10000, &xmlIsBaseCharGroup), 0);
  // A null group holds nothing: the answer is 0, not an error value.
  EXPECT_EQ(xmlCharInRange(0x41, nullptr), 0);
}

// Compares the group search itself, not the class predicates. At 0x41 the base character group
// must give 0, since its ranges start at 0x0100, even though xmlIsBaseChar(0x41) is 1.
TEST(CharTables, SearchAgreesWithLinearScan) {
  const xmlChRangeGroup *groups[] = {&xmlIsBaseCharGroup, &xmlIsCharGroup,     &xmlIsCombiningGroup,
                                     &xmlIsDigitGroup,    &xmlIsExtenderGroup, &xmlIsIdeographicGroup};
  for (const auto *g : groups) {
    // Stops at 0xFFFF because the reference loop reads short ranges only. At 0x10000 it would find
    // nothing, while the search rightly gives 1 for xmlIsCharGroup.
    for (unsigned int c = 0; c < 0x10000; c++) {
      int linear = 0;
      // Visits each range without leaving early and assumes no order, so the reference stays right
      // even if the table were badly sorted.
      for (int i = 0; i < g->nbShortRange; i++) {
        if (c >= g->shortRange[i].low && c <= g->shortRange[i].high) linear = 1;
      }
      ASSERT_EQ(xmlCharInRange(c, g), linear) << std::hex << c;
    }
  }
}

// Block names as the lookup expects them: no spaces, but hyphens kept, as in "Latin-1Supplement".
// Some blocks answer to two names, such as "Greek" and "GreekandCoptic". The list is in byte
// order, capitals before small letters, so "CJKUnifiedIdeographs" precedes "Cherokee"; the loop
// that reads it does not depend on that order. Adding or removing a name means changing the count
// checked in NameTables.
const char *const kBlockNames[] = {"AegeanNumbers",
                                   "AlphabeticPresentationForms",
                                   "Arabic",
                                   "ArabicPresentationForms-A",
                                   "ArabicPresentationForms-B",
                                   "Armenian",
                                   "Arrows",
                                   "BasicLatin",
                                   "Bengali",
                                   "BlockElements",
                                   "Bopomofo",
                                   "BopomofoExtended",
                                   "BoxDrawing",
                                   "BraillePatterns",
                                   "Buhid",
                                   "ByzantineMusicalSymbols",
                                   "CJKCompatibility",
                                   "CJKCompatibilityForms",
                                   "CJKCompatibilityIdeographs",
                                   "CJKCompatibilityIdeographsSupplement",
                                   "CJKRadicalsSupplement",
                                   "CJKSymbolsandPunctuation",
                                   "CJKUnifiedIdeographs",
                                   "CJKUnifiedIdeographsExtensionA",
                                   "CJKUnifiedIdeographsExtensionB",
                                   "Cherokee",
                                   "CombiningDiacriticalMarks",
                                   "CombiningDiacriticalMarksforSymbols",
                                   "CombiningHalfMarks",
                                   "CombiningMarksforSymbols",
                                   "ControlPictures",
                                   "CurrencySymbols",
                                   "CypriotSyllabary",
                                   "Cyrillic",
                                   "CyrillicSupplement",
                                   "Deseret",
                                   "Devanagari",
                                   "Dingbats",
                                   "EnclosedAlphanumerics",
                                   "EnclosedCJKLettersandMonths",
                                   "Ethiopic",
                                   "GeneralPunctuation",
                                   "GeometricShapes",
                                   "Georgian",
                                   "Gothic",
                                   "Greek",
                                   "GreekExtended",
                                   "GreekandCoptic",
                                   "Gujarati",
                                   "Gurmukhi",
                                   "HalfwidthandFullwidthForms",
                                   "HangulCompatibilityJamo",
                                   "HangulJamo",
                                   "HangulSyllables",
                                   "Hanunoo",
                                   "Hebrew",
                                   "HighPrivateUseSurrogates",
                                   "HighSurrogates",
                                   "Hiragana",
                                   "IPAExtensions",
                                   "IdeographicDescriptionCharacters",
                                   "Kanbun",
                                   "KangxiRadicals",
                                   "Kannada",
                                   "Katakana",
                                   "KatakanaPhoneticExtensions",
                                   "Khmer",
                                   "KhmerSymbols",
                                   "Lao",
                                   "Latin-1Supplement",
                                   "LatinExtended-A",
                                   "LatinExtended-B",
                                   "LatinExtendedAdditional",
                                   "LetterlikeSymbols",
                                   "Limbu",
                                   "LinearBIdeograms",
                                   "LinearBSyllabary",
                                   "LowSurrogates",
                                   "Malayalam",
                                   "MathematicalAlphanumericSymbols",
                                   "MathematicalOperators",
                                   "MiscellaneousMathematicalSymbols-A",
                                   "MiscellaneousMathematicalSymbols-B",
                                   "MiscellaneousSymbols",
                                   "MiscellaneousSymbolsandArrows",
                                   "MiscellaneousTechnical",
                                   "Mongolian",
                                   "MusicalSymbols",
                                   "Myanmar",
                                   "NumberForms",
                                   "Ogham",
                                   "OldItalic",
                                   "OpticalCharacterRecognition",
                                   "Oriya",
                                   "Osmanya",
                                   "PhoneticExtensions",
                                   "PrivateUse",
                                   "PrivateUseArea",
                                   "Runic",
                                   "Shavian",
                                   "Sinhala",
                                   "SmallFormVariants",
                                   "SpacingModifierLetters",
                                   "Specials",
                                   "SuperscriptsandSubscripts",
                                   "SupplementalArrows-A",
                                   "SupplementalArrows-B",
                                   "SupplementalMathematicalOperators",
                                   "SupplementaryPrivateUseArea-A",
                                   "SupplementaryPrivateUseArea-B",
                                   "Syriac",
                                   "Tagalog",
                                   "Tagbanwa",
                                   "Tags",
                                   "TaiLe",
                                   "TaiXuanJingSymbols",
                                   "Tamil",
                                   "Telugu",
                                   "Thaana",
                                   "Thai",
                                   "Tibetan",
                                   "Ugaritic",
                                   "UnifiedCanadianAboriginalSyllabics",
                                   "VariationSelectors",
                                   "VariationSelectorsSupplement",
                                   "YiRadicals",
                                   "YiSyllables",
                                   "YijingHexagramSymbols"};

// Seven one-letter names stand for whole families and the other 29 for single categories. "Cn",
// the category of unassigned code points, is absent on purpose: the lookup must reject it.
const char *const kCategoryNames[] = {"C",  "Cc", "Cf", "Co", "Cs", "L",  "Ll", "Lm", "Lo", "Lt", "Lu", "M",
                                      "Mc", "Me", "Mn", "N",  "Nd", "Nl", "No", "P",  "Pc", "Pd", "Pe", "Pf",
                                      "Pi", "Po", "Ps", "S",  "Sc", "Sk", "Sm", "So", "Z",  "Zl", "Zp", "Zs"};

TEST(Unicode, NameTables) {
  EXPECT_EQ(sizeof(kBlockNames) / sizeof(kBlockNames[0]), 128u);
  EXPECT_EQ(sizeof(kCategoryNames) / sizeof(kCategoryNames[0]), 36u);
  // Only checks that the name is known. For 0x41 nearly every block answers 0, which passes; -1
  // would mean that the name was not found.
  for (const char *name : kBlockNames) EXPECT_GE(xmlUCSIsBlock(0x41, name), 0) << name;
  for (const char *name : kCategoryNames) EXPECT_GE(xmlUCSIsCat(0x41, name), 0) << name;
  // Near misses show that matching is exact: changed case, an added space, a dropped hyphen, and
  // category names given to the block lookup.
  for (const char *name : {"basiclatin", "Basic Latin", "LatinExtendedA", "Cn", "", "Zz", "L&"}) {
    EXPECT_EQ(xmlUCSIsBlock(0x41, name), -1) << name;
  }
  EXPECT_EQ(xmlUCSIsCat(0x41, "Cn"), -1);
  // A null name is treated like an unknown one.
  EXPECT_EQ(xmlUCSIsBlock(0x41, nullptr), -1);
}

TEST(Unicode, BlocksAndCategories) {
  EXPECT_EQ(xmlUCSIsBlock(0x41, "BasicLatin"), 1);
  // The block ends at 0x7F, so 0x80 is the first code point outside it.
  EXPECT_EQ(xmlUCSIsBlock(0x80, "BasicLatin"), 0);
  EXPECT_EQ(xmlUCSIsBlock(0x0100, "LatinExtended-A"), 1);
  // The function name loses the hyphen of "LatinExtended-A", as a C identifier cannot hold one.
  EXPECT_EQ(xmlUCSIsLatinExtendedA(0x0100), 1);
  // Both names must cover the same letter, so neither may be dropped as a duplicate.
  EXPECT_EQ(xmlUCSIsBlock(0x03B1, "Greek"), 1);
  EXPECT_EQ(xmlUCSIsBlock(0x03B1, "GreekandCoptic"), 1);
  EXPECT_EQ(xmlUCSIsCombiningMarksforSymbols(0x20FF), 1);
  // This block is made of separate areas, one at 0xE000 and others in the top planes; 0xF900 is
  // the first code point after the lower area. Block and category differ at the very end: 0x10FFFF
  // is in the block, but the Co ranges listed further down stop at 0x10FFFD.
  EXPECT_EQ(xmlUCSIsPrivateUse(0xE000), 1);
  EXPECT_EQ(xmlUCSIsPrivateUse(0xF0000), 1);
  EXPECT_EQ(xmlUCSIsPrivateUse(0x10FFFF), 1);
  EXPECT_EQ(xmlUCSIsPrivateUse(0xF900), 0);
  EXPECT_EQ(xmlUCSIsYijingHexagramSymbols(0x4DC0), 1);
  // A code point answers both to its own category and to the family letter.
  EXPECT_EQ(xmlUCSIsCat(0x4E2D, "Lo"), 1);
  EXPECT_EQ(xmlUCSIsCat(0x4E2D, "L"), 1);
  // This value and the next lie inside their ranges, not at the ends, so a table that held only
  // the first and last code point of each would fail here.
  EXPECT_EQ(xmlUCSIsCat(0xD900, "Cs"), 1);
  EXPECT_EQ(xmlUCSIsCat(0xE123, "Co"), 1);
  // U+0237 was assigned after Unicode 4.0 and must have no category here, while U+0221 already
  // belongs to 4.0. Tables regenerated from newer data would break the first check.
  EXPECT_EQ(xmlUCSIsCat(0x0237, "Ll"), 0);
  EXPECT_EQ(xmlUCSIsCat(0x0221, "Ll"), 1);
  EXPECT_EQ(xmlUCSIsCatLu(0x41), 1);
  EXPECT_EQ(xmlUCSIsCatNd(0x0660), 1);
  EXPECT_EQ(xmlUCSIsCatSo(0x1F600), 0);  // assigned after Unicode 4.0
}

// Code points assigned by Unicode 4.0 keep the category 4.0 gave them, though a later
// version moved them: the Ethiopic digits one to nine are decimal digits there.
TEST(Unicode, CategoriesOfUnicode40) {
  // Each digit is tested in both categories, as an entry added to Nd but left in No would pass the
  // first check alone. The range stops at 0x1371, just before the number ten.
  for (int c = 0x1369; c <= 0x1371; c++) {
    EXPECT_EQ(xmlUCSIsCatNd(c), 1) << std::hex << c;
    EXPECT_EQ(xmlUCSIsCatNo(c), 0) << std::hex << c;
  }
  EXPECT_EQ(xmlUCSIsCatNo(0x1372), 1);  // ETHIOPIC NUMBER TEN stays a number
}

// The categories fixed by name hold exactly these code points.
TEST(Unicode, CategoriesFixedByName) {
  struct Fixed {
    int (*test)(int);
    // Inclusive pairs in no required order; a lone code point is written with equal ends.
    std::vector<std::pair<int, int>> ranges;
  };
  // These lists follow Unicode 4.0 and must not be refreshed from later data: 0x180E is still a
  // space separator and 0x30FB still connector punctuation here, and both were moved afterwards.
  const Fixed fixed[] = {
      {xmlUCSIsCatCc, {{0x0000, 0x001F}, {0x007F, 0x009F}}},
      {xmlUCSIsCatCs, {{0xD800, 0xDFFF}}},
      {xmlUCSIsCatCo, {{0xE000, 0xF8FF}, {0xF0000, 0xFFFFD}, {0x100000, 0x10FFFD}}},
      {xmlUCSIsCatZl, {{0x2028, 0x2028}}},
      {xmlUCSIsCatZp, {{0x2029, 0x2029}}},
      {xmlUCSIsCatZs,
       {{0x20, 0x20},
        {0xA0, 0xA0},
        {0x1680, 0x1680},
        {0x180E, 0x180E},
        {0x2000, 0x200A},
        {0x202F, 0x202F},
        {0x205F, 0x205F},
        {0x3000, 0x3000}}},
      {xmlUCSIsCatPi, {{0xAB, 0xAB}, {0x2018, 0x2018}, {0x201B, 0x201C}, {0x201F, 0x201F}, {0x2039, 0x2039}}},
      {xmlUCSIsCatPf, {{0xBB, 0xBB}, {0x2019, 0x2019}, {0x201D, 0x201D}, {0x203A, 0x203A}}},
      {xmlUCSIsCatPc,
       {{0x5F, 0x5F},
        {0x203F, 0x2040},
        {0x2054, 0x2054},
        {0x30FB, 0x30FB},
        {0xFE33, 0xFE34},
        {0xFE4D, 0xFE4F},
        {0xFF3F, 0xFF3F},
        {0xFF65, 0xFF65}}},
      {xmlUCSIsCatMe, {{0x488, 0x489}, {0x6DE, 0x6DE}, {0x20DD, 0x20E0}, {0x20E2, 0x20E4}}},
      {xmlUCSIsCatNl,
       {{0x16EE, 0x16F0}, {0x2160, 0x2183}, {0x3007, 0x3007}, {0x3021, 0x3029}, {0x3038, 0x303A}, {0x1034A, 0x1034A}}},
  };
  for (const auto &f : fixed) {
    // Covers all 1,114,112 code points for each category, surrogates included, since the
    // predicates take plain integers.
    for (int c = 0; c <= 0x10FFFF; c++) {
      bool listed = false;
      for (const auto &r : f.ranges) listed = listed || (c >= r.first && c <= r.second);
      // Works in both directions: a listed code point that is missing fails, and so does an extra
      // one. For Me, 0x20E1 lies between two listed ranges and must give 0.
      ASSERT_EQ(f.test(c), listed ? 1 : 0) << std::hex << c;
    }
  }
}

TEST(Unicode, EveryCodePointIsConsistent) {
  using Pred = int (*)(int);
  // A family predicate together with the single categories whose union it must be.
  struct Family {
    Pred whole;
    std::vector<Pred> parts;
  };
  // The C family has four parts because Cn has no predicate here, so an unassigned code point
  // belongs to no family at all.
  const Family families[] = {
      {xmlUCSIsCatL, {xmlUCSIsCatLu, xmlUCSIsCatLl, xmlUCSIsCatLt, xmlUCSIsCatLm, xmlUCSIsCatLo}},
      {xmlUCSIsCatM, {xmlUCSIsCatMn, xmlUCSIsCatMc, xmlUCSIsCatMe}},
      {xmlUCSIsCatN, {xmlUCSIsCatNd, xmlUCSIsCatNl, xmlUCSIsCatNo}},
      {xmlUCSIsCatP,
       {xmlUCSIsCatPc, xmlUCSIsCatPd, xmlUCSIsCatPs, xmlUCSIsCatPe, xmlUCSIsCatPi, xmlUCSIsCatPf, xmlUCSIsCatPo}},
      {xmlUCSIsCatZ, {xmlUCSIsCatZs, xmlUCSIsCatZl, xmlUCSIsCatZp}},
      {xmlUCSIsCatS, {xmlUCSIsCatSm, xmlUCSIsCatSc, xmlUCSIsCatSk, xmlUCSIsCatSo}},
      {xmlUCSIsCatC, {xmlUCSIsCatCc, xmlUCSIsCatCf, xmlUCSIsCatCo, xmlUCSIsCatCs}},
  };
  for (int c = 0; c <= 0x10FFFF; c++) {
    int assigned = 0;
    for (const auto &f : families) {
      int parts = 0;
      // Each predicate returns 0 or 1, so the sum counts how many parts claim the code point. For
      // 0x41 only Lu does: parts is 1, the whole must be 1, and assigned ends at 1.
      for (Pred p : f.parts) parts += p(c);
      ASSERT_LE(parts, 1) << std::hex << c;
      // As parts is at most 1 by now, this also holds the family predicate to exactly 0 or 1.
      ASSERT_EQ(f.whole(c), parts) << std::hex << c;
      assigned += parts;
    }
    // At most one, not exactly one: unassigned code points such as 0x0237 reach this line with 0.
    ASSERT_LE(assigned, 1) << std::hex << c;
  }
  // Values outside the code space give 0 when the name is known; -1 is kept for bad names.
  EXPECT_EQ(xmlUCSIsCat(-1, "L"), 0);
  EXPECT_EQ(xmlUCSIsCat(0x110000, "Co"), 0);
}

}  // namespace
