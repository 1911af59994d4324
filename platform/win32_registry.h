#pragma once
// The per-user registry store: the advapi32 subset the programs call, on files.
//
// HKEY_CURRENT_USER is the folder $XDG_CONFIG_HOME/registry (default ~/.config/registry);
// a key path "A\B\C" is the file registry/A/B/C.reg, and its subkeys live in registry/A/B/C/.
// Value names are matched without regard to ASCII letter case, as on Windows; key names are
// file names here and so keep their case.
//
// Key file format (text, one value per line, '\n' line ends; a trailing '\r' is tolerated):
//   # comment                      lines starting with '#' and blank lines are ignored
//   dword "<name>" <decimal>       REG_DWORD, 0 .. 4294967295
//   sz "<name>" "<bytes>"          REG_SZ, exactly the stored bytes (no terminator added)
// Inside quotes every byte outside 0x20..0x7E, and '"' and '%' themselves, is written as %XX
// (two hex digits), so any byte string, NUL bytes included, round-trips with its exact length.
//
// A line that cannot be read is skipped with a log line and the other values stay usable;
// rewriting the file keeps such lines (and comments) verbatim, so nothing is lost silently.
// Every write goes to a temporary file in the key's folder that is then renamed over the
// key file, so a crash never leaves a half-written key.

#include <cstdint>

#include "platform/win32.h"
#include "platform/win32_errors.h"

typedef const char* LPCSTR;
typedef char* LPSTR;
typedef DWORD* LPDWORD;
typedef BYTE* LPBYTE;
struct SECURITY_ATTRIBUTES;
typedef SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;

typedef struct HKEY__* HKEY;
typedef HKEY* PHKEY;
typedef DWORD REGSAM;

#define HKEY_CURRENT_USER ((HKEY)(uintptr_t)0x80000001u)

// Value types.
#define REG_NONE 0u
#define REG_SZ 1u
#define REG_DWORD 4u

// Access rights.
#define KEY_QUERY_VALUE 0x0001u
#define KEY_SET_VALUE 0x0002u
#define KEY_CREATE_SUB_KEY 0x0004u
#define KEY_ENUMERATE_SUB_KEYS 0x0008u
#define KEY_NOTIFY 0x0010u
#define KEY_CREATE_LINK 0x0020u
#define KEY_READ 0x20019u
#define KEY_WRITE 0x20006u
#define KEY_ALL_ACCESS 0xF003Fu

// RegCreateKeyExA options and dispositions.
#define REG_OPTION_NON_VOLATILE 0u
#define REG_CREATED_NEW_KEY 1u
#define REG_OPENED_EXISTING_KEY 2u

// Opens an existing key (ERROR_FILE_NOT_FOUND when it does not exist). A null or empty
// subKey opens hKey itself again. Close every key with RegCloseKey.
LONG RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult);

// Opens the key, creating it and any missing parent keys first. lpClass, dwOptions and
// lpSecurityAttributes are accepted and not used (every key is non-volatile and private to
// the user).
LONG RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD Reserved, LPSTR lpClass, DWORD dwOptions,
                     REGSAM samDesired, LPSECURITY_ATTRIBUTES lpSecurityAttributes, PHKEY phkResult,
                     LPDWORD lpdwDisposition);

// *lpcbData is the buffer size in and the value's stored size out. A buffer that is too small
// gives ERROR_MORE_DATA (and the needed size) without writing to it; a null lpData only asks
// for the size. REG_SZ data is returned exactly as stored: no terminator is added.
LONG RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType,
                      LPBYTE lpData, LPDWORD lpcbData);

// Stores REG_SZ (cbData bytes exactly) or REG_DWORD (cbData must be 4) values; other types
// give ERROR_INVALID_PARAMETER. The result tells whether the key file was really replaced.
LONG RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData,
                    DWORD cbData);

LONG RegCloseKey(HKEY hKey);

// Testing: the next key-file write fails with this error after its temporary file was
// created, as a full disk would make it (the key file stays as it was).
void regStoreSimulateWriteError(LONG error);
