// A fixture for the maze scripts: the game's data file running in process in the play room, the
// room cleared before each test (the run object kept, with the values of a new run), and helpers
// that read the generator's objects and swap built-ins for scripted or recording stand-ins.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GameApi.h"
#include "GameWorld.h"
#include "core/Error.h"
#include "core/Function.h"
#include "core/QZKQLException.h"

namespace maze_test {

inline const kql::Var vTable("table");
inline const kql::Var vCells("cells");
inline const kql::Var vNumRows("numRows");
inline const kql::Var vNumCols("numCols");
inline const kql::Var vConnect("connect");
inline const kql::Var vGroup("group");
inline const kql::Var vFilled("filled");
inline const kql::Var vNo("no");
inline const kql::Var vThisX("thisX");
inline const kql::Var vThisY("thisY");
inline const kql::Var vX("x");
inline const kql::Var vY("y");
inline const kql::Var vRows("qelTableRows");
inline const kql::Var vCols("qelTableCols");
inline const kql::Var vStartX("qelTableStartX");
inline const kql::Var vGenerations("generations");
inline const kql::Builtin fRandomSetSeed("random_set_seed");
inline const kql::Builtin fFind("instance_find");
inline const kql::Builtin fNumber("instance_number");
inline const kql::Builtin fPosition("instance_position");
inline const kql::Builtin fCreate("instance_create_layer");
inline const kql::Builtin fDestroy("instance_destroy");
inline const kql::Builtin fListFind("ds_list_find_value");

// A built-in's handler replaced for the life of the object.
class SwapBuiltin {
 public:
  SwapBuiltin(const char* name, TRoutine handler) : name_(name) {
    int id = -1;
    if (Code_Function_Find(name, &id)) {
      const char* n = nullptr;
      void* h = nullptr;
      int argc = 0;
      Code_Function_GET_the_function(id, &n, &h, &argc);
      old_ = reinterpret_cast<TRoutine>(h);
    }
    Function_Replace(name, handler);
  }
  ~SwapBuiltin() {
    if (old_ != nullptr) Function_Replace(name_, old_);
  }
  SwapBuiltin(const SwapBuiltin&) = delete;
  SwapBuiltin& operator=(const SwapBuiltin&) = delete;

 private:
  const char* name_;
  TRoutine old_ = nullptr;
};

// The message of the runtime error a statement raises ("" when it raises none).
template <typename F>
std::string ErrorOf(F f) {
  Code_Error_Occured = false;
  try {
    f();
  } catch (const QZKQLException&) {
    return Error_LastMessage();
  }
  return Code_Error_Occured ? Error_LastMessage() : "";
}

class MazeFixture : public ::testing::Test {
 protected:
  // Each suite starts from the world as the data file starts it, whatever the suites before left.
  static void SetUpTestSuite() {
    GameWorld_End();
    ok_ = GameWorld_Start(QZ_GAME_DATAFILE, rm::roomLevel, &why_);
  }

  void SetUp() override {
    ASSERT_TRUE(ok_) << why_;
    GameWorld_Clear();
    GameWorld_MakeServices();
    NewRun();
  }
  void TearDown() override {
    GameWorld_Clear();
    GameWorld_DropServices();
  }

  // The run object with the values of a new run.
  void NewRun() {
    kql::Self s(nullptr, nullptr);
    for (kql::With w(s, obj::oDataStore); w.next();) kql_Object_oDataStore_Create_0(s.self(), s.other());
  }
  void SetStore(const kql::Var& field, double value) { s_.set(obj::oDataStore, field, kql::Real(value)); }
  double Store(const kql::Var& field) { return kql::Num(s_.get(obj::oDataStore, field)); }

  template <typename... A>
  kql::Value Run(PFUNC_SCRIPT fn, const A&... args) {
    return s_.script(fn, args...);
  }

  // The generator's state, its table's cells in row-major order, and a cell's fields.
  kql::Value State() { return s_.call(fFind, obj::oQelState, 0); }
  std::vector<int> Cells(const kql::Value& state) {
    int t = kql::Int(s_.get(kql::Int(state), vTable));
    kql::Value list = s_.get(t, vCells);
    int n = kql::Int(s_.get(t, vNumRows)) * kql::Int(s_.get(t, vNumCols));
    std::vector<int> out;
    for (int i = 0; i < n; ++i) out.push_back(kql::Int(s_.call(fListFind, list, i)));
    return out;
  }
  bool Joined(int cell, int d) { return kql::Truth(s_.getAt(cell, vConnect, d)); }
  void Join(int cell, int d) { s_.setAt(cell, vConnect, d, kql::Bool(true)); }
  double Field(int inst, const kql::Var& v) { return kql::Num(s_.get(inst, v)); }
  // Instances of the object (or a descendant) whose position is exactly (x, y).
  int At(int object, double x, double y);

  kql::Self s_{nullptr, nullptr};
  static bool ok_;
  static const char* why_;
};

inline bool MazeFixture::ok_ = false;
inline const char* MazeFixture::why_ = "";

inline int MazeFixture::At(int object, double x, double y) {
  int n = 0;
  for (kql::With w(s_, object); w.next();)
    if (kql::Num(s_.get(vX)) == x && kql::Num(s_.get(vY)) == y) ++n;
  return n;
}

}  // namespace maze_test
