/*
 * Keeps one message in a character array that is either empty or ends in a single zero; setting
 * replaces it and appending grows it in front of that zero.
 */
#include "engine/errorMessage.h"

#include <cstring>

#include "cont/DynArray.h"
#include "foundation/log.h"

// Zero-terminated text, or no characters at all when there is no message.
DynArray<char> errorMessage;

void setErrorMessage(const char* text) {
  errorMessage.clear();
  if (!text || !*text) return;
  errorMessage.append(int(strlen(text)) + 1, text);
  logMessage("ERROR MESSAGE SET: %s", text);
}

void appendErrorMessage(const char* text, int len) {
  if (!text || len == 0) return;
  if (len < 0) len = int(strlen(text));
  if (len == 0) return;
  if (errorMessage.empty()) {
    errorMessage.push(0);
  } else {
    errorMessage.insert(errorMessage.size() - 1, '\n');
  }
  // Goes in before the terminator: "ab" becomes "ab\n" above, then "ab\ncd" here.
  errorMessage.insert(errorMessage.size() - 1, len, text);
}

const char* getErrorMessage() { return errorMessage.empty() ? "" : errorMessage.ptr(); }
