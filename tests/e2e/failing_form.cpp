// A test program that throws, by FAILING_FORM_WHERE: its main form from its construction, after
// its window and GL context exist (unset); its WinMain itself, outside the guarded entry
// sequence ("WinMain"); once shown, the scene of every frame while the form spins, the key
// handler's frame included ("DrawScene"); or every lighting set-up ("SetupLights"). It throws an
// Exception with a Polish text when FAILING_FORM_THROWS is "Exception", any other object
// otherwise.
#include <cstdlib>
#include <cstring>

#include "Kalvo.h"

namespace {
const char* const kText = "Nie można utworzyć formy";

bool Is(const char* Variable, const char* Value) {
    const char* value = std::getenv(Variable);
    return value && std::strcmp(value, Value) == 0;
}

[[noreturn]] void Throw() {
    if (Is("FAILING_FORM_THROWS", "Exception")) throw Exception(kText);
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
