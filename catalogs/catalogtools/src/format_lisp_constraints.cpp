// The algebra of argument-list constraints for Lisp and Scheme format strings. Every list handed out is
// normalised: adjacent equal elements merged, the loop at its shortest period, and no initial tail that
// the loop could absorb, so that equal constraints have equal representations.
#include "format_lisp_constraints.h"

#include <initializer_list>

namespace {

// Frees what the element owns, its sublist, but not its slot, which belongs to a segment or to the
// stack. With the pointer cleared, a second call on the same slot does nothing.
void free_element(arg_constraint *e) {
  free_list(e->sublist);
  e->sublist = nullptr;
}

// A plain struct copy would leave two elements owning one sublist, to be freed twice; so the
// sublist is copied in depth.
arg_constraint copy_element(const arg_constraint &e) {
  arg_constraint c = e;
  c.sublist = e.sublist != nullptr ? copy_list(e.sublist) : nullptr;
  return c;
}

// Changes the capacity only, not count or length. It grows by more than double, 4 becoming 9 for
// instance. The array may move, so references to elements of s must be taken again afterwards.
void reserve(constraint_segment *s, unsigned needed) {
  if (needed <= s->allocated) return;
  unsigned size = 2 * s->allocated + 1;
  if (size < needed) size = needed;
  s->elements = static_cast<arg_constraint *>(xrealloc(s->elements, size * sizeof(arg_constraint)));
  s->allocated = size;
}

// Appends e (ownership passes), merging it into an equal last element.
void append(constraint_segment *s, arg_constraint e);

void append_copy(constraint_segment *s, const arg_constraint &e, unsigned repeat_count) {
  arg_constraint c = copy_element(e);
  c.repeat_count = repeat_count;
  append(s, c);
}

// Cuts the segment at index `from`; an index at or past the count changes nothing. length counts
// arguments, so it falls by the repeats dropped, not by the number of elements.
void remove_elements_from(constraint_segment *s, unsigned from) {
  for (unsigned i = from; i < s->count; ++i) {
    s->length -= s->elements[i].repeat_count;
    free_element(&s->elements[i]);
  }
  if (s->count > from) s->count = from;
}

// Leaves out repeat_count, so that runs of one constraint can be found and joined. Sublists are
// compared by representation, which is why nested lists are normalised before the lists that hold
// them.
bool equal_element(const arg_constraint &a, const arg_constraint &b) {
  if (a.required != b.required || a.type != b.type) return false;
  return a.type != lisp_list || equal_list(a.sublist, b.sublist);
}

void append(constraint_segment *s, arg_constraint e) {
  // A merge frees e's sublist, so the caller must not use e after the call. Adding a run of 3 to
  // an equal run of 2 leaves one element of 5.
  if (s->count > 0 && equal_element(s->elements[s->count - 1], e)) {
    s->elements[s->count - 1].repeat_count += e.repeat_count;
    s->length += e.repeat_count;
    free_element(&e);
    return;
  }
  reserve(s, s->count + 1);
  s->elements[s->count++] = e;
  s->length += e.repeat_count;
}

// Takes ownership of e and, unlike append, does not join it with its neighbours;
// initial_splitelement relies on this to keep two halves of a run apart. An index equal to count
// adds at the end.
void insert_at(constraint_segment *s, unsigned index, arg_constraint e) {
  reserve(s, s->count + 1);
  memmove(&s->elements[index + 1], &s->elements[index], (s->count - index) * sizeof(arg_constraint));
  s->elements[index] = e;
  s->count++;
  s->length += e.repeat_count;
}

void remove_at(constraint_segment *s, unsigned index) {
  s->length -= s->elements[index].repeat_count;
  free_element(&s->elements[index]);
  memmove(&s->elements[index], &s->elements[index + 1], (s->count - index - 1) * sizeof(arg_constraint));
  s->count--;
}

// A list may stop before an argument that is not required, so the first argument decides. With an
// empty initial segment that is the loop's first.
bool allows_empty(const constraint_list *list) {
  if (list->initial.count > 0) return !list->initial.elements[0].required;
  if (list->loop.count > 0) return !list->loop.elements[0].required;
  return true;
}

// The outermost level of normalisation, assuming nested lists are normalised.
void normalize_outermost(constraint_list *list) {
  // `kept` does not pass i, so no unread element is overwritten. The lengths stay, because joining
  // moves repeats without losing them.
  for (constraint_segment *s : {&list->initial, &list->loop}) {
    unsigned kept = 0;
    for (unsigned i = 0; i < s->count; ++i) {
      if (kept > 0 && equal_element(s->elements[kept - 1], s->elements[i])) {
        s->elements[kept - 1].repeat_count += s->elements[i].repeat_count;
        free_element(&s->elements[i]);
      } else {
        s->elements[kept++] = s->elements[i];
      }
    }
    s->count = kept;
  }

  // The shortest period of the loop. When its first and last elements are equal they are one run.
  constraint_segment &loop = list->loop;
  unsigned n = loop.count;
  if (n > 1) {
    unsigned extra = 0, period = n;
    // The end of the loop runs on into its start. In A1 B2 A3 B2 A2 the last run of 2 counts
    // towards element 0, giving A3 B2 A3 B2, where the period of two elements shows.
    if (equal_element(loop.elements[0], loop.elements[n - 1])) {
      extra = loop.elements[n - 1].repeat_count;
      period = n - 1;
    }
    // Neighbours were joined above, so several elements cannot have a period of one and the search
    // starts at 2. It goes upwards, so the first m that fits is the shortest.
    for (unsigned m = 2; m <= period / 2; ++m) {
      if (period % m != 0) continue;
      bool periodic = true;
      for (unsigned i = 0; i + m < period && periodic; ++i) {
        const arg_constraint &a = loop.elements[i], &b = loop.elements[i + m];
        periodic = equal_element(a, b) && a.repeat_count + (i == 0 ? extra : 0) == b.repeat_count;
      }
      if (!periodic) continue;
      for (unsigned i = m; i < period; ++i) free_element(&loop.elements[i]);
      // The closing part of the split run is kept behind the first period: the example becomes A1
      // B2 A2, and its length falls from 10 to 5.
      if (period < n) loop.elements[m] = loop.elements[n - 1];
      loop.count -= period - m;
      loop.length /= period / m;
      break;
    }
  }

  // Roll the tail of the initial segment into the loop.
  constraint_segment &initial = list->initial;
  // A loop of one element repeats it without end, so an equal run just before it is absorbed
  // whole.
  if (loop.count == 1) {
    if (initial.count > 0 && equal_element(initial.elements[initial.count - 1], loop.elements[0]))
      remove_at(&initial, initial.count - 1);
  } else if (loop.count > 1) {
    // Moves arguments from the end of the initial segment to the front of the loop and takes as
    // many off the loop's end, which turns the loop backwards. Initial B2 with loop A1 B1 becomes
    // initial B1 with loop B1 A1; both spell B B A B A and so on.
    while (initial.count > 0 && equal_element(initial.elements[initial.count - 1], loop.elements[loop.count - 1])) {
      arg_constraint &last_initial = initial.elements[initial.count - 1];
      unsigned moved = last_initial.repeat_count < loop.elements[loop.count - 1].repeat_count
                           ? last_initial.repeat_count
                           : loop.elements[loop.count - 1].repeat_count;
      if (equal_element(loop.elements[0], loop.elements[loop.count - 1])) {
        loop.elements[0].repeat_count += moved;
      } else {
        arg_constraint front = copy_element(loop.elements[loop.count - 1]);
        front.repeat_count = moved;
        insert_at(&loop, 0, front);
        loop.length -= moved;  // insert_at counted it; the loop's length does not change
      }
      // Taken only now, because insert_at may have moved the loop's array and has shifted its
      // elements.
      arg_constraint &last_loop = loop.elements[loop.count - 1];
      last_loop.repeat_count -= moved;
      if (last_loop.repeat_count == 0) {
        free_element(&last_loop);
        loop.count--;
      }
      last_initial.repeat_count -= moved;
      initial.length -= moved;
      if (last_initial.repeat_count == 0) {
        free_element(&last_initial);
        initial.count--;
      }
    }
  }
}

// Replaces the loop by m copies of itself.
void unfold_loop(constraint_list *list, unsigned m) {
  if (m < 2) return;
  constraint_segment &loop = list->loop;
  unsigned n = loop.count;
  // All the room is made first, so the copies can be read from and written to the same array. They
  // are laid end to end without joining equal neighbours, so the loop need not be normalised
  // afterwards.
  reserve(&loop, n * m);
  for (unsigned k = 1; k < m; ++k)
    for (unsigned i = 0; i < n; ++i) loop.elements[k * n + i] = copy_element(loop.elements[i]);
  loop.count = n * m;
  loop.length *= m;
}

// Makes the initial segment exactly m arguments long (m at least its length) with copies of the loop.
void rotate_loop(constraint_list *list, unsigned m) {
  constraint_segment &initial = list->initial, &loop = list->loop;
  // A list without a loop cannot be lengthened and is left as it is.
  if (m <= initial.length || loop.count == 0) return;
  // A loop of one element looks the same from wherever it starts, so it needs no turning.
  if (loop.count == 1) {
    arg_constraint c = copy_element(loop.elements[0]);
    c.repeat_count = m - initial.length;
    reserve(&initial, initial.count + 1);
    initial.elements[initial.count++] = c;
    initial.length = m;
    return;
  }
  unsigned n = m - initial.length;
  // q whole rounds and r more arguments are needed. Take an empty initial segment, loop A1 B2 and
  // m = 5: q = 1 and r = 2, the initial segment becomes A1 B2 A1 B1, and s = 1 with t = 1 says
  // that the loop was cut one argument into B2.
  unsigned q = n / loop.length, r = n % loop.length;
  for (unsigned k = 0; k < q; ++k)
    for (unsigned i = 0; i < loop.count; ++i) append_copy(&initial, loop.elements[i], loop.elements[i].repeat_count);
  unsigned s = 0, t = r;
  while (t > 0 && t >= loop.elements[s].repeat_count) {
    append_copy(&initial, loop.elements[s], loop.elements[s].repeat_count);
    t -= loop.elements[s].repeat_count;
    s++;
  }
  if (t > 0) append_copy(&initial, loop.elements[s], t);
  initial.length = m;
  if (r == 0) return;
  // The loop now starts at its r-th argument.
  arg_constraint *rotated = static_cast<arg_constraint *>(xnmalloc(loop.count + 1, sizeof(arg_constraint)));
  unsigned count = 0;
  // The elements move together with their sublists, so afterwards only the old array is freed.
  for (unsigned i = s; i < loop.count; ++i) rotated[count++] = loop.elements[i];
  for (unsigned i = 0; i < s; ++i) rotated[count++] = loop.elements[i];
  // The element that was cut is split: its remainder opens the loop and the t arguments already
  // used close it. In the example B2 A1 becomes B1 A1 B1, still 3 long.
  if (t > 0) {
    rotated[0].repeat_count -= t;
    rotated[count] = copy_element(rotated[0]);
    rotated[count++].repeat_count = t;
  }
  free(loop.elements);
  loop.elements = rotated;
  loop.count = count;
  loop.allocated = loop.count;
}

// Makes argument n start an initial element; returns that element's index.
unsigned initial_splitelement(constraint_list *list, unsigned n) {
  constraint_segment &initial = list->initial;
  // A finite list shorter than n cannot be extended, so callers must make sure it is long enough,
  // as add_required_constraint and add_end_constraint do by testing the length first.
  if (n > initial.length) rotate_loop(list, n);
  // The boundary is the end of the segment, so the index is one past its last element; argument n,
  // if there is one, is the loop's first.
  if (n == initial.length) return initial.count;
  unsigned s = 0, t = n;
  while (t >= initial.elements[s].repeat_count) t -= initial.elements[s++].repeat_count;
  if (t == 0) return s;
  arg_constraint second = copy_element(initial.elements[s]);
  second.repeat_count = initial.elements[s].repeat_count - t;
  initial.elements[s].repeat_count = t;
  // insert_at adds these repeats to the length again.
  initial.length -= second.repeat_count;
  insert_at(&initial, s + 1, second);
  return s + 1;
}

// Makes argument n covered by an initial element of its own; returns that element's index.
unsigned initial_unshare(constraint_list *list, unsigned n) {
  // Argument n itself must lie in the initial segment, hence n + 1. For a run A5 and n = 2 the
  // splits give A2 A3, then A2 A1 A2, and 1 is returned. The second split inserts behind s, so s
  // stays valid.
  if (n >= list->initial.length) rotate_loop(list, n + 1);
  unsigned s = initial_splitelement(list, n);
  if (list->initial.elements[s].repeat_count > 1) initial_splitelement(list, n + 1);
  return s;
}

// For a finite list: drops the required tail and one repetition of the last optional element.
constraint_list *backtrack_in_initial(constraint_list *list) {
  // Used when the list would need a further argument that is impossible. A list can stop only
  // before an optional argument, so it must now stop before its last one: A required, B optional
  // twice, C required becomes A, B once. If no argument is optional there is no place to stop; the
  // list is freed and null, a contradiction, is returned.
  constraint_segment &initial = list->initial;
  while (initial.count > 0) {
    arg_constraint &last = initial.elements[initial.count - 1];
    if (last.required) {
      remove_at(&initial, initial.count - 1);
      continue;
    }
    if (last.repeat_count == 1) {
      remove_at(&initial, initial.count - 1);
    } else {
      last.repeat_count--;
      initial.length--;
    }
    return list;
  }
  free_list(list);
  return nullptr;
}

// The least common multiple, or 0 when it exceeds kMaxLoopLength.
unsigned lcm(unsigned a, unsigned b) {
  // The product is formed in the wider type, so the comparison with the limit sees its true value.
  // Lengths 4 and 6 give 4 / 2 * 6 = 12.
  unsigned long long m = static_cast<unsigned long long>(a / gcd(a, b)) * b;
  return m > kMaxLoopLength ? 0 : static_cast<unsigned>(m);
}

// Unfolds both loops to the least common multiple of their lengths; false when that is too long.
bool unfold_to_common_period(constraint_list *a, constraint_list *b) {
  // Both loops must be non-empty, since their lengths are divisors. On false neither list has been
  // changed, and the caller still owns both.
  unsigned m = lcm(a->loop.length, b->loop.length);
  if (m == 0) return false;
  unfold_loop(a, m / a->loop.length);
  unfold_loop(b, m / b->loop.length);
  return true;
}

// Where a walk of two segments in step stands: each side's element and what is left of its repeats.
struct step_walk {
  unsigned ia, ib, ra, rb;
};

// Combines the elements of two segments pair by pair into `to`, splitting repeats where the sides differ, until
// one side ends or `combine` refuses a pair (false: the walk stops at that pair).
template <typename Combine> bool walk_in_step(const constraint_segment &sa, const constraint_segment &sb,
                                              constraint_segment *to, step_walk *w, Combine combine) {
  *w = {0, 0, sa.count > 0 ? sa.elements[0].repeat_count : 0, sb.count > 0 ? sb.elements[0].repeat_count : 0};
  while (w->ia < sa.count && w->ib < sb.count) {
    arg_constraint e;
    if (!combine(&e, sa.elements[w->ia], sb.elements[w->ib])) return false;
    // The longest stretch on which neither side changes its element: A3 against B1 C2 gives a run
    // of 1 and then one of 2.
    e.repeat_count = w->ra < w->rb ? w->ra : w->rb;
    append(to, e);
    w->ra -= e.repeat_count;
    w->rb -= e.repeat_count;
    // When one side ends, the other's position and remaining repeats stay in w; make_union_list
    // continues from there.
    if (w->ra == 0 && ++w->ia < sa.count) w->ra = sa.elements[w->ia].repeat_count;
    if (w->rb == 0 && ++w->ib < sb.count) w->rb = sb.elements[w->ib].repeat_count;
  }
  return true;
}

}  // namespace

constraint_list *make_empty_list() {
  constraint_list *list = static_cast<constraint_list *>(xmalloc(sizeof(constraint_list)));
  memset(list, 0, sizeof *list);
  return list;
}

constraint_list *make_unconstrained_list() {
  constraint_list *list = make_empty_list();
  // One optional object repeated without end: any number of arguments of any type.
  append(&list->loop, arg_constraint{1, false, lisp_object, nullptr});
  return list;
}

// Copies the elements as they stand, without normalising, so split runs stay split.
constraint_list *copy_list(const constraint_list *list) {
  if (list == nullptr) return nullptr;
  constraint_list *copy = make_empty_list();
  for (const constraint_segment *from : {&list->initial, &list->loop}) {
    constraint_segment *to = from == &list->initial ? &copy->initial : &copy->loop;
    reserve(to, from->count);
    for (unsigned i = 0; i < from->count; ++i) to->elements[i] = copy_element(from->elements[i]);
    to->count = from->count;
    to->length = from->length;
  }
  return copy;
}

void free_list(constraint_list *list) {
  if (list == nullptr) return;
  for (constraint_segment *s : {&list->initial, &list->loop}) {
    for (unsigned i = 0; i < s->count; ++i) free_element(&s->elements[i]);
    free(s->elements);
  }
  free(list);
}

bool equal_list(const constraint_list *a, const constraint_list *b) {
  // Null equals only null; it differs from the empty list. Since representations are compared, A2
  // and A1 A1 count as different although they mean the same, so both lists should be normalised.
  if (a == nullptr || b == nullptr) return a == b;
  const constraint_segment *sa[] = {&a->initial, &a->loop}, *sb[] = {&b->initial, &b->loop};
  for (int k = 0; k < 2; ++k) {
    if (sa[k]->count != sb[k]->count) return false;
    for (unsigned i = 0; i < sa[k]->count; ++i)
      if (sa[k]->elements[i].repeat_count != sb[k]->elements[i].repeat_count ||
          !equal_element(sa[k]->elements[i], sb[k]->elements[i]))
        return false;
  }
  return true;
}

bool is_empty_list(const constraint_list *list) {
  // The empty list accepts zero arguments and stands for nil; null is a contradiction and does not
  // count as empty.
  return list != nullptr && list->initial.count == 0 && list->loop.count == 0;
}

void normalize_list(constraint_list *list) {
  if (list == nullptr) return;
  // Inner lists go first, because the outer step compares sublists when it joins runs and looks
  // for the loop's period.
  for (constraint_segment *s : {&list->initial, &list->loop})
    for (unsigned i = 0; i < s->count; ++i)
      if (s->elements[i].sublist != nullptr) normalize_list(s->elements[i].sublist);
  normalize_outermost(list);
}

// On success the result has its own copy of a sublist, which the caller must pass on or free; a
// and b are only read. repeat_count is left unset for the caller to fill in. On false the two have
// no common value and there is nothing to free.
bool lisp_algebra::intersect_elements(arg_constraint *result, const arg_constraint &a, const arg_constraint &b) const {
  result->required = a.required || b.required;
  result->sublist = nullptr;
  lisp_type ta = a.type, tb = b.type;
  auto is_nil_type = [](lisp_type t) {
    return t == lisp_character_integer_or_nil || t == lisp_character_or_nil || t == lisp_integer_or_nil;
  };
  if (ta == lisp_object || tb == lisp_object) {
    const arg_constraint &other = ta == lisp_object ? b : a;
    result->type = other.type;
    result->sublist = other.sublist != nullptr ? copy_list(other.sublist) : nullptr;
    return true;
  }
  // Nil is also the empty list, the one value that a list shares with the or-nil types. So the
  // list side must permit zero arguments, and the result is a list with an empty sublist.
  if ((ta == lisp_list && is_nil_type(tb)) || (tb == lisp_list && is_nil_type(ta))) {
    const arg_constraint &list = ta == lisp_list ? a : b;
    if (!allows_empty(list.sublist)) return false;
    result->type = lisp_list;
    result->sublist = make_empty_list();
    return true;
  }
  if (ta == tb) {
    result->type = ta;
    if (ta == lisp_list) {
      // make_intersected_list consumes its arguments, so it gets copies.
      result->sublist = make_intersected_list(copy_list(a.sublist), copy_list(b.sublist));
      if (result->sublist == nullptr) return false;
    }
    return true;
  }
  // The remaining pairs where one type is a part of the other: the narrower one.
  auto narrower = [&](lisp_type wide, lisp_type narrow) {
    return (ta == wide && tb == narrow) || (tb == wide && ta == narrow);
  };
  static const lisp_type cin_parts[] = {lisp_character_or_nil, lisp_character, lisp_integer_or_nil, lisp_integer};
  for (lisp_type part : cin_parts)
    if (narrower(lisp_character_integer_or_nil, part)) return result->type = part, true;
  if (narrower(lisp_character_or_nil, lisp_character)) return result->type = lisp_character, true;
  if (narrower(lisp_integer_or_nil, lisp_integer)) return result->type = lisp_integer, true;
  if (narrower(lisp_real, lisp_integer)) return result->type = lisp_integer, true;
  if (has_complex) {
    if (narrower(lisp_complex, lisp_integer)) return result->type = lisp_integer, true;
    if (narrower(lisp_complex, lisp_real)) return result->type = lisp_real, true;
  }
  return false;
}

// Has no failure case: where no closer type fits, the result is object. It can admit more than a
// and b do, as character with integer gives character_integer_or_nil, which lets nil in too.
void lisp_algebra::unite_elements(arg_constraint *result, const arg_constraint &a, const arg_constraint &b) const {
  // If one side may stop before this argument, the union may as well.
  result->required = a.required && b.required;
  result->sublist = nullptr;
  lisp_type ta = a.type, tb = b.type;
  if (ta == tb) {
    result->type = ta;
    if (ta == lisp_list) {
      result->sublist = make_union(copy_list(a.sublist), copy_list(b.sublist));
      if (result->sublist == nullptr) result->type = lisp_object;  // beyond kMaxLoopLength: any object
    }
    return;
  }
  auto pair = [&](lisp_type x, lisp_type y) { return (ta == x && tb == y) || (ta == y && tb == x); };
  auto one_of = [](lisp_type t, std::initializer_list<lisp_type> set) {
    for (lisp_type s : set)
      if (t == s) return true;
    return false;
  };
  if ((ta == lisp_character_integer_or_nil &&
       one_of(tb, {lisp_character_or_nil, lisp_character, lisp_integer_or_nil, lisp_integer})) ||
      (tb == lisp_character_integer_or_nil &&
       one_of(ta, {lisp_character_or_nil, lisp_character, lisp_integer_or_nil, lisp_integer}))) {
    result->type = lisp_character_integer_or_nil;
  } else if (pair(lisp_character_or_nil, lisp_character)) {
    result->type = lisp_character_or_nil;
  } else if (pair(lisp_integer_or_nil, lisp_integer)) {
    result->type = lisp_integer_or_nil;
  } else if (pair(lisp_real, lisp_integer)) {
    result->type = lisp_real;
  } else if (has_complex && (pair(lisp_complex, lisp_integer) || pair(lisp_complex, lisp_real))) {
    result->type = lisp_complex;
  } else if ((ta == lisp_list && is_empty_list(a.sublist)) || (tb == lisp_list && is_empty_list(b.sublist))) {
    // The empty list is nil.
    lisp_type other = ta == lisp_list ? tb : ta;
    if (one_of(other, {lisp_character_integer_or_nil, lisp_character_or_nil, lisp_integer_or_nil}))
      result->type = other;
    else if (other == lisp_character) result->type = lisp_character_or_nil;
    else if (other == lisp_integer) result->type = lisp_integer_or_nil;
    else result->type = lisp_object;
  } else if (one_of(ta, {lisp_character, lisp_character_or_nil}) && one_of(tb, {lisp_integer, lisp_integer_or_nil})) {
    result->type = lisp_character_integer_or_nil;
  } else if (one_of(tb, {lisp_character, lisp_character_or_nil}) && one_of(ta, {lisp_integer, lisp_integer_or_nil})) {
    result->type = lisp_character_integer_or_nil;
  } else {
    result->type = lisp_object;
  }
}

// Consumes a and b on every path. Loops are first brought to a common length and the initial
// segments lined up; then both are walked in step. Null means that no argument list fits, and is
// also returned when the common loop would exceed kMaxLoopLength.
constraint_list *lisp_algebra::make_intersected_list(constraint_list *a, constraint_list *b) const {
  if (a == nullptr || b == nullptr) {
    free_list(a);
    free_list(b);
    return nullptr;
  }
  bool loop_a = a->loop.count > 0, loop_b = b->loop.count > 0;
  if (loop_a && loop_b) {
    if (!unfold_to_common_period(a, b)) {
      free_list(a);
      free_list(b);
      return nullptr;
    }
  }
  // A list with a loop is unrolled until its initial segment is as long as the longer of the two.
  // With two loops both segments then have equal length, and the loops start at the same argument.
  if (loop_a || loop_b) {
    unsigned m = a->initial.length > b->initial.length ? a->initial.length : b->initial.length;
    if (loop_a) rotate_loop(a, m);
    if (loop_b) rotate_loop(b, m);
  }
  constraint_list *result = make_empty_list();
  // A pair without intersection ends the result there.
  bool required_failure = false;
  auto intersect = [&](arg_constraint *e, const arg_constraint &ea, const arg_constraint &eb) {
    if (intersect_elements(e, ea, eb)) return true;
    // An impossible optional argument simply ends the list before it. An impossible required one
    // rules out that end too, so the result must backtrack to an earlier stopping point.
    required_failure = ea.required || eb.required;
    return false;
  };
  step_walk w;
  if (!walk_in_step(a->initial, b->initial, &result->initial, &w, intersect)) {
    if (required_failure) result = backtrack_in_initial(result);
  } else if (!(loop_a && loop_b)) {
    // One side has ended here. The next argument of the other side, from its initial segment or
    // else from its loop, tells whether it may stop too; if that argument is required, the result
    // must backtrack.
    const arg_constraint *next = w.ia < a->initial.count   ? &a->initial.elements[w.ia]
                                 : w.ib < b->initial.count ? &b->initial.elements[w.ib]
                                 : loop_a                  ? &a->loop.elements[0]
                                 : loop_b                  ? &b->loop.elements[0]
                                                           : nullptr;
    if (next != nullptr && next->required) result = backtrack_in_initial(result);
  } else {
    if (!walk_in_step(a->loop, b->loop, &result->loop, &w, intersect)) {
      // What the loop gave so far happens once; then the list ends.
      for (unsigned i = 0; i < result->loop.count; ++i) append(&result->initial, result->loop.elements[i]);
      // The elements now belong to the initial segment, so the loop is emptied without freeing
      // them.
      result->loop.count = 0;
      result->loop.length = 0;
      if (required_failure) result = backtrack_in_initial(result);
    }
  }
  free_list(a);
  free_list(b);
  if (result != nullptr) normalize_outermost(result);
  return result;
}

// Both lists must be non-null and are consumed. Null comes back only when the common loop would be
// too long, which unite_elements turns into type object.
constraint_list *lisp_algebra::make_union_list(constraint_list *a, constraint_list *b) const {
  bool loop_a = a->loop.count > 0, loop_b = b->loop.count > 0;
  if (loop_a && loop_b) {
    if (!unfold_to_common_period(a, b)) {
      free_list(a);
      free_list(b);
      return nullptr;
    }
    unsigned n = a->initial.length > b->initial.length ? a->initial.length : b->initial.length;
    rotate_loop(a, n);
    rotate_loop(b, n);
  } else if (loop_a != loop_b) {
    constraint_list *looping = loop_a ? a : b, *finite = loop_a ? b : a;
    // If the finite list is the shorter one, its end falls inside the looping list's initial
    // segment and no unrolling is needed.
    if (finite->initial.length >= looping->initial.length) {
      rotate_loop(looping, finite->initial.length);
      // The argument at which the finite list stops has to become optional. If that is the loop's
      // required first argument, one more is unrolled, so that this one occurrence changes and
      // later rounds stay required.
      if (looping->loop.elements[0].required) rotate_loop(looping, finite->initial.length + 1);
    }
  }
  constraint_list *result = make_empty_list();
  auto unite = [&](arg_constraint *e, const arg_constraint &ea, const arg_constraint &eb) {
    unite_elements(e, ea, eb);
    return true;
  };
  step_walk w;
  walk_in_step(a->initial, b->initial, &result->initial, &w, unite);
  // The rest of the longer side, where the shorter one may have ended: its first argument is optional.
  bool a_longer = w.ia < a->initial.count;
  const constraint_segment &rest = a_longer ? a->initial : b->initial;
  unsigned ir = a_longer ? w.ia : w.ib, rr = a_longer ? w.ra : w.rb;
  if (ir < rest.count) {
    const arg_constraint &first = rest.elements[ir];
    arg_constraint e = copy_element(first);
    // Only the point where the shorter list ends is a new stopping place. Required A3 against A1
    // leaves two arguments: the first becomes optional, the second stays required.
    if (first.required) {
      e.required = false;
      e.repeat_count = 1;
      append(&result->initial, e);
      if (rr > 1) append_copy(&result->initial, first, rr - 1);
    } else {
      e.repeat_count = rr;
      append(&result->initial, e);
    }
    for (unsigned i = ir + 1; i < rest.count; ++i)
      append_copy(&result->initial, rest.elements[i], rest.elements[i].repeat_count);
  }
  if (loop_a && loop_b) {
    walk_in_step(a->loop, b->loop, &result->loop, &w, unite);
  } else if (loop_a || loop_b) {
    const constraint_segment &loop = loop_a ? a->loop : b->loop;
    for (unsigned i = 0; i < loop.count; ++i)
      append_copy(&result->loop, loop.elements[i], loop.elements[i].repeat_count);
  }
  free_list(a);
  free_list(b);
  normalize_outermost(result);
  return result;
}

constraint_list *lisp_algebra::make_union(constraint_list *a, constraint_list *b) const {
  // Null is an alternative that cannot happen, so the other list is the union and passes to the
  // caller unchanged.
  if (a == nullptr) return b;
  if (b == nullptr) return a;
  return make_union_list(a, b);
}

constraint_list *lisp_algebra::make_union_with_empty_list(constraint_list *list) const {
  if (list == nullptr) return make_empty_list();
  if (list->initial.count == 0 && list->loop.count == 0) return list;
  bool first_required = list->initial.count > 0 ? list->initial.elements[0].required : list->loop.elements[0].required;
  if (!first_required) return list;
  // The first argument is taken out of its run before it becomes optional. Otherwise a required A3
  // would become optional as a whole, and lists of one or two arguments would be accepted.
  unsigned s = initial_unshare(list, 0);
  list->initial.elements[s].required = false;
  normalize_outermost(list);
  return list;
}

// Builds the constraint for arguments consumed in rounds of `period`, where the sublist applies
// anew from the start of each round. It consumes sublist, and period must be at least 1. Null, a
// sublist that cannot be satisfied, leaves zero rounds and so the empty list.
constraint_list *lisp_algebra::make_periodic_list(constraint_list *sublist, unsigned period) const {
  if (sublist == nullptr) return make_empty_list();
  if (sublist->loop.count == 0 && sublist->initial.length < period) return make_union_with_empty_list(sublist);
  // The source: the initial segment, followed by the loop unfolded to a multiple of the period.
  unsigned p = period;
  if (sublist->loop.count > 0) {
    // The loop must fit both the period and the sublist's own loop: period 2 and loop length 3
    // give p = 6, so the loop is unfolded twice.
    p = lcm(period, sublist->loop.length);
    if (p == 0) {
      free_list(sublist);
      return nullptr;
    }
    unfold_loop(sublist, p / sublist->loop.length);
  }
  constraint_segment source{};
  for (const constraint_segment *s : {&sublist->initial, &sublist->loop})
    for (unsigned i = 0; i < s->count; ++i) append_copy(&source, s->elements[i], s->elements[i].repeat_count);
  // n is at least p: a looping source ends in p loop arguments, and a finite one shorter than the
  // period has returned above.
  unsigned n = source.length;
  free_list(sublist);

  constraint_list *result = make_empty_list();
  unsigned si = 0, sr = source.count > 0 ? source.elements[0].repeat_count : 0;
  // The first p arguments as they are.
  for (unsigned covered = 0; covered < p && si < source.count;) {
    unsigned take = sr < p - covered ? sr : p - covered;
    append_copy(&result->initial, source.elements[si], take);
    covered += take;
    sr -= take;
    if (sr == 0 && ++si < source.count) sr = source.elements[si].repeat_count;
  }
  // Zero rounds are allowed, so the first argument must be optional. It is set before the later
  // positions are intersected with these elements.
  if (result->initial.count > 0 && result->initial.elements[0].required) {
    unsigned s = initial_unshare(result, 0);
    result->initial.elements[s].required = false;
  }
  // Every later argument must also satisfy the constraint p positions earlier.
  bool ended = false;
  for (unsigned position = p; position < n && !ended;) {
    // The comparison is with the result, not the source, so constraints accumulate. With p = 2,
    // position 4 meets position 2, which has already met position 0.
    unsigned earlier = position - p;
    unsigned ri = 0, offset = earlier;
    while (offset >= result->initial.elements[ri].repeat_count) offset -= result->initial.elements[ri++].repeat_count;
    const arg_constraint &r = result->initial.elements[ri];
    unsigned chunk = sr;
    if (r.repeat_count - offset < chunk) chunk = r.repeat_count - offset;
    arg_constraint e;
    if (!intersect_elements(&e, source.elements[si], r)) {
      if (r.required) result = backtrack_in_initial(result);
      ended = true;
      break;
    }
    e.repeat_count = chunk;
    append(&result->initial, e);
    position += chunk;
    sr -= chunk;
    if (sr == 0 && ++si < source.count) sr = source.elements[si].repeat_count;
  }
  for (unsigned i = 0; i < source.count; ++i) free_element(&source.elements[i]);
  free(source.elements);
  if (result == nullptr) return nullptr;
  // The iteration may stop at the start of every period.
  unsigned length = result->initial.length;
  // With one argument per round each position starts a round, so no splitting is needed.
  if (period == 1) {
    for (unsigned i = 0; i < result->initial.count; ++i) result->initial.elements[i].required = false;
  } else {
    for (unsigned position = 0; position < length; position += period) {
      unsigned s = initial_splitelement(result, position);
      if (!result->initial.elements[s].required) continue;
      // The split above only begins an element at this position. Cutting behind it as well keeps
      // the other arguments of a required run required.
      s = initial_unshare(result, position);
      result->initial.elements[s].required = false;
    }
  }
  if (!ended) {
    // The last p arguments become the loop: with n = 5 and p = 2 the first 3 stay in the initial
    // segment. The elements are moved, not copied, so count and length are reset without freeing.
    unsigned s = initial_splitelement(result, n - p);
    constraint_segment &initial = result->initial;
    for (unsigned i = s; i < initial.count; ++i) append(&result->loop, initial.elements[i]);
    initial.length = n - p;
    initial.count = s;
  }
  normalize_outermost(result);
  return result;
}

// Makes arguments 0 to n required, since argument n cannot be present without those before it. A
// finite list with no argument n is a contradiction: it is freed and null returned.
constraint_list *lisp_algebra::add_required_constraint(constraint_list *list, unsigned n) const {
  if (list == nullptr) return nullptr;
  if (list->loop.count == 0 && list->initial.length <= n) {
    free_list(list);
    return nullptr;
  }
  // Puts an element boundary behind argument n, so that the marking below ends exactly there and
  // later arguments keep their state.
  initial_splitelement(list, n + 1);
  for (unsigned i = 0, covered = 0; covered <= n; ++i) {
    list->initial.elements[i].required = true;
    covered += list->initial.elements[i].repeat_count;
  }
  return list;
}

// Makes the list end before argument n. A finite list that is already that short is returned as it
// is.
constraint_list *lisp_algebra::add_end_constraint(constraint_list *list, unsigned n) const {
  if (list == nullptr) return nullptr;
  if (list->loop.count == 0 && list->initial.length <= n) return list;
  unsigned s = initial_splitelement(list, n);
  // Read before the elements are removed. If s is the count, argument n is the loop's first. If it
  // was required, the list could not stop just before it, so the new end must move back to an
  // earlier stopping point.
  bool required = s < list->initial.count ? list->initial.elements[s].required : list->loop.elements[0].required;
  remove_elements_from(&list->initial, s);
  remove_elements_from(&list->loop, 0);
  if (required) return backtrack_in_initial(list);
  return list;
}

constraint_list *lisp_algebra::add_req_sublist_constraint(constraint_list *list, unsigned n,
                                                          const constraint_list *sublist) const {
  list = add_required_constraint(list, n);
  if (list == nullptr) return nullptr;
  unsigned s = initial_unshare(list, n);
  // The cast drops const only to fill the struct: intersect_elements reads the sublist and copies
  // it, and the caller keeps ownership.
  arg_constraint wanted{1, false, lisp_list, const_cast<constraint_list *>(sublist)};
  arg_constraint e;
  arg_constraint &current = list->initial.elements[s];
  // By now arguments 0 to n are required. If the types do not meet, add_end_constraint therefore
  // finds no optional argument to stop before, frees the list and returns null.
  if (intersect_elements(&e, current, wanted)) {
    free_element(&current);
    current.type = e.type;
    current.sublist = e.sublist;
    return list;
  }
  return add_end_constraint(list, n);
}

// Follows the same steps as add_req_sublist_constraint, with a plain type in place of a sublist.
// The narrowed type replaces the old one in place, so the element stays required with a repeat
// count of 1.
constraint_list *lisp_algebra::add_req_type_constraint(constraint_list *list, unsigned n, lisp_type type) const {
  list = add_required_constraint(list, n);
  if (list == nullptr) return nullptr;
  unsigned s = initial_unshare(list, n);
  arg_constraint wanted{1, false, type, nullptr};
  arg_constraint e;
  arg_constraint &current = list->initial.elements[s];
  if (intersect_elements(&e, current, wanted)) {
    free_element(&current);
    current.type = e.type;
    current.sublist = e.sublist;
    return list;
  }
  return add_end_constraint(list, n);
}

// Shifts the constraint by n arguments, which must be present but may be of any type. Null, the
// contradiction, stays null.
constraint_list *lisp_algebra::prepend_objects(constraint_list *list, unsigned n) const {
  if (list == nullptr || n == 0) return list;
  insert_at(&list->initial, 0, arg_constraint{n, true, lisp_object, nullptr});
  normalize_outermost(list);
  return list;
}

bool lisp_algebra::all_required_through(const constraint_list *list, unsigned n) const {
  // Counts arguments 0 to n, hence n + 1, and subtracts the runs passed.
  unsigned remaining = n + 1;
  for (const constraint_segment *s : {&list->initial, &list->loop})
    for (unsigned i = 0; i < s->count; ++i) {
      if (!s->elements[i].required) return false;
      if (remaining <= s->elements[i].repeat_count) return true;
      remaining -= s->elements[i].repeat_count;
    }
  // Everything in the list was required but too short for n. A loop repeats the same required
  // arguments, so the answer is true; a finite list has no argument n, so it is false.
  return list->loop.count > 0;
}

// Any number of arguments, each a list that satisfies sublist. Takes ownership of sublist; null
// leaves only empty lists as elements.
constraint_list *lisp_algebra::make_repeated_sublists(constraint_list *sublist) const {
  constraint_list *list = make_empty_list();
  append(&list->loop, arg_constraint{1, false, lisp_list, sublist != nullptr ? sublist : make_empty_list()});
  return list;
}
