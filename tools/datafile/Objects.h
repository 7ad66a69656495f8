// The object chunk ("OBJT"): one record per object slot with its name, defaults, physics settings
// and events. Each event points at one action record whose word at +32 is the code index of the
// event's code.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "datafile/DataFileWriter.h"

namespace datafile {

struct ObjectEvent {
  int32_t type = 0;
  int32_t subtype = 0;
  int32_t codeIndex = 0;
};

struct ObjectEntry {
  std::string name;
  int32_t sprite = -1;
  bool visible = true;
  bool solid = false;
  int32_t depth = 0;
  bool persistent = false;
  int32_t parent = -1;
  int32_t mask = -1;
  bool physics = false;
  bool sensor = false;
  int32_t shape = 0;
  float density = 0.5f;
  float restitution = 0.1f;
  int32_t group = 0;
  float linearDamping = 0.1f;
  float angularDamping = 0.1f;
  float friction = 0.2f;
  bool awake = true;
  bool kinematic = false;
  std::vector<std::pair<float, float>> points;
  std::vector<ObjectEvent> events;
};

// Writes "OBJT" in the record layout of the given data-file version (fields from +32 on only from
// version 6, friction/awake/kinematic from version 9). A missing entry writes an empty slot.
void WriteObjects(Writer& w, const std::vector<std::optional<ObjectEntry>>& objects, int version = 17);

}  // namespace datafile
