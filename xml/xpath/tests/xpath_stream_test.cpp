// Expressions that take the streaming form answer as the full compiler does, over random trees and
// from several context nodes.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "quorle/parser.h"
#include "quorle/tree.h"
#include "quorle/xpath.h"
#include "quorle/xpath_internals.h"

namespace {

// Checks that the streaming form of an expression finds the same nodes, in the same order, as the
// step-by-step evaluation. Random documents come from random_tree, and nodes_of turns each result
// into a vector of pointers that can be compared. A compiled expression counts as streaming when
// its streamPattern is set. The second test lists expressions for which that must stay null.
const xmlChar *X(const char *s) { return reinterpret_cast<const xmlChar *>(s); }

// Returns the content of an element with 0 to 3 children: about a quarter texts, a quarter
// comments and half elements. Each level passes depth - 1 and an element made at depth 0 stays
// empty, so the recursion ends.
std::string random_tree(std::mt19937 &rng, int depth) {
  // Two names carry the prefix p, so the caller has to declare it on an enclosing element.
  static const char *const NAMES[] = {"a", "b", "c", "p:a", "p:b"};
  std::string out;
  int children = static_cast<int>(rng() % 4);
  for (int i = 0; i < children; i++) {
    switch (rng() % 4) {
      case 0: out += "t"; break;
      case 1: out += "<!--k-->"; break;
      default: {
        const char *name = NAMES[rng() % 5];
        out += std::string("<") + name + ">" + (depth > 0 ? random_tree(rng, depth - 1) : "") + "</" + name + ">";
      }
    }
  }
  return out;
}

// A null object or a missing node set reads as no nodes.
std::vector<xmlNodePtr> nodes_of(xmlXPathObjectPtr obj) {
  std::vector<xmlNodePtr> out;
  if (obj != nullptr && obj->nodeSet != nullptr)
    out.assign(obj->nodeSet->nodes, obj->nodeSet->nodes + obj->nodeSet->nodeCount);
  return out;
}

TEST(XPathStream, SameNodesAsTheFullCompiler) {
  const char *const EXPRS[] = {"//a",    "/r/a",  "//a/b",  "//*",       "/r//b",    ".//c",     "a/b",
                               "//a//b", "//p:a", "/r/*/c", "//a | //b", "a | b/c",  "//b/*",    "*",
                               ".",      "/r",    "//p:*",  "p:a/c",     ".//p:b/a", "/r/a/b/c", "//c | //p:b"};
  // A fixed seed gives the same trees on each run, so a failure can be repeated.
  std::mt19937 rng(29);
  for (int round = 0; round < 20; round++) {
    std::string text = "<r xmlns:p='urn:p'>" + random_tree(rng, 5) + "</r>";
    xmlDocPtr doc = xmlReadMemory(text.c_str(), static_cast<int>(text.size()), "r.xml", nullptr, 0);
    ASSERT_NE(doc, nullptr);
    xmlNodePtr root = xmlDocGetRootElement(doc);
    xmlXPathContextPtr ctx = xmlXPathNewContext(doc);
    xmlXPathRegisterNs(ctx, X("p"), X("urn:p"));
    // The compiler needs the namespaces in scope to build a streaming form for names such as p:a;
    // the test below, which gives none, expects no such form for p:a.
    xmlNsPtr inScope[] = {root->nsDecls};
    ctx->namespaces = inScope;
    ctx->namespaceCount = 1;
    std::vector<xmlNodePtr> starts = {reinterpret_cast<xmlNodePtr>(doc), root};
    // A random root can be empty. Its first child may also be a text or a comment, which tests a
    // start that has no children.
    if (root->children != nullptr) starts.push_back(root->children);
    for (const char *expr : EXPRS) {
      xmlXPathCompExprPtr comp = xmlXPathCtxtCompile(ctx, X(expr));
      ASSERT_NE(comp, nullptr) << expr;
      // Without this check an expression that fell back to the full compiler would be compared
      // with itself and pass.
      EXPECT_NE(comp->streamPattern, nullptr) << expr;
      // The parentheses leave the answer as it is and give the text for the stepped side of the
      // comparison.
      std::string full = std::string("(") + expr + ")";
      for (xmlNodePtr start : starts) {
        ctx->node = start;
        xmlXPathObjectPtr streamed = xmlXPathCompiledEval(comp, ctx);
        ctx->node = start;
        xmlXPathObjectPtr stepped = xmlXPathEval(X(full.c_str()), ctx);
        EXPECT_EQ(nodes_of(streamed), nodes_of(stepped)) << expr << " in " << text;
        ctx->node = start;
        // The boolean form must agree with whether the stepped evaluation found a node.
        EXPECT_EQ(xmlXPathCompiledEvalToBoolean(comp, ctx), nodes_of(stepped).empty() ? 0 : 1) << expr;
        xmlXPathFreeObject(streamed);
        xmlXPathFreeObject(stepped);
      }
      xmlXPathFreeCompExpr(comp);
    }
    // inScope is a local array, so the context lets go of it before it is freed.
    ctx->namespaces = nullptr;
    ctx->namespaceCount = 0;
    xmlXPathFreeContext(ctx);
    xmlFreeDoc(doc);
  }
}

TEST(XPathStream, WhatStaysWithTheFullCompiler) {
  xmlXPathContextPtr ctx = xmlXPathNewContext(nullptr);
  for (const char *expr : {"/", "..", "a[1]", "@a", "child::a", "f()", "a/..", "p:a", "1", "$v"}) {
    xmlXPathCompExprPtr comp = xmlXPathCtxtCompile(ctx, X(expr));
    // Some of these may not compile without namespaces; there is then no form to check.
    if (comp != nullptr) {
      EXPECT_EQ(comp->streamPattern, nullptr) << expr;
    }
    xmlXPathFreeCompExpr(comp);
  }
  xmlXPathFreeContext(ctx);
}

}  // namespace
