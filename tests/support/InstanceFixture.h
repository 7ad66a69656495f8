// A fixture for tests of objects, instances, events and variable access: a fresh object table,
// built-in variable table and running room per test, with helpers that add objects, give them
// events backed by test functions, link the table and create instances.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "core/CompiledCode.h"
#include "core/Error.h"
#include "core/MemoryManager.h"
#include "core/QZKQLException.h"
#include "core/RValue.h"
#include "core/VariableBuiltIn.h"
#include "core/VariableNames.h"
#include "room/Room.h"
#include "run/Code.h"
#include "run/Event.h"
#include "run/Instance.h"
#include "run/KQLFunctions.h"
#include "run/MainLoop.h"
#include "run/Object.h"
#include "run/Options.h"
#include "sprite/Sprite.h"

class InstanceFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    MemoryManager::Init();
    Code_Variable_Init(0, 0, 0);
    Object_Init();
    Sprite_Init();
    INITIALIZE_Variable_BuiltIn();
    Run_Room = new CRoom();
    room_maxid = 100000;
    New_Room = ROOM_NONE;
    g_fSuppressErrors = false;
    Code_Error_Occured = false;
    g_Collision_Compatibilty_Mode = false;
    g_EventDepth = 0;
  }
  void TearDown() override {
    delete Run_Room;
    Run_Room = nullptr;
    FINALIZE_Instance_Class();
    FINALIZE_Object_Main();
    FINALIZE_Sprite_Main();
    // Other tests in the process expect no built-in variables.
    FINALIZE_Variable_Main();
    if (g_builtinVarLookup != nullptr) g_builtinVarLookup->Clear();
    g_nStartGlobalVariables = 0;
    New_Room = ROOM_NONE;
    g_fSuppressErrors = false;
  }

  // A new object; returns its index.
  int AddObject(const char* name, int parent = -1, int sprite = -1) {
    int index = Object_Add();
    CObjectKQ* o = Object_Data(index);
    o->SetName(name);
    o->m_parentindex = parent;
    o->m_spriteindex = sprite;
    return index;
  }
  // Gives the object an event that runs fn(self, other).
  CEvent* AddEvent(int object, int type, int subtype, PFUNC_EVENT fn) {
    triples_.push_back(QZCodeTriple{"event", fn, nullptr});
    CEvent* event = new CEvent();
    event->m_pCode = new CCode(0, false);
    event->m_pCode->m_pCompiled = &triples_.back();
    Object_Data(object)->AddEvent(type, subtype, event);
    return event;
  }
  // Links parents, inherits and expands events, builds the per-event lists.
  void Link() {
    PatchParents();
    Create_Object_Lists();
  }
  CInstance* Add(int object, float x = 0, float y = 0) { return Run_Room->AddInstance(x, y, object); }
  // A sprite with the given box, origin and frame count.
  int AddSprite(tagQZRECT box, int xorigin, int yorigin, int frames = 1) {
    int index = Sprite_AddEmpty();
    CSprite* s = Sprite_Data(index);
    s->m_bbox = box;
    s->m_xOrigin = xorigin;
    s->m_yOrigin = yorigin;
    s->m_numb = frames;
    s->m_width = static_cast<int>(box.right) + 1;
    s->m_height = static_cast<int>(box.bottom) + 1;
    return index;
  }

 private:
  std::deque<QZCodeTriple> triples_;
};

// The message of the runtime error a statement raises ("" when it raises none).
template <typename F>
std::string RaisedBy(F f) {
  try {
    f();
  } catch (const QZKQLException&) {
    return Error_LastMessage();
  }
  return "";
}

inline RValue RealValue(double d) {
  RValue v;
  v.val = d;
  v.flags = 0;
  v.kind = VALUE_REAL;
  return v;
}
