// Patterns: the getters' result codes as a table, doubles to integers, deleting, reference counts, copies
// of strings, and running out of memory.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>

#include "alloc_hook.h"
#include "typeface.h"

namespace {

// A pattern with one object for each kind of value, made afresh for each test. The tests may
// therefore delete objects or add more without affecting one another.
struct PatternFixture : testing::Test {
  TfPattern *p = TfPatternCreate();
  // An arbitrary address that is stored and compared but never dereferenced, so no font has to be
  // opened.
  GY_Face *face = reinterpret_cast<GY_Face *>(0x1234);
  void SetUp() override {
    ASSERT_TRUE(TfPatternAddString(p, "family", "DejaVu Sans"));
    // A second add under the same name appends: "DejaVu Sans" is at index 0 and "sans-serif" at
    // index 1.
    ASSERT_TRUE(TfPatternAddString(p, "family", "sans-serif"));
    ASSERT_TRUE(TfPatternAddInteger(p, "weight", 200));
    ASSERT_TRUE(TfPatternAddDouble(p, "size", 13.7));
    ASSERT_TRUE(TfPatternAddDouble(p, "big", 1e300));
    ASSERT_TRUE(TfPatternAddDouble(p, "small", -1e300));
    ASSERT_TRUE(TfPatternAddDouble(p, "nan", NAN));
    ASSERT_TRUE(TfPatternAddDouble(p, "negative", -13.7));
    // Neither 0 nor 1, to see that the value is read back as TfTrue.
    ASSERT_TRUE(TfPatternAddBool(p, "antialias", 7));
    ASSERT_TRUE(TfPatternAddGYFace(p, "gyface", face));
  }
  void TearDown() override { TfPatternDestroy(p); }
};

// The table fixes which failure is reported when several apply. A missing object gives NoMatch
// whatever the index, so "absent" at -1 is not NoId. An index out of range gives NoId whatever the
// type, and a type mismatch is reported for a value that exists. A double satisfies the integer
// getter, which is why "size" matches there.
TEST_F(PatternFixture, GettersResultCodes) {
  struct Case {
    const char *object;
    int n;
    TfResult integer, string, boolean, gyface, any;
  };
  const Case cases[] = {
      // object        n   integer               string                boolean               gyface                any
      {"family", 0, TfResultTypeMismatch, TfResultMatch, TfResultTypeMismatch, TfResultTypeMismatch, TfResultMatch},
      {"family", 1, TfResultTypeMismatch, TfResultMatch, TfResultTypeMismatch, TfResultTypeMismatch, TfResultMatch},
      {"family", 2, TfResultNoId, TfResultNoId, TfResultNoId, TfResultNoId, TfResultNoId},
      {"family", -1, TfResultNoId, TfResultNoId, TfResultNoId, TfResultNoId, TfResultNoId},
      {"family", INT_MIN, TfResultNoId, TfResultNoId, TfResultNoId, TfResultNoId, TfResultNoId},
      {"weight", 0, TfResultMatch, TfResultTypeMismatch, TfResultTypeMismatch, TfResultTypeMismatch, TfResultMatch},
      {"size", 0, TfResultMatch, TfResultTypeMismatch, TfResultTypeMismatch, TfResultTypeMismatch, TfResultMatch},
      {"antialias", 0, TfResultTypeMismatch, TfResultTypeMismatch, TfResultMatch, TfResultTypeMismatch, TfResultMatch},
      {"gyface", 0, TfResultTypeMismatch, TfResultTypeMismatch, TfResultTypeMismatch, TfResultMatch, TfResultMatch},
      {"gyface", 1, TfResultNoId, TfResultNoId, TfResultNoId, TfResultNoId, TfResultNoId},
      {"absent", 0, TfResultNoMatch, TfResultNoMatch, TfResultNoMatch, TfResultNoMatch, TfResultNoMatch},
      {"absent", -1, TfResultNoMatch, TfResultNoMatch, TfResultNoMatch, TfResultNoMatch, TfResultNoMatch},
  };
  // The variables are left unset because just the result codes are compared here; the values are
  // checked after the loop.
  for (const Case &c : cases) {
    int i;
    const char *s;
    TfBool b;
    GY_Face *f;
    TfValue v;
    EXPECT_EQ(TfPatternGetInteger(p, c.object, c.n, &i), c.integer) << c.object << c.n;
    EXPECT_EQ(TfPatternGetString(p, c.object, c.n, &s), c.string) << c.object << c.n;
    EXPECT_EQ(TfPatternGetBool(p, c.object, c.n, &b), c.boolean) << c.object << c.n;
    EXPECT_EQ(TfPatternGetGYFace(p, c.object, c.n, &f), c.gyface) << c.object << c.n;
    EXPECT_EQ(TfPatternGet(p, c.object, c.n, &v), c.any) << c.object << c.n;
  }
  const char *s = nullptr;
  ASSERT_EQ(TfPatternGetString(p, "family", 1, &s), TfResultMatch);
  EXPECT_STREQ(s, "sans-serif");
  GY_Face *f = nullptr;
  ASSERT_EQ(TfPatternGetGYFace(p, "gyface", 0, &f), TfResultMatch);
  EXPECT_EQ(f, face);
  TfBool b = 0;
  ASSERT_EQ(TfPatternGetBool(p, "antialias", 0, &b), TfResultMatch);
  // The 7 stored in SetUp comes back as exactly TfTrue, so callers may compare with it.
  EXPECT_EQ(b, TfTrue);
  TfValue v;
  ASSERT_EQ(TfPatternGet(p, "size", 0, &v), TfResultMatch);
  EXPECT_EQ(v.type, TfTypeDouble);
  EXPECT_EQ(v.u.d, 13.7);
  // Keeps the value small: a type tag and an 8-byte union, with padding, take 16 bytes on common
  // 64-bit platforms. A larger union member would break this.
  EXPECT_LE(sizeof(TfValue), 16u);
}

// Doubles reach the integer getter truncated toward zero; past int's range they saturate and NaN is 0
// (a plain conversion would be undefined there).
TEST_F(PatternFixture, DoublesToIntegers) {
  struct Case {
    const char *object;
    int expected;
  };
  // -13.7 has to give -13; rounding down would give -14. The two values of magnitude 1e300 lie far
  // outside int and end at its limits.
  for (Case c :
       {Case{"size", 13}, Case{"negative", -13}, Case{"big", INT_MAX}, Case{"small", INT_MIN}, Case{"nan", 0}}) {
    // A value that no case expects, so that the 0 for NaN must really have been written by the
    // getter.
    int i = 12345;
    ASSERT_EQ(TfPatternGetInteger(p, c.object, 0, &i), TfResultMatch) << c.object;
    EXPECT_EQ(i, c.expected) << c.object;
  }
  // The conversion works the other way too: a stored integer can be read as a double.
  double d = 0;
  ASSERT_EQ(TfPatternGetDouble(p, "weight", 0, &d), TfResultMatch);
  EXPECT_EQ(d, 200.0);
}

TEST_F(PatternFixture, DeleteAndReferences) {
  EXPECT_TRUE(TfPatternDel(p, "family"));
  // The first call removed both families at once, so nothing is left for the second to delete.
  EXPECT_FALSE(TfPatternDel(p, "family"));
  const char *s;
  EXPECT_EQ(TfPatternGetString(p, "family", 0, &s), TfResultNoMatch);
  int i;
  EXPECT_EQ(TfPatternGetInteger(p, "weight", 0, &i), TfResultMatch);
  // Adding after a delete starts a new list, with the value at index 0.
  ASSERT_TRUE(TfPatternAddString(p, "family", "again"));
  ASSERT_EQ(TfPatternGetString(p, "family", 0, &s), TfResultMatch);
  EXPECT_STREQ(s, "again");

  // A reference keeps the pattern alive through one destroy.
  TfPatternReference(p);
  TfPatternDestroy(p);
  // One reference is still held here, so reading p is valid. TearDown gives it up, which is why
  // this test must not destroy p again.
  EXPECT_EQ(TfPatternGetInteger(p, "weight", 0, &i), TfResultMatch);

  // Strings are copies.
  std::string text = "Liberation Serif";
  ASSERT_TRUE(TfPatternAddString(p, "copy", text.c_str()));
  // Changes the caller's buffer after the add. A pattern that had kept the pointer would no longer
  // read back the first text.
  text = "overwritten";
  ASSERT_EQ(TfPatternGetString(p, "copy", 0, &s), TfResultMatch);
  EXPECT_STREQ(s, "Liberation Serif");

  EXPECT_FALSE(TfPatternAddString(p, "family", nullptr));
  EXPECT_FALSE(TfPatternAddInteger(nullptr, "weight", 1));
  EXPECT_FALSE(TfPatternAddInteger(p, nullptr, 1));
  // Reading from a null pattern counts as the object being absent, and destroying null does
  // nothing, so cleanup code need not check.
  EXPECT_EQ(TfPatternGetInteger(nullptr, "weight", 0, &i), TfResultNoMatch);
  TfPatternDestroy(nullptr);
}

// Moves the point of failure along, n = 1 to 11, through creating a pattern and then through a
// chain of adds. The chain uses new names as well as further values for a name already there, so
// both ways of growing are reached.
TEST(Pattern, OutOfMemoryFailsTheAdd) {
  for (uint64_t n = 1; n < 12; n++) {
    TfPattern *p = alloc_hook::failing_at(n, [] { return TfPatternCreate(); });
    // Creation itself failed at this n, which leaves nothing to add to or to destroy.
    if (p == nullptr) continue;
    // The && chain stops at the first add that fails, so added is false as soon as one of them
    // does.
    TfBool added = alloc_hook::failing_at(n, [&] {
      return TfPatternAddString(p, "object-name-for-oom", "value") &&
             TfPatternAddString(p, "object-name-for-oom", "2") && TfPatternAddInteger(p, "object-name-for-oom-2", 1) &&
             TfPatternAddInteger(p, "object-name-for-oom-2", 2) && TfPatternAddInteger(p, "object-name-for-oom-2", 3);
    });
    const char *s;
    if (!added) {
      // What was added before the failure stays readable.
      TfResult r = TfPatternGetString(p, "object-name-for-oom", 0, &s);
      // Either answer is right: NoMatch if the very first add failed, a match if a later one did.
      // Another code, such as NoId for a name left without values, would mean a half-finished add.
      EXPECT_TRUE(r == TfResultMatch || r == TfResultNoMatch);
    }
    // Runs after failed adds too, so destroying must cope with a pattern whose last add did not
    // complete.
    TfPatternDestroy(p);
  }
}

}  // namespace
