// Text-domain bindings and the default domain, the counter their changes raise, the known-translation
// cache that follows them, and the untranslated log.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "support/mo_file.h"
#include "support/test_env.h"
#include "vernac_internal.h"

using namespace motest;

// The binding list must still be empty here, so no earlier test in the same process may have bound
// a domain. A null second argument only asks; an empty or null domain name gives null. Neither
// touches the counter.
TEST(Binding, QueriesAndRecords) {
  int counter = vernac_nl_msg_cat_cntr;
  EXPECT_STREQ(vernac_bindtextdomain("unbound", nullptr), vernac_nl_default_dirname);
  EXPECT_EQ(vernac_bind_textdomain_codeset("unbound", nullptr), nullptr);
  EXPECT_EQ(vernac_nl_domain_bindings, nullptr) << "queries create no record";
  EXPECT_EQ(vernac_bindtextdomain("", "/x"), nullptr);
  EXPECT_EQ(vernac_bindtextdomain(nullptr, "/x"), nullptr);
  EXPECT_EQ(vernac_nl_msg_cat_cntr, counter);

  // Bound as b, a, c so that reading back a, b, c shows the list is kept sorted by name and not in
  // order of arrival.
  vernac_bindtextdomain("b", "/dir/b");
  vernac_bindtextdomain("a", "/dir/a");
  vernac_bindtextdomain("c", vernac_nl_default_dirname);
  std::vector<std::string> order;
  for (domain_binding *b = vernac_nl_domain_bindings; b != nullptr; b = b->next) order.push_back(b->domainname);
  EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "c"}));
  // Two char pointers under EXPECT_EQ are compared by address, which is what tells a shared string
  // from an equal copy.
  EXPECT_EQ(vernac_nl_domain_bindings->next->next->dirname, vernac_nl_default_dirname) << "shared, not copied";
  EXPECT_EQ(vernac_nl_msg_cat_cntr, counter + 3);

  EXPECT_STREQ(vernac_bindtextdomain("a", "/dir/a"), "/dir/a");
  EXPECT_EQ(vernac_nl_msg_cat_cntr, counter + 3) << "rebinding to the same directory changes nothing";
  EXPECT_STREQ(vernac_bindtextdomain("a", "/dir/a2"), "/dir/a2");
  EXPECT_STREQ(vernac_bind_textdomain_codeset("a", "UTF-8"), "UTF-8");
  EXPECT_STREQ(vernac_bind_textdomain_codeset("a", nullptr), "UTF-8");
  EXPECT_STREQ(vernac_bind_textdomain_codeset("d", "ISO-8859-1"), "ISO-8859-1");
  EXPECT_STREQ(vernac_bindtextdomain("d", nullptr), vernac_nl_default_dirname);
  // Three more changes after the first three: a moved to /dir/a2, a given a charset, and d created
  // by its charset. The queries in between add nothing.
  EXPECT_EQ(vernac_nl_msg_cat_cntr, counter + 6);
}

// Expects the default domain to be untouched so far. The query with null leaves the counter alone,
// while each set raises it, so two sets of the same name give counter + 2.
TEST(Binding, DefaultDomain) {
  int counter = vernac_nl_msg_cat_cntr;
  EXPECT_STREQ(vernac_textdomain(nullptr), "messages");
  EXPECT_EQ(vernac_nl_msg_cat_cntr, counter);
  EXPECT_STREQ(vernac_textdomain("tools"), "tools");
  EXPECT_STREQ(vernac_textdomain("tools"), "tools");
  EXPECT_EQ(vernac_nl_msg_cat_cntr, counter + 2) << "setting the same name again still counts";
  EXPECT_EQ(vernac_textdomain(""), vernac_nl_default_default_domain);
  EXPECT_EQ(vernac_textdomain("messages"), vernac_nl_default_default_domain);
  // A name set again is the same string: every name the default domain held stays valid.
  const char *first = vernac_textdomain("alpha");
  vernac_textdomain("beta");
  EXPECT_EQ(vernac_textdomain("alpha"), first);
}

// The repeated lookups before each change give a remembered translation the chance to be returned
// wrongly afterwards. Each later step changes one thing, first the directory and then the
// language, and expects the new text at once.
TEST(Binding, LookupsFollowRebindingAndTheEnvironment) {
  locale_dir one, two;
  one.add("de", "moving", write_mo({{"", header("UTF-8")}, {"hello", "eins"}}));
  two.add("de", "moving", write_mo({{"", header("UTF-8")}, {"hello", "zwei"}}));
  two.add("fr", "moving", write_mo({{"", header("UTF-8")}, {"hello", "deux"}}));
  set_language_environment("de", nullptr, nullptr, "de_DE.UTF-8");
  bind_utf8("moving", one.path());
  for (int i = 0; i < 3; i++) EXPECT_EQ(lookup("moving", "hello"), "eins");
  vernac_bindtextdomain("moving", two.path().c_str());
  EXPECT_EQ(lookup("moving", "hello"), "zwei");
  // No binding changes here, only the environment, so a remembered result has to depend on the
  // language as well as on the bindings.
  set_language_environment("fr", nullptr, nullptr, "de_DE.UTF-8");
  EXPECT_EQ(lookup("moving", "hello"), "deux");
  set_language_environment("de", nullptr, nullptr, "de_DE.UTF-8");
  EXPECT_EQ(lookup("moving", "hello"), "zwei");
  // The default domain is looked up when none is named.
  vernac_textdomain("moving");
  EXPECT_STREQ(vernac_gettext("hello"), "zwei");
  vernac_textdomain("other");
  EXPECT_STREQ(vernac_gettext("hello"), "hello");
  // The domain other has no catalog, so the untranslated rule applies: 2 is not 1, and the plural
  // msgid comes back.
  EXPECT_STREQ(vernac_ngettext("hello", "hellos", 2), "hellos");
}

namespace {

// A file that cannot be opened gives an empty string, so a missing log shows up as a failed
// comparison.
std::string slurp(const std::string &path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

// No catalog exists for the domain logged, so each lookup fails and is written to the file the
// variable names at that moment.
TEST(Binding, UntranslatedLog) {
  locale_dir dir;
  set_language_environment("de", nullptr, nullptr, "de_DE.UTF-8");
  std::string first = dir.path() + "/first.po", second = dir.path() + "/second.po";
  setenv("LINGO_LOG_UNTRANSLATED", first.c_str(), 1);
  vernac_dgettext("logged", "a\nb");
  vernac_dgettext("logged", "ends in newline\n");
  vernac_dgettext("logged", "quote \" back\\slash\ttab");
  vernac_dngettext("logged", "one file", "%d files", 3);
  // Switching to another file closes the first one.
  setenv("LINGO_LOG_UNTRANSLATED", second.c_str(), 1);
  vernac_dgettext("logged", "second");
  // A newline inside a msgid ends one quoted line and starts another, but a final newline does not
  // open an empty one. Quotes and backslashes are escaped, while the tab is written as it is.
  EXPECT_EQ(slurp(first),
            "domain \"logged\"\nmsgid \"a\\n\"\n\"b\"\nmsgstr \"\"\n\n"
            "domain \"logged\"\nmsgid \"ends in newline\\n\"\nmsgstr \"\"\n\n"
            "domain \"logged\"\nmsgid \"quote \\\" back\\\\slash\ttab\"\nmsgstr \"\"\n\n"
            "domain \"logged\"\nmsgid \"one file\"\nmsgid_plural \"%d files\"\nmsgstr[0] \"\"\n\n");
  // A name that cannot be opened writes nothing, now or later.
  setenv("LINGO_LOG_UNTRANSLATED", (dir.path() + "/no/such/dir/log.po").c_str(), 1);
  vernac_dgettext("logged", "lost");
  vernac_dgettext("logged", "lost again");
  // Still one entry: messages lost to the unusable name must not land in the file that was open
  // before it.
  EXPECT_EQ(slurp(second), "domain \"logged\"\nmsgid \"second\"\nmsgstr \"\"\n\n");
  unsetenv("LINGO_LOG_UNTRANSLATED");
}
