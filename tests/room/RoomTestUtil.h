// Helpers shared by the room and layer tests: a fixture with an object table, a running room in
// layer mode and fresh layer id counters, the loading of ROOM chunks written by tools/datafile,
// and the console capture of the test support.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/Console.h"
#include "datafile/DataFileWriter.h"
#include "datafile/Rooms.h"
#include "room/LayerManager.h"
#include "room/Room.h"
#include "room/RoomRecords.h"
#include "room/RoomRunTime.h"
#include "run/DataFile.h"
#include "run/Header.h"
#include "support/ConsoleCapture.h"
#include "support/InstanceFixture.h"

namespace roomtest {

class RoomFixture : public InstanceFixture {
 protected:
  void SetUp() override {
    InstanceFixture::SetUp();
    m_savedVesk = g_isVesk;
    g_isVesk = true;
    g_wadVersion = 17;
    g_fQZC = false;
    CLayerManager::Init();
    CLayerManager::m_LayerIDWatermark = 0;
    CLayerManager::m_CurrentLayerID = 0;
    Room_Init();
  }
  void TearDown() override {
    // Rooms are destroyed properly here (Room_Free returns their memory only, and forgets the
    // running room). The running room goes first: it may be a copy sharing its asset's lists.
    if (CRoom* running = Run_Room; running != nullptr) {
      for (int i = 0; i < g_Rooms.m_Length; ++i)
        if (g_Rooms.m_pItems[i] == running) g_Rooms.m_pItems[i] = nullptr;
      for (int i = 0; i < Run_Room_List.m_Length; ++i)
        if (Run_Room_List.m_pItems[i] == running) Run_Room_List.m_pItems[i] = nullptr;
      delete running;
      Run_Room = nullptr;
    }
    for (int i = 0; i < g_Rooms.m_Length; ++i) {
      delete g_Rooms.m_pItems[i];
      g_Rooms.m_pItems[i] = nullptr;
    }
    Room_Free();
    InstanceFixture::TearDown();
    g_pWADBaseAddress = g_pWADEndAddress = nullptr;
    g_isVesk = m_savedVesk;
    g_fQZC = false;
  }

  // Writes the rooms into a data file (kept in m_file) and reads its ROOM chunk in place.
  bool LoadRooms(const std::vector<std::optional<datafile::RoomEntry>>& rooms) {
    datafile::Writer w;
    datafile::WriteRooms(w, rooms);
    m_file = w.Finish();
    return LoadFile();
  }
  // Reads the ROOM chunk of m_file (after a test has patched it).
  bool LoadFile() {
    g_pWADBaseAddress = m_file.data();
    g_pWADEndAddress = m_file.data() + m_file.size();
    for (size_t at = 8; at + 8 <= m_file.size();) {
      uint32_t length = datafile::ReadU32(m_file, at + 4);
      if (std::string(reinterpret_cast<const char*>(&m_file[at]), 4) == "ROOM")
        return Room_Load(&m_file[at + 8], length, m_file.data());
      at += 8 + length;
    }
    return false;
  }
  bool LoadRoom(const datafile::RoomEntry& room) { return LoadRooms({room}); }
  CRoom* Loaded(int index = 0) { return Room_Data(index); }
  // The room record of room index i in m_file.
  QZRoom* Record(int index = 0) {
    return reinterpret_cast<QZRoom*>(m_file.data() + datafile::RoomRecordOffsets(m_file)[static_cast<size_t>(index)]);
  }
  void PatchU32(uint32_t offset, uint32_t value) { std::memcpy(&m_file[offset], &value, 4); }

  datafile::Bytes m_file;

 private:
  bool m_savedVesk = false;
};

// The ids of a layer's elements in list order.
inline std::vector<int> ElementIds(const CLayer* layer) {
  std::vector<int> ids;
  for (const CLayerElementBase* e = layer->m_elements.m_pFirst; e != nullptr; e = e->m_pNext) ids.push_back(e->m_id);
  return ids;
}

// The instance ids of a layer's instance elements in list order.
inline std::vector<int> InstanceIds(const CLayer* layer) {
  std::vector<int> ids;
  for (const CLayerElementBase* e = layer->m_elements.m_pFirst; e != nullptr; e = e->m_pNext)
    if (e->m_type == eLayerElementType_Instance) ids.push_back(static_cast<const CLayerInstanceElement*>(e)->m_instanceID);
  return ids;
}

// The layer ids of a room in list order.
inline std::vector<int> LayerIds(CRoom* room) {
  std::vector<int> ids;
  for (CLayer* l = room->m_Layers.m_pFirst; l != nullptr; l = l->m_pNext) ids.push_back(l->m_id);
  return ids;
}

inline std::vector<int> LayerDepths(CRoom* room) {
  std::vector<int> depths;
  for (CLayer* l = room->m_Layers.m_pFirst; l != nullptr; l = l->m_pNext) depths.push_back(l->m_depth);
  return depths;
}

}  // namespace roomtest
