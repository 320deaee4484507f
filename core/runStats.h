#pragma once
// Time texts and the choice of worker processes and engine threads of a run.

#include <QString>

#include <utility>

// Seconds as H:MM:SS ("1 day, 1:00:00" from 24 hours on). Without
// milliseconds dt is rounded to the nearest second (halves to even); with
// them it is rounded to milliseconds first, so 59.9996 s reads 0:01:00.000.
QString deltaTime2String(double dt, bool FlagMilliseconds = false);

// (engine threads per process, worker processes) that finish nImgs pairs
// soonest on totCore processors when each further thread is worth penCore
// times the one before. Without pairs: one process with one thread.
std::pair<int, int> optimalPivCores(int totCore, int nImgs, double penCore = 1.0);
