// A folder of a test's own under Windows's temporary folder, removed with what it holds.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace t55::tests {

class TempFolder {
public:
    explicit TempFolder(const std::string& prefix) {
        const std::filesystem::path base = std::filesystem::temp_directory_path();
        for (unsigned n = 0; n < 1000 && path_.empty(); ++n) {
            const std::filesystem::path candidate =
                base / (prefix + "-" + std::to_string(::GetCurrentProcessId()) + "-" +
                        std::to_string(n));
            if (::CreateDirectoryW(candidate.c_str(), nullptr) != 0) {
                path_ = candidate;
            }
        }
        if (path_.empty()) {
            ADD_FAILURE() << "cannot make a folder under " << base.string();
        }
    }
    ~TempFolder() {
        std::error_code ignored;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored)) {
            ::SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
        }
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace t55::tests
