#pragma once
// Registration of the record classes of core in the record registry, so
// that record files can build every record by its class name. Call it once
// before reading records (the record-file reader does); further calls do
// nothing. A function, not static initialisers, because the static-library
// linker drops object files that nothing references.

void registerRecordClasses();
