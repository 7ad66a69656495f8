// What the platform family asks of the machine beyond the window: the processor's name and counts,
// the memory size and machine name for the machine description, and the hardware address of a
// network interface for the device identifier. The backend in platform/<os>/ answers. Main thread.
#pragma once

#include <cstddef>
#include <cstdint>

// The processor's model name; false (out empty) when the system does not say.
bool Platform_CPUBrand(char* out, size_t size);
// Physical cores and logical processors; false when they cannot be read (both 0).
bool Platform_CPUCounts(int* physical, int* logical);
// Installed memory in bytes; false (0) when unknown.
bool Platform_MemorySize(uint64_t* bytes);
// The machine's hardware name ("x86_64"); false (empty) when unknown.
bool Platform_MachineName(char* out, size_t size);

// The folder listing the network interfaces ("/sys/class/net"); tests point it elsewhere.
extern const char* g_pNetInterfaceFolder;
// The six bytes of the named interface's hardware address, or, for a null name, of the first
// interface in name order that is not a loopback. False when there is none or it cannot be read.
bool Platform_HardwareAddress(const char* interfaceName, uint8_t address[6]);
