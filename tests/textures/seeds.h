// The fuzzers' seeds: with KALVO_SEED_DIR set, every file the texture tests load is also
// copied there, named after the running test (tests/fuzz/run seeds collects them).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

inline void SaveSeed(const std::string& Path) {
    const char* folder = std::getenv("KALVO_SEED_DIR");
    if (!folder || !std::filesystem::is_regular_file(Path)) return;
    static int count = 0;
    const std::string name = std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
                             std::to_string(++count) + "-" + std::filesystem::path(Path).filename().string();
    std::filesystem::copy_file(Path, std::filesystem::path(folder) / name,
                               std::filesystem::copy_options::overwrite_existing);
}
