#pragma once
// The priority of the worker threads of a run. Below the window's, any ordinary job
// that competed for the cores took most of them from the workers (a run took 2.5 to
// 3 times as long); at the window's own priority the workers keep their share, and
// the window still gets a core as soon as it wakes (the scheduler favours a thread
// that wakes from a sleep over one that has been running).

// Nice increment of worker threads (Linux); on Windows "below normal" when above 0.
inline constexpr int workerNiceIncrement = 0;

// Lowers the calling thread's priority by the increment (threads it starts later
// inherit it on Linux). Never fails: a refusal leaves the priority as it was.
void lowerWorkerThreadPriority();
