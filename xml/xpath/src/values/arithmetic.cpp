// Arithmetic on the value stack: the right operand is popped as a number, the left one is converted
// in place on the stack and receives the result. Division and modulo follow IEEE 754 with XPath's
// special values.
#include <cmath>

#include "values/values_internal.h"

namespace {

enum class Operation { Add, Subtract, Multiply, Divide, Modulo };

double divide(double left, double right) {
  if (xmlXPathIsNaN(left) || xmlXPathIsNaN(right)) return xmlXPathNAN;
  if (right == 0) {
    if (left == 0) return xmlXPathNAN;
    bool negative = (left < 0) != (xmlXPathGetSign(right) != 0);
    return negative ? xmlXPathNINF : xmlXPathPINF;
  }
  return left / right;
}

// Makes the top of the stack a number; false (error 11 reported) when it cannot become one.
bool top_as_number(xmlXPathParserContextPtr ctxt) {
  if (ctxt->value == nullptr) {
    xmlXPathErr(ctxt, XPATH_INVALID_TYPE);
    return false;
  }
  if (ctxt->value->type != XPATH_NUMBER) xmlXPathNumberFunction(ctxt, 1);
  if (ctxt->value == nullptr || ctxt->value->type != XPATH_NUMBER) {
    xmlXPathErr(ctxt, XPATH_INVALID_TYPE);
    return false;
  }
  return true;
}

void apply(xmlXPathParserContextPtr ctxt, Operation op) {
  if (ctxt == nullptr) return;
  xmlXPathObjectPtr arg = valuePop(ctxt);
  if (arg == nullptr) {
    xmlXPathErr(ctxt, XPATH_INVALID_OPERAND);
    return;
  }
  double right = xmlXPathCastToNumber(arg);
  xmlXPathReleaseObject(ctxt->context, arg);
  if (!top_as_number(ctxt)) return;
  double &left = ctxt->value->numberValue;
  switch (op) {
    case Operation::Add: left = left + right; break;
    case Operation::Subtract: left = left - right; break;
    case Operation::Multiply: left = left * right; break;
    case Operation::Divide: left = divide(left, right); break;
    case Operation::Modulo: left = right == 0 ? xmlXPathNAN : std::fmod(left, right); break;
  }
}

}  // namespace

extern "C" {

void xmlXPathAddValues(xmlXPathParserContextPtr ctxt) { apply(ctxt, Operation::Add); }
void xmlXPathSubValues(xmlXPathParserContextPtr ctxt) { apply(ctxt, Operation::Subtract); }
void xmlXPathMultValues(xmlXPathParserContextPtr ctxt) { apply(ctxt, Operation::Multiply); }
void xmlXPathDivValues(xmlXPathParserContextPtr ctxt) { apply(ctxt, Operation::Divide); }
void xmlXPathModValues(xmlXPathParserContextPtr ctxt) { apply(ctxt, Operation::Modulo); }

void xmlXPathValueFlipSign(xmlXPathParserContextPtr ctxt) {
  if (ctxt == nullptr || ctxt->context == nullptr) return;
  if (!top_as_number(ctxt)) return;
  double &value = ctxt->value->numberValue;
  if (xmlXPathIsNaN(value)) return;
  if (xmlXPathIsInf(value) == 1) value = xmlXPathNINF;
  else if (xmlXPathIsInf(value) == -1) value = xmlXPathPINF;
  else if (value == 0) value = xmlXPathGetSign(value) ? 0.0 : xmlXPathNZERO;
  else value = -value;
}

}  // extern "C"
