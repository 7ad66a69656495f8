// A test-side assembler for the interpreter's byte code: instruction words with their operands,
// variable reference words, calls, branches to labels, with-blocks and break words. Labels may be
// used before they are placed; Words() resolves them.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace bytecode {

enum Type : uint32_t { kDouble = 0, kFloat = 1, kInt = 2, kLong = 3, kBool = 4, kVar = 5, kString = 6, kNone = 15 };
enum Op : uint32_t {
  kPush = 0, kPushLocal = 1, kPushGlobal = 2, kPushBuiltin = 3, kPushImm = 4, kPop = 5, kDup = 6, kConv = 7,
  kMul = 8, kDiv = 9, kRem = 10, kMod = 11, kAdd = 12, kSub = 13, kAnd = 14, kOr = 15, kXor = 16, kNeg = 17,
  kNot = 18, kShl = 19, kShr = 20, kSet = 21, kBranch = 22, kBranchTrue = 23, kBranchFalse = 24, kCall = 25, kPushEnv = 26, kPopEnv = 27,
  kRet = 28, kExit = 29, kPopNull = 30
};

constexpr uint32_t kOperand = 0x40000000u;
// Reference-word bits.
constexpr uint32_t kPrepareArray = 0x10000000u, kScopeFixed = 0x20000000u, kInstanceBase = 0x40000000u,
                   kNoIndex = 0x80000000u;

inline uint32_t Word(uint32_t op, uint32_t t1, uint32_t t2, int imm) {
  return (op << 24) | (t2 << 20) | (t1 << 16) | (static_cast<uint32_t>(imm) & 0xFFFFu);
}

class Assembler {
 public:
  Assembler& Raw(uint32_t w) {
    words_.push_back(w);
    return *this;
  }
  int Here() const { return static_cast<int>(words_.size()) * 4; }

  Assembler& PushInt(int32_t v) { return Raw(Word(kPush, kInt, 0, 0) | kOperand).Raw(static_cast<uint32_t>(v)); }
  Assembler& PushFloat(float v) {
    uint32_t w;
    std::memcpy(&w, &v, 4);
    return Raw(Word(kPush, kFloat, 0, 0) | kOperand).Raw(w);
  }
  Assembler& PushBool(bool v) { return Raw(Word(kPush, kBool, 0, 0) | kOperand).Raw(v ? 1u : 0u); }
  Assembler& PushLong(int64_t v) {
    uint32_t w[2];
    std::memcpy(w, &v, 8);
    return Raw(Word(kPush, kLong, 0, 0) | kOperand).Raw(w[0]).Raw(w[1]);
  }
  Assembler& PushDouble(double v) {
    uint32_t w[2];
    std::memcpy(w, &v, 8);
    return Raw(Word(kPush, kDouble, 0, 0) | kOperand).Raw(w[0]).Raw(w[1]);
  }
  // A real pushed as a whole value (a double converted to a variable).
  Assembler& PushValue(double v) { return PushDouble(v).Raw(Word(kConv, kDouble, kVar, 0)); }
  Assembler& PushImm(int v) { return Raw(Word(kPushImm, kInt, 0, v)); }
  // A variable read: fixed scope, no index unless asked (the index then comes off the stack).
  Assembler& PushVar(int scope, int varId, uint32_t flags = kNoIndex) {
    return Raw(Word(kPush, kVar, 0, scope) | kOperand).Raw(kScopeFixed | flags | static_cast<uint32_t>(varId));
  }
  // A store of a source-type item, the value below the reference (destination kVar) or above it
  // (destination kInt).
  Assembler& PopVar(int scope, int varId, uint32_t src = kVar, uint32_t dest = kVar, uint32_t flags = kNoIndex) {
    return Raw(Word(kPop, dest, src, scope) | kOperand).Raw(kScopeFixed | flags | static_cast<uint32_t>(varId));
  }
  Assembler& PopNull(uint32_t type = kVar) { return Raw(Word(kPopNull, type, 0, 0)); }
  Assembler& Call(int id, int argc) { return Raw(Word(kCall, kInt, 0, argc) | kOperand).Raw(static_cast<uint32_t>(id)); }
  Assembler& Ret(uint32_t type = kVar) { return Raw(Word(kRet, type, 0, 0)); }
  Assembler& Exit() { return Raw(Word(kExit, kInt, 0, 0)); }
  Assembler& Break(int imm) { return Raw(0xFFFF0000u | (static_cast<uint32_t>(imm) & 0xFFFFu)); }
  // Branch-carrying words: the offset to the label is filled in by Words().
  Assembler& Jump(uint32_t op, const std::string& label) {
    fixups_.emplace_back(words_.size(), label);
    return Raw(op << 24);
  }
  Assembler& PopEnvBreak() { return Raw((kPopEnv << 24) | (0xF0u << 16)); }
  Assembler& Label(const std::string& name) {
    labels_[name] = Here();
    return *this;
  }

  std::vector<uint32_t> Words() const {
    std::vector<uint32_t> out = words_;
    for (const auto& [at, label] : fixups_) {
      int delta = (labels_.at(label) - static_cast<int>(at) * 4) / 4;
      out[at] |= static_cast<uint32_t>(delta) & 0x7FFFFFu;
    }
    return out;
  }

 private:
  std::vector<uint32_t> words_;
  std::map<std::string, int> labels_;
  std::vector<std::pair<size_t, std::string>> fixups_;
};

}  // namespace bytecode
