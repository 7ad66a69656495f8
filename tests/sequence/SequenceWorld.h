// A fixture for sequences played in a real room: the instance fixture's running room with objects
// 0 to 6 (the objects instance tracks spawn), a listener object whose broadcast-message event
// records each message's event_data map, and sequence elements placed on a "Sequence" layer.
#pragma once

#include <string>
#include <vector>

#include "core/MemoryManager.h"
#include "data/DS_Helpers.h"
#include "data/DS_Map.h"
#include "data/EventDataMap.h"
#include "room/Layer.h"
#include "room/LayerManager.h"
#include "room/SequenceElements.h"
#include "run/DataFile.h"
#include "sequence/SequenceManager.h"
#include "support/InstanceFixture.h"

class SequenceWorld : public InstanceFixture {
 protected:
  void SetUp() override {
    // The events below are the fixture's own functions: no compiled game a data-file test of this
    // program loaded before is asked for their entries.
    m_savedCodeEntries = g_nLLVMCodeEntries;
    g_nLLVMCodeEntries = 0;
    InstanceFixture::SetUp();
    FINALIZE_Sequence_Main();
    Broadcasts().clear();
    for (int i = 0; i < 7; ++i) AddObject(("obj" + std::to_string(i)).c_str());
    m_listenerObject = AddObject("obj_listener");
    AddEvent(m_listenerObject, ev_other, ev_broadcast_message, RecordBroadcast);
    Link();
    Add(m_listenerObject);
  }
  void TearDown() override {
    delete Run_Room;  // its elements' sequence instances go back to the registry first
    Run_Room = nullptr;
    FINALIZE_Sequence_Main();
    InstanceFixture::TearDown();
    g_nLLVMCodeEntries = m_savedCodeEntries;
  }

  // The room's "Sequence" layer, made on first use.
  CLayer* Layer() {
    if (m_layer == nullptr) m_layer = static_cast<CLayer*>(SequenceElements_AddLayer(Run_Room));
    return m_layer;
  }
  // A sequence element playing the sequence on that layer, its playback built.
  CLayerSequenceElement* AddElement(int sequence) {
    Layer();
    CLayerSequenceElement* e = CLayerManager::GetNewSequenceElement();
    e->m_sequenceIndex = sequence;
    e->m_instanceIndex = -1;
    CLayerManager::AddNewElement(Run_Room, m_layer, e, true);
    return e;
  }

  // The room's instances of an object: live, or destroyed and waiting for removal.
  std::vector<CInstance*> InstancesOf(int object, bool destroyed = false) const {
    std::vector<CInstance*> found;
    for (CInstance* inst = Run_Room->m_Active.m_pFirst; inst != nullptr; inst = inst->i_pNext)
      if (inst->i_pObject != nullptr && inst->i_pObject->m_ID == object && inst->IsMarked() == destroyed)
        found.push_back(inst);
    return found;
  }
  // The live instances the sequences made (objects 0 to 6).
  size_t Spawned() const {
    size_t n = 0;
    for (int object = 0; object < 7; ++object) n += InstancesOf(object).size();
    return n;
  }
  size_t Destroyed() const {
    size_t n = 0;
    for (int object = 0; object < 7; ++object) n += InstancesOf(object, true).size();
    return n;
  }

  // The bytes of the event data map of each broadcast the listener received.
  static std::vector<std::string>& Broadcasts() {
    static std::vector<std::string> seen;
    return seen;
  }

  int m_listenerObject = -1;
  CLayer* m_layer = nullptr;
  int m_savedCodeEntries = 0;

 private:
  static void RecordBroadcast(CInstance*, CInstance*) {
    const char* text = nullptr;
    GetDsMap(g_Generic_EventData)->WriteToString(text);
    std::string bytes;  // the map's text is hexadecimal
    for (size_t i = 0; text[i] != 0 && text[i + 1] != 0; i += 2)
      bytes.push_back(static_cast<char>(std::stoi(std::string(text + i, 2), nullptr, 16)));
    Broadcasts().push_back(bytes);
    MemoryManager::Free(const_cast<char*>(text));
  }
};
