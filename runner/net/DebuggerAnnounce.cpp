// The debugger link's announcement: while the link waits for an IDE whose address it was given,
// a framed UDP datagram "KQS:Ping" goes to that address at most every half second; the IDE's login
// ends it. See DebuggerLink.h.
#include <cstring>

#include "core/Console.h"
#include "core/Function.h"
#include "core/RValue.h"
#include "core/Timing.h"
#include "net/DebuggerLink.h"
#include "net/NetworkManager.h"
#include "net/qzSocket.h"

// Null until an address is given; while it is null, DebuggerCreateIPSocket makes no socket and
// DebuggerPingIP sends nothing.
const char* g_pszDebuggerIP = nullptr;
int g_DebuggerIPPort = 0;
// A slot number in g_SocketPool; -1 while no socket exists.
int g_DebuggerPingSocket = -1;
bool g_bDebuggerPingActive = false;
int64_t g_DebuggerLastPingTime = 0;

namespace {

// In microseconds, like Timing_Time. Because the check in DebuggerPingIP is "<= returns", a ping
// goes out only once more than 500000 µs have passed.
constexpr int64_t kPingIntervalUs = 500000;
constexpr char kPingText[] = "KQS:Ping";

}  // namespace

// The UDP socket is made by calling the script function network_create_socket, looked up by name.
// If the function is not found or returns something other than a real, the slot stays -1 and no
// ping is active.
void DebuggerCreateIPSocket() {
  if (g_pszDebuggerIP == nullptr) return;
  rel_csol->Output("DebuggerCreateIPSocket\n");
  int id = -1;
  int builtin = -1;
  if (Code_Function_Find("network_create_socket", &builtin)) {
    RValue result{};
    result.kind = VALUE_UNDEFINED;
    RValue kind{};
    kind.val = 1.0;  // UDP
    kind.kind = VALUE_REAL;
    the_functions[builtin].f_routine(result, nullptr, nullptr, 1, &kind);
    if (RValue_Kind(&result) == VALUE_REAL) id = static_cast<int>(result.val);
    FREE_RValue(&result);
  }
  g_DebuggerPingSocket = id;
  g_bDebuggerPingActive = id >= 0;
}

void DebuggerPingIP() {
  const int64_t now = Timing_Time();
  // This check comes before the lock, so a call made too early costs only a time read.
  if (now - g_DebuggerLastPingTime <= kPingIntervalUs) return;
  SOCKET_AutoMutex lock;
  // The time is stamped before the socket checks, so a call that cannot send still waits a full
  // interval before it logs and tries again.
  g_DebuggerLastPingTime = now;
  rel_csol->Output("PingIP %s Port:%d\n", g_pszDebuggerIP != nullptr ? g_pszDebuggerIP : "", g_DebuggerIPPort);
  // The slot number alone does not prove there is a socket, so it is checked against the pool's
  // bounds and in-use flag before SocketForSlot is called.
  if (g_DebuggerPingSocket < 0 || g_DebuggerPingSocket >= kSocketPoolSize ||
      !g_SocketPool[g_DebuggerPingSocket].m_inUse || g_pszDebuggerIP == nullptr)
    return;
  qzSocket* socket = SocketForSlot(g_DebuggerPingSocket);
  if (socket == nullptr) return;
  const int sent = socket->SendUDPPacket(g_pszDebuggerIP, g_DebuggerIPPort,
                                         reinterpret_cast<const unsigned char*>(kPingText), 8, true);
  dbg_csol->Output("---sent= %d\n", sent);
}

void DebuggerDestroyIPSocket() {
  // The slot is reset to -1, so a second call frees nothing. The active flag is cleared in either
  // case.
  if (g_DebuggerPingSocket >= 0) {
    rel_csol->Output("DebuggerDestroyIPSocket %d\n", g_DebuggerPingSocket);
    FreeSocket(g_DebuggerPingSocket);
    g_DebuggerPingSocket = -1;
  }
  g_bDebuggerPingActive = false;
}
