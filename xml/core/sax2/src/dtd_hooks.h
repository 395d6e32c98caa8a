// What the tree builder calls beside the tree: the entity decoding and DTD sub-parsers, the declaration
// store, and the HTML document maker (whose least form lives with the parser until the HTML code exists).
#pragma once

#include "quorle/dtd_parser.h"
#include "quorle/parser.h"
#include "quorle/valid.h"

extern "C" {
QUORLE_EXPORT xmlDocPtr htmlNewDocNoDtD(const xmlChar *URI, const xmlChar *ExternalID);
}
