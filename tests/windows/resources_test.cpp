// The resources of Ostrel.exe itself, read back from the built file: version block, icon group
// and manifest.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "config/identity.hpp"
#include "src/platform/windows/wide_text.hpp"

namespace qelto::platform::windows {
namespace {

const wchar_t* const product_path = L"" QELTO_OSTREL_EXE;

std::vector<std::byte> product_version_block() {
  const DWORD size = GetFileVersionInfoSizeW(product_path, nullptr);
  std::vector<std::byte> block(size);
  if (size == 0 || !GetFileVersionInfoW(product_path, 0, size, block.data())) block.clear();
  return block;
}

// The product loaded for its resources only: nothing of it runs.
HMODULE product_module() {
  static const HMODULE module = LoadLibraryExW(
      product_path, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  return module;
}

std::string version_string(std::vector<std::byte>& block, const wchar_t* name) {
  const std::wstring query = std::wstring(L"\\StringFileInfo\\000004b0\\") + name;
  wchar_t* value = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(block.data(), query.c_str(), reinterpret_cast<void**>(&value), &length)) {
    return "<missing>";
  }
  return to_utf8(std::wstring_view(value, length > 0 ? length - 1 : 0));
}

TEST(VersionBlock, ReadsBackAsTheIdentityGivesIt) {
  auto block = product_version_block();
  ASSERT_FALSE(block.empty());

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  unsigned major = 0, minor = 0, patch = 0;
  ASSERT_EQ(std::sscanf(std::string(config::identity.version).c_str(), "%u.%u.%u", &major, &minor,
                        &patch),
            3);
  EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(minor, major));  // 0.1.0.0 in this build
  EXPECT_EQ(fixed->dwFileVersionLS, MAKELONG(0, patch));
  EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
  EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);
  EXPECT_EQ(fixed->dwFileFlagsMask, 0x3Fu);
  EXPECT_EQ(fixed->dwFileFlags, 0u);
  EXPECT_EQ(fixed->dwFileOS, 0x00040004u);
  EXPECT_EQ(fixed->dwFileType, 1u);
  EXPECT_EQ(fixed->dwFileSubtype, 0u);

  EXPECT_EQ(version_string(block, L"CompanyName"), config::identity.company_name);
  EXPECT_EQ(version_string(block, L"FileDescription"), config::identity.product_name);
  EXPECT_EQ(version_string(block, L"ProductName"), config::identity.product_name);
  EXPECT_EQ(version_string(block, L"FileVersion"), config::identity.version);
  EXPECT_EQ(version_string(block, L"ProductVersion"), config::identity.version);

  WORD* translation = nullptr;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation",
                             reinterpret_cast<void**>(&translation), &length));
  ASSERT_EQ(length, 4u);
  EXPECT_EQ(translation[0], 0x0000);
  EXPECT_EQ(translation[1], 0x04B0);
}

#pragma pack(push, 2)
struct group_entry {
  BYTE width, height, colours, reserved;
  WORD planes, bit_count;
  DWORD bytes;
  WORD id;
};
struct group_header {
  WORD reserved, type, count;
};
#pragma pack(pop)

const std::byte* resource_bytes(LPCWSTR name, LPCWSTR type, DWORD& size) {
  HMODULE module = product_module();
  if (module == nullptr) return nullptr;
  HRSRC found = FindResourceW(module, name, type);
  if (found == nullptr) return nullptr;
  size = SizeofResource(module, found);
  return static_cast<const std::byte*>(LockResource(LoadResource(module, found)));
}

TEST(IconGroup, HoldsTheSixPngImages) {
  DWORD size = 0;
  const std::byte* group = resource_bytes(MAKEINTRESOURCEW(32512), RT_GROUP_ICON, size);
  ASSERT_NE(group, nullptr);
  group_header header;
  std::memcpy(&header, group, sizeof header);
  ASSERT_EQ(header.type, 1);
  ASSERT_EQ(header.count, 6);
  ASSERT_GE(size, sizeof header + 6 * sizeof(group_entry));

  const int expected_sizes[] = {16, 24, 32, 48, 64, 0};  // 256 is recorded as 0
  for (int i = 0; i < 6; ++i) {
    group_entry entry;
    std::memcpy(&entry, group + sizeof header + i * sizeof entry, sizeof entry);
    EXPECT_EQ(entry.width, expected_sizes[i]) << i;
    EXPECT_EQ(entry.height, expected_sizes[i]) << i;
    EXPECT_EQ(entry.planes, 1) << i;
    EXPECT_EQ(entry.bit_count, 32) << i;
    DWORD image_size = 0;
    const std::byte* image = resource_bytes(MAKEINTRESOURCEW(entry.id), RT_ICON, image_size);
    ASSERT_NE(image, nullptr) << i;
    ASSERT_GE(image_size, 8u);
    EXPECT_EQ(std::memcmp(image, "\x89PNG\r\n\x1a\n", 8), 0) << "image " << i << " is not a PNG";
  }
}

TEST(Manifest, DeclaresOnlyTheCommonControlsDependency) {
  DWORD size = 0;
  const std::byte* manifest = resource_bytes(MAKEINTRESOURCEW(1), RT_MANIFEST, size);
  ASSERT_NE(manifest, nullptr);
  const std::string text(reinterpret_cast<const char*>(manifest), size);
  EXPECT_NE(text.find("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""),
            std::string::npos);
  EXPECT_NE(text.find("publicKeyToken=\"6595b64144ccf1df\""), std::string::npos);
  for (const char* absent : {"dpiAware", "requestedExecutionLevel", "supportedOS"}) {
    EXPECT_EQ(text.find(absent), std::string::npos) << absent;
  }
  // This test program links the same manifest: the activation context it asks for is in force,
  // as TaskDialogIndirect is comctl32 v6 only. (Ostrel.exe's dialog tests show it there.)
  EXPECT_NE(GetProcAddress(GetModuleHandleW(L"comctl32.dll"), "TaskDialogIndirect"), nullptr);
}

}  // namespace
}  // namespace qelto::platform::windows
