// LoadTexture when the pixel block cannot be allocated: the platform's out-of-memory error
// with its own message reaches the caller, and no dialog is shown. A program of its own,
// because it replaces the array allocation of the whole program.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "Teksturowanie.h"
#include "image_files.h"
#include "forms.h"
#include "platform_testing.h"

using namespace ImageFiles;

namespace {
// Array allocations of at least this many bytes fail while it is not 0.
size_t gFailFrom = 0;
}  // namespace

void* operator new[](size_t Size) {
    if (gFailFrom != 0 && Size >= gFailFrom) throw std::bad_alloc();
    if (void* p = std::malloc(Size ? Size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete[](void* P) noexcept { std::free(P); }
void operator delete[](void* P, size_t) noexcept { std::free(P); }

namespace {

TEST(LoadTextureOutOfMemory, TheBlockThatCannotBeAllocatedRaisesThePlatformsError) {
    TempDir dir;
    Bmp bmp;
    bmp.Width = 64;
    bmp.Height = 32;
    bmp.Pixels = Bytes(size_t(64) * 32 * 3, 0x80);
    const std::string path = dir.Write("wide.bmp", BuildBmp(bmp));
    std::vector<PlatformTesting::DialogRecord> dialogs;
    PlatformTesting::CaptureDialogs(&dialogs);

    int32_t width = 0, height = 0;
    std::unique_ptr<uint32_t[]> loaded(LoadTexture(path, width, height));
    ASSERT_NE(loaded, nullptr) << "the file itself loads";

    gFailFrom = size_t(64) * 32 * sizeof(uint32_t);
    try {
        loaded.reset(LoadTexture(path, width, height));
        ADD_FAILURE() << "no error";
    } catch (const EOutOfMemory& e) {
        EXPECT_EQ(e.Message(), "Za mało pamięci");
    } catch (...) {
        ADD_FAILURE() << "another error than the platform's out-of-memory one";
    }
    gFailFrom = 0;
    PlatformTesting::CaptureDialogs(nullptr);
    EXPECT_TRUE(dialogs.empty()) << "the loader's own dialog is for files it cannot read";
}

}  // namespace
