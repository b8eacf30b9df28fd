// The fuzzers' seeds: with KALVO_SEED_DIR set, every file the texture tests load is also
// copied there, named after the running test, the file and its content (tests/fuzz/run seeds
// collects them), so that the names stay when other cases are added.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

inline void SaveSeed(const std::string& Path) {
    const char* folder = std::getenv("KALVO_SEED_DIR");
    if (!folder || !std::filesystem::is_regular_file(Path)) return;
    std::ifstream file(Path, std::ios::binary);
    uint64_t hash = 14695981039346656037u;  // 64-bit FNV-1a
    for (auto byte = std::istreambuf_iterator<char>(file); byte != std::istreambuf_iterator<char>(); ++byte)
        hash = (hash ^ static_cast<uint8_t>(*byte)) * 1099511628211u;
    char content[9];
    std::snprintf(content, sizeof content, "%08x", static_cast<unsigned>(hash >> 32));
    const std::string name = std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
                             content + "-" + std::filesystem::path(Path).filename().string();
    std::filesystem::copy_file(Path, std::filesystem::path(folder) / name,
                               std::filesystem::copy_options::overwrite_existing);
}
