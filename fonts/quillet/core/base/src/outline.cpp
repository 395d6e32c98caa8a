// Outlines: creation, checking, the control box, transforms, orientation, emboldening and the walk that
// turns points and tags into move, line, conic and cubic calls.
#include <cmath>

#include "gy_base.h"
#include "outline_basics.h"

namespace {

// Allocates, copies, transforms and walks outlines, which are parallel arrays of points and tags
// cut into contours by the index of each contour's last point. Loops over contours therefore carry
// a running first index, set to last + 1 at the end of every round. Routines that depend on the
// contour structure run GY_Outline_Check before indexing, while translation and transformation
// touch only the points. Emboldening also needs the orientation, to know which side of an edge is
// outside.
inline GY_Vector shifted(const GY_Vector &p, int shift, GY_Pos delta) {
  // Unsigned arithmetic wraps where signed overflow would be undefined. With shift 2 and delta 10,
  // an x of 5 becomes 20 - 10 = 10.
  return GY_Vector{static_cast<GY_Pos>((static_cast<uint32_t>(p.x) << shift) - static_cast<uint32_t>(delta)),
                   static_cast<GY_Pos>((static_cast<uint32_t>(p.y) << shift) - static_cast<uint32_t>(delta))};
}

// The sum is formed in 64 bits so that two large coordinates can't overflow; the halving rounds
// toward zero, so -3 and 0 give -1.
inline GY_Vector midpoint(const GY_Vector &a, const GY_Vector &b) {
  return GY_Vector{static_cast<GY_Pos>((int64_t(a.x) + b.x) / 2), static_cast<GY_Pos>((int64_t(a.y) + b.y) / 2)};
}

}  // namespace

extern "C" {

GY_Error GY_Outline_New(GY_Library *library, uint32_t num_points, int32_t num_contours, GY_Outline *outline) {
  if (!library || !outline) return GY_Err_Invalid_Argument;
  std::memset(outline, 0, sizeof(*outline));
  // The record keeps both counts as 16-bit signed numbers, hence the 0x7FFF limit, and a contour
  // needs at least one point.
  if (num_points > 0x7FFF || num_contours < 0 || num_contours > static_cast<int32_t>(num_points))
    return GY_Err_Array_Too_Large;
  GY_Memory *memory = library->memory;
  GY_Error error = GY_Err_Ok;
  outline->points = gy_new_array<GY_Vector>(memory, num_points, &error);
  if (!error) outline->tags = gy_new_array<uint8_t>(memory, num_points, &error);
  if (!error) outline->contours = gy_new_array<int16_t>(memory, num_contours, &error);
  // The contour array is requested last, so after an error only the first two can hold blocks, and
  // gy_mem_free ignores a null one.
  if (error) {
    gy_mem_free(memory, outline->points);
    gy_mem_free(memory, outline->tags);
    std::memset(outline, 0, sizeof(*outline));
    return error;
  }
  outline->n_points = static_cast<int16_t>(num_points);
  outline->n_contours = static_cast<int16_t>(num_contours);
  outline->flags = GY_OUTLINE_OWNER;
  return GY_Err_Ok;
}

// Frees the arrays only if the outline owns them, as one made by GY_Outline_New does; borrowed
// arrays are left alone. The record is cleared either way, so a second call finds no owner flag
// and frees nothing.
GY_Error GY_Outline_Done(GY_Library *library, GY_Outline *outline) {
  if (!library || !outline) return GY_Err_Invalid_Argument;
  if (outline->flags & GY_OUTLINE_OWNER) {
    gy_mem_free(library->memory, outline->points);
    gy_mem_free(library->memory, outline->tags);
    gy_mem_free(library->memory, outline->contours);
  }
  std::memset(outline, 0, sizeof(*outline));
  return GY_Err_Ok;
}

GY_Error GY_Outline_Check(const GY_Outline *outline) { return gy_outline::check(outline); }

// The target must already have arrays for exactly the same counts; nothing is allocated here.
GY_Error GY_Outline_Copy(const GY_Outline *source, GY_Outline *target) {
  if (!source || !target || source->n_points != target->n_points || source->n_contours != target->n_contours)
    return GY_Err_Invalid_Argument;
  if (source == target) return GY_Err_Ok;
  if (source->n_points > 0) {
    std::memcpy(target->points, source->points, sizeof(GY_Vector) * source->n_points);
    std::memcpy(target->tags, source->tags, source->n_points);
  }
  if (source->n_contours > 0) std::memcpy(target->contours, source->contours, sizeof(int16_t) * source->n_contours);
  // Ownership describes the target's arrays, not the data, so the target keeps its own owner bit.
  // Taking the source's could free borrowed arrays or leak owned ones.
  target->flags = (source->flags & ~GY_OUTLINE_OWNER) | (target->flags & GY_OUTLINE_OWNER);
  return GY_Err_Ok;
}

void GY_Outline_Get_CBox(const GY_Outline *outline, GY_BBox *acbox) {
  if (acbox) *acbox = gy_outline::control_box(outline);
}

void GY_Outline_Translate(const GY_Outline *outline, GY_Pos dx, GY_Pos dy) {
  if (!outline || !outline->points) return;
  for (int i = 0; i < outline->n_points; ++i) {
    GY_Vector &p = outline->points[i];
    // Unsigned addition, so that a sum out of range wraps instead of being undefined.
    p.x = static_cast<GY_Pos>(static_cast<uint32_t>(p.x) + static_cast<uint32_t>(dx));
    p.y = static_cast<GY_Pos>(static_cast<uint32_t>(p.y) + static_cast<uint32_t>(dy));
  }
}

void GY_Outline_Transform(const GY_Outline *outline, const GY_Matrix *matrix) {
  if (!outline || !matrix || !outline->points) return;
  for (int i = 0; i < outline->n_points; ++i) GY_Vector_Transform(&outline->points[i], matrix);
}

// Reverses the direction of every contour but leaves its first point in place: points 0 1 2 3
// become 0 3 2 1. Tags move with their points. The fill flag is toggled as well, to match the new
// direction.
void GY_Outline_Reverse(GY_Outline *outline) {
  if (!outline || GY_Outline_Check(outline)) return;
  int first = 0;
  for (int c = 0; c < outline->n_contours; ++c) {
    int last = outline->contours[c];
    for (int i = first + 1, j = last; i < j; ++i, --j) {
      GY_Vector p = outline->points[i];
      outline->points[i] = outline->points[j];
      outline->points[j] = p;
      uint8_t t = outline->tags[i];
      outline->tags[i] = outline->tags[j];
      outline->tags[j] = t;
    }
    first = last + 1;
  }
  outline->flags ^= GY_OUTLINE_REVERSE_FILL;
}

// Sums the cross products of successive points, closing each contour from its last point to its
// first; the total is twice the signed area of the polygon through all points, control points
// included. The square (0,0), (10,0), (10,10), (0,10) gives 200, so PostScript. An area of zero,
// an empty outline or one that fails the check counts as TrueType.
int32_t GY_Outline_Get_Orientation(const GY_Outline *outline) {
  if (!outline || GY_Outline_Check(outline) || outline->n_points == 0) return GY_ORIENTATION_TRUETYPE;
  // One cross product of 32-bit coordinates can already reach about 2^63, so a 64-bit sum could
  // overflow.
  __int128 area = 0;
  int first = 0;
  for (int c = 0; c < outline->n_contours; ++c) {
    int last = outline->contours[c];
    const GY_Vector *prev = &outline->points[last];
    for (int i = first; i <= last; ++i) {
      const GY_Vector &p = outline->points[i];
      area += __int128(prev->x) * p.y - __int128(p.x) * prev->y;
      prev = &p;
    }
    first = last + 1;
  }
  return area > 0 ? GY_ORIENTATION_POSTSCRIPT : GY_ORIENTATION_TRUETYPE;
}

GY_Error GY_Outline_Embolden(GY_Outline *outline, GY_Pos strength) {
  if (!outline) return GY_Err_Invalid_Argument;
  if (GY_Outline_Check(outline)) return GY_Err_Invalid_Argument;
  if (outline->n_points == 0 || strength == 0) return GY_Err_Ok;
  // Outward is to the left of the travel direction for TrueType fill, to the right for PostScript fill.
  double side = GY_Outline_Get_Orientation(outline) == GY_ORIENTATION_TRUETYPE ? 1.0 : -1.0;
  double half = strength / 2.0;
  int first = 0;
  for (int c = 0; c < outline->n_contours; ++c) {
    int last = outline->contours[c];
    int n = last - first + 1;
    // A single point has no edge to take a normal from, so it stays put, but first must still
    // advance.
    if (n < 2) {
      first = last + 1;
      continue;
    }
    // Gives the unit normal of the edge from a to b on the outer side. For coincident points it
    // returns false and leaves nx and ny as they were, which the loops below rely on.
    auto normal_of = [side](const GY_Vector &a, const GY_Vector &b, double *nx, double *ny) {
      double dx = double(b.x) - a.x, dy = double(b.y) - a.y, len = std::hypot(dx, dy);
      if (len == 0) return false;
      *nx = -dy / len * side;
      *ny = dx / len * side;
      return true;
    };
    // The normal entering the first point, passing over coincident points.
    double in_nx = 0, in_ny = 0;
    for (int k = last, guard = 0; guard < n; k = k == first ? last : k - 1, ++guard) {
      int kp = k == first ? last : k - 1;
      if (normal_of(outline->points[kp], outline->points[k], &in_nx, &in_ny)) break;
    }
    const GY_Vector first_point = outline->points[first];  // the contour's end edge needs it unmoved
    for (int i = first; i <= last; ++i) {
      // Points are moved in rising order, so the next one is still at its old position when it is
      // read here.
      const GY_Vector here = outline->points[i];
      const GY_Vector next = i == last ? first_point : outline->points[i + 1];
      // Starting from the incoming normal means that a point coinciding with its successor goes on
      // using the previous edge's direction.
      double out_nx = in_nx, out_ny = in_ny;
      normal_of(here, next, &out_nx, &out_ny);
      // One plus the cosine of the angle between the two normals. Dividing their sum by it moves
      // both edges outward by exactly half the strength: for normals (1,0) and (0,1) the scale is
      // 1, and strength 10 moves the corner by (5,5).
      double scale = 1.0 + in_nx * out_nx + in_ny * out_ny;
      if (scale < 0.25) scale = 0.25;  // sharp spikes grow by at most twice the strength
      outline->points[i].x = static_cast<GY_Pos>(std::lround(here.x + (in_nx + out_nx) * half / scale));
      outline->points[i].y = static_cast<GY_Pos>(std::lround(here.y + (in_ny + out_ny) * half / scale));
      in_nx = out_nx;
      in_ny = out_ny;
    }
    first = last + 1;
  }
  return GY_Err_Ok;
}

// Walks each contour as one move_to followed by segments that end back at the start point.
// Coordinates are shifted and offset before a callback sees them, and the first non-zero callback
// result stops the walk and is returned. Tags on, conic, on give move to p0, conic through p1 to
// p2, then a line to p0.
GY_Error GY_Outline_Decompose(const GY_Outline *outline, const GY_Outline_Funcs *funcs, void *user) {
  if (!outline || !funcs) return GY_Err_Invalid_Argument;
  GY_Error error = GY_Outline_Check(outline);
  if (error) return error;
  int shift = funcs->shift;
  GY_Pos delta = funcs->delta;
  int first = 0;
  for (int c = 0; c < outline->n_contours; ++c) {
    int last = outline->contours[c];
    const GY_Vector *pts = outline->points;
    const uint8_t *tags = outline->tags;
    GY_Vector v_start = shifted(pts[first], shift, delta);
    GY_Vector v_last = shifted(pts[last], shift, delta);
    int tag = GY_CURVE_TAG(tags[first]);
    // A contour may begin on the curve or with a conic control point, but not in the middle of a
    // cubic.
    if (tag == GY_CURVE_TAG_CUBIC) return GY_Err_Invalid_Argument;
    int point = first, limit = last;
    if (tag == GY_CURVE_TAG_CONIC) {
      // start on the last point when it is on the curve, else midway between first and last
      if (GY_CURVE_TAG(tags[last]) == GY_CURVE_TAG_ON) {
        v_start = v_last;
        // The last point now serves as the start, so the loop must not visit it a second time.
        --limit;
      } else {
        v_start = midpoint(v_start, v_last);
      }
      --point;  // the first point is handled as a control point below
    }
    if ((error = funcs->move_to(&v_start, user))) return error;
    while (point < limit) {
      ++point;
      tag = GY_CURVE_TAG(tags[point]);
      if (tag == GY_CURVE_TAG_ON) {
        GY_Vector v = shifted(pts[point], shift, delta);
        if ((error = funcs->line_to(&v, user))) return error;
        continue;
      }
      if (tag == GY_CURVE_TAG_CONIC) {
        GY_Vector control = shifted(pts[point], shift, delta);
        for (;;) {
          // The contour ended on a control point, so the curve closes to the start itself and the
          // jump skips the closing line.
          if (point >= limit) {
            if ((error = funcs->conic_to(&control, &v_start, user))) return error;
            goto close;
          }
          ++point;
          GY_Vector vec = shifted(pts[point], shift, delta);
          tag = GY_CURVE_TAG(tags[point]);
          if (tag == GY_CURVE_TAG_ON) {
            if ((error = funcs->conic_to(&control, &vec, user))) return error;
            break;
          }
          if (tag != GY_CURVE_TAG_CONIC) return GY_Err_Invalid_Argument;
          // Two conic control points in a row imply a curve point midway between them: controls
          // (0,0) and (10,4) end the first arc at (5,2), and the second point becomes the next
          // control.
          GY_Vector middle = midpoint(control, vec);
          if ((error = funcs->conic_to(&control, &middle, user))) return error;
          control = vec;
        }
        continue;
      }
      // cubic: two control points and an end point
      if (point + 1 > limit || GY_CURVE_TAG(tags[point + 1]) != GY_CURVE_TAG_CUBIC) return GY_Err_Invalid_Argument;
      GY_Vector c1 = shifted(pts[point], shift, delta);
      GY_Vector c2 = shifted(pts[point + 1], shift, delta);
      point += 2;
      // Past the limit, the two control points were the contour's last, and the cubic ends at the
      // start point instead.
      if (point <= limit) {
        GY_Vector vec = shifted(pts[point], shift, delta);
        if ((error = funcs->cubic_to(&c1, &c2, &vec, user))) return error;
        continue;
      }
      if ((error = funcs->cubic_to(&c1, &c2, &v_start, user))) return error;
      goto close;
    }
    // Reached when the last segment ended at an explicit point. The line is sent even if that
    // point equals the start, so callbacks must accept one of zero length.
    if ((error = funcs->line_to(&v_start, user))) return error;
  close:
    first = last + 1;
  }
  return GY_Err_Ok;
}

}  // extern "C"
