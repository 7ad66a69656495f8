// Chunks whose body is a table of record slots: u32 count, then one reference per slot (null for
// an empty one), then the records of the filled slots in slot order.
#pragma once

#include <optional>
#include <vector>

#include "datafile/DataFileWriter.h"

namespace datafile {

template <typename Record, typename WriteRecord>
void WriteSlotRecords(Writer& w, const std::vector<std::optional<Record>>& slots, WriteRecord writeRecord) {
  w.U32(static_cast<uint32_t>(slots.size()));
  std::vector<Label> records;
  for (const auto& slot : slots) {
    records.push_back(w.NewLabel());
    if (slot)
      w.Ref(records.back());
    else
      w.NullRef();
  }
  for (size_t i = 0; i < slots.size(); ++i) {
    if (!slots[i]) continue;
    w.Bind(records[i]);
    writeRecord(*slots[i]);
  }
}

}  // namespace datafile
