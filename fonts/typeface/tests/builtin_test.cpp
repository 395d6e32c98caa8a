// Without TYPEFACE_FILE and TYPEFACE_PATH the current configuration is the default one, found in
// <directory of the library>/../etc/typeface (the build puts a copy there for the tests' executables, which
// carry the library's code themselves).
#include <gtest/gtest.h>

#include <string>

#include "typeface.h"

namespace {

TEST(Builtin, DefaultConfigurationFromBesideTheLibrary) {
  unsetenv("TYPEFACE_FILE");
  unsetenv("TYPEFACE_PATH");
  TfPattern *p = TfPatternCreate();
  TfPatternAddString(p, TF_FAMILY, "Arial");
  testing::internal::CaptureStderr();
  ASSERT_TRUE(TfConfigSubstitute(nullptr, p, TfMatchPattern));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  std::string families;
  const char *f;
  for (int i = 0; TfPatternGetString(p, TF_FAMILY, i, &f) == TfResultMatch && i < 3; i++)
    families += std::string(f) + ",";
  EXPECT_EQ(families, "Arial,Liberation Sans,DejaVu Sans,");
  TfPatternDestroy(p);
}

}  // namespace
