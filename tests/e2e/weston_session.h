// A private Wayland compositor for one test: weston, headless or as a window of an X session
// (whose real input it then takes), screenshots of its output and where a client's window
// stands on them. Processes, pictures and the X session itself are in harness.h.
#pragma once

#include "harness.h"

namespace e2e {

// A client's window as it stands on the output, in device pixels: the frame with Qt's own
// decoration, and the client area inside it.
struct OutputWindow {
    Rect Frame, Client;
};

class WestonSession {
public:
    // Headless, with an output of 1280x1024 logical pixels at the given scale; it takes no input.
    explicit WestonSession(int Scale = 1);
    // A 1024x768 window of the X session, which gets that session's keyboard and mouse.
    explicit WestonSession(XSession& Session);
    ~WestonSession();
    WestonSession(const WestonSession&) = delete;
    WestonSession& operator=(const WestonSession&) = delete;

    // A client of this compositor: `Base` (an X session's environment, whose display GLUT
    // opens) with this compositor's socket and Qt's Wayland plugin over it.
    std::map<std::string, std::string> Environment(std::map<std::string, std::string> Base) const;
    Child Launch(const std::string& Program, const std::string& Workdir,
                 const std::map<std::string, std::string>& Base);

    // The whole output in device pixels, as weston-screenshooter takes it.
    Image Screenshot();
    // Polls screenshots until Pred accepts one; returns it, or nothing after the timeout.
    std::optional<Image> WaitForPicture(const std::function<bool(const Image&)>& Pred,
                                        milliseconds Timeout = kTimeout);
    // The X window that shows the output (the X session's compositor only), for input.
    WindowId Window() const { return FWindow; }

private:
    void Start(const std::vector<std::string>& Options, const std::map<std::string, std::string>& Env);

    std::optional<Child> FWeston;                     // scripts/with-weston, serving
    std::map<std::string, std::string> FEnvironment;  // what its clients get
    std::string FDir;                                 // its runtime folder, for screenshots
    WindowId FWindow = 0;
    Image FLast;  // saved beside the test when it has failed
};

// The frame of the one client window on an output picture: all that is not the desktop's
// background; empty while there is none.
Rect WindowFrame(const Image& Output);
// That window with the black client area inside its decoration; nothing while there is none.
std::optional<OutputWindow> FindOutputWindow(const Image& Output);
// The region of a picture as a picture of its own.
Image Crop(const Image& Picture, const Rect& Region);

}  // namespace e2e
