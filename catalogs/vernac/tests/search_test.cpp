// Which catalog a lookup reads: the environment's locale walk, the categories, locale-name variants in
// their order, aliases through a relocated alias file, and the bindings that select directories.
#include <gtest/gtest.h>

#include <locale.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "support/mo_file.h"
#include "support/test_env.h"
#include "vernac_internal.h"

using namespace motest;

namespace {

// Writes small catalogs whose one message, "hello", is translated into text naming its origin, so
// the string a lookup returns tells which file was read, and plain "hello" means none was. Other
// tests call the name splitting, file list, alias and relocation functions directly. Environment,
// bindings and relocation prefix belong to the whole process, so the tests use separate domain
// names and set the environment before looking up. The alias test records a relocation prefix
// while Relocation expects to start with none, so those two need separate processes.
std::vector<uint8_t> catalog_saying(const std::string &text) {
  return write_mo({{"", header("UTF-8")}, {"hello", text}});
}

}  // namespace

TEST(Search, LocaleWalk) {
  locale_dir dir;
  for (const char *lang : {"de", "fr"}) dir.add(lang, "walk", catalog_saying(std::string("hello-") + lang));
  // The same language and domain with another text, so that a lookup reading the wrong category's
  // directory is noticed.
  dir.add("de", "walk", catalog_saying("hello-de-time"), "LC_TIME");
  bind_utf8("walk", dir.path());
  // A null variable is left out of the environment. LANGUAGE is a list tried from left to right
  // and goes before the others: with "xx:fr:de" and LANG=de, xx has no catalog, so fr answers. An
  // empty LANGUAGE counts as not set, and fr_FR.UTF-8 from LANG then reaches the plain fr
  // directory.
  struct row {
    const char *language, *lc_all, *lc_messages, *lang;
    int category;
    const char *expected;
  } rows[] = {
      {"de", nullptr, nullptr, "C", LC_MESSAGES, "hello"},  // LANGUAGE is ignored for the locale C
      {"de", nullptr, nullptr, "POSIX", LC_MESSAGES, "hello-de"},  // but not for POSIX
      {"xx:C:de", nullptr, nullptr, "fr", LC_MESSAGES, "hello"},  // C ends the walk
      {"xx:fr:de", nullptr, nullptr, "de", LC_MESSAGES, "hello-fr"},
      {":::", nullptr, nullptr, "de", LC_MESSAGES, "hello"},  // colons only: nothing usable
      {nullptr, "", nullptr, "de", LC_MESSAGES, "hello-de"},  // an empty LC_ALL is skipped
      {nullptr, nullptr, "fr", "de", LC_MESSAGES, "hello-fr"},  // LC_MESSAGES over LANG
      {nullptr, "de", "fr", "fr", LC_MESSAGES, "hello-de"},  // LC_ALL over LC_MESSAGES
      {"", nullptr, nullptr, "fr_FR.UTF-8", LC_MESSAGES, "hello-fr"},
      {nullptr, nullptr, nullptr, "de", LC_TIME, "hello-de-time"},  // LC_TIME reads its own directory
      {nullptr, nullptr, "fr", "de", LC_TIME, "hello-de-time"},
      {nullptr, nullptr, nullptr, nullptr, LC_MESSAGES, "hello"},  // nothing set: the C library's locale, C
  };
  for (const row &r : rows) {
    SCOPED_TRACE(testing::Message() << "LANGUAGE=" << (r.language ? r.language : "-")
                                    << " LC_ALL=" << (r.lc_all ? r.lc_all : "-")
                                    << " LC_MESSAGES=" << (r.lc_messages ? r.lc_messages : "-")
                                    << " LANG=" << (r.lang ? r.lang : "-") << " category " << r.category);
    // All four variables are given on each row, so nothing carries over from the row before.
    set_language_environment(r.language, r.lc_all, r.lc_messages, r.lang);
    EXPECT_STREQ(vernac_dcgettext("walk", "hello", r.category), r.expected);
  }
}

TEST(Search, VariantsInTheirOrder) {
  // For de_DE.UTF-8@euro the modifier goes last, then the territory, then the codeset, the normalised
  // codeset after the codeset as written.
  const char *variants[] = {
      "de_DE.UTF-8@euro", "de_DE.utf8@euro", "de_DE@euro", "de.UTF-8@euro", "de.utf8@euro", "de@euro",
      "de_DE.UTF-8",      "de_DE.utf8",      "de_DE",      "de.UTF-8",      "de.utf8",      "de"};
  const size_t count = sizeof variants / sizeof variants[0];
  locale_dir dir;
  set_language_environment("de_DE.UTF-8@euro", nullptr, nullptr, "de_DE.UTF-8");
  // Round by round the most specific variant is left out: variant0 has all twelve catalogs,
  // variant11 only "de". The lookup must return the first one present each time, which checks the
  // whole order and not just its head.
  for (size_t first = 0; first < count; first++) {
    // The rounds share one directory, so each needs its own domain; under a common name the files
    // of round 0 would still be there and win every time.
    std::string domain = "variant" + std::to_string(first);
    for (size_t i = first; i < count; i++) dir.add(variants[i], domain, catalog_saying(variants[i]));
    bind_utf8(domain, dir.path());
    EXPECT_EQ(lookup(domain, "hello"), variants[first]);
  }
  // A name met for the first time: the aggregate entry names both codeset forms and is never a file; its
  // successors are the variants in the order above.
  std::string path = dir.path();
  char name[] = "de_DE.UTF-8@euro";
  l10n_file *entry = _nl_find_domain(path.c_str(), name, "LC_MESSAGES/fresh.mo", nullptr);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(std::string(entry->filename), path + "/de_DE.UTF-8.utf8@euro/LC_MESSAGES/fresh.mo");
  // Marked as decided with no data, the entry is never opened as a file; a search goes on to its
  // successors.
  EXPECT_EQ(entry->decided.load(), 1);
  EXPECT_EQ(entry->data.load(), nullptr);
  for (size_t i = 0; i < count; i++) {
    ASSERT_NE(entry->successor[i], nullptr);
    EXPECT_EQ(std::string(entry->successor[i]->filename), path + "/" + variants[i] + "/LC_MESSAGES/fresh.mo");
  }
  // The successor array ends with a null pointer, which the loops over it in other tests rely on.
  EXPECT_EQ(entry->successor[count], nullptr);
}

TEST(Search, LaterLookupsOfANameUseItsOwnEntry) {
  // The directory need not exist, because these entries are only names until a catalog is loaded.
  std::string path = "/nonexistent-vernac";
  char first[] = "de_DE.UTF-8";
  l10n_file *aggregate = _nl_find_domain(path.c_str(), first, "LC_MESSAGES/x.mo", nullptr);
  ASSERT_NE(aggregate, nullptr);
  EXPECT_EQ(std::string(aggregate->filename), path + "/de_DE.UTF-8.utf8/LC_MESSAGES/x.mo");
  // A fresh copy of the name, so nothing the first call did to its array can affect the second.
  char again[] = "de_DE.UTF-8";
  l10n_file *entry = _nl_find_domain(path.c_str(), again, "LC_MESSAGES/x.mo", nullptr);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(std::string(entry->filename), path + "/de_DE.UTF-8/LC_MESSAGES/x.mo");
  std::vector<std::string> successors;
  for (l10n_file **s = entry->successor; *s != nullptr; s++) successors.push_back((*s)->filename);
  // This entry is the name as written, and its successors only drop parts from it: the codeset,
  // the territory, then both. The normalised utf8 forms hung on the aggregate and do not appear
  // here.
  EXPECT_EQ(successors, (std::vector<std::string>{path + "/de_DE/LC_MESSAGES/x.mo", path + "/de.UTF-8/LC_MESSAGES/x.mo",
                                                  path + "/de/LC_MESSAGES/x.mo"}));
}

TEST(Search, ExplodeAndNormalise) {
  struct row {
    const char *name;
    // The mask has one bit for each part found. 7 stands for territory, codeset and normalised
    // codeset, and 15 adds the modifier. "utf8" is already in normal form, so that row has neither
    // the normalised bit nor a string. "_DE.UTF-8" has no language before the underscore and is
    // kept whole as the language, with mask 0.
    int mask;
    const char *language, *territory, *codeset, *normalized, *modifier;
  } rows[] = {
      {"de_DE", XPG_TERRITORY, "de", "DE", nullptr, nullptr, nullptr},
      {"de_DE.utf8", XPG_TERRITORY | XPG_CODESET, "de", "DE", "utf8", nullptr, nullptr},
      {"de_DE.UTF-8@euro", 15, "de", "DE", "UTF-8", "utf8", "euro"},
      {"de_DE@", XPG_TERRITORY, "de", "DE", nullptr, nullptr, ""},
      {"_DE.UTF-8", 0, "_DE.UTF-8", nullptr, nullptr, nullptr, nullptr},
      {"sr@latin", XPG_MODIFIER, "sr", nullptr, nullptr, nullptr, "latin"},
      {"de_.x", XPG_CODESET, "de", "", "x", nullptr, nullptr},  // an empty territory is dropped
      {"pt_BR.8859-1", 7, "pt", "BR", "8859-1", "iso88591", nullptr},
      {"C", 0, "C", nullptr, nullptr, nullptr, nullptr},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.name);
    // The function takes a writable name, so it gets a copy and the table's literals stay
    // untouched.
    std::string copy = r.name;
    const char *language, *modifier, *territory, *codeset, *normalized;
    int mask = _nl_explode_name(copy.data(), &language, &modifier, &territory, &codeset, &normalized);
    auto text = [](const char *s) { return s == nullptr ? std::string("(null)") : std::string(s); };
    EXPECT_EQ(mask, r.mask);
    EXPECT_EQ(text(language), text(r.language));
    // A part is compared only when its bit is expected; without the bit its pointer carries no
    // promise.
    if (r.mask & XPG_TERRITORY) {
      EXPECT_EQ(text(territory), text(r.territory));
    }
    if (r.mask & XPG_CODESET) {
      EXPECT_EQ(text(codeset), text(r.codeset));
    }
    // "de_DE@" is the reason for the second condition: its modifier is an empty string rather than
    // null, yet its bit is not set.
    if (r.mask & XPG_MODIFIER || r.modifier != nullptr) {
      EXPECT_EQ(text(modifier), text(r.modifier));
    }
    // Checked on every row, since the pointer is freed next and must be null when no normalised
    // form was made.
    EXPECT_EQ(text(normalized), text(r.mask & XPG_NORM_CODESET ? r.normalized : nullptr));
    free(const_cast<char *>(normalized));
  }
  // Normalising keeps letters and digits, in lower case. A result without any letter gets "iso" in
  // front: "8859-1" becomes "iso88591", "ISO_8859-15" has letters already, and an empty codeset
  // leaves just "iso".
  const char *codesets[][2] = {
      {"UTF-8", "utf8"}, {"8859-1", "iso88591"}, {"ISO_8859-15", "iso885915"}, {"EUC-JP", "eucjp"}, {"", "iso"}};
  for (const auto &c : codesets) {
    char *n = _nl_normalize_codeset(c[0], strlen(c[0]));
    EXPECT_STREQ(n, c[1]);
    free(n);
  }
}

TEST(Search, AbsoluteLanguageIgnoresTheDirectory) {
  l10n_file *list = nullptr;
  // The length counts the terminating NUL: "/base" is 5 characters, so 6. The list is local to
  // this test, which can therefore free its entries at the end.
  l10n_file *entry = _nl_make_l10nflist(&list, "/base", 6, 0, "/tmp/cat", nullptr, nullptr, nullptr, nullptr,
                                        "LC_MESSAGES/x.mo", 1);
  ASSERT_NE(entry, nullptr);
  EXPECT_STREQ(entry->filename, "/tmp/cat/LC_MESSAGES/x.mo");
  // Only '/' roots a name here: a drive letter is an ordinary language.
  l10n_file *drive = _nl_make_l10nflist(&list, "/base", 6, 0, "c:/cat", nullptr, nullptr, nullptr, nullptr,
                                        "LC_MESSAGES/x.mo", 1);
  EXPECT_STREQ(drive->filename, "/base/c:/cat/LC_MESSAGES/x.mo");
  // Several directories make an aggregate whose successors try each directory for each variant.
  const char dirs[] = "/one\0/two";
  l10n_file *both = _nl_make_l10nflist(&list, dirs, sizeof dirs, XPG_TERRITORY, "de", "DE", nullptr, nullptr, nullptr,
                                       "LC_MESSAGES/x.mo", 1);
  EXPECT_STREQ(both->filename, "/one:/two/de_DE/LC_MESSAGES/x.mo");
  EXPECT_EQ(both->decided.load(), 1);
  std::vector<std::string> successors;
  for (l10n_file **s = both->successor; *s != nullptr; s++) successors.push_back((*s)->filename);
  // The variant is the outer loop and the directory the inner one, so de_DE in /two is preferred
  // to plain de in /one.
  EXPECT_EQ(successors, (std::vector<std::string>{"/one/de_DE/LC_MESSAGES/x.mo", "/two/de_DE/LC_MESSAGES/x.mo",
                                                  "/one/de/LC_MESSAGES/x.mo", "/two/de/LC_MESSAGES/x.mo"}));
  // The list stays sorted, largest name first, each name once.
  for (l10n_file *e = list; e != nullptr && e->next != nullptr; e = e->next)
    EXPECT_GT(strcmp(e->filename, e->next->filename), 0);
  while (list != nullptr) {
    // The link is read before the entry holding it is freed. The file name is an allocation of its
    // own.
    l10n_file *next = list->next;
    free(list->filename);
    free(list);
    list = next;
  }
}

TEST(Search, AliasesFromTheRelocatedAliasFile) {
  locale_dir root;
  // The built-in alias file lies under the install prefix; relocating the prefix moves it into the test tree.
  std::string localedir = vernac_nl_default_dirname;
  std::string prefix = localedir.substr(0, localedir.rfind("/share/locale"));
  // Recorded before the first lookup, so the alias file is already looked for in the test tree
  // when a name has to be expanded.
  vernac_set_relocation_prefix(prefix.c_str(), root.path().c_str());
  std::string long_line(500, 'q');
  // The alias takes positions 0 to 8 and the space position 9, leaving 490 of the 500 q's. With
  // 399 characters of the line kept, 399 - 10 = 389 of them make up the value.
  long_line.replace(0, 9, "longalias");
  long_line[9] = ' ';
  // The lines cover a comment, a blank line, leading blanks, words after the value, an alias
  // without a value and a tab as separator.
  std::string alias_text = "# a comment\n  \n   german   de_DE.ISO-8859-1   trailing words\nlonely\n" + long_line +
                           "\nfrench\tfr_FR\n";
  std::vector<uint8_t> bytes(alias_text.begin(), alias_text.end());
  write_file(root.path() + "/share/locale/locale.alias", bytes);

  locale_dir dir;
  dir.add("de", "alias", catalog_saying("hello-de"));
  dir.add("fr", "alias", catalog_saying("hello-fr"));
  bind_utf8("alias", dir.path());
  // Alias names match in any case. The expansion de_DE.ISO-8859-1 then goes through the usual
  // variants down to the de directory.
  for (const char *name : {"german", "GERMAN", "German"}) {
    set_language_environment(name, nullptr, nullptr, "de_DE.UTF-8");
    EXPECT_EQ(lookup("alias", "hello"), "hello-de") << name;
  }
  set_language_environment("french", nullptr, nullptr, "de_DE.UTF-8");
  EXPECT_EQ(lookup("alias", "hello"), "hello-fr");
  EXPECT_STREQ(_nl_expand_alias("german"), "de_DE.ISO-8859-1");
  // An alias without a value is not recorded, so it expands to null like an unknown name.
  EXPECT_EQ(_nl_expand_alias("lonely"), nullptr);
  EXPECT_EQ(_nl_expand_alias("#"), nullptr);
  // The long line counts by its first 399 characters, and the line after it is read normally.
  EXPECT_EQ(std::string(_nl_expand_alias("longalias")), std::string(399 - 10, 'q'));
  EXPECT_STREQ(_nl_expand_alias("FRENCH"), "fr_FR");
}

namespace {

// A relocated path as a string; the runtime's copy (a new allocation for a path below the prefix) is freed.
std::string relocated(const std::string &path, bool copied = true) {
  // Three outcomes matter for ownership: the argument itself when nothing applies, a new
  // allocation for a path below the prefix, and, for the prefix alone, a string the caller must
  // not free. The last cannot be told from the pointer, so such callers pass copied as false.
  const char *r = vernac_relocate(path.c_str());
  // Copied out first, because the text may be freed on the next line.
  std::string result = r;
  if (copied && r != path.c_str()) free(const_cast<char *>(r));
  return result;
}

}  // namespace

TEST(Search, Relocation) {
  std::string localedir = vernac_nl_default_dirname;
  std::string prefix = localedir.substr(0, localedir.rfind("/share/locale"));
  // With nothing recorded, paths stay as they are.
  EXPECT_EQ(relocated(prefix + "/share/locale"), prefix + "/share/locale");
  vernac_set_relocation_prefix(prefix.c_str(), "/opt/here");
  EXPECT_EQ(relocated(prefix + "/share/x"), "/opt/here/share/x");
  EXPECT_EQ(relocated(prefix, false), "/opt/here");
  // The prefix must end at a separator to match: "x" follows it directly here, so this is a
  // different directory.
  std::string no_separator = prefix + "x/share";
  // Compares pointers, not text: an unaffected path comes back as the very argument.
  EXPECT_EQ(vernac_relocate(no_separator.c_str()), no_separator.c_str());
  EXPECT_STREQ(vernac_relocate("/elsewhere/file"), "/elsewhere/file");
  // Two equal prefixes switch relocation off.
  vernac_set_relocation_prefix("/opt/here", "/opt/here");
  std::string path = prefix + "/share/x";
  EXPECT_EQ(vernac_relocate(path.c_str()), path.c_str());
}

TEST(Search, RecordedBeforeTheFirstRelocationKeepsTheCurrentPrefix) {
  // The first relocation puts the build's prefix in front of the current one recorded so far.
  std::string localedir = vernac_nl_default_dirname;
  std::string prefix = localedir.substr(0, localedir.rfind("/share/locale"));
  // Unlike in Relocation, no path has been relocated before this call, and the original prefix
  // given is not the build's.
  vernac_set_relocation_prefix("/some/other/prefix", "/opt/app");
  EXPECT_EQ(relocated(prefix + "/lib"), "/opt/app/lib");
  // The build's prefix replaced the recorded one rather than joining it, so this path is no longer
  // relocated.
  EXPECT_STREQ(vernac_relocate("/some/other/prefix/lib"), "/some/other/prefix/lib");
}

TEST(Search, RelativeDirectoryIsTakenFromTheCurrentDirectory) {
  locale_dir dir;
  std::filesystem::path saved = std::filesystem::current_path();
  dir.add("de", "relative", catalog_saying("hello-relative"));
  std::filesystem::current_path(dir.path());
  set_language_environment("de", nullptr, nullptr, "de_DE.UTF-8");
  // The "." is resolved at lookup time, not here: the same binding finds the catalog from one
  // directory and misses it from another.
  vernac_bindtextdomain("relative", ".");
  vernac_bind_textdomain_codeset("relative", "UTF-8");
  EXPECT_EQ(lookup("relative", "hello"), "hello-relative");
  std::filesystem::current_path("/");
  // The earlier hit must not be served again once the current directory has changed.
  EXPECT_EQ(lookup("relative", "hello"), "hello");
  // The working directory belongs to the process, so it is put back before the temporary tree goes
  // away.
  std::filesystem::current_path(saved);
}

// Every way a program changes its environment between two lookups shows in the second one.
TEST(Search, EnvironmentChangesTakeEffectOnTheNextLookup) {
  locale_dir dir;
  for (const char *lang : {"de", "fr"}) dir.add(lang, "changes", catalog_saying(std::string("hello-") + lang));
  bind_utf8("changes", dir.path());
  set_language_environment(nullptr, nullptr, nullptr, "de");
  ASSERT_EQ(lookup("changes", "hello"), "hello-de");

  // putenv stores this very array in the environment, so it must outlive the call. It is also
  // static because a lambda that converts to a function pointer cannot capture locals.
  static char put[] = "LANGUAGE=fr";
  static char **before_own;  // the C library's array, put back at the end
  char a[] = "A=1", b[] = "B=2", lang_de[] = "LANG=de", language_fr[] = "LANGUAGE=fr";
  // LANGUAGE=fr will take the place of B=2 in the middle, while LANG=de stays last and the number
  // of entries stays the same.
  char *own[] = {a, b, lang_de, nullptr};
  // The rows run in order and build on each other. After the array is put, rewriting its two
  // letters at offset 9, just past "LANGUAGE=", changes no pointer, so only the string's content
  // shows the change. Once LANGUAGE is removed, LANG=de answers again.
  struct row {
    const char *change;
    void (*apply)(char **own, char *language_fr);
    const char *expected;
  } rows[] = {
      {"setenv adds LANGUAGE", [](char **, char *) { setenv("LANGUAGE", "fr", 1); }, "hello-fr"},
      {"setenv replaces it", [](char **, char *) { setenv("LANGUAGE", "de", 1); }, "hello-de"},
      {"putenv replaces it", [](char **, char *) { putenv(put); }, "hello-fr"},
      {"the put string rewritten in place", [](char **, char *) { memcpy(put + 9, "de", 2); }, "hello-de"},
      {"unsetenv removes it", [](char **, char *) { unsetenv("LANGUAGE"); }, "hello-de"},
      {"setenv replaces LANG", [](char **, char *) { setenv("LANG", "fr", 1); }, "hello-fr"},
      {"environ set to a new array",
       [](char **own, char *) {
         // Saved before the swap, since the array could not be found again afterwards.
         before_own = environ;
         environ = own;
       },
       "hello-de"},
      // Same count, same last entry: only the middle pointer tells.
      {"a middle entry replaced", [](char **own, char *language_fr) { own[1] = language_fr; }, "hello-fr"},
      {"environ emptied", [](char **own, char *) { own[0] = nullptr; }, "hello"},
      {"environ null", [](char **, char *) { environ = nullptr; }, "hello"},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.change);
    r.apply(own, language_fr);
    EXPECT_EQ(lookup("changes", "hello"), r.expected);
  }
  // The replacement array and its strings are locals, so environ must stop pointing at them before
  // the function returns.
  environ = before_own;
  unsetenv("LANGUAGE");
}

TEST(Search, EachCategoryReadsItsOwnVariableWithoutAnyChange) {
  locale_dir dir;
  // Each category has a catalog in one language only, so a lookup using the other category's
  // locale or directory would return plain "hello".
  dir.add("fr", "alternate", catalog_saying("hello-fr"));
  dir.add("de", "alternate", catalog_saying("hello-de-time"), "LC_TIME");
  bind_utf8("alternate", dir.path());
  set_language_environment(nullptr, nullptr, "fr", "de");
  // Going back and forth with an unchanged environment shows that a result remembered for one
  // category does not answer for the other.
  for (int round = 0; round < 3; round++) {
    EXPECT_STREQ(vernac_dcgettext("alternate", "hello", LC_MESSAGES), "hello-fr");
    EXPECT_STREQ(vernac_dcgettext("alternate", "hello", LC_TIME), "hello-de-time");
  }
  unsetenv("LC_MESSAGES");
}

TEST(Search, ALargeEnvironmentIsReadAtEveryLookupToo) {
  locale_dir dir;
  for (const char *lang : {"de", "fr"}) dir.add(lang, "large", catalog_saying(std::string("hello-") + lang));
  bind_utf8("large", dir.path());
  set_language_environment("de", nullptr, nullptr, "de");
  // The fillers go in after the language variables, so a change to LANGUAGE must be noticed among
  // more than 300 entries.
  for (int i = 0; i < 300; i++) setenv(("VERNAC_FILLER_" + std::to_string(i)).c_str(), "x", 1);
  EXPECT_EQ(lookup("large", "hello"), "hello-de");
  setenv("LANGUAGE", "fr", 1);
  EXPECT_EQ(lookup("large", "hello"), "hello-fr");
  setenv("LANGUAGE", "de", 1);
  EXPECT_EQ(lookup("large", "hello"), "hello-de");
  // Removed again so that later tests in the same process start with a small environment.
  for (int i = 0; i < 300; i++) unsetenv(("VERNAC_FILLER_" + std::to_string(i)).c_str());
  unsetenv("LANGUAGE");
}
