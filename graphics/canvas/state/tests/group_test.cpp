// Groups: drawing into a group and painting it back gives what drawing directly gives (with device offsets,
// region and mask clips, nesting, alpha), the push/pop pairing rules, and the clean-up of unpopped groups.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "alloc_hook.h"
#include "context.h"

namespace {

using draw_fn = std::function<void(canvas_context_t *)>;

// Runs the drawing on a fresh 40x30 ARGB32 surface (its device offset as given) and returns the pixels.
std::vector<uint32_t> render(const draw_fn &draw, double offset_x = 0, double offset_y = 0) {
  // The offset is set before the context exists, so the drawing runs under it from its first call.
  canvas_surface_t *s = canvas_image_surface_create(CANVAS_FORMAT_ARGB32, 40, 30);
  canvas_surface_set_device_offset(s, offset_x, offset_y);
  canvas_context_t *cr = canvas_create(s);
  draw(cr);
  EXPECT_EQ(canvas_status(cr), CANVAS_STATUS_SUCCESS);
  // The context goes first, then the pixels are copied out, so the returned vector does not depend
  // on the surface destroyed below.
  canvas_destroy(cr);
  std::vector<uint32_t> pixels(40 * 30);
  // Rows are copied one at a time because the stride may be wider than a row's 160 bytes, 40
  // pixels of 4 bytes.
  for (int y = 0; y < 30; y++)
    std::memcpy(&pixels[y * 40], canvas_image_surface_get_data(s) + y * canvas_image_surface_get_stride(s), 160);
  canvas_surface_destroy(s);
  return pixels;
}

// The opaque line crosses the translucent disc, so blending order matters, and the fractional
// coordinates give partly covered pixels along both shapes.
void scene(canvas_context_t *cr) {
  canvas_set_source_rgba(cr, 0.9, 0.2, 0.1, 0.8);
  canvas_arc(cr, 17.3, 12.6, 9.2, 0, 2 * M_PI);
  canvas_fill(cr);
  canvas_set_source_rgb(cr, 0.1, 0.3, 1);
  canvas_set_line_width(cr, 3);
  canvas_move_to(cr, 2.5, 27);
  canvas_line_to(cr, 37, 3.25);
  canvas_stroke(cr);
}

// Between push and pop, inner draws into the group and not onto the target. The pop makes the
// result the source, and nothing reaches the target until the paint, which goes through the clip
// set outside.
void as_group(canvas_context_t *cr, const draw_fn &inner) {
  canvas_push_group(cr);
  inner(cr);
  canvas_pop_group_to_source(cr);
  canvas_paint(cr);
}

// The box lies on whole pixels, and the table's offsets are whole too, so this clip covers a pixel
// fully or not at all and leaves no edge pixels to excuse in the comparison.
void rectangle_clip(canvas_context_t *cr) {
  canvas_rectangle(cr, 4, 3, 25, 20);
  canvas_clip(cr);
}

// A curved boundary covers some pixels partly, which a set of whole pixels cannot express. These
// are the pixels the comparison treats as edges.
void disc_clip(canvas_context_t *cr) {
  canvas_arc(cr, 20, 15, 11.5, 0, 2 * M_PI);
  canvas_clip(cr);
}

// One setup, applied alike to the direct, the grouped and the coverage rendering, so that the
// group is the sole difference between the first two.
struct group_case {
  const char *name;
  draw_fn before;  // outside the group, e.g. a clip
  double offset_x, offset_y;
};

// Each case is rendered three times: directly, through a group, and as plain white to measure the
// clip. The third picture decides how strictly each pixel of the first two is compared.
TEST(Group, PaintingTheGroupBackEqualsDrawingDirectly) {
  auto nothing = [](canvas_context_t *) {};
  const group_case cases[] = {
      {"plain", nothing, 0, 0},
      {"device offset", nothing, 7, -3},
      {"region clip", rectangle_clip, 0, 0},
      {"region clip, device offset", rectangle_clip, -5, 4},
      {"mask clip", disc_clip, 0, 0},
      {"mask clip, device offset", disc_clip, 3, 2},
      {"translated", [](canvas_context_t *cr) { canvas_translate(cr, 3, 1); }, 0, 0},
      {"scaled, clipped, device offset",
       [](canvas_context_t *cr) {
         rectangle_clip(cr);
         // Scaling comes after the clip, so the clip keeps its whole-pixel box while the scene
         // inside it is stretched.
         canvas_scale(cr, 1.25, 0.75);
       },
       6, 5},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint32_t> direct = render(
        [&](canvas_context_t *cr) {
          c.before(cr);
          scene(cr);
        },
        c.offset_x, c.offset_y);
    std::vector<uint32_t> grouped = render(
        [&](canvas_context_t *cr) {
          c.before(cr);
          as_group(cr, scene);
        },
        c.offset_x, c.offset_y);
    // Where the clip covers a pixel partly, the group's edge is clipped twice (inside and when painted back).
    std::vector<uint32_t> coverage = render(
        [&](canvas_context_t *cr) {
          c.before(cr);
          // Opaque white painted through the clip leaves the clip's coverage in the alpha byte:
          // 255 inside, 0 outside, something between on a soft edge.
          canvas_set_source_rgb(cr, 1, 1, 1);
          canvas_paint(cr);
        },
        c.offset_x, c.offset_y);
    // Elsewhere: one rounding of the group's premultiplied pixels through the paint.
    for (size_t i = 0; i < direct.size(); i++) {
      bool edge = (coverage[i] >> 24) != 0 && (coverage[i] >> 24) != 255;
      for (int shift = 0; shift < 32; shift += 8) {
        int d = int(direct[i] >> shift & 0xff), g = int(grouped[i] >> shift & 0xff);
        // Coverage applied twice makes the group fainter: at half coverage an opaque channel is
        // about 128 directly and about 64 through the group. Only the upper bound can hold here,
        // with 1 for rounding.
        if (edge) ASSERT_LE(g, d + 1) << "pixel " << i;
        else ASSERT_NEAR(d, g, 1) << "pixel " << i;
      }
    }
  }
}

// The red box overlaps the green one in the 5x5 square from (10, 10), so the test covers red
// blended over green as well as red over clear. Half alpha comes from the source colour in one
// rendering and from painting the inner group in the other.
TEST(Group, NestedGroupsAndAlpha) {
  std::vector<uint32_t> direct = render([](canvas_context_t *cr) {
    canvas_set_source_rgb(cr, 0, 1, 0);
    canvas_rectangle(cr, 5, 5, 10, 10);
    canvas_fill(cr);
    canvas_set_source_rgba(cr, 1, 0, 0, 0.5);
    canvas_rectangle(cr, 10, 10, 20, 10);
    canvas_fill(cr);
  });
  std::vector<uint32_t> grouped = render([](canvas_context_t *cr) {
    canvas_push_group(cr);
    canvas_set_source_rgb(cr, 0, 1, 0);
    canvas_rectangle(cr, 5, 5, 10, 10);
    canvas_fill(cr);
    canvas_push_group(cr);
    canvas_set_source_rgb(cr, 1, 0, 0);
    canvas_rectangle(cr, 10, 10, 20, 10);
    canvas_fill(cr);
    canvas_pop_group_to_source(cr);
    // After the inner pop the outer group is the target again, so this paint blends red over the
    // green already there, not onto the surface.
    canvas_paint_with_alpha(cr, 0.5);
    canvas_pop_group_to_source(cr);
    canvas_paint(cr);
  });
  // The boxes lie on whole pixels, so no edge needs excusing and one step of rounding is enough
  // everywhere.
  for (size_t i = 0; i < direct.size(); i++)
    for (int shift = 0; shift < 32; shift += 8)
      ASSERT_NEAR(int(direct[i] >> shift & 0xff), int(grouped[i] >> shift & 0xff), 1) << "pixel " << i;
}

TEST(Group, TargetsAndTheGroupSurface) {
  canvas_surface_t *s = canvas_image_surface_create(CANVAS_FORMAT_RGB24, 50, 40);
  canvas_context_t *cr = canvas_create(s);
  canvas_rectangle(cr, 10, 5, 20, 30);
  canvas_clip(cr);
  // The group's content is the one asked for, alpha only, although the target is an RGB24 surface.
  canvas_push_group_with_content(cr, CANVAS_CONTENT_ALPHA);
  // The two getters differ while a group is open: canvas_get_target still names the surface the
  // context was made for, canvas_get_group_target the one being drawn to.
  canvas_surface_t *group = canvas_get_group_target(cr);
  EXPECT_EQ(canvas_get_target(cr), s);
  ASSERT_NE(group, s);
  EXPECT_EQ(canvas_surface_get_content(group), CANVAS_CONTENT_ALPHA);
  // Only the clip's area is kept, placed where it lies on the target.
  EXPECT_EQ(canvas_image_surface_get_width(group), 20);
  EXPECT_EQ(canvas_image_surface_get_height(group), 30);
  double ox, oy;
  // The offset is the clip's corner negated: device point (10, 5) lands on the group's pixel (0,
  // 0).
  canvas_surface_get_device_offset(group, &ox, &oy);
  EXPECT_EQ(ox, -10);
  EXPECT_EQ(oy, -5);
  // The popped pattern belongs to the caller, hence the destroy below, and drawing goes back to
  // the target.
  canvas_pattern_t *pattern = canvas_pop_group(cr);
  EXPECT_EQ(canvas_pattern_get_type(pattern), CANVAS_PATTERN_TYPE_SURFACE);
  EXPECT_EQ(canvas_get_group_target(cr), s);
  canvas_pattern_destroy(pattern);
  EXPECT_EQ(canvas_status(cr), CANVAS_STATUS_SUCCESS);
  canvas_destroy(cr);
  canvas_surface_destroy(s);
}

// A pop is accepted only when the latest open save or push is a push. A save left open above it
// blocks the pop, and a restore clears the way again.
TEST(Group, PopMustMatchAPushInTheSameState) {
  struct pop_case {
    const char *name;
    void (*steps)(canvas_context_t *);
    canvas_status_t status;
  };
  const pop_case cases[] = {
      {"no push", [](canvas_context_t *) {}, CANVAS_STATUS_POP_WITHOUT_PUSH},
      {"push then save", [](canvas_context_t *cr) { canvas_push_group(cr), canvas_save(cr); },
       CANVAS_STATUS_POP_WITHOUT_PUSH},
      {"push, save, restore", [](canvas_context_t *cr) { canvas_push_group(cr), canvas_save(cr), canvas_restore(cr); },
       CANVAS_STATUS_SUCCESS},
      {"push twice", [](canvas_context_t *cr) { canvas_push_group(cr), canvas_push_group(cr); }, CANVAS_STATUS_SUCCESS},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    canvas_surface_t *s = canvas_image_surface_create(CANVAS_FORMAT_ARGB32, 8, 8);
    canvas_context_t *cr = canvas_create(s);
    c.steps(cr);
    // After two pushes this pops the inner group only; the outer one is left for canvas_destroy to
    // clean up.
    canvas_pattern_t *pattern = canvas_pop_group(cr);
    EXPECT_EQ(canvas_status(cr), c.status);
    // A refused pop returns the static nil pattern, known by its reference count of 0. Its own
    // status is no-memory, while the context holds the real reason.
    if (c.status != CANVAS_STATUS_SUCCESS) {
      EXPECT_EQ(canvas_pattern_status(pattern), CANVAS_STATUS_NO_MEMORY);
      EXPECT_EQ(canvas_pattern_get_reference_count(pattern), 0u);
    }
    canvas_pattern_destroy(pattern);
    canvas_destroy(cr);
    canvas_surface_destroy(s);
  }
}

TEST(Group, DestroyFreesUnpoppedGroupsAndSaves) {
  canvas_surface_t *s = canvas_image_surface_create(CANVAS_FORMAT_ARGB32, 8, 8);
  canvas_context_t *cr = canvas_create(s);
  for (int i = 0; i < 5; i++) canvas_save(cr);
  canvas_push_group(cr);
  canvas_push_group(cr);
  // The extra reference keeps the inner group's surface alive past canvas_destroy, so its count
  // can still be read. A count of 1 afterwards means this reference is the last.
  canvas_surface_t *group = canvas_surface_reference(canvas_get_group_target(cr));
  canvas_destroy(cr);
  EXPECT_EQ(canvas_surface_get_reference_count(group), 1u) << "the context kept a reference";
  canvas_surface_destroy(group);
  // The target must be back to the creator's one reference: neither the open saves nor the groups
  // may hold on to it.
  EXPECT_EQ(canvas_surface_get_reference_count(s), 1u);
  canvas_surface_destroy(s);
}

TEST(Group, AllocationFailureIsLatchedAsNoMemory) {
  bool done = false;
  // Moves the failing allocation one step later on each try until a run succeeds, so the failure
  // points before that are tried in turn.
  for (uint64_t n = 1; n < 100 && !done; n++) {
    // A failure may latch into the target too, so each try has its own.
    canvas_surface_t *s = canvas_image_surface_create(CANVAS_FORMAT_ARGB32, 16, 16);
    // Surface and context are made outside the hooked call, so the failures hit the group's steps
    // and not the setup.
    canvas_context_t *cr = canvas_create(s);
    canvas_status_t status = alloc_hook::failing_at(n, [&] {
      canvas_push_group(cr);
      canvas_paint(cr);
      canvas_pop_group_to_source(cr);
      canvas_paint(cr);
      return canvas_status(cr);
    });
    done = status == CANVAS_STATUS_SUCCESS;
    // A failure may show up as no-memory and as no other error, whichever step it struck.
    EXPECT_TRUE(done || status == CANVAS_STATUS_NO_MEMORY) << n << " " << status;
    canvas_destroy(cr);
    canvas_surface_destroy(s);
  }
  // Still false if even the try with n = 99 failed, which would mean the loop never got past the
  // last allocation.
  EXPECT_TRUE(done);
}

}  // namespace
