#pragma once
// What the exception report (printException, core/Fluxa_pypacks.h) makes of
// a stack frame.

#include <string>

// The file of this program's sources that a stack frame's recorded source
// name stands for, as a full path; empty for a frame outside them.
std::string ownSourceFile(const std::string& recorded);
