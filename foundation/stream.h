#pragma once
// Binary streams. Every operation either does the whole job or throws an exception carrying a
// message and the file position, so file readers are straight sequences of reads that catch one
// exception type at the end. Sizes and positions are signed 32-bit byte counts.
#include <cstdint>
#include <cstdio>
#include <type_traits>

#include "cont/DynArray.h"

// Thrown by value, caught by reference. A handler for StreamIOException catches both the input
// and the output stream exceptions.
struct StreamIOException {
  char message[512];  // cut to 511 characters, always terminated
  int32_t position;   // file offset at the failure, -1 when there is none

  explicit StreamIOException(const char* text, int32_t pos = -1);
};

class InputStream {
 public:
  struct Exception : StreamIOException {
    using StreamIOException::StreamIOException;
  };

  // Up to n bytes; returns how many were read. Never throws.
  virtual int readSome(void* buffer, int n) = 0;
  // Exactly n bytes, or throws.
  virtual void read(void* buffer, int n) = 0;
  virtual int tell() = 0;
  virtual void seek(int position) = 0;
  virtual void skip(int delta) = 0;
  virtual void seekFromEnd(int offset) = 0;

 protected:
  // Streams are never deleted through the interface.
  InputStream() = default;
  ~InputStream() = default;
};

class OutputStream {
 public:
  struct Exception : StreamIOException {
    using StreamIOException::StreamIOException;
  };

  // Exactly n bytes, or throws.
  virtual void write(const void* buffer, int n) = 0;
  virtual int tell() = 0;
  virtual void seek(int position) = 0;
  virtual void seekFromEnd(int offset) = 0;

 protected:
  OutputStream() = default;
  ~OutputStream() = default;
};

// Over the C runtime's buffered files. Names passed in are already resolved (resolvePath).
class FileInputStream : public InputStream {
 public:
  FILE* file = nullptr;  // null when no file is open

  FileInputStream() = default;
  // Takes the open file over.
  explicit FileInputStream(FILE* f) : file(f) {}
  // A failed open leaves the stream without a file.
  FileInputStream(const char* name, const char* mode) { open(name, mode); }
  ~FileInputStream() { close(); }
  FileInputStream(const FileInputStream&) = delete;
  FileInputStream& operator=(const FileInputStream&) = delete;

  // Closes the current file, then opens; true when the file is open.
  bool open(const char* name, const char* mode);
  // Closes an open file and forgets it; again does nothing.
  void close();
  bool isOpen() const { return file != nullptr; }

  int readSome(void* buffer, int n) override;
  void read(void* buffer, int n) override;
  int tell() override;
  void seek(int position) override;
  void skip(int delta) override;
  void seekFromEnd(int offset) override;
};

class FileOutputStream : public OutputStream {
 public:
  FILE* file = nullptr;

  FileOutputStream() = default;
  explicit FileOutputStream(FILE* f) : file(f) {}
  FileOutputStream(const char* name, const char* mode) { open(name, mode); }
  ~FileOutputStream() { close(); }
  FileOutputStream(const FileOutputStream&) = delete;
  FileOutputStream& operator=(const FileOutputStream&) = delete;

  bool open(const char* name, const char* mode);
  // Closes an open file and forgets it; again does nothing. False when the buffered data could
  // not be written out (a full disk shows up here, after every write succeeded).
  bool close();
  bool isOpen() const { return file != nullptr; }

  void write(const void* buffer, int n) override;
  int tell() override;
  void seek(int position) override;
  void seekFromEnd(int offset) override;
};

// A value read as its bytes: readValue(s) reads a 32-bit value.
template <class T = uint32_t>
T readValue(InputStream& s) {
  static_assert(std::is_trivially_copyable_v<T>);
  T v;
  s.read(&v, int(sizeof(T)));
  return v;
}

// Writes the value's bytes: 4 for a 32-bit value, 1 for a single byte.
template <class T>
void writeValue(OutputStream& s, const T& v) {
  static_assert(std::is_trivially_copyable_v<T>);
  s.write(&v, int(sizeof(T)));
}

// The bytes from the position to the end, or -1 when the stream cannot tell (not seekable).
// Readers check sizes taken from a file against it before allocating for them.
int bytesLeft(InputStream& s);
// Throws "error reading file" at the end of the stream, as the short read would, when fewer
// than count bytes are left; does nothing when the stream cannot tell.
void requireBytes(InputStream& s, int64_t count);

// A 32-bit count, then that many bytes; the array is resized to exactly the count. A count
// beyond the end of the stream throws "error reading file" without allocating for it.
void readArray(InputStream& s, DynArray<uint8_t>& array);
// As many bytes as the array already holds.
void readArrayData(InputStream& s, DynArray<uint8_t>& array);
