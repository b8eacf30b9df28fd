// The out-of-memory error, the string helpers (numbers in general format with '.' whatever the
// locale, file extensions) and the program's command line.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "forms.h"
#include "state.h"

EOutOfMemory::EOutOfMemory() : Exception("Za mało pamięci") {}

void OutOfMemoryError() { throw EOutOfMemory(); }

std::string FloatToStr(double Value) {
    constexpr int kSignificantDigits = 15;
    if (std::isnan(Value)) return "NAN";
    if (std::isinf(Value)) return Value < 0 ? "-INF" : "INF";
    char buf[64];
    // to_chars ignores the C locale, so the separator is '.' under any LC_NUMERIC.
    auto res = std::to_chars(buf, buf + sizeof buf, Value, std::chars_format::general, kSignificantDigits);
    std::string text(buf, res.ptr);
    // Exponents as "1E20" and "1E-6": upper case, no '+', no leading zeros.
    const size_t e = text.find('e');
    if (e == std::string::npos) return text;
    std::string mantissa = text.substr(0, e);
    std::string exponent = text.substr(e + 1);
    const bool negative = !exponent.empty() && exponent[0] == '-';
    if (!exponent.empty() && (exponent[0] == '-' || exponent[0] == '+')) exponent.erase(0, 1);
    exponent.erase(0, std::min(exponent.find_first_not_of('0'), exponent.size() - 1));
    return mantissa + "E" + (negative ? "-" : "") + exponent;
}

std::string ExtractFileExt(const std::string& FileName) {
    const size_t dot = FileName.find_last_of("./");
    if (dot == std::string::npos || FileName[dot] != '.') return "";
    return FileName.substr(dot);
}

void SetCommandLine(int Argc, char** Argv) { gProcess.Params.assign(Argv, Argv + Argc); }

int ParamCount() { return gProcess.Params.empty() ? 0 : static_cast<int>(gProcess.Params.size()) - 1; }

std::string ParamStr(int Index) {
    const std::vector<std::string>& params = gProcess.Params;
    if (Index < 0 || static_cast<size_t>(Index) >= params.size()) return "";
    return params[static_cast<size_t>(Index)];
}
