// The process entry: runs the shell as the program body; a failure that escapes it is reported
// and ends the process with exit code 101.
#include "backend.hpp"
#include "failure.hpp"
#include "lib.hpp"

int main(int, char**) {
    brambleton::run_reporting_failure([] { brambleton::run_shell(); });
    brambleton::end_process(brambleton::kFatalExitCode);
}
