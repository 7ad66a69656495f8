// Data-file summary; see Dump.h.
#include "datafile/Dump.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>

namespace datafile {

namespace {

// Bounds-checked reads of the file: out of range reads give 0 and mark the view bad.
class View {
 public:
  // The view keeps a reference to the bytes, which must outlive it.
  explicit View(const Bytes& b) : b_(b) {}
  // A read that would cross the end returns 0 and clears ok_ instead of throwing.
  uint32_t U32(size_t at) const {
    if (at + 4 > b_.size()) return Bad();
    return ReadU32(b_, at);
  }
  int32_t I32(size_t at) const { return static_cast<int32_t>(U32(at)); }
  float F32(size_t at) const {
    uint32_t bits = U32(at);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
  }
  // Offset 0 means no text. Any other offset inside the file is read up to its NUL.
  std::string Text(uint32_t offset) const {
    if (offset == 0) return "(none)";
    if (offset >= b_.size()) {
      Bad();
      return "(bad)";
    }
    return ReadCString(b_, offset);
  }
  bool ok() const { return ok_; }

 private:
  // ok_ is mutable so that the const readers can record a failed read.
  uint32_t Bad() const {
    ok_ = false;
    return 0;
  }
  const Bytes& b_;
  mutable bool ok_ = true;
};

struct Out {
  std::string text;
  // Text past 511 characters is cut off by vsnprintf.
  void Line(const char* fmt, ...) __attribute__((format(printf, 2, 3))) {
    char line[512];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(line, sizeof line, fmt, args);
    va_end(args);
    text += line;
    text += '\n';
  }
};

// The records of a chunk that starts with a count and a list of record offsets; calls each(i,
// record offset) for every non-empty slot and returns the count.
uint32_t ForRecords(const View& v, size_t data, const std::function<void(uint32_t, uint32_t)>& each) {
  uint32_t n = v.U32(data);
  // The loop stops at the first failed read, so a count far larger than the file ends once the
  // offset list runs past the end.
  for (uint32_t i = 0; i < n && v.ok(); ++i) {
    uint32_t record = v.U32(data + 4 + 4 * i);
    // Zero slots are skipped but still counted in the returned n.
    if (record != 0) each(i, record);
  }
  return n;
}

void Objects(const View& v, size_t data, Out& out) {
  uint32_t n = ForRecords(v, data, [&](uint32_t i, uint32_t r) {
    int32_t sprite = v.I32(r + 4), parent = v.I32(r + 24);
    bool visible = v.I32(r + 8) != 0, solid = v.I32(r + 12) != 0, persistent = v.I32(r + 20) != 0;
    out.Line("  %u %s parent %d sprite %d%s%s%s", i, v.Text(v.U32(r)).c_str(), parent, sprite,
             visible ? "" : " hidden", solid ? " solid" : "", persistent ? " persistent" : "");
  });
  out.Line("  (%u objects)", n);
}

const char* LayerKind(int32_t type) {
  switch (type) {
    case 1: return "background";
    case 2: return "instances";
    case 3: return "assets";
    case 4: return "tiles";
    case 6: return "effect";
    default: return "other";
  }
}

void Rooms(const View& v, size_t data, Out& out) {
  uint32_t n = ForRecords(v, data, [&](uint32_t i, uint32_t r) {
    // The instances field is the offset of a list whose first word is its count. An offset of 0 is
    // shown as 0 instances.
    uint32_t instances = v.U32(r + 48);
    out.Line("  %u %s %dx%d speed %d, %u instances, creation code %d", i, v.Text(v.U32(r)).c_str(), v.I32(r + 8),
             v.I32(r + 12), v.I32(r + 16), instances ? v.U32(instances) : 0, v.I32(r + 32));
    uint32_t flags = v.U32(r + 36);
    // The layer list at +88 is read only when the upper 16 bits of the flags are at least 2.
    // Example: flags 0x00020000 give 2.
    uint32_t layers = (flags >> 16) >= 2 ? v.U32(r + 88) : 0;
    if (layers == 0) return;
    ForRecords(v, layers, [&](uint32_t, uint32_t l) {
      out.Line("    layer %s (%s, depth %d%s)", v.Text(v.U32(l)).c_str(), LayerKind(v.I32(l + 8)), v.I32(l + 12),
               v.I32(l + 32) ? "" : ", hidden");
    });
  });
  out.Line("  (%u rooms)", n);
}

void Sprites(const View& v, size_t data, Out& out) {
  uint32_t n = ForRecords(v, data, [&](uint32_t i, uint32_t r) {
    int32_t frames = v.I32(r + 56);
    // A negative count at +56 marks the extended layout.
    if (frames < 0) frames = v.I32(r + 84);  // extended layout: the frame list's count
    out.Line("  %u %s %dx%d, %d frames, origin %d,%d", i, v.Text(v.U32(r)).c_str(), v.I32(r + 4), v.I32(r + 8),
             frames, v.I32(r + 48), v.I32(r + 52));
  });
  out.Line("  (%u sprites)", n);
}

void Sounds(const View& v, size_t data, Out& out) {
  uint32_t n = ForRecords(v, data, [&](uint32_t i, uint32_t r) {
    out.Line("  %u %s kind %d, group %d, audio %d", i, v.Text(v.U32(r)).c_str(), v.I32(r + 4), v.I32(r + 28),
             v.I32(r + 32));
  });
  out.Line("  (%u sounds)", n);
}

void Fonts(const View& v, size_t data, Out& out) {
  uint32_t n = ForRecords(v, data, [&](uint32_t i, uint32_t r) {
    // A negative size is shown as its absolute value.
    float size = v.F32(r + 8);
    out.Line("  %u %s \"%s\" %.1f, %d glyphs", i, v.Text(v.U32(r)).c_str(), v.Text(v.U32(r + 4)).c_str(),
             static_cast<double>(size < 0 ? -size : size), v.I32(r + 48));
  });
  out.Line("  (%u fonts)", n);
}

// Chunks whose records start with their name: one line per record.
void Named(const View& v, size_t data, Out& out, const char* what) {
  uint32_t n = ForRecords(v, data, [&](uint32_t i, uint32_t r) { out.Line("  %u %s", i, v.Text(v.U32(r)).c_str()); });
  out.Line("  (%u %s)", n, what);
}

void Header(const View& v, size_t data, Out& out) {
  // The room-order count is at +128, and the room indices follow it from +132.
  uint32_t rooms = v.U32(data + 128);
  std::string order;
  for (uint32_t i = 0; i < rooms && v.ok(); ++i) order += " " + std::to_string(v.I32(data + 132 + 4 * i));
  // The version comes from bits 8 to 15 of the first word. Example: 0x00001001 gives 16.
  out.Line("  \"%s\" version %u, window %dx%d, runtime generation %d, room order%s",
           v.Text(v.U32(data + 40)).c_str(), v.U32(data) >> 8 & 0xFF, v.I32(data + 60), v.I32(data + 64),
           v.I32(data + 44), order.c_str());
}

}  // namespace

std::string Dump(const Bytes& file) {
  Out out;
  View v(file);
  // Fewer than 8 bytes cannot hold the magic and the length word.
  if (file.size() < 8 || std::memcmp(file.data(), "FORM", 4) != 0) {
    out.Line("not a data file (no FORM container)");
    return out.text;
  }
  out.Line("FORM %zu bytes", file.size());
  const std::map<std::string, std::function<void(size_t)>> readers = {
      {"GEN8", [&](size_t d) { Header(v, d, out); }},
      {"OBJT", [&](size_t d) { Objects(v, d, out); }},
      {"ROOM", [&](size_t d) { Rooms(v, d, out); }},
      {"SPRT", [&](size_t d) { Sprites(v, d, out); }},
      {"SOND", [&](size_t d) { Sounds(v, d, out); }},
      {"FONT", [&](size_t d) { Fonts(v, d, out); }},
      {"SHDR", [&](size_t d) { Named(v, d, out, "shaders"); }},
      {"SCPT", [&](size_t d) { Named(v, d, out, "scripts"); }},
      {"AGRP", [&](size_t d) { Named(v, d, out, "audio groups"); }},
      {"BGND", [&](size_t d) { Named(v, d, out, "backgrounds"); }},
      {"PATH", [&](size_t d) { Named(v, d, out, "paths"); }},
  };
  for (size_t at = 8; at + 8 <= file.size();) {
    std::string id(reinterpret_cast<const char*>(&file[at]), 4);
    uint32_t length = ReadU32(file, at + 4);
    // Comparing against the bytes left, rather than computing at + 8 + length, avoids overflow
    // when the length is huge.
    if (length > file.size() - at - 8) {
      out.Line("%s runs past the end of the file", id.c_str());
      break;
    }
    // Most chunks start with their record count; the texture-group and embedded-image chunks
    // start with a version word first.
    bool versioned = id == "TGIN" || id == "EMBI";
    // The count is read only when the chunk is long enough to hold it. For TGIN and EMBI it sits
    // after the version word, at offset +12 from the chunk header.
    uint32_t count = length >= (versioned ? 8u : 4u) ? ReadU32(file, at + (versioned ? 12 : 8)) : 0;
    out.Line("%s %u bytes%s", id.c_str(), length,
             id == "GEN8" || id == "OPTN" ? "" : (", " + std::to_string(count) + " entries").c_str());
    auto reader = readers.find(id);
    // A reader runs only when the chunk has at least a count word.
    if (reader != readers.end() && length >= 4) reader->second(at + 8);
    // The first record reference found outside the file ends the dump.
    if (!v.ok()) {
      out.Line("  a record of %s points outside the file", id.c_str());
      break;
    }
    at += 8 + length;
  }
  return out.text;
}

}  // namespace datafile
