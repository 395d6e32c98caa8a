// Content-model trees: building, copying, freeing, printing into bounded buffers, listing the names a
// model mentions, and compiling an element-content model into an automaton. Groups of more than two
// members chain through `second`; the chain is walked in a loop and only real nesting recurses, with a
// depth limit.
#include <string.h>

#include "dtd_internal.h"

namespace quorle::dtd {
namespace {

// Relies on the four kinds having consecutive values from PCDATA to OR.
bool valid_kind(int kind) { return kind >= XML_ELEMENT_CONTENT_PCDATA && kind <= XML_ELEMENT_CONTENT_OR; }
bool is_group(const xmlElementContent *c) {
  return c != nullptr && (c->kind == XML_ELEMENT_CONTENT_SEQ || c->kind == XML_ELEMENT_CONTENT_OR);
}

// Decides who owns the names of a tree: interned in the document's dictionary if there is one,
// otherwise separate allocations. A tree must therefore be freed with the same document it was
// made with.
xmlDictPtr dict_of(xmlDocPtr doc) { return doc != nullptr ? doc->dict : nullptr; }

// Copies name and prefix of `from` into `to` (interned or copied); false when out of memory.
bool copy_names(xmlDictPtr dict, const xmlElementContent *from, xmlElementContent *to) {
  // After a failure the node may hold one of its two texts. It is still fit for freeing, since the
  // other pointer remains null.
  if (from->name != nullptr) {
    to->name = keep_text(dict, from->name);
    if (to->name == nullptr) return false;
  }
  if (from->prefix != nullptr) {
    to->prefix = keep_text(dict, from->prefix);
    if (to->prefix == nullptr) return false;
  }
  return true;
}

xmlElementContentPtr new_node(int kind, int occurrence) {
  auto *ret = static_cast<xmlElementContentPtr>(xmlMalloc(sizeof(xmlElementContent)));
  if (ret == nullptr) return nullptr;
  // Zeroed links and names let a half-built node be passed to xmlFreeDocElementContent at any
  // time.
  memset(ret, 0, sizeof(*ret));
  ret->kind = kind;
  ret->occurrence = occurrence;
  return ret;
}

// Copies one node with its `first` subtree and its `second` chain; *failed is set when part of it
// could not be copied (the copy made so far is returned).
xmlElementContentPtr copy_tree(xmlDictPtr dict, const xmlElementContent *cur, int depth, bool *failed, bool *too_deep) {
  // depth counts steps into `first` only, so a choice of thousands of names is no deeper than one
  // of two.
  if (depth > MAX_CONTENT_DEPTH) {
    *failed = *too_deep = true;
    return nullptr;
  }
  xmlElementContentPtr ret = new_node(cur->kind, cur->occurrence);
  if (ret == nullptr) {
    *failed = true;
    return nullptr;
  }
  // A failure sets the flag but still returns the node, so the caller can link it and the partial
  // tree can be freed from its top.
  if (!copy_names(dict, cur, ret)) *failed = true;
  if (cur->first != nullptr && !*failed) {
    ret->first = copy_tree(dict, cur->first, depth + 1, failed, too_deep);
    if (ret->first != nullptr) ret->first->parent = ret;
  }
  xmlElementContentPtr prev = ret;
  // Each copied link becomes the parent of the next, as in the source. Nodes are attached before
  // their texts and subtrees are filled in, so nothing is lost when a later step fails.
  for (const xmlElementContent *src = cur->second; src != nullptr && !*failed; src = src->second) {
    xmlElementContentPtr tmp = new_node(src->kind, src->occurrence);
    if (tmp == nullptr) {
      *failed = true;
      break;
    }
    prev->second = tmp;
    tmp->parent = prev;
    if (!copy_names(dict, src, tmp)) *failed = true;
    if (src->first != nullptr && !*failed) {
      tmp->first = copy_tree(dict, src->first, depth + 1, failed, too_deep);
      if (tmp->first != nullptr) tmp->first->parent = tmp;
    }
    prev = tmp;
  }
  return ret;
}

// size is the capacity of the whole buffer, not the space left. Text that does not fit together
// with its zero is dropped whole: with 60 of 64 bytes used, three characters fit and four do not.
void append(char *buf, int size, const char *text) {
  size_t used = strlen(buf);
  size_t add = strlen(text);
  if (used + add + 1 > static_cast<size_t>(size)) return;
  memcpy(buf + used, text, add + 1);
}

// The " ..." rule when the buffer runs short: true when the caller must stop.
bool out_of_room(char *buf, int size) {
  int len = static_cast<int>(strlen(buf));
  // Printing stops while up to 49 bytes are still free, which leaves space for closing brackets
  // and the ellipsis. With size 64 it goes on at length 14 and stops at 15; a buffer below 50
  // bytes gets just the ellipsis.
  if (size - len >= 50) return false;
  // The ellipsis needs five bytes with its zero, hence more than 4. A text that already ends in a
  // dot gets no second one.
  if (size - len > 4 && (len == 0 || buf[len - 1] != '.')) append(buf, size, " ...");
  return true;
}

const char *occurrence_suffix(int occurrence) {
  switch (occurrence) {
    case XML_ELEMENT_CONTENT_OPT: return "?";
    case XML_ELEMENT_CONTENT_MULT: return "*";
    case XML_ELEMENT_CONTENT_PLUS: return "+";
    default: return "";
  }
}

// Returns false when printing had to stop.
bool print_node(char *buf, int size, const xmlElementContent *content, bool englob, int depth) {
  if (out_of_room(buf, size)) return false;
  if (depth > MAX_CONTENT_DEPTH) {
    append(buf, size, " ...");
    return false;
  }
  // The parentheses go around the group and the occurrence mark follows them, giving "(a | b)*".
  // When printing stops midway, the brackets already opened stay open.
  if (englob) append(buf, size, "(");
  switch (content->kind) {
    case XML_ELEMENT_CONTENT_PCDATA: append(buf, size, "#PCDATA"); break;
    case XML_ELEMENT_CONTENT_ELEMENT: {
      int room = size - static_cast<int>(strlen(buf));
      if (content->prefix != nullptr) {
        // The margin of 10 keeps space behind the name for a separator, a suffix or the ellipsis.
        if (xmlStrlen(content->prefix) + 10 > room) {
          append(buf, size, " ...");
          return false;
        }
        append(buf, size, reinterpret_cast<const char *>(content->prefix));
        append(buf, size, ":");
      }
      room = size - static_cast<int>(strlen(buf));
      // xmlStrlen counts a null name as 0, so a node without a name passes this test and prints
      // nothing.
      if (xmlStrlen(content->name) + 10 > room) {
        append(buf, size, " ...");
        return false;
      }
      if (content->name != nullptr) append(buf, size, reinterpret_cast<const char *>(content->name));
      break;
    }
    case XML_ELEMENT_CONTENT_SEQ:
    case XML_ELEMENT_CONTENT_OR: {
      const int kind = content->kind;
      const char *separator = kind == XML_ELEMENT_CONTENT_SEQ ? " , " : " | ";
      // cur moves along the chain while content stays at its head, whose occurrence applies to the
      // whole group and is printed at the end.
      const xmlElementContent *cur = content;
      // Members of the same group chained through `second` print without parentheses of their own.
      for (;;) {
        if (cur->first != nullptr && !print_node(buf, size, cur->first, is_group(cur->first), depth + 1)) return false;
        const xmlElementContent *second = cur->second;
        if (second == nullptr) break;
        if (out_of_room(buf, size)) return false;
        append(buf, size, separator);
        // A sequence stored as a , (b , c) comes out as "a , b , c".
        if (second->kind == kind && second->occurrence == XML_ELEMENT_CONTENT_ONCE) {
          cur = second;
          continue;
        }
        // A last member gets parentheses if it is a group of the other kind, or if it repeats and
        // is not a plain name. In a , (b , c)+ they are kept, since the plus would otherwise seem
        // to belong to c alone; b+ needs none.
        bool paren = (is_group(second) && second->kind != kind) ||
                     (second->occurrence != XML_ELEMENT_CONTENT_ONCE && second->kind != XML_ELEMENT_CONTENT_ELEMENT);
        if (!print_node(buf, size, second, paren, depth + 1)) return false;
        break;
      }
      break;
    }
    default: break;
  }
  if (englob) append(buf, size, ")");
  append(buf, size, occurrence_suffix(content->occurrence));
  return true;
}

// Adds the names to the list without duplicates. len counts the entries on entry and on return.
// The entries point into the tree or to a literal, so they must not be freed and must not outlive
// the tree.
int potential_children(const xmlElementContent *tree, const xmlChar **names, int *len, int max, int depth) {
  for (const xmlElementContent *cur = tree; cur != nullptr;) {
    if (*len >= max) return *len;
    if (depth > MAX_CONTENT_DEPTH) return *len;
    const xmlChar *add = nullptr;
    switch (cur->kind) {
      case XML_ELEMENT_CONTENT_PCDATA: add = reinterpret_cast<const xmlChar *>("#PCDATA"); break;
      case XML_ELEMENT_CONTENT_ELEMENT: add = cur->name; break;
      case XML_ELEMENT_CONTENT_SEQ:
      case XML_ELEMENT_CONTENT_OR:
        // Only `first` recurses; the loop then continues with `second`, and ends at a leaf or at a
        // null link.
        if (cur->first != nullptr) potential_children(cur->first, names, len, max, depth + 1);
        cur = cur->second;
        continue;
      default: return *len;
    }
    if (add != nullptr) {
      bool seen = false;
      // A linear search, so the cost grows with the number of distinct names; max bounds it.
      for (int i = 0; i < *len && !seen; i++) seen = xmlStrEqual(add, names[i]);
      if (!seen) names[(*len)++] = add;
    }
    break;
  }
  return *len;
}

// Whether some choice of the model has more than `limit` members (a chain of choices is one choice, as
// the compiler sees it). Chains are followed in a loop, so only nesting of groups recurses.
bool has_large_choice(const xmlElementContent *c, int limit, int depth) {
  if (c == nullptr || !is_group(c)) return false;
  // Nesting at the limit counts as too large, which has the model refused before anything recurses
  // deeper.
  if (depth >= MAX_CONTENT_DEPTH) return true;
  int members = 0;
  for (const xmlElementContent *cur = c;; cur = cur->second) {
    if (has_large_choice(cur->first, limit, depth + 1)) return true;
    members++;
    const xmlElementContent *next = cur->second;
    // A member with an occurrence of its own, or of another kind, starts a separate group and is
    // examined by itself.
    if (next != nullptr && next->kind == cur->kind && next->occurrence == XML_ELEMENT_CONTENT_ONCE) continue;
    if (has_large_choice(next, limit, depth + 1)) return true;
    // Each link contributes its `first`, and the final `second` is one more: a | b | c takes two
    // links, so 2 + 1 = 3 members. A sequence has no size limit of its own and just passes on what
    // was found inside it.
    return c->kind == XML_ELEMENT_CONTENT_OR && members + 1 > limit;
  }
}

// The members of a choice below its top: plain names, or choices that are members themselves.
bool flat_members(const xmlElementContent *c, int depth) {
  for (; c != nullptr; c = c->second) {
    if (c->kind == XML_ELEMENT_CONTENT_ELEMENT) return c->occurrence == XML_ELEMENT_CONTENT_ONCE;
    if (c->kind != XML_ELEMENT_CONTENT_OR || c->occurrence != XML_ELEMENT_CONTENT_ONCE || depth >= MAX_CONTENT_DEPTH ||
        !flat_members(c->first, depth + 1))
      return false;
  }
  return false;
}

// Does not look at the kind or occurrence of groups, so the answer means something only for a tree
// that passed flat_members. Both use the same depth limit, so a tree accepted there is searched
// completely here.
bool member_of(const xmlElementContent *c, const xmlChar *name, const xmlChar *prefix, int depth) {
  for (; c != nullptr; c = c->second) {
    if (c->kind == XML_ELEMENT_CONTENT_ELEMENT) return xmlStrEqual(c->name, name) && xmlStrEqual(c->prefix, prefix);
    if (depth >= MAX_CONTENT_DEPTH) return false;
    if (member_of(c->first, name, prefix, depth + 1)) return true;
  }
  return false;
}

// Compilation of a model into the context's automaton; false once an error was reported.
struct Compiler {
  // All three are borrowed. The automaton belongs to the context and is freed by
  // xmlValidBuildContentModel, whatever the outcome here.
  xmlValidCtxtPtr ctxt;
  xmlElementPtr elem;
  xmlAutomataPtr am;

  // msg must contain exactly one %s, which receives the element name.
  void report(const char *msg) { error(ctxt, elem, VALID_INTERNAL, msg, elem->name); }

  // Closes a group: S becomes a fresh state after `end`, with the occurrence's epsilons.
  xmlAutomataStatePtr close(xmlAutomataStatePtr start, xmlAutomataStatePtr end, int occurrence) {
    // With MULT the edges are end to S, start to S and end back to start. PLUS leaves out start to
    // S, so at least one pass is required. Because following members continue from S and not from
    // `end`, they stay outside the loop.
    xmlAutomataStatePtr s = xmlAutomataNewEpsilon(am, end, nullptr);
    if (s == nullptr) return nullptr;
    switch (occurrence) {
      case XML_ELEMENT_CONTENT_OPT: xmlAutomataNewEpsilon(am, start, s); break;
      case XML_ELEMENT_CONTENT_MULT:
        xmlAutomataNewEpsilon(am, start, s);
        xmlAutomataNewEpsilon(am, end, start);
        break;
      case XML_ELEMENT_CONTENT_PLUS: xmlAutomataNewEpsilon(am, end, start); break;
      default: break;
    }
    return s;
  }

  // Translates `content` from state s; returns the state reached or none after an error.
  xmlAutomataStatePtr translate(const xmlElementContent *content, xmlAutomataStatePtr s, int depth) {
    if (content == nullptr) {
      report("Found NULL content in content model of %s\n");
      return nullptr;
    }
    if (depth > MAX_CONTENT_DEPTH) {
      report("ContentModel broken for element %s\n");
      return nullptr;
    }
    switch (content->kind) {
      case XML_ELEMENT_CONTENT_PCDATA: report("Found PCDATA in content model of %s\n"); return nullptr;
      case XML_ELEMENT_CONTENT_ELEMENT: {
        xmlChar fn[QNAME_BUFFER];
        // Transitions carry the name as written, such as "p:d", which is the form push validation
        // is given.
        xmlChar *token = build_qname(content->name, content->prefix, fn, QNAME_BUFFER);
        if (token == nullptr) {
          oom(ctxt, "Building content model");
          return nullptr;
        }
        xmlAutomataStatePtr next = nullptr;
        switch (content->occurrence) {
          case XML_ELEMENT_CONTENT_ONCE: next = xmlAutomataNewTransition(am, s, nullptr, token, nullptr); break;
          case XML_ELEMENT_CONTENT_OPT:
            next = xmlAutomataNewTransition(am, s, nullptr, token, nullptr);
            // The empty step from s to next lets the element be left out.
            if (next != nullptr) xmlAutomataNewEpsilon(am, s, next);
            break;
          case XML_ELEMENT_CONTENT_PLUS:
            next = xmlAutomataNewTransition(am, s, nullptr, token, nullptr);
            // The first transition demands one element, and the loop on next accepts any number
            // more.
            if (next != nullptr) xmlAutomataNewTransition(am, next, next, token, nullptr);
            break;
          case XML_ELEMENT_CONTENT_MULT:
            // The loop sits on a new state, not on s. In (a* | b) a loop on s would allow b after
            // a, since both branches start there.
            next = xmlAutomataNewEpsilon(am, s, nullptr);
            if (next != nullptr) xmlAutomataNewTransition(am, next, next, token, nullptr);
            break;
          default: break;
        }
        free_qname(token, content->name, fn);
        if (next == nullptr) report("ContentModel broken for element %s\n");
        return next;
      }
      case XML_ELEMENT_CONTENT_SEQ: {
        xmlAutomataStatePtr start = s;
        if (content->occurrence != XML_ELEMENT_CONTENT_ONCE) {
          // A repeated or optional sequence gets a start state of its own for close to attach its
          // edges to. In ((a , b)+ | c) a loop back to the shared state would accept a b c.
          start = s = xmlAutomataNewEpsilon(am, s, nullptr);
          if (s == nullptr) return nullptr;
        }
        const xmlElementContent *cur = content;
        for (;;) {
          s = translate(cur->first, s, depth + 1);
          if (s == nullptr) return nullptr;
          const xmlElementContent *second = cur->second;
          // Nested sequences that occur once add nothing to the meaning, so their chain is
          // followed in the loop. One with its own occurrence needs its own start and is
          // translated by recursion.
          if (second != nullptr && second->kind == XML_ELEMENT_CONTENT_SEQ &&
              second->occurrence == XML_ELEMENT_CONTENT_ONCE) {
            cur = second;
            continue;
          }
          s = translate(second, s, depth + 1);
          if (s == nullptr) return nullptr;
          break;
        }
        return close(start, s, content->occurrence);
      }
      case XML_ELEMENT_CONTENT_OR: {
        xmlAutomataStatePtr start = s;
        // An optional choice can use s directly, since it adds only a forward step past the group.
        // The repeated forms lead back to their start and need a separate one.
        if (content->occurrence == XML_ELEMENT_CONTENT_MULT || content->occurrence == XML_ELEMENT_CONTENT_PLUS) {
          start = xmlAutomataNewEpsilon(am, s, nullptr);
          if (start == nullptr) return nullptr;
        }
        // All branches meet in this state through empty steps. They can't share a target directly,
        // since a branch such as a* ends in a state with a loop on it.
        xmlAutomataStatePtr end = xmlAutomataNewState(am);
        if (end == nullptr) return nullptr;
        const xmlElementContent *cur = content;
        for (;;) {
          xmlAutomataStatePtr reached = translate(cur->first, start, depth + 1);
          if (reached == nullptr) return nullptr;
          xmlAutomataNewEpsilon(am, reached, end);
          const xmlElementContent *second = cur->second;
          if (second != nullptr && second->kind == XML_ELEMENT_CONTENT_OR &&
              second->occurrence == XML_ELEMENT_CONTENT_ONCE) {
            cur = second;
            continue;
          }
          reached = translate(second, start, depth + 1);
          if (reached == nullptr) return nullptr;
          xmlAutomataNewEpsilon(am, reached, end);
          break;
        }
        return close(start, end, content->occurrence);
      }
      default: report("ContentModel broken for element %s\n"); return nullptr;
    }
  }
};

}  // namespace

// A model without content counts as small.
bool too_large_for_automaton(const xmlElement *decl) {
  return has_large_choice(decl->content, AUTOMATON_CHOICE_LIMIT, 0);
}

// The occurrence of the top group is not looked at, so (a | b | c)* qualifies as well; whoever
// checks the choice directly has to apply it.
bool is_flat_choice(const xmlElementContent *content) {
  return content != nullptr && content->kind == XML_ELEMENT_CONTENT_OR && flat_members(content->first, 1) &&
         flat_members(content->second, 1);
}

// choice must have passed is_flat_choice. The name and the prefix are compared separately, unlike
// the joined token used in the automaton.
bool choice_has(const xmlElementContent *choice, const xmlChar *name, const xmlChar *prefix) {
  return member_of(choice->first, name, prefix, 1) || member_of(choice->second, name, prefix, 1);
}

namespace {

void report_not_determinist(xmlValidCtxtPtr ctxt, xmlElementPtr elem) {
  char expr[MESSAGE_BUFFER];
  // Printing appends at the current end of the text, so the buffer has to start as an empty
  // string.
  expr[0] = 0;
  xmlSnprintfElementContent(expr, MESSAGE_BUFFER, elem->content, 1);
  error(ctxt, elem, VALID_CONTENT_NOT_DETERMINIST, "Content model of %s is not determinist: %s\n", elem->name,
        reinterpret_cast<const xmlChar *>(expr));
}

}  // namespace
}  // namespace quorle::dtd

using namespace quorle::dtd;

extern "C" {

// A name that does not suit the kind is reported but the node is made all the same; an unknown
// kind yields null. The caller owns the node and releases it with the same doc.
xmlElementContentPtr xmlNewDocElementContent(xmlDocPtr doc, const xmlChar *name, int type) {
  switch (type) {
    case XML_ELEMENT_CONTENT_ELEMENT:
      if (name == nullptr) error(nullptr, nullptr, VALID_INTERNAL, "xmlNewElementContent : name == NULL !\n");
      break;
    case XML_ELEMENT_CONTENT_PCDATA:
    case XML_ELEMENT_CONTENT_SEQ:
    case XML_ELEMENT_CONTENT_OR:
      if (name != nullptr) error(nullptr, nullptr, VALID_INTERNAL, "xmlNewElementContent : name != NULL !\n");
      break;
    default:
      error(nullptr, nullptr, VALID_INTERNAL, "Internal: ELEMENT content corrupted invalid type\n");
      return nullptr;
  }
  xmlElementContentPtr ret = new_node(type, XML_ELEMENT_CONTENT_ONCE);
  if (ret == nullptr) {
    oom(nullptr, "malloc failed");
    return nullptr;
  }
  if (name != nullptr) {
    xmlDictPtr dict = dict_of(doc);
    int len = 0;
    // Returns the part after the colon and sets len to the length of the prefix, or null if there
    // is no prefix. For "p:d" that is "d" with len 1.
    const xmlChar *local = xmlSplitQName3(name, &len);
    if (local != nullptr) {
      // The prefix is not zero-terminated inside name, so its length has to be given.
      ret->prefix = dict != nullptr ? xmlDictLookup(dict, name, len) : xmlStrndup(name, len);
      ret->name = keep_text(dict, local);
    } else {
      ret->name = keep_text(dict, name);
    }
    if (ret->name == nullptr || (local != nullptr && ret->prefix == nullptr)) {
      oom(nullptr, "malloc failed");
      // Frees whichever of the two texts was obtained along with the node.
      xmlFreeDocElementContent(doc, ret);
      return nullptr;
    }
  }
  return ret;
}

xmlElementContentPtr xmlNewElementContent(const xmlChar *name, int type) {
  return xmlNewDocElementContent(nullptr, name, type);
}

// The copy belongs to the caller and keeps its names according to doc, which need not be the
// source's document but must be given again when freeing. Too deep a model yields null, and the
// part already copied is released.
xmlElementContentPtr xmlCopyDocElementContent(xmlDocPtr doc, xmlElementContentPtr cur) {
  if (cur == nullptr) return nullptr;
  bool failed = false;
  bool too_deep = false;
  xmlElementContentPtr ret = copy_tree(dict_of(doc), cur, 0, &failed, &too_deep);
  if (too_deep) {
    error(nullptr, nullptr, VALID_INTERNAL, "xmlCopyElementContent: content model nested too deeply\n");
    xmlFreeDocElementContent(doc, ret);
    return nullptr;
  }
  if (failed) oom(nullptr, "malloc failed");
  return ret;
}

xmlElementContentPtr xmlCopyElementContent(xmlElementContentPtr cur) { return xmlCopyDocElementContent(nullptr, cur); }

// Frees cur with everything below it, including its `second` chain, but does not clear the link of
// a parent that pointed to it. doc must be the one used at creation, as it decides whether names
// are interned or separate.
void xmlFreeDocElementContent(xmlDocPtr doc, xmlElementContentPtr cur) {
  xmlDictPtr dict = dict_of(doc);
  // Rotating each `first` subtree into the `second` chain frees the whole tree without recursion.
  while (cur != nullptr) {
    if (!valid_kind(cur->kind)) {
      error(nullptr, nullptr, VALID_INTERNAL, "Internal: ELEMENT content corrupted invalid type\n");
      return;
    }
    if (cur->first != nullptr) {
      xmlElementContentPtr left = cur->first;
      // For a group g of a and b, a is put in front of g and freed, then g, now without `first`,
      // is freed, then b. If a had a `second`, that moves into g's empty place, so no node is
      // lost.
      cur->first = left->second;
      left->second = cur;
      cur = left;
      continue;
    }
    // The link has to be read before the node is freed.
    xmlElementContentPtr next = cur->second;
    drop_text(dict, cur->name);
    drop_text(dict, cur->prefix);
    xmlFree(cur);
    cur = next;
  }
}

void xmlFreeElementContent(xmlElementContentPtr cur) { xmlFreeDocElementContent(nullptr, cur); }

// Appends to buf, which must already hold a zero-terminated string; size is its whole capacity. A
// nonzero englob puts parentheses around the outermost group.
void xmlSnprintfElementContent(char *buf, int size, xmlElementContentPtr content, int englob) {
  if (buf == nullptr || size <= 0 || content == nullptr) return;
  print_node(buf, size, content, englob != 0, 0);
}

void xmlSprintfElementContent(char * /*buf*/, xmlElementContentPtr /*content*/, int /*englob*/) {}

// Names already in the list are kept and counted against max, so several models can be gathered by
// repeated calls. Returns the new count, or -1 for a missing argument.
int xmlValidGetPotentialChildren(xmlElementContent *ctree, const xmlChar **names, int *len, int max) {
  if (ctree == nullptr || names == nullptr || len == nullptr) return -1;
  if (*len >= max) return *len;
  return potential_children(ctree, names, len, max, 0);
}

// Returns 1 if the compiled model can be used or the element type needs none. A 0 does not by
// itself mean an invalid document: errors of the model clear ctxt->valid, while a large flat
// choice leaves it unchanged.
int xmlValidBuildContentModel(xmlValidCtxtPtr ctxt, xmlElementPtr elem) {
  if (ctxt == nullptr || elem == nullptr || elem->type != XML_ELEMENT_DECL) return 0;
  if (elem->elementType != XML_ELEMENT_TYPE_ELEMENT) return 1;
  if (elem->compiledModel != nullptr) {
    // The compiled model stays with the declaration, so the work is done once. A model found
    // ambiguous earlier makes each later context invalid too, without repeating the message.
    if (xmlRegexpIsDeterminist(elem->compiledModel) == 1) return 1;
    ctxt->valid = 0;
    return 0;
  }
  // This test must come before the automaton is built, as it exists to avoid that cost.
  if (too_large_for_automaton(elem)) {
    // A large choice of names is checked directly by the validator; any other model of that size is
    // refused without the attempt.
    if (is_flat_choice(elem->content)) return 0;
    error(ctxt, elem, VALID_INTERNAL, "Failed to build content model regexp for %s\n", elem->name);
    ctxt->valid = 0;
    return 0;
  }
  // The context holds the automaton during compilation, and both fields are cleared again
  // afterwards on success and failure alike.
  ctxt->automaton = xmlNewAutomata();
  if (ctxt->automaton == nullptr) {
    error(ctxt, elem, VALID_INTERNAL, "Cannot create automata for element %s\n", elem->name);
    return 0;
  }
  Compiler compiler{ctxt, elem, ctxt->automaton};
  ctxt->automatonState = xmlAutomataGetInitState(ctxt->automaton);
  xmlAutomataStatePtr last = compiler.translate(elem->content, ctxt->automatonState, 0);
  if (last != nullptr) {
    // The state reached after the whole model is the accepting one, so compiling makes sense only
    // if translation succeeded.
    xmlAutomataSetFinalState(ctxt->automaton, last);
    elem->compiledModel = xmlAutomataCompile(ctxt->automaton);
  }
  xmlFreeAutomata(ctxt->automaton);
  ctxt->automaton = nullptr;
  ctxt->automatonState = nullptr;
  if (elem->compiledModel == nullptr) {
    // With last null the translation has stopped early, so the general message is reserved for a
    // failure of the compile step.
    if (last != nullptr) error(ctxt, elem, VALID_INTERNAL, "Failed to build content model regexp for %s\n", elem->name);
    ctxt->valid = 0;
    return 0;
  }
  // XML requires that each child match the model without looking ahead; (a , b) | (a , c) breaks
  // this, since a fits two places. The compiled form is kept regardless, and later calls take the
  // short path above.
  if (xmlRegexpIsDeterminist(elem->compiledModel) != 1) {
    report_not_determinist(ctxt, elem);
    ctxt->valid = 0;
    return 0;
  }
  return 1;
}

}  // extern "C"
