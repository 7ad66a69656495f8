// The legacy tile array of a running room (see Room.h): tiles by id and by depth. Ids come from
// room_maxtileid; depths are compared for exact equality. Running rooms fill the array from their
// creation records (RoomCopy.cpp) or a saved game; the drawing of a room without layers sorts it
// first. Main thread only.
#include <algorithm>
#include <cstring>

#include "core/MemoryManager.h"
#include "room/Room.h"

namespace {

// Tiles actually held: a room resource or a duplicate records how many tile records it has in
// m_tileCount while its runtime array is still empty.
int HeldTiles(const CRoom* room) {
  return room->m_pTiles != nullptr ? std::min(room->m_tileCount, room->m_tileCapacity) : 0;
}

void FreeTileArray(CRoom* room) {
  MemoryManager::Free(room->m_pTiles);
  room->m_pTiles = nullptr;
  room->m_tileCapacity = 0;
  room->m_tileCount = 0;
}

// The tile's box with min/max per axis (negative scales allowed); a point is under it when
// min <= p < max on both axes.
bool TileUnder(const RTile& tile, float x, float y) {
  float x1 = tile.x;
  float x2 = tile.x + static_cast<float>(tile.w) * tile.xscale;
  float y1 = tile.y;
  float y2 = tile.y + static_cast<float>(tile.h) * tile.yscale;
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  return x1 <= x && x < x2 && y1 <= y && y < y2;
}

// Keeps the tiles for which remove is false, in order; frees the array when none survive.
template <typename F>
void CompactTiles(CRoom* room, F remove) {
  const int held = HeldTiles(room);
  int kept = 0;
  for (int i = 0; i < held; ++i) {
    if (remove(room->m_pTiles[i])) continue;
    if (kept != i) room->m_pTiles[kept] = room->m_pTiles[i];
    ++kept;
  }
  if (kept == 0) FreeTileArray(room);
  else room->m_tileCount = kept;
}

}  // namespace

int CRoom::AddTile(RTile* tile) {
  m_tileCount = HeldTiles(this);
  if (m_tileCount >= m_tileCapacity) {
    m_tileCapacity += 10;
    m_pTiles = static_cast<RTile*>(MemoryManager::ReAlloc(
        m_pTiles, sizeof(RTile) * static_cast<size_t>(m_tileCapacity), __FILE__, __LINE__, false));
  }
  const int index = m_tileCount++;
  m_pTiles[index] = *tile;
  m_pTiles[index].id = ++room_maxtileid;
  m_lastTile = index;
  return index;
}

int CRoom::FindTile(int id) {
  const int held = HeldTiles(this);
  if (m_lastTile >= 0 && m_lastTile < held && m_pTiles[m_lastTile].id == id) return m_lastTile;
  for (int i = 0; i < held; ++i) {
    if (m_pTiles[i].id != id) continue;
    m_lastTile = i;
    return i;
  }
  return -1;
}

void CRoom::DeleteTile(int index) {
  const int held = HeldTiles(this);
  if (index < 0 || index >= held) return;
  std::memmove(m_pTiles + index, m_pTiles + index + 1, sizeof(RTile) * static_cast<size_t>(held - index - 1));
  m_tileCount = held - 1;
  if (m_tileCount == 0) FreeTileArray(this);
}

void CRoom::ClearTiles() {
  FreeTileArray(this);
  m_lastTile = -1;
}

void CRoom::SortTiles() {
  const int held = HeldTiles(this);
  int i = 1;
  while (i < held && m_pTiles[i - 1].depth >= m_pTiles[i].depth) ++i;
  if (i >= held) return;  // already in order: one pass
  // Insertion sort from the first tile out of order: a tile moves forward while it is strictly
  // deeper than its predecessor, so equal depths keep their order.
  for (; i < held; ++i) {
    RTile tile = m_pTiles[i];
    int j = i;
    while (j > 0 && tile.depth > m_pTiles[j - 1].depth) {
      m_pTiles[j] = m_pTiles[j - 1];
      --j;
    }
    m_pTiles[j] = tile;
  }
}

void CRoom::HideTilesDepth(float depth) {
  for (int i = 0, n = HeldTiles(this); i < n; ++i)
    if (m_pTiles[i].depth == depth) m_pTiles[i].visible = false;
}

void CRoom::ShowTilesDepth(float depth) {
  for (int i = 0, n = HeldTiles(this); i < n; ++i)
    if (m_pTiles[i].depth == depth) m_pTiles[i].visible = true;
}

void CRoom::DeleteTilesDepth(float depth) {
  CompactTiles(this, [depth](const RTile& tile) { return tile.depth == depth; });
}

void CRoom::ShiftTilesDepth(float depth, float dx, float dy) {
  for (int i = 0, n = HeldTiles(this); i < n; ++i) {
    if (m_pTiles[i].depth != depth) continue;
    m_pTiles[i].x += dx;
    m_pTiles[i].y += dy;
  }
}

void CRoom::ChangeTilesDepth(float from, float to) {
  for (int i = 0, n = HeldTiles(this); i < n; ++i)
    if (m_pTiles[i].depth == from) m_pTiles[i].depth = to;
}

int CRoom::FindTileAtDepth(float depth, float x, float y) {
  int best = -1;
  float bestDistance = 0.0f;
  for (int i = 0, n = HeldTiles(this); i < n; ++i) {
    const RTile& tile = m_pTiles[i];
    if (tile.depth != depth || !TileUnder(tile, x, y)) continue;
    const float cx = tile.x + static_cast<float>(tile.w) * tile.xscale * 0.5f;
    const float cy = tile.y + static_cast<float>(tile.h) * tile.yscale * 0.5f;
    const float distance = (cx - x) * (cx - x) + (cy - y) * (cy - y);
    if (best < 0 || distance < bestDistance) {
      best = i;
      bestDistance = distance;
    }
  }
  return best;
}

void CRoom::DeleteTilesAtDepth(float depth, float x, float y) {
  CompactTiles(this, [depth, x, y](const RTile& tile) { return tile.depth == depth && TileUnder(tile, x, y); });
}
