// The layer check (scripts/check-layers) run on small planted trees: each wrong include is reported
// with its file and line and fails the check, allowed includes pass, and the allow list excuses
// exactly the includes it names. The check of the real tree is the ctest test layers.check.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/Process.h"

namespace {

void WriteFile(const TempDir& root, const std::string& rel, const std::string& text) {
  std::filesystem::path path = std::filesystem::path(root.Path()) / rel;
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

// Runs the check script from the source tree with --root pointed at the temporary tree, and hands
// back its exit status and output for the assertions.
ProcessResult RunCheck(const TempDir& root) {
  // Without site packages (-S): the check uses none, and they cost most of the start-up.
  return RunProcess(QZ_PYTHON, {"-S", std::string(QZ_SOURCE_DIR) + "/scripts/check-layers", "--root", root.Path()});
}

// Files whose includes all follow the order.
void WriteGoodTree(const TempDir& root) {
  WriteFile(root, "runner/core/Value.cpp", "// value\n#include \"core/RValue.h\"\n#include <cstdio>\n");
  WriteFile(root, "runner/run/Step.cpp", "#include \"core/RValue.h\"\n#include \"room/Room.h\"\n");
  // room and run are one library, the world: each includes the other.
  WriteFile(root, "runner/room/Room.cpp", "#include \"run/Instance.h\"\n");
  // A layer may include lower ones: audio takes headers from render and core here, and the tree
  // still has to pass.
  WriteFile(root, "runner/audio/Mixer.cpp", "#include \"render/Texture.h\"\n#include \"core/OverlayPages.h\"\n");
  // Only render may name OpenGL headers and its own render/GL.h; the same includes elsewhere are
  // reported below.
  WriteFile(root, "runner/render/Device.cpp", "#include <GL/gl.h>\n#include \"render/GL.h\"\n");
  WriteFile(root, "runner/platform/linux/Window.cpp", "#include <SDL.h>\n#include \"run/Step.h\"\n");
  // Game code keeps to core/QZKQL.h plus its own local headers, such as Helpers.h beside it.
  WriteFile(root, "game/Script.cpp", "#include \"core/QZKQL.h\"\n#include \"Helpers.h\"\n");
  WriteFile(root, "game/Helpers.h", "#include \"core/QZKQL.h\"\n");
}

// A passing tree must print nothing at all, not just exit with 0.
TEST(LayerCheck, TreeThatFollowsTheOrderPasses) {
  TempDir root;
  WriteGoodTree(root);
  ProcessResult result = RunCheck(root);
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(result.output, "");
}

TEST(LayerCheck, EachWrongIncludeIsNamedByFileAndLine) {
  struct Case {
    const char* file;
    const char* text;
    const char* expected;  // in the report
  };
  const std::vector<Case> cases = {
      {"runner/core/Planted.cpp", "// planted\n\n#include \"run/Instance.h\"\n",
       "runner/core/Planted.cpp:3: includes run/Instance.h: layer run is above core"},
      {"runner/room/Planted.h", "#pragma once\n#include \"vm/Interpreter.h\"\n",
       "runner/room/Planted.h:2: includes vm/Interpreter.h: layer vm is above room"},
      {"runner/audio/Planted.cpp", "#include \"draw/GraphicsPerf.h\"\n",
       "runner/audio/Planted.cpp:1: includes draw/GraphicsPerf.h: layer draw stands beside audio"},
      {"runner/motion/Planted.cpp", "#include \"sprite/Sprite.h\"\n",
       "runner/motion/Planted.cpp:1: includes sprite/Sprite.h: layer sprite is above motion"},
      {"runner/draw/Planted.cpp", "#include <SDL.h>\n", "runner/draw/Planted.cpp:1: includes SDL"},
      {"runner/platform/Planted.cpp", "#include <SDL2/SDL_video.h>\n",
       "runner/platform/Planted.cpp:1: includes SDL"},
      {"runner/draw/PlantedGL.cpp", "#include <GL/glext.h>\n",
       "runner/draw/PlantedGL.cpp:1: includes OpenGL"},
      {"runner/run/PlantedGL.cpp", "\n#include \"render/GL.h\"\n",
       "runner/run/PlantedGL.cpp:2: includes render/GL.h, private to runner/render"},
      {"game/Planted.cpp", "#include \"core/QZKQL.h\"\n#include \"run/Instance.h\"\n",
       "game/Planted.cpp:2: includes run/Instance.h: game code sees only core/QZKQL.h"},
      {"tests/games/Planted.cpp", "#include \"core/RValue.h\"\n",
       "tests/games/Planted.cpp:1: includes core/RValue.h: game code sees only"},
  };
  for (const Case& c : cases) {
    // A fresh good tree for each case leaves exactly one wrong include, so the count line below
    // must say 1.
    TempDir root;
    WriteGoodTree(root);
    WriteFile(root, c.file, c.text);
    ProcessResult result = RunCheck(root);
    EXPECT_EQ(result.status, 1) << c.file << "\n" << result.output;
    EXPECT_NE(result.output.find(c.expected), std::string::npos) << c.file << "\n" << result.output;
    EXPECT_NE(result.output.find("1 include(s) break the layer order"), std::string::npos) << result.output;
  }
}

TEST(LayerCheck, AllowListExcusesOnlyWhatItNamesAndReportsStaleEntries) {
  TempDir root;
  WriteGoodTree(root);
  // Error.cpp carries two wrong includes, and only the first is named in the allow list.
  WriteFile(root, "runner/core/Error.cpp", "#include \"run/Instance.h\"\n#include \"vm/Interpreter.h\"\n");
  WriteFile(root, "scripts/layers.allow",
            "# pending\nrunner/core/Error.cpp run/Instance.h\nrunner/core/Gone.cpp run/Object.h\n");
  ProcessResult result = RunCheck(root);
  EXPECT_EQ(result.status, 1) << result.output;
  // No report line names run/Instance.h, so the listed include is excused.
  EXPECT_EQ(result.output.find("run/Instance.h:"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("runner/core/Error.cpp:2: includes vm/Interpreter.h"), std::string::npos)
      << result.output;
  EXPECT_NE(result.output.find("scripts/layers.allow:3: runner/core/Gone.cpp no longer includes run/Object.h"),
            std::string::npos)
      << result.output;

  // With only the excused include left, the check passes even though the stale Gone.cpp entry is
  // still in the list. A stale entry is reported but does not fail the check on its own.
  WriteFile(root, "runner/core/Error.cpp", "#include \"run/Instance.h\"\n");
  result = RunCheck(root);
  EXPECT_EQ(result.status, 0) << result.output;
}

}  // namespace
