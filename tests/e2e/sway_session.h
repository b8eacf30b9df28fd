// A private headless sway for one test (scripts/with-sway): two outputs whose scales the test
// changes while a client runs, windows moved and resized through swaymsg, and pictures of each
// output in its own pixels. Processes and pictures are in harness.h.
#pragma once

#include "harness.h"

namespace e2e {

// The outputs sway makes: HEADLESS-1 first, HEADLESS-2 beside it.
inline const std::string kFirstOutput = "HEADLESS-1";
inline const std::string kSecondOutput = "HEADLESS-2";

class SwaySession {
public:
    // Outputs of 1440x1200 pixels at these scales; every window floats at its own size, in the
    // top left corner when it appears.
    SwaySession(double FirstScale, double SecondScale);
    ~SwaySession();
    SwaySession(const SwaySession&) = delete;
    SwaySession& operator=(const SwaySession&) = delete;

    // A client of this compositor: `Base` with its sockets and Qt's Wayland plugin over it.
    std::map<std::string, std::string> Environment(std::map<std::string, std::string> Base) const;
    Child Launch(const std::string& Program, const std::string& Workdir,
                 const std::map<std::string, std::string>& Base = {});
    // Runs one sway command ("output HEADLESS-1 scale 2", "[app_id=x] move container to ...").
    void Command(const std::string& Command);
    // The output's picture in its own pixels; empty while it has none.
    Image Screenshot(const std::string& Output);
    // Polls the output's pictures until Pred accepts one; returns it, or nothing after the
    // timeout (the last picture is then in Last()).
    std::optional<Image> WaitForPicture(const std::string& Output, const std::function<bool(const Image&)>& Pred,
                                        milliseconds Timeout = kTimeout);
    const Image& Last() const { return FLast; }

private:
    std::optional<Child> FSway;                       // scripts/with-sway, serving
    std::map<std::string, std::string> FEnvironment;  // what its clients get
    std::string FDir;                                 // its runtime folder, for pictures
    Image FLast;
};

}  // namespace e2e
