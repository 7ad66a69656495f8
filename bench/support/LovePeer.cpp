// LÖVE 11.4 drawing moving sprites, the peer of the drawing benchmarks; see LovePeer.h.
#include "support/LovePeer.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

// The peer's game: n moving sprites of 26 x 37 in an 800 x 600 window, gravity 0.75, bouncing off
// the edges.
const char* const kLoveMain = R"(local ffi = require("ffi")
ffi.cdef("void glFinish(void);")
local okGL, gl = pcall(ffi.load, "libGL.so.1")

function love.run()
  local n = tonumber(os.getenv("QZ_BENCH_N") or "1000")
  local W, H, SW, SH = 800, 600, 26, 37
  local data = love.image.newImageData(SW, SH)
  data:mapPixel(function() return 1, 0.75, 0.25, 1 end)
  local image = love.graphics.newImage(data)
  local xs, ys, hs, vs = {}, {}, {}, {}
  math.randomseed(7)
  for i = 1, n do
    xs[i] = math.random(0, W - SW - 1)
    ys[i] = math.random(0, H / 2 - 1)
    hs[i] = math.random(-5, 5)
    vs[i] = 0
  end
  local g = love.graphics
  local draw = g.draw
  local function frame()
    love.event.pump()
    for _ in love.event.poll() do end
    for i = 1, n do
      local v = vs[i] + 0.75
      local x, y = xs[i] + hs[i], ys[i] + v
      if x < 0 or x > W - SW then
        hs[i] = -hs[i]
        x = x < 0 and 0 or W - SW
      end
      if y > H - SH then
        v = -v * 0.85
        y = H - SH
      end
      xs[i], ys[i], vs[i] = x, y, v
    end
    g.origin()
    g.clear(0.0625, 0.125, 0.1875, 1)
    for i = 1, n do draw(image, xs[i], ys[i]) end
    g.present()
    if okGL then gl.glFinish() end
  end
  for _ = 1, 30 do frame() end
  local t0 = love.timer.getTime()
  for _ = 1, 300 do frame() end
  print(string.format("frame_ms %.4f", (love.timer.getTime() - t0) * 1000 / 300))
  io.stdout:flush()
  return function() return 0 end
end
)";

}  // namespace

// Each stream is a temporary, written and closed within its statement, and replaces any earlier
// file.
void WriteLoveConf(const std::string& dir, int width, int height) {
  std::ofstream(dir + "/conf.lua") << "function love.conf(t)\n  t.window.width = " << width
                                   << "\n  t.window.height = " << height << R"(
  t.window.vsync = 0
  t.modules.audio = false
  t.modules.sound = false
  t.modules.joystick = false
  t.modules.physics = false
end
)";
}

double LoveFrameMs(int n) {
  // A nonzero shell status means love is not on the path, and the benchmark gets -1.
  if (std::system("command -v love >/dev/null 2>&1") != 0) return -1.0;
  const std::string dir = "/tmp/qz-bench-love-sprites";
  // The result is ignored, so a folder from an earlier run is reused.
  mkdir(dir.c_str(), 0755);
  WriteLoveConf(dir, 800, 600);
  // Rewritten on every call, so a reused folder always holds this script.
  std::ofstream(dir + "/main.lua") << kLoveMain;
  // QZ_BENCH_N is what the script reads as n; 2>&1 sends love's errors through the same pipe.
  const std::string command = "SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy LOVE_GRAPHICS_USE_GL2=1 QZ_BENCH_N=" +
                              std::to_string(n) + " love " + dir + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return -1.0;
  double ms = -1.0;
  char line[512];
  while (std::fgets(line, sizeof line, pipe) != nullptr) std::sscanf(line, "frame_ms %lf", &ms);
  // Waits for love to exit; its exit status is not read, only the printed figure.
  pclose(pipe);
  return ms;
}

