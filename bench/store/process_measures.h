// What a process has used so far, measured by the system it runs on: the
// load probe's clock (process_measures_posix.cpp natively,
// bench/wine/process_measures_win32.cpp in the Windows build).
#pragma once

namespace qym::bench {

// The CPU time of the whole process, all threads, in milliseconds.
double ProcessCpuMs();
// The page faults the process has taken; -1 where the system does not
// count them.
long ProcessPageFaults();

}  // namespace qym::bench
