/* Parses an XML file into a tree with quorle and walks the tree: the root element, how many elements each
 * name has, and the deepest nesting. Usage: walk_tree FILE.xml */
#include <stdio.h>
#include <string.h>

#include "quorle.h"

enum { MAX_NAMES = 64 };

struct tally {
  const xmlChar *names[MAX_NAMES];
  unsigned counts[MAX_NAMES];
  int kinds;
  unsigned elements;
  int depth;
};

static void count(struct tally *t, const xmlChar *name) {
  for (int i = 0; i < t->kinds; i++)
    if (xmlStrEqual(t->names[i], name)) {
      t->counts[i]++;
      return;
    }
  if (t->kinds < MAX_NAMES) {
    t->names[t->kinds] = name;
    t->counts[t->kinds++] = 1;
  }
}

/* Depth first, without recursion: a document's depth is the input's to choose. */
static void walk(struct tally *t, xmlNodePtr root) {
  int depth = 1;
  for (xmlNodePtr node = root; node != NULL;) {
    if (node->type == XML_ELEMENT_NODE) {
      t->elements++;
      count(t, node->name);
      if (depth > t->depth) t->depth = depth;
    }
    if (node->children != NULL && node->type == XML_ELEMENT_NODE) {
      node = node->children;
      depth++;
      continue;
    }
    while (node != NULL && node != root && node->next == NULL) {
      node = node->parent;
      depth--;
    }
    node = node == root || node == NULL ? NULL : node->next;
  }
}

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s FILE.xml\n", argv[0]);
    return 2;
  }
  xmlDocPtr doc = xmlReadFile(argv[1], NULL, XML_PARSE_NO_NETWORK);
  if (doc == NULL) {
    xmlErrorPtr e = xmlGetLastError();
    fprintf(stderr, "%s: not parsed: %s", argv[1], e != NULL && e->message != NULL ? e->message : "?\n");
    return 1;
  }
  xmlNodePtr root = xmlDocGetRootElement(doc);
  struct tally t;
  memset(&t, 0, sizeof t);
  walk(&t, root);
  printf("%s: root <%s>, %u elements, %d deep\n", argv[1], root != NULL ? (const char *)root->name : "", t.elements,
         t.depth);
  for (int i = 0; i < t.kinds; i++) printf("  %-24s %u\n", (const char *)t.names[i], t.counts[i]);
  xmlFreeDoc(doc);
  xmlCleanupParser();
  return root != NULL ? 0 : 1;
}
