#pragma once
// The memory the program has freed, handed back to the system.
//
// glibc keeps what is freed in its arenas (one per thread that allocated)
// and returns it only from the top of a heap: after a long run, the memory
// its pairs passed through stays resident although nothing holds it. A
// call walks every arena and gives back its free pages; without glibc it
// does nothing.
void returnFreedMemory();
