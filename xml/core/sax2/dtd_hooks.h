// The entity decoding and DTD sub-parser calls the tree builder makes beside the declaration store's
// (quorle/valid.h). Until the DTD and entity code is linked in, dtd_placeholder.cpp stands in for them.
#pragma once

#include "quorle/parser.h"
#include "quorle/valid.h"

extern "C" {
QUORLE_EXPORT xmlChar *xmlStringDecodeEntities(xmlParserCtxtPtr ctxt, const xmlChar *str, int what, xmlChar end,
                                               xmlChar end2, xmlChar end3);
QUORLE_EXPORT xmlChar *xmlStringLenDecodeEntities(xmlParserCtxtPtr ctxt, const xmlChar *str, int len, int what,
                                                  xmlChar end, xmlChar end2, xmlChar end3);
QUORLE_EXPORT int xmlParseCtxtExternalEntity(xmlParserCtxtPtr ctx, const xmlChar *URL, const xmlChar *ID,
                                             xmlNodePtr *lst);
QUORLE_EXPORT void xmlParseExternalSubset(xmlParserCtxtPtr ctxt, const xmlChar *ExternalID,
                                          const xmlChar *SystemID);
// The HTML document maker; the parser keeps its stand-in until the HTML code exists.
QUORLE_EXPORT xmlDocPtr htmlNewDocNoDtD(const xmlChar *URI, const xmlChar *ExternalID);
}

namespace quorle::sax2 {
// xmlStringDecodeEntities' "what": general references only.
inline constexpr int SUBSTITUTE_REF = 1;
}
