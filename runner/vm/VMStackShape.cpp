// The stack check of pre-decoding and the release of what a frame leaves; see VMStackShape.h.
#include "vm/VMStackShape.h"

#include <cstring>
#include <unordered_map>
#include <vector>

#include "core/MemoryManager.h"
#include "core/RValue.h"
#include "run/VMBuffer.h"
#include "vm/VM.h"
#include "vm/VMDebug.h"
#include "vm/VMOperand.h"
#include "vm/VMVariable.h"

namespace {

constexpr int32_t kNone = VM_EMPTY_STACK;
constexpr int32_t kUnreached = -2;   // no path reaches the instruction (yet)
constexpr int32_t kUnknown = -3;     // the items are not known (only in the base table)
// A block whose stack would hold more items than this is refused: no compiled code comes near.
constexpr int kMaxDepth = 16384;
constexpr int kMaxItems = 1 << 20;

bool IsNumber4(int32_t kind) { return kind <= kItemMinus10; }

int ItemBytes(int32_t kind) {
  switch (kind) {
    case kItemNumber8: case kItemString: return 8;
    case kItemValue: return 16;
    case kItemWith: return -1;
    default: return 4;
  }
}

// The kind of a stack item of an instruction's type field; -1 for the types that take no room.
int32_t KindOfType(int type) {
  switch (type) {
    case 0: case 3: return kItemNumber8;
    case 1: case 2: case 4: return kItemNumber4;
    case 5: return kItemValue;
    case 6: return kItemString;
    default: return -1;
  }
}

int32_t KindOfConstant(int32_t v) { return v == -9 ? kItemMinus9 : v == -10 ? kItemMinus10 : kItemConstant; }

// What one instruction does to the stack.
struct Step {
  enum Result { kNext, kStop, kRefuse } result = kNext;
  int32_t out = kNone;     // the items after it (for the next instruction and the branch)
  int32_t base = kNone;    // the items beneath its operands
  int32_t branchOut = kNone;
  bool falls = true;       // the next instruction can follow
  bool branches = false;   // the branch target can follow
};

class Checker {
 public:
  explicit Checker(VMBuffer& b) : b_(b) {}

  // Follows every path: from the block's start, then from each catch target found so far with
  // the stack it resumes with, then from every instruction still unreached, with an empty stack
  // (the start of another function in the block, or code only an exception reaches). A path of
  // the last kind that would refuse the block is undone instead: its code stays unreached, and
  // entering it (as a code entry's start or a catch target) is refused when it happens. seeds:
  // the catch targets (see VMStackTables).
  bool Run(const int32_t* seeds, int32_t seedWords) {
    const int n = b_.count;
    in_.assign(static_cast<size_t>(n) + 1, kUnreached);
    base_.assign(static_cast<size_t>(n), kUnknown);
    if (n > 0) {
      in_[0] = kNone;
      work_.push_back(0);
      if (!Drain()) return false;
    }
    for (int32_t w = 0; w + 2 <= seedWords; w += 2 + seeds[w + 1]) {
      int32_t shape = kNone;
      for (int32_t k = 0; k < seeds[w + 1]; ++k) shape = Push(shape, seeds[w + 2 + k]);
      if (seeds[w] < 0 || seeds[w] > n || !Follow(seeds[w], shape) || !Drain()) return false;
    }
    for (int root = 0; root < n; ++root) {
      if (in_[static_cast<size_t>(root)] != kUnreached) continue;
      logging_ = true;
      undo_.clear();
      Set(in_, root, kNone);
      work_.push_back(root);
      const bool ok = Drain();
      logging_ = false;
      if (overflow_) return false;
      if (!ok) {
        work_.clear();
        for (size_t u = undo_.size(); u-- > 0;) (undo_[u].in ? in_ : base_)[static_cast<size_t>(undo_[u].at)] = undo_[u].was;
      }
    }
    if (in_[static_cast<size_t>(n)] == kUnreached) in_[static_cast<size_t>(n)] = kNone;
    Store(seeds, seedWords);
    return true;
  }

 private:
  uint32_t Word(int offs) const {
    uint32_t w;
    std::memcpy(&w, b_.pCode + offs, 4);
    return w;
  }

  int32_t Push(int32_t below, int32_t kind) {
    const uint64_t key = (static_cast<uint64_t>(static_cast<uint32_t>(below + 1)) << 8) | static_cast<uint32_t>(kind);
    auto found = intern_.find(key);
    if (found != intern_.end()) return found->second;
    if (static_cast<int>(items_.size()) >= kMaxItems) {
      overflow_ = true;
      return below;
    }
    int32_t index = static_cast<int32_t>(items_.size());
    items_.push_back({below, kind});
    depth_.push_back(below < 0 ? 1 : depth_[static_cast<size_t>(below)] + 1);
    if (depth_.back() > kMaxDepth) overflow_ = true;
    intern_.emplace(key, index);
    return index;
  }
  const VMStackItem& Item(int32_t s) const { return items_[static_cast<size_t>(s)]; }

  // Pops an item of the kind (any 4-byte kind for kItemNumber4); false with st's result set when
  // the stack is empty (the run-time check stops the code) or the item is of another kind.
  bool Pop(int32_t& s, int32_t kind, Step& st, int32_t* popped = nullptr) {
    if (s < 0) {
      st.result = Step::kStop;
      st.base = kUnknown;
      return false;
    }
    const int32_t have = Item(s).kind;
    if (kind == kItemNumber4 ? !IsNumber4(have) : have != kind) {
      st.result = Step::kRefuse;
      return false;
    }
    if (popped != nullptr) *popped = have;
    s = Item(s).below;
    return true;
  }
  // Pops the items that make up exactly `bytes`; false (st set) when the bytes end inside an item
  // or reach a with-block.
  bool PopBytes(int32_t& s, int bytes, Step& st, std::vector<int32_t>* taken) {
    while (bytes > 0) {
      if (s < 0) {
        st.result = Step::kStop;
        st.base = kUnknown;
        return false;
      }
      int size = ItemBytes(Item(s).kind);
      if (size < 0 || size > bytes) {
        st.result = Step::kRefuse;
        return false;
      }
      if (taken != nullptr) taken->push_back(Item(s).kind);
      bytes -= size;
      s = Item(s).below;
    }
    return true;
  }

  // The scope and index items a variable reference takes, then the target values of scopes -9
  // and -10.
  bool PopVariableOperands(uint32_t w, const uint8_t* operand, bool forPush, int32_t& s, Step& st) {
    int scope = static_cast<int16_t>(w & 0xFFFF);
    if ((w & 0x40000000u) != 0) {
      if (operand == nullptr) {
        st.result = Step::kRefuse;
        return false;
      }
      uint32_t ref;
      std::memcpy(&ref, operand, 4);
      const bool noIndex = (ref & VMVAR_NO_INDEX) != 0;
      const bool takesIndex = !noIndex || (forPush && (ref & VMVAR_PREPARE_ARRAY) != 0);
      if (takesIndex && !Pop(s, kItemNumber4, st)) return false;
      if ((ref & VMVAR_SCOPE_FIXED) == 0) {
        int32_t kind;
        if (!Pop(s, kItemNumber4, st, &kind)) return false;
        if (kind == kItemNumber4 && (ref & VMVAR_INSTANCE_BASE) == 0) {
          st.result = Step::kRefuse;  // the scope decides what else is taken: it must be known
          return false;
        }
        scope = kind == kItemMinus9 ? Scope_StackTop : kind == kItemMinus10 ? Scope_Indexed : 0;
      }
      if ((ref & VMVAR_INSTANCE_BASE) != 0) scope = 0;
    }
    if (scope == Scope_StackTop || scope == Scope_Indexed) {
      if (!Pop(s, kItemValue, st)) return false;
      if (scope == Scope_Indexed && !Pop(s, kItemValue, st)) return false;
    }
    return true;
  }

  // The item a plain-mode binary operator leaves for two bare operand types; -1 when the pair has
  // no operation (the instruction stops the code). Mirrors the operations of VMArithmetic.cpp.
  static int32_t PlainResult(int op, int ltype, int rtype) {
    enum { D, F, I, L, B, S, N };
    auto work = [op](int t) {
      static const int kWork[7] = {D, F, I, L, B, -1, S};
      int w = t >= 0 && t <= 6 ? kWork[t] : N;
      bool stringsToNumbers = op != 12 && op != 8;
      return w == S && stringsToNumbers ? D : w;
    };
    const int l = work(ltype), r = work(rtype);
    auto integer = [](int w) { return w == I || w == L; };
    auto number = [&](int w) { return w == D || integer(w); };
    const bool numbers = number(l) && number(r);
    const int32_t numeric = !numbers ? -1 : (l == I && r == I) ? kItemNumber4 : kItemNumber8;
    switch (op) {
      case 12:  // Add
        if (l == S && r == S) return kItemString;
        if (r == S && number(l)) return l == I ? kItemNumber4 : kItemNumber8;
        return numeric;
      case 8:  // Mul
        if (r == S && (l == D || l == I)) return kItemString;
        return numeric;
      case 14: case 15: case 16:  // And, Or, Xor
        if (l == B && r == B) return kItemNumber4;
        if (op != 16 && ((l == D && r == B) || (l == B && r == D))) return kItemNumber8;
        return numeric;
      case 19: case 20:  // Shl, Shr
        if (!numbers) return -1;
        if (l == I && r != L) return r == D ? kItemNumber8 : kItemNumber4;
        return kItemNumber8;
      default:  // Sub, Div, Rem, Mod
        return numeric;
    }
  }

  bool Drain() {
    while (!work_.empty()) {
      int i = work_.back();
      work_.pop_back();
      if (!Visit(i)) return false;
    }
    return true;
  }
  // Writes a table entry, remembering the old one while a root's path may yet be undone.
  void Set(std::vector<int32_t>& table, int at, int32_t value) {
    if (logging_) undo_.push_back({at, table[static_cast<size_t>(at)], &table == &in_});
    table[static_cast<size_t>(at)] = value;
  }

  Step Effect(uint32_t w, const uint8_t* operand, int32_t s);
  bool Visit(int i);
  bool Follow(int target, int32_t shape);
  int32_t Join(int32_t a, int32_t b);
  void Store(const int32_t* seeds, int32_t seedWords);

  struct Undo {
    int at;
    int32_t was;
    bool in;  // in_ (else base_)
  };

  VMBuffer& b_;
  std::vector<int32_t> in_, base_;
  std::vector<VMStackItem> items_;
  std::vector<int32_t> depth_;
  std::unordered_map<uint64_t, int32_t> intern_;
  std::vector<int> work_;
  std::vector<Undo> undo_;
  bool logging_ = false;
  bool overflow_ = false;
};

Step Checker::Effect(uint32_t w, const uint8_t* operand, int32_t s) {
  Step st;
  const int op = static_cast<int>((w >> 24) & 0x1F);
  const int t1 = static_cast<int>((w >> 16) & 0xF), t2 = static_cast<int>((w >> 20) & 0xF);
  const int mode = static_cast<int>((w >> 8) & 0xF);
  const int32_t imm = static_cast<int16_t>(w & 0xFFFF);
  auto popType = [&](int type) {
    int32_t kind = KindOfType(type);
    return kind < 0 || Pop(s, kind, st);
  };
  auto finish = [&](int32_t pushKind) {
    st.base = s;
    st.out = pushKind >= 0 ? Push(s, pushKind) : s;
    return st;
  };
  const int32_t in = s;

  if (w >= 0xFF000000u) {
    switch (imm) {
      case 0: st.base = in; st.out = in; return st;  // a trap no breakpoint covers does nothing
      case -1:
        if (!Pop(s, kItemNumber4, st)) return st;
        st.base = s;
        st.out = in;
        return st;
      case -2: case -4: {
        int32_t kind;
        if (!Pop(s, kItemNumber4, st, &kind) || !Pop(s, kItemValue, st)) return st;
        return finish(kItemValue);
      }
      case -3:
        if (!Pop(s, kItemNumber4, st) || !Pop(s, kItemValue, st) || !Pop(s, kItemValue, st)) return st;
        return finish(-1);
      case -5:
        if (!Pop(s, kItemNumber4, st)) return st;
        return finish(-1);
      case -6: return finish(kItemNumber4);
      case -7: case -8: case -9: return finish(-1);
      case -10:
        if (!Pop(s, kItemValue, st)) return st;
        st.base = s;
        st.out = Push(in, kItemNumber4);
        return st;
      default: st.result = Step::kStop; st.base = in; return st;
    }
  }

  switch (op) {
    case 0:  // Push
      switch (t1) {
        case 0: case 3: return finish(kItemNumber8);
        case 1: case 4: return finish(kItemNumber4);
        case 2: {
          if (operand == nullptr) return finish(kItemNumber4);
          int32_t v;
          std::memcpy(&v, operand, 4);
          return finish(KindOfConstant(v));
        }
        case 5:
          if (!PopVariableOperands(w, operand, true, s, st)) return st;
          return finish(kItemValue);
        case 6: case 7: return finish(kItemString);
        case 15: return finish(KindOfConstant(imm));
        default: return finish(-1);
      }
    case 1: case 2: case 3: return finish(kItemValue);
    case 4: return finish(KindOfConstant(imm));
    case 5: {  // Pop
      if (t1 == 15) {
        const int size = ParamSizeOnStack(t2);
        const int k = static_cast<int8_t>(w & 0xFF), h = static_cast<int8_t>((w >> 8) & 0xFF);
        if (size > 0 && 4 * k == size) {
          int32_t a, c;
          if (s < 0 || Item(s).below < 0) {
            st.result = Step::kStop;
            st.base = kUnknown;
            return st;
          }
          a = Item(s).kind;
          c = Item(Item(s).below).kind;
          if (ItemBytes(a) != size || ItemBytes(c) != size) {
            st.result = Step::kRefuse;
            return st;
          }
          s = Push(Push(Item(Item(s).below).below, a), c);
        }
        if (h > 0) {
          std::vector<int32_t> dropped;
          if (!PopBytes(s, 4 * h, st, &dropped)) return st;
          for (int32_t kind : dropped)
            if (kind == kItemString || kind == kItemValue) {
              st.result = Step::kRefuse;  // dropping would lose the reference
              return st;
            }
        }
        for (int i = h; i < 0; ++i) s = Push(s, kItemNumber4);
        st.base = kUnknown;
        st.out = s;
        return st;
      }
      if (t1 != 2 && t1 != 5) {
        st.result = Step::kStop;
        st.base = in;
        return st;
      }
      // The local-variable fast path of the release loop takes no scope targets: a word the two
      // handlers would read differently is refused.
      const bool fastPath = (w & 0x40FFFFFFu) == 0x4055FFF9u && operand != nullptr;
      if (t1 == 2) {
        if (t2 == 1 || t2 > 6) {
          st.result = Step::kStop;
          st.base = in;
          return st;
        }
        if (!popType(t2) || !PopVariableOperands(w, operand, false, s, st)) return st;
        return finish(-1);
      }
      int32_t beforeScope = s;
      if (!PopVariableOperands(w, operand, false, s, st)) return st;
      if (fastPath) {
        uint32_t ref;
        std::memcpy(&ref, operand, 4);
        int32_t plain = beforeScope;
        if ((ref & VMVAR_NO_INDEX) == 0 && plain >= 0) plain = Item(plain).below;
        if ((ref & VMVAR_SCOPE_FIXED) == 0 && plain >= 0) plain = Item(plain).below;
        if (plain != s) {
          st.result = Step::kRefuse;
          return st;
        }
      }
      if (t2 == 8) return finish(kItemValue);
      if (t2 == 9) return finish(-1);
      if (t2 == 1 || t2 > 6) {
        st.result = Step::kStop;
        st.base = s;
        return st;
      }
      if (!popType(t2)) return st;
      return finish(-1);
    }
    case 6: {  // Dup
      const int type = static_cast<int>((w >> 16) & 0xFF);
      if (type > 6) return finish(-1);
      const int size = type == 5 ? 16 : (type == 0 || type == 3 || type == 6) ? 8 : 4;
      const int bits = static_cast<int>(w & 0xFFFF);
      std::vector<int32_t> taken;
      if ((bits & 0x8000) == 0) {
        const int count = (bits & 0x7FFF) + 1;
        if (!PopBytes(s, count * size, st, &taken)) return st;
        for (int32_t kind : taken) {
          bool fits = type == 5 ? kind == kItemValue : type == 6 ? kind == kItemString
                                                                 : kind != kItemValue && kind != kItemString;
          if (!fits) {
            st.result = Step::kRefuse;
            return st;
          }
        }
        // The items stay and their copies follow.
        st.base = in;
        int32_t out = in;
        for (size_t i = taken.size(); i-- > 0;) out = Push(out, taken[i]);
        st.out = out;
        return st;
      }
      if (type != 2 && type != 5) {
        st.base = in;
        st.out = in;
        return st;  // reported, nothing moves
      }
      const int a = (bits & 0x7FF) * size, c = ((bits >> 11) & 0xF) * size;
      std::vector<int32_t> top, under;
      if (!PopBytes(s, a, st, &top) || !PopBytes(s, c, st, &under)) return st;
      if (a + c > 1024) {
        st.base = in;
        st.out = in;
        return st;
      }
      // The top items go beneath the ones under them.
      for (size_t i = top.size(); i-- > 0;) s = Push(s, top[i]);
      for (size_t i = under.size(); i-- > 0;) s = Push(s, under[i]);
      st.base = kUnknown;
      st.out = s;
      return st;
    }
    case 7: {  // Conv
      if ((mode & 3) != 0) {
        if (!popType(t1)) return st;
        return finish((mode & 1) != 0 ? kItemNumber4 : kItemValue);
      }
      if (t1 > 6 || t2 > 6) {
        st.result = Step::kStop;
        st.base = in;
        return st;
      }
      if (!popType(t1)) return st;
      return finish(KindOfType(t2));
    }
    case 8: case 9: case 10: case 11: case 12: case 13: case 14: case 15: case 16: case 19: case 20: {
      if (!popType(t1) || !popType(t2)) return st;
      const bool script = op == 12 ? (mode == 1 || mode == 2)
                          : (op == 13 || op == 8 || op == 9 || op == 11) ? mode == 1
                          : op == 10 ? false : mode != 0;
      if (script || t1 == 5 || t2 == 5) return finish(kItemValue);
      int32_t result = PlainResult(op, t2, t1);
      if (result < 0) {
        st.result = Step::kStop;
        st.base = s;
        return st;
      }
      return finish(result);
    }
    case 17: case 18: {  // Neg, Not
      if (mode == 1 || mode == 2) {
        if (!popType(t1)) return st;
        return finish(op == 18 && mode == 1 ? kItemNumber4 : kItemValue);
      }
      if (t1 > 6) return finish(-1);
      if (!popType(t1)) return st;
      return finish(t1 == 5 || t1 == 6 ? kItemValue : KindOfType(t1) == kItemNumber8 ? kItemNumber8 : kItemNumber4);
    }
    case 21:  // Set
      if (!popType(t1) || !popType(t2)) return st;
      return finish(kItemNumber4);
    case 22:
      st.base = in;
      st.out = in;
      st.falls = false;
      st.branches = true;
      st.branchOut = in;
      return st;
    case 23: case 24:
      if (!Pop(s, kItemNumber4, st)) return st;
      st.base = s;
      st.out = s;
      st.branches = true;
      st.branchOut = s;
      return st;
    case 25: {  // Call
      const int count = static_cast<int>(w & 0xFFFF);
      if (t1 == 5 && (!Pop(s, kItemValue, st) || !Pop(s, kItemValue, st))) return st;
      if (t1 != 2 && t1 != 5) {
        st.result = Step::kStop;
        st.base = in;
        return st;
      }
      for (int i = 0; i < count; ++i)
        if (!Pop(s, kItemValue, st)) return st;
      return finish(kItemValue);
    }
    case 26: {  // PushEnv
      st.branches = true;
      if ((w & 0x800000u) != 0) {
        if (!Pop(s, kItemValue, st)) return st;
        st.branches = false;
        return finish(kItemWith);
      }
      int32_t kind;
      if (!Pop(s, kItemNumber4, st, &kind)) return st;
      if (kind == kItemNumber4) {
        st.result = Step::kRefuse;  // a target of -9 takes a value too: it must be known
        return st;
      }
      if (kind == kItemMinus9 && !Pop(s, kItemValue, st)) return st;
      st.branchOut = s;
      return finish(kItemWith);
    }
    case 27: {  // PopEnv
      if (s < 0 || Item(s).kind != kItemWith) {
        st.result = Step::kStop;  // refused at run time: no with-block is open
        st.base = in;
        return st;
      }
      st.base = Item(s).below;
      st.out = Item(s).below;
      if (((w >> 16) & 0xFF) != 0xF0) {
        st.branches = true;
        st.branchOut = in;
      }
      return st;
    }
    case 28: {  // Ret
      const int type = static_cast<int>((w >> 16) & 0xFF);
      st.falls = false;
      if (type <= 6 && !popType(type)) return st;
      st.base = s;
      return st;
    }
    case 29:
      st.falls = false;
      st.base = in;
      return st;
    default:  // PopNull
      if (!popType(t1)) return st;
      return finish(-1);
  }
}

bool Checker::Visit(int i) {
  const int offs = b_.pOffsets[i];
  uint32_t w = Word(offs);
  if (w == VM_BREAKPOINT_WORD) {
    if (VMBreakpoint* bp = VM::GetBreakpoint(reinterpret_cast<unsigned int*>(b_.pCode + offs))) w = bp->savedWord;
  }
  const uint8_t* operand = offs + 8 <= b_.pOffsets[b_.count] ? b_.pCode + offs + 4 : nullptr;
  const bool hasOperand = (w & 0x40000000u) != 0 && operand != nullptr && b_.NextOffset(offs) >= offs + 8;
  Step st = Effect(w, hasOperand ? operand : nullptr, in_[static_cast<size_t>(i)]);
  if (st.result == Step::kRefuse || overflow_) return false;
  Set(base_, i, st.base);
  if (st.result == Step::kStop) return true;
  if (st.falls && !Follow(i + 1, st.out)) return false;
  if (st.branches) {
    int target = offs + 4 * (static_cast<int32_t>(w << 9) >> 9);
    int index = target >= b_.pOffsets[b_.count] ? b_.count : b_.pOffsetMap[target / 4];
    if (!Follow(index, st.branchOut)) return false;
  }
  return true;
}

// Two stacks that meet must agree, but for the constants they know.
int32_t Checker::Join(int32_t a, int32_t c) {
  if (a == c) return a;
  if (a < 0 || c < 0) return kUnreached;
  const VMStackItem x = Item(a), y = Item(c);
  if (x.kind != y.kind && !(IsNumber4(x.kind) && IsNumber4(y.kind))) return kUnreached;
  int32_t below = Join(x.below, y.below);
  if (below == kUnreached) return kUnreached;
  return Push(below, x.kind == y.kind ? x.kind : kItemNumber4);
}

bool Checker::Follow(int target, int32_t shape) {
  const int32_t have = in_[static_cast<size_t>(target)];
  if (have == kUnreached) {
    Set(in_, target, shape);
    if (target < b_.count) work_.push_back(target);
    return true;
  }
  int32_t joined = Join(have, shape);
  if (joined == kUnreached) return false;
  if (joined != have) {
    Set(in_, target, joined);
    if (target < b_.count) work_.push_back(target);
  }
  return true;
}

void Checker::Store(const int32_t* seeds, int32_t seedWords) {
  const size_t n = static_cast<size_t>(b_.count);
  auto alloc = [](size_t bytes) { return MemoryManager::Alloc(bytes, __FILE__, __LINE__, false); };
  auto* in = static_cast<int32_t*>(alloc(sizeof(int32_t) * (n + 1)));
  auto* base = static_cast<int32_t*>(alloc(sizeof(int32_t) * (n + 1)));
  auto* items = static_cast<VMStackItem*>(alloc(sizeof(VMStackItem) * (items_.size() + 1)));
  auto* kept = static_cast<int32_t*>(alloc(sizeof(int32_t) * (static_cast<size_t>(seedWords) + 1)));
  std::memcpy(in, in_.data(), sizeof(int32_t) * (n + 1));
  if (n > 0) std::memcpy(base, base_.data(), sizeof(int32_t) * n);
  base[n] = kUnknown;
  if (!items_.empty()) std::memcpy(items, items_.data(), sizeof(VMStackItem) * items_.size());
  if (seedWords > 0) std::memcpy(kept, seeds, sizeof(int32_t) * static_cast<size_t>(seedWords));
  // The tables are replaced in place: blocks sharing the decoded tables see the new ones.
  VMStackTables* t = b_.pShapes;
  if (t == nullptr) {
    t = new VMStackTables;
    b_.pShapes = t;
  } else {
    for (void* old : {static_cast<void*>(t->in), static_cast<void*>(t->base), static_cast<void*>(t->items),
                      static_cast<void*>(t->seeds)})
      if (old != nullptr) MemoryManager::Free(old);
  }
  t->in = in;
  t->base = base;
  t->items = items;
  t->seeds = kept;
  t->seedWords = seedWords;
  ++g_VMTablesVersion;
}

// ---- Releasing ---------------------------------------------------------------------------------

// Visits the items of shape from the bottom of the stack (just below header) up: f(item, kind,
// start) with each item's start address; a with-block's start is found from the open blocks. Stops
// where f answers false or a with-block is not found.
template <typename F>
void WalkUp(VMExec* exec, const VMBuffer* b, int32_t shape, unsigned char* header, F f) {
  int32_t chain[kMaxDepth + 1];
  int n = 0;
  for (int32_t s = shape; s >= 0 && n <= kMaxDepth; s = b->pShapes->items[s].below) chain[n++] = s;
  unsigned char* at = header;
  for (int i = n - 1; i >= 0; --i) {
    const int32_t kind = b->pShapes->items[chain[i]].kind;
    at = kind == kItemWith ? VM_WithBlockBelow(exec, at) : at - ItemBytes(kind);
    if (at == nullptr || !f(chain[i], kind, at)) return;
  }
}

// Releases the strings and values of the items of shape that lie below header, those that start
// at or above keep excepted (when keep is not null).
void ReleaseItems(VMExec* exec, const VMBuffer* b, int32_t shape, unsigned char* header,
                  const unsigned char* keep = nullptr) {
  WalkUp(exec, b, shape, header, [keep](int32_t, int32_t kind, unsigned char* at) {
    if (keep != nullptr && at >= keep) return true;
    if (kind == kItemWith) {
      VM_FreeWithArray(at);
    } else if (kind == kItemValue) {
      FREE_RValue(VM_Cell(at));
      RValue_SetUndefined(VM_Cell(at));
    } else if (kind == kItemString) {
      VM_ReleaseItem(at, 6);
    }
    return true;
  });
}

int64_t ShapeBytes(const VMBuffer* b, int32_t shape) {
  int64_t bytes = 0;
  for (int32_t s = shape; s >= 0; s = b->pShapes->items[s].below) {
    int size = ItemBytes(b->pShapes->items[s].kind);
    if (size < 0) return -1;
    bytes += size;
  }
  return bytes;
}

int IndexAt(const VMExec& e, int offs) {
  return offs >= e.bufferSize ? e.pBuffer->count : e.pOffsetMap[offs / 4];
}

uint32_t WordAt(const VMExec& e, int offs) { return VM_Read<uint32_t>(e.pCode + offs); }

}  // namespace

bool VM_CheckStack(VMBuffer& block) {
  Checker checker(block);
  return checker.Run(nullptr, 0);
}

bool VM_ProveEntry(VMBuffer& b, int offs) {
  if (!b.convertBuffer() || b.pHandlers == nullptr) return false;
  // Offsets compare unsigned: a negative one lies past any block.
  const unsigned size = b.size > 0 ? static_cast<unsigned>(b.size) & ~3u : 0;
  const unsigned at = static_cast<unsigned>(offs);
  if (at > size) return false;
  const int index = at == size ? b.count : b.pOffsetMap[at / 4];
  if (index < 0 || (b.pShapes != nullptr && b.pShapes->in[index] != VM_EMPTY_STACK)) return false;
  b.entryOffs = offs;
  b.entryIndex = index;
  b.entryVersion = g_VMTablesVersion;
  return true;
}

namespace {

// The items of shape (the stack of this script call of exec) that lie at or above pos: its bottom
// part whose end is exactly pos; kUnknown when pos falls inside an item or below them all.
int32_t ItemsAbove(VMExec* exec, const VMBuffer* b, int32_t shape, unsigned char* header, const unsigned char* pos) {
  if (pos == header) return kNone;
  int32_t found = kUnknown;
  WalkUp(exec, b, shape, header, [pos, &found](int32_t item, int32_t, unsigned char* at) {
    if (at == pos) found = item;
    return at > pos;
  });
  return found;
}

// Whether the stack the tables expect (expected) takes the real one: the same items, but where
// it only knows a 4-byte number.
bool Takes(const VMStackItem* items, int32_t expected, int32_t real) {
  for (; expected != real; expected = items[expected].below, real = items[real].below) {
    if (expected < 0 || real < 0) return false;
    const int32_t e = items[expected].kind, r = items[real].kind;
    if (e != r && !(e == kItemNumber4 && IsNumber4(r))) return false;
  }
  return true;
}

// The items of the try point, the kept stack, for the running instruction of exec.
int32_t KeptItems(VMExec* e, int32_t stackOffset) {
  const VMBuffer* b = e->pBuffer;
  if (e->curOffs < 0 || e->curOffs >= e->bufferSize || e->pBP == nullptr) return kUnknown;
  return ItemsAbove(e, b, b->pShapes->in[IndexAt(*e, e->curOffs)], reinterpret_cast<unsigned char*>(e->pBP),
                    e->pStack + stackOffset);
}

bool Resumes(const VMBuffer* b, int target, int32_t kept) {
  const int32_t s = b->pShapes->in[target];
  return s >= 0 && b->pShapes->items[s].kind == kItemValue && Takes(b->pShapes->items, b->pShapes->items[s].below, kept);
}

}  // namespace

bool VM_CatchTargetFits(VMExec* e, int32_t stackOffset, int32_t target) {
  VMBuffer* b = e->pBuffer;
  if (target < 0 || b == nullptr || b->pShapes == nullptr) return true;
  const int index = IndexAt(*e, target);
  int32_t kept = KeptItems(e, stackOffset);
  if (kept == kUnknown) return false;
  if (Resumes(b, index, kept)) return true;
  // Follow the target with this stack (the earlier targets kept): index, count, kinds from the
  // bottom, the thrown value last.
  const VMStackTables& t = *b->pShapes;
  std::vector<int32_t> seeds(t.seeds, t.seeds + t.seedWords);
  const size_t at = seeds.size();
  seeds.push_back(index);
  seeds.push_back(1);
  seeds.push_back(kItemValue);
  for (int32_t s = kept; s >= 0; s = t.items[s].below) {
    seeds.insert(seeds.begin() + static_cast<ptrdiff_t>(at) + 2, t.items[s].kind);
    ++seeds[at + 1];
  }
  Checker checker(*b);
  if (!checker.Run(seeds.data(), static_cast<int32_t>(seeds.size()))) return false;
  kept = KeptItems(e, stackOffset);
  return kept != kUnknown && Resumes(b, index, kept);
}

namespace {

// At the top of a frame whose code finished: the items left, with the result taken off and moved
// into result. The stack pointer must agree with the items; kUnknown when it does not (or when
// the code did not end at one of its ends).
int32_t FinishedItems(VMExec& e, const VMBuffer* b, unsigned char* sp, bool errored, RValue* result) {
  if (e.pBP->pBuffer != nullptr || e.curOffs < 0 || e.curOffs >= e.bufferSize) return kUnknown;
  const int index = IndexAt(e, e.curOffs);
  const uint32_t last = WordAt(e, e.curOffs);
  const int op = last < 0xFF000000u ? static_cast<int>((last >> 24) & 0x1F) : -1;
  auto* header = reinterpret_cast<unsigned char*>(e.pBP);
  int32_t shape;
  if (op == 28 || op == 29) {
    shape = op == 28 ? b->pShapes->base[index] : b->pShapes->in[index];
  } else {
    // Ran off the end: by the last instruction or a branch to the end (a failing instruction
    // elsewhere ended it early).
    const bool atEnd = b->pOffsets[index + 1] == e.bufferSize || op == 22 || op == 23 || op == 24;
    if (errored && !atEnd) return kUnknown;
    shape = b->pShapes->in[b->count];
  }
  int64_t bytes = shape >= kNone ? ShapeBytes(b, shape) : -1;
  if (bytes < 0) return kUnknown;
  // A Ret left its value (widened to a whole value) above the items; else a whole value on top
  // is the result.
  const bool resultOnTop = op == 28 ? header - sp == bytes + 16
                                    : shape >= 0 && b->pShapes->items[shape].kind == kItemValue && header - sp == bytes;
  if (resultOnTop) {
    if (result != nullptr) std::memcpy(result, sp, 16);
    else FREE_RValue(VM_Cell(sp));
    if (op != 28) shape = b->pShapes->items[shape].below;
    return shape;
  }
  return header - sp == bytes ? shape : kUnknown;
}

}  // namespace

void VM_ReleaseUnwoundItems(VMExec* e, unsigned char* keep) {
  const VMBuffer* b = e->pBuffer;
  if (b == nullptr || b->pShapes == nullptr || e->pBP == nullptr) return;
  int32_t shape = kUnknown;
  if (e->curOffs >= 0 && e->curOffs < e->bufferSize) {
    // An instruction of this code is running: the items beneath its operands (the operands are
    // the instruction's own).
    shape = b->pShapes->base[IndexAt(*e, e->curOffs)];
  } else if (e->curOffs < 0 && e->offs >= 0 && e->offs <= e->bufferSize) {
    // Back from a script call that was left: the items beneath the call's result.
    const int32_t after = b->pShapes->in[IndexAt(*e, e->offs)];
    if (after >= 0) shape = b->pShapes->items[after].below;
  }
  ReleaseItems(e, b, shape, reinterpret_cast<unsigned char*>(e->pBP), keep);
}

void VM_ReleaseFrameStack(VMExec& e, unsigned char* sp, VMFrameEnd end, RValue* result, unsigned char* spIn) {
  const VMBuffer* b = e.pBuffer;
  if (b != nullptr && b->pShapes != nullptr && e.pBP != nullptr) {
    int32_t shape = kUnknown;
    if (end != VMFrameEnd::kException) shape = FinishedItems(e, b, sp, end == VMFrameEnd::kError, result);
    // Else the items beneath the failing instruction's operands are known, and the operands too
    // when a suppressed error left them untaken.
    if (shape == kUnknown && end != VMFrameEnd::kFinished && e.curOffs >= 0 && e.curOffs < e.bufferSize) {
      const int index = IndexAt(e, e.curOffs);
      shape = end == VMFrameEnd::kError && sp != nullptr && sp == spIn ? b->pShapes->in[index] : b->pShapes->base[index];
    }
    ReleaseItems(&e, b, shape, reinterpret_cast<unsigned char*>(e.pBP));
  }
  // The script calls still open: each caller's items lie beneath the call it made.
  while (e.pBP != nullptr && e.pBP->pBuffer != nullptr) {
    if (e.retCount < 1) e.retCount = 1;
    g_Interpreter.PerformReturn(nullptr, &e);
    const VMBuffer* caller = e.pBuffer;
    if (caller == nullptr || caller->pShapes == nullptr) continue;
    int32_t after = caller->pShapes->in[IndexAt(e, e.offs)];
    if (after >= 0) ReleaseItems(&e, caller, caller->pShapes->items[after].below, reinterpret_cast<unsigned char*>(e.pBP));
  }
}
