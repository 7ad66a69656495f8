// A fixture for tests of the collision index, collision events, queries and the game built-ins:
// the instance fixture plus an empty collision index per test, square sprites, and a caller for
// built-ins by name (the game family is registered on first use).
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "core/Function.h"
#include "run/CollisionIndex.h"
#include "run/Function_Game.h"
#include "support/InstanceFixture.h"

class CollisionFixture : public InstanceFixture {
 protected:
  void SetUp() override {
    InstanceFixture::SetUp();
    ResetIndex();
  }
  void TearDown() override {
    InstanceFixture::TearDown();
    ResetIndex();
  }
  static void ResetIndex() {
    CleanCollisions();
    g_fast_collision_add_all_objects = false;
  }

  // A size x size sprite with its origin at the top-left corner (box (0, 0) to (size-1, size-1)).
  int Square(int size, int frames = 1) {
    const float edge = static_cast<float>(size - 1);
    return AddSprite(tagQZRECT{0, 0, edge, edge}, 0, 0, frames);
  }
  int Solid(const char* name, int sprite) {
    int o = AddObject(name, -1, sprite);
    Object_Data(o)->m_objFlags |= OBJECT_FLAG_SOLID;
    return o;
  }


 public:
  // Calls a built-in by name with real arguments; the result (real) is returned.
  static double Call(const char* name, CInstance* self, std::initializer_list<double> args, CInstance* other = nullptr) {
    RValue argv[16];
    int n = 0;
    for (double a : args) argv[n++] = RealValue(a);
    RValue result = RealValue(-12345.0);
    Routine(name)(result, self, other != nullptr ? other : self, n, argv);
    return result.val;
  }
  static TRoutine Routine(const char* name) {
    int id = -1;
    if (!Code_Function_Find(name, &id)) {
      InitGameFunctions();
      Code_Function_Find(name, &id);
    }
    EXPECT_GE(id, 0) << name;
    return the_functions[id].f_routine;
  }
};
