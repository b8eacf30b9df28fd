// The private sway of a test: started by scripts/with-sway, driven through swaymsg, its
// outputs' pictures taken with grim as PPM files in its runtime folder.
#include "sway_session.h"

#include <unistd.h>

#include <sstream>

namespace e2e {
namespace {

const char* const kWithSway = KALVO_WITH_SWAY;

// A scale as sway reads it: "1.5", not "1.500000".
std::string ScaleText(double Scale) {
    // Default stream formatting keeps at most six significant digits and drops trailing zeros, so
    // 2.0 becomes "2".
    std::ostringstream text;
    text << Scale;
    return text.str();
}

}  // namespace

SwaySession::SwaySession(double FirstScale, double SecondScale) {
    FEnvironment = ServeSession(FSway, {kWithSway, "--scale", ScaleText(FirstScale), "--second-scale",
                                        ScaleText(SecondScale), "--serve"}, {});
    // A missing name yields an empty string here, so the next check covers both a missing and an
    // empty folder.
    FDir = FEnvironment["XDG_RUNTIME_DIR"];
    if (FDir.empty()) Fail(std::string(kWithSway) + " started no compositor");
    // Ready once both outputs show their background.
    for (const std::string& output : {kFirstOutput, kSecondOutput})
        if (!WaitForPicture(output, [](const Image& Shot) { return Shot.Width() > 0; }))
            Fail("sway shows no picture on " + output);
}

// FSway is declared first and would otherwise be destroyed last; the reset ends it while the other
// members still exist.
SwaySession::~SwaySession() { FSway.reset(); }

std::map<std::string, std::string> SwaySession::Environment(std::map<std::string, std::string> Base) const {
    // On a name present in both, the session's value wins; Base is a copy, so the caller's map
    // stays as it was.
    for (const auto& [name, value] : FEnvironment) Base[name] = value;
    return Base;
}

Child SwaySession::Launch(const std::string& Program, const std::string& Workdir,
                          const std::map<std::string, std::string>& Base) {
    return Child({Program}, Environment(Base), Workdir);
}

void SwaySession::Command(const std::string& Command) {
    Child message({"swaymsg", Command}, Environment({}), "", Streams::kDiscard);
    if (message.WaitExit() != 0) Fail("sway refused: " + Command);
}

Image SwaySession::Screenshot(const std::string& Output) {
    const std::string ppm = FDir + "/" + Output + ".ppm";
    Child grim({"grim", "-t", "ppm", "-o", Output, ppm}, Environment({}), "", Streams::kDiscard);
    // A failed grim gives an empty image, which lets polling go on, and leaves FLast at the last
    // picture read.
    if (grim.WaitExit() != 0) return {};
    FLast = ReadPpm(ppm);
    unlink(ppm.c_str());
    return FLast;
}

std::optional<Image> SwaySession::WaitForPicture(const std::string& Output,
                                                 const std::function<bool(const Image&)>& Pred, milliseconds Timeout) {
    Image shot;
    // Pred also receives the empty image of a failed screenshot, so it must cope with zero width,
    // as the constructor's test does. The assignment keeps the accepted picture for the return.
    if (!WaitUntil([&] { return Pred(shot = Screenshot(Output)); }, Timeout)) return std::nullopt;
    return shot;
}

}  // namespace e2e
