// The URI-only file's decoding of a URI into its RFC 3986 parts, and the encoding back.
#pragma once

#include "gfile_internal.h"

struct GDecodedUri {
  char *scheme;  // lower-cased
  char *userinfo;  // percent-decoded; null without "@"
  char *host;  // as written; null without an authority
  int port;  // -1 without ":"
  char *path;  // percent-decoded; never null
  char *query;  // as written; null when absent
  char *fragment;  // as written; null when absent
};

// Null when the text is not a URI that decodes (no scheme, a bad escape, an encoded zero byte, an encoded
// "/" in the path).
GDecodedUri *_g_decode_uri(const char *uri);
void _g_decoded_uri_free(GDecodedUri *decoded);
// scheme "://" [userinfo "@"] host [":" port] path ["?" query] ["#" fragment], the userinfo and path encoded.
char *_g_encode_uri(const GDecodedUri *decoded);
// Percent-decodes escaped up to end (null: its end); null when an escape is short or not hexadecimal, gives
// 0, or gives one of the illegal characters.
char *_g_uri_unescape_string(const char *escaped, const char *end, const char *illegal);
