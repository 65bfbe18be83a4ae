// The process entry: runs the shell as the program body; a failure that escapes it is reported
// and ends the process with exit code 101.
#include <exception>

#include "fatal_failure.hpp"
#include "run_shell.hpp"

int main(int, char**) {
    try {
        brambleton::run_shell();
    } catch (...) {
        brambleton::end_with_failure(brambleton::caught_failure(std::current_exception()));
    }
}
