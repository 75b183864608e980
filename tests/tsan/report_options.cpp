// Linked into every program of the thread-sanitizer build: its reports go
// to files in the build directory, one a process, so that a race found in
// the program under a terminal or in a child of a test is not lost on a
// screen nobody reads. The test script fails when any is there.
extern "C" const char* __tsan_default_options() {
    return "log_path=" HARUMO_TSAN_REPORTS "/report:halt_on_error=0:second_deadlock_stack=1";
}
