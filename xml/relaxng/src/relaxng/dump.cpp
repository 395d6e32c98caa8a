// Debug dumps of a compiled RELAX NG grammar: its definitions as RELAX NG-like text, or the
// prepared schema document.
#include <cstdio>

#include "quorle/globals.h"
#include "quorle/save.h"
#include "relaxng/relaxng_internal.h"

namespace quorle::relaxng {

namespace {

const char *S(const xmlChar *s) { return reinterpret_cast<const char *>(s); }

// The references being printed on the current path; a reference met again prints only its tags,
// so recursive grammars end. The walk keeps its own stack.
struct Printer {
  FILE *out;
  // A frame stays on the stack from its opening tag until everything pushed above it is gone, so
  // meeting it a second time with opened set means only the closing tag is left.
  struct Frame {
    xmlRelaxNGDefinePtr def;
    bool opened;
  };
  Frame *stack = nullptr;
  int count = 0, capacity = 0;

  ~Printer() { xmlFree(stack); }

  // Doubles the stack from 32 frames when it is full. The new block goes into a separate variable
  // first, so a failed xmlRealloc leaves the old stack valid for the destructor to free.
  bool push(xmlRelaxNGDefinePtr def) {
    if (count == capacity) {
      int grown = capacity == 0 ? 32 : capacity * 2;
      auto *bigger = static_cast<Frame *>(xmlRealloc(stack, sizeof(Frame) * static_cast<size_t>(grown)));
      if (bigger == nullptr) return false;
      stack = bigger;
      capacity = grown;
    }
    stack[count++] = Frame{def, false};
    return true;
  }

  // Counts only frames already opened, since a sibling reference still waiting on the stack is not
  // an ancestor. References are matched by the definition they lead to and not by their own
  // record, because each use of a name has a record of its own.
  bool onPath(xmlRelaxNGDefinePtr target) const {
    for (int i = 0; i < count; i++)
      if (stack[i].opened &&
          (stack[i].def->type == kRef || stack[i].def->type == kParentRef || stack[i].def->type == kExternalRef) &&
          stack[i].def->content == target)
        return true;
    return false;
  }

  // Names the kinds whose tags carry nothing but the element name; null for the rest, which
  // close() relies on to print nothing for kNoop and kStart.
  static const char *tag(int kind) {
    switch (kind) {
      case kList: return "list";
      case kAttribute: return "attribute";
      case kOptional: return "optional";
      case kZeroOrMore: return "zeroOrMore";
      case kOneOrMore: return "oneOrMore";
      case kChoice: return "choice";
      case kGroup: return "group";
      case kInterleave: return "interleave";
      default: return nullptr;
    }
  }

  void open(xmlRelaxNGDefinePtr def) {
    switch (def->type) {
      case kEmpty: fprintf(out, "<empty/>\n"); return;
      case kNotAllowed: fprintf(out, "<notAllowed/>\n"); return;
      case kText: fprintf(out, "<text/>\n"); return;
      case kElement:
        fprintf(out, "<element>\n");
        if (def->name != nullptr) {
          fprintf(out, "<name");
          if (def->ns != nullptr) fprintf(out, " ns=\"%s\"", S(def->ns));
          fprintf(out, ">%s</name>\n", S(def->name));
        }
        return;
      case kDefine:
      case kRef:
      case kParentRef: {
        const char *name = def->type == kDefine ? "define" : def->type == kRef ? "ref" : "parentRef";
        fprintf(out, "<%s", name);
        if (def->name != nullptr) fprintf(out, " name=\"%s\"", S(def->name));
        fprintf(out, ">\n");
        return;
      }
      case kExternalRef: fprintf(out, "<externalRef>"); return;
      case kNoop:
      case kStart: return;  // the implicit wrapper prints as its content
      case kExcept:
      case kParam:
      case kData:
      case kValue:
        xmlGenericError(xmlGenericErrorContext, "Unimplemented block at %s:%d\n", "relaxng", __LINE__);
        return;
      default: fprintf(out, "<%s>\n", tag(def->type)); return;
    }
  }

  void close(xmlRelaxNGDefinePtr def) {
    switch (def->type) {
      case kElement: fprintf(out, "</element>\n"); return;
      case kDefine: fprintf(out, "</define>\n"); return;
      case kRef: fprintf(out, "</ref>\n"); return;
      case kParentRef: fprintf(out, "</parentRef>\n"); return;
      case kExternalRef: fprintf(out, "</externalRef>\n"); return;
      default:
        if (tag(def->type) != nullptr) fprintf(out, "</%s>\n", tag(def->type));
    }
  }

  // Kinds answered false here are complete once open() returns: printOne pops them at once, never
  // calls close() for them and does not visit their content.
  static bool hasBody(int kind) {
    return kind != kEmpty && kind != kNotAllowed && kind != kText && kind != kExcept && kind != kParam &&
           kind != kData && kind != kValue;
  }

  // Prints a sibling list.
  void print(xmlRelaxNGDefinePtr list) {
    for (xmlRelaxNGDefinePtr d = list; d != nullptr; d = d->next) printOne(d);
  }

  // Prints one definition and all below it without recursion. For a group holding text then empty,
  // the first pass prints the group's opening tag and pushes both children, swapped so that text
  // is on top; text and empty are printed and popped, and the group, on top again and already
  // opened, prints its closing tag.
  void printOne(xmlRelaxNGDefinePtr root) {
    if (!push(root)) return;
    int base = count - 1;
    while (count > base) {
      Frame &top = stack[count - 1];
      // Copied out because push() may move the stack, after which top would dangle; for the same
      // reason opened is set before any push.
      xmlRelaxNGDefinePtr def = top.def;
      if (!top.opened) {
        // Has to be worked out before opened is set, or the reference would find itself on the
        // path. If the definition x contains a reference to x, the outer reference prints the
        // body, while the inner one leads to the same content and prints only its two tags.
        bool shared = (def->type == kRef || def->type == kParentRef || def->type == kExternalRef) &&
                      onPath(def->content);
        top.opened = true;
        open(def);
        if (!hasBody(def->type)) {
          count--;
          continue;
        }
        // Attributes, then content, pushed in reverse so that they print in order.
        int mark = count;
        if (!shared) {
          if (def->type == kElement)
            for (xmlRelaxNGDefinePtr a = def->attrs; a != nullptr; a = a->next)
              if (!push(a)) return;
          for (xmlRelaxNGDefinePtr c = def->content; c != nullptr; c = c->next)
            if (!push(c)) return;
        }
        for (int i = mark, j = count - 1; i < j; i++, j--) {
          Frame t = stack[i];
          stack[i] = stack[j];
          stack[j] = t;
        }
        continue;
      }
      close(def);
      count--;
    }
  }
};

}  // namespace

}  // namespace quorle::relaxng

using namespace quorle::relaxng;

extern "C" {

// Walks from the start pattern, so a definition appears only inside the references that reach it,
// and one that nothing reaches is not printed.
void xmlRelaxNGDump(FILE *output, xmlRelaxNGPtr schema) {
  if (output == nullptr) return;
  if (schema == nullptr) {
    fprintf(output, "RelaxNG empty or failed to compile\n");
    return;
  }
  fprintf(output, "RelaxNG: ");
  if (schema->doc == nullptr) fprintf(output, "no document\n");
  else if (schema->doc->url != nullptr) fprintf(output, "%s\n", S(schema->doc->url));
  else fprintf(output, "\n");
  if (schema->topgrammar == nullptr) {
    fprintf(output, "RelaxNG has no top grammar\n");
    return;
  }
  fprintf(output, "<grammar xmlns=\"%s\">\n", kRngNs);
  if (schema->topgrammar->start == nullptr) {
    fprintf(output, " <!-- grammar had no start -->");
  } else {
    fprintf(output, "<start>\n");
    Printer printer{output};
    printer.print(schema->topgrammar->start);
    fprintf(output, "</start>\n");
  }
  fprintf(output, "</grammar>\n");
}

// Writes the document held by the schema, which is the tree left after preparation and not the
// text that was read.
void xmlRelaxNGDumpTree(FILE *output, xmlRelaxNGPtr schema) {
  if (output == nullptr) return;
  if (schema == nullptr) {
    fprintf(output, "RelaxNG empty or failed to compile\n");
    return;
  }
  if (schema->doc == nullptr) {
    fprintf(output, "no document\n");
    return;
  }
  xmlDocDump(output, schema->doc);
}

}  // extern "C"
