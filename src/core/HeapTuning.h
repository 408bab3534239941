#pragma once
// Heap settings for the offline side, set once at program start.

namespace zemlar {

// Day files are read into tables of about 10 MB that are dropped again at
// the next day. With the C library's defaults each such block goes back to
// the kernel when freed and is faulted in anew for the next day, which
// costs more than reading the file. Freed blocks up to 32 MB stay in the
// heap, which is given back only above 128 MB of free space at its top.
void TuneHeapForDayFiles();

} // namespace zemlar
