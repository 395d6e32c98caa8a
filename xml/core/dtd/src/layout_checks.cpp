// Layout of the records other modules read and allocate directly (x86-64 Linux).
#include <cstddef>

#include "quorle/valid.h"

// Stops the build when the size of a checked record or the offset of a checked field differs from
// the number written here. Nothing runs: the compiler settles each assertion. Inserting or
// reordering a field shifts what follows it, so a struct and its numbers must change together; in
// xmlID, for instance, the document pointer at 40 takes 8 bytes and ends the record at 48.
static_assert(sizeof(xmlElementContent) == 48);
static_assert(offsetof(xmlElementContent, occurrence) == 4);
static_assert(offsetof(xmlElementContent, first) == 16);
static_assert(offsetof(xmlElementContent, parent) == 32);
static_assert(offsetof(xmlElementContent, prefix) == 40);
static_assert(sizeof(xmlElement) == 112);
static_assert(offsetof(xmlElement, elementType) == 72);
static_assert(offsetof(xmlElement, content) == 80);
static_assert(offsetof(xmlElement, compiledModel) == 104);
static_assert(sizeof(xmlAttribute) == 120);
static_assert(offsetof(xmlAttribute, nextOfElement) == 72);
static_assert(offsetof(xmlAttribute, defaultValue) == 88);
static_assert(offsetof(xmlAttribute, elementName) == 112);
static_assert(sizeof(xmlNotation) == 24);
static_assert(sizeof(xmlEnumeration) == 16);
static_assert(sizeof(xmlID) == 48);
static_assert(offsetof(xmlID, line) == 32);
static_assert(offsetof(xmlID, document) == 40);
static_assert(sizeof(xmlRef) == 40);
static_assert(sizeof(xmlValidCtxt) == 112);
static_assert(offsetof(xmlValidCtxt, parserMarker) == 48);
static_assert(offsetof(xmlValidCtxt, stateStack) == 88);
static_assert(offsetof(xmlValidCtxt, automatonState) == 104);
