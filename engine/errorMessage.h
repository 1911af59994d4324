#pragma once
// The on-screen error text: the shader reload writes it, the error bar draws it while it is not
// empty.

// Replaces the message; null or empty clears it. A non-empty text is logged.
void setErrorMessage(const char* text);
// Appends a line (a line feed goes before it unless the message is empty); len < 0 means up to
// the terminating zero. A null text or nothing to append changes nothing.
void appendErrorMessage(const char* text, int len);
// The current message, "" when there is none.
const char* getErrorMessage();
