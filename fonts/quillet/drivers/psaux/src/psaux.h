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

enum PS_Field_Location : int32_t {
  PS_LOC_CID_INFO,
  PS_LOC_FONT_DICT,
  PS_LOC_FONT_EXTRA,
  PS_LOC_FONT_INFO,
  PS_LOC_PRIVATE,
  PS_LOC_BBOX,
  PS_LOC_LOADER,
  PS_LOC_FACE,
  PS_LOC_BLEND,
};
enum PS_Field_Type : int32_t {
  PS_FIELD_NONE,
  PS_FIELD_BOOL,
  PS_FIELD_INTEGER,
  PS_FIELD_FIXED,
  PS_FIELD_FIXED_1000,
  PS_FIELD_STRING,
  PS_FIELD_KEY,
  PS_FIELD_BBOX,
  PS_FIELD_INTEGER_ARRAY,
  PS_FIELD_FIXED_ARRAY,
  PS_FIELD_CALLBACK,
};
constexpr uint32_t PS_DICT_FONT = 1, PS_DICT_PRIVATE = 2;

// One keyword of a driver's table; a null ident ends the table.
typedef struct PS_Field_ {
  const char *ident;
  PS_Field_Location location;
  PS_Field_Type type;
  void (*reader)(void *face, PS_Parser *parser);
  uint32_t offset;  // of the value inside the target record
  uint8_t size;  // of a stored number: 1, 2 or 4
  uint32_t array_max;  // most elements an array keyword stores
  uint32_t count_offset;  // of a one-byte element counter; 0 when none
  uint32_t dict;  // PS_DICT_* where the keyword is valid (Type 1)
} PS_Field;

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
  GY_Error (*load_field)(PS_Parser *parser, const PS_Field *field, void **objects, uint32_t max_objects,
                         unsigned long *pflags);
  GY_Error (*load_field_table)(PS_Parser *parser, const PS_Field *field, void **objects, uint32_t max_objects,
                               unsigned long *pflags);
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
// Stores a keyword's value into objects[0], or per master design into objects[1..max_objects].
GY_HIDDEN GY_Error ps_parser_load_field(PS_Parser *parser, const PS_Field *field, void **objects, uint32_t max_objects,
                                        unsigned long *pflags);
GY_HIDDEN GY_Error ps_parser_load_field_table(PS_Parser *parser, const PS_Field *field, void **objects,
                                              uint32_t max_objects, unsigned long *pflags);

GY_HIDDEN GY_Error ps_table_new(PS_Table *table, int32_t count, GY_Memory *memory);
GY_HIDDEN void ps_table_done(PS_Table *table);
GY_HIDDEN GY_Error ps_table_add(PS_Table *table, int32_t index, const void *object, long length);
GY_HIDDEN void ps_table_release(PS_Table *table);

// Decrypts in place: eexec sections use seed 55665, charstrings and subroutines 4330.
GY_HIDDEN void t1_decrypt(uint8_t *buffer, unsigned long length, uint16_t seed);
}
