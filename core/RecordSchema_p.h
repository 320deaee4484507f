#pragma once
// The schema's checks on a parsed file's values (see RecordSchema.h),
// private to the core library with its RapidJSON settings.

#include "core/RecordSchema.h"

#include <rapidjson/document.h>

namespace recordSchema {

// As checkField on a built value, on the value as the file holds it; a
// reference into the side file passes (its value is checked once read).
void checkField(const TABpar& defaults, const QString& name, const rapidjson::Value& loaded, const Context& context);

// What a whole record read from a file mends beyond its fields, with
// context.mended: a Process record with more window rows than the tab
// takes, which an earlier release let the user store, keeps the first rows
// and the last (the finest, the result's grid), its per-row lists and
// selected row in step, told once. The run record's copy of such a record
// is mended as it is taken (takenValue, checkedValue).
void mendRecord(TABpar& record, const Context& context);

// Whether field `name` of `defaults`' class is a value of the window's
// layout (its geometry and state, splitters, scrolls, panes): one the
// schema refuses costs the layout, never the work (the reader sets it to
// its default, told).
bool holdsLayout(const TABpar& defaults, const QString& name);

} // namespace recordSchema
