// LeakSanitizer's default options in the sanitizer build, linked into every executable with the
// shell's hooks (qz_link_runner).
//
// The sanitizer runtime watches __tls_get_addr to learn each thread's dynamic TLS blocks (those of
// libraries opened at run time, such as the LLVM that Mesa's software driver loads) and scans them
// as roots at the leak check. With glibc 2.25 and later these blocks come from malloc, which is the
// sanitizer's own allocator here, and the runtimes of GCC 12 and clang 14 (this build's compilers)
// cannot tell such a block from an older glibc's page-aligned block with a 16-byte header: a block
// that happens to start 16 bytes past a page boundary is taken for one, and its "size" and "start"
// are read from the 16 bytes before it, which are the allocator's chunk header. The leak check
// then walks a range such as 0x175e-0x1800002860 and its tracer dies on signal 11, failing a run
// that had no leak, at random (the block's place in the heap varies from run to run).
//
// Turning the interception off loses no root. glibc allocates these blocks from the dynamic linker
// (__tls_get_addr), and the leak check counts every chunk the dynamic linker allocated as reachable
// (its use_ld_allocations, on by default), so the blocks and what they point to are still scanned;
// only the ranges read wrongly go. The leak check itself stays on, and an ASAN_OPTIONS or
// LSAN_OPTIONS naming the flag still wins.
#if defined(QZ_SANITIZE)
#include <sanitizer/lsan_interface.h>

extern "C" const char* __lsan_default_options() { return "intercept_tls_get_addr=0"; }
#endif
