#pragma once
// The stored settings: typed values under the one key HKCU\SOFTWARE\Quorvane Games\Tessaril.
// Every call opens and closes the key; nothing is cached.
#include <cstdint>

// Sets a value of the given registry type (REG_DWORD, REG_SZ) from size bytes of data, creating
// the key when it does not exist. True only when the value was really stored.
bool writeRegistry(const char* name, uint32_t type, const void* data, uint32_t size);

// *size: buffer size in, stored size out. False when the key or value is missing or the value is
// larger than the buffer.
bool readRegistry(uint32_t* size, const char* name, uint32_t* type, void* data);

bool writeRegistryDword(const char* name, uint32_t value);
// Stores exactly length bytes of text (no terminator); a negative length means strlen(text).
bool writeRegistryString(const char* name, const char* text, int length = -1);

// True, and *value set, only for a stored REG_DWORD; otherwise *value is left as it was.
bool readRegistryDword(const char* name, uint32_t* value);
// Reads at most bufferSize - 1 bytes of a REG_SZ value. Adds no terminator: pass a zero-filled
// buffer. False for a missing value, another type, or a value of bufferSize bytes or more.
bool readRegistryString(const char* name, char* buffer, int bufferSize);
