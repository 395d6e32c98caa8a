// The encoding registry: identifiers and their names, detection from the first bytes, the alias table,
// the registered handlers and the handlers made on demand through libiconv.
#include <ctype.h>
#include <libiconv.h>
#include <stddef.h>
#include <string.h>

#include "base_internal.h"
#include "encoding_internal.h"
#include "quorle/memory.h"

// Maps encoding names and numeric identifiers to converter handlers, and guesses an encoding from
// a document's first bytes. A lookup by name first swaps in an alias, then compares the
// upper-cased name with the registered handlers, then asks libiconv, and last retries under the
// canonical name of the parsed identifier. Registered handlers and aliases live in process-wide
// tables that the cleanup functions free, whereas a handler opened through libiconv is in neither
// table and is released with xmlCharEncCloseFunc. Lookup and registration install the built-in
// handlers themselves when the table does not exist yet.
static_assert(sizeof(xmlCharEncodingHandler) == 40);
// Handlers are filled by position, as in {copy, input, output, nullptr, nullptr}, so the field
// order matters as much as the size: five eight-byte fields make the 40 bytes.
static_assert(offsetof(xmlCharEncodingHandler, toUtf8) == 8);
static_assert(offsetof(xmlCharEncodingHandler, fromUtf8) == 16);
static_assert(offsetof(xmlCharEncodingHandler, iconvToUtf8) == 24);
static_assert(offsetof(xmlCharEncodingHandler, iconvFromUtf8) == 32);

namespace quorle::enc {
namespace {

// The 8 built-in handlers count towards this limit, which leaves 42 places for handlers registered
// by callers.
constexpr int kMaxEncodingHandlers = 50;
constexpr int kInitialAliases = 20;
constexpr size_t kShortNameMax = 99;  // upper-cased names in lookups and aliases
constexpr size_t kLongNameMax = 499;  // upper-cased names in parsing and new handlers
// libiconv_open reports failure with this value, not with a null pointer; in a handler, a null
// descriptor means that libiconv is not used.
const iconv_t kNoIconv = reinterpret_cast<iconv_t>(-1);

// Both strings are heap copies owned by the table. The alias is stored upper-cased for comparison,
// the name exactly as the caller spelled it.
struct Alias {
  char *name;
  char *alias;
};

// Process-wide and unlocked: changed only at start-up and shut-down.
xmlCharEncodingHandlerPtr *handlers = nullptr;
// Number of used slots at the front of handlers; registration appends at this index and cleanup
// counts it back down to zero.
int nbCharEncodingHandler = 0;
xmlCharEncodingHandlerPtr xmlDefaultCharEncodingHandler = nullptr;
// Shortcuts into the handlers table, not extra owners: cleanup frees the handlers through the
// table and then resets these pointers.
xmlCharEncodingHandlerPtr xmlUTF16LEHandler = nullptr;
xmlCharEncodingHandlerPtr xmlUTF16BEHandler = nullptr;
Alias *xmlCharEncodingAliases = nullptr;
int xmlCharEncodingAliasesNb = 0;
// Allocated entries, as against the used ones counted by xmlCharEncodingAliasesNb; the table is
// enlarged when the two meet.
int xmlCharEncodingAliasesMax = 0;

// Upper-cases at most `max` bytes of name into buf (max + 1 bytes).
void upper(char *buf, const char *name, size_t max) {
  size_t i = 0;
  // The cast matters for bytes above 7F: toupper is undefined for negative values other than EOF,
  // and plain char may be signed.
  for (; i < max && name[i] != 0; i++) buf[i] = static_cast<char>(toupper(static_cast<unsigned char>(name[i])));
  // A name cut off at max bytes gets its terminator at index max, which is why the buffer needs
  // one byte more.
  buf[i] = 0;
}

struct NamedEncoding {
  const char *name;
  xmlCharEncoding value;
};

// Spellings must be upper case here, since xmlParseCharEncoding upper-cases its input before
// comparing. Several spellings may share one identifier.
constexpr NamedEncoding kParsedNames[] = {
    {"UTF-8", CHAR_ENC_UTF8},
    {"UTF8", CHAR_ENC_UTF8},
    {"UTF-16", CHAR_ENC_UTF16LE},
    {"UTF16", CHAR_ENC_UTF16LE},
    {"ISO-10646-UCS-2", CHAR_ENC_UCS2},
    {"UCS-2", CHAR_ENC_UCS2},
    {"UCS2", CHAR_ENC_UCS2},
    {"ISO-10646-UCS-4", CHAR_ENC_UCS4LE},
    {"UCS-4", CHAR_ENC_UCS4LE},
    {"UCS4", CHAR_ENC_UCS4LE},
    {"ISO-8859-1", CHAR_ENC_8859_1},
    {"ISO-LATIN-1", CHAR_ENC_8859_1},
    {"ISO LATIN 1", CHAR_ENC_8859_1},
    {"ISO-8859-2", CHAR_ENC_8859_2},
    {"ISO-LATIN-2", CHAR_ENC_8859_2},
    {"ISO LATIN 2", CHAR_ENC_8859_2},
    {"ISO-8859-3", CHAR_ENC_8859_3},
    {"ISO-8859-4", CHAR_ENC_8859_4},
    {"ISO-8859-5", CHAR_ENC_8859_5},
    {"ISO-8859-6", CHAR_ENC_8859_6},
    {"ISO-8859-7", CHAR_ENC_8859_7},
    {"ISO-8859-8", CHAR_ENC_8859_8},
    {"ISO-8859-9", CHAR_ENC_8859_9},
    {"ISO-2022-JP", CHAR_ENC_2022_JP},
    {"SHIFT_JIS", CHAR_ENC_SHIFT_JIS},
    {"EUC-JP", CHAR_ENC_EUC_JP},
};

// One name per identifier for the reverse direction. Different identifiers can share a name, so a
// round trip may lose the byte order: UTF-16BE gives "UTF-16", which parses as UTF-16LE.
constexpr NamedEncoding kCanonicalNames[] = {
    {"UTF-8", CHAR_ENC_UTF8},
    {"UTF-16", CHAR_ENC_UTF16LE},
    {"UTF-16", CHAR_ENC_UTF16BE},
    {"ISO-10646-UCS-4", CHAR_ENC_UCS4LE},
    {"ISO-10646-UCS-4", CHAR_ENC_UCS4BE},
    {"EBCDIC", CHAR_ENC_EBCDIC},
    {"ISO-10646-UCS-4", CHAR_ENC_UCS4_2143},
    {"ISO-10646-UCS-4", CHAR_ENC_UCS4_3412},
    {"ISO-10646-UCS-2", CHAR_ENC_UCS2},
    {"ISO-8859-1", CHAR_ENC_8859_1},
    {"ISO-8859-2", CHAR_ENC_8859_2},
    {"ISO-8859-3", CHAR_ENC_8859_3},
    {"ISO-8859-4", CHAR_ENC_8859_4},
    {"ISO-8859-5", CHAR_ENC_8859_5},
    {"ISO-8859-6", CHAR_ENC_8859_6},
    {"ISO-8859-7", CHAR_ENC_8859_7},
    {"ISO-8859-8", CHAR_ENC_8859_8},
    {"ISO-8859-9", CHAR_ENC_8859_9},
    {"ISO-2022-JP", CHAR_ENC_2022_JP},
    {"Shift-JIS", CHAR_ENC_SHIFT_JIS},
    {"EUC-JP", CHAR_ENC_EUC_JP},
};

// Names tried in order for the identifiers whose handler is found by name.
struct HandlerNames {
  xmlCharEncoding value;
  // Unused places are null and must come last, because the search stops at the first null.
  const char *names[3];
};

constexpr HandlerNames kHandlerNames[] = {
    {CHAR_ENC_UCS4LE, {"ISO-10646-UCS-4", "UCS-4", "UCS4"}},
    {CHAR_ENC_UCS4BE, {"ISO-10646-UCS-4", "UCS-4", "UCS4"}},
    {CHAR_ENC_EBCDIC, {"EBCDIC", "ebcdic", nullptr}},
    {CHAR_ENC_UCS2, {"ISO-10646-UCS-2", "UCS-2", "UCS2"}},
    {CHAR_ENC_8859_1, {"ISO-8859-1", nullptr, nullptr}},
    {CHAR_ENC_8859_2, {"ISO-8859-2", nullptr, nullptr}},
    {CHAR_ENC_8859_3, {"ISO-8859-3", nullptr, nullptr}},
    {CHAR_ENC_8859_4, {"ISO-8859-4", nullptr, nullptr}},
    {CHAR_ENC_8859_5, {"ISO-8859-5", nullptr, nullptr}},
    {CHAR_ENC_8859_6, {"ISO-8859-6", nullptr, nullptr}},
    {CHAR_ENC_8859_7, {"ISO-8859-7", nullptr, nullptr}},
    {CHAR_ENC_8859_8, {"ISO-8859-8", nullptr, nullptr}},
    {CHAR_ENC_8859_9, {"ISO-8859-9", nullptr, nullptr}},
    {CHAR_ENC_2022_JP, {"ISO-2022-JP", nullptr, nullptr}},
    {CHAR_ENC_SHIFT_JIS, {"SHIFT-JIS", "SHIFT_JIS", "Shift_JIS"}},
    {CHAR_ENC_EUC_JP, {"EUC-JP", nullptr, nullptr}},
};

// Rows shorter than four bytes leave the rest of the array zero; length keeps those zeros out of
// the comparison.
struct Detection {
  int length;
  unsigned char bytes[4];
  xmlCharEncoding value;
};

// No row is a prefix of another, so at most one can match and the order does not affect the
// result. A new row that breaks this must stand before the shorter one.
constexpr Detection kDetections[] = {
    {4, {0x00, 0x00, 0x00, 0x3C}, CHAR_ENC_UCS4BE},
    {4, {0x3C, 0x00, 0x00, 0x00}, CHAR_ENC_UCS4LE},
    {4, {0x00, 0x00, 0x3C, 0x00}, CHAR_ENC_UCS4_2143},
    {4, {0x00, 0x3C, 0x00, 0x00}, CHAR_ENC_UCS4_3412},
    {4, {0x4C, 0x6F, 0xA7, 0x94}, CHAR_ENC_EBCDIC},
    {4, {0x3C, 0x3F, 0x78, 0x6D}, CHAR_ENC_UTF8},
    {4, {0x3C, 0x00, 0x3F, 0x00}, CHAR_ENC_UTF16LE},
    {4, {0x00, 0x3C, 0x00, 0x3F}, CHAR_ENC_UTF16BE},
    {3, {0xEF, 0xBB, 0xBF}, CHAR_ENC_UTF8},
    {2, {0xFE, 0xFF}, CHAR_ENC_UTF16BE},
    {2, {0xFF, 0xFE}, CHAR_ENC_UTF16LE},
};

// A null converter means that the direction is not offered, as with HTML, which can be written but
// not read.
struct BuiltIn {
  const char *name;
  xmlCharEncodingInputFunc input;
  xmlCharEncodingOutputFunc output;
};

// "UTF-16" and "UTF-16LE" share the decoder and differ in the encoder; xmlInitCharEncodingHandlers
// relies on that difference to tell them apart.
const BuiltIn kBuiltIns[] = {
    {"UTF-8", utf8_to_utf8, utf8_to_utf8},          {"UTF-16LE", utf16le_to_utf8, utf8_to_utf16le},
    {"UTF-16BE", utf16be_to_utf8, utf8_to_utf16be}, {"UTF-16", utf16le_to_utf8, utf8_to_utf16},
    {"ISO-8859-1", isolat1ToUTF8, UTF8Toisolat1},   {"ASCII", ascii_to_utf8, utf8_to_ascii},
    {"US-ASCII", ascii_to_utf8, utf8_to_ascii},     {"HTML", nullptr, UTF8ToHtml},
};

xmlCharEncodingHandlerPtr open_iconv_handler(const char *name, const char *upper_name) {
  // The target encoding is the first argument, so this descriptor decodes into UTF-8 and the one
  // below encodes from it. Each is tried with the caller's spelling first and the upper-cased one
  // second.
  iconv_t to = libiconv_open("UTF-8", name);
  if (to == kNoIconv) to = libiconv_open("UTF-8", upper_name);
  iconv_t from = libiconv_open(name, "UTF-8");
  if (from == kNoIconv) from = libiconv_open(upper_name, "UTF-8");
  // A handler is built only when both directions opened.
  if (to != kNoIconv && from != kNoIconv) {
    auto *handler = static_cast<xmlCharEncodingHandlerPtr>(xmlMalloc(sizeof(xmlCharEncodingHandler)));
    char *copy = handler != nullptr ? xmlMemStrdup(name) : nullptr;
    // A failed handler allocation also leaves copy null, so this one test covers both failures,
    // and both descriptors are closed before returning.
    if (copy == nullptr) {
      if (handler != nullptr) xmlFree(handler);
      libiconv_close(to);
      libiconv_close(from);
      err_memory("xmlFindCharEncodingHandler : out of memory !\n");
      return nullptr;
    }
    *handler = {copy, nullptr, nullptr, to, from};
    return handler;
  }
  // Exactly one direction opened: close it and report. When neither opened, the encoding is simply
  // unknown and nullptr is returned without a report, so the caller can try another name.
  if (to != kNoIconv || from != kNoIconv) {
    libiconv_close(to != kNoIconv ? to : from);
    err(kErrInternal, "iconv : problems with filters for '%s'\n", name);
  }
  return nullptr;
}

}  // namespace

void err(int code, const char *msg, const char *extra) {
  __xmlRaiseError(nullptr, nullptr, nullptr, nullptr, nullptr, XML_FROM_I18N, code, XML_ERR_FATAL, nullptr, 0, extra,
                  nullptr, nullptr, 0, 0, msg, extra);
}

void err_memory(const char *extra) { quorle::err_memory(XML_FROM_I18N, extra); }

}  // namespace quorle::enc

using namespace quorle::enc;

extern "C" {

QUORLE_EXPORT xmlCharEncoding xmlDetectCharEncoding(const unsigned char *in, int len) {
  if (in == nullptr) return CHAR_ENC_NONE;
  // The length test comes before memcmp and keeps the comparison inside the input: two bytes FE FF
  // can match the two-byte row, while three bytes 3C 3F 78 match nothing.
  for (const Detection &d : kDetections)
    if (len >= d.length && memcmp(in, d.bytes, static_cast<size_t>(d.length)) == 0) return d.value;
  return CHAR_ENC_NONE;
}

QUORLE_EXPORT xmlCharEncoding xmlParseCharEncoding(const char *name) {
  if (name == nullptr) return CHAR_ENC_NONE;
  // Aliases are resolved one level deep; the result is not looked up as an alias again.
  const char *alias = xmlGetEncodingAlias(name);
  if (alias != nullptr) name = alias;
  char buf[kLongNameMax + 1];
  upper(buf, name, kLongNameMax);
  // An empty name counts as no encoding given, which is distinct from CHAR_ENC_ERROR for a name
  // that is not in the table.
  if (buf[0] == 0) return CHAR_ENC_NONE;
  for (const NamedEncoding &n : kParsedNames)
    if (strcmp(buf, n.name) == 0) return n.value;
  return CHAR_ENC_ERROR;
}

QUORLE_EXPORT const char *xmlGetCharEncodingName(xmlCharEncoding enc) {
  for (const NamedEncoding &n : kCanonicalNames)
    if (n.value == enc) return n.name;
  return nullptr;
}

QUORLE_EXPORT int xmlAddEncodingAlias(const char *name, const char *alias) {
  if (name == nullptr || alias == nullptr) return -1;
  char upper_alias[kShortNameMax + 1];
  upper(upper_alias, alias, kShortNameMax);
  for (int i = 0; i < xmlCharEncodingAliasesNb; i++) {
    if (strcmp(xmlCharEncodingAliases[i].alias, upper_alias) == 0) {
      // The new copy is made before the old name is freed. On failure the entry stays intact, and
      // name may even point at the string being replaced.
      char *copy = xmlMemStrdup(name);
      if (copy == nullptr) return -1;
      xmlFree(xmlCharEncodingAliases[i].name);
      xmlCharEncodingAliases[i].name = copy;
      return 0;
    }
  }
  if (xmlCharEncodingAliasesNb >= xmlCharEncodingAliasesMax) {
    // Capacity starts at 20 and doubles, so the 21st alias grows the table to 40.
    int wanted = xmlCharEncodingAliasesMax == 0 ? kInitialAliases : xmlCharEncodingAliasesMax * 2;
    auto *grown = static_cast<Alias *>(xmlRealloc(xmlCharEncodingAliases, sizeof(Alias) * static_cast<size_t>(wanted)));
    // The old table is still valid and still referenced when growing fails, so the existing
    // aliases survive.
    if (grown == nullptr) return -1;
    xmlCharEncodingAliases = grown;
    xmlCharEncodingAliasesMax = wanted;
  }
  char *name_copy = xmlMemStrdup(name);
  char *alias_copy = xmlMemStrdup(upper_alias);
  // Either copy can fail alone. The one that succeeded is freed, and the count has not moved yet,
  // so no half-filled entry becomes visible.
  if (name_copy == nullptr || alias_copy == nullptr) {
    if (name_copy != nullptr) xmlFree(name_copy);
    if (alias_copy != nullptr) xmlFree(alias_copy);
    return -1;
  }
  xmlCharEncodingAliases[xmlCharEncodingAliasesNb++] = {name_copy, alias_copy};
  return 0;
}

// The returned string belongs to the alias table. Replacing or deleting that alias, or cleaning up
// the table, frees it, so callers must not free it or keep it beyond that.
QUORLE_EXPORT const char *xmlGetEncodingAlias(const char *alias) {
  if (alias == nullptr || xmlCharEncodingAliases == nullptr) return nullptr;
  char upper_alias[kShortNameMax + 1];
  upper(upper_alias, alias, kShortNameMax);
  for (int i = 0; i < xmlCharEncodingAliasesNb; i++)
    if (strcmp(xmlCharEncodingAliases[i].alias, upper_alias) == 0) return xmlCharEncodingAliases[i].name;
  return nullptr;
}

QUORLE_EXPORT int xmlDelEncodingAlias(const char *alias) {
  if (alias == nullptr || xmlCharEncodingAliases == nullptr) return -1;
  for (int i = 0; i < xmlCharEncodingAliasesNb; i++) {
    // The argument is compared as given with the stored upper-case form, so "LATIN1" finds an
    // entry that "latin1" does not.
    if (strcmp(xmlCharEncodingAliases[i].alias, alias) == 0) {
      xmlFree(xmlCharEncodingAliases[i].name);
      xmlFree(xmlCharEncodingAliases[i].alias);
      xmlCharEncodingAliasesNb--;
      // With the count already lowered, Nb - i is the number of entries behind the gap: removing
      // index 1 of 5 moves 4 - 1 = 3 entries.
      memmove(&xmlCharEncodingAliases[i], &xmlCharEncodingAliases[i + 1],
              sizeof(Alias) * static_cast<size_t>(xmlCharEncodingAliasesNb - i));
      return 0;
    }
  }
  return -1;
}

QUORLE_EXPORT void xmlCleanupEncodingAliases(void) {
  if (xmlCharEncodingAliases == nullptr) return;
  for (int i = 0; i < xmlCharEncodingAliasesNb; i++) {
    xmlFree(xmlCharEncodingAliases[i].name);
    xmlFree(xmlCharEncodingAliases[i].alias);
  }
  xmlFree(xmlCharEncodingAliases);
  // Pointer, count and capacity are reset together, so a later xmlAddEncodingAlias starts again
  // with a fresh table of 20.
  xmlCharEncodingAliases = nullptr;
  xmlCharEncodingAliasesNb = 0;
  xmlCharEncodingAliasesMax = 0;
}

QUORLE_EXPORT void xmlInitCharEncodingHandlers(void) {
  // A non-null table marks the registry as initialised, so repeated calls change nothing. It is
  // set before the loop below, which keeps the registration inside xmlNewCharEncodingHandler from
  // starting the initialisation again.
  if (handlers != nullptr) return;
  handlers = static_cast<xmlCharEncodingHandlerPtr *>(
      xmlMalloc(sizeof(xmlCharEncodingHandlerPtr) * kMaxEncodingHandlers));
  if (handlers == nullptr) {
    err_memory("xmlInitCharEncodingHandlers : out of memory !\n");
    return;
  }
  for (const BuiltIn &b : kBuiltIns) {
    xmlCharEncodingHandlerPtr h = xmlNewCharEncodingHandler(b.name, b.input, b.output);
    // Testing the decoder alone would also match "UTF-16", which comes later in the list and would
    // replace the UTF-16LE handler.
    if (b.input == utf16le_to_utf8 && b.output == utf8_to_utf16le) xmlUTF16LEHandler = h;
    if (b.input == utf16be_to_utf8) xmlUTF16BEHandler = h;
  }
}

QUORLE_EXPORT void xmlCleanupCharEncodingHandlers(void) {
  // Aliases can exist without any handler table, so they are released before the early return.
  xmlCleanupEncodingAliases();
  if (handlers == nullptr) return;
  while (nbCharEncodingHandler > 0) {
    // Handlers registered by callers are freed here along with the built-in ones, so pointers to
    // them are dead after this call.
    xmlCharEncodingHandlerPtr h = handlers[--nbCharEncodingHandler];
    if (h == nullptr) continue;
    if (h->name != nullptr) xmlFree(h->name);
    xmlFree(h);
  }
  xmlFree(handlers);
  handlers = nullptr;
  // These would otherwise point at freed handlers until the next initialisation.
  xmlDefaultCharEncodingHandler = nullptr;
  xmlUTF16LEHandler = nullptr;
  xmlUTF16BEHandler = nullptr;
}

QUORLE_EXPORT void xmlRegisterCharEncodingHandler(xmlCharEncodingHandlerPtr handler) {
  // Initialising first puts the built-in handlers in the leading slots, ahead of the caller's
  // handler.
  if (handlers == nullptr) xmlInitCharEncodingHandlers();
  // The table is still null here if its allocation failed, and that case is reported under the
  // same error as a null handler.
  if (handler == nullptr || handlers == nullptr) {
    err(kErrNoHandler, "xmlRegisterCharEncodingHandler: NULL handler !\n", nullptr);
    return;
  }
  if (nbCharEncodingHandler >= kMaxEncodingHandlers) {
    err(kErrExcessHandler, "xmlRegisterCharEncodingHandler: Too many handler registered, see %s\n",
        "MAX_ENCODING_HANDLERS");
    return;
  }
  // The table takes over the handler from here. Names are not checked for duplicates; a lookup
  // returns the earliest match.
  handlers[nbCharEncodingHandler++] = handler;
}

QUORLE_EXPORT xmlCharEncodingHandlerPtr xmlNewCharEncodingHandler(const char *name, xmlCharEncodingInputFunc input,
                                                                  xmlCharEncodingOutputFunc output) {
  // A null name passes through the alias lookup as null and is caught by the check below.
  const char *alias = xmlGetEncodingAlias(name);
  if (alias != nullptr) name = alias;
  if (name == nullptr) {
    err(kErrNoName, "xmlNewCharEncodingHandler : no name !\n", nullptr);
    return nullptr;
  }
  char buf[kLongNameMax + 1];
  // Stored names have to be upper case, because xmlFindCharEncodingHandler compares them with an
  // upper-cased name.
  upper(buf, name, kLongNameMax);
  char *copy = xmlMemStrdup(buf);
  auto *handler = copy != nullptr ? static_cast<xmlCharEncodingHandlerPtr>(xmlMalloc(sizeof(xmlCharEncodingHandler)))
                                  : nullptr;
  if (handler == nullptr) {
    if (copy != nullptr) xmlFree(copy);
    err_memory("xmlNewCharEncodingHandler : out of memory !\n");
    return nullptr;
  }
  *handler = {copy, input, output, nullptr, nullptr};
  // Registration may be refused when the table is full. The handler is returned all the same, and
  // then it is the caller's to free.
  xmlRegisterCharEncodingHandler(handler);
  return handler;
}

QUORLE_EXPORT xmlCharEncodingHandlerPtr xmlGetCharEncodingHandler(xmlCharEncoding enc) {
  if (handlers == nullptr) xmlInitCharEncodingHandlers();
  // Both byte orders have the canonical name "UTF-16", so a search by name could not tell them
  // apart; the saved pointers can.
  if (enc == CHAR_ENC_UTF16LE) return xmlUTF16LEHandler;
  if (enc == CHAR_ENC_UTF16BE) return xmlUTF16BEHandler;
  for (const HandlerNames &h : kHandlerNames) {
    if (h.value != enc) continue;
    for (const char *name : h.names) {
      if (name == nullptr) break;
      xmlCharEncodingHandlerPtr found = xmlFindCharEncodingHandler(name);
      if (found != nullptr) return found;
    }
    // The identifier has a row but none of its names led to a handler. Identifiers without a row,
    // such as CHAR_ENC_UTF8, end at the last return.
    return nullptr;
  }
  return nullptr;
}

// A result from the table stays owned by the registry. One made through libiconv is new on each
// call and has to be closed by the caller.
QUORLE_EXPORT xmlCharEncodingHandlerPtr xmlFindCharEncodingHandler(const char *name) {
  if (handlers == nullptr) xmlInitCharEncodingHandlers();
  if (name == nullptr || name[0] == 0) return xmlDefaultCharEncodingHandler;
  const char *alias = xmlGetEncodingAlias(name);
  const char *resolved = alias != nullptr ? alias : name;
  char upper_name[kShortNameMax + 1];
  upper(upper_name, resolved, kShortNameMax);
  // The null test covers a failed initialisation. Since the table is searched before libiconv, a
  // built-in converter wins over a libiconv one of the same name.
  for (int i = 0; handlers != nullptr && i < nbCharEncodingHandler; i++)
    if (strcmp(upper_name, handlers[i]->name) == 0) return handlers[i];
  xmlCharEncodingHandlerPtr made = open_iconv_handler(resolved, upper_name);
  if (made != nullptr) return made;
  xmlCharEncoding parsed = xmlParseCharEncoding(name);
  if (parsed != CHAR_ENC_ERROR) {
    const char *canonical = xmlGetCharEncodingName(parsed);
    // Retrying makes sense only under a different name, and the comparison stops a repeat with the
    // same one. "iso latin 1", for instance, parses to CHAR_ENC_8859_1 and is retried as
    // "ISO-8859-1", which is built in.
    if (canonical != nullptr && strcmp(resolved, canonical) != 0) return xmlFindCharEncodingHandler(canonical);
  }
  return nullptr;
}

QUORLE_EXPORT int xmlCharEncCloseFunc(xmlCharEncodingHandler *handler) {
  if (handler == nullptr || handler->name == nullptr) return -1;
  // Handlers without libiconv descriptors, such as the built-in ones, are left untouched, so
  // callers can close whatever a lookup returned.
  if (handler->iconvToUtf8 == nullptr && handler->iconvFromUtf8 == nullptr) return 0;
  int ret = 0;
  xmlFree(handler->name);
  handler->name = nullptr;
  // Both descriptors are closed even if the first close fails; either failure turns the result
  // into -1, and the handler is freed regardless.
  if (handler->iconvFromUtf8 != nullptr && libiconv_close(handler->iconvFromUtf8) != 0) ret = -1;
  if (handler->iconvToUtf8 != nullptr && libiconv_close(handler->iconvToUtf8) != 0) ret = -1;
  handler->iconvFromUtf8 = nullptr;
  handler->iconvToUtf8 = nullptr;
  xmlFree(handler);
  return ret;
}

}  // extern "C"
