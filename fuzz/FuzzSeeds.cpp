// Writes the fuzzer's seed corpus: small valid data files that reach every chunk reader.
//   fuzz_seeds <folder>
// With --network, the seeds of the two streamed networking targets instead (fuzz/regressions-net
// and fuzz/regressions-websocket hold them, replayed in CI):
//   fuzz_seeds --network <framing folder> <websocket folder>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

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
#include "support/NetPeers.h"

using namespace datafile;
using net_test::Text;
using net_test::Words;

namespace {

// ---- Networking seeds ----
// Each is an input of the streamed targets (fuzz/NetEventDrain.h): a choice, a repeat code, the
// tail's length, piece sizes, then the body.

void Append(Bytes* to, const Bytes& bytes) { to->insert(to->end(), bytes.begin(), bytes.end()); }

// A packet of the runner's framing: the 12-byte header, then the payload.
Bytes Packet(const Bytes& payload) {
  Bytes out = Words({0xDEADC0DEu, 12u, static_cast<uint32_t>(payload.size())});
  Append(&out, payload);
  return out;
}

// count packets of one byte each, numbered.
Bytes Packets(int count) {
  Bytes out;
  for (int i = 0; i < count; ++i) Append(&out, Packet({static_cast<uint8_t>(i)}));
  return out;
}

// One WebSocket frame (a client's frames are masked, with a fixed key).
Bytes Frame(uint8_t first, const Bytes& payload, bool mask) {
  Bytes out{first};
  const uint8_t bit = mask ? 0x80 : 0;
  const size_t n = payload.size();
  if (n < 126) {
    out.push_back(static_cast<uint8_t>(bit | n));
  } else if (n < 65536) {
    out.insert(out.end(), {static_cast<uint8_t>(bit | 126), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)});
  } else {
    out.push_back(static_cast<uint8_t>(bit | 127));
    for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(n >> shift));
  }
  const uint8_t key[4] = {0x11, 0x22, 0x33, 0x44};
  if (mask) out.insert(out.end(), key, key + 4);
  for (size_t i = 0; i < n; ++i) out.push_back(mask ? payload[i] ^ key[i % 4] : payload[i]);
  return out;
}

// An input: head sent once, then tail sent as often as repeat says (see NetEventDrain.h).
Bytes Input(uint8_t choice, uint8_t repeat, const Bytes& head, const Bytes& tail, const Bytes& pieces) {
  Bytes out{choice, repeat, static_cast<uint8_t>(tail.size()), static_cast<uint8_t>(pieces.size())};
  Append(&out, pieces);
  Append(&out, head);
  Append(&out, tail);
  return out;
}

// The repeat code of 5,648 tails: several times the packets one step takes, and for tails of 12
// bytes or more, more than one 64 KB slice of a read.
constexpr uint8_t kFlood = 110;
// Piece codes: c + 1 bytes below 128, (c - 127) * 512 above.
constexpr uint8_t kPiece64K = 255;

bool WriteNetworkSeeds(const std::string& net, const std::string& ws) {
  for (const std::string& dir : {net, ws}) {
    std::error_code made;
    std::filesystem::create_directories(dir, made);
    if (made) return false;
  }
  const Bytes greeting = {'K', 'Q', ':', 'A', 't', 'e', 'l', 'o', 'r', '-', 'C', 'o', 'n', 'n', 'e', 'c', 't', 0};
  const Bytes answer = Words({0xCAFEBABEu, 0xDEADB00Bu, 16u, 0u});
  const Bytes accept = Words({0xDEAFBEADu, 0xF00DBEEBu, 12u});
  const Bytes tiny = Packet({7});
  Bytes big(70000);  // more than one slice
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 7);
  Bytes debugPacket = Words({0xBE11C0DEu, 44u, 44u, 1u});
  debugPacket.resize(44);
  int failed = 0;
  const auto save = [&failed](const std::string& dir, const char* name, const Bytes& input) {
    failed += WriteFile(dir + "/" + name, input) ? 0 : 1;
  };

  // The framing target. Client sockets: a flood, a flood behind the connect handshake, a packet in
  // pieces, a claim past the limit.
  save(net, "client-tiny-packet-flood.bin", Input(0, kFlood, {}, tiny, {}));
  Bytes head = greeting;
  Append(&head, accept);
  save(net, "client-handshake-then-flood.bin", Input(1, kFlood, head, tiny, {}));
  save(net, "packet-in-pieces.bin", Input(0, 0, Packet(Bytes(300, 9)), {}, {6, 28, 63}));
  Bytes claim = Words({0xDEADC0DEu, 12u, 0x7FFFFFF0u});
  claim.resize(300, 1);
  save(net, "claim-2gb-keeps-sending.bin", Input(0, 0, claim, {}, {11, 63}));
  // Server connections: the handshake answer on its own, then a flood whose packets straddle the
  // 64 KB slices; a large packet arriving over several reads between floods; debugger headers;
  // bytes that are no packet behind packets.
  save(net, "server-answer-then-flood.bin", Input(2, kFlood, answer, Packet({1, 2, 3}), {15, kPiece64K}));
  head = Packets(3000);
  Append(&head, Packet(big));
  save(net, "raw-server-large-packet-among-floods.bin", Input(3, kFlood, head, tiny, {kPiece64K, 200}));
  save(net, "raw-server-debug-headers.bin", Input(3, 80, {}, debugPacket, {}));
  head = Packets(2000);
  Append(&head, Text("no packet at all"));
  save(net, "raw-server-unframed-after-packets.bin", Input(3, 0, head, {}, {}));

  // The WebSocket target. Server connections: the upgrade request on its own (it is taken whole),
  // then the handshake answer and a flood of small messages; a large message (whole, in fragments,
  // or finishing a packet the message before began) followed by small ones, so that a step stops
  // inside it with frames read behind it; pings among the messages left waiting.
  const Bytes request = Text(
      "GET / HTTP/1.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: "
      "dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n");
  const uint8_t requestPiece = static_cast<uint8_t>(request.size() - 1);
  const Bytes small = Frame(0x82, tiny, true);
  head = request;
  Append(&head, Frame(0x82, answer, true));
  save(ws, "server-answer-then-message-flood.bin", Input(0, kFlood, head, small, {requestPiece, kPiece64K}));
  const Bytes many = Packets(3000);
  head = request;
  Append(&head, Frame(0x82, many, true));
  save(ws, "raw-server-large-message-then-flood.bin", Input(1, 40, head, small, {requestPiece, kPiece64K}));
  head = request;
  const size_t quarter = many.size() / 4;
  for (size_t at = 0; at < many.size(); at += quarter) {
    const size_t to = std::min(many.size(), at + quarter);
    const uint8_t first = static_cast<uint8_t>((at == 0 ? 0x02 : 0x00) | (to == many.size() ? 0x80 : 0));
    Append(&head, Frame(first, Bytes(many.begin() + static_cast<long>(at), many.begin() + static_cast<long>(to)), true));
  }
  save(ws, "raw-server-fragmented-message-then-flood.bin", Input(1, 40, head, small, {requestPiece, kPiece64K}));
  head = request;
  Bytes straddle = Packet({1});
  Append(&straddle, Bytes(many.begin(), many.begin() + 6));
  Append(&head, Frame(0x82, straddle, true));
  Append(&head, Frame(0x82, Bytes(many.begin() + 6, many.end()), true));
  save(ws, "raw-server-straddling-message-then-flood.bin", Input(1, 40, head, small, {requestPiece, kPiece64K}));
  Bytes pingThenSmall = Frame(0x89, {}, true);
  Append(&pingThenSmall, small);
  save(ws, "raw-server-pings-among-messages.bin", Input(1, kFlood, request, pingThenSmall, {requestPiece, kPiece64K}));

  // Client WebSocket sockets: the upgrade answer, then a flood of small messages; a large message
  // (whole, in fragments, or finishing a packet the message before began) before small ones, so
  // that the client keeps it across steps or its rest waits behind the carry-over; the connect
  // handshake's messages first.
  const Bytes upgraded = Text("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n\r\n");
  const Bytes fromServer = Frame(0x82, tiny, false);
  save(ws, "client-message-flood.bin", Input(2, kFlood, upgraded, fromServer, {}));
  head = upgraded;
  Append(&head, Frame(0x82, many, false));
  save(ws, "client-large-message-then-flood.bin", Input(2, 40, head, fromServer, {}));
  head = upgraded;
  for (size_t at = 0; at < many.size(); at += quarter) {
    const size_t to = std::min(many.size(), at + quarter);
    const uint8_t first = static_cast<uint8_t>((at == 0 ? 0x02 : 0x00) | (to == many.size() ? 0x80 : 0));
    Append(&head, Frame(first, Bytes(many.begin() + static_cast<long>(at), many.begin() + static_cast<long>(to)), false));
  }
  save(ws, "client-fragmented-message-then-flood.bin", Input(2, 40, head, fromServer, {kPiece64K, 100}));
  head = upgraded;
  Append(&head, Frame(0x82, straddle, false));
  Append(&head, Frame(0x82, Bytes(many.begin() + 6, many.end()), false));
  save(ws, "client-straddling-message-then-flood.bin", Input(2, 40, head, fromServer, {}));
  head = upgraded;
  Append(&head, Frame(0x82, greeting, false));
  Append(&head, Frame(0x82, accept, false));
  save(ws, "client-handshake-then-flood.bin", Input(6, kFlood, head, fromServer, {}));
  std::printf("networking seeds written to %s and %s\n", net.c_str(), ws.c_str());
  return failed == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--network") == 0) return WriteNetworkSeeds(argv[2], argv[3]) ? 0 : 1;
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
