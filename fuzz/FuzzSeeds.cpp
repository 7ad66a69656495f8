// Writes the fuzzer's seed corpus: small valid data files that reach every chunk reader.
//   fuzz_seeds <folder>
#include <cstdio>
#include <filesystem>
#include <string>

#include "datafile/CodeTables.h"
#include "datafile/DataFileWriter.h"
#include "datafile/Backgrounds.h"
#include "datafile/EmbeddedImages.h"
#include "datafile/Fonts.h"
#include "datafile/Shaders.h"
#include "datafile/Header.h"
#include "datafile/Languages.h"
#include "datafile/Options.h"
#include "datafile/Paths.h"
#include "datafile/Rooms.h"
#include "datafile/Scripts.h"
#include "datafile/Sequences.h"
#include "datafile/Sprites.h"
#include "datafile/Tags.h"
#include "datafile/TextureGroupInfo.h"
#include "datafile/TexturePageEntries.h"
#include "datafile/Textures.h"
#include "datafile/Extensions.h"
#include "datafile/TimeLines.h"
#include "datafile/VectorSprites.h"

using namespace datafile;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seeds <folder>\n");
    return 2;
  }
  std::string dir = argv[1];
  std::error_code made;
  std::filesystem::create_directories(dir, made);
  if (made) {
    std::fprintf(stderr, "fuzz_seeds: cannot create %s: %s\n", dir.c_str(), made.message().c_str());
    return 1;
  }
  int written = 0;
  auto save = [&](const char* name, Writer& w) { written += WriteFile(dir + "/" + name, w.Finish()) ? 1 : 0; };

  for (int version : {14, 17}) {
    Writer w;
    Gen8Header h;
    h.version = static_cast<uint8_t>(version);
    h.roomOrder = {0};
    WriteHeader(w, h);
    OptnNew o;
    o.constants = {{"@@DrawColour", "0xFF0000"}, {"@@SleepMargin", "3"}, {"VersionMajor", "1"}};
    WriteOptions(w, o);
    WriteScripts(w, {ScriptEntry{"kql_Script_a", 0}, std::nullopt});
    WriteCodeIndexList(w, "GLOB", {1});
    WriteCodeIndexList(w, "KQEN", {0});
    std::vector<uint32_t> starts =
        WriteCode(w, {CodeRecord{"c", {0x01000000u, 8u, 0x110000ABu, 0x47000000u, 0u, 0u, 0u}}}, version);
    WriteVariables(w, {1, 2, 0}, {VariRecord{"x", -1, 0, 2, starts[0]}}, version);
    WriteFunctions(w, {FuncRecord{"kql_Script_a", 1, starts[0] + 16}}, {{"c", {"i"}}}, version);
    WriteLanguages(w, {"a", "b"}, {{"en", "GB", {"A", "B"}}, {"en", "", {"a"}}});
    save(version == 14 ? "seed_v14.ios" : "seed_v17.ios", w);
  }
  {
    Writer w;
    WriteHeader(w, Gen8Header{});
    OptnOld o;
    o.constants = {{"K", "V"}};
    WriteOptions(w, o);
    save("seed_oldoptions.ios", w);
  }
  {
    // A second room chunk with fewer rooms than the first: the rooms it drops must be freed.
    Writer w;
    Gen8Header h;
    h.roomOrder = {0};
    WriteHeader(w, h);
    RoomEntry a, b;
    a.name = "rmA";
    b.name = "rmB";
    WriteRooms(w, {a, b});
    WriteRooms(w, {a});
    save("seed_rooms_shrink.ios", w);
  }
  {
    // Fonts in both record layouts, with kerning pairs and an empty slot.
    for (uint8_t version : {uint8_t{17}, uint8_t{16}}) {
      Writer w;
      Gen8Header h;
      h.version = version;
      WriteHeader(w, h);
      FontEntry f;
      f.name = "fnt";
      f.faceName = "Face";
      f.glyphs = {{'A', 0, 0, 7, 13, 8, 0, {}}, {'V', 8, 0, 7, 13, 8, 0, {{'A', -2}, {'T', -1}}}};
      WriteFonts(w, {std::nullopt, f}, version);
      save(version > 16 ? "seed_font.ios" : "seed_font_old.ios", w);
    }
  }
  {
    // Shaders: a full record, an empty slot, and a record without texts or attributes.
    Writer w;
    WriteHeader(w, Gen8Header{});
    ShaderEntry full, bare;
    full.name = "shdA";
    full.sources[1] = {"void main() {}", "void main() {}"};
    full.attributes = {"in_Position", "in_Colour"};
    bare.name = "shdB";
    WriteShaders(w, {full, std::nullopt, bare});
    save("seed_shaders.ios", w);
  }
  {
    // Paths: a smooth closed one, an empty slot, and a straight open one with a single point.
    Writer w;
    WriteHeader(w, Gen8Header{});
    PathEntry smooth, single;
    smooth.name = "pthA";
    smooth.kind = 1;
    smooth.closed = true;
    smooth.points = {{0, 0, 100}, {64, 0, 50}, {64, 64, 100}};
    single.name = "pthB";
    single.points = {{8, 8, 100}};
    WritePaths(w, {smooth, std::nullopt, single});
    save("seed_paths.ios", w);
  }
  {
    // Timelines: one with three moments (each an event record), an empty slot, one without moments.
    Writer w;
    WriteHeader(w, Gen8Header{});
    TimelineEntry moments, none;
    moments.name = "tlA";
    moments.moments = {{0, 0}, {10, 0}, {20, 0}};
    none.name = "tlB";
    WriteTimeLines(w, {moments, std::nullopt, none});
    save("seed_timelines.ios", w);
  }
  {
    // Tags: three texts, a sprite with all of them and an object with one.
    Writer w;
    WriteHeader(w, Gen8Header{});
    TagsChunk tags;
    tags.tags = {"Enemy", "boss", "flying"};
    tags.assets = {{1, 0, {"Enemy", "boss", "flying"}}, {0, 3, {"boss"}}};
    WriteTags(w, tags);
    save("seed_tags.ios", w);
  }
  {
    // Sequences and curves: a sequence of every track type with event keys, pairs and an owned
    // curve, a sprite with a sequence of its own, and a curve chunk of two curves.
    Writer w;
    WriteHeader(w, Gen8Header{});
    auto key = [](float frame, SeqChannel c) {
      SeqKeyframe k;
      k.frame = frame;
      k.channels = {c};
      return k;
    };
    SeqChannel plain;
    plain.value = 1;
    SeqChannel text;
    text.text = "t";
    SeqChannel curved;
    curved.curve = AnimCurve{"", {{"c", 1, 4, {{0, 0}, {1, 1}}}}};
    Sequence s;
    s.name = "seqA";
    for (const char* type : {"GraphicTrack", "InstanceTrack", "SequenceTrack", "SpriteFramesTrack", "BoolTrack",
                             "AudioTrack", "StringTrack", "TextTrack", "RealTrack", "ColourTrack", "GroupTrack",
                             "ClipMaskTrack"}) {
      SeqTrack t;
      t.type = type;
      const std::string kind = type;
      t.keyframes = {key(0, kind == "StringTrack" || kind == "TextTrack" ? text
                            : kind == "RealTrack" || kind == "ColourTrack" ? curved
                                                                           : plain)};
      s.tracks.push_back(t);
    }
    s.tracks[0].tags = {{0, 0}, {1, 0}};
    s.tracks[0].resources = {AnimCurve{"", {{"r", 2, 2, {{0, 0}, {1, 1}}}}}};
    SeqChannel message;
    message.messages = {std::string("m")};
    SeqChannel moment;
    moment.moment = "a";
    s.messageKeys = {key(1, message)};
    s.momentKeys = {key(2, moment)};
    s.events = {{0, "a"}, {3, "a"}};
    SpriteEntry sprite;
    sprite.name = "sprSeq";
    sprite.sequenceRecord = s;
    WriteSprites(w, {sprite});
    WriteSequences(w, {s, std::nullopt});
    WriteAnimCurves(w, {AnimCurve{"cA", {{"x", 0, 16, {{0, 0}, {1, 2}}}}}, AnimCurve{"cB", {}}});
    save("seed_sequences.ios", w);
  }
  {
    // Extensions: a package with one file of two functions (one with 20 argument types), an empty
    // package slot and a package with an empty file entry.
    Writer w;
    WriteHeader(w, Gen8Header{});
    ExtnFunction add{"add2", 0, 12, 2, "add2", {2, 2}, {}};
    ExtnFunction wide{"wide", 1, 12, 1, "wide", std::vector<int32_t>(20, 1), {}};
    ExtnFile lib{"lib.dll", "fin", "init", 1, {add, wide}};
    WriteExtensions(w, {{ExtnPackage{"ext", "Ext", "ExtClass", {lib}}, std::nullopt,
                   ExtnPackage{"ZuvaGames", "Own", "", {std::nullopt}}}});
    save("seed_extensions.ios", w);
  }
  {
    // Images: page entries, a "fioq" page and a PNG-signature page, sprites of every layout and
    // kind with packed masks, backgrounds with tile sets, texture groups and embedded images.
    Writer w;
    WriteHeader(w, Gen8Header{});
    std::vector<Label> e = WriteTexturePageEntries(w, {WholeFrame(0, 0, 0, 4, 4), WholeFrame(1, 0, 0, 4, 4), WholeFrame(5, 0, 0, 2, 2)});
    SpriteEntry bitmap, classic, vector, skeleton;
    bitmap.name = "sprA";
    bitmap.width = bitmap.height = 4;
    bitmap.frames = {e[0], e[1]};
    bitmap.masks = {PackMask(4, 4, std::vector<uint8_t>(16, 1)), PackMask(4, 4, std::vector<uint8_t>(16, 0))};
    bitmap.nineSlice = SpriteNineSlice{1, 1, 1, 1, true, {0, 1, 2, 3, 4}};
    classic.name = "sprB";
    classic.extended = false;
    classic.frameCountAt60 = true;
    classic.frames = {e[2]};
    classic.masks = {PackMask(1, 1, {1})};
    vector.name = "sprC";
    vector.kind = 1;
    vector.vector.pages = {e[0]};
    {
      // One frame placing a shape with a gradient on the page entry, masked by itself.
      VectorItem shape;
      shape.id = 1;
      shape.subShapes.resize(1);
      VectorFill gradient;
      gradient.kind = 2;
      gradient.pageIndex = 0;
      gradient.records = {{0, 0xFF0000FFu}, {255, 0xFFFF0000u}};
      shape.subShapes[0].fills = {gradient};
      VectorMesh mesh;
      mesh.fillStyle = 0;
      mesh.vertices = {0, 0, 80, 0, 80, 80};
      mesh.triangles = {0, 1, 2};
      mesh.fringeEdges = {0, 1};
      mesh.fringeVectors = {0, -1, 0, -1, 1, 1};
      shape.subShapes[0].meshes = {mesh};
      VectorData data;
      data.version = 8;
      data.items = {shape};
      data.bounds = {0, 80, 0, 80};
      VectorObject mask, content;
      mask.clipDepth = 3;
      content.depth = 2;
      data.frames = {{{mask, content}, data.bounds}};
      data.maskWidth = data.maskHeight = 4;
      data.masks = {RunLengthMask(std::vector<uint8_t>(16, 1))};
      vector.vector.data = WriteVectorData(data);
    }
    skeleton.name = "sprD";
    skeleton.kind = 2;
    skeleton.skeleton.json =
        "{\"bones\": [{\"name\": \"root\"}], \"slots\": [{\"name\": \"s\", \"bone\": \"root\", "
        "\"attachment\": \"r\"}], \"skins\": [{\"name\": \"default\", \"attachments\": {\"s\": {\"r\": "
        "{\"width\": 4, \"height\": 4}}}}], \"animations\": {\"a\": {\"bones\": {\"root\": {\"rotate\": "
        "[{\"time\": 0, \"value\": 0}, {\"time\": 1, \"value\": 90}]}}}}}";
    skeleton.skeleton.atlas = "p.png\nsize: 4,4\nr\n  xy: 0, 0\n  size: 4, 4\n";
    // Two texture records: the 4 x 4 page image and a truncated one.
    for (int i = 0; i < 2; ++i) {
      const Bytes record = SkeletonTextureRecord(4, 4, {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'});
      skeleton.skeleton.textures.insert(skeleton.skeleton.textures.end(), record.begin(), record.end());
      ++skeleton.skeleton.textureCount;
    }
    SpriteEntry single = skeleton;
    single.name = "sprE";
    single.skeleton.layoutVersion = 1;
    single.skeleton.textures = {0x89, 'P', 'N', 'G'};
    single.skeleton.textureCount = 0;
    single.skeleton.pageWidth = single.skeleton.pageHeight = 4;
    WriteSprites(w, {bitmap, std::nullopt, classic, vector, skeleton, single});
    BackgroundEntry tiles, old;
    tiles.name = "bgA";
    tiles.pageEntry = e[1];
    tiles.tileWidth = tiles.tileHeight = 2;
    tiles.framesPerTile = 2;
    tiles.tileCount = 2;
    tiles.tileIds = {0, 1, 2, 3};
    old.name = "bgB";
    old.version = 1;
    WriteBackgrounds(w, {tiles, std::nullopt, old});
    WriteTextureGroupInfo(w, {{"grp", {0, 1}, {0}, {4}, {}, {}}});
    WriteEmbeddedImages(w, {{"pt_shape_disk", e[0]}});
    const Bytes fioq = {'f', 'i', 'o', 'q', 4, 0, 4, 0, 0, 0, 0, 0, 0xFE, 9, 9, 9, 0x4F};
    WriteTextures(w, {{1, 0, fioq}, {0, 2, Bytes{0x89, 'P', 'N', 'G', 13, 10, 26, 10}}});
    save("seed_images.ios", w);
  }
  std::printf("%d seeds written to %s\n", written, dir.c_str());
  return written == 12 ? 0 : 1;
}
