#pragma once
// The schema's checks on a parsed file's values (see RecordSchema.h),
// private to the core library with its RapidJSON settings.

#include "core/RecordSchema.h"

#include <rapidjson/document.h>

namespace recordSchema {

// As checkField on a built value, on the value as the file holds it; a
// reference into the side file passes (its value is checked once read).
void checkField(const TABpar& defaults, const QString& name, const rapidjson::Value& loaded, const Context& context);

} // namespace recordSchema
