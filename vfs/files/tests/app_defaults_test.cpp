// A program that makes an application the default for a content type: the change is not supported here,
// and the call says so instead of pretending it succeeded.
#include "support/streamio_test.h"

#include <unistd.h>

#include <fstream>

using namespace streamio_test;

namespace {

TEST(AppDefaults, MakingADefaultForATypeIsNotSupported) {
  char dir[] = "/tmp/streamio-defaults-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string registry = std::string(dir) + "/registry.reg";
  std::ofstream(registry) << "Windows Registry Editor Version 5.00\n\n"
                          << "[HKEY_CLASSES_ROOT\\Applications\\viewer\\shell\\open\\command]\n"
                          << "@=\"/usr/bin/viewer %1\"\n";
  g_setenv("STREAMIO_REGISTRY_FILE", registry.c_str(), TRUE);
  GList *all = g_app_info_get_all();
  ASSERT_EQ(g_list_length(all), 1u);
  GAppInfo *viewer = G_APP_INFO(all->data);
  Error error;
  for (const char *type : {".txt", "*", ".PDF"}) {
    SCOPED_TRACE(type);
    EXPECT_FALSE(g_app_info_set_as_default_for_type(viewer, type, error.out()));
    expect_io_error(error, G_IO_ERROR_NOT_SUPPORTED, "association changes not supported on win32");
  }
  g_list_free_full(all, g_object_unref);
  g_unsetenv("STREAMIO_REGISTRY_FILE");
  unlink(registry.c_str());
  rmdir(dir);
}

}  // namespace
