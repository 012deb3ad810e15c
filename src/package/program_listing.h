// Listing the package's programs behind the first run.
//
// A front end that starts a run at once needs program 1 before the port is
// opened, but the list of all programs only when the run offers the program
// choice, or when it shows the list.  Listing checks the sum of every program,
// a serial chain over every byte (a few milliseconds per 512 KiB), so a large
// package would hold the port back for tens of milliseconds.  When the walk
// over the package would ask and show nothing (WalkAsksNothing), the list is
// made behind the run instead: program 1 is descrambled at once, the others
// on a worker thread, and the walk itself runs when the list is first needed
// (SettleProgramList).  The list, program 1's label and the log are the same
// as after ReadFiles.
//
// Usage:
//   ReadFilesBehind(state, env, op);   // in place of ReadFiles
//   state.ProgramIndex = 1;
//   OpenFile(state, env, op, "", 0);
//   ...
//   SettleProgramList(state, env);     // before state.ProgramList is read
#pragma once

#include <atomic>
#include <thread>

#include "package/descramble_cache.h"
#include "package/package_reader.h"

namespace isp {

// The programs being descrambled behind the run, from program firstProgram
// to the end of the chain (none when firstProgram is past 65535).
// Destroying it calls the work off and waits for it (well under a
// millisecond).
class ListingInProgress {
  public:
    ListingInProgress(const PackageEnvironment& env, DescrambleCache cache, uint32_t firstProgram);
    ~ListingInProgress();
    ListingInProgress(const ListingInProgress&) = delete;
    ListingInProgress& operator=(const ListingInProgress&) = delete;

    // Waits for the work and hands over the descrambled programs.
    DescrambleCache Finish();

  private:
    std::atomic<bool> stop_{false};
    DescrambleCache cache_;
    std::thread worker_;
};

// ReadFiles, or, when the walk would ask and show nothing, the same list left
// to be made behind the run (state.ProgramList stays empty until
// SettleProgramList).  Returns what ReadFiles returns; NoProgram when the
// walk was left for later.
LoadResult ReadFilesBehind(PackageState& state, const PackageEnvironment& env, Operator& op);

// Makes the list left by ReadFilesBehind: waits for the programs still being
// descrambled and walks the package on a copy of the state, so that the
// loaded program, its label and the log stay as they are.  Does nothing when
// no list is pending.
void SettleProgramList(PackageState& state, const PackageEnvironment& env);

}  // namespace isp
