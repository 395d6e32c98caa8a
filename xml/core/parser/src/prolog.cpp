// The small constructs: XML and text declarations with their version, encoding and standalone parts,
// comments, processing instructions (with the document catalog instruction), CDATA sections and Misc.
#include <string.h>

#include "parser_internal.h"

using namespace quorle::parser;

namespace {

// advance increments before it compares, so 50 characters pass without a refill and the 51st
// triggers one and restarts the count at 0.
constexpr int REFILL_EVERY = 50;
// Target names that begin with xml and that xmlParsePITarget accepts without the reserved prefix
// warning.
constexpr const char *W3C_PIS[] = {"xml-stylesheet"};

// Only covers the handler as a whole; callers must still test the single callback for null before
// calling it.
bool sax_on(const xmlParserCtxt *ctxt) { return ctxt->saxHandler != nullptr && ctxt->disableSax == 0; }

// Moves past a malformed declaration up to its '>'.
void skip_to_gt(xmlParserCtxt *ctxt) {
  while (cur(ctxt) != 0 && cur(ctxt) != '>') ctxt->input->cur++;
  xmlNextChar(ctxt);
}

// Moves past the character c of l bytes and reads the next into c and l, refilling the input every
// REFILL_EVERY characters; false when the parse was stopped meanwhile.
bool advance(xmlParserCtxt *ctxt, int &c, int &l, int &count) {
  if (++count > REFILL_EVERY) {
    grow(ctxt);
    count = 0;
  }
  // l must still hold the width of the character being left here, because the next line overwrites
  // it with the width of the new one.
  next_char_len(ctxt, c, l);
  c = xmlCurrentChar(ctxt, &l);
  // On false the callers return at once without putting back the state they saved, so
  // XML_PARSER_END stays in force.
  return ctxt->state != XML_PARSER_END;
}

// Where a blank must follow a part of the declaration: true (and past it) when "?>" ends the declaration
// there instead; otherwise the missing blank is reported and reading goes on.
bool ends_instead_of_blank(xmlParserCtxt *ctxt) {
  if (cmp(ctxt, "?>")) {
    skip(ctxt, 2);
    return true;
  }
  // The cursor does not move, so in version="1.0"encoding="..." the missing blank is reported and
  // the encoding part is still read.
  fatal_msg(ctxt, XML_ERR_SPACE_REQUIRED, "Blank needed here\n");
  return false;
}

// Every branch moves on from the declaration: "?>" is taken silently, a bare '>' is reported and
// taken, and anything else is reported and skipped. With a stray foo?> at the cursor, the error is
// raised and reading resumes after the '>'.
void end_of_decl(xmlParserCtxt *ctxt) {
  if (cmp(ctxt, "?>")) {
    skip(ctxt, 2);
  } else if (cur(ctxt) == '>') {
    fatal_err(ctxt, XML_ERR_XMLDECL_NOT_FINISHED, nullptr);
    xmlNextChar(ctxt);
  } else {
    fatal_err(ctxt, XML_ERR_XMLDECL_NOT_FINISHED, nullptr);
    skip_to_gt(ctxt);
  }
}

// Reads `= "..."` after a keyword; returns the quote or 0 after reporting.
int open_quote(xmlParserCtxt *ctxt) {
  xmlSkipBlankChars(ctxt);
  if (cur(ctxt) != '=') {
    fatal_err(ctxt, XML_ERR_EQUAL_REQUIRED, nullptr);
    return 0;
  }
  xmlNextChar(ctxt);
  xmlSkipBlankChars(ctxt);
  // The opening quote is kept because the value must close with the same one; the caller hands it
  // to close_quote. 0 can signal failure since it is neither quote character.
  int q = cur(ctxt);
  if (q != '"' && q != '\'') {
    fatal_err(ctxt, XML_ERR_STRING_NOT_STARTED, nullptr);
    return 0;
  }
  xmlNextChar(ctxt);
  return q;
}

// A mismatch is reported but the cursor stays put. For version="x" the number reader stops at x,
// so this reports an unclosed string there; callers still use whatever value they did read.
void close_quote(xmlParserCtxt *ctxt, int q) {
  if (cur(ctxt) == q) xmlNextChar(ctxt);
  else fatal_err(ctxt, XML_ERR_STRING_NOT_CLOSED, nullptr);
}

// Works on the already collected text of the instruction, not on the parser input, so it moves a
// plain pointer up to the terminating 0. The accepted form is the word catalog, '=', and a quoted
// URL, with blanks allowed around each part and nothing else after the closing quote.
void parse_catalog_pi(xmlParserCtxt *ctxt, const xmlChar *catalog) {
  const xmlChar *p = catalog;
  while (is_blank(*p)) p++;
  if (xmlStrncmp(p, BAD_CAST "catalog", 7) != 0) goto error;
  p += 7;
  while (is_blank(*p)) p++;
  if (*p != '=') return;
  p++;
  while (is_blank(*p)) p++;
  {
    // The enclosing block keeps these variables out of the scope of the error label, as C++
    // forbids a goto that enters the scope of an initialised variable.
    xmlChar q = *p;
    if (q != '"' && q != '\'') goto error;
    p++;
    const xmlChar *start = p;
    while (*p != 0 && *p != q) p++;
    // The scan stops at the quote or at the terminating 0; the latter means the URL was never
    // closed. For catalog="a.xml" the difference p - start is 5.
    if (*p != q) goto error;
    xmlChar *url = xmlStrndup(start, static_cast<int>(p - start));
    if (url == nullptr) {
      xmlErrMemory(ctxt, nullptr);
      return;
    }
    p++;
    while (is_blank(*p)) p++;
    if (*p != 0) {
      // The error label only warns and knows nothing of url, so the copy has to be freed before
      // the jump.
      xmlFree(url);
      goto error;
    }
    // Without the network a document's catalog is never fetched from it.
    bool remote = xmlStrncasecmp(url, BAD_CAST "http://", 7) == 0 || xmlStrncasecmp(url, BAD_CAST "ftp://", 6) == 0;
    if (!remote || !(ctxt->options & XML_PARSE_NO_NETWORK)) ctxt->catalogs = xmlCatalogAddLocal(ctxt->catalogs, url);
    xmlFree(url);
    return;
  }
error:
  warning(ctxt, XML_WAR_CATALOG_PI, "Catalog PI syntax error: %s\n", catalog, nullptr);
}

}  // namespace

extern "C" {

// Reads one digit, a dot and then any number of digits, and returns a string the caller must free,
// or null. No syntax error is raised here; the callers decide what a missing version means.
xmlChar *xmlParseVersionNum(xmlParserCtxtPtr ctxt) {
  if (!is_ascii_digit(cur(ctxt)) || nxt(ctxt, 1) != '.') return nullptr;
  TextBuf buf;
  // The dot is accepted only as the second character, when one is already stored. "1.10" is read
  // whole, while "1.0.1" stops after "1.0" and leaves the second dot for close_quote to report.
  while (is_ascii_digit(cur(ctxt)) || (buf.len == 1 && cur(ctxt) == '.')) {
    if (!buf.add_char(cur(ctxt))) {
      xmlErrMemory(ctxt, nullptr);
      return nullptr;
    }
    xmlNextChar(ctxt);
  }
  if (buf.len < 2) return nullptr;
  return buf.release();
}

// Null covers an absent keyword, a bad quote and a bad number alike. xmlParseXMLDecl reports it as
// a missing version, whereas xmlParseTextDecl falls back to "1.0", because the version is optional
// there.
xmlChar *xmlParseVersionInfo(xmlParserCtxtPtr ctxt) {
  if (!cmp(ctxt, "version")) return nullptr;
  skip(ctxt, 7);
  int q = open_quote(ctxt);
  if (q == 0) return nullptr;
  xmlChar *version = xmlParseVersionNum(ctxt);
  close_quote(ctxt, q);
  return version;
}

// The first character must be a letter; digits, '.', '_' and '-' may only follow. "ISO-8859-1"
// passes, "8859-1" is reported and gives null. The caller owns the result.
xmlChar *xmlParseEncName(xmlParserCtxtPtr ctxt) {
  if (!is_ascii_letter(cur(ctxt))) {
    fatal_err(ctxt, XML_ERR_ENCODING_NAME, nullptr);
    return nullptr;
  }
  TextBuf buf;
  for (;;) {
    int c = cur(ctxt);
    if (!(is_ascii_letter(c) || is_ascii_digit(c) || c == '.' || c == '_' || c == '-')) break;
    if (!buf.add_char(c)) {
      xmlErrMemory(ctxt, nullptr);
      return nullptr;
    }
    xmlNextChar(ctxt);
  }
  return buf.release();
}

// The returned name is borrowed: it is stored in either the context or the current input, which
// owns it from then on, so callers must not free it. Null means no usable declaration or an
// unsupported encoding.
const xmlChar *xmlParseEncodingDecl(xmlParserCtxtPtr ctxt) {
  xmlSkipBlankChars(ctxt);
  if (!cmp(ctxt, "encoding")) return nullptr;
  skip(ctxt, 8);
  int q = open_quote(ctxt);
  if (q == 0) return nullptr;
  xmlChar *name = xmlParseEncName(ctxt);
  close_quote(ctxt, q);
  if (name == nullptr) return nullptr;
  const char *n = reinterpret_cast<const char *>(name);
  // An encoding named by the caller holds over the document's declaration; an external entity's
  // declaration is its own and leaves the document's encoding alone.
  bool document = reading_document_entity(ctxt);
  bool caller_fixed = document && ctxt->encoding != nullptr;
  bool utf16 = xmlStrcasecmp(name, BAD_CAST "UTF-16") == 0 || xmlStrcasecmp(name, BAD_CAST "UTF16") == 0;
  bool utf8 = xmlStrcasecmp(name, BAD_CAST "UTF-8") == 0 || xmlStrcasecmp(name, BAD_CAST "UTF8") == 0;
  // With no decoder on the input, its bytes are being read unconverted, which contradicts a UTF-16
  // label. The check is left out when the caller chose the encoding, since the label is then not
  // acted upon.
  if (utf16 && !caller_fixed && (ctxt->input->buf == nullptr || ctxt->input->buf->decoder == nullptr))
    fatal_msg(ctxt, XML_ERR_INVALID_ENCODING, "Document labelled UTF-16 but has UTF-8 content\n");
  if (document && !caller_fixed && (utf16 || utf8)) {
    // Nothing needs freeing first: in the document entity with no encoding fixed by the caller,
    // this field is null. No switch of decoder is made on this path.
    ctxt->encoding = name;
    return name;
  }
  xmlFree(const_cast<xmlChar *>(ctxt->input->encoding));
  ctxt->input->encoding = name;
  // The name is recorded on the input but the decoder stays as it is. If the caller fixed an
  // encoding and the document says ISO-8859-1, the caller's choice therefore goes on being used.
  if (caller_fixed || utf16 || utf8) return name;
  xmlCharEncodingHandlerPtr handler = xmlFindCharEncodingHandler(n);
  if (handler == nullptr) {
    // The name remains stored on the input despite the null result. Both declaration readers
    // recognise this case by the error code, not by the return value.
    fatal_msg_str(ctxt, XML_ERR_UNSUPPORTED_ENCODING, "Unsupported encoding %s\n", name);
    return nullptr;
  }
  xmlSwitchToEncoding(ctxt, handler);
  return name;
}

// Returns 1 for yes, 0 for no, and -2 when the part is absent or its value could not be read. Only
// the malformed cases are reported.
int xmlParseSDDecl(xmlParserCtxtPtr ctxt) {
  xmlSkipBlankChars(ctxt);
  if (!cmp(ctxt, "standalone")) return -2;
  skip(ctxt, 10);
  int q = open_quote(ctxt);
  if (q == 0) return -2;
  int standalone = -2;
  if (cmp(ctxt, "no")) {
    skip(ctxt, 2);
    standalone = 0;
  } else if (cmp(ctxt, "yes")) {
    skip(ctxt, 3);
    standalone = 1;
  } else {
    fatal_err(ctxt, XML_ERR_STANDALONE_VALUE, nullptr);
  }
  close_quote(ctxt, q);
  return standalone;
}

// The caller must already have matched "<?xml", because those 5 bytes are skipped unchecked.
// Results go to the context's version and to the input's standalone field, which the push driver
// copies to the context afterwards.
void xmlParseXMLDecl(xmlParserCtxtPtr ctxt) {
  // Set beforehand because the early returns below leave before the standalone part is read.
  ctxt->input->standalone = -2;
  skip(ctxt, 5);
  if (!is_blank(cur(ctxt))) fatal_msg(ctxt, XML_ERR_SPACE_REQUIRED, "Blank needed after '<?xml'\n");
  xmlSkipBlankChars(ctxt);
  xmlChar *version = xmlParseVersionInfo(ctxt);
  if (version == nullptr) {
    fatal_err(ctxt, XML_ERR_VERSION_MISSING, nullptr);
  } else {
    if (!xmlStrEqual(version, BAD_CAST "1.0")) {
      // Without the fourth edition option "1.1" only draws a warning, as any "1." version does,
      // while "2.0" is an error. With the option, everything but "1.0" is an error. The version is
      // stored in each case.
      if ((ctxt->options & XML_PARSE_FOURTH_EDITION) || version[0] != '1' || version[1] != '.')
        fatal_msg_str(ctxt, XML_ERR_UNKNOWN_VERSION, "Unsupported version '%s'\n", version);
      else warning(ctxt, XML_WAR_UNKNOWN_VERSION, "Unsupported version '%s'\n", version, nullptr);
    }
    xmlFree(const_cast<xmlChar *>(ctxt->version));
    ctxt->version = version;
  }
  // A declaration with only a version, closed directly by "?>", is finished here.
  if (!is_blank(cur(ctxt)) && ends_instead_of_blank(ctxt)) return;
  xmlParseEncodingDecl(ctxt);
  // Going on would mean reading the rest with a decoder that does not fit it; the push driver ends
  // the parse on this error code.
  if (ctxt->errorCode == XML_ERR_UNSUPPORTED_ENCODING || ctxt->state == XML_PARSER_END) return;
  if (ctxt->input->encoding != nullptr && !is_blank(cur(ctxt)) && ends_instead_of_blank(ctxt)) return;
  xmlSkipBlankChars(ctxt);
  ctxt->input->standalone = xmlParseSDDecl(ctxt);
  xmlSkipBlankChars(ctxt);
  end_of_decl(ctxt);
}

// Reads the declaration of an external entity. Unlike in the XML declaration, the version may be
// missing but the encoding may not, and the version is kept on the input so that the document's
// own is left alone.
void xmlParseTextDecl(xmlParserCtxtPtr ctxt) {
  if (!(cmp(ctxt, "<?xml") && is_blank(nxt(ctxt, 5)))) {
    fatal_err(ctxt, XML_ERR_XMLDECL_NOT_STARTED, nullptr);
    return;
  }
  skip(ctxt, 5);
  if (!is_blank(cur(ctxt))) fatal_msg(ctxt, XML_ERR_SPACE_REQUIRED, "Space needed after '<?xml'\n");
  xmlSkipBlankChars(ctxt);
  xmlChar *version = xmlParseVersionInfo(ctxt);
  if (version == nullptr) {
    // Copied to the heap because the input's version is released with xmlFree when it is replaced.
    version = xmlStrdup(BAD_CAST "1.0");
    if (version == nullptr) {
      xmlErrMemory(ctxt, nullptr);
      return;
    }
  } else if (!is_blank(cur(ctxt))) {
    fatal_msg(ctxt, XML_ERR_SPACE_REQUIRED, "Space needed here\n");
  }
  xmlFree(const_cast<xmlChar *>(ctxt->input->version));
  ctxt->input->version = version;
  const xmlChar *encoding = xmlParseEncodingDecl(ctxt);
  if (ctxt->errorCode == XML_ERR_UNSUPPORTED_ENCODING) return;
  // Reported only if nothing went wrong earlier, so a malformed encoding part, which has its own
  // error, is not also called missing.
  if (encoding == nullptr && ctxt->errorCode == 0)
    fatal_msg(ctxt, XML_ERR_MISSING_ENCODING, "Missing encoding in text declaration\n");
  xmlSkipBlankChars(ctxt);
  end_of_decl(ctxt);
}

// Slides a window of three characters, q, r and c, over the text and stores q only when the window
// moves on. The closing hyphens therefore never reach the buffer: for the text ab, the window goes
// a b -, then b - -, then - - >, and a and b have been stored.
void xmlParseComment(xmlParserCtxtPtr ctxt) {
  if (!cmp(ctxt, "<!--")) return;
  xmlParserInputState state = ctxt->state;
  ctxt->state = XML_PARSER_COMMENT;
  // Remembered to detect a comment that begins in one entity and ends in another.
  int id = ctxt->input->id;
  skip(ctxt, 4);
  shrink(ctxt);
  grow(ctxt);
  TextBuf buf;
  int ql = 0, rl = 0, l = 0;
  int q = xmlCurrentChar(ctxt, &ql);
  if (q == 0) goto not_terminated;
  if (!is_char(q)) {
    fatal_msg_int(ctxt, XML_ERR_INVALID_CHAR, "xmlParseComment: invalid xmlChar value %d\n", q);
    ctxt->state = state;
    return;
  }
  next_char_len(ctxt, q, ql);
  {
    int r = xmlCurrentChar(ctxt, &rl);
    if (r == 0) goto not_terminated;
    if (!is_char(r)) {
      fatal_msg_int(ctxt, XML_ERR_INVALID_CHAR, "xmlParseComment: invalid xmlChar value %d\n", r);
      ctxt->state = state;
      return;
    }
    next_char_len(ctxt, r, rl);
    int c = xmlCurrentChar(ctxt, &l);
    int count = 0;
    while (l > 0 && c != 0 && is_char(c) && (q != '-' || r != '-' || c != '>')) {
      // Two hyphens followed by anything but '>' are an error, yet the text is kept and reading
      // goes on. A comment ending in three hyphens and '>' is caught too, as c is then the third
      // hyphen.
      if (q == '-' && r == '-') fatal_err(ctxt, XML_ERR_HYPHEN_IN_COMMENT, nullptr);
      if (!buf.add_char(q)) {
        xmlErrMemory(ctxt, nullptr);
        ctxt->state = state;
        return;
      }
      q = r;
      r = c;
      if (!advance(ctxt, c, l, count)) return;
    }
    if (c == 0 || l == 0) {
      fatal_msg_str(ctxt, XML_ERR_COMMENT_NOT_FINISHED, "Comment not terminated \n<!--%.50s\n", buf.text());
    } else if (!is_char(c)) {
      fatal_msg_int(ctxt, XML_ERR_INVALID_CHAR, "xmlParseComment: invalid xmlChar value %d\n", c);
    } else {
      if (ctxt->input->id != id)
        fatal_msg(ctxt, XML_ERR_ENTITY_BOUNDARY, "Comment doesn't start and stop in the same entity\n");
      // The '>' is consumed before the callback, so the handler runs with the cursor already past
      // the comment.
      xmlNextChar(ctxt);
      const xmlChar *value = buf.text();
      if (value == nullptr) xmlErrMemory(ctxt, nullptr);
      else if (sax_on(ctxt) && ctxt->saxHandler->comment != nullptr) ctxt->saxHandler->comment(ctxt->userData, value);
    }
    // A handler may have stopped the parser during the callback; restoring the saved state then
    // would set it running again.
    if (ctxt->state != XML_PARSER_END) ctxt->state = state;
    return;
  }
not_terminated:
  fatal_msg(ctxt, XML_ERR_COMMENT_NOT_FINISHED, "Comment not terminated\n");
  if (ctxt->state != XML_PARSER_END) ctxt->state = state;
}

// A reserved target is reported but still returned, so the caller can read the instruction to its
// end. Null means that no name was found at all.
const xmlChar *xmlParsePITarget(xmlParserCtxtPtr ctxt) {
  const xmlChar *name = xmlParseName(ctxt);
  if (name == nullptr) return nullptr;
  // The tests run left to right and stop at the first mismatch, so a name shorter than three
  // characters is not read beyond its terminating 0.
  if ((name[0] == 'x' || name[0] == 'X') && (name[1] == 'm' || name[1] == 'M') && (name[2] == 'l' || name[2] == 'L')) {
    if (name[3] == 0) {
      if (name[0] == 'x' && name[1] == 'm' && name[2] == 'l')
        fatal_msg(ctxt, XML_ERR_RESERVED_XML_NAME, "XML declaration allowed only at the start of the document\n");
      else fatal_err(ctxt, XML_ERR_RESERVED_XML_NAME, nullptr);
      return name;
    }
    bool known = false;
    for (const char *pi : W3C_PIS)
      if (xmlStrEqual(name, BAD_CAST pi)) known = true;
    if (known) return name;
    warning(ctxt, XML_ERR_RESERVED_XML_NAME, "xmlParsePITarget: invalid name prefix 'xml'\n", nullptr, nullptr);
  }
  if (xmlStrchr(name, ':') != nullptr)
    ns_err(ctxt, XML_NS_ERR_COLON, "colon are forbidden from PI names '%s'\n", name, nullptr, nullptr);
  return name;
}

void xmlParsePI(xmlParserCtxtPtr ctxt) {
  if (!cmp(ctxt, "<?")) return;
  xmlParserInputState state = ctxt->state;
  ctxt->state = XML_PARSER_PI;
  xmlParserInput *input = ctxt->input;
  skip(ctxt, 2);
  shrink(ctxt);
  const xmlChar *target = xmlParsePITarget(ctxt);
  if (target == nullptr) {
    fatal_err(ctxt, XML_ERR_PI_NOT_STARTED, nullptr);
    if (ctxt->state != XML_PARSER_END) ctxt->state = state;
    return;
  }
  // With "?>" right after the target the handler receives null as data; an instruction with a
  // blank before "?>" takes the longer path below.
  if (cmp(ctxt, "?>")) {
    if (input != ctxt->input)
      fatal_msg(ctxt, XML_ERR_ENTITY_BOUNDARY, "PI declaration doesn't start and stop in the same entity\n");
    skip(ctxt, 2);
    if (sax_on(ctxt) && ctxt->saxHandler->processingInstruction != nullptr)
      ctxt->saxHandler->processingInstruction(ctxt->userData, target, nullptr);
    if (ctxt->state != XML_PARSER_END) ctxt->state = state;
    return;
  }
  TextBuf buf;
  if (!buf.reserve(0)) {
    xmlErrMemory(ctxt, nullptr);
    return;
  }
  if (!is_blank(cur(ctxt))) fatal_msg_str(ctxt, XML_ERR_SPACE_REQUIRED, "ParsePI: PI %s space expected\n", target);
  xmlSkipBlankChars(ctxt);
  int l = 0, count = 0;
  int c = xmlCurrentChar(ctxt, &l);
  // A '?' ends the data only if '>' follows, so a lone '?' is stored like other text.
  while (l > 0 && c != 0 && is_char(c) && !(c == '?' && nxt(ctxt, 1) == '>')) {
    if (!buf.add_char(c)) {
      xmlErrMemory(ctxt, nullptr);
      return;
    }
    if (!advance(ctxt, c, l, count)) return;
  }
  // Tested again because the loop also stops at the end of the input and at an invalid character.
  if (!(c == '?' && nxt(ctxt, 1) == '>')) {
    fatal_msg_str(ctxt, XML_ERR_PI_NOT_FINISHED, "ParsePI: PI %s never end ...\n", target);
  } else {
    if (input != ctxt->input)
      fatal_msg(ctxt, XML_ERR_ENTITY_BOUNDARY, "PI declaration doesn't start and stop in the same entity\n");
    skip(ctxt, 2);
    // The saved state is tested, since the context's own is XML_PARSER_PI by now. Catalog
    // instructions thus count only before the document type declaration; the push driver, for one,
    // moves to XML_PARSER_PROLOG after it. The handler below still receives the instruction.
    if ((state == XML_PARSER_START || state == XML_PARSER_MISC) && xmlStrEqual(target, BAD_CAST "oasis-xml-catalog")) {
      int allow = xmlCatalogGetDefaults();
      if (allow == 2 || allow == 3) parse_catalog_pi(ctxt, buf.text());
    }
    if (sax_on(ctxt) && ctxt->saxHandler->processingInstruction != nullptr)
      ctxt->saxHandler->processingInstruction(ctxt->userData, target, buf.text());
  }
  if (ctxt->state != XML_PARSER_END) ctxt->state = state;
}

// Uses the same three-character window as xmlParseComment and delivers the section in one piece,
// whereas the push driver reads sections itself, in blocks. For the text a] followed by the
// closing "]]>", a and the first ']' are stored and the window stops on the last two and '>'.
void xmlParseCDSect(xmlParserCtxtPtr ctxt) {
  if (!cmp(ctxt, "<![CDATA[")) return;
  skip(ctxt, 9);
  ctxt->state = XML_PARSER_CDATA_SECTION;
  int rl = 0, sl = 0, l = 0;
  int r = xmlCurrentChar(ctxt, &rl);
  if (rl == 0 || !is_char(r)) {
    fatal_err(ctxt, XML_ERR_CDATA_NOT_FINISHED, nullptr);
    if (ctxt->state != XML_PARSER_END) ctxt->state = XML_PARSER_CONTENT;
    return;
  }
  next_char_len(ctxt, r, rl);
  int s = xmlCurrentChar(ctxt, &sl);
  if (sl == 0 || !is_char(s)) {
    fatal_err(ctxt, XML_ERR_CDATA_NOT_FINISHED, nullptr);
    if (ctxt->state != XML_PARSER_END) ctxt->state = XML_PARSER_CONTENT;
    return;
  }
  next_char_len(ctxt, s, sl);
  int c = xmlCurrentChar(ctxt, &l);
  TextBuf buf;
  int count = 0;
  while (l > 0 && is_char(c) && (r != ']' || s != ']' || c != '>')) {
    if (!buf.add_char(r)) {
      xmlErrMemory(ctxt, nullptr);
      return;
    }
    r = s;
    s = c;
    if (!advance(ctxt, c, l, count)) return;
  }
  ctxt->state = XML_PARSER_CONTENT;
  // A '>' here proves the section was closed, because the loop runs on over any '>' not preceded
  // by "]]".
  if (c != '>' || l == 0) {
    fatal_msg_str(ctxt, XML_ERR_CDATA_NOT_FINISHED, "CData section not finished\n%.50s\n", buf.text());
    return;
  }
  next_char_len(ctxt, c, l);
  const xmlChar *value = buf.text();
  if (value == nullptr) {
    xmlErrMemory(ctxt, nullptr);
    return;
  }
  if (sax_on(ctxt)) {
    // Without a cdataBlock callback the text is passed on as ordinary characters, so it is not
    // lost to such handlers.
    if (ctxt->saxHandler->cdataBlock != nullptr) ctxt->saxHandler->cdataBlock(ctxt->userData, value, buf.len);
    else if (ctxt->saxHandler->characters != nullptr) ctxt->saxHandler->characters(ctxt->userData, value, buf.len);
  }
}

// Takes instructions, comments and blanks in any order and stops, without an error, at the first
// thing that is none of them, including the end of the input. The state is checked on every turn
// because a handler or a fatal error may end the parse inside either reader.
void xmlParseMisc(xmlParserCtxtPtr ctxt) {
  while (ctxt->state != XML_PARSER_END) {
    if (cmp(ctxt, "<?")) xmlParsePI(ctxt);
    else if (cmp(ctxt, "<!--")) xmlParseComment(ctxt);
    else if (is_blank(cur(ctxt))) xmlNextChar(ctxt);
    else return;
  }
}

}  // extern "C"
