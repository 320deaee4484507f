#pragma once
// The points where tests reach inside the program, all in one place. Each
// is an empty function in the program, which then costs one test of it.

#include <QString>

#include <atomic>
#include <functional>

namespace testSeams {

// Runs once saveList has put the list file's companions (accumulator files,
// side file) in place, right before it commits the list file, with the
// list file's name: a test makes that commit fail, or ends the program there.
inline std::function<void(const QString& listFile)> saveListBeforeListCommit;

// Runs at the start of every pair or item of a pair task, with its index
// and a wait for the run's exit event (at most the given seconds; true
// once the event is set).
using WaitForExit = std::function<bool(double seconds)>;
inline std::function<void(int index, const WaitForExit& waitForExit)> pairTaskStart;

// Whether the folder scanner may list a folder; the file system answers when
// it is unset (root may list any folder, so tests answer here).
inline std::function<bool(const QString& folder)> imageSetFolderReadable;

// Runs on the main window's pool-start thread before the pool is built; a
// test holds the start here (until `quitting` turns true) or makes it fail
// by throwing.
inline std::function<void(const std::atomic<bool>& quitting)> parPoolStart;

// The clock of the live plot's pace, in seconds; the machine's steady clock
// when unset. A test that feeds results makes every one of them due.
inline std::function<double()> livePlotClock;

// Runs on a step worker's thread after each pair file of an earlier version
// is converted and its progress told, with the files done and the files to
// convert; a test holds the conversion there.
inline std::function<void(int done, int total)> earlierPairConverted;

// Runs on a step worker's thread right after it has sent the result of
// item `index`; a test counts the results sent while the window is held.
inline std::function<void(int index)> pairResultSent;

// The clock of a run's time statistics, in seconds; the machine's steady
// clock when unset.
inline std::function<double()> runClock;

// Runs when Run starts the queue, once the explorer is held; a test makes
// the start fail by throwing.
inline std::function<void()> runQueueStart;

// Runs once Run has marked the steps of its queue queued, before the first
// starts; a test makes the start fail there by throwing.
inline std::function<void()> runQueueStepsQueued;

// Runs once an opened project file has been taken into the store and its
// row selected; a test makes the retrieval fail there by throwing.
inline std::function<void()> projectTaken;

// Runs once saveList or saveRecord has put a record file in place, with
// its name: the tests read each file the program writes back with the
// reader's own rules.
inline std::function<void(const QString& file)> recordFileWritten;

// Runs once a store's log file (its history or its step log) is written,
// with its name: a test ends the program between the two.
inline std::function<void(const QString& file)> logFileWritten;

// Runs each time a list, as the window would save it, is read back in
// memory (rereadList, rereadRefusal); a test makes the read-back refuse the
// list by throwing.
inline std::function<void()> listReread;

// Runs each time a folder listing reads its folder from the disk.
inline std::function<void(const QString& folder)> folderRead;

} // namespace testSeams
