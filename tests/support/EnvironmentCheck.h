// Fails a test that leaves the process environment other than it found it: a later test of the
// same program would find its folders, settings file or answers pointing where that test left
// them, and pass or fail by the order the tests run in.
#pragma once

namespace kw::test {

// Watches every test of the program from here on; call after the test framework is set up.
void WatchEnvironment();

}  // namespace kw::test
