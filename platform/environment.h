// Shared inside platform/ only, free of Qt: the process's environment variables read as strings,
// for the parts that look at the environment before Qt starts (the entry, the display probes).
#pragma once

#include <cstdlib>
#include <string>

// The variable's value, or "" when it is not set: a variable set empty reads the same.
inline std::string Variable(const char* Name) {
    const char* value = std::getenv(Name);
    return value ? value : "";
}
