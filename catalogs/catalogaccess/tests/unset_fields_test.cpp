// A message made by po_message_create whose msgid or msgstr was never set goes through every call that takes
// a message exactly as its twin whose unset strings are set to "": the same reports, the same file written,
// the same header found.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdarg>
#include <fstream>
#include <string>
#include <vector>

#include "catalogaccess.h"

namespace {

// One list for both handler sets, in order of arrival, so comparing two runs compares the order of
// their reports as well as their texts.
std::vector<std::string> reports;

void on_xerror(int severity, po_message_t, const char *, size_t, size_t, int, const char *text) {
  reports.push_back(std::to_string(severity) + ":" + text);
}
// Joins the two texts into one entry, so a pair of messages counts as a single report.
void on_xerror2(int severity, po_message_t, const char *, size_t, size_t, int, const char *text1, po_message_t,
                const char *, size_t, size_t, int, const char *text2) {
  reports.push_back(std::to_string(severity) + ":" + text1 + "|" + text2);
}
const struct po_xerror_handler kHandlers = {on_xerror, on_xerror2};

// The older interface passes a printf format and its arguments, so the text has to be built here.
// Anything beyond 511 characters is cut, equally for the twin and the unset message.
void on_error(int, int, const char *format, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, format);
  vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  reports.push_back(buf);
}
// Leaves a bare marker: the comparison sees that such a report came, and when, but not what it
// said.
void on_error_at_line(int, int, const char *, unsigned int, const char *, ...) { reports.push_back("at line"); }
// Both strings are owned by the handler, which must free them; the text is copied first. A null
// prefix or message counts as empty.
void on_multiline(char *prefix, char *message) {
  reports.push_back(std::string(prefix ? prefix : "") + (message ? message : ""));
  free(prefix);
  free(message);
}
const struct po_error_handler kOldHandlers = {on_error, on_error_at_line, on_multiline, on_multiline};

// The same tag gives the same path throughout the process. That works because the runs follow one
// another and each user unlinks its file before the next one writes it.
std::string temp_path(const char *tag) {
  return testing::TempDir() + "catalogaccess_unset_" + tag + "_" + std::to_string(getpid()) + ".po";
}

std::string slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A catalog read from a file is indexed by its keys; one made by po_file_create is not.
const char kCatalog[] =
    "msgid \"\"\n"
    "msgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n"
    "\"Plural-Forms: nplurals=2; plural=(n != 1);\\n\"\n"
    "\n"
    "#, c-format\n"
    "msgid \"%d file\"\n"
    "msgid_plural \"%d files\"\n"
    "msgstr[0] \"%d Datei\"\n"
    "msgstr[1] \"%d Dateien\"\n";

// A null msgctxt or msgid_plural is left unset in the twin as well; only msgid and msgstr differ
// between the two, and only where their flag is true.
struct Case {
  const char *name;
  bool msgid_unset, msgstr_unset;
  const char *msgctxt, *msgid_plural;
  bool c_format;
  bool read_file;  // inserted into kCatalog, else into a new catalog
};

const Case kCases[] = {
    {"nothing set", true, true, nullptr, nullptr, false, false},
    {"nothing set, read catalog", true, true, nullptr, nullptr, false, true},
    {"msgid only", false, true, nullptr, nullptr, false, false},
    {"msgid only, read catalog", false, true, nullptr, nullptr, true, true},
    {"msgstr only", true, false, nullptr, nullptr, true, false},
    {"msgstr only, read catalog", true, false, nullptr, nullptr, true, true},
    {"plural, no strings", true, true, nullptr, "%d files", true, false},
    {"plural, no strings, read catalog", true, true, nullptr, "%d files", true, true},
    {"plural with msgid", false, true, nullptr, "%d files", true, false},
    {"plural with msgid, read catalog", false, true, nullptr, "%d files", true, true},
    {"context, no strings", true, true, "menu", nullptr, false, false},
    {"context, no strings, read catalog", true, true, "menu", nullptr, true, true},
};

// The catalog with the case's message inserted first; `twin` sets the unset strings to "".
struct Catalog {
  po_file_t file = nullptr;
  po_message_iterator_t it = nullptr;
  po_message_t message = nullptr;
  Catalog(const Case &c, bool twin) {
    if (c.read_file) {
      const std::string in = temp_path("in");
      std::ofstream(in, std::ios::binary) << kCatalog;
      file = po_file_read_v3(in.c_str(), &kHandlers);
      // The catalog is in memory by now, so the file can go at once and its path is free for the
      // next run.
      unlink(in.c_str());
    } else {
      file = po_file_create();
    }
    // A fresh iterator stands before the first message, so in the catalog read from a file the new
    // message goes ahead of the header entry.
    it = po_message_iterator(file, nullptr);
    message = po_message_create();
    if (c.msgctxt != nullptr) po_message_set_msgctxt(message, c.msgctxt);
    if (c.msgid_plural != nullptr) po_message_set_msgid_plural(message, c.msgid_plural);
    // With the flag false both runs get "%d page". With it true the twin gets "" and the other
    // message keeps its null.
    if (!c.msgid_unset) po_message_set_msgid(message, "%d page");
    else if (twin) po_message_set_msgid(message, "");
    if (!c.msgstr_unset) po_message_set_msgstr(message, "%d Seite");
    else if (twin) po_message_set_msgstr(message, "");
    if (c.c_format) po_message_set_format(message, "c-format", 1);
    // Comes after the setters, so insertion meets the message with its final context and msgid,
    // the strings a search for its key depends on.
    po_message_insert(it, message);
  }
  // Releases the iterator before the file it walks; the message goes with the file. A copy of a
  // Catalog would free the same handles twice, so pass it by reference, as Call::run does.
  ~Catalog() {
    po_message_iterator_free(it);
    po_file_free(file);
  }
};

// The lambdas capture nothing, which lets them be plain function pointers; whatever a call needs
// must therefore come in through the Catalog. A call with no result of its own returns an empty
// string, leaving the reports to be compared.
struct Call {
  const char *name;
  // What the call gave beside the reports.
  std::string (*run)(Catalog &);
};

// The quotes keep a null pointer, shown as null, apart from a stored text "null" and from an empty
// one, shown as "".
std::string text_or_null(const char *text) { return text != nullptr ? "\"" + std::string(text) + "\"" : "null"; }

const Call kCalls[] = {
    {"po_file_check_all",
     [](Catalog &c) {
       po_file_check_all(c.file, &kHandlers);
       return std::string();
     }},
    {"po_message_check_all",
     [](Catalog &c) {
       po_message_check_all(c.message, c.it, &kHandlers);
       return std::string();
     }},
    {"po_message_check_format_v2",
     [](Catalog &c) {
       po_message_check_format_v2(c.message, &kHandlers);
       return std::string();
     }},
    {"po_message_check_format",
     [](Catalog &c) {
       po_message_check_format(c.message, &kOldHandlers);
       return std::string();
     }},
    {"po_file_domain_header",
     [](Catalog &c) {
       // The header is the caller's to free; when none is found the pointer is null, which free
       // accepts.
       char *header = const_cast<char *>(po_file_domain_header(c.file, nullptr));
       std::string result = text_or_null(header);
       free(header);
       return result;
     }},
    {"po_file_write_v2 and po_file_read_v3",
     [](Catalog &c) {
       const std::string out = temp_path("out");
       po_file_write_v2(c.file, out.c_str(), &kHandlers);
       // The text is taken before the file is removed and returned, so the two written files are
       // compared byte for byte. The reports from reading the file back and checking it are
       // compared too.
       std::string text = slurp(out);
       po_file_t again = po_file_read_v3(out.c_str(), &kHandlers);
       po_file_check_all(again, &kHandlers);
       po_file_free(again);
       unlink(out.c_str());
       return text;
     }},
    {"po_message_insert of a second such message, then po_next_message",
     [](Catalog &c) {
       // A second message with the same strings: the search for the key meets the first one.
       po_message_t second = po_message_create();
       // A null is not passed on: the second message keeps the field unset when the first has it
       // unset, and gets "" when the first is a twin.
       if (const char *ctxt = po_message_msgctxt(c.message)) po_message_set_msgctxt(second, ctxt);
       if (const char *id = po_message_msgid(c.message)) po_message_set_msgid(second, id);
       po_message_insert(c.it, second);
       po_message_check_all(second, c.it, &kHandlers);
       po_file_check_all(c.file, &kHandlers);
       // Counts with an iterator of its own, because c.it already has a position from the
       // insertions.
       po_message_iterator_t walk = po_message_iterator(c.file, nullptr);
       size_t count = 0;
       while (po_next_message(walk) != nullptr) ++count;
       po_message_iterator_free(walk);
       return std::to_string(count);
     }},
    {"po_message_set_msgstr_plural and po_message_msgstr_plural",
     [](Catalog &c) {
       // An unset msgstr has no forms yet: the first stays empty when the second is set.
       po_message_set_msgstr_plural(c.message, 1, "%d Seiten");
       // For an unset msgstr this gives "" "%d Seiten", and for one that was set "%d Seite" "%d
       // Seiten".
       std::string result = text_or_null(po_message_msgstr_plural(c.message, 0)) + " " +
                            text_or_null(po_message_msgstr_plural(c.message, 1));
       po_file_check_all(c.file, &kHandlers);
       return result;
     }},
};

TEST(UnsetFields, EveryCallReadsThemAsEmptyStrings) {
  size_t reported = 0;
  for (const Case &c : kCases)
    for (const Call &call : kCalls) {
      SCOPED_TRACE(std::string(c.name) + ": " + call.name);
      // Cleared before the catalog is built, as it is again for the second run, so reports from
      // reading kCatalog count on both sides.
      reports.clear();
      std::string twin_result;
      {
        // The twin lives in a block of its own so that it is destroyed before the other catalog is
        // built and its result and reports are the only things left of it.
        Catalog twin(c, true);
        twin_result = call.run(twin);
      }
      const std::vector<std::string> twin_reports = reports;
      reports.clear();
      Catalog unset(c, false);
      EXPECT_EQ(call.run(unset), twin_result);
      EXPECT_EQ(reports, twin_reports);
      // Twelve cases times eight calls would also agree if nothing were ever reported; the total
      // guards against such an empty success.
      reported += twin_reports.size();
    }
  EXPECT_GT(reported, 0u) << "the checks found something to report";
}

// The accessors still tell what is stored.
TEST(UnsetFields, AccessorsReturnWhatIsStored) {
  po_message_t m = po_message_create();
  EXPECT_EQ(po_message_msgid(m), nullptr);
  EXPECT_EQ(po_message_msgstr(m), nullptr);
  po_file_t file = po_file_create();
  po_message_iterator_t it = po_message_iterator(file, nullptr);
  po_message_insert(it, m);
  // The check must treat the null strings as empty without storing "" in the message, which the
  // two accessors confirm again afterwards.
  po_file_check_all(file, &kHandlers);
  EXPECT_EQ(po_message_msgid(m), nullptr);
  EXPECT_EQ(po_message_msgstr(m), nullptr);
  po_message_iterator_free(it);
  po_file_free(file);
}

}  // namespace
