#include <gtest/gtest.h>
#include <QWindow>
#include <cstdio>
#include "TestSupport.h"

TEST(Exp, Sizes) {
    std::vector<PlatformTesting::DialogRecord> d;
    PlatformTesting::CaptureDialogs(&d);
    auto f = MakeForm<TProbeForm>();
    printf("log after construct:"); for (auto& s : f->Log) printf(" %s", s.c_str()); printf("\n");
    printf("client %d x %d frames %d\n", f->ClientWidth(), f->ClientHeight(), f->Frames);
    f->Log.clear();
    bool ok = ResizeClient(*f, 800, 400);
    printf("resize hidden ok=%d log=%zu frames=%d\n", ok, f->Log.size(), f->Frames);
    PumpEvents(200);
    printf("after pump log=%zu frames=%d\n", f->Log.size(), f->Frames);
    QWindow* w = WindowOf(*f);
    w->resize(0, 400);
    printf("after resize(0,400): %d x %d\n", f->ClientWidth(), f->ClientHeight());
    f->Log.clear();
    PumpEvents(200);
    printf("after pump: %d x %d log=%zu\n", f->ClientWidth(), f->ClientHeight(), f->Log.size());
    w->resize(800, 0);
    printf("after resize(800,0): %d x %d\n", f->ClientWidth(), f->ClientHeight());
    PumpEvents(200);
    printf("after pump: %d x %d log=%zu\n", f->ClientWidth(), f->ClientHeight(), f->Log.size());
    f->Show();
    f->Frames = 0; f->Log.clear();
    bool ex = WaitFor([&]{ return w->isExposed(); });
    PumpEvents(300);
    printf("shown exposed=%d frames=%d %d x %d\n", ex, f->Frames, f->ClientWidth(), f->ClientHeight());
    w->resize(0, 400);
    printf("shown after resize(0,400): %d x %d\n", f->ClientWidth(), f->ClientHeight());
    f->Log.clear();
    PumpEvents(200);
    printf("after pump: %d x %d log=%zu\n", f->ClientWidth(), f->ClientHeight(), f->Log.size());
    PlatformTesting::CaptureDialogs(nullptr);
}
