// The difference of two state dumps; see StateDiff.h.
#include "StateDiff.h"

#include <map>
#include <sstream>
#include <vector>

namespace replay {

namespace {

// The dump's items by key, and the keys in order.
void ReadDump(const std::string& dump, std::map<std::string, std::string>* values, std::vector<std::string>* order) {
  // Items come only from lines containing " = ". The key is everything before the first one, so
  // "room x = 3" gives key "room x" and value "3". A repeated key keeps its first value and its
  // first position.
  std::istringstream in(dump);
  for (std::string line; std::getline(in, line);) {
    const size_t eq = line.find(" = ");
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq);
    if (values->emplace(key, line.substr(eq + 3)).second) order->push_back(key);
  }
}

}  // namespace

// An empty result means both dumps hold the same keys with equal values. Lookups into va use keys
// read from oa, so they never add entries.
std::string DiffDumps(const std::string& a, const std::string& b) {
  std::map<std::string, std::string> va, vb;
  std::vector<std::string> oa, ob;
  ReadDump(a, &va, &oa);
  ReadDump(b, &vb, &ob);
  std::string out;
  for (const std::string& key : oa) {
    auto other = vb.find(key);
    if (other == vb.end()) out += key + ": " + va[key] + " | (none)\n";
    else if (other->second != va[key]) out += key + ": " + va[key] + " | " + other->second + "\n";
  }
  for (const std::string& key : ob)
    if (va.find(key) == va.end()) out += key + ": (none) | " + vb[key] + "\n";
  return out;
}

}  // namespace replay
