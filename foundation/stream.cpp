/*
 * Wraps C FILE handles as input and output streams that throw on failed or incomplete transfers,
 * and adds helpers that read length-prefixed byte arrays. open and close report through their
 * results or stay silent, whereas read, write, tell and seek throw an exception carrying the file
 * position, or -1 when there is none. The array helpers work on any InputStream and compare a
 * stored count with the bytes left before allocating.
 */
#include "foundation/stream.h"

#include <cstring>

// Text longer than the message array is cut and still terminated; null text gives an empty
// message.
StreamIOException::StreamIOException(const char* text, int32_t pos) : position(pos) {
  size_t n = text ? strnlen(text, sizeof(message) - 1) : 0;
  memcpy(message, text ? text : "", n);
  message[n] = 0;
}

namespace {

// Positions are 32-bit; ftell's -1 (no position) stays -1.
int filePosition(FILE* f) { return int(ftell(f)); }

// E is the stream's own exception type, so input and output streams share this code and still
// throw different types.
template <class E>
void seekFile(FILE* f, long offset, int whence) {
  if (!f) throw E("file not opened", -1);
  if (fseek(f, offset, whence) != 0) throw E("file seek error", filePosition(f));
}

template <class E>
int tellFile(FILE* f) {
  if (!f) throw E("file not opened", -1);
  return filePosition(f);
}

// The old file is closed before the new one is tried, so a failed open leaves the stream closed,
// not on its former file.
FILE* reopen(FILE*& file, const char* name, const char* mode) {
  if (file) fclose(file);
  file = (name && mode) ? fopen(name, mode) : nullptr;
  return file;
}

// Closing a stream that is not open counts as success. The fclose result matters for output, as
// buffered data may fail to reach the disk only then. The handle is invalid afterwards either way,
// hence the unconditional null.
bool closeFile(FILE*& file) {
  bool ok = !file || fclose(file) == 0;
  file = nullptr;
  return ok;
}

}  // namespace

bool FileInputStream::open(const char* name, const char* mode) { return reopen(file, name, mode); }
void FileInputStream::close() { closeFile(file); }

// Unlike read, a short count is no error here; the caller gets the number of bytes obtained, 0 at
// the end or when closed.
int FileInputStream::readSome(void* buffer, int n) {
  if (!file || n <= 0) return 0;
  return int(fread(buffer, 1, size_t(n), file));
}

void FileInputStream::read(void* buffer, int n) {
  if (!file) throw Exception("file not opened", -1);
  if (n < 0) throw Exception("negative size in read()", -1);
  if (n == 0) return;
  if (fread(buffer, 1, size_t(n), file) != size_t(n)) throw Exception("error reading file", filePosition(file));
}

int FileInputStream::tell() { return tellFile<Exception>(file); }
void FileInputStream::seek(int position) { seekFile<Exception>(file, position, SEEK_SET); }
void FileInputStream::skip(int delta) { seekFile<Exception>(file, delta, SEEK_CUR); }
void FileInputStream::seekFromEnd(int offset) { seekFile<Exception>(file, offset, SEEK_END); }

bool FileOutputStream::open(const char* name, const char* mode) { return reopen(file, name, mode); }
bool FileOutputStream::close() { return closeFile(file); }

void FileOutputStream::write(const void* buffer, int n) {
  if (!file) throw Exception("file not opened", -1);
  if (n < 0) throw Exception("negative size in write()", -1);
  if (n == 0) return;
  // Success may only mean the bytes are buffered; check close() as well before relying on the
  // file.
  if (fwrite(buffer, 1, size_t(n), file) != size_t(n)) throw Exception("error writing file", filePosition(file));
}

int FileOutputStream::tell() { return tellFile<Exception>(file); }
void FileOutputStream::seek(int position) { seekFile<Exception>(file, position, SEEK_SET); }
void FileOutputStream::seekFromEnd(int offset) { seekFile<Exception>(file, offset, SEEK_END); }

// Measures by seeking to the end and back: position 10 in a 50-byte stream gives 40. The result is
// -1 when the stream cannot tell or cannot seek to its end.
int bytesLeft(InputStream& s) {
  int pos = s.tell();
  if (pos < 0) return -1;
  try {
    s.seekFromEnd(0);
  } catch (const InputStream::Exception&) {
    return -1;  // the position stays where it was
  }
  int end = s.tell();
  s.seek(pos);
  return end >= pos ? end - pos : -1;
}

// A damaged count must not make us allocate gigabytes before the read fails anyway: fail the
// way the short read would, at the end of the stream.
void requireBytes(InputStream& s, int64_t count) {
  int left = bytesLeft(s);
  // An unknown length (-1) passes, leaving it to the read itself to fail.
  if (left >= 0 && count > left) {
    s.seekFromEnd(0);
    throw InputStream::Exception("error reading file", s.tell());
  }
}

void readArray(InputStream& s, DynArray<uint8_t>& array) {
  int32_t count = readValue<int32_t>(s);
  // Must precede resize, which would otherwise allocate whatever a damaged count asks for.
  if (count > 0) requireBytes(s, count);
  array.resize(count);
  readArrayData(s, array);
}

// Fills the array at its current size, so the caller sizes it first, as readArray does.
void readArrayData(InputStream& s, DynArray<uint8_t>& array) { s.read(array.ptr(), array.size()); }
