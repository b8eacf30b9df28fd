// A test program that writes its command line as ParamCount and ParamStr give it, from one
// below the first index to one above the last, each argument's bytes in hex, one a line. Opens
// no window. It describes its arguments for --help.
#include <cstdio>
#include <string>

#include "platform.h"

const char* ProgramUsage() { return "Writes each ARGUMENT's bytes in hex, one a line.\nNo keys."; }

int WinMain() {
    std::printf("%d\n", ParamCount());
    for (int i = -1; i <= ParamCount() + 1; ++i) {
        std::printf("%d:", i);
        for (unsigned char byte : ParamStr(i)) std::printf("%02x", byte);
        std::printf("\n");
    }
    return 0;
}
