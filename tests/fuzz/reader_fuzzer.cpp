// A libFuzzer target for one texture reader: each input goes through LoadTexture, the loader's
// own entry, as a file whose extension (KALVO_FUZZ_EXTENSION) picks the reader. Dialogs are
// recorded, not shown. Built only in the clang fuzzing build; tests/fuzz/run drives it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Teksturowanie.h"
#include "platform_testing.h"

namespace {

// The input file, in a folder of this process's own under the temporary folder.
std::string gInput;

void RemoveInputFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(gInput).parent_path(), ignored);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string folder = (std::filesystem::temp_directory_path() / "kalvo-fuzz-XXXXXX").string();
    if (!mkdtemp(folder.data())) std::abort();
    gInput = folder + "/texture" KALVO_FUZZ_EXTENSION;
    std::atexit(RemoveInputFolder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    std::FILE* file = std::fopen(gInput.c_str(), "wb");
    if (!file || std::fwrite(Data, 1, Size, file) != Size || std::fclose(file) != 0) std::abort();

    static std::vector<PlatformTesting::DialogRecord> dialogs;
    PlatformTesting::CaptureDialogs(&dialogs);
    dialogs.clear();
    constexpr int32_t kUntouched = -7;
    int32_t width = kUntouched, height = kUntouched;
    uint32_t* block = LoadTexture(gInput, width, height);

    // Either a whole opaque picture and no dialog, or one dialog and the size left alone.
    if (block) {
        if (!dialogs.empty() || width <= 0 || height <= 0) std::abort();
        const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
        for (size_t i = 0; i < count; ++i)
            if (block[i] >> 24 != 0xFF) std::abort();
    } else if (dialogs.size() != 1 || width != kUntouched || height != kUntouched) {
        std::abort();
    }
    delete[] block;
    return 0;
}
