// Runtime error reporting. Every runtime error of the runner and of compiled game code goes
// through QZError. Until script exceptions exist, a report records its text and returns.
#pragma once

// Formats the message (into 1024 bytes) and reports it.
void QZError(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
extern "C" void QZErrorC(const char* text);

// While true, QZError only sets Code_Error_Occured.
extern bool g_fSuppressErrors;
// A runtime error happened while errors were suppressed.
extern bool Code_Error_Occured;

// The text of the last report (empty when none); for tests and the error variables.
const char* Error_LastMessage();
