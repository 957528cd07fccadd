// The resources of the programs in dist/, as Explorer and the loader read
// them: the version of project() in each version resource, the copyright and
// licence of LICENSE, a manifest of that version that asks for no elevation
// (and, for the dialog, declares per-monitor DPI awareness), and the icon in
// each size Windows picks from.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ictag/Version.h"
#include "platform/win32/Utf16.h"

namespace ictag {
namespace {

class ProgramResources : public ::testing::TestWithParam<const wchar_t*> {
protected:
    void SetUp() override {
        path_ = std::wstring(ICTAG_DIST_DIR_W) + L"\\" + GetParam();
        module_ = LoadLibraryExW(path_.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        ASSERT_NE(module_, nullptr) << Utf16ToUtf8(path_);
    }
    void TearDown() override {
        if (module_ != nullptr) FreeLibrary(module_);
    }

    std::string Resource(const wchar_t* type, const wchar_t* name) const {
        HRSRC found = FindResourceW(module_, name, type);
        if (found == nullptr) return {};
        return std::string(static_cast<const char*>(LockResource(LoadResource(module_, found))),
                           SizeofResource(module_, found));
    }

    std::wstring path_;
    HMODULE module_ = nullptr;
};

TEST_P(ProgramResources, VersionCopyrightAndLicence) {
    DWORD ignored = 0;
    std::vector<unsigned char> info(GetFileVersionInfoSizeW(path_.c_str(), &ignored));
    ASSERT_FALSE(info.empty());
    ASSERT_TRUE(GetFileVersionInfoW(path_.c_str(), 0, static_cast<DWORD>(info.size()), info.data()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT size = 0;
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &size));
    EXPECT_EQ(fixed->dwFileVersionMS, static_cast<DWORD>(kVersionMajor << 16 | kVersionMinor));
    EXPECT_EQ(fixed->dwFileVersionLS, static_cast<DWORD>(kVersionPatch << 16 | kVersionTweak));
    EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
    EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);

    auto text = [&](const wchar_t* name) {
        wchar_t* value = nullptr;
        UINT length = 0;
        const std::wstring key = std::wstring(L"\\StringFileInfo\\041104B0\\") + name;
        if (!VerQueryValueW(info.data(), key.c_str(), reinterpret_cast<void**>(&value), &length)) return std::string();
        return Utf16ToUtf8(std::wstring(value, length > 0 ? length - 1 : 0));
    };
    EXPECT_EQ(text(L"FileVersion"), kProgramVersion);
    EXPECT_EQ(text(L"OriginalFilename"), Utf16ToUtf8(GetParam()));
    // kVersionNotice: the copyright line, then "License: MIT".
    std::string notice = kVersionNotice;
    const std::size_t end = notice.find('\n');
    EXPECT_EQ(text(L"LegalCopyright"), notice.substr(0, end) + ", " + notice.substr(end + 1, notice.size() - end - 2));
}

TEST_P(ProgramResources, ManifestOfTheVersionWithoutElevation) {
    const std::string manifest = Resource(MAKEINTRESOURCEW(24), MAKEINTRESOURCEW(1));  // RT_MANIFEST
    ASSERT_FALSE(manifest.empty());
    EXPECT_NE(manifest.find(std::string("version=\"") + kProgramVersion + "\" processorArchitecture=\"amd64\""),
              std::string::npos)
        << manifest;
    EXPECT_NE(manifest.find("level=\"asInvoker\""), std::string::npos);
    // The dialog lays itself out for each monitor's DPI; the console program
    // has no window of its own.
    const bool dialog = std::wstring(GetParam()) == L"ictag-dirora.exe";
    EXPECT_EQ(manifest.find(">PerMonitorV2") != std::string::npos, dialog) << manifest;
}

TEST_P(ProgramResources, IconInEachSize) {
    // The first icon group is the program's in Explorer.
    std::wstring group;
    EnumResourceNamesW(
        module_, MAKEINTRESOURCEW(14),  // RT_GROUP_ICON
        [](HMODULE, LPCWSTR, LPWSTR name, LONG_PTR out) -> BOOL {
            *reinterpret_cast<std::wstring*>(out) = IS_INTRESOURCE(name)
                                                        ? L"#" + std::to_wstring(reinterpret_cast<ULONG_PTR>(name))
                                                        : name;
            return FALSE;
        },
        reinterpret_cast<LONG_PTR>(&group));
    ASSERT_FALSE(group.empty());
    const std::string directory = Resource(MAKEINTRESOURCEW(14), group.c_str());
    ASSERT_GE(directory.size(), 6u);
    // GRPICONDIR: 3 words, then 14-byte entries whose first byte is the width
    // (0 for 256).
    const int count = static_cast<unsigned char>(directory[4]) | static_cast<unsigned char>(directory[5]) << 8;
    ASSERT_EQ(directory.size(), 6u + 14u * count);
    std::vector<int> widths;
    for (int i = 0; i < count; ++i) {
        const int width = static_cast<unsigned char>(directory[6 + 14 * i]);
        widths.push_back(width == 0 ? 256 : width);
    }
    for (int pixels : {16, 32, 48, 256}) {
        EXPECT_NE(std::find(widths.begin(), widths.end(), pixels), widths.end()) << pixels;
    }
}

INSTANTIATE_TEST_SUITE_P(Dist, ProgramResources, ::testing::Values(L"ictag.exe", L"ictag-dirora.exe"),
                         [](const ::testing::TestParamInfo<const wchar_t*>& info) {
                             return info.index == 0 ? std::string("ictag") : std::string("dialog");
                         });

}  // namespace
}  // namespace ictag
