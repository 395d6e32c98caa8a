// The tokens of PO files and their values, shared by the lexer and the grammar.
#pragma once

#include "lingo.h"

enum po_token : int {
  T_EOF = 0,
  T_COMMENT = 257,
  T_DOMAIN,
  T_JUNK,
  T_PREV_MSGCTXT,
  T_PREV_MSGID,
  T_PREV_MSGID_PLURAL,
  T_PREV_STRING,
  T_MSGCTXT,
  T_MSGID,
  T_MSGID_PLURAL,
  T_MSGSTR,
  T_NAME,
  T_NUMBER,
  T_STRING,
  T_LBRACKET = '[',
  T_RBRACKET = ']',
};

struct po_token_value {
  char *string;  // T_STRING, T_PREV_STRING, T_NAME: a heap string for the grammar; T_COMMENT: the lexer's buffer
  long number;
  filepos_ty pos;
  bool obsolete;
};

extern "C" CATALOGTOOLS_EXPORT po_token_value po_gram_lval;

// Tests turn off every shortcut of the lexer (the UTF-8 decoding without iconv, the runs of bytes read at
// once) to compare with reading one converted character at a time.
extern bool po_lex_utf8_fast_path;
