// Making components during a construction: registration in the declaring document's bucket with the
// lists' first sizes, the pending list, redefinitions, annotation chains, wildcard namespace copies,
// and freeing schemas, buckets and component lists exactly once.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "model/parser_context.h"
#include "model/schema_internal.h"
#include "quorle/errors.h"
#include "quorle/memory.h"

namespace {

using namespace quorle::schemas;

// Makes schema components through the add and new functions and checks which lists they join, then
// how they are linked, copied and freed. The constructor's current bucket decides where a
// component is registered, so tests switch con_->bucket to steer it. Types, sequences and
// attributes also enter the constructor's pending list, in the order they were made. The parser
// context is a zeroed member of the fixture, wired by hand to a construction context and one main
// bucket, and internal errors are collected in messages.
const xmlChar *X(const char *s) { return reinterpret_cast<const xmlChar *>(s); }

std::vector<std::string> messages;
void record(void *, xmlErrorPtr e) {
  messages.push_back(std::to_string(e->code) + " " + (e->message != nullptr ? e->message : ""));
}

// The memory comes from xmlMalloc because the library, or xmlFree in a test, releases it later.
// Clearing the bytes suits only plain structs; it leaves their pointers null.
template <typename T> T *zeroed() {
  auto *p = static_cast<T *>(xmlMalloc(sizeof(T)));
  memset(p, 0, sizeof(T));
  return p;
}

class SchemaConstruction : public ::testing::Test {
 protected:
  void SetUp() override {
    messages.clear();
    xmlSetStructuredErrorFunc(nullptr, record);
    dict_ = xmlDictCreate();
    con_ = constructionCtxtCreate(dict_);
    ASSERT_NE(con_, nullptr);
    bucket_ = zeroed<xmlSchemaBucket>();
    bucket_->kind = BucketKind::Main;
    con_->bucket = bucket_;
    // The context does not come from the library's own creation function, so its kind has to be
    // set here.
    ctxt_.reporter.kind = kParserContext;
    ctxt_.constructor = con_;
  }
  void TearDown() override {
    // The bucket goes first with the components registered in it, and the dictionary last, since
    // the construction context was created over it.
    bucketFree(bucket_);
    constructionCtxtFree(con_);
    xmlDictFree(dict_);
    xmlSetStructuredErrorFunc(nullptr, nullptr);
  }
  xmlDictPtr dict_ = nullptr;
  xmlSchemaConstructionCtxt *con_ = nullptr;
  xmlSchemaBucket *bucket_ = nullptr;
  _xmlSchemaParserCtxt ctxt_{};
};

TEST_F(SchemaConstruction, GlobalsAndLocalsGrowFromTheirFirstSizes) {
  // All six types share one name, and none is refused: addType registers without looking for
  // duplicates.
  for (int i = 0; i < 6; i++)
    ASSERT_NE(addType(&ctxt_, XML_SCHEMA_TYPE_COMPLEX, X("t"), nullptr, nullptr, true), nullptr);
  EXPECT_EQ(bucket_->globals->nbItems, 6);
  // Ten is what a first size of five gives when it doubles for the sixth item; twenty below is ten
  // doubled for the eleventh.
  EXPECT_EQ(bucket_->globals->sizeItems, 10);
  for (int i = 0; i < 11; i++) ASSERT_NE(addParticle(&ctxt_, nullptr, 1, 1), nullptr);
  EXPECT_EQ(bucket_->locals->nbItems, 11);
  EXPECT_EQ(bucket_->locals->sizeItems, 20);
  // Types are pending for fixup; particles are not.
  EXPECT_EQ(con_->pending->nbItems, 6);
}

TEST_F(SchemaConstruction, WhatFixupVisitsIsPending) {
  xmlSchemaModelGroupPtr all = addModelGroup(&ctxt_, XML_SCHEMA_TYPE_ALL, nullptr);
  xmlSchemaModelGroupPtr seq = addModelGroup(&ctxt_, XML_SCHEMA_TYPE_SEQUENCE, nullptr);
  xmlSchemaAttributePtr attr = addAttribute(&ctxt_, X("a"), X("urn:t"), nullptr, true);
  xmlSchemaAttributeUsePtr use = addAttributeUse(&ctxt_, nullptr);
  xmlSchemaQNameRefPtr ref = newQNameRef(&ctxt_, XML_SCHEMA_TYPE_ELEMENT, X("e"), nullptr);
  xmlSchemaWildcardPtr any = addWildcard(&ctxt_, XML_SCHEMA_TYPE_ANY, nullptr);
  ASSERT_TRUE(all && seq && attr && use && ref && any);
  std::vector<void *> pending(con_->pending->items, con_->pending->items + con_->pending->nbItems);
  // Only the sequence and the attribute wait for fixup, in the order they were made. The all
  // group, attribute use, reference and wildcard do not.
  EXPECT_EQ(pending, (std::vector<void *>{seq, attr}));
  EXPECT_EQ(bucket_->globals->nbItems, 1);
  // Everything but the global attribute is local: two model groups, the attribute use, the
  // reference and the wildcard.
  EXPECT_EQ(bucket_->locals->nbItems, 5);
  // The reference has a type of its own and keeps the kind of component it refers to in itemType.
  EXPECT_EQ(ref->type, XML_SCHEMA_EXTRA_QNAMEREF);
  EXPECT_EQ(ref->itemType, XML_SCHEMA_TYPE_ELEMENT);
  EXPECT_EQ(use->type, XML_SCHEMA_TYPE_ATTRIBUTE_USE);
}

TEST_F(SchemaConstruction, GlobalTypesOfARedefineAreRecorded) {
  // Only its address matters: the recorded redefinitions must point back to it.
  xmlSchemaBucket redefined{};
  ctxt_.isRedefine = 1;
  ctxt_.redefined = &redefined;
  // A value other than zero, so that the check below can see it being reset.
  ctxt_.redefCounter = 3;
  xmlSchemaTypePtr first = addType(&ctxt_, XML_SCHEMA_TYPE_SIMPLE, X("a"), X("urn:t"), nullptr, true);
  // A local type made between the two global ones must leave no record, so the chain goes straight
  // from first to second.
  xmlSchemaTypePtr local = addType(&ctxt_, XML_SCHEMA_TYPE_SIMPLE, nullptr, X("urn:t"), nullptr, false);
  xmlSchemaTypePtr second = addType(&ctxt_, XML_SCHEMA_TYPE_COMPLEX, X("b"), X("urn:t"), nullptr, true);
  ASSERT_TRUE(first && local && second);
  EXPECT_EQ(ctxt_.redefCounter, 0);
  ASSERT_NE(con_->redefs, nullptr);
  EXPECT_EQ(con_->redefs->item, first);
  EXPECT_EQ(con_->redefs->targetBucket, &redefined);
  EXPECT_STREQ(reinterpret_cast<const char *>(con_->redefs->refName), "a");
  ASSERT_NE(con_->redefs->next, nullptr);
  EXPECT_EQ(con_->redefs->next->item, second);
  EXPECT_EQ(con_->redefs->next, con_->lastRedef);
  EXPECT_EQ(ctxt_.redef, con_->lastRedef);
}

TEST_F(SchemaConstruction, AnnotationChains) {
  xmlSchemaTypePtr type = addType(&ctxt_, XML_SCHEMA_TYPE_SIMPLE, X("t"), nullptr, nullptr, true);
  xmlSchemaAnnotPtr annots[3] = {zeroed<xmlSchemaAnnot>(), zeroed<xmlSchemaAnnot>(), zeroed<xmlSchemaAnnot>()};
  // Each annotation goes to the end of the chain, so the type keeps pointing at the first one, and
  // the call returns what it was given.
  for (xmlSchemaAnnotPtr a : annots) EXPECT_EQ(addAnnotation(type, a), a);
  EXPECT_EQ(type->annot, annots[0]);
  EXPECT_EQ(type->annot->next->next, annots[2]);
  // An attribute use keeps no annotation: refused, and the annotation stays the caller's.
  xmlSchemaAttributeUsePtr use = addAttributeUse(&ctxt_, nullptr);
  xmlSchemaAnnotPtr loose = zeroed<xmlSchemaAnnot>();
  EXPECT_EQ(addAnnotation(use, loose), loose);
  EXPECT_EQ(use->annot, nullptr);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "3069 Internal error: xmlSchemaAddAnnotation, The item is not a annotated schema component");
  // The refused annotation was never linked to the use, so the test must free it. It is all zeros
  // and holds nothing else to release.
  xmlFree(loose);
}

TEST_F(SchemaConstruction, WildcardNamespaceSetsAreCopied) {
  xmlSchemaWildcardPtr source = addWildcard(&ctxt_, XML_SCHEMA_TYPE_ANY, nullptr);
  xmlSchemaWildcardPtr dest = addWildcard(&ctxt_, XML_SCHEMA_TYPE_ANY_ATTRIBUTE, nullptr);
  source->nsSet = newWildcardNsConstraint(&ctxt_);
  source->nsSet->value = X("urn:a");
  // The second entry keeps a null value, which the copy must carry over as an entry and not take
  // for the end of the chain.
  source->nsSet->next = newWildcardNsConstraint(&ctxt_);
  source->negNsSet = newWildcardNsConstraint(&ctxt_);
  source->negNsSet->value = X("urn:not");
  // The target already has a negated constraint, so the copy has to replace it and not just fill
  // an empty field.
  dest->negNsSet = newWildcardNsConstraint(&ctxt_);
  ASSERT_EQ(cloneWildcardNsConstraints(&ctxt_, dest, source), 0);
  ASSERT_NE(dest->nsSet, nullptr);
  // The value pointers are the same, since the strings are shared; the constraint records are
  // separate, as the negNsSet check shows.
  EXPECT_EQ(dest->nsSet->value, source->nsSet->value);
  ASSERT_NE(dest->nsSet->next, nullptr);
  EXPECT_EQ(dest->nsSet->next->value, nullptr);
  ASSERT_NE(dest->negNsSet, nullptr);
  EXPECT_NE(dest->negNsSet, source->negNsSet);
  EXPECT_EQ(dest->negNsSet->value, source->negNsSet->value);
}

TEST_F(SchemaConstruction, NodesAndGlobality) {
  xmlNode node{};
  xmlSchemaTypePtr type = addType(&ctxt_, XML_SCHEMA_TYPE_SIMPLE, X("t"), nullptr, &node, true);
  xmlSchemaParticlePtr particle = addParticle(&ctxt_, &node, 0, 1);
  xmlSchemaAttributePtr attr = addAttribute(&ctxt_, X("a"), nullptr, &node, false);
  EXPECT_EQ(componentNode(type), &node);
  EXPECT_EQ(componentNode(particle), &node);
  EXPECT_EQ(componentNode(attr), &node);
  xmlSchemaFacet facet{};
  facet.type = XML_SCHEMA_FACET_LENGTH;
  facet.node = &node;
  // A facet gives null although its node is set: componentNode does not answer for this kind.
  EXPECT_EQ(componentNode(&facet), nullptr);
  // Being made as a global puts the type in the bucket's globals but does not set the flag, and
  // isGlobalItem goes by the flag.
  EXPECT_FALSE(isGlobalItem(type));
  type->flags |= XML_SCHEMAS_TYPE_GLOBAL;
  EXPECT_TRUE(isGlobalItem(type));
  EXPECT_FALSE(isGlobalItem(attr));
  // A particle counts as global although nothing marked it so, unlike the local attribute above.
  EXPECT_TRUE(isGlobalItem(particle));
}

TEST_F(SchemaConstruction, AnUnknownComponentIsReportedAndLeftAlone) {
  // Holds nothing but the leading kind number, so the free function may read no further than that.
  // It lives on the stack, so freeing it would be an error.
  struct {
    int kind;
  } stray{XML_SCHEMA_TYPE_EXTENSION};
  xmlSchemaItemList *list = itemListCreate();
  itemListAdd(list, &stray);
  componentListFree(list);
  // The list is emptied even though its item was not freed; the list itself still has to be
  // released.
  EXPECT_EQ(list->nbItems, 0);
  itemListFree(list);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0],
            "3069 Internal error: xmlSchemaComponentListFree, unexpected component type 'Not a schema "
            "component'\n");
}

// A schema whose import bucket holds the imported namespace's own schema record frees that record
// once (the leak and double-free checks of the sanitizer watch it).
TEST_F(SchemaConstruction, SchemasFreeTheirImportsOnce) {
  xmlSchemaPtr main = newSchema(&ctxt_);
  xmlSchemaPtr imported = newSchema(&ctxt_);
  ASSERT_TRUE(main && imported);
  auto *importBucket = zeroed<xmlSchemaBucket>();
  importBucket->kind = BucketKind::Import;
  importBucket->schema = imported;
  auto *includeBucket = zeroed<xmlSchemaBucket>();
  includeBucket->kind = BucketKind::Include;
  // Switching the current bucket gives each of the two its own component, so freeing the schema
  // has to reach into both.
  con_->bucket = importBucket;
  ASSERT_NE(addType(&ctxt_, XML_SCHEMA_TYPE_SIMPLE, X("i"), X("urn:i"), nullptr, true), nullptr);
  con_->bucket = includeBucket;
  ASSERT_NE(addParticle(&ctxt_, nullptr, 1, 1), nullptr);
  // The fixture's bucket becomes current again. It is in neither of the main schema's collections,
  // so TearDown still frees it.
  con_->bucket = bucket_;
  main->schemasImports = xmlHashCreateDict(5, dict_);
  ASSERT_EQ(xmlHashAddEntry(main->schemasImports, X("urn:i"), importBucket), 0);
  addItemSize(reinterpret_cast<xmlSchemaItemList **>(&main->includes), 5, includeBucket);
  main->annot = zeroed<xmlSchemaAnnot>();
  // One call has to release the import bucket with its schema record, the include bucket and the
  // annotation, since the test frees none of them itself.
  xmlSchemaFree(main);
  // Freeing a null schema must do nothing and report nothing.
  xmlSchemaFree(nullptr);
  EXPECT_TRUE(messages.empty());
}

}  // namespace
