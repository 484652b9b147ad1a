// A window library of another build, placed beside the program by the test
// of its version check. Its entry says so when it runs, which it never
// should.
#include <cstdio>

extern "C" __attribute__((visibility("default"))) const char *peelmark_window_version()
{
    return "0.9.0.0";
}

extern "C" __attribute__((visibility("default"))) int peelmark_window_main(int, char **)
{
    std::puts("the window library of another version ran");
    return 0;
}
