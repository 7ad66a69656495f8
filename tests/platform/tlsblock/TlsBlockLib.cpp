// A library with thread-local storage, opened at run time: glibc gives each thread that uses it a
// dynamic TLS block of 24 bytes, allocated with malloc on the thread's first use.
extern "C" void** TlsBlockSlots();

thread_local void* g_slots[3];

extern "C" void** TlsBlockSlots() { return g_slots; }
