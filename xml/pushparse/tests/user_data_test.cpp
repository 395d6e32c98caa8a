// The caller's data pointer: what XML_GetUserData answers before and after it is set, and that the
// handlers receive the same pointer while the document is parsed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pushparse.h"

namespace {

struct counts {
  std::vector<std::string> starts;
};

}  // namespace

TEST(UserData, SetGetAndHandedToTheHandlers) {
  XML_Parser p = XML_ParserCreate(nullptr);
  ASSERT_NE(nullptr, p);
  EXPECT_EQ(nullptr, XML_GetUserData(p));
  counts first, second;
  XML_SetUserData(p, &first);
  EXPECT_EQ(&first, XML_GetUserData(p));
  XML_SetElementHandler(
      p,
      [](void *user, const XML_Char *name, const XML_Char **) { static_cast<counts *>(user)->starts.push_back(name); },
      nullptr);
  const std::string head = "<a><b/>", tail = "<c/></a>";
  ASSERT_EQ(XML_STATUS_OK, XML_Parse(p, head.data(), static_cast<int>(head.size()), 0));
  // Changed between two pieces: the rest of the events go to the new data.
  XML_SetUserData(p, &second);
  EXPECT_EQ(&second, XML_GetUserData(p));
  ASSERT_EQ(XML_STATUS_OK, XML_Parse(p, tail.data(), static_cast<int>(tail.size()), 1));
  EXPECT_EQ((std::vector<std::string>{"a", "b"}), first.starts);
  EXPECT_EQ((std::vector<std::string>{"c"}), second.starts);
  XML_ParserFree(p);
}
