// psaux: the PostScript tokenizer and parser, number conversions, object tables and the Type 1 decryption
// the PostScript-based drivers share.
#pragma once

#include "gy_base.h"

// PostScript white space: NUL, tab, line feed, form feed, carriage return and space.
inline bool ps_is_space(uint8_t c) { return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32; }

typedef struct PS_Parser_ PS_Parser;

enum PS_Token_Type : int32_t { PS_TOKEN_NONE, PS_TOKEN_ANY, PS_TOKEN_STRING, PS_TOKEN_ARRAY, PS_TOKEN_KEY };

typedef struct PS_Token_ {
  const uint8_t *start;  // null when there is no token
  const uint8_t *limit;
  PS_Token_Type type;
} PS_Token;

typedef struct PS_Parser_Funcs_ {
  void (*init)(PS_Parser *parser, const uint8_t *base, const uint8_t *limit, GY_Memory *memory);
  void (*done)(PS_Parser *parser);
  void (*skip_spaces)(PS_Parser *parser);
  void (*skip_PS_token)(PS_Parser *parser);
  int32_t (*to_int)(PS_Parser *parser);
  GY_Fixed (*to_fixed)(PS_Parser *parser, int32_t power_ten);
  GY_Error (*to_bytes)(PS_Parser *parser, uint8_t *bytes, unsigned long max_bytes, unsigned long *pnum_bytes,
                       bool delimiters);
  int32_t (*to_coord_array)(PS_Parser *parser, int32_t max_coords, int16_t *coords);
  int32_t (*to_fixed_array)(PS_Parser *parser, int32_t max_values, GY_Fixed *values, int32_t power_ten);
  void (*to_token)(PS_Parser *parser, PS_Token *token);
  void (*to_token_array)(PS_Parser *parser, PS_Token *tokens, uint32_t max_tokens, int32_t *pnum_tokens);
} PS_Parser_Funcs;

struct PS_Parser_ {
  const uint8_t *cursor;
  const uint8_t *base;
  const uint8_t *limit;
  GY_Error error;  // last error of a skip
  GY_Memory *memory;
  PS_Parser_Funcs funcs;
};

typedef struct PS_Table_ PS_Table;
typedef struct PS_Table_Funcs_ {
  GY_Error (*init)(PS_Table *table, int32_t count, GY_Memory *memory);
  void (*done)(PS_Table *table);
  GY_Error (*add)(PS_Table *table, int32_t index, const void *object, long length);
  void (*release)(PS_Table *table);
} PS_Table_Funcs;

constexpr uint32_t PS_TABLE_LIVE = 0xDEADBEEF;

struct PS_Table_ {
  uint8_t *block;  // every element's bytes
  long cursor;  // bytes of the block in use
  long capacity;
  uint32_t init;  // PS_TABLE_LIVE while live
  int32_t max_elems;
  uint8_t **elements;  // per slot: its bytes inside the block, or null
  long *lengths;
  GY_Memory *memory;
  PS_Table_Funcs funcs;
};

extern "C" {
GY_HIDDEN extern const PS_Parser_Funcs ps_parser_funcs;
GY_HIDDEN extern const PS_Table_Funcs ps_table_funcs;

GY_HIDDEN int32_t PS_Conv_Strtol(const uint8_t **cursor, const uint8_t *limit, int32_t base);
GY_HIDDEN int32_t PS_Conv_ToInt(const uint8_t **cursor, const uint8_t *limit);
GY_HIDDEN GY_Fixed PS_Conv_ToFixed(const uint8_t **cursor, const uint8_t *limit, int32_t power_ten);

GY_HIDDEN void ps_parser_init(PS_Parser *parser, const uint8_t *base, const uint8_t *limit, GY_Memory *memory);
GY_HIDDEN void ps_parser_done(PS_Parser *parser);
GY_HIDDEN void ps_parser_skip_spaces(PS_Parser *parser);
GY_HIDDEN void ps_parser_skip_PS_token(PS_Parser *parser);
GY_HIDDEN int32_t ps_parser_to_int(PS_Parser *parser);
GY_HIDDEN GY_Fixed ps_parser_to_fixed(PS_Parser *parser, int32_t power_ten);
GY_HIDDEN GY_Error ps_parser_to_bytes(PS_Parser *parser, uint8_t *bytes, unsigned long max_bytes,
                                      unsigned long *pnum_bytes, bool delimiters);
GY_HIDDEN int32_t ps_parser_to_coord_array(PS_Parser *parser, int32_t max_coords, int16_t *coords);
GY_HIDDEN int32_t ps_parser_to_fixed_array(PS_Parser *parser, int32_t max_values, GY_Fixed *values, int32_t power_ten);
GY_HIDDEN void ps_parser_to_token(PS_Parser *parser, PS_Token *token);
GY_HIDDEN void ps_parser_to_token_array(PS_Parser *parser, PS_Token *tokens, uint32_t max_tokens, int32_t *pnum_tokens);

GY_HIDDEN GY_Error ps_table_new(PS_Table *table, int32_t count, GY_Memory *memory);
GY_HIDDEN void ps_table_done(PS_Table *table);
GY_HIDDEN GY_Error ps_table_add(PS_Table *table, int32_t index, const void *object, long length);
GY_HIDDEN void ps_table_release(PS_Table *table);

// Decrypts in place: eexec sections use seed 55665, charstrings and subroutines 4330.
GY_HIDDEN void t1_decrypt(uint8_t *buffer, unsigned long length, uint16_t seed);
}
