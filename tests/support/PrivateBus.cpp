/*
 * Starts a private dbus-daemon and records its process id and bus address. The constructor writes
 * a session-type config into the object's temporary folder: it listens on a Unix socket named bus
 * there, accepts EXTERNAL authentication and allows every send, receive and name ownership. The
 * daemon is spawned with its standard output on a pipe, and reading its printed address waits
 * until it listens. The destructor ends it with SIGTERM and reaps it.
 */
#include "support/PrivateBus.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

extern char** environ;

PrivateBus::PrivateBus() {
  const std::string config = m_dir.File("bus.conf");
  std::ofstream(config) << "<busconfig><type>session</type><listen>unix:path=" << m_dir.File("bus")
                        << "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\"/>"
                           "<allow receive_sender=\"*\"/><allow own=\"*\"/></policy></busconfig>\n";
  int out[2];
  // Without a pipe the daemon is never started, so m_pid stays 0 and Address() stays empty.
  if (pipe(out) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  // Its notes (such as a file limit it may not raise as root in a container) are not the test's.
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::string program = "dbus-daemon", configArg = "--config-file=" + config, nofork = "--nofork",
              print = "--print-address";
  char* argv[] = {program.data(), configArg.data(), nofork.data(), print.data(), nullptr};
  const int spawned = posix_spawnp(&m_pid, "dbus-daemon", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // Closing the parent's write end lets the read below stop at end-of-file if the daemon exits
  // before printing a newline.
  close(out[1]);
  if (spawned != 0) m_pid = 0;
  // The daemon prints its address once it listens.
  char c;
  while (m_pid != 0 && read(out[0], &c, 1) == 1 && c != '\n') m_address += c;
  close(out[0]);
}

PrivateBus::~PrivateBus() {
  if (m_pid == 0) return;
  kill(m_pid, SIGTERM);
  waitpid(m_pid, nullptr, 0);
}
