// Component records: their x86-64 layout (schema_layout.h), the enumerations' numbers, and the kind
// and facet texts that messages print.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "model/model_internal.h"
#include "model/reporting.h"
#include "quorle/errors.h"
#include "quorle/parser.h"
#include "quorle/schema_components.h"
#include "quorle/schema_types.h"
#include "schema_layout.h"

namespace {

// Pins values that other code and users' messages rely on: enumeration numbers, flag bits, and the
// wording used for components, nodes and facets. It also drives the item list through growth,
// removal and a bad index. Most records come from the built-in types or a small parsed document,
// while a few are zeroed structures on the stack with just the fields that the wording depends on.
TEST(SchemaRecords, EnumerationNumbers) {
  EXPECT_EQ(XML_SCHEMAS_ANYSIMPLETYPE, 46);
  EXPECT_EQ(XML_SCHEMAS_HEXBINARY, 43);
  EXPECT_EQ(XML_SCHEMA_WHITESPACE_COLLAPSE, 3);
  EXPECT_EQ(XML_SCHEMA_FACET_MININCLUSIVE, 1000);
  EXPECT_EQ(XML_SCHEMA_FACET_MINLENGTH, 1011);
  EXPECT_EQ(XML_SCHEMA_TYPE_ATTRIBUTE_USE, 26);
  EXPECT_EQ(XML_SCHEMA_EXTRA_ATTR_USE_PROHIB, 2001);
  EXPECT_EQ(XML_SCHEMA_CONTENT_ANY, 7);
  // Flags are single bits, here bit 30 and below it bit 27, so they can be combined with OR in one
  // field.
  EXPECT_EQ(XML_SCHEMAS_TYPE_REDEFINED, 0x40000000);
  EXPECT_EQ(XML_SCHEMAS_TYPE_HAS_FACETS, 0x8000000);
  EXPECT_EQ(XML_SCHEMAS_ELEM_FINAL_RESTRICTION, 0x10000);
  EXPECT_EQ(XML_SCHEMAS_INCLUDING_CONVERT_NS, 0x200);
}

TEST(SchemaRecords, KindAndFacetTexts) {
  using namespace quorle::schemas;
  EXPECT_STREQ(itemTypeToStr(XML_SCHEMA_TYPE_ANY), "wildcard (any)");
  // The attribute wildcard has no text of its own and gets the same fallback as an unknown number
  // such as 12345.
  EXPECT_STREQ(itemTypeToStr(XML_SCHEMA_TYPE_ANY_ATTRIBUTE), "Not a schema component");
  EXPECT_STREQ(itemTypeToStr(XML_SCHEMA_TYPE_IDC_KEYREF), "keyref identity-constraint");
  EXPECT_STREQ(itemTypeToStr(XML_SCHEMA_EXTRA_QNAMEREF), "[helper component] QName reference");
  EXPECT_STREQ(itemTypeToStr(12345), "Not a schema component");
  EXPECT_STREQ(componentTypeStr(xmlSchemaGetBuiltInType(XML_SCHEMAS_ANYTYPE)), "complex type definition");
  EXPECT_STREQ(componentTypeStr(xmlSchemaGetBuiltInType(XML_SCHEMAS_ANYSIMPLETYPE)), "simple type definition");
  EXPECT_STREQ(facetTypeToString(XML_SCHEMA_FACET_FRACTIONDIGITS), "fractionDigits");
  EXPECT_STREQ(facetTypeToString(XML_SCHEMA_FACET_MINLENGTH), "minLength");
  // 999 and 1012 lie just outside the facet numbers, which run from 1000 to 1011.
  EXPECT_STREQ(facetTypeToString(999), "Internal Error");
  EXPECT_STREQ(facetTypeToString(1012), "Internal Error");
}

TEST(SchemaRecords, BlankTexts) {
  using quorle::schemas::isBlank;
  const xmlChar *text = reinterpret_cast<const xmlChar *>(" \tx");
  // Length -1 means the text runs to its terminating zero. Null counts as blank whatever the
  // length, and length 2 covers only the space and tab before the x.
  EXPECT_EQ(isBlank(reinterpret_cast<const xmlChar *>(""), -1), 1);
  EXPECT_EQ(isBlank(nullptr, 5), 1);
  EXPECT_EQ(isBlank(text, -1), 0);
  EXPECT_EQ(isBlank(text, 2), 1);
}

// A missing str1 is stored as an empty string, so the number of entries still equals the number of
// errors.
void recordError(void *data, xmlErrorPtr error) {
  static_cast<std::vector<std::string> *>(data)->push_back(error->str1 != nullptr ? error->str1 : "");
}

TEST(SchemaRecords, ItemListsGrowAndShrink) {
  using namespace quorle::schemas;
  // The list stores only addresses: these point into a local array, so freeing the list must not
  // free its items.
  int items[50];
  xmlSchemaItemList *list = itemListCreate();
  ASSERT_NE(list, nullptr);
  // The size given applies to the first allocation. After that a full list doubles: the 11th item
  // takes it from 10 to 20, the 21st from 20 to 40.
  ASSERT_EQ(itemListAddSize(list, 10, &items[0]), 0);
  EXPECT_EQ(list->sizeItems, 10);
  for (int i = 1; i < 11; i++) ASSERT_EQ(itemListAdd(list, &items[i]), 0);
  EXPECT_EQ(list->sizeItems, 20);
  for (int i = 11; i < 21; i++) ASSERT_EQ(itemListAdd(list, &items[i]), 0);
  EXPECT_EQ(list->sizeItems, 40);
  EXPECT_EQ(list->nbItems, 21);
  // Removal closes the gap by moving later items down, so the former second item is now first.
  ASSERT_EQ(itemListRemove(list, 0), 0);
  EXPECT_EQ(list->items[0], &items[1]);
  EXPECT_EQ(list->nbItems, 20);
  std::vector<std::string> errors;
  xmlSetStructuredErrorFunc(&errors, recordError);
  // nbItems is one past the last valid index. The call must fail and report exactly one error.
  EXPECT_EQ(itemListRemove(list, list->nbItems), -1);
  xmlSetStructuredErrorFunc(nullptr, nullptr);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "Internal error: xmlSchemaItemListRemove, index error.\n");
  while (list->nbItems > 1) ASSERT_EQ(itemListRemove(list, 0), 0);
  // Removing the last item also releases the array, leaving the list as if newly created.
  ASSERT_EQ(itemListRemove(list, 0), 0);
  EXPECT_EQ(list->items, nullptr);
  EXPECT_EQ(list->sizeItems, 0);
  itemListFree(list);
  xmlSchemaItemList *fresh = itemListCreate();
  ASSERT_EQ(itemListAdd(fresh, &items[0]), 0);
  // Without a size given, the first allocation holds 20 items.
  EXPECT_EQ(fresh->sizeItems, 20);
  itemListFree(fresh);
}

TEST(SchemaRecords, DesignationsInMessages) {
  using namespace quorle::schemas;
  EXPECT_STREQ(formatQName(nullptr, nullptr).c_str(), "(NULL)");
  EXPECT_STREQ(formatQName(reinterpret_cast<const xmlChar *>("urn:a"), reinterpret_cast<const xmlChar *>("b")).c_str(),
               "{urn:a}b");
  // The default namespace applies to c but not to its unprefixed attribute a, which is therefore
  // named without a URI. The declaration of p is not in the attribute list, so p:b directly
  // follows a.
  const char *text = "<r xmlns='urn:r'><c a='1' xmlns:p='urn:p' p:b='2'/></r>";
  xmlDocPtr doc = xmlReadMemory(text, static_cast<int>(strlen(text)), "d.xml", nullptr, 0);
  ASSERT_NE(doc, nullptr);
  xmlNodePtr c = xmlDocGetRootElement(doc)->children;
  EXPECT_STREQ(nodeDesignation(c).c_str(), "Element '{urn:r}c': ");
  EXPECT_STREQ(nodeDesignation(reinterpret_cast<xmlNodePtr>(c->attributes)).c_str(),
               "Element '{urn:r}c', attribute 'a': ");
  EXPECT_STREQ(nodeDesignation(reinterpret_cast<xmlNodePtr>(c->attributes->next)).c_str(),
               "Element '{urn:r}c', attribute '{urn:p}b': ");
  EXPECT_STREQ(nodeDesignation(nullptr).c_str(), "");
  xmlFreeDoc(doc);

  EXPECT_STREQ(itemDesignation(xmlSchemaGetBuiltInType(XML_SCHEMAS_INT)).c_str(), "atomic type 'xs:int'");
  EXPECT_STREQ(itemDesignation(xmlSchemaGetBuiltInType(XML_SCHEMAS_IDREFS)).c_str(), "list type 'xs:IDREFS'");
  EXPECT_STREQ(itemDesignation(xmlSchemaGetBuiltInType(XML_SCHEMAS_ANYTYPE)).c_str(), "simple type 'xs:anyType'");
  // Zeroed, the record has no name and no global flag, so it is described as local, with the
  // variety read from its flags. Once the global flag and a name are set, the name replaces the
  // word "local".
  xmlSchemaType local{};
  local.type = XML_SCHEMA_TYPE_SIMPLE;
  local.flags = XML_SCHEMAS_TYPE_VARIETY_UNION;
  EXPECT_STREQ(itemDesignation(&local).c_str(), "local union type");
  local.flags |= XML_SCHEMAS_TYPE_GLOBAL;
  local.name = reinterpret_cast<const xmlChar *>("u");
  EXPECT_STREQ(itemDesignation(&local).c_str(), "union type 'u'");
  xmlSchemaType complex{};
  complex.type = XML_SCHEMA_TYPE_COMPLEX;
  EXPECT_STREQ(itemDesignation(&complex).c_str(), "local complex type");
  xmlSchemaFacet facet{};
  facet.type = XML_SCHEMA_FACET_TOTALDIGITS;
  EXPECT_STREQ(itemDesignation(&facet).c_str(), "facet 'totalDigits'");
}

}  // namespace
