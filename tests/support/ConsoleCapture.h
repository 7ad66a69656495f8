// A console that collects what is written to it, and a scope that installs one as the debug
// console, for tests that check what the runner prints.
#pragma once

#include <string>

#include "core/Console.h"

class CollectingConsole : public tagIConsole {
 public:
  bool Create(const wchar_t*, bool) override { return true; }
  void Output(const char* fmt, ...) override __attribute__((format(printf, 2, 3)));
  std::string text;
};

// Swaps a console (dbg_csol unless another, such as rel_csol, is named) for a collecting console
// while in scope.
class ConsoleCapture {
 public:
  explicit ConsoleCapture(tagIConsole*& console = dbg_csol);
  ~ConsoleCapture();
  ConsoleCapture(const ConsoleCapture&) = delete;
  ConsoleCapture& operator=(const ConsoleCapture&) = delete;

  const std::string& Text() const { return m_console.text; }
  // How many times the text occurs in what was written.
  int Count(const std::string& text) const;

 private:
  CollectingConsole m_console;
  tagIConsole*& m_slot;
  tagIConsole* m_previous;
};
