// A stand-in for the library that records every exported call, so that tests can hold the
// replayed sequence against the engine's protocol. It can also be told to fail one call.
#pragma once

#include <string>
#include <vector>

namespace replay_test {

// One line per call: the function name and the record fields the test looks at.
std::vector<std::string>& Calls();

// The `occurrence`-th call (from 1) of `function` throws the library's error value.
void FailCall(const std::string& function, int occurrence);

void Reset();

}  // namespace replay_test
