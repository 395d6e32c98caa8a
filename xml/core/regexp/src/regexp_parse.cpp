// The XML Schema regular-expression parser: reads a pattern straight into a non-deterministic
// automaton (one state per position, counted loops for {n,m}), compiles it, and prints a
// compiled regexp for debugging.
#include <cstring>

#include "quorle/memory.h"
#include "quorle/unicode.h"
#include "regexp_internal.h"

namespace {

// Characters that a backslash turns into themselves.
bool isSelfEscape(int c) {
  // Takes a raw byte from the cursor. Bytes of a multi-byte UTF-8 sequence are 0x80 or higher, so
  // they cannot match one of these ASCII characters. The terminating zero is not in the set
  // either, so a pattern ending in a lone backslash is not accepted here.
  return c == '\\' || c == '|' || c == '.' || c == '?' || c == '*' || c == '+' || c == '(' || c == ')' || c == '{' ||
         c == '}' || c == '-' || c == '[' || c == ']' || c == '^';
}

// Maps the letter after a backslash to the control character it stands for. The result -1 tells
// the callers to try isSelfEscape next.
int controlEscape(int c) {
  switch (c) {
    case 'n': return 0x0A;
    case 'r': return 0x0D;
    case 't': return 0x09;
    default: return -1;
  }
}

// Recursive-descent parser working on a context it borrows: parseRegExp splits alternatives,
// parseBranch chains pieces, parsePiece reads an atom and its quantifier. The methods communicate
// through the context: cur is the read position, state the automaton state reached so far, atom
// the item being built and neg the sign given to new ranges. Errors do not unwind; they are
// recorded in the context, and loops and callers have to test failed().
class PatternParser {
 public:
  explicit PatternParser(xmlRegParserCtxt *ctxt) : ctxt_(ctxt) {}

  void parseRegExp(bool top);

 private:
  // Yields one byte, not a code point. That is enough for comparing with ASCII syntax; literal
  // characters go through xmlRegCurrentChar, which also gives the length to advance by.
  int cur() const { return *ctxt_->cur; }
  // Has no bounds check of its own. Callers look one byte ahead only after seeing '-' at the
  // cursor, so the byte read is at worst the terminating zero.
  int next(int i) const { return ctxt_->cur[i]; }
  void advance(int n = 1) { ctxt_->cur += n; }
  bool failed() const { return ctxt_->error != 0; }
  void error(const char *detail) { xmlRegexpErrCompile(ctxt_, detail); }

  int parseBranch(xmlAutomataState *to);
  int parsePiece();
  int parseAtom();
  void parseQuantifier();
  int parseQuantExact();
  void parseCharClassEsc();
  bool parseCharProp(int *type, xmlChar **blockName);
  void parseCharGroup();
  void parsePosCharGroup();
  void parseCharRange();
  int normalChar(int *len) const;
  void addClassItemOrAtom(int type, xmlChar *blockName, bool complement);

  // Not owned: xmlRegexpCompile creates the context and frees it after parsing.
  xmlRegParserCtxt *ctxt_;
};

// The code point of a normal character at the cursor, or -1 for a metacharacter, the end or a
// malformed sequence.
int PatternParser::normalChar(int *len) const {
  int c = xmlRegCurrentChar(ctxt_->cur, len);
  // A zero length marks the end of the pattern or an undecodable sequence. Returning -1 for it
  // keeps parseAtom from advancing by nothing and looping.
  if (*len == 0) return -1;
  switch (c) {
    case '.':
    case '\\':
    case '?':
    case '*':
    case '+':
    case '(':
    case ')':
    case '|':
    case '[':
    case ']': return -1;
    default: return c;
  }
}

// Stores a parsed class either as an atom of its own, when no atom is open (\d outside brackets),
// or as one more entry of the open bracket group (\d in [\da-f]). The caller gives up blockName in
// each case: it goes into the atom, is passed on with the range, or is freed here.
void PatternParser::addClassItemOrAtom(int type, xmlChar *blockName, bool complement) {
  if (ctxt_->atom == nullptr) {
    ctxt_->atom = xmlRegNewAtom(ctxt_, type);
    if (ctxt_->atom == nullptr) {
      if (blockName != nullptr) xmlFree(blockName);
      return;
    }
    ctxt_->atom->valuep = blockName;
    ctxt_->atom->neg = complement ? 1 : 0;
  } else if (ctxt_->atom->type == XML_REGEXP_RANGES) {
    // Two independent signs apply to a group entry: neg belongs to the group, as in [^...], while
    // complement belongs to this one item, as in \P{L}. They are kept in separate fields so that
    // [^\P{L}] can carry both.
    xmlRegRange *range = xmlRegAtomAddRange(ctxt_, ctxt_->atom, ctxt_->neg, type, 0, 0, blockName);
    if (range != nullptr) range->complement = complement ? 1 : 0;
  } else if (blockName != nullptr) {
    xmlFree(blockName);
  }
}

// Reads the text between the braces of \p{...} and leaves the cursor on what should be '}', which
// the caller checks. On success the caller owns *blockOut, which is null unless a block was named;
// on failure neither output is written.
bool PatternParser::parseCharProp(int *typeOut, xmlChar **blockOut) {
  int type;
  int c = cur();
  // Steps over the category letter and looks for an optional second one. The position in letters
  // selects the entry of types, so the two lists must stay in the same order: for Lu, 'u' is at
  // index 0 and gives XML_REGEXP_LETTER_UPPERCASE, while L alone gives whole. An unknown second
  // letter is not consumed, so the caller's test for '}' rejects it.
  auto second = [&](const char *letters, const int *types, int whole) {
    advance();
    for (int i = 0; letters[i] != 0; i++) {
      if (cur() == letters[i]) {
        advance();
        return types[i];
      }
    }
    return whole;
  };
  xmlChar *blockName = nullptr;
  switch (c) {
    case 'L': {
      static const int types[] = {XML_REGEXP_LETTER_UPPERCASE, XML_REGEXP_LETTER_LOWERCASE, XML_REGEXP_LETTER_TITLECASE,
                                  XML_REGEXP_LETTER_MODIFIER, XML_REGEXP_LETTER_OTHERS};
      type = second("ultmo", types, XML_REGEXP_LETTER);
      break;
    }
    case 'M': {
      static const int types[] = {XML_REGEXP_MARK_NONSPACING, XML_REGEXP_MARK_SPACECOMBINING,
                                  XML_REGEXP_MARK_ENCLOSING};
      type = second("nce", types, XML_REGEXP_MARK);
      break;
    }
    case 'N': {
      static const int types[] = {XML_REGEXP_NUMBER_DECIMAL, XML_REGEXP_NUMBER_LETTER, XML_REGEXP_NUMBER_OTHERS};
      type = second("dlo", types, XML_REGEXP_NUMBER);
      break;
    }
    case 'P': {
      static const int types[] = {XML_REGEXP_PUNCT_CONNECTOR, XML_REGEXP_PUNCT_DASH,      XML_REGEXP_PUNCT_OPEN,
                                  XML_REGEXP_PUNCT_CLOSE,     XML_REGEXP_PUNCT_INITQUOTE, XML_REGEXP_PUNCT_FINQUOTE,
                                  XML_REGEXP_PUNCT_OTHERS};
      type = second("cdseifo", types, XML_REGEXP_PUNCT);
      break;
    }
    case 'Z': {
      static const int types[] = {XML_REGEXP_SEPAR_SPACE, XML_REGEXP_SEPAR_LINE, XML_REGEXP_SEPAR_PARA};
      type = second("slp", types, XML_REGEXP_SEPAR);
      break;
    }
    case 'S': {
      static const int types[] = {XML_REGEXP_SYMBOL_MATH, XML_REGEXP_SYMBOL_CURRENCY, XML_REGEXP_SYMBOL_MODIFIER,
                                  XML_REGEXP_SYMBOL_OTHERS};
      type = second("mcko", types, XML_REGEXP_SYMBOL);
      break;
    }
    case 'C': {
      static const int types[] = {XML_REGEXP_OTHER_CONTROL, XML_REGEXP_OTHER_FORMAT, XML_REGEXP_OTHER_PRIVATE,
                                  XML_REGEXP_OTHER_NA};
      type = second("cfon", types, XML_REGEXP_OTHER);
      break;
    }
    case 'I': {
      advance();
      if (cur() != 's') {
        error("IsXXXX expected");
        return false;
      }
      advance();
      const xmlChar *start = ctxt_->cur;
      // Only ASCII letters, digits and hyphens belong to a block name, so the scan stops at '}'
      // and also at the terminating zero.
      while ((cur() >= 'a' && cur() <= 'z') || (cur() >= 'A' && cur() <= 'Z') || (cur() >= '0' && cur() <= '9') ||
             cur() == '-') {
        advance();
      }
      type = XML_REGEXP_BLOCK_NAME;
      blockName = xmlStrndup(start, static_cast<int>(ctxt_->cur - start));
      if (blockName == nullptr) {
        xmlRegexpErrMemory(ctxt_, "allocating range");
        return false;
      }
      // An unknown block would fail every character tested against it: refuse it here.
      if (xmlUCSIsBlock('a', reinterpret_cast<const char *>(blockName)) < 0) {
        xmlFree(blockName);
        error("Unknown block name");
        return false;
      }
      break;
    }
    default: error("Unknown char property"); return false;
  }
  *typeOut = type;
  *blockOut = blockName;
  return true;
}

// Handles '.' and the backslash escapes, both inside and outside brackets. The open atom decides
// the result: null means a new atom is created, a ranges atom gets another entry. parsePiece
// therefore has to clear ctxt_->atom before a new atom is read.
void PatternParser::parseCharClassEsc() {
  if (cur() == '.') {
    addClassItemOrAtom(XML_REGEXP_ANYCHAR, nullptr, false);
    advance();
    return;
  }
  if (cur() != '\\') {
    error("Escaped sequence: expecting \\");
    return;
  }
  advance();
  int c = cur();
  if (c == 'p' || c == 'P') {
    advance();
    if (cur() != '{') {
      error("Expecting '{'");
      return;
    }
    advance();
    int type = 0;
    xmlChar *blockName = nullptr;
    if (!parseCharProp(&type, &blockName)) return;
    if (cur() != '}') {
      // The name has not been handed to an atom or range yet, so it must be released on this path.
      if (blockName != nullptr) xmlFree(blockName);
      error("Expecting '}'");
      return;
    }
    advance();
    addClassItemOrAtom(type, blockName, c == 'P');
    return;
  }
  int value = controlEscape(c);
  // Control letters are tried first and the character itself second: \n gives 0x0A, \. gives the
  // code of the dot, and \q leaves value at -1 and falls through to the class escapes.
  if (value < 0 && isSelfEscape(c)) value = c;
  if (value >= 0) {
    if (ctxt_->atom == nullptr) {
      ctxt_->atom = xmlRegNewAtom(ctxt_, XML_REGEXP_CHARVAL);
      if (ctxt_->atom != nullptr) ctxt_->atom->codepoint = value;
    } else if (ctxt_->atom->type == XML_REGEXP_RANGES) {
      xmlRegAtomAddRange(ctxt_, ctxt_->atom, ctxt_->neg, XML_REGEXP_CHARVAL, value, value, nullptr);
    }
    advance();
    return;
  }
  // The order must match the consecutive type constants starting at XML_REGEXP_ANYSPACE, because
  // the index is added to that base. For \d the index is 6, six types after ANYSPACE, which is the
  // decimal type; each capital directly follows its small letter and selects the negated type.
  static const char kClassEscapes[] = "sSiIcCdDwW";
  for (int i = 0; kClassEscapes[i] != 0; i++) {
    if (c == kClassEscapes[i]) {
      advance();
      addClassItemOrAtom(XML_REGEXP_ANYSPACE + i, nullptr, false);
      return;
    }
  }
  error("Wrong escape sequence, misuse of character '\\'");
}

// Adds one item of a bracket group to the open ranges atom: an escape, a single character or a
// range such as a-z. Only backslash and brackets are special here, so '.', '*' or '(' in a group
// are ordinary characters. A single character is stored as a range whose start and end are equal.
void PatternParser::parseCharRange() {
  if (cur() == 0) {
    error("Expecting ']'");
    return;
  }
  if (cur() == '\\') {
    parseCharClassEsc();
    return;
  }
  if (cur() == '[' || cur() == ']') {
    error("Expecting a char range");
    return;
  }
  int len;
  int start = xmlRegCurrentChar(ctxt_->cur, &len);
  if (len == 0) {
    // A malformed sequence would leave the cursor in place.
    error("Invalid UTF-8 sequence in character group");
    return;
  }
  if (start == '-' && next(1) != ']' && ctxt_->cur[-1] != '[' && ctxt_->cur[-1] != '^') {
    advance();
    return;
  }
  advance(len);
  int end = start;
  // A hyphen directly before ']' is not a range operator. In [a-] this call stores a alone, and
  // the next one starts at the hyphen and stores it as a literal.
  if (cur() == '-' && next(1) != ']') {
    advance();
    if (cur() == '\\') {
      advance();
      int c = cur();
      // Only escapes that stand for one character can end a range. [a-\d] is refused because a
      // class has no single code point to use as the end.
      int value = controlEscape(c);
      if (value < 0 && isSelfEscape(c)) value = c;
      if (value < 0) {
        error("Invalid escape value");
        return;
      }
      end = value;
      advance();
    } else if (cur() == '[' || cur() == ']') {
      error("Expecting the end of a char range");
      return;
    } else {
      end = xmlRegCurrentChar(ctxt_->cur, &len);
      if (len == 0 && cur() != 0) {
        error("Invalid UTF-8 sequence in character group");
        return;
      }
      advance(len);
    }
    if (end < start) {
      error("End of range is before start of range");
      return;
    }
  }
  xmlRegAtomAddRange(ctxt_, ctxt_->atom, ctxt_->neg, XML_REGEXP_CHARVAL, start, end, nullptr);
}

// Reads at least one item before testing the stop characters. parseCharGroup also calls this with
// the cursor on a hyphen, and a test made first would return without moving, so its loop would
// never finish.
void PatternParser::parsePosCharGroup() {
  do {
    parseCharRange();
  } while (cur() != ']' && cur() != '^' && cur() != '-' && cur() != 0 && !failed());
}

// Parses the inside of a bracket expression up to, but not including, the closing ']'. Nested
// subtractions add their entries to the same atom and differ only in the neg value they are stored
// with, so neg is put back before returning. At the end of the pattern parseCharRange reports an
// error, which ends the loop.
void PatternParser::parseCharGroup() {
  int saved = ctxt_->neg;
  while (cur() != ']' && !failed()) {
    if (cur() == '^') {
      advance();
      ctxt_->neg = ctxt_->neg == REGEXP_RANGE_PLAIN ? REGEXP_RANGE_NEGATED : REGEXP_RANGE_PLAIN;
      parsePosCharGroup();
      // The toggled sign covers only the run just parsed; a subtraction that follows sets its own.
      ctxt_->neg = saved;
    } else if (cur() == '-' && next(1) == '[') {
      // In [a-z-[aeiou]] the run a-z stops at the second hyphen, and this skips "-[" and reads the
      // vowels as subtracted entries. The recursive call stops at the inner ']', which is consumed
      // here, while the outer one is left to parseAtom.
      advance(2);
      if (++ctxt_->depth > REGEXP_MAX_DEPTH) {
        error("Character groups nested too deeply");
        break;
      }
      ctxt_->neg = REGEXP_RANGE_SUBTRACTED;
      parseCharGroup();
      ctxt_->depth--;
      if (cur() == ']') {
        advance();
      } else {
        error("charClassExpr: ']' expected");
      }
      // A subtraction has to be the last part of a group. Leaving the loop here makes parseAtom
      // report anything but ']' after it.
      break;
    } else {
      parsePosCharGroup();
    }
  }
  ctxt_->neg = saved;
}

// A run of decimal digits; -1 when there is none, -2 when it does not fit in an int.
int PatternParser::parseQuantExact() {
  if (cur() < '0' || cur() > '9') return -1;
  long long value = 0;
  bool overflow = false;
  while (cur() >= '0' && cur() <= '9') {
    value = value * 10 + (cur() - '0');
    // Clamping on each digit keeps value from growing with the length of the digit run, so the
    // multiplication cannot overflow a long long. The flag remembers that the number was too big,
    // and the remaining digits are still consumed.
    if (value > REGEXP_UNBOUNDED) {
      overflow = true;
      value = REGEXP_UNBOUNDED;
    }
    advance();
  }
  return overflow ? -2 : static_cast<int>(value);
}

// Records the repetition on the current atom, which parsePiece has checked to be non-null. With no
// quantifier at the cursor, the atom keeps the quant it was created with.
void PatternParser::parseQuantifier() {
  xmlRegAtom *atom = ctxt_->atom;
  switch (cur()) {
    case '?':
      atom->quant = XML_REGEXP_QUANT_OPT;
      advance();
      return;
    case '*':
      atom->quant = XML_REGEXP_QUANT_MULT;
      advance();
      return;
    case '+':
      atom->quant = XML_REGEXP_QUANT_PLUS;
      advance();
      return;
    case '{': break;
    default: return;
  }
  advance();
  int min = parseQuantExact();
  if (min == -2) {
    error("Improper quantifier");
    min = 0;
  } else if (min < 0) {
    // No digits before the comma means a lower bound of 0, so {,5} becomes 0 to 5.
    min = 0;
  }
  int max = 0;
  if (cur() == ',') {
    advance();
    if (cur() == '}') {
      max = REGEXP_UNBOUNDED;
    } else {
      max = parseQuantExact();
      if (max < 0) {
        error("Improper quantifier");
        max = 0;
      }
    }
  }
  if (cur() == '}') {
    advance();
  } else {
    error("Unterminated quantifier");
  }
  // Without a comma max is still 0, and the exact form takes the lower bound for both: {3} becomes
  // 3 to 3. With {2,} max is already REGEXP_UNBOUNDED and stays so.
  if (max == 0) max = min;
  atom->min = min;
  atom->max = max;
  atom->quant = XML_REGEXP_QUANT_RANGE;
}

// Returns 1 when an atom was read, 0 when none starts here and nothing was consumed, and -1 on
// failure. A missing closing bracket still returns 1 with the error recorded, and the loop in
// parseBranch then stops on failed().
int PatternParser::parseAtom() {
  int len;
  int c = normalChar(&len);
  if (c >= 0) {
    ctxt_->atom = xmlRegNewAtom(ctxt_, XML_REGEXP_CHARVAL);
    if (ctxt_->atom == nullptr) return -1;
    ctxt_->atom->codepoint = c;
    advance(len);
    return 1;
  }
  switch (cur()) {
    case '|':
    case ')':
    case 0: return 0;
    case '(': {
      advance();
      // The recursion through parseRegExp uses the call stack, so the depth is limited. Bracket
      // subtractions count against the same limit.
      if (++ctxt_->depth > REGEXP_MAX_DEPTH) {
        error("Parentheses nested too deeply");
        return -1;
      }
      // Two epsilon steps give the group two entry states of its own, start0 and then start, ahead
      // of its content. Both are saved on the atom, separate from the state the preceding piece
      // ended in.
      if (xmlFAGenerateEpsilonTransition(ctxt_, ctxt_->state, nullptr) < 0) return -1;
      xmlAutomataState *start0 = ctxt_->state;
      if (xmlFAGenerateEpsilonTransition(ctxt_, ctxt_->state, nullptr) < 0) return -1;
      xmlAutomataState *start = ctxt_->state;
      xmlAutomataState *oldEnd = ctxt_->end;
      // The nested parseRegExp overwrites end and atom. The outer end is saved above and restored
      // after the group; the atom is created anew once the content has been parsed.
      ctxt_->end = nullptr;
      ctxt_->atom = nullptr;
      parseRegExp(false);
      ctxt_->depth--;
      if (cur() == ')') {
        advance();
      } else {
        error("xmlFAParseAtom: expecting ')'");
      }
      ctxt_->atom = xmlRegNewAtom(ctxt_, XML_REGEXP_SUBREG);
      if (ctxt_->atom == nullptr) return -1;
      ctxt_->atom->start = start;
      ctxt_->atom->start0 = start0;
      // parseRegExp(false) leaves state at the common end of the alternatives, so this is the one
      // exit of the group.
      ctxt_->atom->stop = ctxt_->state;
      ctxt_->end = oldEnd;
      return 1;
    }
    case '[':
      advance();
      ctxt_->atom = xmlRegNewAtom(ctxt_, XML_REGEXP_RANGES);
      if (ctxt_->atom == nullptr) return -1;
      parseCharGroup();
      if (cur() == ']') {
        advance();
      } else {
        error("xmlFAParseCharClass: ']' expected");
      }
      return 1;
    case '\\':
    case '.': parseCharClassEsc(); return ctxt_->atom != nullptr ? 1 : -1;
    default:
      // A quantifier without an atom, a stray bracket or a malformed sequence.
      return 0;
  }
}

// Reads one atom with its optional quantifier and leaves it in ctxt_->atom for parseBranch.
// Results are as in parseAtom: 0 ends the branch without an error, -1 is a failure.
int PatternParser::parsePiece() {
  ctxt_->atom = nullptr;
  int ret = parseAtom();
  if (ret == 0) return 0;
  if (ctxt_->atom == nullptr) {
    if (!failed()) error("internal: no atom generated");
    return -1;
  }
  parseQuantifier();
  return 1;
}

// Chains pieces from the current state, each starting where the previous one ended. A non-null to
// is the common end of earlier alternatives, which the last piece must reach. Returning 0 means
// only that the branch stopped; the caller has to look at failed() and the cursor.
int PatternParser::parseBranch(xmlAutomataState *to) {
  xmlAutomataState *previous = ctxt_->state;
  bool any = false;
  while (!failed()) {
    int ret = parsePiece();
    if (ret == 0) break;
    if (ret < 0) return -1;
    any = true;
    // The end of the pattern does not count as last. The final top-level alternative thus ends in
    // a state of its own, which xmlRegexpCompile marks final; inside a group the ')' sends it to
    // the common end.
    bool last = cur() == '|' || cur() == ')';
    xmlRegAtom *atom = ctxt_->atom;
    ctxt_->atom = nullptr;
    if (xmlFAGenerateTransitions(ctxt_, previous, last ? to : nullptr, atom) < 0) {
      // A negative number means the atom was not registered with the context, so nobody else would
      // free it.
      if (atom->no < 0) xmlRegFreeAtom(atom);
      return -1;
    }
    previous = ctxt_->state;
  }
  // An empty alternative still leads to the common end.
  if (!any && to != nullptr && !failed()) xmlFAGenerateEpsilonTransition(ctxt_, previous, to);
  return 0;
}

// Parses alternatives that share one start state. The first branch fixes the common end and the
// later ones are led to it. It stops without complaint at a character that starts no atom, such as
// ')', and leaves judging it to the caller.
void PatternParser::parseRegExp(bool top) {
  xmlAutomataState *start = ctxt_->state;
  ctxt_->end = nullptr;
  parseBranch(nullptr);
  if (failed()) return;
  // An empty first alternative must not make the branch start the common end, or the other
  // alternatives would loop on it.
  if (cur() == '|' && ctxt_->state == start) {
    if (xmlFAGenerateEpsilonTransition(ctxt_, start, nullptr) < 0) return;
  }
  // For ab|c, the state after b becomes final here, while the state after c is marked by
  // xmlRegexpCompile once parsing is done.
  if (top) ctxt_->state->type = XML_REGEXP_FINAL_STATE;
  if (cur() != '|') {
    ctxt_->end = ctxt_->state;
    return;
  }
  xmlAutomataState *end = ctxt_->state;
  while (cur() == '|' && !failed()) {
    advance();
    // parseBranch starts from ctxt_->state, so it must be rewound for each alternative, or b in
    // a|b would follow a instead of being a choice.
    ctxt_->state = start;
    ctxt_->end = nullptr;
    parseBranch(end);
  }
  if (!top) {
    ctxt_->state = end;
    ctxt_->end = end;
  }
}

// Indexed by type minus XML_REGEXP_EPSILON, so the entries must keep the order of the constants;
// an entry out of place would mislabel atoms.
const char *const kAtomTypeNames[] = {
    "epsilon ",  "charval ",     "ranges ",   "subexpr ",     "string ",  "anychar ",    "anyspace ", "notspace ",
    "initname ", "notinitname ", "namechar ", "notnamechar ", "decimal ", "notdecimal ", "realchar ", "notrealchar "};

// Indexed by type minus XML_REGEXP_LETTER, with the block type as the last entry. A category added
// between the two constants needs its name inserted at the same position.
const char *const kCategoryNames[] = {"LETTER ",
                                      "LETTER_UPPERCASE ",
                                      "LETTER_LOWERCASE ",
                                      "LETTER_TITLECASE ",
                                      "LETTER_MODIFIER ",
                                      "LETTER_OTHERS ",
                                      "MARK ",
                                      "MARK_NONSPACING ",
                                      "MARK_SPACECOMBINING ",
                                      "MARK_ENCLOSING ",
                                      "NUMBER ",
                                      "NUMBER_DECIMAL ",
                                      "NUMBER_LETTER ",
                                      "NUMBER_OTHERS ",
                                      "PUNCT ",
                                      "PUNCT_CONNECTOR ",
                                      "PUNCT_DASH ",
                                      "PUNCT_OPEN ",
                                      "PUNCT_CLOSE ",
                                      "PUNCT_INITQUOTE ",
                                      "PUNCT_FINQUOTE ",
                                      "PUNCT_OTHERS ",
                                      "SEPAR ",
                                      "SEPAR_SPACE ",
                                      "SEPAR_LINE ",
                                      "SEPAR_PARA ",
                                      "SYMBOL ",
                                      "SYMBOL_MATH ",
                                      "SYMBOL_CURRENCY ",
                                      "SYMBOL_MODIFIER ",
                                      "SYMBOL_OTHERS ",
                                      "OTHER ",
                                      "OTHER_CONTROL ",
                                      "OTHER_FORMAT ",
                                      "OTHER_PRIVATE ",
                                      "OTHER_NA ",
                                      "BLOCK "};

const char *const kQuantNames[] = {"epsilon ", "once ", "? ", "* ", "+ ", "onceonly ", "all ", "range "};

// The two type ranges have separate name tables, and the bounds are checked before indexing. A
// type outside both prints nothing.
void printType(FILE *output, int type) {
  if (type >= XML_REGEXP_EPSILON && type <= XML_REGEXP_NOTREALCHAR) {
    fputs(kAtomTypeNames[type - XML_REGEXP_EPSILON], output);
  } else if (type >= XML_REGEXP_LETTER && type <= XML_REGEXP_BLOCK_NAME) {
    fputs(kCategoryNames[type - XML_REGEXP_LETTER], output);
  }
}

// The number of a state the regexp still holds; -1 for one removed by the elimination.
int stateNumber(const xmlRegexp *regexp, const xmlAutomataState *state) {
  for (int i = 0; i < regexp->nbStates; i++) {
    // Compares pointers and reads the number only after a match. An atom may still point to a
    // state that was eliminated, so the pointer must not be followed before it is found in the
    // table.
    if (regexp->states[i] != nullptr && regexp->states[i] == state) return state->no;
  }
  return -1;
}

void printAtom(FILE *output, const xmlRegexp *regexp, const xmlRegAtom *atom) {
  fprintf(output, " atom: ");
  if (atom == nullptr) {
    fprintf(output, "NULL\n");
    return;
  }
  if (atom->neg) fprintf(output, "not ");
  printType(output, atom->type);
  if (atom->quant >= XML_REGEXP_QUANT_EPSILON && atom->quant <= XML_REGEXP_QUANT_RANGE) {
    fputs(kQuantNames[atom->quant - XML_REGEXP_QUANT_EPSILON], output);
  }
  if (atom->quant == XML_REGEXP_QUANT_RANGE) fprintf(output, "%d-%d ", atom->min, atom->max);
  if (atom->type == XML_REGEXP_STRING) fprintf(output, "'%s' ", reinterpret_cast<const char *>(atom->valuep));
  if (atom->type == XML_REGEXP_CHARVAL) {
    fprintf(output, "char %c\n", atom->codepoint);
  } else if (atom->type == XML_REGEXP_RANGES) {
    fprintf(output, "%d entries\n", atom->nbRanges);
    for (int i = 0; i < atom->nbRanges; i++) {
      const xmlRegRange *range = atom->ranges[i];
      fprintf(output, "  range: ");
      if (range->neg) fprintf(output, "negative ");
      printType(output, range->type);
      fprintf(output, "%c - %c\n", range->start, range->end);
    }
  } else if (atom->type == XML_REGEXP_SUBREG) {
    fprintf(output, "start %d end %d\n", stateNumber(regexp, atom->start), stateNumber(regexp, atom->stop));
  } else {
    fprintf(output, "\n");
  }
}

void printState(FILE *output, const xmlAutomataState *state) {
  fprintf(output, " state: ");
  if (state == nullptr) {
    fprintf(output, "NULL\n");
    return;
  }
  if (state->type == XML_REGEXP_START_STATE) fprintf(output, "START ");
  if (state->type == XML_REGEXP_FINAL_STATE) fprintf(output, "FINAL ");
  fprintf(output, "%d, %d transitions:\n", state->no, state->nbTrans);
  for (int i = 0; i < state->nbTrans; i++) {
    const xmlRegTrans &t = state->trans[i];
    fprintf(output, "  trans: ");
    // A negative target marks a deleted transition that still occupies its slot, so its other
    // fields are not printed.
    if (t.to < 0) {
      fprintf(output, "removed\n");
      continue;
    }
    if (t.nd == 2) {
      fprintf(output, "last not determinist, ");
    } else if (t.nd != 0) {
      fprintf(output, "not determinist, ");
    }
    if (t.counter >= 0) fprintf(output, "counted %d, ", t.counter);
    // The two special counter values are tested before the general case so that they are not
    // printed as ordinary counter numbers.
    if (t.count == REGEXP_ALL_COUNTER) {
      fprintf(output, "all transition, ");
    } else if (t.count == REGEXP_SKIP_COUNTER) {
      fprintf(output, "skip, ");
    } else if (t.count >= 0) {
      fprintf(output, "count based %d, ", t.count);
    }
    if (t.atom == nullptr) {
      fprintf(output, "epsilon to %d\n", t.to);
      continue;
    }
    if (t.atom->type == XML_REGEXP_CHARVAL) fprintf(output, "char %c ", t.atom->codepoint);
    fprintf(output, "atom %d, to %d\n", t.atom->no, t.to);
  }
}

}  // namespace

extern "C" {

// Builds the start state, parses, removes epsilon transitions and turns the context into the
// result. Each failure after the context exists frees it and returns null, and the caller owns a
// returned regexp.
xmlRegexpPtr xmlRegexpCompile(const xmlChar *regexp) {
  if (regexp == nullptr) return nullptr;
  xmlRegParserCtxt *ctxt = xmlRegNewParserCtxt(regexp);
  if (ctxt == nullptr) return nullptr;
  ctxt->end = nullptr;
  ctxt->start = ctxt->state = xmlRegNewState(ctxt);
  if (ctxt->start == nullptr || xmlRegStatePush(ctxt, ctxt->start) < 0) {
    // A state that could not be pushed still has a negative number and is not in the context's
    // table, so freeing the context would not release it.
    if (ctxt->start != nullptr && ctxt->start->no < 0) xmlRegFreeState(ctxt->start);
    xmlRegFreeParserCtxt(ctxt);
    return nullptr;
  }
  PatternParser parser(ctxt);
  parser.parseRegExp(true);
  // The parser stops quietly where no atom can start. In a) the ')' ends the branch and is left
  // over, and only this test rejects the pattern; the second star of a** is caught the same way.
  if (*ctxt->cur != 0 && ctxt->error == 0) xmlRegexpErrCompile(ctxt, "xmlFAParseRegExp: extra characters");
  if (ctxt->error != 0) {
    xmlRegFreeParserCtxt(ctxt);
    return nullptr;
  }
  ctxt->end = ctxt->state;
  // A start state that an empty alternative made final stays final.
  if (ctxt->start->type != XML_REGEXP_FINAL_STATE) ctxt->start->type = XML_REGEXP_START_STATE;
  // Set after the start type, so for an empty pattern, where start and end are the same state,
  // that state ends up final. Both types must be in place before the epsilon transitions are
  // removed.
  ctxt->end->type = XML_REGEXP_FINAL_STATE;
  xmlFAEliminateEpsilonTransitions(ctxt);
  if (ctxt->error != 0) {
    xmlRegFreeParserCtxt(ctxt);
    return nullptr;
  }
  xmlRegexp *ret = xmlRegEpxFromParse(ctxt);
  xmlRegFreeParserCtxt(ctxt);
  return ret;
}

// Prints atoms first, then states, then counters, because transitions refer to atoms and counters
// by number. Empty slots of the atom and state tables show up as NULL, which keeps the printed
// numbering in step with the tables.
void xmlRegexpPrint(FILE *output, xmlRegexpPtr regexp) {
  if (output == nullptr) return;
  fprintf(output, " regexp: ");
  if (regexp == nullptr) {
    fprintf(output, "NULL\n");
    return;
  }
  fprintf(output, "'%s' ", regexp->string != nullptr ? reinterpret_cast<const char *>(regexp->string) : "");
  fprintf(output, "\n");
  fprintf(output, "%d atoms:\n", regexp->nbAtoms);
  for (int i = 0; i < regexp->nbAtoms; i++) {
    fprintf(output, " %02d ", i);
    printAtom(output, regexp, regexp->atoms[i]);
  }
  fprintf(output, "%d states:", regexp->nbStates);
  fprintf(output, "\n");
  for (int i = 0; i < regexp->nbStates; i++) printState(output, regexp->states[i]);
  fprintf(output, "%d counters:\n", regexp->nbCounters);
  for (int i = 0; i < regexp->nbCounters; i++) {
    fprintf(output, " %d: min %d max %d\n", i, regexp->counters[i].min, regexp->counters[i].max);
  }
}

}  // extern "C"
