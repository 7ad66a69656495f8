// The game's data-file program: writes "game.ios", the audio-group files and the parallax demo's
// "parallaxdemo.ios" from the recipe.
//   gamedata <output folder>
#include <cstdio>
#include <string>

#include "GameDataFile.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: gamedata <output folder>\n");
    return 2;
  }
  std::string folder = argv[1];
  game_assets::GameFiles files = game_assets::BuildGameFiles();
  bool ok = datafile::WriteFile(folder + "/game.ios", files.game);
  ok = datafile::WriteFile(folder + "/parallaxdemo.ios", files.parallaxDemo) && ok;
  for (const auto& [name, bytes] : files.groups) ok = datafile::WriteFile(folder + "/" + name, bytes) && ok;
  if (!ok) {
    std::fprintf(stderr, "gamedata: cannot write into %s\n", folder.c_str());
    return 1;
  }
  return 0;
}
