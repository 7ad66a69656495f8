// A fixture for the physics built-ins: a fresh object table and running room (InstanceFixture),
// the physics names registered, and Call, which runs a built-in by name with m_self as self and
// other and answers its real result (NaN when it leaves none).
#pragma once

#include <cmath>
#include <vector>

#include "core/Function.h"
#include "physics/Function_Physics.h"
#include "physics/PhysicsFixture.h"
#include "support/InstanceFixture.h"

class PhysicsCallFixture : public InstanceFixture {
 protected:
  void SetUp() override {
    InstanceFixture::SetUp();
    int id = -1;
    if (!Code_Function_Find("physics_world_create", &id)) InitPhysicsFunctions();
  }
  void TearDown() override {
    InstanceFixture::TearDown();
    CPhysicsFixtureFactory::DestroyAll();
  }
  double Call(const char* name, std::vector<RValue> args = {}) {
    int id = -1;
    EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
    RValue result{};
    result.kind = VALUE_UNDEFINED;
    the_functions[id].f_routine(result, m_self, m_self, static_cast<int>(args.size()), args.data());
    for (RValue& a : args) FREE_RValue(&a);
    const double v = (result.kind & MASK_KIND_RVALUE) == VALUE_REAL ? result.val : NAN;
    FREE_RValue(&result);
    return v;
  }

  CInstance* m_self = nullptr;
};
