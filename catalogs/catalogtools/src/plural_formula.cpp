// Plural formulas under the catalog tools' names: the runtime's parser and evaluator, built in.
#include "lingo.h"
#include "plural.h"

static_assert(sizeof(parse_args) == sizeof(vernac_parse_args));

int parse_plural_expression(struct parse_args *arg) {
  vernac_parse_args args{nullptr, arg->cp};
  int result = vernac_lingoparse(&args);
  arg->res = args.res;
  arg->cp = args.cp;
  return result;
}
