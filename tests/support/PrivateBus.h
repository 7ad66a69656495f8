// A dbus-daemon of our own, listening on a socket in a temporary folder, ended with this scope: the
// session bus of the tests that stand in for the desktop portal.
#pragma once

#include <sys/types.h>

#include <string>

#include "support/Process.h"

class PrivateBus {
 public:
  PrivateBus();
  ~PrivateBus();
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;
  // Empty when the daemon did not start.
  const std::string& Address() const { return m_address; }
  pid_t Pid() const { return m_pid; }

 private:
  TempDir m_dir;
  pid_t m_pid = 0;
  std::string m_address;
};
