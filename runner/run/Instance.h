// CInstance: one live copy of an object in the running room, the "self" and "other" of game code.
//
// An instance is a script object (kind 1) whose script variables live in its variable map, with
// the shared prototype "[[Instance]]". Its built-in state (position, motion, image, alarms, path
// and timeline state, depth, mask) is kept in the fields below, laid out so that the step's loops
// touch few cache lines. It sits in the room's active or deactivated list (i_pNext / i_pPrev), in
// its object's instance lists, in the id map, and in the collision index.
//
// Changes of object, depth and activation made during a stage are recorded in the three change
// arrays and applied between stages. Instances are made by the room and released by the
// collector; the id map owns nothing. Main thread only.
#pragma once

#include <cstdint>

#include "core/ScriptObject.h"
#include "core/WorldConstants.h"
#include "sprite/Sprite.h"

class CObjectKQ;
class CPhysicsObject;
class CSkeletonInstance;
class CInstance;
class CCode;
class IBuffer;
struct GCContext;
class tagIConsole;

// i_flags bits: INSTANCE_FLAG_* (core/WorldConstants.h).

constexpr int INSTANCE_ALARM_COUNT = 12;

// Path and timeline state, made on the first write of one of its variables.
struct SPathAndTimelineState {
  int32_t path_index;
  float path_position;
  float path_positionprevious;
  float path_speed;
  float path_scale;
  float path_orientation;
  int32_t path_endaction;
  float path_xstart;
  float path_ystart;
  int32_t timeline_index;
  float timeline_positionprevious;
  float timeline_position;
  float timeline_speed;
};
static_assert(sizeof(SPathAndTimelineState) == 52, "SPathAndTimelineState is a 52-byte record");

// A node of an intrusive circular list whose head is a global {first, last} pair: owner points at
// the head while the node is in the list; an unlinked node points to itself with no owner.
struct SInstanceLink {
  SInstanceLink* m_pNext;
  SInstanceLink* m_pPrev;
  void* m_pOwner;
  void Reset() {
    m_pNext = this;
    m_pPrev = this;
    m_pOwner = nullptr;
  }
};

// A growable array of instances without duplicates (the three change arrays). Members carry the
// array's flag bit in i_flags, set and cleared only here. g_InstanceChangeArray's bit is
// INSTANCE_FLAG_OBJECT_CHANGED itself: an instance whose change of object is pending is one the
// array holds, so one that leaves it any way (relinked, carried out of its room, destroyed) keeps
// no flag that would keep it out of its new object's counts.
struct SInstanceArray {
  CInstance** m_pItems = nullptr;
  int32_t m_capacity = 0;
  int32_t m_count = 0;
  uint32_t m_memberFlag = 0;

  explicit SInstanceArray(uint32_t memberFlag) : m_memberFlag(memberFlag) {}
  SInstanceArray(const SInstanceArray&) = delete;
  SInstanceArray& operator=(const SInstanceArray&) = delete;

  bool Contains(const CInstance* instance) const;
  // Appends unless present; the capacity doubles when full.
  void AddUnique(CInstance* instance);
  // Removes the instance (order kept); false when absent.
  bool Remove(const CInstance* instance);
  void Clear();
  void Free();
};

// The array bits of i_flags: they say where this process holds the instance, so a copy of another
// instance or a record of a saved game never brings them.
constexpr uint32_t INSTANCE_FLAGS_IN_ARRAYS =
    INSTANCE_FLAG_OBJECT_CHANGED | INSTANCE_FLAG_IN_DEPTH_ARRAY | INSTANCE_FLAG_IN_ACTIVATION_ARRAY;

extern SInstanceArray g_InstanceChangeArray;
extern SInstanceArray g_InstanceChangeDepth;
extern SInstanceArray g_InstanceActivateDeactive;
extern bool g_ActiveListDirty;
extern bool g_DeactiveListDirty;

class CInstance : public QZObjectBase {
 public:
  CInstance(float x, float y, int id, int objectIndex, bool addToObject);
  ~CInstance() override;
  CInstance(const CInstance&) = delete;
  CInstance& operator=(const CInstance&) = delete;

  static CInstance* Alloc(float x, float y, int id, int objectIndex, bool addToObject);

  // Instances come from pages of their own, an odd number of cache lines apart: at a stride of a
  // power of two the fields every per-step pass reads would all fall in the same few cache sets,
  // and a large room would miss the cache on every pass. Made on the main thread; released on any.
  static void* operator new(size_t size);
  static void operator delete(void* p, size_t size);

  // The collector's hooks.
  bool Mark4GC(unsigned* bitmap, int bits) override;
  void Free(bool keepMap) override;
  void ThreadFree(bool keepMap, GCContext* context) override;
  void PreFree() override;

  // ---- Object, id and lists -----------------------------------------------------------------
  void SetObjectIndex(int objectIndex, bool addToObject);
  // instance_change: the instance stays in the old object's lists until RelinkObjectTypes.
  void ChangeObjectIndex(int objectIndex);
  // Moves the instance from the old object's lists to its object's; one in the room's deactivated
  // list is in no object's lists, and joins its object's when it returns.
  void RelinkObjectTypes();
  // The object whose lists hold the instance while it is active: the old one while a change of
  // object is pending, else its own.
  CObjectKQ* ListedObject() const { return i_pPendingObject != nullptr ? i_pPendingObject : i_pObject; }
  void SetID(int id, bool updateMap);
  void Activate();
  void Deactivate();
  void SetDeactivated(bool deactivated);
  void Assign(CInstance* from, bool addToObject);
  void DisconnectFromLists();
  int GetTimer(int n) const { return (n >= 0 && n < INSTANCE_ALARM_COUNT) ? i_timer[n] : -1; }
  void SetTimer(int n, int value) {
    if (n >= 0 && n < INSTANCE_ALARM_COUNT) i_timer[n] = value;
  }
  // The path and timeline record, made with its defaults when absent.
  SPathAndTimelineState* PathState();
  // Debug listing of the built-in fields and the alarms.
  void Dump(tagIConsole& console);

  // ---- Saved games (InstanceSerialise.cpp) -----------------------------------------------------
  // Writes the instance record (an out-of-date box is recomputed first).
  void Serialise(IBuffer* buffer);
  // Reads a record into an instance the room has just constructed; with addToObject it joins its
  // object's lists unless the record says it is deactivated. The bits saying where the instance is
  // held (on a layer, in the collision index, in a list or change array) keep their values. False
  // when the record is damaged (the buffer ends, a count beyond the bytes left, arrays nested too
  // deep); the instance is then partly read and must be discarded.
  bool DeSerialise(IBuffer* buffer, bool addToObject);

  // ---- Motion, box and image (InstanceDerivedState.cpp) --------------------------------------------
  void SetPosition(float x, float y);
  void SetDirection(float direction);
  void SetSpeed(float speed);
  void SetHspeed(float hspeed);
  void SetVspeed(float vspeed);
  void Compute_Speed1();
  void Compute_Speed2();
  void AddTo_Speed(float direction, float amount);
  void Adapt_Speed();
  void SetPathPosition(float position);
  void SetPathPositionPrevious(float position);
  void Compute_BoundingBox(bool updateTree);
  void SetImageScaleX(float scale);
  void SetImageScaleY(float scale);
  void SetImageAngle(float angle);
  void Set_MaskIndex(int mask);
  void SetSpriteIndex(int sprite);
  void SetImageIndexExt(float index);
  float GetImageIndex();
  int GetImageNumber() const;
  // The skeletal state of a skeletal sprite, made on first request; null for other sprites.
  CSkeletonInstance* SkeletonAnimation();
  // Whether SkeletonAnimation() gives a state (making none): the instance holds one, or its sprite is
  // a skeletal sprite.
  bool HasSkeletonAnimation() const;
  // Drops the skeletal state.
  void FreeSkeletonAnimation();
  // Sets or clears 0x4000 from the scales, angle, alpha and blend.
  void UpdateUntransformedFlag();
  // Box out of date and marked dirty in the collision index.
  void MarkBoxDirty();

  // ---- Following a path (InstancePath.cpp) ---------------------------------------------------
  // Starts the path (path < 0 ends it); a missing or empty path, or a negative scale, ends it.
  void Assign_Path(int path, float speed, float scale, float orientation, bool relative, int endAction);
  // One step along the path; true when an end was reached while moving.
  bool Adapt_Path();

  // ---- Collision tests (InstanceCollision.cpp) -------------------------------------------------
  // Whether the instance's collision mask meets the shape: bounding box, then the rotated
  // rectangle for rotated-rectangle sprites, then (with precise) the sprite's per-pixel mask.
  bool Collision_Point(float x, float y, bool precise);
  bool Collision_Rectangle(float x1, float y1, float x2, float y2, bool precise);
  // The ellipse inscribed in the rectangle.
  bool Collision_Ellipse(float x1, float y1, float x2, float y2, bool precise);
  bool Collision_Line(float x1, float y1, float x2, float y2, bool precise);
  // Always includes the per-pixel stage; updateBoxes first recomputes out-of-date boxes.
  bool Collision_Instance(CInstance* other, bool updateBoxes);
  // For an instance with a skeleton animation (an internal check fails otherwise).
  bool Collision_Skeleton(CInstance* other, bool precise);
  // The box from the posed skeleton (as the instance being tested), for an instance with a
  // skeleton animation: on success the box is current and precise (0x8 cleared, 0x200 set).
  bool Compute_SkeletonBox();

  bool IsMarked() const { return (i_flags & INSTANCE_FLAG_MARKED) != 0; }
  bool IsDeactivated() const { return (i_flags & INSTANCE_FLAG_DEACTIVATED) != 0; }
  // Neither marked for removal nor deactivated.
  bool IsActive() const { return (i_flags & (INSTANCE_FLAG_MARKED | INSTANCE_FLAG_DEACTIVATED)) == 0; }
  // Held by an instance element of the layer i_layer names.
  bool IsOnLayer() const { return (i_flags & INSTANCE_FLAG_ON_LAYER) != 0; }
  // Sets the layer id and the on-layer flag.
  void SetLayer(int32_t layerId, bool onLayer) {
    i_layer = layerId;
    if (onLayer) i_flags |= INSTANCE_FLAG_ON_LAYER;
    else i_flags &= ~INSTANCE_FLAG_ON_LAYER;
  }

  // The fields every per-step pass over the instances reads (list links, flags, object, creation
  // stamp, image state, depth), then those of the motion and previous-position passes: two
  // adjacent cache lines right after the object header, so that at any room size a pass touches
  // the same 128 bytes of each instance. The rest are read by events and built-ins only.
  CInstance* i_pNext;
  CInstance* i_pPrev;
  int64_t i_createCounter;
  CObjectKQ* i_pObject;
  SPathAndTimelineState* i_pPathState;
  uint32_t i_flags;
  int32_t i_objindex;
  int32_t i_spriteindex;
  float i_imageindex;
  float i_imagespeed;
  float i_depth;
  float i_x;
  float i_y;
  float i_xprevious;
  float i_yprevious;
  float i_hspeed;
  float i_vspeed;
  float i_speed;
  float i_friction;
  float i_gravity;
  float i_gravitydir;
  float i_direction;
  int32_t i_layer;
  CSkeletonInstance* i_pSkeleton;
  float i_sequencePos;
  float i_sequenceDir;

  CPhysicsObject* i_pPhysicsObject;
  QZObjectBase* i_pOwnerSequence;
  int32_t i_id;
  float i_imagescalex;
  float i_imagescaley;
  float i_imageangle;
  float i_imagealpha;
  uint32_t i_imageblend;
  float i_xstart;
  float i_ystart;
  tagQZRECT i_bbox;
  CObjectKQ* i_pPendingObject;
  int32_t i_timer[INSTANCE_ALARM_COUNT];
  int32_t i_maskindex;
  float i_sortedDepth;
  SInstanceLink i_testLink;
  SInstanceLink i_dirtyLink;
  SInstanceLink i_withLink;
  float i_lastFrameCount;
  int32_t i_collisionPass;
  // The instance's own creation and pre-create code from its room's creation record (entries of
  // the code-entry table, not owned), or null; the room start runs them after Pre-create / Create.
  CCode* i_pCreationCode = nullptr;
  CCode* i_pPreCreateCode = nullptr;
  // Mouse-over state of the enter/leave test: bits 0-1 the last result (1 inside, 2 outside),
  // bits 2-3 that result XOR the one before.
  uint16_t i_mouseOver = 2;

  static int64_t ms_CurrentCreateCounter;
  static int ms_markedCount;
  // The id map: 512 chained buckets (id AND 511).
  struct IdNode {
    IdNode* m_pPrev;
    IdNode* m_pNext;
    int32_t m_key;
    CInstance* m_pInstance;
  };
  struct IdMap {
    struct Bucket {
      IdNode* m_pFirst;
      IdNode* m_pLast;
    };
    Bucket m_buckets[512];
    int32_t m_Count;
    CInstance* Find(int id) const {
      for (IdNode* n = m_buckets[id & 511].m_pFirst; n != nullptr; n = n->m_pNext)
        if (n->m_key == id) return n->m_pInstance;
      return nullptr;
    }
    void Add(int id, CInstance* instance);
    // Removes the node under id (the first whose instance matches when given); false when none.
    bool Remove(int id, const CInstance* instance = nullptr);
  };
  static IdMap ms_ID2Instance;
};

// The prototype of every instance ("[[Instance]]"), made on the first construction.
extern QZObjectBase* g_pInstancePrototype;

// Sets the box-out-of-date bit of every instance of the current room showing the sprite.
void MarkInstancesAsDirty(int spriteIndex);
// Deletes every instance left in the id map and empties it.
void FINALIZE_Instance_Class();
// Every instance still held by the collector forgets its object (and any object it is changing
// from). Called as the object table goes: such an instance (the self a room's creation code ran
// in, a destroyed instance not yet swept) is released later, and must not reach into the freed
// table then, nor into another game's table loaded meanwhile.
void Instance_ForgetObjects();
// Installs the instance layer's answers for the with-statement and the object runtime.
void Instance_InstallSource();
