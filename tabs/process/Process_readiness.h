#pragma once
// Readiness of a PIV step's Process record against its Output record: the
// engine's own set-up check on the processed image size, so that settings the
// engine refuses (an adaptive predictor window that cannot be made at the
// smallest half-width, a half-width beyond the image, windows larger than the
// image) block the step instead of failing on every pair.

#include "core/TabTools.h"

#include <QString>

// The engine's refusal of the Process record on images of the Output record's
// processed size, without the engine's header; empty when the engine accepts
// it. Any other failure of the set-up is reported the same way.
QString processSetupProblem(const TABpar& process, const TABpar& output);

// Whether the Output record knows the size of the step's images: until an
// image is read the size is a placeholder, and the settings cannot be judged
// against it (the Input and Output tabs say what is missing).
bool imageSizeKnown(const TABpar& output);
