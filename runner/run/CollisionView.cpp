// The view a point query walks in place of a long instance list; see CollisionView.h.
#include "run/CollisionView.h"

#include <algorithm>
#include <cmath>

#include "run/Instance.h"
#include "run/InstanceCollision.h"
#include "run/Object.h"

int g_CollisionViewsNoting = 0;

namespace {

constexpr int32_t kViewLeast = 32;    // shorter lists are walked whole
constexpr float kCellLeast = 64.0f;   // the smallest side of a cell
constexpr double kViewCells = 4096;   // the most cells a view's grid has
constexpr double kBoxCells = 16;      // a box over more cells than this is kept apart
constexpr int kCalmWalks = 3;         // walks in a row with few changes before a view is made
constexpr int kYoung = 16;            // a view given up after serving fewer questions than this...
constexpr int kCalmAfterYoung = 16;   // ...is made again only after this many calm walks
constexpr int kRunCounted = 32;       // the most questions of a run the give-up rule counts
constexpr uint32_t kKeyLimit = 0xF0000000u;  // keys beyond this have the view made again

std::vector<std::unique_ptr<CollisionView>> s_views;  // by object index

bool IsKept(uint8_t kind) { return kind >= 3; }

}  // namespace

// Instance to slot, open addressing with linear probing; at most half full.
class CollisionView::SlotMap {
 public:
  int32_t Find(const CInstance* key) const {
    if (m_buckets.empty()) return -1;
    for (size_t i = Home(key);; i = (i + 1) & m_mask) {
      if (m_buckets[i].key == key) return m_buckets[i].value;
      if (m_buckets[i].key == nullptr) return -1;
    }
  }
  void Insert(const CInstance* key, int32_t value) {
    if ((m_count + 1) * 2 > m_buckets.size()) Resize(std::max<size_t>(64, m_buckets.size() * 2));
    size_t i = Home(key);
    while (m_buckets[i].key != nullptr) i = (i + 1) & m_mask;
    m_buckets[i] = Bucket{key, value};
    ++m_count;
  }
  void Erase(const CInstance* key) {
    if (m_buckets.empty()) return;
    size_t i = Home(key);
    while (m_buckets[i].key != key) {
      if (m_buckets[i].key == nullptr) return;
      i = (i + 1) & m_mask;
    }
    // Moves back each later entry of the run that may sit in the hole, so that no probe stops short.
    for (size_t j = (i + 1) & m_mask; m_buckets[j].key != nullptr; j = (j + 1) & m_mask) {
      const size_t home = Home(m_buckets[j].key);
      if (((j - home) & m_mask) >= ((j - i) & m_mask)) {
        m_buckets[i] = m_buckets[j];
        i = j;
      }
    }
    m_buckets[i] = Bucket{nullptr, -1};
    --m_count;
  }
  void Clear(size_t expected) {
    size_t size = 64;
    while (size < expected * 2 + 2) size *= 2;
    m_buckets.assign(size, Bucket{nullptr, -1});
    SetSize(size);
    m_count = 0;
  }

 private:
  struct Bucket {
    const CInstance* key;
    int32_t value;
  };
  size_t Home(const CInstance* key) const {
    return static_cast<size_t>((reinterpret_cast<uintptr_t>(key) * 0x9E3779B97F4A7C15ull) >> m_shift);
  }
  void SetSize(size_t size) {
    m_mask = size - 1;
    m_shift = 64;
    for (size_t s = size; s > 1; s /= 2) --m_shift;
  }
  void Resize(size_t size) {
    std::vector<Bucket> old(size, Bucket{nullptr, -1});
    old.swap(m_buckets);
    SetSize(size);
    m_count = 0;
    for (const Bucket& b : old)
      if (b.key != nullptr) Insert(b.key, b.value);
  }

  std::vector<Bucket> m_buckets;
  size_t m_mask = 0;
  int m_shift = 64;
  size_t m_count = 0;
};

CollisionView::CollisionView() : m_map(new SlotMap) {}

CollisionView::~CollisionView() { Unwatch(); }

double CollisionView::Cell(float v) const { return std::floor(static_cast<double>(v) * m_perSide); }

bool CollisionView::Current() const {
  return m_state == State::kLive && m_journal.empty() && !m_broken && !g_ObjectParentsChanged &&
         m_listChanges == m_object->m_InstancesRecursive.m_Changes && m_margin == Collision_Margin() &&
         m_skeletalSprites == Collision_SpritesMadeSkeletal();
}

bool CollisionView::CellOf(float minX, float minY, float maxX, float maxY, const Entry** begin,
                           const Entry** end) const {
  const double x = Cell(minX), y = Cell(minY);
  if (!std::isfinite(x) || !std::isfinite(y) || x != Cell(maxX) || y != Cell(maxY)) return false;
  *begin = *end = nullptr;
  if (x < m_left || y < m_top || x >= m_left + m_columns || y >= m_top + m_rows) return true;
  const std::vector<Entry>& cell =
      m_cells[static_cast<size_t>(y - m_top) * static_cast<size_t>(m_columns) + static_cast<size_t>(x - m_left)];
  *begin = cell.data();
  *end = cell.data() + cell.size();
  return true;
}

void CollisionView::Watch(CObjectKQ* object) {
  m_object = object;
  if (m_state == State::kIdle) ++g_CollisionViewsNoting;
  m_state = State::kCounting;
  m_notesSinceWalk = 0;
  m_calmWalks = 0;
  m_calmNeeded = kCalmWalks;
  m_broken = false;
  m_journal.clear();
}

void CollisionView::Unwatch() {
  if (m_state != State::kIdle) --g_CollisionViewsNoting;
  m_state = State::kIdle;
  m_object = nullptr;
  m_broken = false;
  std::vector<Note>().swap(m_journal);
  std::vector<Slot>().swap(m_slots);
  std::vector<int32_t>().swap(m_freeSlots);
  std::vector<Entry>().swap(m_kept);
  std::vector<std::vector<Entry>>().swap(m_cells);
  m_columns = m_rows = 0;
  m_map->Clear(0);
}

// Refiling an instance costs some twenty times what the walk spends on one (two visits to scattered
// memory against a step along the list): past a thirty-second of the list, walking it is cheaper.
size_t CollisionView::Threshold() const {
  return static_cast<size_t>(std::max(m_object->m_InstancesRecursive.m_Count, 0)) / 32 + 16;
}

void CollisionView::Served() {
  if (m_servedSinceNotes < kRunCounted) ++m_servedSinceNotes;
}

size_t CollisionView::GiveUpAt() const {
  int run = kRunCounted;
  for (int served : m_servedBetweenNotes)
    if (served > 0) run = std::min(run, served);
  return Threshold() * static_cast<size_t>(run);
}

void CollisionView::Noted(CInstance* instance, SInstanceListNode* node, uint8_t what) {
  if (m_state == State::kCounting) {
    ++m_notesSinceWalk;
    return;
  }
  // The first note after a run of questions closes the run.
  if (m_journal.empty()) {
    m_servedBetweenNotes[1] = m_servedBetweenNotes[0];
    m_servedBetweenNotes[0] = std::max(m_servedSinceNotes, 1);
    m_servedSinceNotes = 0;
  }
  // More changes than refiling them would repay: the list is walked until they calm down.
  if (m_journal.size() >= GiveUpAt()) {
    m_state = State::kCounting;
    m_notesSinceWalk = m_journal.size() + 1;
    m_calmWalks = 0;
    // One given up young would be made only to be given up again: walks must first show it pays.
    m_calmNeeded = m_served < kYoung ? kCalmAfterYoung : kCalmWalks;
    m_journal.clear();
    return;
  }
  m_journal.push_back(Note{instance, node, what});
}

int32_t CollisionView::AddSlot(CInstance* instance, SInstanceListNode* node) {
  int32_t slot;
  if (!m_freeSlots.empty()) {
    slot = m_freeSlots.back();
    m_freeSlots.pop_back();
  } else {
    slot = static_cast<int32_t>(m_slots.size());
    m_slots.emplace_back();
  }
  m_slots[static_cast<size_t>(slot)] = Slot{instance, node, m_nextKey++, kUnfiled, 0, 0, -1, -1};
  m_map->Insert(instance, slot);
  return slot;
}

void CollisionView::FreeSlot(int32_t slot) {
  Slot& s = m_slots[static_cast<size_t>(slot)];
  m_map->Erase(s.instance);
  s.instance = nullptr;
  s.node = nullptr;
  s.kind = kFree;
  m_freeSlots.push_back(slot);
}

void CollisionView::Unfile(int32_t slot) {
  Slot& s = m_slots[static_cast<size_t>(slot)];
  if (s.kind == kFiled) {
    for (int32_t y = s.y0; y <= s.y1; ++y)
      for (int32_t x = s.x0; x <= s.x1; ++x) {
        std::vector<Entry>& cell = m_cells[static_cast<size_t>(y) * static_cast<size_t>(m_columns) + static_cast<size_t>(x)];
        auto at = std::lower_bound(cell.begin(), cell.end(), s.key,
                                   [](const Entry& e, uint32_t key) { return e.key < key; });
        if (at != cell.end() && at->key == s.key) cell.erase(at);
      }
  } else if (IsKept(s.kind)) {
    m_keptDirty -= s.kind == kKeptDirty;
    m_keptOutside -= s.kind == kKeptOutside;
    m_keptChanged = true;
  }
  s.kind = kUnfiled;
}

void CollisionView::Refile(int32_t slot) {
  Slot& s = m_slots[static_cast<size_t>(slot)];
  const CInstance* inst = s.instance;
  // What Collision_BoxRejects reads: a box out of date or a skeleton to pose is never passed over;
  // a box meets shapes up to the margin past its right and bottom edges.
  Kind kind = kFiled;
  int32_t x0 = 0, y0 = 0, x1 = -1, y1 = -1;
  if ((inst->i_flags & INSTANCE_FLAG_BBOX_DIRTY) != 0) {
    kind = kKeptDirty;
  } else if (inst->HasSkeletonAnimation()) {
    kind = kKeptOther;
  } else {
    const float margin = std::max(Collision_Margin(), 0.0f);
    const tagQZRECT& b = inst->i_bbox;
    const float right = b.right + margin, bottom = b.bottom + margin;
    if (!std::isfinite(b.left) || !std::isfinite(b.top) || !std::isfinite(right) || !std::isfinite(bottom) ||
        b.left > right || b.top > bottom) {
      kind = kKeptOther;
    } else {
      const double cx0 = Cell(b.left) - m_left, cy0 = Cell(b.top) - m_top;
      const double cx1 = Cell(right) - m_left, cy1 = Cell(bottom) - m_top;
      if ((cx1 - cx0 + 1) * (cy1 - cy0 + 1) > kBoxCells) kind = kKeptOther;
      else if (cx0 < 0 || cy0 < 0 || cx1 >= m_columns || cy1 >= m_rows) kind = kKeptOutside;
      else x0 = static_cast<int32_t>(cx0), y0 = static_cast<int32_t>(cy0), x1 = static_cast<int32_t>(cx1),
           y1 = static_cast<int32_t>(cy1);
    }
  }
  if (kind == kFiled && s.kind == kFiled && x0 == s.x0 && y0 == s.y0 && x1 == s.x1 && y1 == s.y1) return;
  if (IsKept(kind) && IsKept(s.kind)) {
    // Its entry among the kept stays.
    m_keptDirty += (kind == kKeptDirty) - (s.kind == kKeptDirty);
    m_keptOutside += (kind == kKeptOutside) - (s.kind == kKeptOutside);
    s.kind = kind;
    return;
  }
  Unfile(slot);
  s.kind = kind;
  s.x0 = x0, s.y0 = y0, s.x1 = x1, s.y1 = y1;
  const Entry entry{s.instance, s.key, slot};
  if (kind != kFiled) {
    m_keptDirty += kind == kKeptDirty;
    m_keptOutside += kind == kKeptOutside;
    m_keptNew.push_back(entry);
    return;
  }
  for (int32_t y = y0; y <= y1; ++y)
    for (int32_t x = x0; x <= x1; ++x) {
      std::vector<Entry>& cell = m_cells[static_cast<size_t>(y) * static_cast<size_t>(m_columns) + static_cast<size_t>(x)];
      auto at = std::upper_bound(cell.begin(), cell.end(), s.key,
                                 [](uint32_t key, const Entry& e) { return key < e.key; });
      cell.insert(at, entry);
    }
}

void CollisionView::MergeKept() {
  if (!m_keptChanged && m_keptNew.empty()) return;
  auto valid = [&](const Entry& e) {
    const Slot& s = m_slots[static_cast<size_t>(e.slot)];
    return IsKept(s.kind) && s.key == e.key;
  };
  auto byKey = [](const Entry& a, const Entry& b) { return a.key < b.key; };
  std::sort(m_keptNew.begin(), m_keptNew.end(), byKey);
  std::vector<Entry>& merged = m_keptMerged;
  merged.clear();
  auto a = m_kept.begin(), b = m_keptNew.begin();
  // A slot kept, filed and kept again has an entry on both sides: one is taken.
  while (a != m_kept.end() || b != m_keptNew.end()) {
    const Entry& e = b == m_keptNew.end() || (a != m_kept.end() && a->key <= b->key) ? *a++ : *b++;
    if (valid(e) && (merged.empty() || merged.back().key != e.key)) merged.push_back(e);
  }
  m_kept.swap(merged);
  m_keptNew.clear();
  m_keptChanged = false;
}

bool CollisionView::Apply() {
  uint32_t listNotes = 0;
  for (const Note& n : m_journal) {
    if (n.what == 0) continue;
    ++listNotes;
    const int32_t slot = m_map->Find(n.instance);
    if (n.what == 1) {
      if (slot >= 0) return false;  // held twice: the view cannot tell its places apart
      AddSlot(n.instance, n.node);
    } else {
      if (slot < 0) return false;
      Unfile(slot);
      FreeSlot(slot);
    }
  }
  if (m_listChanges + listNotes != m_object->m_InstancesRecursive.m_Changes) return false;
  // Every noted instance still in the list is filed as it stands; one noted and gone is never read.
  for (const Note& n : m_journal) {
    const int32_t slot = m_map->Find(n.instance);
    if (slot >= 0) Refile(slot);
  }
  m_journal.clear();
  // Boxes brought up to date since (by the walks' tests) are not noted: those kept for being out of
  // date are looked at again.
  if (m_keptDirty > 0) {
    m_scratch.clear();
    for (const Entry& e : m_kept)
      if (m_slots[static_cast<size_t>(e.slot)].kind == kKeptDirty && m_slots[static_cast<size_t>(e.slot)].key == e.key)
        m_scratch.push_back(e.slot);
    for (int32_t slot : m_scratch) Refile(slot);
  }
  MergeKept();
  m_listChanges = m_object->m_InstancesRecursive.m_Changes;
  // Instances that left the grid are walked every time: past a point a new grid is cheaper.
  return m_keptOutside <= Threshold() / 2 && m_nextKey < kKeyLimit;
}

bool CollisionView::Make() {
  m_journal.clear();
  m_slots.clear();
  m_freeSlots.clear();
  m_kept.clear();
  m_keptNew.clear();
  m_keptDirty = m_keptOutside = 0;
  m_keptChanged = false;
  m_nextKey = 0;
  m_broken = false;
  m_margin = Collision_Margin();
  m_skeletalSprites = Collision_SpritesMadeSkeletal();
  m_listChanges = m_object->m_InstancesRecursive.m_Changes;
  m_map->Clear(static_cast<size_t>(std::max(m_object->m_InstancesRecursive.m_Count, 0)));
  const float margin = std::max(m_margin, 0.0f);
  float minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
  for (SInstanceListNode* n = m_object->m_InstancesRecursive.m_pFirst; n != nullptr; n = n->m_pNext) {
    if (m_map->Find(n->m_pInstance) >= 0) return false;
    AddSlot(n->m_pInstance, n);
    const CInstance* inst = n->m_pInstance;
    const tagQZRECT& b = inst->i_bbox;
    const float right = b.right + margin, bottom = b.bottom + margin;
    if ((inst->i_flags & INSTANCE_FLAG_BBOX_DIRTY) != 0 || inst->HasSkeletonAnimation() || !std::isfinite(b.left) ||
        !std::isfinite(b.top) || !std::isfinite(right) || !std::isfinite(bottom) || b.left > right || b.top > bottom)
      continue;
    minX = std::min(minX, b.left), minY = std::min(minY, b.top);
    maxX = std::max(maxX, right), maxY = std::max(maxY, bottom);
  }
  // The grid reaches a quarter past the boxes on every side, so that instances moving about stay
  // on it.
  m_perSide = 1 / kCellLeast;
  m_columns = m_rows = 0;
  m_left = m_top = 0;
  if (minX <= maxX) {
    const float padX = (maxX - minX) / 4, padY = (maxY - minY) / 4;
    minX -= padX, maxX += padX, minY -= padY, maxY += padY;
    while ((Cell(maxX) - Cell(minX) + 1) * (Cell(maxY) - Cell(minY) + 1) > kViewCells) m_perSide /= 2;
    m_left = Cell(minX), m_top = Cell(minY);
    m_columns = static_cast<int32_t>(Cell(maxX) - m_left) + 1;
    m_rows = static_cast<int32_t>(Cell(maxY) - m_top) + 1;
  }
  m_cells.resize(static_cast<size_t>(m_columns) * static_cast<size_t>(m_rows));
  for (std::vector<Entry>& cell : m_cells) cell.clear();
  for (int32_t slot = 0; slot < static_cast<int32_t>(m_slots.size()); ++slot) Refile(slot);
  MergeKept();
  return true;
}

void CollisionView_NoteList(CObjectKQ* object, CInstance* instance, bool added) {
  const size_t index = static_cast<size_t>(object->m_ID);
  if (object->m_ID < 0 || index >= s_views.size()) return;
  CollisionView* view = s_views[index].get();
  if (view == nullptr || view->m_object != object || view->m_state == CollisionView::State::kIdle) return;
  view->Noted(instance, added ? object->m_InstancesRecursive.m_pLast : nullptr, added ? 1 : 2);
}

void CollisionView_NoteShape(const CInstance* instance) {
  // The lists holding the instance are those of its object and, while a change of object is
  // pending, its old one, with their ancestors.
  for (CObjectKQ* first : {instance->i_pObject, instance->i_pPendingObject})
    for (CObjectKQ* o = first; o != nullptr; o = o->m_pParent) {
      const size_t index = static_cast<size_t>(o->m_ID);
      if (o->m_ID < 0 || index >= s_views.size()) continue;
      CollisionView* view = s_views[index].get();
      if (view != nullptr && view->m_object == o && view->m_state != CollisionView::State::kIdle)
        view->Noted(const_cast<CInstance*>(instance), nullptr, 0);
    }
}

void CollisionView_DropAll() {
  for (std::unique_ptr<CollisionView>& view : s_views) {
    if (view == nullptr) continue;
    if (view->m_inUse > 0) view->m_broken = true;
    else view.reset();
  }
}

CollisionView* CollisionView_For(CObjectKQ* object) {
  // Lists follow the parent links they were made under, while notes follow today's.
  if (g_ObjectParentsChanged || object->m_ID < 0) return nullptr;
  const size_t index = static_cast<size_t>(object->m_ID);
  if (index >= s_views.size()) s_views.resize(index + 1);
  if (s_views[index] == nullptr) s_views[index] = std::make_unique<CollisionView>();
  CollisionView* view = s_views[index].get();
  if (view->m_object != object) {
    if (view->m_inUse > 0) return nullptr;
    view->Unwatch();
  }
  if (object->m_InstancesRecursive.m_Count < kViewLeast) {
    if (view->m_inUse == 0 && view->m_state != CollisionView::State::kIdle) view->Unwatch();
    return nullptr;
  }
  if (view->m_inUse > 0) return view->Current() ? view : nullptr;
  if (view->m_state == CollisionView::State::kIdle) view->Watch(object);
  if (view->m_state == CollisionView::State::kCounting) {
    view->m_calmWalks = view->m_notesSinceWalk <= view->Threshold() ? view->m_calmWalks + 1 : 0;
    view->m_notesSinceWalk = 0;
    if (view->m_calmWalks < view->m_calmNeeded) return nullptr;
  } else if (!view->m_broken && view->m_margin == Collision_Margin() &&
             view->m_skeletalSprites == Collision_SpritesMadeSkeletal() && view->Apply()) {
    if (view->m_served < kYoung) ++view->m_served;
    return view;
  }
  if (view->Make()) {
    view->m_state = CollisionView::State::kLive;
    view->m_served = 1;
    view->m_servedSinceNotes = 0;
    view->m_servedBetweenNotes[0] = view->m_servedBetweenNotes[1] = 0;
    return view;
  }
  view->m_state = CollisionView::State::kCounting;
  view->m_calmWalks = 0;
  return nullptr;
}
