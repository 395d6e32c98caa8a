// MO catalogs written by the test-side writer in every layout: lookups return exactly what the test-side
// reader finds; bad files are absent, never a crash or a hang.
#include <gtest/gtest.h>

#include <cerrno>
#include <cinttypes>
#include <cstring>

#include "support/mo_file.h"
#include "support/test_env.h"
#include "vernac_internal.h"

using namespace motest;

namespace {

// Worked through: 1 and 21 give form 0. 11 fails the first test and, with a last digit of 1, the
// second too, so it gives 2. 5 gives 1, because n%100 is below 10. 10 ends in 0 and gives 2, and
// 12 gives 2 because it lies between 10 and 19.
const char *kPlural3 = "nplurals=3; plural=n%10==1 && n%100!=11 ? 0 : n%10>=2 && (n%100<10 || n%100>=20) ? 1 : 2;";

// Some literals are split because a hex escape takes in every hex digit that follows: \x9f
// followed by e, or \x96 followed by ff, would be read as one escape. The menu entry has a
// context, joined to its msgid by the byte 4, and sits beside a plain Open with another
// translation, so the two keys must stay apart.
std::vector<entry> sample_entries() {
  return {
      {"", header("UTF-8", kPlural3)},
      {"hello", "Hallo"},
      {"file", "Datei"},
      {"Gr\xc3\xbc\xc3\x9f"
       "e",
       "Gr\xc3\xbc\xc3\x9f"
       "e aus K\xc3\xb6ln"},
      {"menu\x04"
       "Open",
       "\xc3\x96"
       "ffnen (Men\xc3\xbc)"},
      {"Open",
       "\xc3\x96"
       "ffnen"},
      {forms({"%d apple", "%d apples"}), forms({"%d Apfel", "%d \xc3\x84pfel", "%d \xc3\x84pfeln"})},
      {"line one\nline two\n", "Zeile eins\nZeile zwei\n"},
  };
}

std::vector<sysdep_entry> sample_sysdep() {
  return {
      {{{"%", "PRIu64"}, {" files", ""}}, {{"%", "PRIu64"}, {" Dateien", ""}}},
      {{{"id %", "PRId32"}, {" of %", "PRIxMAX"}, {"", ""}}, {{"Nr. %", "PRId32"}, {" von %", "PRIxMAX"}, {"", ""}}},
      {{{"%", "I"}, {"d cars", ""}}, {{"%", "I"}, {"d Autos", ""}}},
      {{{"static only", ""}}, {{"nur statisch", ""}}},
      {{{"%", "PRIu128"}, {" huge", ""}}, {{"%", "PRIu128"}, {" riesig", ""}}},
  };
}

struct layout {
  bool big_endian;
  bool hash;
  bool sysdep;
};

}  // namespace

TEST(Catalog, LookupsMatchTheReaderInEveryLayout) {
  locale_dir dir;
  set_language_environment("de", nullptr, nullptr, "de_DE.UTF-8");
  // The rows with system-dependent strings all keep the hash table, since a file of minor revision
  // 1 without one is refused (see kCorruptions).
  const layout layouts[] = {{false, true, false}, {true, true, false}, {false, false, false},
                            {true, false, false}, {false, true, true}, {true, true, true}};
  int n = 0;
  for (const layout &l : layouts) {
    SCOPED_TRACE(testing::Message() << "big " << l.big_endian << " hash " << l.hash << " sysdep " << l.sysdep);
    options opt;
    opt.big_endian = l.big_endian;
    opt.hash = l.hash;
    opt.minor_revision = l.sysdep ? 1 : 0;
    std::vector<uint8_t> image = write_mo(sample_entries(), l.sysdep ? sample_sysdep() : std::vector<sysdep_entry>{},
                                          opt);
    // The test-side reader supplies the expected messages, so the library is compared with a
    // second implementation and not with its own output.
    catalog expected;
    ASSERT_TRUE(read_mo(image, host_segments(), &expected));
    // Every row needs a domain name of its own, layout0, layout1 and so on, because bindings and
    // the outcome of loading a file last for the whole process.
    std::string domain = "layout" + std::to_string(n++);
    dir.add("de", domain, image);
    bind_utf8(domain, dir.path());
    // Taking c_str() cuts a translation at its first NUL, so a plural entry is expected to give
    // only its first form, as a lookup without a number does.
    for (const auto &[msgid, translation] : expected.messages)
      EXPECT_EQ(lookup(domain, msgid), std::string(translation.c_str())) << msgid;
    EXPECT_EQ(lookup(domain, "not there"), "not there");
    // The bytes menu begin the key with the context but are not a whole msgid, so a match on a
    // prefix would fail here.
    EXPECT_EQ(lookup(domain, "menu"), "menu");
    if (l.sysdep) {
      // The macro expands to this machine's spelling at compile time, which is the same text the
      // loader has to build from the segment name.
      EXPECT_EQ(lookup(domain, "%" PRIu64 " files"), "%" PRIu64 " Dateien");
      EXPECT_EQ(lookup(domain, "%Id cars"), "%Id Autos");
      EXPECT_EQ(lookup(domain, "static only"), "nur statisch");
      // A pair with a segment this machine has no spelling for is left out; the rest works.
      EXPECT_EQ(lookup(domain, "%<PRIu128> huge"), "%<PRIu128> huge");
    }
    // The numbers reach each branch of kPlural3, with 11 and 21 telling n%10 from n%100.
    const char *forms_by_n[][2] = {{"1", "%d Apfel"},          {"2", "%d \xc3\x84pfel"},   {"5", "%d \xc3\x84pfel"},
                                   {"10", "%d \xc3\x84pfeln"}, {"11", "%d \xc3\x84pfeln"}, {"21", "%d Apfel"},
                                   {"22", "%d \xc3\x84pfel"}};
    for (const auto &row : forms_by_n)
      EXPECT_STREQ(vernac_dngettext(domain.c_str(), "%d apple", "%d apples", std::stoul(row[0])), row[1]);
  }
}

// An empty msgid is an ordinary key whose translation is the complete header, charset and plural
// rule included. A null msgid is handed back as null.
TEST(Catalog, HeaderIsTheEmptyMsgidAndNullGivesNull) {
  locale_dir dir;
  set_language_environment("de", nullptr, nullptr, "de_DE.UTF-8");
  dir.add("de", "hdr", write_mo(sample_entries()));
  bind_utf8("hdr", dir.path());
  EXPECT_EQ(lookup("hdr", ""), header("UTF-8", kPlural3));
  EXPECT_EQ(vernac_dgettext("hdr", nullptr), nullptr);
}

// The catalog holds single bytes, and the binding decides what the caller gets: \xfc becomes
// \xc3\xbc under UTF-8 and stays \xfc under ISO-8859-1. The second codeset is set after a lookup
// has already converted the message, so the earlier result must not be given out again.
TEST(Catalog, ConversionToTheBoundCharset) {
  locale_dir dir;
  set_language_environment("de", nullptr, nullptr, "de_DE.UTF-8");
  std::vector<entry> latin1 = {{"", header("ISO-8859-1")},
                               {"Gruss",
                                "Gr\xfc\xdf"
                                "e"}};
  dir.add("de", "latin", write_mo(latin1));
  vernac_bindtextdomain("latin", dir.path().c_str());
  vernac_bind_textdomain_codeset("latin", "UTF-8");
  EXPECT_EQ(lookup("latin", "Gruss"),
            "Gr\xc3\xbc\xc3\x9f"
            "e");
  // Each character set gets its own converted copy.
  vernac_bind_textdomain_codeset("latin", "ISO-8859-1");
  const char *same = vernac_dgettext("latin", "Gruss");
  EXPECT_STREQ(same,
               "Gr\xfc\xdf"
               "e");
}

TEST(Catalog, ForgottenCharsetOrInconvertibleTextStaysUsable) {
  locale_dir dir;
  set_language_environment("de", nullptr, nullptr, "de_DE.UTF-8");
  // No charset in the header: the translation comes back unconverted.
  dir.add("de", "nocharset", write_mo({{"", "Project-Id-Version: x\n"}, {"a", "\xe4"}}));
  bind_utf8("nocharset", dir.path());
  EXPECT_EQ(lookup("nocharset", "a"), "\xe4");
  // Invalid UTF-8 in a UTF-8 catalog: that message is untranslated, the others are not.
  dir.add("de", "badtext", write_mo({{"", header("UTF-8")}, {"bad", "\xff\xfe"}, {"good", "gut"}}));
  vernac_bindtextdomain("badtext", dir.path().c_str());
  // UTF-16 is set before the first lookup so that a real conversion is tried, and fails on the
  // bytes \xff\xfe.
  vernac_bind_textdomain_codeset("badtext", "UTF-16");
  EXPECT_EQ(lookup("badtext", "bad"), "bad");
  // Now the catalog and the binding name the same charset, yet the bad message must still come
  // back untranslated: equal names do not let invalid bytes through.
  vernac_bind_textdomain_codeset("badtext", "UTF-8");
  EXPECT_EQ(lookup("badtext", "bad"), "bad");
  EXPECT_EQ(lookup("badtext", "good"), "gut");
}

TEST(Catalog, LongTranslationsGrowThePool) {
  locale_dir dir;
  set_language_environment("de", nullptr, nullptr, "de_DE.UTF-8");
  std::vector<entry> entries = {{"", header("UTF-8")}};
  // Lengths run from 1 byte for m0 to 9801 for m49, about 245,000 bytes in all, and the letter
  // changes with i so that mixed-up strings are noticed.
  for (int i = 0; i < 50; i++) entries.push_back({"m" + std::to_string(i), std::string(200 * i + 1, 'a' + i % 26)});
  dir.add("de", "long", write_mo(entries));
  bind_utf8("long", dir.path());
  // The second round asks for every message again after the pool has grown, so text stored early
  // must have survived the growth.
  for (int round = 0; round < 2; round++)
    for (int i = 0; i < 50; i++)
      EXPECT_EQ(lookup("long", "m" + std::to_string(i)), std::string(200 * i + 1, 'a' + i % 26));
}

// Covers a message found, a message missing from a catalog, and a domain with no file at all.
// Errno is set anew before each call, so a change made by one lookup cannot hide behind another.
TEST(Catalog, ErrnoIsKept) {
  locale_dir dir;
  set_language_environment("de", nullptr, nullptr, "de_DE.UTF-8");
  dir.add("de", "errno", write_mo(sample_entries()));
  bind_utf8("errno", dir.path());
  for (const char *msgid : {"hello", "missing"}) {
    errno = 1234;
    vernac_dgettext("errno", msgid);
    EXPECT_EQ(errno, 1234);
    errno = EDOM;
    vernac_dgettext("nowhere-bound", msgid);
    EXPECT_EQ(errno, EDOM);
  }
}

// The file arrives only after the first lookup has failed, and that failure is remembered. Every
// other test must therefore put its catalog in place before it first looks up in that domain.
TEST(Catalog, AbsentFileStaysAbsentForTheProcess) {
  locale_dir dir;
  set_language_environment("de", nullptr, nullptr, "de_DE.UTF-8");
  bind_utf8("late", dir.path());
  EXPECT_EQ(lookup("late", "hello"), "hello");
  dir.add("de", "late", write_mo(sample_entries()));
  EXPECT_EQ(lookup("late", "hello"), "hello");
}

TEST(Catalog, EmptyCatalogOf48BytesLoads) {
  locale_dir dir;
  set_language_environment("de", nullptr, nullptr, "de_DE.UTF-8");
  std::vector<uint8_t> image = write_mo({}, {}, options{false, false});
  // The header alone takes 48 bytes, so this is the smallest file that loads; kCorruptions shows
  // 47 bytes being refused.
  ASSERT_EQ(image.size(), 48u);
  dir.add("de", "empty", image);
  bind_utf8("empty", dir.path());
  EXPECT_EQ(lookup("empty", "hello"), "hello");
  // With no header entry the default rule applies: 0 takes the plural and 1 the singular.
  EXPECT_STREQ(vernac_dngettext("empty", "one", "many", 0), "many");
  EXPECT_STREQ(vernac_dngettext("empty", "one", "many", 1), "one");

  // The loader's own view: decided, with a catalog of no strings and the default rule.
  char locale[] = "de";
  std::string path = dir.path();
  // An empty catalog and an absent file both hand back the msgid, so lookups cannot tell them
  // apart. The loader's entry can: decided is 1 and data is not null.
  l10n_file *entry = _nl_find_domain(path.c_str(), locale, "LC_MESSAGES/empty.mo", nullptr);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->decided.load(), 1);
  mo_catalog *catalog = entry->data.load();
  ASSERT_NE(catalog, nullptr);
  EXPECT_EQ(catalog->nstrings, 0u);
  EXPECT_EQ(catalog->plural, &vernac_lingo_germanic_plural);
  EXPECT_EQ(catalog->nplurals, 2u);
}

namespace {

// Writes the low byte first, so it suits only little-endian images; 0x00020000 is stored as 00 00
// 02 00. The caller must see to it that at + 4 lies within the image.
void put_u32(std::vector<uint8_t> &image, size_t at, uint32_t v) {
  for (int i = 0; i < 4; i++) image[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
// The top byte is cast before the shift because a value of 0x80 or more, moved up 24 bits as an
// int, would run into the sign bit.
uint32_t get_u32(const std::vector<uint8_t> &image, size_t at) {
  return image[at] | image[at + 1] << 8 | image[at + 2] << 16 | static_cast<uint32_t>(image[at + 3]) << 24;
}

// One way to spoil a good image: apply changes it in place and may shorten it, and sysdep says
// whether the image needs the system-dependent tables that the change aims at.
struct corruption {
  const char *name;
  void (*apply)(std::vector<uint8_t> &);
  bool sysdep;
};

// Offsets inside the sample file with system-dependent strings, read back from its header.
size_t first_segment(const std::vector<uint8_t> &m) { return get_u32(m, 32); }
// Takes two steps: the word at 40 locates a table of offsets, and its first entry locates the
// string's description. There the static text's offset comes first, then pairs of piece size and
// segment index, so +4 is the first size, +8 its segment and +12 the second size.
size_t first_sysdep_string(const std::vector<uint8_t> &m) { return get_u32(m, get_u32(m, 40)); }

// Rows of the msgid and translation tables are 8 bytes, length before offset. The word at 12
// locates the msgids and the one at 16 the translations, so adding 8 gives the length of the
// second string and adding 12 its offset; the first string is the header.
const corruption kCorruptions[] = {
    {"47 bytes", [](std::vector<uint8_t> &m) { m.resize(47); }, false},
    {"bad magic", [](std::vector<uint8_t> &m) { m[0] ^= 1; }, false},
    {"major revision 2", [](std::vector<uint8_t> &m) { put_u32(m, 4, 0x00020000); }, false},
    {"nstrings 2^31", [](std::vector<uint8_t> &m) { put_u32(m, 8, 0x80000000u); }, false},
    {"msgid table past the end", [](std::vector<uint8_t> &m) { put_u32(m, 12, static_cast<uint32_t>(m.size() - 4)); },
     false},
    {"translation table past the end", [](std::vector<uint8_t> &m) { put_u32(m, 16, 0xFFFFFFF0u); }, false},
    {"hash table past the end", [](std::vector<uint8_t> &m) { put_u32(m, 24, static_cast<uint32_t>(m.size())); },
     false},
    {"hash size beyond the file", [](std::vector<uint8_t> &m) { put_u32(m, 20, 0x40000001u); }, false},
    {"string offset past the end", [](std::vector<uint8_t> &m) { put_u32(m, get_u32(m, 12) + 12, 0xFFFFFF00u); },
     false},
    {"string length past the end", [](std::vector<uint8_t> &m) { put_u32(m, get_u32(m, 16) + 8, 0x7FFFFFFFu); }, false},
    {"string without its NUL",
     [](std::vector<uint8_t> &m) {
       // Offset plus length is the position of the NUL that closes the second translation, as the
       // stored length leaves the NUL out.
       size_t at = get_u32(m, get_u32(m, 16) + 12) + get_u32(m, get_u32(m, 16) + 8);
       m[at] = 'x';
     },
     false},
    {"translation at the very end without NUL",
     [](std::vector<uint8_t> &m) {
       // The last four bytes of the file become the text, so the closing NUL would have to lie one
       // byte beyond the end.
       put_u32(m, get_u32(m, 16) + 8, 4);
       put_u32(m, get_u32(m, 16) + 12, static_cast<uint32_t>(m.size() - 4));
       m[m.size() - 1] = 'x';
     },
     false},
    {"hash slot beyond the messages", [](std::vector<uint8_t> &m) { put_u32(m, get_u32(m, 24), 1000); }, false},
    {"minor revision 1 without hash table", [](std::vector<uint8_t> &m) { put_u32(m, 20, 0); }, true},
    {"segment of length 0", [](std::vector<uint8_t> &m) { put_u32(m, first_segment(m), 0); }, true},
    {"segment name without NUL",
     [](std::vector<uint8_t> &m) { put_u32(m, first_segment(m), get_u32(m, first_segment(m)) - 1); }, true},
    {"segment name past the end", [](std::vector<uint8_t> &m) { put_u32(m, first_segment(m) + 4, 0xFFFFFFF0u); }, true},
    {"segment table past the end", [](std::vector<uint8_t> &m) { put_u32(m, 28, 0x10000000u); }, true},
    {"sysdep table past the end", [](std::vector<uint8_t> &m) { put_u32(m, 36, 0x10000000u); }, true},
    {"sysdep string past the end", [](std::vector<uint8_t> &m) { put_u32(m, get_u32(m, 40), 0xFFFFFFF0u); }, true},
    {"static bytes past the end", [](std::vector<uint8_t> &m) { put_u32(m, first_sysdep_string(m), 0xFFFFFFF0u); },
     true},
    {"piece size past the end", [](std::vector<uint8_t> &m) { put_u32(m, first_sysdep_string(m) + 4, 0x7FFFFFFFu); },
     true},
    {"segment index out of range", [](std::vector<uint8_t> &m) { put_u32(m, first_sysdep_string(m) + 8, 77); }, true},
    {"piece list without end",
     [](std::vector<uint8_t> &m) {
       // Every piece of the list points at segment 0 and the list runs into the end of the file.
       size_t at = first_sysdep_string(m) + 4;
       while (at + 8 <= m.size()) put_u32(m, at + 4, 0), put_u32(m, at, 0), at += 8;
     },
     true},
    {"last piece without NUL",
     [](std::vector<uint8_t> &m) {
       // The first sample ends in the piece " files" with its NUL counted in the size. One byte
       // less leaves the NUL out, though every offset still lies inside the file.
       size_t s = first_sysdep_string(m);
       put_u32(m, s + 12, get_u32(m, s + 12) - 1);
     },
     true},
};

}  // namespace

// A single damaged string or table makes the whole file absent: hello is expected back
// untranslated even where the damage lies in another message.
TEST(Catalog, CorruptFilesAreAbsent) {
  locale_dir dir;
  set_language_environment("de", nullptr, nullptr, "de_DE.UTF-8");
  int n = 0;
  for (const corruption &c : kCorruptions) {
    SCOPED_TRACE(c.name);
    options opt;
    opt.minor_revision = c.sysdep ? 1 : 0;
    std::vector<uint8_t> image = write_mo(sample_entries(), c.sysdep ? sample_sysdep() : std::vector<sysdep_entry>{},
                                          opt);
    std::string domain = "bad" + std::to_string(n++);
    std::string control = domain + "ok";
    // The control copy is stored before apply changes the image, so a failure can be put down to
    // the corruption and not to the writer.
    dir.add("de", control, image);
    c.apply(image);
    dir.add("de", domain, image);
    bind_utf8(domain, dir.path());
    bind_utf8(control, dir.path());
    EXPECT_EQ(lookup(control, "hello"), "Hallo") << "the file is good before the corruption";
    EXPECT_EQ(lookup(domain, "hello"), "hello");
    EXPECT_EQ(lookup(domain, "absent"), "absent");
    // Without a catalog the default rule decides, and 3 takes the plural msgid.
    EXPECT_STREQ(vernac_dngettext(domain.c_str(), "%d apple", "%d apples", 3), "%d apples");
  }
}

TEST(Catalog, FullHashTables) {
  locale_dir dir;
  set_language_environment("de", nullptr, nullptr, "de_DE.UTF-8");
  // A file whose table has no empty slot is valid; a probe for an absent message still ends.
  std::vector<entry> three = {{"", header("UTF-8")}, {"a", "A"}, {"b", "B"}};
  options full;
  // Three messages fill all three slots, so a search that stops only at an empty slot would go
  // round for ever on zzz.
  full.hash_size = 3;
  dir.add("de", "fullfile", write_mo(three, {}, full));
  bind_utf8("fullfile", dir.path());
  EXPECT_EQ(lookup("fullfile", "b"), "B");
  EXPECT_EQ(lookup("fullfile", "zzz"), "zzz");
  // With no slot left for a system-dependent string the file is invalid.
  full.minor_revision = 1;
  // The three static strings take every slot, and the added string finds none. Even b, which has
  // its slot, is then untranslated, because the file is refused as a whole.
  dir.add("de", "fullsysdep", write_mo(three, {sample_sysdep()[0]}, full));
  bind_utf8("fullsysdep", dir.path());
  EXPECT_EQ(lookup("fullsysdep", "b"), "b");
}

// Tables whose probes would run through every slot: the lookup falls back to the sorted msgids.
TEST(Catalog, OverfullHashTablesAreIgnored) {
  locale_dir dir;
  set_language_environment("de", nullptr, nullptr, "de_DE.UTF-8");
  struct row {
    const char *name;
    uint32_t size;
    uint32_t fill;  // every slot names this message (1 = the header)
  };
  // A slot holds the message's index plus one, so 1 is the header, 2 is a and 3 is b. The large
  // tables make a probe through every slot costly, about a million steps.
  const row rows[] = {
      {"small table, every slot the header", 7, 1},
      {"2^20 slots, every slot the header", 1u << 20, 1},
      {"2^20 slots, every slot the last message", 1u << 20, 3},
  };
  std::vector<entry> three = {{"", header("UTF-8")}, {"a", "A"}, {"b", "B"}};
  int n = 0;
  for (const row &r : rows) {
    SCOPED_TRACE(r.name);
    options opt;
    opt.hash_size = r.size;
    std::vector<uint8_t> image = write_mo(three, {}, opt);
    // The slots are overwritten once the file is complete, so the sorted tables stay intact and
    // only the hash table misleads.
    for (uint32_t i = 0; i < r.size; i++) put_u32(image, get_u32(image, 24) + 4 * static_cast<size_t>(i), r.fill);
    std::string domain = "overfull" + std::to_string(n++);
    dir.add("de", domain, image);
    bind_utf8(domain, dir.path());
    // No slot in any row holds 2, so a can be found only through the sorted msgids.
    EXPECT_EQ(lookup(domain, "a"), "A");
    EXPECT_EQ(lookup(domain, "b"), "B");
    EXPECT_EQ(lookup(domain, "absent"), "absent");
  }
}

TEST(Catalog, PluralEdges) {
  locale_dir dir;
  set_language_environment("de", nullptr, nullptr, "de_DE.UTF-8");
  // Every row is tried on an entry with three forms, whatever nplurals says. In the first row n =
  // 1 gives 6, not below 2, so form 0 is used. In the wrapping row n - 2 becomes a huge unsigned
  // number, greater than 5, which picks index 2.
  struct row {
    const char *plural_forms;
    uint32_t n;
    const char *expected;
  } rows[] = {
      {"nplurals=2; plural=n+5;", 1, "one"},  // index at or above nplurals: the first form
      {"nplurals=4; plural=n;", 1, "two"},  // index inside nplurals
      {"nplurals=4; plural=n;", 3, "one"},  // beyond the forms present
      {"nplurals=3; plural=n/0;", 7, "one"},  // a zero divisor never traps
      {"nplurals=3; plural=n%(n-n);", 7, "one"},
      {"nplurals=3; plural=(n-2)>5 ? 2 : 1;", 1, "three"},  // n - 2 wraps for n = 1
      {"nplurals=3; plural=n=1;", 1, "one"},  // syntax error: the default rule
      {"nplurals=3; plural=n=1;", 2, "two"},
  };
  int k = 0;
  for (const row &r : rows) {
    SCOPED_TRACE(r.plural_forms);
    // The rule is read with the catalog, so each row needs its own file and domain.
    std::string domain = "plural" + std::to_string(k++);
    dir.add("de", domain,
            write_mo({{"", header("UTF-8", r.plural_forms)}, {forms({"s", "p"}), forms({"one", "two", "three"})}}));
    bind_utf8(domain, dir.path());
    EXPECT_STREQ(vernac_dngettext(domain.c_str(), "s", "p", r.n), r.expected);
  }
  // A singular lookup of a plural entry gives its first form.
  EXPECT_EQ(lookup("plural0", "s"), "one");
}
