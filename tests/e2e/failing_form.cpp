// A test program that throws, by FAILING_FORM_WHERE: its main form from its construction, after
// its window and GL context exist (unset); its WinMain itself, outside the guarded entry
// sequence ("WinMain"); once shown, the scene of every frame while the form spins, the key
// handler's frame included ("DrawScene"); every lighting set-up ("SetupLights"); or every tick
// of a 1 ms timer ("Timer"). By FAILING_FORM_THROWS it throws an Exception with a Polish text
// ("Exception"), an Exception whose text carries the error's number ("Numbered"), one of two
// texts in turn ("Alternating"), a std::runtime_error with the number ("RuntimeError"), or any
// other object (unset).
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "Kalvo.h"

namespace {
const char* const kText = "Nie można utworzyć formy";

bool Is(const char* Variable, const char* Value) {
    const char* value = std::getenv(Variable);
    return value && std::strcmp(value, Value) == 0;
}

[[noreturn]] void Throw() {
    static int thrown = 0;
    const std::string number = std::to_string(++thrown);
    if (Is("FAILING_FORM_THROWS", "Exception")) throw Exception(kText);
    if (Is("FAILING_FORM_THROWS", "Numbered")) throw Exception("Nie można narysować klatki " + number);
    if (Is("FAILING_FORM_THROWS", "Alternating"))
        throw Exception(thrown % 2 ? "Nie można narysować sceny" : "Nie można wczytać tekstury");
    if (Is("FAILING_FORM_THROWS", "RuntimeError")) throw std::runtime_error("Zła współrzędna " + number);
    throw 42;
}
}  // namespace

class TFailingForm : public TKalvo {
public:
    void Create(TComponent* Owner) override {
        TKalvo::Create(Owner);
        if (Is("FAILING_FORM_WHERE", "DrawScene") || Is("FAILING_FORM_WHERE", "SetupLights")) {
            // A key handler that ends with a frame, as the demo's does.
            OnKeyDown = [this](TObject*, WORD&, TShiftState) { RenderFrame(); };
            StartFreeRotation(1, 0, 0);
            FBuilt = true;
            return;
        }
        if (Is("FAILING_FORM_WHERE", "Timer")) {
            auto* timer = new TTimer(this);
            timer->SetInterval(1);
            timer->OnTimer = [](TObject*) { Throw(); };
            return;
        }
        Throw();
    }
    void DrawScene() override {
        if (Is("FAILING_FORM_WHERE", "DrawScene")) Throw();
    }
    void SetupLights() override {
        if (FBuilt && Is("FAILING_FORM_WHERE", "SetupLights")) Throw();
    }

private:
    bool FBuilt = false;
};

TFailingForm* FailingForm = nullptr;

int WinMain() {
    if (Is("FAILING_FORM_WHERE", "WinMain")) Throw();
    return RunProgram(FailingForm);
}
