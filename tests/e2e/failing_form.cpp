// A test program that throws: its main form from its construction, after its window and GL
// context exist, or with FAILING_FORM_WHERE=WinMain its WinMain itself, outside the guarded
// entry sequence. It throws an Exception with a Polish text when FAILING_FORM_THROWS is
// "Exception", any other object otherwise.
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
        Throw();
    }
    void DrawScene() override {}
};

TFailingForm* FailingForm = nullptr;

int WinMain() {
    if (Is("FAILING_FORM_WHERE", "WinMain")) Throw();
    return RunProgram(FailingForm);
}
