// The skeleton JSON reader: values and defaults of every section, linked meshes, scale, and the
// failures (each freeing what was read so far, which the fixture's leak check sees).
#include <string>

#include "skeleton/Animation.h"

#include "skeleton/BoneData.h"
#include "skeleton/BoundingBoxAttachment.h"
#include "skeleton/ConstraintData.h"
#include "skeleton/EventData.h"
#include "skeleton/MeshAttachment.h"
#include "skeleton/PathAttachment.h"
#include "skeleton/RegionAttachment.h"
#include "skeleton/SkeletonData.h"
#include "skeleton/SkeletonTestSupport.h"
#include "skeleton/Skin.h"
#include "skeleton/SlotData.h"

namespace {

using SkeletonJsonTest = SkeletonTest;

// Setup JSON that reaches every setup section. "ScaleX" is capitalised on purpose, and s1's
// attachment is an explicit null. "box" lists exactly 2 × vertexCount numbers, so it reads as
// plain x, y pairs. "wbox" lists 24 numbers for 4 vertices, so it reads as weighted groups: a bone
// count, then bone index, x, y, weight for each bone.
const char kSkeleton[] = R"({
  "skeleton": {"hash": "h", "version": "4.0.1", "fps": 24},
  "bones": [
    {"name": "root", "color": "ff0000"},
    {"name": "arm", "parent": "root", "x": 10, "ScaleX": 2, "transform": "noScale", "skin": true}
  ],
  "slots": [
    {"name": "s0", "bone": "root", "color": "ff000080", "dark": "00ff00", "attachment": "head", "blend": "additive"},
    {"name": "s1", "bone": "arm", "attachment": null}
  ],
  "ik": [{"name": "k", "bones": ["arm"], "target": "root", "bendPositive": false, "softness": 2}],
  "transform": [{"name": "t", "bones": ["arm"], "target": "root", "mixX": 0.5, "x": 3}],
  "path": [
    {"name": "pp", "bones": ["arm"], "target": "s1", "position": 3, "spacing": 4},
    {"name": "pf", "bones": ["arm"], "target": "s1", "positionMode": "fixed", "spacingMode": "percent",
     "position": 3, "spacing": 4}
  ],
  "skins": [
    {"name": "default", "attachments": {"s0": {
      "head": {"x": 1},
      "link": {"type": "linkedmesh", "parent": "mesh", "path": "arm"},
      "box": {"type": "boundingbox", "vertexCount": 4, "vertices": [0, 0, 1, 0, 1, 1, 0, 1]},
      "wbox": {"type": "boundingbox", "vertexCount": 4, "vertices": [
        1, 0, 1, 2, 1,  1, 1, 3, 4, 1,  2, 0, 5, 6, 0.5, 1, 7, 8, 0.5,  1, 0, 9, 9, 1]},
      "mesh": {"type": "mesh", "path": "body", "uvs": [0, 0, 1, 0, 1, 1], "triangles": [0, 1, 2],
               "vertices": [0, 0, 10, 0, 10, 10], "hull": 3},
      "curve": {"type": "path", "vertexCount": 6, "vertices": [0,0, 1,1, 2,2, 3,3, 4,4, 5,5], "lengths": [7, 8]}
    }}},
    {"name": "extra", "bones": ["arm"], "ik": ["k"], "transform": ["t"], "path": ["pp"]}
  ],
  "events": {"hit": {"int": 3, "float": 1.5, "string": "s", "audio": "a.ogg"}, "quiet": {"volume": 5}}
})";

}  // namespace

// Each check compares a value read from kSkeleton against the JSON above, or against the reader's
// default where the key is absent.
TEST_F(SkeletonJsonTest, ReadsEverySetupSection) {
  spSkeletonData* data = Read(kSkeleton);
  ASSERT_NE(data, nullptr) << Error();
  EXPECT_STREQ(data->version, "4.0.1");
  EXPECT_EQ(data->fps, 24);

  ASSERT_EQ(data->bonesCount, 2);
  const spBoneData* root = data->bones[0];
  const spBoneData* arm = data->bones[1];
  // "ff0000" has no alpha pair, so r and g come from the first two pairs and alpha is left at -1.
  EXPECT_EQ(root->color.r, 1);
  EXPECT_EQ(root->color.g, 0);
  EXPECT_EQ(root->color.a, -1);  // bone colours keep a missing pair as -1
  EXPECT_EQ(arm->parent, root);
  EXPECT_EQ(arm->scaleX, 2);  // keys ignore letter case
  EXPECT_EQ(arm->transformMode, SP_TRANSFORMMODE_NOSCALE);
  EXPECT_EQ(arm->skinRequired, 1);

  ASSERT_EQ(data->slotsCount, 2);
  const spSlotData* s0 = data->slots[0];
  // The fourth pair 80 is hex for 128, so alpha is 128/255.
  EXPECT_NEAR(s0->color.a, 128 / 255.0f, 1e-6);
  EXPECT_EQ(s0->color.r, 1);
  ASSERT_NE(s0->darkColor, nullptr);
  EXPECT_EQ(s0->darkColor->g, 1);
  EXPECT_EQ(s0->darkColor->a, 0);  // clamped from the missing pair's -1
  EXPECT_EQ(s0->blendMode, SP_BLEND_MODE_ADDITIVE);
  EXPECT_STREQ(s0->attachmentName, "head");
  EXPECT_EQ(data->slots[1]->attachmentName, nullptr);

  const spIkConstraintData* ik = data->ikConstraints[0];
  // bendPositive false becomes a bend direction of -1; the absent "mix" key defaults to 1.
  EXPECT_EQ(ik->bendDirection, -1);
  EXPECT_EQ(ik->mix, 1);
  const spTransformConstraintData* t = data->transformConstraints[0];
  EXPECT_EQ(t->mixX, 0.5f);
  // Only mixX is given: mixY takes mixX's value, while the other mixes default to 1.
  EXPECT_EQ(t->mixY, 0.5f);
  EXPECT_EQ(t->mixRotate, 1);
  EXPECT_EQ(t->mixScaleX, 1);
  EXPECT_EQ(t->mixScaleY, 1);
  EXPECT_EQ(t->mixShearY, 1);
  // "pp" names no modes, so its position mode defaults to percent; "pf" asks for percent spacing
  // explicitly.
  EXPECT_EQ(data->pathConstraints[0]->positionMode, SP_POSITION_MODE_PERCENT);
  EXPECT_EQ(data->pathConstraints[1]->spacingMode, SP_SPACING_MODE_PERCENT);

  const spSkin* skin = data->defaultSkin;
  ASSERT_NE(skin, nullptr);
  auto* head = (spRegionAttachment*)spSkin_getAttachment(skin, 0, "head");
  ASSERT_NE(head, nullptr);
  EXPECT_EQ(head->x, 1);
  // The JSON gives "head" no width, so 32 is the reader's default; regionWidth comes from the
  // region the fixture resolves by name.
  EXPECT_EQ(head->width, 32);
  EXPECT_EQ(head->regionWidth, 10);
  auto* box = (spBoundingBoxAttachment*)spSkin_getAttachment(skin, 0, "box");
  EXPECT_EQ(box->super.bones, nullptr);
  // Unweighted: no bone list, and the 8 numbers are kept as 4 x, y pairs.
  EXPECT_EQ(box->super.verticesCount, 8);
  auto* wbox = (spBoundingBoxAttachment*)spSkin_getAttachment(skin, 0, "wbox");
  // Four vertices give 8 world coordinates. Bones holds each vertex's count and indices: [1,0,
  // 1,1, 2,0,1, 1,0] is 9 entries, with the count 2 at index 4. The 5 influences keep x, y, weight
  // each, giving 15 vertex numbers.
  EXPECT_EQ(wbox->super.worldVerticesLength, 8);
  EXPECT_EQ(wbox->super.bonesCount, 9);
  EXPECT_EQ(wbox->super.verticesCount, 15);
  EXPECT_EQ(wbox->super.bones[4], 2);
  auto* mesh = (spMeshAttachment*)spSkin_getAttachment(skin, 0, "mesh");
  auto* link = (spMeshAttachment*)spSkin_getAttachment(skin, 0, "link");
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->parentMesh, mesh);  // listed before its parent, resolved after all skins
  // With no "deform" key, the linked mesh deforms as its parent and shares its vertex array, but
  // it gets its own uvs.
  EXPECT_EQ(link->super.deformAttachment, &mesh->super);
  EXPECT_EQ(link->super.vertices, mesh->super.vertices);
  EXPECT_NE(link->uvs, mesh->uvs);
  EXPECT_EQ(mesh->hullLength, 3);
  auto* curve = (spPathAttachment*)spSkin_getAttachment(skin, 0, "curve");
  EXPECT_EQ(curve->lengthsLength, 2);
  EXPECT_EQ(curve->lengths[1], 8);
  // "constantSpeed" is absent from "curve" and defaults to 1.
  EXPECT_EQ(curve->constantSpeed, 1);

  // Skin "extra" lists its bones and constraints by name; they resolve to the same objects held in
  // the skeleton data.
  const spSkin* extra = data->skins[1];
  EXPECT_EQ(extra->bones->size, 1);
  EXPECT_EQ(extra->pathConstraints->items[0], data->pathConstraints[0]);

  const spEventData* hit = spSkeletonData_findEvent(data, "hit");
  EXPECT_EQ(hit->intValue, 3);
  EXPECT_STREQ(hit->audioPath, "a.ogg");
  // "hit" has an audio path but no volume, so the default 1 applies.
  EXPECT_EQ(hit->volume, 1);
  EXPECT_EQ(spSkeletonData_findEvent(data, "quiet")->volume, 0);  // only read with an audio path
}

// Scale 2 multiplies lengths and positions; ratios, percents and weights stay as written.
TEST_F(SkeletonJsonTest, ScaleAppliesToLengthsAndPositionsOnly) {
  spSkeletonData* data = Read(kSkeleton, 2);
  ASSERT_NE(data, nullptr) << Error();
  // Bone x 10 doubles to 20, while scaleX stays 2.
  EXPECT_EQ(data->bones[1]->x, 20);
  EXPECT_EQ(data->bones[1]->scaleX, 2);
  // IK softness 2 becomes 4, and transform "x" 3 becomes offsetX 6.
  EXPECT_EQ(data->ikConstraints[0]->softness, 4);
  EXPECT_EQ(data->transformConstraints[0]->offsetX, 6);
  EXPECT_EQ(data->pathConstraints[0]->position, 3);  // percent: unscaled
  EXPECT_EQ(data->pathConstraints[0]->spacing, 8);   // length: scaled
  EXPECT_EQ(data->pathConstraints[1]->position, 6);  // fixed: scaled
  EXPECT_EQ(data->pathConstraints[1]->spacing, 4);   // percent: unscaled
  auto* wbox = (spBoundingBoxAttachment*)spSkin_getAttachment(data->defaultSkin, 0, "wbox");
  EXPECT_EQ(wbox->super.vertices[0], 2);  // x scaled
  EXPECT_EQ(wbox->super.vertices[2], 1);  // weight not
  auto* curve = (spPathAttachment*)spSkin_getAttachment(data->defaultSkin, 0, "curve");
  // The path length 7 doubles to 14.
  EXPECT_EQ(curve->lengths[0], 14);
}

// A bone duplicated by name must not shadow the first one. Every later reference to "b1" or "tip"
// has to land on index 1 or slot 0, never on the duplicate at index 25000 or slot 2.
TEST_F(SkeletonJsonTest, ALongChainResolvesEveryNameToTheFirstOfThatName) {
  // Each bone the child of the one before; then a second "b1" under the root, a second slot
  // "tip", and references from every section that names bones or slots.
  constexpr int kBones = 25000;
  // Bone i names bone i-1 as parent, so each lookup must find a parent just read at the end of a
  // 25000-long list.
  std::string json = R"({"bones": [{"name": "b0"})";
  for (int i = 1; i < kBones; ++i)
    json += R"(, {"name": "b)" + std::to_string(i) + R"(", "parent": "b)" + std::to_string(i - 1) + "\"}";
  // The duplicate "b1" sits at index kBones under b0, and the second "tip" slot is at index 2.
  json += R"(, {"name": "b1", "parent": "b0"}],
    "slots": [{"name": "tip", "bone": "b24999"}, {"name": "s1", "bone": "b1"}, {"name": "tip", "bone": "b0"}],
    "ik": [{"name": "k", "bones": ["b24998"], "target": "b1"}],
    "path": [{"name": "p", "bones": ["b2"], "target": "tip"}],
    "skins": [{"name": "default", "bones": ["b1"], "attachments": {"tip": {"pt": {"type": "point"}}}}],
    "animations": {"a": {"slots": {"tip": {"rgba": [{"time": 0, "color": "ff0000ff"}]}},
                         "bones": {"b1": {"rotate": [{"time": 0, "value": 5}]}}}}})";
  spSkeletonData* data = Read(json);
  ASSERT_NE(data, nullptr) << Error();
  ASSERT_EQ(data->bonesCount, kBones + 1);
  int wrongParents = 0;
  // Counted rather than asserted per bone, so a failure reports one number instead of up to 24999
  // messages.
  for (int i = 1; i < kBones; ++i) wrongParents += data->bones[i]->parent != data->bones[i - 1] ? 1 : 0;
  EXPECT_EQ(wrongParents, 0);
  EXPECT_EQ(data->bones[kBones]->parent, data->bones[0]);
  // Slot "tip" names b24999, which is bones[kBones - 1].
  EXPECT_EQ(data->slots[0]->boneData, data->bones[kBones - 1]);
  EXPECT_EQ(data->slots[1]->boneData, data->bones[1]);
  EXPECT_EQ(data->ikConstraints[0]->bones[0], data->bones[kBones - 2]);
  EXPECT_EQ(data->ikConstraints[0]->target, data->bones[1]);
  // The path target "tip" resolves to slot 0, the first of that name.
  EXPECT_EQ(data->pathConstraints[0]->target, data->slots[0]);
  EXPECT_EQ(data->defaultSkin->bones->items[0], data->bones[1]);
  EXPECT_NE(spSkin_getAttachment(data->defaultSkin, 0, "pt"), nullptr);
  // Timeline 0 is the slot colour timeline and timeline 1 the bone rotate timeline, each carrying
  // the index of the first name match.
  spTimeline** timelines = data->animations[0]->timelines->items;
  EXPECT_EQ(reinterpret_cast<spSlotCurveTimeline*>(timelines[0])->slotIndex, 0);
  EXPECT_EQ(reinterpret_cast<spBoneTimeline*>(timelines[1])->boneIndex, 1);
}

// Each malformed input must make Read return null and leave a message naming the cause and, where
// one exists, the offending name.
TEST_F(SkeletonJsonTest, FailuresNameTheirCause) {
  // A minimal bone and slot; skin() wraps one attachment entry under slot "s" of a default skin.
  const std::string slot = R"("bones": [{"name": "r"}], "slots": [{"name": "s", "bone": "r"}])";
  auto skin = [&](const std::string& attachment) {
    return "{" + slot + R"(, "skins": [{"name": "default", "attachments": {"s": {)" + attachment + "}}}]}";
  };
  // Weighted cases: with vertexCount 2, [1,0,1,2,1,3,0] runs out inside the second vertex's three
  // bone groups, and [1,5,...] names bone 5 when only bone indices 0 and 1 exist. Even a count of
  // 2147483647 with one value is refused as too short. A path of 3 vertices allows one length, so
  // [1, 2] is refused.
  struct Case {
    // The parse failures include the text left where parsing stopped: "]" after "[1,", nothing
    // after "{". The 400-character name is cut so the whole message is 255 characters, 23 of them
    // "Parent bone not found: ".
    std::string json;
    std::string error;
  } cases[] = {
      {"[1,]", "Invalid skeleton JSON: ]"},
      {"{", "Invalid skeleton JSON: "},
      {R"({"bones": [{"name": "a", "parent": "x"}]})", "Parent bone not found: x"},
      {R"({"skeleton": {"version": "1"}, "bones": []})", "Skeleton hash missing"},
      {R"({"skeleton": {"hash": "1"}, "bones": []})", "Skeleton version missing"},
      {R"({"slots": []})", "Skeleton bones missing"},
      {R"({"bones": [{"name": "r"}], "slots": [{"name": "s", "bone": "q"}]})", "Slot bone not found: q"},
      {R"({"bones": [{"name": "r"}], "ik": [{"name": "k", "target": "r"}]})", "Constraint bones missing: k"},
      {R"({"bones": [{"name": "r"}], "ik": [{"name": "k", "bones": ["x"]}]})", "IK bone not found: x"},
      {R"({"bones": [{"name": "r"}], "transform": [{"name": "t", "bones": ["r"], "target": "y"}]})",
       "Target bone not found: y"},
      {R"({"bones": [{"name": "r"}], "path": [{"name": "p", "bones": ["r"], "target": "z"}]})",
       "Target slot not found: z"},
      {R"({"bones": [{"name": "r"}], "skins": [{"name": "s", "ik": ["nope"]}]})", "Skin IK constraint not found: nope"},
      {R"({"bones": [{"name": "r"}], "skins": [{"name": "s", "bones": ["b"]}]})", "Skin bone constraint not found: b"},
      {"{" + slot + R"(, "skins": [{"name": "x", "attachments": {"zz": {}}}]})", "Skin slot not found: zz"},
      {skin(R"("nope": {})"), "Region not found: nope"},
      {skin(R"("m": {"type": "mesh", "path": "body"})"), "Mesh triangles missing: m"},
      {skin(R"("m": {"type": "mesh", "path": "body", "triangles": []})"), "Mesh uvs missing: m"},
      {skin(R"("m": {"type": "mesh", "path": "body", "triangles": [0, 1, 3], "uvs": [0,0,1,0,1,1],
                     "vertices": [0,0,1,0,1,1]})"),
       "Mesh triangle index out of range: m"},
      {skin(R"("b": {"type": "boundingbox", "vertexCount": 4, "vertices": [0, 0, 1]})"), "Vertices too short: b"},
      {skin(R"("b": {"type": "boundingbox", "vertexCount": 2, "vertices": [1, 0, 1, 2, 1, 3, 0]})"),
       "Vertices too short: b"},
      {skin(R"("b": {"type": "boundingbox", "vertexCount": 2, "vertices": [1, 5, 1, 2, 1, 1, 0, 1, 2, 1]})"),
       "Vertex bone index out of range: b"},
      {skin(R"("b": {"type": "boundingbox", "vertexCount": 2147483647, "vertices": [1]})"), "Vertices too short: b"},
      {skin(R"("p": {"type": "path", "vertexCount": 3, "vertices": [0,0,1,1,2,2]})"), "Path lengths missing: p"},
      {skin(R"("p": {"type": "path", "vertexCount": 3, "vertices": [0,0,1,1,2,2], "lengths": [1, 2]})"),
       "Path lengths past the vertices: p"},
      {skin(R"("x": {"type": "blob"})"), "Unknown attachment type: blob"},
      {skin(R"("l": {"type": "linkedmesh", "parent": "ghost", "path": "body"})"), "Parent mesh not found: ghost"},
      {skin(R"("l": {"type": "mesh", "parent": "m", "skin": "other", "path": "body"})"), "Skin not found: other"},
      // A repeated entry frees the first linked mesh; the survivor is still checked.
      {skin(R"("l": {"type": "linkedmesh", "parent": "a", "path": "body"},
               "l": {"type": "linkedmesh", "parent": "b", "path": "body"})"),
       "Parent mesh not found: b"},
      {R"({"bones": [{"name": "a", "parent": ")" + std::string(400, 'x') + "\"}]}",
       "Parent bone not found: " + std::string(255 - 23, 'x')},
  };
  // Read is called for every case even after a mismatch, so all failing cases report at once.
  for (const Case& c : cases) {
    EXPECT_EQ(Read(c.json), nullptr) << c.json;
    EXPECT_EQ(Error(), c.error) << c.json;
  }
  // A success afterwards clears the error.
  ASSERT_NE(Read(R"({"bones": []})"), nullptr);
  // The error from the last failing case must not linger after a successful read.
  EXPECT_EQ(Error(), "");
}
