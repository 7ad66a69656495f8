// The runner's start-up as far as it is built: find the data file named on the command line,
// read it, check its container, take the compiled code's tables and shut down cleanly.
#pragma once

// Runs the runner on the process arguments; returns the process exit status.
int Runner_Boot(int argc, char** argv);
