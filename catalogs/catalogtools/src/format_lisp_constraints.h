// Constraints on the argument lists of Lisp and Scheme format strings: for every argument position,
// whether the list may end before it and which types the argument may have, with a tail that repeats.
// Lists are values owned by whoever holds the pointer; null stands for a contradiction. Every operation
// that takes a list as argument takes ownership of it unless it is passed as const.
#pragma once

#include "format.h"

// Loops are unfolded to common periods only up to this many arguments; beyond it the operation gives the
// contradiction, so that hostile strings cannot make the work grow with the product of their periods.
inline constexpr unsigned kMaxLoopLength = 4096;

enum lisp_type : int {
  lisp_object,
  lisp_character_integer_or_nil,
  lisp_character_or_nil,
  lisp_character,
  lisp_integer_or_nil,
  lisp_integer,
  lisp_real,
  lisp_complex,
  lisp_list,
  lisp_format_string,
  lisp_function
};

struct constraint_list;

struct arg_constraint {
  unsigned repeat_count;  // consecutive arguments covered, at least 1
  bool required;  // the argument list cannot end before this argument
  lisp_type type;
  constraint_list *sublist;  // owned; only for lisp_list
};

struct constraint_segment {
  unsigned count;
  unsigned allocated;
  arg_constraint *elements;
  unsigned length;  // the sum of the elements' repeat counts
};

struct constraint_list {
  constraint_segment initial;
  constraint_segment loop;  // repeats for ever; empty: the list ends after the initial segment
};

// Constructors and plain list operations.
constraint_list *make_empty_list();
constraint_list *make_unconstrained_list();
constraint_list *copy_list(const constraint_list *list);
void free_list(constraint_list *list);
bool equal_list(const constraint_list *a, const constraint_list *b);
bool is_empty_list(const constraint_list *list);
void normalize_list(constraint_list *list);

// Constraint algebra; Scheme's complex numbers make the number types a chain of three.
struct lisp_algebra {
  bool has_complex;

  constraint_list *make_intersected_list(constraint_list *a, constraint_list *b) const;
  constraint_list *make_union(constraint_list *a, constraint_list *b) const;
  constraint_list *make_union_with_empty_list(constraint_list *list) const;
  constraint_list *make_periodic_list(constraint_list *sublist, unsigned period) const;

  constraint_list *add_required_constraint(constraint_list *list, unsigned n) const;
  constraint_list *add_end_constraint(constraint_list *list, unsigned n) const;
  constraint_list *add_req_type_constraint(constraint_list *list, unsigned n, lisp_type type) const;
  constraint_list *add_req_sublist_constraint(constraint_list *list, unsigned n, const constraint_list *sublist) const;
  constraint_list *prepend_objects(constraint_list *list, unsigned n) const;
  // Any number of list arguments, each obeying sublist (the empty list for a contradiction).
  constraint_list *make_repeated_sublists(constraint_list *sublist) const;
  bool all_required_through(const constraint_list *list, unsigned n) const;

 private:
  bool intersect_elements(arg_constraint *result, const arg_constraint &a, const arg_constraint &b) const;
  void unite_elements(arg_constraint *result, const arg_constraint &a, const arg_constraint &b) const;
  constraint_list *make_union_list(constraint_list *a, constraint_list *b) const;
};
