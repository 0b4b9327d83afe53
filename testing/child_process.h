#pragma once
// Runs a piece of a test in a forked child process, for tests of what
// another process sees: byte-range locks, share modes, deletes and renames
// of files that this process holds.
//
// The child forgets the engine's file list inherited from the parent (its
// descriptors are closed, the parent's locks stay), so it opens the files
// anew, as any other process would. It reports one integer back through a
// pipe; the body's engine exceptions come back as their code. The parent
// waits for the child, so no test needs to sleep: run one child per step,
// with the parent changing its state between the steps.
//
// Only the parent may use GoogleTest assertions.

#include <functional>

namespace lumora::testing {

// What RunInChildProcess gives when the child died without reporting.
inline constexpr int kChildFailed = -999999;

// Forks, runs body in the child and gives its result: the body's return
// value, the engine code of an exception it let out (11047 for another
// exception), or kChildFailed.
int RunInChildProcess(const std::function<int()>& body);

}  // namespace lumora::testing
