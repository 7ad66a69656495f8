// The view a point query walks in place of a long instance list: an object's list with its
// descendants, its instances filed by the grid cells their boxes reach, kept up to date change by
// change.
//
// A point query (collision_point, collision_circle and collision_ellipse, instance_position,
// position_meeting) about an object with hundreds of instances would test each in turn, though
// nearly all fail on their box alone (Collision_BoxRejects, which leaves no trace). The view files
// every instance the reject could settle under the cells its box reaches, and keeps the others
// (skeletal, box out of date, not finite, over too many cells or outside the grid) apart; a shape
// within one cell need look only at the instances filed under its cell and the kept ones, merged in
// list order. The object's list changes only at its end (appends) and by removals, so each instance
// carries a key that grows with its place in the list.
//
// Changes reach a view as notes (CollisionView_NoteList from the object lists, CollisionView_NoteShape
// from Collision_ShapeChanged), journalled and applied when a query next asks for the view: a moved
// instance is filed again, an added one filed, a removed one taken out. Anything the notes cannot
// account for (the list's count of changes does not match them, the margin changed, a sprite was
// made skeletal) has the view made again from the list. A view takes notes only for an object that
// point queries keep asking about: made after a few walks of its list between which few of its
// instances changed, and given up (the list walked instead) while more change between two runs of
// queries than refiling them would save, the walks of the whole run counted; one given up young
// waits for more such walks before it is made again.
//
// A walk holds its view (CollisionView::Use) for as long as it reads it. A held view is never
// changed, made again or freed: a query nested in the walk (event code run by a test) shares it only
// while nothing has been noted since it was brought up to date, and otherwise walks the list. Views
// live apart from one another, so a new view never moves a held one. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class CInstance;
class CObjectKQ;
struct SInstanceListNode;

// Views taking notes; the hooks do nothing while there are none.
extern int g_CollisionViewsNoting;

// The instance was appended to (added) or removed from the object's list with descendants.
void CollisionView_NoteList(CObjectKQ* object, CInstance* instance, bool added);
// What the box reject reads of the instance changed (its box, its flags, its sprite or skeleton).
void CollisionView_NoteShape(const CInstance* instance);
// Forgets every view not held (a held one is made again before its next use): room and game ends.
void CollisionView_DropAll();

class CollisionView {
 public:
  // A filed instance: its key (its place in the list) and its slot.
  struct Entry {
    CInstance* instance;
    uint32_t key;
    int32_t slot;
  };

  // Holds a view while a walk reads it.
  class Use {
   public:
    explicit Use(CollisionView* view) : m_view(view) { ++view->m_inUse; }
    ~Use() { --m_view->m_inUse; }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;

   private:
    CollisionView* m_view;
  };

  // Whether the view still shows the list and boxes it was brought up to date with: nothing noted
  // since, nothing it cannot account for changed.
  bool Current() const;
  // The instances filed under the one cell that holds the whole extent (least to greatest); false
  // when no one cell does.
  bool CellOf(float minX, float minY, float maxX, float maxY, const Entry** begin, const Entry** end) const;
  // A walk took the cell CellOf gave in place of the list.
  void Served();
  // The instances walked whatever the shape, by key.
  const std::vector<Entry>& Kept() const { return m_kept; }
  SInstanceListNode* Node(int32_t slot) const { return m_slots[static_cast<size_t>(slot)].node; }

  CollisionView();
  ~CollisionView();
  CollisionView(const CollisionView&) = delete;
  CollisionView& operator=(const CollisionView&) = delete;

 private:
  friend CollisionView* CollisionView_For(CObjectKQ* object);
  friend void CollisionView_NoteList(CObjectKQ*, CInstance*, bool);
  friend void CollisionView_NoteShape(const CInstance*);
  friend void CollisionView_DropAll();

  enum class State : uint8_t { kIdle, kCounting, kLive };
  enum Kind : uint8_t { kFree, kUnfiled, kFiled, kKeptDirty, kKeptOutside, kKeptOther };
  struct Slot {
    CInstance* instance;
    SInstanceListNode* node;
    uint32_t key;
    Kind kind;
    int32_t x0, y0, x1, y1;  // the cells it is filed under
  };
  struct Note {
    CInstance* instance;
    SInstanceListNode* node;  // an append's node
    uint8_t what;             // 0 shape, 1 appended, 2 removed
  };
  class SlotMap;

  void Watch(CObjectKQ* object);
  void Unwatch();
  void Noted(CInstance* instance, SInstanceListNode* node, uint8_t what);
  size_t Threshold() const;
  // The notes past which a live view gives up: refiling them would cost more than the walks the
  // view saves before the next notes, judged by the last two runs of questions.
  size_t GiveUpAt() const;
  // Brings a live view up to date; false when it must be made again.
  bool Apply();
  // Makes the view from the list; false when the list holds an instance twice.
  bool Make();
  int32_t AddSlot(CInstance* instance, SInstanceListNode* node);
  void FreeSlot(int32_t slot);
  // Files the slot's instance as it stands now.
  void Refile(int32_t slot);
  void Unfile(int32_t slot);
  void MergeKept();
  double Cell(float v) const;

  CObjectKQ* m_object = nullptr;
  State m_state = State::kIdle;
  int m_inUse = 0;
  bool m_broken = false;      // something noted cannot be accounted for: make it again
  uint32_t m_listChanges = 0;  // the list's count of changes the view shows once its notes apply
  uint64_t m_skeletalSprites = 0;
  float m_margin = 0;
  // Counting: notes since the last walk, and walks in a row after few of them.
  size_t m_notesSinceWalk = 0;
  int m_calmWalks = 0;
  int m_calmNeeded = 0;  // calm walks before the view is made
  int m_served = 0;      // questions the view served since it was made (counted up to kYoung)
  // Live: walks the view spared since notes last came, and in the last two runs of questions
  // between notes (0 while not yet seen). Refiling the notes is paid once and spares a walk for
  // each question the view serves before the next notes.
  int m_servedSinceNotes = 0;
  int m_servedBetweenNotes[2] = {0, 0};

  std::vector<Note> m_journal;
  std::vector<Slot> m_slots;
  std::vector<int32_t> m_freeSlots;
  std::unique_ptr<SlotMap> m_map;
  uint32_t m_nextKey = 0;
  size_t m_keptDirty = 0, m_keptOutside = 0;
  bool m_keptChanged = false;  // m_kept holds entries of slots no longer kept
  std::vector<Entry> m_kept;
  std::vector<Entry> m_keptNew;  // while applying: entries for m_kept
  std::vector<Entry> m_keptMerged;
  std::vector<int32_t> m_scratch;
  double m_perSide = 0;  // one over a cell's side (a power of two: exact)
  double m_left = 0, m_top = 0;
  int32_t m_columns = 0, m_rows = 0;
  std::vector<std::vector<Entry>> m_cells;  // row by row, each by key
};

// The object's view, brought up to date, or shared when a walk holds it and it is current; null
// when the list must be walked.
CollisionView* CollisionView_For(CObjectKQ* object);
