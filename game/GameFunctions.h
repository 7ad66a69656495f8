// Declarations of every compiled function of the game, from the code lists of the data-file
// recipe (assets/GameCode.h): the generated pre-create events, the object events, the rooms'
// creation code (the game's and the parallax demo's), the script binders, the scripts, the
// constructors and the numbered global scripts. Scripts call one another directly through these.
#pragma once

#include "GameAssets.h"
#include "assets/GameCode.h"
#include "core/QZKQL.h"

// The shapes the runner calls: events and room creation code take (self, other); scripts and
// global scripts also take the result, the argument count and the arguments, and return the result.
#define KQL_EVENT_FN(name) void name(CInstance* self, CInstance* other)
#define KQL_SCRIPT_FN(name) QZRValue& name(CInstance* self, CInstance* other, QZRValue& result, int argc, QZRValue** args)

#define KQL_DECLARE_PRECREATE(o) KQL_EVENT_FN(kql_Object_##o##_PreCreate_0);
#define KQL_DECLARE_EVENT(o, type, n) KQL_EVENT_FN(kql_Object_##o##_##type##_##n);
#define KQL_DECLARE_COLLISION(o, other) KQL_EVENT_FN(kql_Object_##o##_Collision_##other);
#define KQL_DECLARE_ROOM(r) KQL_EVENT_FN(kql_Room_##r##_Create);
#define KQL_DECLARE_ASSET(a) KQL_SCRIPT_FN(kql_GlobalScript_##a);
#define KQL_DECLARE_SCRIPT(a, n) KQL_SCRIPT_FN(kql_Script_##n);
#define KQL_DECLARE_CONSTRUCTOR(owner, n) KQL_SCRIPT_FN(kql_Script_##n);
#define KQL_DECLARE_GLOBAL(n) KQL_SCRIPT_FN(kql_GlobalScript_##n);
TOLVIC_OBJECTS(KQL_DECLARE_PRECREATE)
TOLVIC_EVENTS(KQL_DECLARE_EVENT, KQL_DECLARE_COLLISION)
TOLVIC_ROOM_CODE(KQL_DECLARE_ROOM)
TOLVIC_DEMO_ROOM_CODE(KQL_DECLARE_ROOM)
TOLVIC_SCRIPT_ASSETS(KQL_DECLARE_ASSET)
TOLVIC_SCRIPTS(KQL_DECLARE_SCRIPT)
TOLVIC_CONSTRUCTORS(KQL_DECLARE_CONSTRUCTOR)
TOLVIC_GLOBAL_SCRIPTS(KQL_DECLARE_GLOBAL)
#undef KQL_DECLARE_PRECREATE
#undef KQL_DECLARE_EVENT
#undef KQL_DECLARE_COLLISION
#undef KQL_DECLARE_ROOM
#undef KQL_DECLARE_ASSET
#undef KQL_DECLARE_SCRIPT
#undef KQL_DECLARE_CONSTRUCTOR
#undef KQL_DECLARE_GLOBAL
