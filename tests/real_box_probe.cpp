// A GL test that meets a real message box without capturing dialogs: the GL tests' main must
// fail it at once with the box's text (its ctest entry passes on just that failure)
// instead of leaving the box open until the test's timeout.
#include <gtest/gtest.h>

#include "TestSupport.h"

TEST(RealBoxProbe, ShowsAMessageWithoutCapturingIt) {
    auto form = MakeForm<TProbeForm>();
    form->Show();
    ShowMessage("Okno próbne");
}
