#pragma once
// Worker threads of a run yield to the window: their scheduling priority is
// lowered so that the GUI thread gets a core as soon as it wakes, while the
// workers still take every core the GUI thread leaves idle.

// Nice increment of worker threads (Linux); Windows uses "below normal".
inline constexpr int workerNiceIncrement = 10;

// Lowers the calling thread's priority (threads it starts later inherit it
// on Linux). Never fails: a refusal leaves the priority as it was.
void lowerWorkerThreadPriority();
