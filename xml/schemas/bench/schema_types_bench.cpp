// Speed of the built-in datatypes: lexical checks per second with and without the value, and the
// canonical text of doubles.
#include <string>
#include <vector>

#include "quorle/memory.h"
#include "quorle/regexp.h"
#include "quorle/schema_types.h"
#include "suite_bench.h"

namespace {

// The pointer borrows the string's buffer and is good only as long as the string lives unchanged.
// A temporary passed to it lasts until the end of the full expression, which is enough for a
// direct call argument.
const xmlChar *X(const std::string &s) { return reinterpret_cast<const xmlChar *>(s.c_str()); }

constexpr int kValues = 1000;

// A thousand distinct texts of one type, checked in turn.
void benchCheck(const char *name, xmlSchemaValType type, const std::vector<std::string> &texts, bool withValue) {
  xmlSchemaTypePtr t = xmlSchemaGetBuiltInType(type);
  // One timed call goes through the whole vector. In check-only runs val stays null, and freeing
  // null does nothing, so both modes share one loop body.
  double seconds = suite_bench::seconds_per_call([&] {
    for (const std::string &text : texts) {
      xmlSchemaValPtr val = nullptr;
      int r = xmlSchemaValPredefTypeNode(t, X(text), withValue ? &val : nullptr, nullptr);
      suite_bench::keep(r);
      xmlSchemaFreeValue(val);
    }
  });
  // A call handling 1000 texts in 0.0001 s is 10 million per second, reported as 10.
  suite_bench::report(name, static_cast<double>(texts.size()) / seconds / 1e6, "Mvalues/s");
}

// Takes a plain function pointer, so only lambdas without captures can be passed.
std::vector<std::string> texts(std::string (*make)(int)) {
  std::vector<std::string> out;
  for (int i = 0; i < kValues; i++) out.push_back(make(i));
  return out;
}

}  // namespace

int main() {
  xmlSchemaInitTypes();
  // Runs from -3000000 to 4911081, which covers both signs and stays within xs:int.
  auto ints = texts([](int i) { return std::to_string(i * 7919 - 3000000); });
  // The fraction is not padded: i = 205 gives "6355.5".
  auto decimals = texts([](int i) { return std::to_string(i * 31) + "." + std::to_string(i % 100); });
  auto dateTimes = texts([](int i) {
    char buf[40];
    // Each modulus keeps its field valid, and days stop at 28 so that every month has them. For i
    // = 59 the text is 2059-12-04T11:59:53.059Z.
    snprintf(buf, sizeof(buf), "20%02d-%02d-%02dT%02d:%02d:%02d.%03dZ", i % 100, i % 12 + 1, i % 28 + 1, i % 24, i % 60,
             (i * 7) % 60, i % 1000);
    return std::string(buf);
  });
  for (bool withValue : {false, true}) {
    std::string suffix = withValue ? "_with_value" : "_check_only";
    benchCheck(("schema_lexical_int" + suffix).c_str(), XML_SCHEMAS_INT, ints, withValue);
    benchCheck(("schema_lexical_decimal" + suffix).c_str(), XML_SCHEMAS_DECIMAL, decimals, withValue);
    benchCheck(("schema_lexical_dateTime" + suffix).c_str(), XML_SCHEMAS_DATETIME, dateTimes, withValue);
  }

  // A 20-character string against a pattern facet, as a schema's restriction of string checks it.
  auto strings = texts([](int i) {
    // The prefix is 10 characters long, as the number keeps six digits up to 100999. The padding
    // letter follows from the current length, so i = 0 gives "AB-100000-klmnopqrst", which matches
    // the pattern below.
    std::string s = "AB-" + std::to_string(100000 + i) + "-";
    while (s.size() < 20) s += static_cast<char>('a' + s.size() % 26);
    return s;
  });
  xmlSchemaFacetPtr pattern = xmlSchemaNewFacet();
  pattern->type = XML_SCHEMA_FACET_PATTERN;
  // The facet is assembled by hand, without a schema. It owns the compiled expression, which
  // xmlSchemaFreeFacet releases with it.
  pattern->regexp = xmlRegexpCompile(reinterpret_cast<const xmlChar *>("[A-Z]{2}-\\d{6}-[a-z]+"));
  xmlSchemaTypePtr stringType = xmlSchemaGetBuiltInType(XML_SCHEMAS_STRING);
  for (bool withValue : {false, true}) {
    double seconds = suite_bench::seconds_per_call([&] {
      for (const std::string &text : strings) {
        xmlSchemaValPtr val = nullptr;
        int r = withValue ? xmlSchemaValPredefTypeNodeNoNorm(stringType, X(text), &val, nullptr)
                          : xmlSchemaValPredefTypeNode(stringType, X(text), nullptr, nullptr);
        // Adding the two results keeps both calls observable to the optimizer.
        r += xmlSchemaValidateFacet(stringType, pattern, X(text), val);
        suite_bench::keep(r);
        xmlSchemaFreeValue(val);
      }
    });
    suite_bench::report(withValue ? "schema_lexical_string20_pattern_with_value" : "schema_lexical_string20_pattern",
                        static_cast<double>(strings.size()) / seconds / 1e6, "Mvalues/s");
  }
  xmlSchemaFreeFacet(pattern);

  std::vector<xmlSchemaValPtr> doubles;
  xmlSchemaTypePtr doubleType = xmlSchemaGetBuiltInType(XML_SCHEMAS_DOUBLE);
  for (int i = 0; i < kValues; i++) {
    xmlSchemaValPtr v = nullptr;
    // Parsed ahead of the timing, so that only the printing is measured. i = 1 gives the text
    // "10000000.001370".
    xmlSchemaValidatePredefinedType(doubleType, X(std::to_string(i * 1.37e-3 + i * 1e7)), &v);
    doubles.push_back(v);
  }
  double seconds = suite_bench::seconds_per_call([&] {
    for (xmlSchemaValPtr v : doubles) {
      const xmlChar *text = nullptr;
      xmlSchemaGetCanonValue(v, &text);
      suite_bench::keep(text);
      // Each call returns a newly allocated text that the caller must free, so the figure includes
      // an allocation and a release per value.
      xmlFree(const_cast<xmlChar *>(text));
    }
  });
  suite_bench::report("schema_canonical_double", static_cast<double>(doubles.size()) / seconds / 1e6, "Mvalues/s");
  for (xmlSchemaValPtr v : doubles) xmlSchemaFreeValue(v);
  return 0;
}
