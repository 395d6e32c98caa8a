// Tree matching of compiled patterns: the reversed steps are checked from the node upwards, an
// ancestor step ('//') searching the ancestors with backtracking when a later step fails.
#include "pattern/pattern_internal.h"

using namespace quorle::pattern;

namespace {

constexpr int FIRST_STATES = 4;

bool is_document(const xmlNode *node) {
  return node->type == XML_DOCUMENT_NODE || node->type == XML_HTML_DOCUMENT_NODE ||
         node->type == XML_DOCB_DOCUMENT_NODE;
}

// A node's namespace fits a step's URI: none needs none, a URI needs an equal one.
bool ns_fits(const xmlNode *node, const xmlChar *uri) {
  // A namespace record without a URI counts as no namespace, so such a node fits only a step whose
  // uri is null.
  if (node->ns == nullptr || node->ns->href == nullptr) return uri == nullptr;
  return uri != nullptr && xmlStrEqual(uri, node->ns->href);
}

// A place to resume from: step is the index of the step that named the ancestor, node the ancestor
// chosen for it last.
struct Backtrack {
  int step;
  xmlNodePtr node;
};

// The backtracking points of one alternative's search.
class States {
 public:
  ~States() { xmlFree(items_); }
  bool push(int step, xmlNodePtr node) {
    // The first push allocates, so a match that meets no ancestor step takes no memory here. After
    // that the room doubles when full: 4, 8, 16.
    if (count_ >= capacity_) {
      int capacity = capacity_ == 0 ? FIRST_STATES : capacity_ * 2;
      void *grown = capacity_ <= INT32_MAX / 2
                        ? quorle::xpath::realloc_array(items_, static_cast<size_t>(capacity), sizeof(Backtrack))
                        : nullptr;
      if (grown == nullptr) return false;
      items_ = static_cast<Backtrack *>(grown);
      capacity_ = capacity;
    }
    items_[count_++] = {step, node};
    return true;
  }
  // Last in, first out: the most recent choice is revised before older ones. An empty stack leaves
  // out untouched.
  bool pop(Backtrack *out) {
    if (count_ == 0) return false;
    *out = items_[--count_];
    return true;
  }

 private:
  Backtrack *items_ = nullptr;
  int count_ = 0;
  int capacity_ = 0;
};

// The nearest element from start upwards whose name and namespace fit the step, or null.
xmlNodePtr find_ancestor(xmlNodePtr start, const Step &step) {
  // start itself is tested, so callers pass a node's parent to get proper ancestors. step.value
  // must not be null, as its first byte is read before the full comparison.
  for (xmlNodePtr cur = start; cur != nullptr; cur = cur->parent) {
    if (cur->type == XML_ELEMENT_NODE && cur->name[0] == step.value[0] && xmlStrEqual(step.value, cur->name) &&
        ns_fits(cur, step.value2))
      return cur;
  }
  return nullptr;
}

// Answers 1 for a match, 0 for none and -1 for a step it cannot handle. i walks the steps while
// node climbs the tree; a failed step falls through to the backtracking loop below the switch.
int match_one(xmlPatternPtr comp, xmlNodePtr node) {
  States states;
  int i = 0;
  Backtrack restart;
  for (;;) {
    bool failed = false;
    const Step &step = comp->steps[i];
    switch (step.op) {
      case OP_END: return 1;
      case OP_ROOT:
        // The namespace test comes first because a libxml2 namespace record shares only its type
        // field's place with xmlNode; parent must not be read from it.
        if (node->type == XML_NAMESPACE_DECL || node->parent == nullptr || !is_document(node->parent)) {
          failed = true;
        } else {
          node = node->parent;
        }
        break;
      case OP_ELEM:
        if (node->type != XML_ELEMENT_NODE) {
          failed = true;
        } else if (step.value != nullptr) {
          // A step without a name accepts any element, and its namespace is then not looked at.
          failed = node->name[0] != step.value[0] || !xmlStrEqual(step.value, node->name) ||
                   !ns_fits(node, step.value2);
        }
        break;
      case OP_CHILD: {
        // Tests for a child element of that local name without moving to it.
        if (node->type != XML_ELEMENT_NODE && !is_document(node)) {
          failed = true;
          break;
        }
        failed = true;
        for (xmlNodePtr child = node->children; child != nullptr; child = child->next) {
          if (child->type == XML_ELEMENT_NODE && child->name[0] == step.value[0] &&
              xmlStrEqual(step.value, child->name)) {
            failed = false;
            break;
          }
        }
        break;
      }
      case OP_ATTR:
        if (node->type != XML_ATTRIBUTE_NODE) {
          failed = true;
        } else if (step.value != nullptr && !xmlStrEqual(step.value, node->name)) {
          failed = true;
        } else if (node->ns == nullptr) {
          failed = step.value2 != nullptr;
        } else if (step.value2 != nullptr) {
          failed = !xmlStrEqual(step.value2, node->ns->href);
        }
        break;
      case OP_PARENT:
        // The document is the top of the climb, so a step that needs a parent fails there.
        if (is_document(node) || node->type == XML_NAMESPACE_DECL || node->parent == nullptr) {
          failed = true;
        } else {
          node = node->parent;
        }
        break;
      case OP_ANCESTOR: {
        // An unnamed ancestor step takes its target from the element step after it, and i moves on
        // to that step. A named one is its own target.
        if (step.value == nullptr) {
          const Step &next = comp->steps[i + 1];
          // '//' straight after the root asks nothing more of the node, so the match ends here.
          if (next.op == OP_ROOT) return 1;
          if (next.op != OP_ELEM) {
            failed = true;
            break;
          }
          if (next.value == nullptr) return -1;
          i++;
        }
        const Step &target = comp->steps[i];
        if (is_document(node) || node->type == XML_NAMESPACE_DECL) {
          failed = true;
          break;
        }
        xmlNodePtr found = find_ancestor(node->parent, target);
        if (found == nullptr) {
          failed = true;
          break;
        }
        // i is now the target's index, not always that of the ancestor step, so a resumed search
        // looks for the same name and carries on after it.
        if (!states.push(i, found)) return 0;
        node = found;
        break;
      }
      // This step keeps its URI in value, not in value2.
      case OP_NS: failed = node->type != XML_ELEMENT_NODE || !ns_fits(node, step.value); break;
      case OP_ALL: failed = node->type != XML_ELEMENT_NODE; break;
      default: return -1;
    }
    if (!failed) {
      i++;
      continue;
    }
    // Resume the latest ancestor search above the element it had found.
    for (;;) {
      if (!states.pop(&restart)) return 0;
      // Example for a/b//c on the path a/b/x/b/c: the inner b is found first, its parent x is not
      // a, so the search resumes at x, finds the outer b, and its parent a matches.
      xmlNodePtr found = find_ancestor(restart.node->parent, comp->steps[restart.step]);
      // This choice has no further ancestor to offer and stays popped; the loop goes on to the one
      // before it.
      if (found == nullptr) continue;
      if (!states.push(restart.step, found)) return 0;
      node = found;
      i = restart.step + 1;
      break;
    }
  }
}

}  // namespace

extern "C" int xmlPatternMatch(xmlPatternPtr comp, xmlNodePtr node) {
  if (comp == nullptr || node == nullptr) return -1;
  // Alternatives are tried in order, each from the original node. The first answer other than 0
  // ends the loop, a -1 included.
  for (; comp != nullptr; comp = comp->next) {
    int ret = match_one(comp, node);
    if (ret != 0) return ret;
  }
  return 0;
}
