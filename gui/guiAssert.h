#pragma once
// Fatal assertions of the toolkit that name their module and line in the standard form, so
// the message stays the same when the source files move around.
#include "foundation/log.h"

[[noreturn]] inline void guiAssertFailed(const char* module, int line, const char* expr) {
  fatalError("%s(%d): failed ASSERT(%s)", module, line, expr);
}
