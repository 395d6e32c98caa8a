// The file a node came from in a document that XInclude left its markers in: the href of the start
// marker in effect before the node, or the document's own. Errors name it for every node they report.
#include <algorithm>
#include <atomic>
#include <utility>

#include "base_internal.h"
#include "quorle/strings.h"
#include "quorle/tree.h"
#include "suite/heap.h"

namespace {

// Nodes the lookups below have passed on this thread.
thread_local uint64_t walk_steps = 0;

// Edits, on any thread, that may have moved a node of a document with XInclude markers or freed one.
std::atomic<uint64_t> inclusion_edits{0};

// The start marker in effect before `base`: the nearest one before it, walking back over its earlier
// siblings and then its ancestors and theirs, that no end marker met on the way closes.
xmlNode *walk_to_start(const xmlNode *base) {
  int ends = 0;
  for (xmlNode *prev = base->prev != nullptr ? base->prev : base->parent; prev != nullptr;
       prev = prev->prev != nullptr ? prev->prev : prev->parent) {
    walk_steps++;
    if (prev->type == XML_XINCLUDE_START) {
      if (ends == 0) return prev;
      ends--;
    } else if (prev->type == XML_XINCLUDE_END) {
      ends++;
    }
  }
  return nullptr;
}

const xmlNode *root_of(const xmlNode *node) {
  while (node->parent != nullptr) {
    walk_steps++;
    node = node->parent;
  }
  return node;
}

struct Placed {
  const xmlNode *node;
  xmlNode *start;  // the marker in effect before the node, nullptr for none
};

// A start marker open at some point of the walk below; `below` indexes the one it hides, -1 for none.
struct Open {
  xmlNode *start;
  int64_t below;
};

// Every node under one root with the start marker in effect before it, sorted by address, for the
// edits it saw. The first lookup under a root and a count of edits walks back from its node; a second
// one builds the index, so errors reported out of document order (references checked at the end of a
// document, in their table's order) cost a search each instead of a walk over the nodes before them.
struct InclusionIndex {
  const xmlNode *root = nullptr;
  uint64_t edits = 0;
  bool asked = false;  // one lookup walked under this root and count
  bool built = false;
  suite::growable<Placed> placed;

  bool build();
  bool find(const xmlNode *node, xmlNode **start) const;
};
thread_local InclusionIndex inclusion_index;

// Visits the tree in document order, as the walk back sees it: a node's marker is the innermost one
// open after its earlier siblings and its ancestors, whatever their subtrees opened. So each node's
// children start from the open markers after the node itself, and each subtree's own markers are
// forgotten once it is left. The open markers form a stack whose cells are shared, never popped.
bool InclusionIndex::build() {
  struct Frame {
    const xmlNode *next_child;
    int64_t open;  // the innermost open marker before next_child
  };
  suite::growable<Open> opens;
  suite::growable<Frame> frames;
  placed.clear();
  auto after = [&opens](const xmlNode *node, int64_t open, bool *ok) {
    if (node->type == XML_XINCLUDE_START) {
      *ok = opens.push_back(Open{const_cast<xmlNode *>(node), open});
      return static_cast<int64_t>(opens.size()) - 1;
    }
    if (node->type == XML_XINCLUDE_END && open >= 0) return opens[static_cast<size_t>(open)].below;
    return open;
  };
  bool ok = true;
  // Children of an entity reference belong to the entity's declaration and are reached from it.
  auto first_child = [](const xmlNode *node) {
    const xmlNode *child = node->children;
    return child != nullptr && child->parent == node ? child : nullptr;
  };
  if (!frames.push_back(Frame{first_child(root), after(root, -1, &ok)})) return false;
  while (ok && !frames.empty()) {
    Frame &top = frames.back();
    const xmlNode *node = top.next_child;
    if (node == nullptr) {
      frames.pop_back();
      continue;
    }
    walk_steps++;
    const int64_t before = top.open;
    xmlNode *start = before >= 0 ? opens[static_cast<size_t>(before)].start : nullptr;
    const int64_t past = after(node, before, &ok);
    top.next_child = node->next;
    top.open = past;
    ok = ok && placed.push_back(Placed{node, start});
    if (ok && first_child(node) != nullptr) ok = frames.push_back(Frame{first_child(node), past});
  }
  if (!ok) return false;
  std::sort(placed.begin(), placed.end(), [](const Placed &a, const Placed &b) { return a.node < b.node; });
  return true;
}

bool InclusionIndex::find(const xmlNode *node, xmlNode **start) const {
  const Placed *at = std::lower_bound(placed.begin(), placed.end(), node,
                                      [](const Placed &p, const xmlNode *n) { return p.node < n; });
  if (at == placed.end() || at->node != node) return false;
  *start = at->start;
  return true;
}

// The start marker in effect before `base`, through the index when one serves.
xmlNode *start_before(const xmlNode *base) {
  const uint64_t edits = inclusion_edits.load(std::memory_order_acquire);
  const xmlNode *root = root_of(base);
  InclusionIndex &index = inclusion_index;
  if (index.root != root || index.edits != edits) {
    // The nodes of the old index may be gone: only their memory is kept, until this releases it.
    suite::growable<Placed> gone(std::move(index.placed));
    index.root = root;
    index.edits = edits;
    index.asked = index.built = false;
  }
  if (!index.asked) {
    index.asked = true;
  } else if (!index.built) {
    index.built = index.build();
  }
  xmlNode *start = nullptr;
  // A node added since the index was built, with no edit to the nodes already there, is walked to.
  if (index.built && index.find(base, &start)) return start;
  return walk_to_start(base);
}

// The href of an XInclude start marker, read as an element's attribute without namespace.
char *xinclude_href(xmlNode *marker) {
  for (xmlAttr *attr = marker->attributes; attr != nullptr; attr = attr->next) {
    if (attr->ns != nullptr || !xmlStrEqual(attr->name, BAD_CAST "href")) continue;
    xmlChar *value = nullptr;
    for (xmlNode *child = attr->children; child != nullptr; child = child->next)
      if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE)
        value = xmlStrcat(value, child->content);
    return reinterpret_cast<char *>(value != nullptr ? value : xmlStrdup(BAD_CAST ""));
  }
  return nullptr;
}

}  // namespace

namespace quorle {

char *inclusion_file(xmlNode *base) {
  // Only a document that XInclude left its markers in can hold nodes of other files.
  if ((base->doc->docProperties & XML_DOC_XINCLUDE) == 0) return reinterpret_cast<char *>(xmlStrdup(base->doc->url));
  // An attribute came with its element.
  if (base->type == XML_ATTRIBUTE_NODE && base->parent != nullptr) base = base->parent;
  xmlNode *start = start_before(base);
  if (start != nullptr) return xinclude_href(start);
  return reinterpret_cast<char *>(xmlStrdup(base->doc->url));
}

uint64_t inclusion_walk_steps() { return walk_steps; }

void inclusion_tree_edited(const xmlNode *node) {
  if (node != nullptr && node->doc != nullptr && (node->doc->docProperties & XML_DOC_XINCLUDE) != 0)
    inclusion_edits.fetch_add(1, std::memory_order_release);
}

}  // namespace quorle
