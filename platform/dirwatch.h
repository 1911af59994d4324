#pragma once
// Directory change notification in the shape of ReadDirectoryChangesW with overlapped I/O,
// on inotify. Only what watching a folder tree needs is here:
//   - CreateFileA opens an existing directory for watching (FILE_LIST_DIRECTORY,
//     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS); other opens fail with ERROR_NOT_SUPPORTED;
//   - ReadDirectoryChangesW starts an overlapped read (an OVERLAPPED is required; completion
//     routines are not supported). The first read sets up the watches (the whole tree when
//     bWatchSubtree is set, following new folders as they appear); later filters are ignored;
//   - GetOverlappedResult completes the read with the changes seen so far, or fails with
//     ERROR_IO_INCOMPLETE when there are none yet (bWait = FALSE never blocks).
// FILE_NOTIFY_CHANGE_LAST_WRITE reports a file when a writer closes it or its times are set.
// Names in the records are relative to the watched folder with '/' separators, in UTF-16.
// A record that does not fit the buffer waits for the next read. When the system lost changes
// (its queue overflowed) a read completes with 0 bytes, as when Windows' buffer overflows.
// When the watched folder itself is removed or moved, the pending read fails with
// ERROR_ACCESS_DENIED and later reads fail at once.
#include <cstdint>

#include "platform/win32.h"
#include "platform/win32_errors.h"

typedef void* HANDLE;
typedef const char* LPCSTR;
typedef DWORD* LPDWORD;
typedef char16_t WCHAR;
struct SECURITY_ATTRIBUTES;
typedef SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;

#define INVALID_HANDLE_VALUE ((HANDLE)(intptr_t)-1)

struct OVERLAPPED {
  uintptr_t Internal;      // status: STATUS_PENDING while the read runs, else its error (0: done)
  uintptr_t InternalHigh;  // bytes transferred
  DWORD Offset;
  DWORD OffsetHigh;
  HANDLE hEvent;           // set (signalled) when the read completes
};
typedef OVERLAPPED* LPOVERLAPPED;
typedef void (*LPOVERLAPPED_COMPLETION_ROUTINE)(DWORD errorCode, DWORD bytes, LPOVERLAPPED overlapped);

#define STATUS_PENDING 0x103u

// Records are DWORD-aligned; NextEntryOffset 0 ends the list; FileNameLength is in bytes.
struct FILE_NOTIFY_INFORMATION {
  DWORD NextEntryOffset;
  DWORD Action;
  DWORD FileNameLength;
  WCHAR FileName[1];
};

// CreateFileA.
#define FILE_LIST_DIRECTORY 0x0001u
#define FILE_SHARE_READ 0x0001u
#define FILE_SHARE_WRITE 0x0002u
#define FILE_SHARE_DELETE 0x0004u
#define OPEN_EXISTING 3u
#define FILE_FLAG_BACKUP_SEMANTICS 0x02000000u
#define FILE_FLAG_OVERLAPPED 0x40000000u

// ReadDirectoryChangesW filter.
#define FILE_NOTIFY_CHANGE_FILE_NAME 0x0001u
#define FILE_NOTIFY_CHANGE_DIR_NAME 0x0002u
#define FILE_NOTIFY_CHANGE_ATTRIBUTES 0x0004u
#define FILE_NOTIFY_CHANGE_LAST_WRITE 0x0010u

// Record actions.
#define FILE_ACTION_ADDED 1u
#define FILE_ACTION_REMOVED 2u
#define FILE_ACTION_MODIFIED 3u
#define FILE_ACTION_RENAMED_OLD_NAME 4u
#define FILE_ACTION_RENAMED_NEW_NAME 5u

// The calling thread's error code of the last failed call of this module.
DWORD GetLastError();
void SetLastError(DWORD error);

HANDLE CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                   LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                   DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);

// An event object for OVERLAPPED::hEvent; lpName must be null.
HANDLE CreateEventA(LPSECURITY_ATTRIBUTES lpEventAttributes, BOOL bManualReset, BOOL bInitialState,
                    LPCSTR lpName);

// Closes a directory (cancelling its pending read) or an event.
BOOL CloseHandle(HANDLE hObject);

BOOL ReadDirectoryChangesW(HANDLE hDirectory, void* lpBuffer, DWORD nBufferLength, BOOL bWatchSubtree,
                           DWORD dwNotifyFilter, LPDWORD lpBytesReturned, LPOVERLAPPED lpOverlapped,
                           LPOVERLAPPED_COMPLETION_ROUTINE lpCompletionRoutine);

// For a completed read, asking again gives the same result.
BOOL GetOverlappedResult(HANDLE hFile, LPOVERLAPPED lpOverlapped, LPDWORD lpNumberOfBytesTransferred,
                         BOOL bWait);

// Testing: the pending (or next) read of every open directory completes with this error, as
// when the system reports a failed read.
void dirWatchSimulateReadError(DWORD error);
