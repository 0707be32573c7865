#pragma once
// A crashed program must not leave a core file: its memory holds the GPRS
// password of the configuration it worked on, the SIM PIN and the archive's
// office key, and a core file is readable by whoever can read the folder it
// lands in. kiro and kiro-cli call this first thing in main().

namespace kiro {

// Sets the process's core-file limit to 0 (POSIX; elsewhere nothing). True
// when the limit is 0 afterwards.
bool DisableCoreDumps();

} // namespace kiro
