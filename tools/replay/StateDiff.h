// The difference of two state dumps of the replay harness ("<where> <what> = <value>" lines): what
// names the variables a mismatch is made of.
#pragma once

#include <string>

namespace replay {

// The items whose values differ, one "<where> <what>: <a> | <b>" line each ("(none)" for an item
// one dump lacks), in the first dump's order, then the items only the second has.
std::string DiffDumps(const std::string& a, const std::string& b);

}  // namespace replay
