// Replay scripts and their raw input records; see ReplayScript.h.
#include "ReplayScript.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <functional>

namespace replay {

namespace {

// Offsets of the raw record's fields (little-endian words, single-byte flags).
constexpr int kLastKeyAt = 4104;
constexpr int kCurrentKeyAt = 4108;
// Each flag block is 256 bytes, one byte per key code: down flags start at 4112, released flags
// 256 bytes later at 4368, and pressed flags at 4624.
constexpr int kKeyDownAt = 4112;
constexpr int kKeyReleasedAt = 4368;
constexpr int kKeyPressedAt = 4624;
constexpr int kLongestStepCount = 216'000;  // an hour of play at 60 steps a second

struct NamedKey {
  const char* name;
  int code;
};
constexpr NamedKey kNamedKeys[] = {{"ENTER", 13},   {"ESCAPE", 27}, {"SPACE", 32},     {"LEFT", 37},
                                   {"UP", 38},      {"RIGHT", 39},  {"DOWN", 40},      {"SHIFT", 16},
                                   {"CONTROL", 17}, {"TAB", 9},     {"BACKSPACE", 8}};

// Upper-cases each byte through unsigned char, so bytes above 127 never reach toupper as negative
// values. Both directive matching and key matching go through it, which makes them
// case-insensitive.
std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Splits on runs of any isspace character, so tabs and a trailing carriage return from CRLF text
// separate words instead of joining one. Leading, trailing and repeated spaces yield no empty
// words.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    size_t start = i;
    while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

// Accepts the whole word only if it is decimal digits with an optional leading minus and lies
// within low..high. "12x" fails because from_chars stops before the x, and "+5" or an overflowing
// value fail through ec. On failure *out is left untouched.
bool Number(std::string_view word, int64_t low, int64_t high, int64_t* out) {
  int64_t v = 0;
  auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), v);
  if (ec != std::errc() || end != word.data() + word.size() || v < low || v > high) return false;
  *out = v;
  return true;
}

// Writes the 32-bit two's-complement form low byte first, so 13 becomes the bytes 13 0 0 0.
void PutWord(uint8_t* at, int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(u >> (8 * i));
}

// Fills one Script line by line. Line must be called for every line in order, and Finish once at
// the end, because checks on the whole file (a missing seed or length, holds past the length) can
// only run after the last line.
class Reader {
 public:
  Reader(Script* out, std::string* error) : out_(out), error_(error) {}

  // Returns false with the message set at the first fault. Text after '#' is dropped first, so a
  // blank or comment-only line is accepted with no effect.
  bool Line(int n, std::string_view text) {
    line_ = n;
    if (size_t hash = text.find('#'); hash != std::string_view::npos) text = text.substr(0, hash);
    const std::vector<std::string_view> w = Words(text);
    if (w.empty()) return true;
    const std::string what = Upper(w[0]);
    int64_t a = 0, b = 0;
    if (what == "SEED") {
      if (w.size() != 2 || !Number(w[1], 0, UINT32_MAX, &a)) return Fail("seed needs one number from 0 to 4294967295");
      // seedLine_ stays 0 until a seed is read; since n starts at 1, 0 can mark the unset case.
      if (seedLine_ != 0) return Fail("seed given twice");
      seedLine_ = n;
      out_->seed = static_cast<uint32_t>(a);
      return true;
    }
    if (what == "LENGTH") {
      if (w.size() != 2 || !Number(w[1], 1, kLongestStepCount, &a)) return Fail("length needs a step count from 1 to " + std::to_string(kLongestStepCount));
      if (lengthLine_ != 0) return Fail("length given twice");
      lengthLine_ = n;
      out_->length = static_cast<int>(a);
      return true;
    }
    size_t keysAt = 0;
    // For "step 40 press X", a and b are both 40 and the keys start at word 3. For "steps 300 to
    // 420 hold W D", a is 300, b is 420 and the keys start at word 5.
    if (what == "STEP") {
      if (w.size() < 4 || Upper(w[2]) != "PRESS") return Fail("expected \"step N press KEY...\"");
      // Numbers are read over the full int range, so a zero or negative step reaches the "steps
      // start at 1" check below.
      if (!Number(w[1], INT32_MIN, INT32_MAX, &a)) return Fail("bad step number \"" + std::string(w[1]) + "\"");
      b = a;
      keysAt = 3;
    } else if (what == "STEPS") {
      if (w.size() < 6 || Upper(w[2]) != "TO" || Upper(w[4]) != "HOLD") return Fail("expected \"steps A to B hold KEY...\"");
      if (!Number(w[1], INT32_MIN, INT32_MAX, &a)) return Fail("bad step number \"" + std::string(w[1]) + "\"");
      if (!Number(w[3], INT32_MIN, INT32_MAX, &b)) return Fail("bad step number \"" + std::string(w[3]) + "\"");
      keysAt = 5;
    } else {
      return Fail("unknown directive \"" + std::string(w[0]) + "\"");
    }
    if (a < 1) return Fail("steps start at 1");
    if (b < a) return Fail("range ends before it starts");
    // Each key yields its own KeyHold with the same range and line, so "hold W D" adds two holds.
    // A bad key partway through fails after the earlier keys of the line were already added.
    for (size_t i = keysAt; i < w.size(); ++i) {
      const int key = KeyCode(w[i]);
      if (key < 0) return Fail("unknown key \"" + std::string(w[i]) + "\"");
      out_->holds.push_back({static_cast<int>(a), static_cast<int>(b), key, n});
    }
    return true;
  }

  bool Finish() {
    if (seedLine_ == 0) return Fail("no seed line", 0);
    if (lengthLine_ == 0) return Fail("no length line", 0);
    for (const KeyHold& h : out_->holds)
      if (h.last > out_->length) return Fail("range ends after the length, step " + std::to_string(out_->length), h.line);
    return true;
  }

 private:
  bool Fail(const std::string& message) { return Fail(message, line_); }
  bool Fail(const std::string& message, int line) {
    *error_ = (line > 0 ? "line " + std::to_string(line) + ": " : std::string()) + message;
    return false;
  }

  Script* out_;
  std::string* error_;
  int line_ = 0;
  int seedLine_ = 0;
  int lengthLine_ = 0;
};

}  // namespace

// Single letters and digits map to their upper-case ASCII code, so "x" gives 88 and "7" gives 55.
// Longer names are looked up in kNamedKeys, and anything else gives -1.
int KeyCode(std::string_view name) {
  const std::string upper = Upper(name);
  if (upper.size() == 1 && ((upper[0] >= 'A' && upper[0] <= 'Z') || (upper[0] >= '0' && upper[0] <= '9')))
    return upper[0];
  for (const NamedKey& k : kNamedKeys)
    if (upper == k.name) return k.code;
  return -1;
}

// Resets *out first, so a failed parse leaves a partly filled script rather than the caller's old
// one. Lines split on '\n' and are numbered from 1; a final newline adds no empty line.
bool ParseScript(std::string_view text, Script* out, std::string* error) {
  *out = Script{};
  Reader reader(out, error);
  int n = 0;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!reader.Line(++n, line)) return false;
  }
  return reader.Finish();
}

void ForEachRecord(const Script& script, const std::function<void(const uint8_t* record)>& emit) {
  // Where each hold starts and ends (the step after its last), swept in step order with a count
  // of the holds covering each key.
  struct Edge {
    int step;
    int key;
    int change;
  };
  std::vector<Edge> edges;
  edges.reserve(script.holds.size() * 2);
  for (const KeyHold& h : script.holds) {
    // A hold from 300 to 420 adds +1 at step 300 and -1 at step 421. A -1 past the length is never
    // reached, so a key held to the end gets no released flag. Starts below 1 are raised to 1.
    edges.push_back({std::max(h.first, 1), h.key, 1});
    edges.push_back({h.last + 1, h.key, -1});
  }
  // The order among edges of the same step does not matter, since all edges up to the current step
  // are applied before any key is read.
  std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.step < b.step; });
  // covering counts the overlapping holds of each key, so a key stays down until its last hold
  // ends; before holds each key's down state from the previous step.
  int covering[256] = {};
  uint8_t before[256] = {};
  std::vector<uint8_t> r(kRecordBytes);
  size_t next = 0;
  int lastKey = 0;
  for (int step = 1; step <= script.length; ++step) {
    for (; next < edges.size() && edges[next].step <= step; ++next) covering[edges[next].key] += edges[next].change;
    // Cleared every step so that bytes outside the written fields stay zero.
    std::fill(r.begin(), r.end(), 0);
    for (int k = 0; k < 256; ++k) {
      const uint8_t now = covering[k] > 0 ? 1 : 0;
      r[kKeyDownAt + k] = now;
      r[kKeyPressedAt + k] = now != 0 && before[k] == 0 ? 1 : 0;
      r[kKeyReleasedAt + k] = now == 0 && before[k] != 0 ? 1 : 0;
      // The most recently pressed key: of the keys going down together, the highest code.
      if (r[kKeyPressedAt + k] != 0) lastKey = k;
      before[k] = now;
    }
    // keyboard_key: the last key pressed while it stays down, else 0.
    PutWord(&r[kLastKeyAt], lastKey);
    // With X (88) pressed in step 40 and up in step 41, step 40 writes 88 in both words, while
    // step 41 keeps 88 in the last-key word but writes 0 in the current one.
    PutWord(&r[kCurrentKeyAt], lastKey != 0 && before[lastKey] != 0 ? lastKey : 0);
    emit(r.data());
  }
}

// Each record is appended in turn. The reserve uses max with 0 so that a negative length cannot
// wrap into a huge size.
std::vector<uint8_t> ScriptRecords(const Script& script) {
  std::vector<uint8_t> records;
  records.reserve(static_cast<size_t>(std::max(script.length, 0)) * kRecordBytes);
  ForEachRecord(script, [&records](const uint8_t* r) { records.insert(records.end(), r, r + kRecordBytes); });
  return records;
}

}  // namespace replay
