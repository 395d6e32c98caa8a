// Both list implementations against a std::vector model, with the capacity, bucket and sorted-list
// cases that matter.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "toolbase.h"

namespace {

// Drives the list library with small integers cast to element pointers, so the elements need no
// storage of their own. One parameterised suite runs against both implementations: a long random
// mix of operations mirrored in a vector, then fixed cases for sorted lists, iteration and
// disposal. Two further tests look inside one implementation each, by casting the list to a local
// struct that repeats the start of its layout. The dispose callback appends to a global vector,
// which a test must clear before the calls it wants to record.
const void *V(intptr_t v) { return reinterpret_cast<const void *>(v); }
intptr_t I(const void *p) { return reinterpret_cast<intptr_t>(p); }

// Only the remainder counts, so 5, 1005 and 2005 are equal yet distinguishable, which shows which
// of several equal elements a call picked.
bool value_equals(const void *a, const void *b) { return I(a) % 1000 == I(b) % 1000; }
// Hashes the same remainder that value_equals compares, because equal elements must have equal
// hashes for a hash lookup to find them.
size_t value_hash(const void *a) { return static_cast<size_t>(I(a) % 1000) * 2654435761u; }
int value_compar(const void *a, const void *b) { return I(a) < I(b) ? -1 : I(a) > I(b) ? 1 : 0; }

std::vector<intptr_t> disposed;
void record_dispose(const void *e) { disposed.push_back(I(e)); }

std::vector<intptr_t> contents(gl_list_t l) {
  std::vector<intptr_t> out;
  gl_list_iterator_t it = gl_list_iterator(l);
  const void *e;
  while (gl_list_iterator_next(&it, &e, nullptr)) out.push_back(I(e));
  gl_list_iterator_free(&it);
  return out;
}

class Lists : public testing::TestWithParam<const gl_list_implementation *> {};

}  // namespace

TEST_P(Lists, AgainstAVector) {
  // The fixed seed gives the same sequence of operations on each run, so a failing step can be
  // reproduced.
  std::mt19937 rng(5);
  gl_list_t l = gl_list_create_empty(GetParam(), value_equals, value_hash, nullptr, true);
  std::vector<intptr_t> model;
  for (int step = 0; step < 4000; step++) {
    intptr_t v = static_cast<intptr_t>(rng() % 3000);
    switch (rng() % 8) {
      case 0:
        gl_list_add_first(l, V(v));
        model.insert(model.begin(), v);
        break;
      case 1:
        gl_list_add_last(l, V(v));
        model.push_back(v);
        break;
      case 2: {
        // The extra one lets the insertion fall at the very end, and keeps the modulus above zero
        // for an empty model.
        size_t at = rng() % (model.size() + 1);
        gl_list_add_at(l, at, V(v));
        model.insert(model.begin() + static_cast<long>(at), v);
        break;
      }
      case 3:
        if (!model.empty()) {
          size_t at = rng() % model.size();
          gl_list_remove_at(l, at);
          model.erase(model.begin() + static_cast<long>(at));
        }
        break;
      case 4: {
        // Removal must take the first equal element, which may be another number: with 5 in front,
        // removing 1005 takes out the 5.
        auto it = std::find_if(model.begin(), model.end(), [&](intptr_t m) { return m % 1000 == v % 1000; });
        EXPECT_EQ(gl_list_remove(l, V(v)), it != model.end());
        if (it != model.end()) model.erase(it);
        break;
      }
      case 5:
        if (!model.empty()) {
          size_t at = rng() % model.size();
          gl_list_set_at(l, at, V(v));
          model[at] = v;
        }
        break;
      default: {
        size_t start = model.empty() ? 0 : rng() % model.size();
        // SIZE_MAX stands for "not found". With {5, 1005}, start 1 and v = 5, the expected index
        // is 1 and the node must hold 1005.
        size_t expected = SIZE_MAX;
        for (size_t i = start; i < model.size(); i++)
          if (model[i] % 1000 == v % 1000) {
            expected = i;
            break;
          }
        ASSERT_EQ(gl_list_indexof_from_to(l, start, model.size(), V(v)), expected);
        gl_list_node_t n = gl_list_search_from_to(l, start, model.size(), V(v));
        ASSERT_EQ(n != nullptr, expected != SIZE_MAX);
        if (n != nullptr) {
          ASSERT_EQ(I(gl_list_node_value(l, n)), model[expected]);
        }
      }
    }
    ASSERT_EQ(gl_list_size(l), model.size());
  }
  EXPECT_EQ(contents(l), model);
  for (size_t i = 0; i < model.size(); i += 97) EXPECT_EQ(I(gl_list_get_at(l, i)), model[i]);
  gl_list_free(l);
}

TEST_P(Lists, EdgeCases) {
  const void *init[] = {V(1), V(2), V(2), V(2), V(2)};
  disposed.clear();
  gl_list_t l = gl_list_create(GetParam(), nullptr, nullptr, record_dispose, true, 5, init);
  // Of the four equal elements at positions 1 to 4, the sorted search must give the first.
  EXPECT_EQ(gl_sortedlist_indexof(l, value_compar, V(2)), 1u);
  EXPECT_TRUE(gl_sortedlist_remove(l, value_compar, V(2)));
  EXPECT_EQ(contents(l), (std::vector<intptr_t>{1, 2, 2, 2}));
  gl_sortedlist_add(l, value_compar, V(0));
  gl_sortedlist_add(l, value_compar, V(3));
  gl_sortedlist_add(l, value_compar, V(2));
  EXPECT_EQ(contents(l), (std::vector<intptr_t>{0, 1, 2, 2, 2, 2, 3}));
  EXPECT_EQ(gl_list_search_from_to(l, 1, gl_list_size(l), V(0)), nullptr) << "present only at position 0";
  // Removing the element just returned keeps the iteration going with the next one.
  gl_list_iterator_t it = gl_list_iterator(l);
  const void *e;
  gl_list_node_t node;
  ASSERT_TRUE(gl_list_iterator_next(&it, &e, &node));
  ASSERT_TRUE(gl_list_iterator_next(&it, &e, &node));
  EXPECT_EQ(I(e), 1);
  gl_list_remove_node(l, node);
  ASSERT_TRUE(gl_list_iterator_next(&it, &e, &node));
  EXPECT_EQ(I(e), 2);
  gl_list_iterator_free(&it);
  // Clears what earlier removals may have recorded, so the comparison below covers only the
  // elements gl_list_free disposes of, front to back.
  disposed.clear();
  gl_list_free(l);
  EXPECT_EQ(disposed, (std::vector<intptr_t>{0, 2, 2, 2, 2, 3}));
}

INSTANTIATE_TEST_SUITE_P(Both, Lists, testing::Values(GL_ARRAY_LIST, GL_LINKEDHASH_LIST));

TEST(ArrayList, CapacityAndNodes) {
  gl_list_t l = gl_list_create_empty(GL_ARRAY_LIST, nullptr, nullptr, nullptr, true);
  // Must match the field order and types of the array list's own struct, or allocated is read from
  // the wrong place.
  struct array_view {
    gl_list_impl_base base;
    const void **elements;
    size_t count;
    size_t allocated;
  };
  std::vector<size_t> capacities;
  for (int i = 0; i < 4; i++) {
    gl_list_add_last(l, V(i));
    capacities.push_back(reinterpret_cast<array_view *>(l)->allocated);
  }
  // Capacity grows to twice the old size plus one, and only when full: 0 to 1, 1 to 3, then 3 to 7
  // at the fourth element.
  EXPECT_EQ(capacities, (std::vector<size_t>{1, 3, 3, 7}));
  gl_list_node_t second = gl_list_next_node(l, gl_list_add_first(l, V(9)));
  EXPECT_EQ(I(gl_list_node_value(l, second)), 0);
  // An array list node is the index plus one, which keeps index 0 apart from a null node; here
  // index 1 gives 2.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(second), 2u);
  // The list holds five elements, so index 5 is one past the end and must end the process. The
  // death test runs in a child, leaving this list usable.
  EXPECT_DEATH(gl_list_get_at(l, 5), "");
  gl_list_free(l);
}

TEST(LinkedHashList, Buckets) {
  struct linked_view {
    gl_list_impl_base base;
    void **table;
    size_t table_size;
  };
  gl_list_t l = gl_list_create_empty(GL_LINKEDHASH_LIST, nullptr, nullptr, nullptr, false);
  // Reads the field anew on each call, since growth changes it.
  auto size = [&] { return reinterpret_cast<linked_view *>(l)->table_size; };
  EXPECT_EQ(size(), 11u);
  for (int i = 1; i <= 7; i++) gl_list_add_last(l, V(i));
  EXPECT_EQ(size(), 11u);
  gl_list_add_last(l, V(8));
  EXPECT_EQ(size(), 13u) << "the eighth insertion's estimate of 12 passes 11";
  // A new value whose hash differs moves to its own bucket.
  gl_list_set_at(l, 0, V(100));
  EXPECT_NE(gl_list_search(l, V(100)), nullptr);
  EXPECT_EQ(gl_list_search(l, V(1)), nullptr);
  gl_list_free(l);
}
