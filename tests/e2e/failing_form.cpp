// A test program whose main form throws from its construction, after its window and GL
// context exist: an Exception with a Polish text when FAILING_FORM_THROWS is "Exception",
// any other object otherwise.
#include <cstdlib>
#include <cstring>

#include "Kalvo.h"
#include "Program.h"

namespace {
const char* const kText = "Nie można utworzyć formy";
}

class TFailingForm : public TKalvo {
public:
    void Create(TComponent* Owner) override {
        TKalvo::Create(Owner);
        const char* thrown = std::getenv("FAILING_FORM_THROWS");
        if (thrown && std::strcmp(thrown, "Exception") == 0) throw Exception(kText);
        throw 42;
    }
    void DrawScene() override {}
};

TFailingForm* FailingForm = nullptr;

int WinMain() { return RunProgram(FailingForm); }
