// A runner (or other program) started as a process in a group of its own, its output read as it
// comes, for tests that wait for what a run prints or does rather than for a fixed time.
#pragma once

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/TestPaths.h"

class RunnerProcess {
 public:
  // Runs the program (the test runner unless given) with the arguments; the environment entries
  // ("NAME=value", "NAME=" to unset) change the current environment in the child.
  RunnerProcess(const std::vector<std::string>& args, const std::vector<std::string>& env,
         const std::string& program = QZ_TESTGAME_PATH) {
    int fds[2];
    EXPECT_EQ(0, pipe2(fds, O_CLOEXEC));
    pid_ = fork();
    if (pid_ == 0) {
      setpgid(0, 0);
      dup2(fds[1], 1);
      dup2(fds[1], 2);
      for (const std::string& e : env) {
        const size_t eq = e.find('=');
        if (eq + 1 == e.size())
          unsetenv(e.substr(0, eq).c_str());
        else
          setenv(e.substr(0, eq).c_str(), e.c_str() + eq + 1, 1);
      }
      std::vector<char*> argv{const_cast<char*>(program.c_str())};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
    setpgid(pid_, pid_);
    close(fds[1]);
    out_ = fds[0];
  }
  ~RunnerProcess() {
    kill(-pid_, SIGKILL);
    if (!reaped_) waitpid(pid_, nullptr, 0);
    close(out_);
  }

  pid_t Pid() const { return pid_; }
  const std::string& Output() const { return output_; }

  // Reads output until `done` holds or the seconds pass; false on time out.
  template <typename Done>
  bool ReadUntil(Done done, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      pollfd p{out_, POLLIN, 0};
      if (!ended_ && poll(&p, 1, 20) > 0) {
        char buffer[4096];
        const ssize_t n = read(out_, buffer, sizeof buffer);
        if (n > 0) output_.append(buffer, static_cast<size_t>(n));
        ended_ = n <= 0;
      } else if (ended_) {
        usleep(20000);
      }
    }
    return true;
  }

  // Waits up to the seconds for the runner to end; its exit status, or -1 when it did not end.
  int WaitForExit(double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > end) return -1;
      ReadUntil([] { return false; }, 0.01);
    }
    reaped_ = true;
    ReadUntil([] { return false; }, 0.05);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  // True when no process of the runner's group is left.
  bool GroupGone() const { return kill(-pid_, 0) != 0 && errno == ESRCH; }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  bool reaped_ = false;
  bool ended_ = false;  // the output reached its end
  std::string output_;
};
