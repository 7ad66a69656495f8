// A native extension library for the extension tests: plain functions of every argument style,
// a runner-native function, the initialisation entry and a callback registration, each recording
// what the runner handed it so that the tests can read it back through the loader.
#include <cstdio>
#include <cstring>

#include "core/RValue.h"
#include "platform/ExtensionInterface.h"

extern "C" {
int g_add2Calls = 0;
int g_initCalls = 0;
size_t g_initSize = 0;
QZRunnerInterface g_initTable;
int g_registerCalls = 0;
void* g_callbacks[4];
char g_preGraphicsArg[64];
int g_walkCalls[2];  // extension initialisation, finalisation

double add2(double a, double b) {
  ++g_add2Calls;
  return a + b;
}

const char* greet(const char* name) {
  static char text[64];
  std::snprintf(text, sizeof text, "hello %s", name != nullptr ? name : "(null)");
  return text;
}

const char* null_text() { return nullptr; }

double half(double x) { return x / 2; }
double negate(double x) { return -x; }

// The four pointers in order, "-" for a null one.
const char* join4(const char* a, const char* b, const char* c, const char* d) {
  static char text[128];
  const char* parts[] = {a, b, c, d};
  text[0] = '\0';
  for (const char* p : parts) std::strncat(text, p != nullptr ? p : "-", sizeof text - std::strlen(text) - 1);
  return text;
}

// A text then a real: the text's length (-1 for null) times 100 plus the real.
double text_then_real(const char* s, double x) { return (s != nullptr ? static_cast<double>(std::strlen(s)) : -1.0) * 100 + x; }

// Each argument weighed by its position, so that order and count both show.
double weigh16(double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8, double a9,
               double a10, double a11, double a12, double a13, double a14, double a15, double a16) {
  const double a[] = {a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16};
  double sum = 0;
  for (int i = 0; i < 16; ++i) sum += (i + 1) * a[i];
  return sum;
}

double weigh5(double a1, double a2, double a3, double a4, double a5) { return a1 + 2 * a2 + 3 * a3 + 4 * a4 + 5 * a5; }

void TestRegisterCallbacks(void* a, void* b, void* c, void* d) {
  ++g_registerCalls;
  g_callbacks[0] = a;
  g_callbacks[1] = b;
  g_callbacks[2] = c;
  g_callbacks[3] = d;
}

void PreGraphicsInitialisation(const char* arg) {
  std::snprintf(g_preGraphicsArg, sizeof g_preGraphicsArg, "%s", arg != nullptr ? arg : "(null)");
}

double ext_init() { return ++g_walkCalls[0]; }
double ext_final() { return ++g_walkCalls[1]; }
}

// Runner-native: the argument count times 1000 plus the kind of the first argument times 100 plus
// its payload read as a real when it is one; the values arrive unconverted.
void twice(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  double first = argc > 0 && (args[0].kind & MASK_KIND_RVALUE) == VALUE_REAL ? args[0].val : 0.0;
  result.val = argc * 1000.0 + (argc > 0 ? (args[0].kind & MASK_KIND_RVALUE) * 100.0 : 0.0) + first;
  result.flags = 0;
  result.kind = VALUE_REAL;
}

void QZExtensionInitialise(const QZRunnerInterface* table, size_t size) {
  ++g_initCalls;
  g_initSize = size;
  std::memcpy(&g_initTable, table, sizeof g_initTable);
}
