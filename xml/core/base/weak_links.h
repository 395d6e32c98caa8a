// Functions of other parts of the core that the defaults refer to: the tree builder's callbacks,
// the default-handler fillers and the built-in I/O factories. Declared weak so that the base links
// and runs on its own; each reference is null until the part that defines it is linked in.
#pragma once

#include <type_traits>

#include "quorle/globals.h"
#include "quorle/sax_handler.h"
#include "quorle_export.h"

// Turns the pointer types of the SAX handler slots and I/O factories into weak function
// declarations with the same signature. Stripping the pointer from such a type leaves a function
// type, and declaring a name with it declares a function, not a variable. C linkage ties each name
// to the plain symbol defined elsewhere. Code that calls one of these directly must first compare
// it with null, since calling an unresolved weak function jumps to address zero.
#define QUORLE_WEAK_FUNCTION(name, pointer_type) \
  [[gnu::weak]] QUORLE_EXPORT std::remove_pointer_t<pointer_type> name;

extern "C" {
// Here internalSubsetSAXFunc, a pointer to function, becomes the function type itself. If another
// header in the same source declares the name with different parameters, the compiler reports a
// conflict.
QUORLE_WEAK_FUNCTION(xmlSAX2InternalSubset, internalSubsetSAXFunc)
QUORLE_WEAK_FUNCTION(xmlSAX2IsStandalone, isStandaloneSAXFunc)
QUORLE_WEAK_FUNCTION(xmlSAX2HasInternalSubset, hasInternalSubsetSAXFunc)
QUORLE_WEAK_FUNCTION(xmlSAX2HasExternalSubset, hasExternalSubsetSAXFunc)
QUORLE_WEAK_FUNCTION(xmlSAX2ResolveEntity, resolveEntitySAXFunc)
QUORLE_WEAK_FUNCTION(xmlSAX2GetEntity, getEntitySAXFunc)
QUORLE_WEAK_FUNCTION(xmlSAX2EntityDecl, entityDeclSAXFunc)
QUORLE_WEAK_FUNCTION(xmlSAX2NotationDecl, notationDeclSAXFunc)
QUORLE_WEAK_FUNCTION(xmlSAX2AttributeDecl, attributeDeclSAXFunc)
QUORLE_WEAK_FUNCTION(xmlSAX2ElementDecl, elementDeclSAXFunc)
QUORLE_WEAK_FUNCTION(xmlSAX2UnparsedEntityDecl, unparsedEntityDeclSAXFunc)
QUORLE_WEAK_FUNCTION(xmlSAX2SetDocumentLocator, setDocumentLocatorSAXFunc)
QUORLE_WEAK_FUNCTION(xmlSAX2StartDocument, startDocumentSAXFunc)
QUORLE_WEAK_FUNCTION(xmlSAX2EndDocument, endDocumentSAXFunc)
QUORLE_WEAK_FUNCTION(xmlSAX2StartElement, startElementSAXFunc)
QUORLE_WEAK_FUNCTION(xmlSAX2EndElement, endElementSAXFunc)
QUORLE_WEAK_FUNCTION(xmlSAX2Reference, referenceSAXFunc)
QUORLE_WEAK_FUNCTION(xmlSAX2Characters, charactersSAXFunc)
QUORLE_WEAK_FUNCTION(xmlSAX2IgnorableWhitespace, ignorableWhitespaceSAXFunc)
QUORLE_WEAK_FUNCTION(xmlSAX2ProcessingInstruction, processingInstructionSAXFunc)
QUORLE_WEAK_FUNCTION(xmlSAX2Comment, commentSAXFunc)
QUORLE_WEAK_FUNCTION(xmlSAX2GetParameterEntity, getParameterEntitySAXFunc)
QUORLE_WEAK_FUNCTION(xmlSAX2CDataBlock, cdataBlockSAXFunc)
QUORLE_WEAK_FUNCTION(xmlSAX2ExternalSubset, externalSubsetSAXFunc)
QUORLE_WEAK_FUNCTION(xmlSAX2GetPublicId, decltype(xmlSAXLocator::getPublicId))
QUORLE_WEAK_FUNCTION(xmlSAX2GetSystemId, decltype(xmlSAXLocator::getSystemId))
QUORLE_WEAK_FUNCTION(xmlSAX2GetLineNumber, decltype(xmlSAXLocator::getLineNumber))
QUORLE_WEAK_FUNCTION(xmlSAX2GetColumnNumber, decltype(xmlSAXLocator::getColumnNumber))
[[gnu::weak]] QUORLE_EXPORT void initxmlDefaultSAXHandler(xmlSAXHandlerV1 *hdlr, int warning);
// The fillers write out their signatures, since the macro needs a pointer type to strip. Each
// takes the handler table to fill in.
[[gnu::weak]] QUORLE_EXPORT void inithtmlDefaultSAXHandler(xmlSAXHandlerV1 *hdlr);
[[gnu::weak]] QUORLE_EXPORT void initdocbDefaultSAXHandler(xmlSAXHandlerV1 *hdlr);
// The weak attribute also applies to a definition in a source that includes this header, so such a
// definition becomes a weak symbol itself.
QUORLE_WEAK_FUNCTION(__xmlParserInputBufferCreateFilename, xmlParserInputBufferCreateFilenameFunc)
QUORLE_WEAK_FUNCTION(__xmlOutputBufferCreateFilename, xmlOutputBufferCreateFilenameFunc)
}

#undef QUORLE_WEAK_FUNCTION
