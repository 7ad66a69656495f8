// The skeleton built-ins on an instance of a skeletal sprite (and on one without skeletal state):
// animation selection and image_index, tracks, slot colours, attachments from sprites, bounds,
// drawing a plain sprite, bone data and state through maps, the slot finder, the frames element
// animation wraps at, the list built-ins' errors, and sprite_get_info of a skeleton.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/RuntimeMode.h"
#include "data/DS_List.h"
#include "data/DS_Map.h"
#include "data/DS_Tables.h"
#include "draw/TextureTable.h"
#include "room/Room.h"
#include "skeleton/Bone.h"
#include "skeleton/Function_Skeleton.h"
#include "skeleton/Skeleton.h"
#include "skeleton/SkeletonInstance.h"
#include "skeleton/SkeletonSprite.h"
#include "skeleton/Slot.h"
#include "sprite/Function_AssetQuery.h"
#include "support/BuiltinCall.h"
#include "support/InstanceFixture.h"
#include "support/SkeletalSpriteSupport.h"

using namespace builtin_call;

namespace {

// Each test gets a room at speed 30, a skeletal sprite built from the shared payload and a 3 × 3
// plain sprite. "self" stands at (100, 100) showing the skeletal sprite; "bare" shows the plain
// one, so it has no skeletal state. g_isVesk is forced off and restored in TearDown.
class SkeletonBuiltins : public InstanceFixture {
 protected:
  // Registers the skeleton and asset-query built-ins only when their names are not found yet, so
  // suites sharing the function table do not register them twice.
  static void SetUpTestSuite() {
    int id = -1;
    if (!Code_Function_Find("skeleton_animation_set", &id)) InitSkeletonFunctions();
    if (!Code_Function_Find("sprite_get_info", &id)) InitAssetQueryFunctions();
  }
  void SetUp() override {
    InstanceFixture::SetUp();
    savedVesk = g_isVesk;
    g_isVesk = false;
    // The frame counts below depend on this speed: at 30, an animation lasting 1 s counts 30
    // frames.
    Run_Room->m_speed = 30;
    payload = Payload(2, SkeletonJson(), SkeletonAtlas({"p.png"}), {});
    skeletal = AddSkeletalSprite(payload);
    plain = AddSprite(tagQZRECT{0, 0, 3, 3}, 0, 0);
    const int object = AddObject("obj_bones", -1, skeletal);
    Link();
    self = Add(object, 100, 100);
    self->SetSpriteIndex(skeletal);
    bare = Add(AddObject("obj_plain", -1, plain), 0, 0);
  }
  void TearDown() override {
    g_isVesk = savedVesk;
    InstanceFixture::TearDown();
  }

  // Calls a built-in with the given calling instance.
  static RValue On(CInstance* instance, const char* name, std::vector<RValue> args = {}) {
    int id = -1;
    RValue result{};
    result.kind = VALUE_UNDEFINED;
    // An unknown name fails the test but still returns an undefined value, so the calling test
    // carries on.
    if (!Code_Function_Find(name, &id)) {
      ADD_FAILURE() << "no built-in " << name;
      return result;
    }
    // The instance is passed as both self and other. args belongs to this call, so each argument
    // is freed after the routine returns; callers can pass Str and Num temporaries.
    the_functions[id].f_routine(result, instance, instance, static_cast<int>(args.size()), args.data());
    for (RValue& a : args) FREE_RValue(&a);
    return result;
  }
  static double OnNum(CInstance* instance, const char* name, std::vector<RValue> args = {}) {
    RValue r = On(instance, name, std::move(args));
    const double d = r.val;
    FREE_RValue(&r);
    return d;
  }
  static std::string OnText(CInstance* instance, const char* name, std::vector<RValue> args = {}) {
    RValue r = On(instance, name, std::move(args));
    // Any result that is not a string becomes "<not a string>", so a string comparison fails with
    // a readable value.
    std::string text = (r.kind & MASK_KIND_RVALUE) == VALUE_STRING ? QZGetString(&r, 0) : "<not a string>";
    FREE_RValue(&r);
    return text;
  }

  static int NewList() {
    // Holds the DS mutex while it finds a free index and stores the new structure there; NewMap
    // does the same for maps.
    DS_AutoMutex lock;
    const int list = FindFreeDsListIndex();
    thelists[list] = new CDS_List();
    return list;
  }
  static int NewMap() {
    DS_AutoMutex lock;
    const int map = FindFreeDsMapIndex();
    themaps[map] = new CDS_Map();
    return map;
  }

  datafile::Bytes payload;
  int skeletal = -1, plain = -1;
  CInstance* self = nullptr;
  CInstance* bare = nullptr;
  bool savedVesk = false;
};

TEST_F(SkeletonBuiltins, AnimationSelectionAndTracks) {
  ASSERT_NE(self->SkeletonAnimation(), nullptr);
  self->i_imageindex = 7;
  // An unknown name still returns 1, resets image_index from 7 to 0 and leaves "walk" as the
  // current animation.
  EXPECT_EQ(OnNum(self, "skeleton_animation_set", {Str("nope")}), 1);
  EXPECT_EQ(self->i_imageindex, 0);
  EXPECT_EQ(OnText(self, "skeleton_animation_get"), "walk");

  // With a mix from walk to idle (walk having been posed) the play position is kept.
  EXPECT_EQ(OnNum(self, "skeleton_animation_mix", {Str("walk"), Str("idle"), Num(0.5)}), 1);
  self->SkeletonAnimation()->SetAnimationTransform(3, 100, 100, 1, 1, 0, nullptr, nullptr);
  self->i_imageindex = 7;
  OnNum(self, "skeleton_animation_set", {Str("idle")});
  EXPECT_EQ(self->i_imageindex, 7);
  EXPECT_EQ(OnText(self, "skeleton_animation_get"), "idle");
  // image_number becomes 60, the same count skeleton_animation_get_frames gives for idle below.
  EXPECT_EQ(self->GetImageNumber(), 60);

  // Track 2 gets "walk", while track 1 was never set and reads as "".
  OnNum(self, "skeleton_animation_set_ext", {Str("walk"), Num(2)});
  EXPECT_EQ(OnText(self, "skeleton_animation_get_ext", {Num(2)}), "walk");
  EXPECT_EQ(OnText(self, "skeleton_animation_get_ext", {Num(1)}), "");
  EXPECT_EQ(OnNum(self, "skeleton_animation_get_frames", {Str("idle")}), 60);
  EXPECT_EQ(OnNum(self, "skeleton_animation_get_duration", {Str("walk")}), 1);
  // The walk's "hit" event yields a one-element array holding frame 15.
  RValue frames = On(self, "skeleton_animation_get_event_frames", {Str("walk"), Str("hit")});
  EXPECT_EQ(Elements(frames), (std::vector<double>{15}));
  FREE_RValue(&frames);
}

TEST_F(SkeletonBuiltins, SlotsAttachmentsAndBounds) {
  // An unknown slot reads as 4294967295, that is 0xFFFFFFFF.
  EXPECT_EQ(OnNum(self, "skeleton_slot_colour_get", {Str("nope")}), 4294967295.0);
  // The colour 0x0000FF is set with alpha 0.5. Reading it back gives 0xFF0000FF, the colour with a
  // top byte of 0xFF; the 0.5 is reported only by skeleton_slot_alpha_get.
  OnNum(self, "skeleton_slot_colour_set", {Str("back"), Num(0x0000FF), Num(0.5)});
  EXPECT_EQ(OnNum(self, "skeleton_slot_colour_get", {Str("back")}), static_cast<double>(0xFF0000FFu));
  EXPECT_FLOAT_EQ(static_cast<float>(OnNum(self, "skeleton_slot_alpha_get", {Str("back")})), 0.5f);

  // A sprite as an attachment is made once, by the sprite's name; -1 empties the slot.
  CSkeletonInstance* state = self->SkeletonAnimation();
  // The plain sprite gets a name and one 4 × 4 page entry so that it can become an attachment.
  Sprite_Data(plain)->m_pName = "spr_plain";
  QZTPageEntry entry{0, 0, 4, 4, 0, 0, 4, 4, 4, 4, 0};
  QZTPageEntry* frames[] = {&entry};
  Sprite_Data(plain)->m_ppTPE = frames;
  EXPECT_EQ(OnNum(self, "skeleton_attachment_set", {Str("empty"), Num(plain)}), 1);
  EXPECT_EQ(OnNum(self, "skeleton_attachment_set", {Str("empty"), Num(plain)}), 1);
  // Setting the same sprite twice reuses the first attachment, so only one was created.
  EXPECT_EQ(state->m_numCreatedAttachments, 1);
  EXPECT_EQ(OnText(self, "skeleton_attachment_get", {Str("empty")}), "spr_plain");
  OnNum(self, "skeleton_attachment_set", {Str("empty"), Num(-1)});
  EXPECT_EQ(OnText(self, "skeleton_attachment_get", {Str("empty")}), "");
  // frames is a local array, so the sprite must stop pointing at it before the test ends.
  Sprite_Data(plain)->m_ppTPE = nullptr;

  // Before any pose, box 5 gives the empty two-element answer: a count of 0 and an empty name.
  RValue bounds = On(self, "skeleton_get_bounds", {Num(5)});
  ASSERT_EQ(bounds.pRefArray->m_length, 2);
  EXPECT_EQ(bounds.pRefArray->m_pArray[0].val, 0);
  EXPECT_STREQ(QZGetString(bounds.pRefArray->m_pArray, 1), "");
  FREE_RValue(&bounds);
  // Once frame 0 is posed, box 0 gives 10 elements, starting with its vertex count of 4 and its
  // name.
  state->SetAnimationTransform(0, 100, 100, 1, 1, 0, nullptr, nullptr);
  bounds = On(self, "skeleton_get_bounds", {Num(0)});
  ASSERT_EQ(bounds.pRefArray->m_length, 10);
  EXPECT_EQ(bounds.pRefArray->m_pArray[0].val, 4);
  EXPECT_STREQ(QZGetString(bounds.pRefArray->m_pArray, 1), "hit");
  FREE_RValue(&bounds);
}

// bare has no skeletal state, so each built-in in the table must return the listed default, and
// none of them may raise an error.
TEST_F(SkeletonBuiltins, WithoutSkeletalStateEachRowGivesItsDefault) {
  Errors errors;
  struct Case {
    const char* name;
    std::vector<double> args;
    double result;
  };
  const Case numbers[] = {
      {"skeleton_animation_set", {}, 0},         {"skeleton_animation_mix", {0, 0, 1}, -1},
      {"skeleton_skin_set", {0, 0}, -1},         {"skeleton_attachment_set", {0, 0}, -1},
      {"skeleton_slot_colour_get", {0}, -1},     {"skeleton_bone_data_get", {0, 0}, -1},
      {"skeleton_get_num_bounds", {}, 0},        {"skeleton_animation_get_frame", {0}, -1},
      {"skeleton_animation_get_frames", {0}, 0}, {"draw_skeleton", {static_cast<double>(plain), 0, 0, 0, 0, 0, 1, 1, 0, 0, 1}, -1},
  };
  for (const Case& c : numbers) {
    std::vector<RValue> args;
    for (double d : c.args) args.push_back(Num(d));
    // skeleton_animation_set takes a name, so "walk" is appended after its numeric arguments, of
    // which it has none.
    if (std::string(c.name) == "skeleton_animation_set") args.push_back(Str("walk"));
    EXPECT_EQ(OnNum(bare, c.name, std::move(args)), c.result) << c.name;
  }
  EXPECT_EQ(OnText(bare, "skeleton_animation_get"), "");
  RValue minmax = On(bare, "skeleton_get_minmax");
  EXPECT_EQ(Elements(minmax), (std::vector<double>{0, 0, 0, 0}));
  FREE_RValue(&minmax);
  EXPECT_FALSE(errors.Any());
}

// The skeletal sprite's two bones fill the list with two entries. A plain sprite, and then a
// destroyed list, each raise their own error. The log is cleared between them so each check sees
// only its own error.
TEST_F(SkeletonBuiltins, ListBuiltinsCheckTheSpriteAndTheList) {
  Errors errors;
  const int list = NewList();
  OnNum(self, "skeleton_bone_list", {Num(skeletal), Num(list)});
  EXPECT_EQ(DS_GetList(list)->Size(), 2);
  OnNum(self, "skeleton_bone_list", {Num(plain), Num(list)});
  EXPECT_TRUE(errors.Reported("skeleton_bone_list: Sprite is not a Skeleton"));
  errors.Clear();
  DS_DestroyListHandle(list);
  OnNum(self, "skeleton_animation_list", {Num(skeletal), Num(list)});
  EXPECT_TRUE(errors.Reported("Data structure with index does not exist."));
}

TEST_F(SkeletonBuiltins, BoneDataAndStateGoThroughMaps) {
  const int map = NewMap();
  // Returns the map's stored value for a key, or nullptr when the key is absent. The temporary key
  // is freed after the lookup.
  auto value = [map](const char* key) -> RValue* {
    RValue k = Str(key);
    MapStore* entry = DS_GetMap(map)->Find(&k);
    FREE_RValue(&k);
    return entry != nullptr ? &entry->m_value : nullptr;
  };
  auto set = [map](const char* key, double v) {
    RValue k = Str(key), d = Num(v);
    DS_GetMap(map)->Set(&k, &d, nullptr);
    FREE_RValue(&k);
  };

  // Setup data: the parent by name, "" for the root; written back into the sprite's setup data.
  EXPECT_EQ(OnNum(self, "skeleton_bone_data_get", {Str("arm"), Num(map)}), 1);
  EXPECT_EQ(value("x")->val, 10);
  EXPECT_STREQ(RValue_GetText(value("parent")), "root");
  EXPECT_EQ(OnNum(self, "skeleton_bone_data_get", {Str("root"), Num(map)}), 1);
  EXPECT_STREQ(RValue_GetText(value("parent")), "");
  DS_GetMap(map)->Clear();
  set("x", 20);
  set("parent", 5);
  EXPECT_EQ(OnNum(self, "skeleton_bone_data_set", {Str("arm"), Num(map)}), 1);
  EXPECT_EQ(OnNum(self, "skeleton_bone_data_get", {Str("arm"), Num(map)}), 1);
  EXPECT_EQ(value("x")->val, 20);
  EXPECT_STREQ(RValue_GetText(value("parent")), "root");
  set("x", 10);
  OnNum(self, "skeleton_bone_data_set", {Str("arm"), Num(map)});

  // The posed bone: the walk's first frame keeps the arm at its setup place.
  self->SkeletonAnimation()->SetAnimationTransform(0, 100, 100, 1, 1, 0, nullptr, nullptr);
  EXPECT_EQ(OnNum(self, "skeleton_bone_state_get", {Str("arm"), Num(map)}), 1);
  // worldX 110 is the instance's 100 plus the arm's x of 10.
  EXPECT_FLOAT_EQ(static_cast<float>(value("worldX")->val), 110);
  EXPECT_FLOAT_EQ(static_cast<float>(value("worldY")->val), 100);
  EXPECT_STREQ(RValue_GetText(value("parent")), "root");
  // In contrast, skeleton_bone_data_get gave "" for the root's parent.
  EXPECT_EQ(OnNum(self, "skeleton_bone_state_get", {Str("root"), Num(map)}), 1);
  EXPECT_EQ(value("parent"), nullptr) << "the root has no parent entry";

  // At the bone's own world position the local x is taken from "x"; elsewhere the world position
  // decides and "x" is ignored.
  DS_GetMap(map)->Clear();
  set("worldX", 110);
  set("worldY", 100);
  set("x", 3);
  set("angle", 45);
  // worldX and worldY match the arm's position (110, 100), so x 3 and angle 45 become the local x
  // and rotation.
  EXPECT_EQ(OnNum(self, "skeleton_bone_state_set", {Str("arm"), Num(map)}), 1);
  spBone* arm = spSkeleton_findBone(self->SkeletonAnimation()->Skeleton(), "arm");
  EXPECT_FLOAT_EQ(arm->x, 3);
  EXPECT_FLOAT_EQ(arm->rotation, 45);
  set("worldX", 130);
  set("x", 99);
  // At worldX 130 the local x comes from the world position: 130 minus the root's 100 is 30, and
  // the 99 is not used.
  EXPECT_EQ(OnNum(self, "skeleton_bone_state_set", {Str("arm"), Num(map)}), 1);
  EXPECT_NEAR(arm->x, 30, 1e-3);

  // Unknown bones and maps that name nothing give 0, never touching a freed map.
  EXPECT_EQ(OnNum(self, "skeleton_bone_state_get", {Str("leg"), Num(map)}), 0);
  DS_DestroyMapHandle(map);
  // The handle now names no map, and each built-in must return 0.
  for (const char* name :
       {"skeleton_bone_data_get", "skeleton_bone_data_set", "skeleton_bone_state_get", "skeleton_bone_state_set"})
    EXPECT_EQ(OnNum(self, name, {Str("arm"), Num(map)}), 0) << name;
}

TEST_F(SkeletonBuiltins, FindSlotFillsTheListTopmostFirst) {
  Errors errors;
  const int list = NewList();
  // Reads every list entry as a string, in list order.
  auto names = [list] {
    std::vector<std::string> out;
    CDS_List* l = DS_GetList(list);
    for (int i = 0; i < l->Size(); ++i) out.push_back(QZGetString(l->GetValue(i), 0));
    return out;
  };
  // The instance stands at (100, 100): "hit" covers 95..105 and is drawn above "back" (96..104).
  RValue r = On(self, "skeleton_find_slot", {Num(100), Num(100), Num(list)});
  // The built-in returns nothing; its only answer is the list.
  EXPECT_EQ(RValue_Kind(&r), VALUE_UNDEFINED);
  EXPECT_EQ(names(), (std::vector<std::string>{"hit", "back"}));
  // 104.5 lies inside "hit"'s 95..105 but outside "back"'s 96..104.
  On(self, "skeleton_find_slot", {Num(104.5), Num(100), Num(list)});
  EXPECT_EQ(names(), (std::vector<std::string>{"hit"})) << "the list is cleared first";
  On(self, "skeleton_find_slot", {Num(300), Num(100), Num(list)});
  EXPECT_TRUE(names().empty());
  // Moved with the instance.
  self->SetPosition(200, 100);
  On(self, "skeleton_find_slot", {Num(200), Num(100), Num(list)});
  EXPECT_EQ(names().size(), 2u);
  EXPECT_FALSE(errors.Any());

  // Without skeletal state nothing happens, even with a bad list; with it a bad list raises.
  On(bare, "skeleton_find_slot", {Num(0), Num(0), Num(999)});
  EXPECT_FALSE(errors.Any());
  DS_DestroyListHandle(list);
  On(self, "skeleton_find_slot", {Num(200), Num(100), Num(list)});
  EXPECT_TRUE(errors.Reported("Data structure with index does not exist."));
}

TEST_F(SkeletonBuiltins, ElementAnimationWrapsAtTheDefaultAnimationsFrames) {
  // The walk lasts 1 s: 30 frames at the room's speed in the older runtime; in the newer one at the
  // sprite's own speed when it counts per second.
  EXPECT_EQ(_GetSpriteFrames(skeletal), 30);
  // In the newer runtime, with playback type 0 and speed 15, the 1 s walk counts 15 frames. The
  // flag goes back off for the checks after.
  g_isVesk = true;
  Sprite_Data(skeletal)->m_playbackSpeedType = 0;
  Sprite_Data(skeletal)->m_playbackSpeed = 15;
  EXPECT_EQ(_GetSpriteFrames(skeletal), 15);
  g_isVesk = false;
  // A skeletal sprite without skeleton data wraps at 1; a bitmap sprite at its frame count.
  const int empty = Sprite_AddEmpty();
  // Type 2 marks the empty sprite as skeletal, though it has no skeleton data.
  Sprite_Data(empty)->m_spriteType = 2;
  EXPECT_EQ(_GetSpriteFrames(empty), 1);
  EXPECT_EQ(_GetSpriteFrames(plain), 1);
}

TEST_F(SkeletonBuiltins, SpriteInfoListsBonesAndSlots) {
  // Called without a calling instance; the sprite index selects the data.
  RValue info = Call("sprite_get_info", {Num(skeletal)});
  ASSERT_EQ(RValue_Kind(&info), VALUE_OBJECT);
  RValue* bones = info.pObj->FindValue("bones");
  ASSERT_NE(bones, nullptr);
  ASSERT_EQ(bones->pRefArray->m_length, 2);
  // The root's parent is undefined here, not "" as skeleton_bone_data_get gives.
  EXPECT_EQ(RValue_Kind(bones->pRefArray->m_pArray[0].pObj->FindValue("parent")), VALUE_UNDEFINED);
  EXPECT_STREQ(RValue_GetText(bones->pRefArray->m_pArray[1].pObj->FindValue("parent")), "root");
  ASSERT_NE(bones->pRefArray->m_pArray[1].pObj->FindValue("index"), nullptr);
  EXPECT_EQ(bones->pRefArray->m_pArray[1].pObj->FindValue("index")->val, 1);
  RValue* slots = info.pObj->FindValue("slots");
  ASSERT_NE(slots, nullptr);
  ASSERT_EQ(slots->pRefArray->m_length, 5);
  EXPECT_STREQ(RValue_GetText(slots->pRefArray->m_pArray[1].pObj->FindValue("bone")), "arm");
  EXPECT_STREQ(RValue_GetText(slots->pRefArray->m_pArray[1].pObj->FindValue("attachment")), "quad");
  RValue* animations = info.pObj->FindValue("animation_names");
  ASSERT_NE(animations, nullptr);
  EXPECT_EQ(animations->pRefArray->m_length, 3);
  FREE_RValue(&info);
}

}  // namespace
