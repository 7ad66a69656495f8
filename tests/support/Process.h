// Running the runner (or any program) as a subprocess, and temporary folders for its files.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct ProcessResult {
  int status = -1;        // exit status, or 128 + signal number when killed by a signal
  std::string output;     // standard output and standard error, interleaved
};

// Runs `program` with `args`; `env` entries ("NAME=value") are added to the current environment.
// A run longer than timeoutSeconds is killed (status 128 + SIGKILL). The program starts in `cwd`
// when it is given, else in the current directory.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::vector<std::string>& env = {}, int timeoutSeconds = 60,
                         const std::string& cwd = {});

// Runs runner_testgame with the named test game, the offscreen video driver, the dummy audio driver,
// XDG_DATA_HOME set to `saveHome` (when given) and "-runTest" after the arguments (no splash), in
// `cwd` when it is given.
ProcessResult RunTestGame(const std::string& game, const std::vector<std::string>& args,
                          const std::string& saveHome = {}, const std::vector<std::string>& env = {},
                          const std::string& cwd = {});

// A fresh folder under the system's temporary folder, removed with everything in it on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::string ReadTextFile(const std::string& path);
