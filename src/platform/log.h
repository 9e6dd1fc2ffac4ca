#pragma once

namespace trovela {

// The program's log: short lines for the person running it ("Trovela Synth: no audio
// output ..."), written to standard error unless a handler takes them (tests).
//
// Threads: any, the real-time ones included. Nothing here allocates or waits: a line is
// formatted into a fixed buffer and written with one write() call, and the texts already
// logged by LogOnce are kept as hashes in a fixed table.

// Receives each line, without its line end. Called on the thread that logs.
using LogHandler = void (*)(const char* line, void* context);

// Replaces where the lines go; nullptr goes back to standard error.
void SetLogHandler(LogHandler handler, void* context);

// Writes one line.
void LogLine(const char* line);

// Writes the line the first time this exact text is given and drops it afterwards; returns
// whether it was written. Up to 4096 distinct texts are remembered; past that, lines are
// written every time rather than lost.
bool LogOnce(const char* line);

// Forgets the texts LogOnce has seen (tests).
void ForgetLoggedLines();

}  // namespace trovela
