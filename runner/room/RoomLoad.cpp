// The ROOM chunk reader: CRoom::LoadFromChunk and Room_Load; record layouts in RoomRecords.h.
//
// The chunk is untrusted input. Before a record is read, every offset and count it holds (its
// texts, the background, view, instance and tile lists with their records, the layer list and the
// sequence list) is checked against the loaded data file, and more than 8 backgrounds or views are
// refused: a record that does not fit fails the load with a message naming the room and what is
// wrong, instead of reading outside the file or writing past the room's fixed slots. Asset indices
// are not checked here (they are looked up when used).
#include <cstdio>

#include "core/Console.h"
#include "core/MemoryManager.h"
#include "core/RValue.h"
#include "core/RuntimeMode.h"
#include "core/ValueConversion.h"
#include "data/DataFileBase.h"
#include "draw/Background.h"
#include "draw/Camera.h"
#include "draw/CameraManager.h"
#include "physics/PhysicsWorld.h"
#include "room/LayerManager.h"
#include "room/Room.h"
#include "room/RoomRecords.h"
#include "run/Code.h"
#include "run/DataFile.h"
#include "sequence/SequenceManager.h"

namespace {

constexpr uint32_t kMaxSlots = 8;

// The list at a file offset: its count and entry offsets; offset 0 is an empty list. False when
// the list, an entry's record (recordSize bytes, 4-byte aligned) or the count does not fit.
bool CheckList(uint32_t offset, size_t recordSize, uint32_t maxCount, bool entriesMayBeZero, const char* what,
               char* reason, size_t reasonSize) {
  if (offset == 0) return true;
  bool ok = true;
  const uint8_t* list = WAD_Ref(offset, 4, ok);
  if (!ok || (offset & 3) != 0) {
    std::snprintf(reason, reasonSize, "its %s list lies outside the data file", what);
    return false;
  }
  uint32_t count = WAD_U32(list);
  if (count > maxCount) {
    std::snprintf(reason, reasonSize, "it lists %u %s, more than %u", count, what, maxCount);
    return false;
  }
  const uint8_t* entries = WAD_Ref(offset + 4, static_cast<size_t>(count) * 4, ok);
  if (!ok || (count > 0 && entries == nullptr)) {
    std::snprintf(reason, reasonSize, "its %s list (%u entries) runs past the data file", what, count);
    return false;
  }
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t entry = WAD_U32(entries + 4 * i);
    if (entry == 0 && entriesMayBeZero) continue;
    if (entry == 0 || (entry & 3) != 0 || WAD_Ref(entry, recordSize, ok) == nullptr || !ok) {
      std::snprintf(reason, reasonSize, "entry %u of its %s list lies outside the data file", i, what);
      return false;
    }
  }
  return true;
}

// Every check of a room record; reason receives the first failure.
bool CheckRoomRecord(const QZRoom* r, char* reason, size_t reasonSize) {
  bool ok = true;
  if ((r->name != 0 && WAD_String(r->name, ok) == nullptr) || !ok) {
    std::snprintf(reason, reasonSize, "its name lies outside the data file");
    return false;
  }
  if ((r->caption != 0 && WAD_String(r->caption, ok) == nullptr) || !ok) {
    std::snprintf(reason, reasonSize, "its caption lies outside the data file");
    return false;
  }
  if (!CheckList(r->backgrounds, sizeof(QZRoomBackground), kMaxSlots, true, "backgrounds", reason, reasonSize) ||
      !CheckList(r->views, sizeof(QZRoomView), kMaxSlots, true, "views", reason, reasonSize) ||
      !CheckList(r->instances, sizeof(QZRoomInstance), 0x7FFFFFFF / 8, true, "instances", reason, reasonSize) ||
      !CheckList(r->tiles, sizeof(QZRoomTile), 0x7FFFFFFF / 8, true, "tiles", reason, reasonSize))
    return false;
  int32_t flags = static_cast<int32_t>(r->flags);
  if (flags > 0x1FFFF && r->layers != 0) {
    const uint8_t* layers = WAD_Ref(r->layers, 4, ok);
    const char* why = nullptr;
    if (!ok || (r->layers & 3) != 0 ||
        !CLayerManager::ValidateRoomLayers(reinterpret_cast<const QZRoomLayers*>(layers), &why)) {
      std::snprintf(reason, reasonSize, "its layer list is broken: %s", why != nullptr ? why : "outside the data file");
      return false;
    }
  }
  if (flags > 0x2FFFF && r->sequences != 0) {
    const uint8_t* list = WAD_Ref(r->sequences, 4, ok);
    uint32_t count = ok && list != nullptr ? WAD_U32(list) : 0;
    if (!ok || (r->sequences & 3) != 0 || count > 0x7FFFFFFF || (count > 0 && WAD_Ref(r->sequences + 4, 4ull * count, ok) == nullptr) || !ok) {
      std::snprintf(reason, reasonSize, "its sequence list lies outside the data file");
      return false;
    }
  }
  return true;
}

template <typename R>
R* RecordAt(unsigned char* fileBase, uint32_t offset) {
  return offset != 0 ? reinterpret_cast<R*>(fileBase + offset) : nullptr;
}

uint32_t ListCount(unsigned char* fileBase, uint32_t offset) {
  return offset != 0 ? WAD_U32(fileBase + offset) : 0;
}

uint32_t ListEntry(unsigned char* fileBase, uint32_t offset, uint32_t i) {
  return WAD_U32(fileBase + offset + 4 + 4 * i);
}

}  // namespace

bool CRoom::LoadFromChunk(QZRoom* record, unsigned char* fileBase) {
  char reason[160];
  if (!CheckRoomRecord(record, reason, sizeof reason)) {
    bool ok = true;
    const char* name = record->name != 0 ? WAD_String(record->name, ok) : nullptr;
    dbg_csol->Output("ROOM chunk: room \"%s\" cannot be loaded: %s\n", name != nullptr && ok ? name : "?", reason);
    return false;
  }

  Clear();
  m_LayerLookup.Init();
  m_ElementLookup.Init();
  m_InstanceElementLookup.Init();

  m_pWADRoom = record;
  m_pWADBase = fileBase;
  MemoryManager::Free(m_name);
  m_name = QZStrDup(RecordAt<const char>(fileBase, record->name));
  m_caption = QZStrDup(RecordAt<const char>(fileBase, record->caption));

  m_width = record->width;
  m_height = record->height;
  m_speed = record->speed;
  m_persistent = record->persistent != 0;
  m_colour = record->colour;
  m_showColour = record->showColour != 0;

  if (g_fQZC || g_fCodeInFile) {
    m_code = QZStrDup("");
    m_pCode = record->creationCode == -1 ? nullptr : new CCode(record->creationCode, false);
    m_ownsCode = m_pCode != nullptr;
  }

  m_enableViews = (record->flags & 1) != 0;
  m_clearViewBackground = (record->flags & 2) != 0;
  m_clearDisplayBuffer = (record->flags & 4) == 0;

  m_physicsWorld = false;
  if (g_wadVersion > 5) {
    m_physicsWorld = record->physicsWorld != 0;
    // Floats from the file may hold any bit pattern: convert as the machine does, without the
    // undefined behaviour of a plain cast outside the int range.
    m_physicsGravityX = TruncateToInt32(record->physicsGravityX);
    m_physicsGravityY = TruncateToInt32(record->physicsGravityY);
    m_physicsPixToMeters = record->physicsPixToMeters;
    if (m_physicsWorld) {
      int updates = g_isVesk ? TruncateToInt32(g_WadGameSpeed) : m_speed;
      CPhysicsWorld* world = new CPhysicsWorld(m_physicsPixToMeters, updates);
      world->SetGravity(static_cast<float>(m_physicsGravityX), static_cast<float>(m_physicsGravityY));
      SetPhysicsWorld(world);
    }
  }

  uint32_t numBackgrounds = ListCount(fileBase, record->backgrounds);
  for (uint32_t i = 0; i < numBackgrounds; ++i) {
    const QZRoomBackground* b = RecordAt<QZRoomBackground>(fileBase, ListEntry(fileBase, record->backgrounds, i));
    if (b == nullptr) continue;
    CBackKQ* slot = m_pBackgrounds[i];
    slot->visible = b->visible != 0;
    slot->foreground = b->foreground != 0;
    slot->index = b->index;
    slot->x = static_cast<float>(b->x);
    slot->y = static_cast<float>(b->y);
    slot->htiled = b->htiled != 0;
    slot->vtiled = b->vtiled != 0;
    slot->hspeed = static_cast<float>(b->hspeed);
    slot->vspeed = static_cast<float>(b->vspeed);
    slot->blend = 0xFFFFFF;
    slot->alpha = 1.0f;
    if (b->stretch != 0 && Background_Exists(b->index)) {
      CBackground* background = Background_Data(b->index);
      if (background->GetWidth() >= 1)
        slot->xscale = static_cast<float>(m_width) / static_cast<float>(background->GetWidth());
      if (background->GetHeight() > 0)
        slot->yscale = static_cast<float>(m_height) / static_cast<float>(background->GetHeight());
    }
  }

  uint32_t numViews = ListCount(fileBase, record->views);
  for (uint32_t i = 0; i < numViews; ++i) {
    const QZRoomView* v = RecordAt<QZRoomView>(fileBase, ListEntry(fileBase, record->views, i));
    if (v == nullptr) continue;
    CViewKQ* view = m_pViews[i];
    view->visible = v->enabled != 0;
    view->viewX = static_cast<float>(v->viewX);
    view->viewY = static_cast<float>(v->viewY);
    view->viewW = static_cast<float>(v->viewW);
    view->viewH = static_cast<float>(v->viewH);
    view->portX = v->portX;
    view->portY = v->portY;
    view->portW = v->portW;
    view->portH = v->portH;
    view->angle = 0.0f;
    view->hborder = v->hborder;
    view->vborder = v->vborder;
    view->hspeed = v->hspeed;
    view->vspeed = v->vspeed;
    view->index = v->follow;
    if (g_isVesk) {
      CCamera* camera = g_CM.CreateCameraFromView(v);
      view->cameraId = camera != nullptr ? camera->GetID() : -1;
    }
  }

  // The instance records stay in the file; their two code words become code-entry indices.
  uint32_t numInstances = ListCount(fileBase, record->instances);
  if (numInstances != 0) {
    m_pStorageInstances = CRoomRecordList<QZRoomInstance>::Alloc(numInstances);
    QZRoomInstance** records = m_pStorageInstances->Records();
    for (uint32_t i = 0; i < numInstances; ++i) {
      QZRoomInstance* inst = RecordAt<QZRoomInstance>(fileBase, ListEntry(fileBase, record->instances, i));
      records[i] = inst;
      if (inst == nullptr) continue;
      inst->creationCode = Code_CreateEntry(static_cast<unsigned>(inst->creationCode), false);
      inst->preCreateCode = Code_CreateEntry(static_cast<unsigned>(inst->preCreateCode), false);
    }
  } else {
    record->instances = 0;
    m_pStorageInstances = nullptr;
  }

  uint32_t numTiles = ListCount(fileBase, record->tiles);
  m_tileCount = static_cast<int32_t>(numTiles);
  m_pStorageTiles = CRoomRecordList<QZRoomTile>::Alloc(numTiles);
  for (uint32_t i = 0; i < numTiles; ++i)
    m_pStorageTiles->Records()[i] = RecordAt<QZRoomTile>(fileBase, ListEntry(fileBase, record->tiles, i));
  m_ownsRecordLists = true;

  int32_t flags = static_cast<int32_t>(record->flags);
  if (flags > 0x1FFFF) {
    CLayerManager::BuildRoomLayers(this, RecordAt<QZRoomLayers>(fileBase, record->layers));
    if (flags > 0x2FFFF)
      g_SequenceManager.BuildRoomSequences(this, RecordAt<QZRoomSequences>(fileBase, record->sequences));
  }
  return true;
}

namespace {

// Frees the room and the name held in slot i of the two tables (the name table is as long as the
// room table), leaving both slots empty.
void FreeRoomSlot(int i) {
  CRoom::DeleteWithoutEvents(g_Rooms.m_pItems[i]);
  g_Rooms.m_pItems[i] = nullptr;
  if (i >= g_RoomNames.m_Length) return;
  if (g_RoomNames.m_pItems[i] != nullptr && MemoryManager::IsAllocated(g_RoomNames.m_pItems[i]))
    MemoryManager::Free(g_RoomNames.m_pItems[i]);
  g_RoomNames.m_pItems[i] = nullptr;
}

}  // namespace

bool Room_Load(const uint8_t* chunk, uint32_t length, uint8_t* base) {
  if (length < 4) {
    dbg_csol->Output("ROOM chunk: too short for its room count\n");
    return false;
  }
  uint32_t count = WAD_U32(chunk);
  if (count > (length - 4) / 4) {
    dbg_csol->Output("ROOM chunk: %u rooms do not fit in a chunk of %u bytes\n", count, length);
    return false;
  }
  // A later ROOM chunk may hold fewer rooms than an earlier one: the rooms past the new count
  // are freed before the tables shrink, so none is left unreachable.
  for (int i = static_cast<int>(count); i < g_Rooms.m_Length; ++i) FreeRoomSlot(i);
  g_Rooms.setLength(static_cast<int>(count));
  g_RoomNames.setLength(static_cast<int>(count));
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t offset = WAD_U32(chunk + 4 + 4 * i);
    FreeRoomSlot(static_cast<int>(i));
    if (offset == 0) continue;
    bool ok = true;
    const uint8_t* head = WAD_Ref(offset, 40, ok);
    QZRoom* record = reinterpret_cast<QZRoom*>(base + offset);
    if (!ok || (offset & 3) != 0 || WAD_Ref(offset, QZRoom_RecordSize(WAD_U32(head + 36)), ok) == nullptr || !ok) {
      dbg_csol->Output("ROOM chunk: the record of room %u lies outside the data file\n", i);
      return false;
    }
    CRoom* room = new CRoom();
    g_Rooms.m_pItems[i] = room;
    if (!room->LoadFromChunk(record, base)) return false;
    g_RoomNames.m_pItems[i] = QZStrDup(room->m_name);
  }
  g_CM.m_firstCamera = g_CM.m_lastCreated;
  return true;
}
