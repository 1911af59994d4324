/*
 * Reads and writes single values under one per-user settings key. The typed functions are thin
 * layers over writeRegistry and readRegistry, which open the key, do one operation and close it
 * again, so calls need no set-up and no particular order. Errors come back as false, without a log
 * line.
 */
#include "foundation/registry.h"

#include <cstdio>
#include <cstring>

#include "platform/win32_registry.h"

namespace {

// HKCU\SOFTWARE\Quorvane Games\Tessaril
void settingsKeyPath(char (&path)[256]) { snprintf(path, sizeof path, "SOFTWARE\\%s", "Quorvane Games\\Tessaril"); }

}  // namespace

bool writeRegistry(const char* name, uint32_t type, const void* data, uint32_t size) {
  char path[256];
  settingsKeyPath(path);
  HKEY key;
  // Creation is tried only when opening fails, which covers the first save on a machine where the
  // key does not exist yet.
  if (RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_WRITE, &key) != ERROR_SUCCESS) {
    // A writable array, because the class parameter is a non-const char pointer.
    char keyClass[] = "Key";
    if (RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, keyClass, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                        nullptr, &key, nullptr) != ERROR_SUCCESS)
      return false;
  }
  // The caller must learn when the setting was not saved.
  LONG r = RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), size);
  // The key is closed on success and failure alike; r holds the outcome until then.
  RegCloseKey(key);
  return r == ERROR_SUCCESS;
}

bool readRegistry(uint32_t* size, const char* name, uint32_t* type, void* data) {
  char path[256];
  settingsKeyPath(path);
  HKEY key;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  LONG r = RegQueryValueExA(key, name, nullptr, type, static_cast<BYTE*>(data), size);
  RegCloseKey(key);
  return r == ERROR_SUCCESS;
}

bool writeRegistryDword(const char* name, uint32_t value) {
  return writeRegistry(name, REG_DWORD, &value, sizeof value);
}

bool writeRegistryString(const char* name, const char* text, int length) {
  if (length < 0) length = int(strlen(text));
  return writeRegistry(name, REG_SZ, text, uint32_t(length));
}

bool readRegistryDword(const char* name, uint32_t* value) {
  // Read aside: a value of another type must leave *value untouched.
  uint32_t v = 0, size = sizeof v, type = REG_NONE;
  // The size test also rejects a REG_DWORD value stored with fewer than 4 bytes, which would fill
  // only part of v.
  if (!readRegistry(&size, name, &type, &v) || type != REG_DWORD || size != sizeof v) return false;
  *value = v;
  return true;
}

bool readRegistryString(const char* name, char* buffer, int bufferSize) {
  if (bufferSize < 1) return false;
  // The last byte is held back so that the terminator of a zero-filled buffer survives. On a type
  // mismatch the buffer may already hold the other value's bytes, so ignore it when the result is
  // false.
  uint32_t size = uint32_t(bufferSize - 1), type = REG_NONE;
  return readRegistry(&size, name, &type, buffer) && type == REG_SZ;
}
