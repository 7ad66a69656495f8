// Subprocess runs and temporary folders; see Process.h.
#include "support/Process.h"
#include "support/TestPaths.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::vector<std::string>& env, int timeoutSeconds, const std::string& cwd) {
  // Build argv and envp before forking: the child may only call async-signal-safe functions.
  std::vector<std::string> argStore;
  argStore.push_back(program);
  argStore.insert(argStore.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argStore) argv.push_back(a.data());
  argv.push_back(nullptr);

  std::vector<std::string> envStore;
  for (char** e = environ; *e; ++e) {
    std::string entry(*e);
    // An inherited variable is kept only when no env entry names the same key. For example, env
    // {"HOME=/x"} drops the inherited HOME, and HOME=/x is appended below.
    std::string key = entry.substr(0, entry.find('='));
    bool overridden = false;
    for (const std::string& o : env) overridden |= o.substr(0, o.find('=')) == key;
    if (!overridden) envStore.push_back(entry);
  }
  envStore.insert(envStore.end(), env.begin(), env.end());
  std::vector<char*> envp;
  for (std::string& e : envStore) envp.push_back(e.data());
  envp.push_back(nullptr);

  int fds[2];
  // O_CLOEXEC closes both pipe ends in the child at execve. The dup2 copies on descriptors 1 and 2
  // do not carry the flag, so the program keeps only those.
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    dup2(fds[1], 1);
    dup2(fds[1], 2);
    // Exit status 127 reports a failed chdir or execve, since the forked child can only report
    // through its exit code.
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(127);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  // Closing the parent's write end lets read return 0 once the child's copies are closed, which
  // ends the loop below.
  close(fds[1]);

  ProcessResult result;
  timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  bool killed = false;
  char buffer[4096];
  for (;;) {
    pollfd p{fds[0], POLLIN, 0};
    // Polling in 200 ms steps checks the timeout at least that often even when the child writes
    // nothing.
    int ready = poll(&p, 1, 200);
    if (ready > 0) {
      ssize_t n = read(fds[0], buffer, sizeof buffer);
      if (n <= 0) break;
      result.output.append(buffer, static_cast<size_t>(n));
    }
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Whole seconds are compared, so with 60 the kill comes between 60 and 61 s after the start (a
    // start at 10.9 s is killed at 71.0 s). After the kill the loop keeps reading until
    // end-of-file.
    if (!killed && now.tv_sec - start.tv_sec > timeoutSeconds) {
      kill(pid, SIGKILL);
      killed = true;
    }
  }
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // A signal death becomes 128 + signal, so SIGKILL (9) gives 137; any other outcome leaves status
  // at -1.
  if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  else if (WIFSIGNALED(status)) result.status = 128 + WTERMSIG(status);
  return result;
}

ProcessResult RunTestGame(const std::string& game, const std::vector<std::string>& args,
                          const std::string& saveHome, const std::vector<std::string>& env,
                          const std::string& cwd) {
  std::vector<std::string> fullEnv = {"QZ_TEST_GAME=" + game};
  if (!saveHome.empty()) fullEnv.push_back("XDG_DATA_HOME=" + saveHome);
  // The drivers default to the display-less ones unless the caller names others.
  for (const char* fallback : {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"}) {
    // The key keeps its '=', so "SDL_VIDEODRIVER=" matches only entries for exactly that name.
    const std::string key = std::string(fallback).substr(0, std::string(fallback).find('=') + 1);
    bool named = false;
    for (const std::string& e : env) named |= e.compare(0, key.size(), key) == 0;
    if (!named) fullEnv.push_back(fallback);
  }
  fullEnv.insert(fullEnv.end(), env.begin(), env.end());
  // Test runs skip the shell's splash phases.
  std::vector<std::string> fullArgs = args;
  fullArgs.push_back("-runTest");
  return RunProcess(QZ_TESTGAME_PATH, fullArgs, fullEnv, 60, cwd);
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "qztest-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place with a unique name and creates the folder.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps the destructor from throwing when removal fails.
  std::filesystem::remove_all(path_, ec);
}

std::string ReadTextFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  // Copies the whole file byte for byte; a file that cannot be opened gives an empty string.
  ss << in.rdbuf();
  return ss.str();
}
