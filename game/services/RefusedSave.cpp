// The copy kept of a save file that could not be used whole, before a save replaces it. The copies'
// numbers follow their age: a new copy takes the number after the highest kept, and once the last
// number is taken, the oldest copy (number 1) goes and the others move down one, so a copy can
// always be made and the saves never stop for want of a name. A file already kept byte for byte is
// not copied again, so a game started again and again on the same file keeps one copy of it.
#include <string>

#include "SaveFile.h"

namespace {

constexpr int kMaxCopies = 999;

std::string Digest(const kql::Self& s, const std::string& name) {
  const kql::Value digest = s.call(fn::sha1_file, name.c_str());
  return kql::TextOf(digest);
}

bool Exists(const kql::Self& s, const std::string& name) {
  return kql::Truth(s.call(fn::file_exists, name.c_str()));
}

}  // namespace

std::string savefile::KeepRefused(const kql::Self& s, const kql::Value& name) {
  const std::string base = std::string(kql::TextOf(name)) + ".refused-";
  const std::string digest = Digest(s, kql::TextOf(name));
  int highest = 0;
  for (int n = 1; n <= kMaxCopies; ++n) {
    const std::string kept = base + std::to_string(n);
    if (!Exists(s, kept)) continue;
    highest = n;
    if (!digest.empty() && Digest(s, kept) == digest) return kept;
  }
  if (highest == kMaxCopies) {
    // A rename replaces its target: number 1 goes with the first.
    for (int n = 2; n <= kMaxCopies; ++n) {
      const std::string from = base + std::to_string(n);
      if (Exists(s, from)) s.call(fn::file_rename, from.c_str(), (base + std::to_string(n - 1)).c_str());
    }
    highest = kMaxCopies - 1;
  }
  const std::string kept = base + std::to_string(highest + 1);
  return kql::Eq(kql::Num(s.call(fn::file_copy, name, kept.c_str())), 0) ? kept : std::string();
}
