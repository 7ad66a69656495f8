// The geometry test built-ins, as tables of cases through the built-in table.
#include <gtest/gtest.h>

#include "support/CollisionFixture.h"

namespace {

struct Case {
  const char* name;
  std::initializer_list<double> args;
  double expected;
};

TEST(GeometryTest, Cases) {
  const Case cases[] = {
      {"point_in_rectangle", {5, 5, 10, 10, 0, 0}, 0},  // not put into order
      {"point_in_rectangle", {10, 10, 0, 0, 10, 10}, 1},
      {"point_in_rectangle", {0, 0, 0, 0, 10, 10}, 1},
      {"point_in_rectangle", {11, 5, 0, 0, 10, 10}, 0},
      {"point_in_triangle", {0, 0, 0, 0, 10, 0, 0, 10}, 1},   // first vertex
      {"point_in_triangle", {10, 0, 0, 0, 10, 0, 0, 10}, 0},  // second
      {"point_in_triangle", {0, 10, 0, 0, 10, 0, 0, 10}, 0},  // third
      {"point_in_triangle", {5, 5, 0, 0, 10, 0, 0, 10}, 0},   // midpoint of the far edge
      {"point_in_triangle", {2, 2, 0, 0, 10, 0, 0, 10}, 1},
      {"point_in_triangle", {1, 1, 0, 0, 5, 5, 10, 10}, 0},   // degenerate
      {"point_in_circle", {3, 4, 0, 0, 5}, 1},                // on the circle
      {"point_in_circle", {3, 4.1, 0, 0, 5}, 0},
      {"rectangle_in_rectangle", {10, 0, 20, 10, 0, 0, 10, 10}, 2},   // share an edge
      {"rectangle_in_rectangle", {0, 0, 10, 10, 0, 0, 10, 10}, 1},    // equal
      {"rectangle_in_rectangle", {2, 2, 4, 4, 0, 0, 10, 10}, 1},
      {"rectangle_in_rectangle", {4, 4, 2, 2, 10, 10, 0, 0}, 1},      // put into order
      {"rectangle_in_rectangle", {-5, 3, 15, 6, 3, -5, 6, 15}, 2},    // a cross
      {"rectangle_in_rectangle", {0, 0, 10, 10, 5, 5, 20, 20}, 2},
      {"rectangle_in_rectangle", {0, 0, 10, 10, 11, 0, 20, 10}, 0},
      {"rectangle_in_rectangle", {-5, -5, 20, 20, 0, 0, 10, 10}, 2},  // destination inside the source
      {"rectangle_in_triangle", {-10, -10, 100, 100, 0, 0, 10, 0, 0, 10}, 2},  // triangle inside
      {"rectangle_in_triangle", {1, 1, 2, 2, 0, 0, 10, 0, 0, 10}, 1},
      {"rectangle_in_triangle", {10, -5, 20, 5, 0, 0, 10, 0, 0, 10}, 0},  // touches an edge from outside
      {"rectangle_in_triangle", {4, 4, 20, 20, 0, 0, 10, 0, 0, 10}, 2},
      {"rectangle_in_circle", {-1, -1, 1, 1, 0, 0, 5}, 1},
      {"rectangle_in_circle", {-10, -10, 10, 10, 0, 0, 5}, 2},  // circle inside the rectangle
      {"rectangle_in_circle", {0, 0, 10, 10, 5, 0, 0}, 2},      // zero radius on the edge
      {"rectangle_in_circle", {10, 10, 20, 20, 0, 0, 5}, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CollisionFixture::Call(c.name, nullptr, c.args), c.expected) << c.name << " case "
                                                                           << (&c - cases);
}

}  // namespace
