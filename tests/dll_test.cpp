// The DLL as the host's loader sees it: the export, the registration
// records and the version block, read through the Windows API.
#include <windows.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

// DllMainTest calls this directly, with a null instance, outside any load or unload by the system.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID);

namespace {

// The DLL is loaded once for the suite, and its handle is shared by the tests. A failed load shows
// up in SetUp, which runs before each test and stops its body from using a null handle.
class Dll : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { dll = LoadLibraryA("brantlecove.dll"); }
  static void TearDownTestSuite() { FreeLibrary(dll); }
  void SetUp() override { ASSERT_NE(dll, nullptr) << "LoadLibrary failed: " << GetLastError(); }
  static HMODULE dll;
};
HMODULE Dll::dll;

TEST_F(Dll, ExportsTheEntryByNameAndOrdinal1) {
  FARPROC by_name = GetProcAddress(dll, "Brantlecove");
  ASSERT_NE(by_name, nullptr);
  EXPECT_EQ(GetProcAddress(dll, MAKEINTRESOURCEA(1)), by_name);
  // The stdcall decoration ends in the bytes of arguments: six of 4 bytes each make 24. Neither
  // decorated form may be found.
  EXPECT_EQ(GetProcAddress(dll, "_Brantlecove@24"), nullptr);
  EXPECT_EQ(GetProcAddress(dll, "Brantlecove@24"), nullptr);
}

TEST_F(Dll, CarriesTheStringTableBlock) {
  // Windows stores strings in blocks of 16 ids. 12048 is 753 * 16, so these ids are exactly one
  // block.
  for (UINT id = 12048; id <= 12063; ++id) {
    wchar_t buf[128];
    int len = LoadStringW(dll, id, buf, 128);
    // LoadStringW returns the length without the terminator, or 0 for a missing id, so the text
    // never depends on what buf held before.
    std::wstring text(buf, static_cast<size_t>(len));
    if (id == 12061) {
      EXPECT_EQ(text, L"brantlecove('textFieldName', tokenText):12061001");
      EXPECT_EQ(len, 48);
    } else if (id == 12062) {
      EXPECT_EQ(text, L"*Brantlecove");
    } else {
      EXPECT_EQ(len, 0) << id;
    }
  }
}

TEST_F(Dll, CarriesTheQ7infRecord) {
  HRSRC res = FindResourceExA(dll, MAKEINTRESOURCEA(10), "Q7INF", MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
  ASSERT_NE(res, nullptr);
  ASSERT_EQ(SizeofResource(dll, res), 14u);
  // The pointer leads into the mapped module, so there is nothing to free. The size was asserted
  // first, which keeps the 14-byte read in bounds.
  const unsigned char *bytes = static_cast<const unsigned char *>(LockResource(LoadResource(dll, res)));
  EXPECT_EQ(std::vector<unsigned char>(bytes, bytes + 14),
            (std::vector<unsigned char>{'7', 'F', 'N', 'C', 0x1D, 0x2F, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(Dll, CarriesTheVersionBlock) {
  char path[MAX_PATH];
  ASSERT_NE(GetModuleFileNameA(dll, path, MAX_PATH), 0u);
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeA(path, &ignored);
  ASSERT_NE(size, 0u);
  std::vector<char> info(size);
  ASSERT_TRUE(GetFileVersionInfoA(path, 0, size, info.data()));

  // VerQueryValueA hands back pointers into info, which must stay alive and unresized while they
  // are used.
  VS_FIXEDFILEINFO *fixed = nullptr;
  UINT len = 0;
  ASSERT_TRUE(VerQueryValueA(info.data(), "\\", reinterpret_cast<void **>(&fixed), &len));
  // The major number is in the high word and the minor in the low, so 0x00010000 is 1.0.
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
  EXPECT_EQ(fixed->dwFileVersionLS, 0u);
  EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
  EXPECT_EQ(fixed->dwFileFlagsMask, 0x3Fu);
  EXPECT_EQ(fixed->dwFileFlags, 0u);
  EXPECT_EQ(fixed->dwFileOS, 4u);
  EXPECT_EQ(fixed->dwFileType, 2u);
  EXPECT_EQ(fixed->dwFileSubtype, 0u);
  EXPECT_EQ(fixed->dwFileDateMS | fixed->dwFileDateLS, 0u);

  WORD *translation = nullptr;
  ASSERT_TRUE(VerQueryValueA(info.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void **>(&translation), &len));
  // Four bytes are one language and code page pair. Its two words, 0409 and 04E4, spell the string
  // table's key below.
  ASSERT_EQ(len, 4u);
  EXPECT_EQ(translation[0], 0x0409);
  EXPECT_EQ(translation[1], 0x04E4);

  const struct {
    const char *key, *value;
  } strings[] = {{"FileDescription", "Extended Function for Omnis"},
                 {"FileVersion", "1.0"},
                 {"InternalName", "brantlecove"},
                 {"OriginalName", "brantlecove.DLL"},
                 {"ProductName", "brantlecove"},
                 {"ProductVersion", "1.0"},
                 {"CompanyName", "The brantlecove developers"}};
  for (const auto &s : strings) {
    char *value = nullptr;
    std::string key = std::string("\\StringFileInfo\\040904E4\\") + s.key;
    ASSERT_TRUE(VerQueryValueA(info.data(), key.c_str(), reinterpret_cast<void **>(&value), &len)) << s.key;
    EXPECT_STREQ(value, s.value);
  }
}

TEST(DllMainTest, SucceedsForEveryNotification) {
  for (DWORD reason : {DLL_PROCESS_ATTACH, DLL_THREAD_ATTACH, DLL_THREAD_DETACH, DLL_PROCESS_DETACH})
    EXPECT_EQ(DllMain(nullptr, reason, nullptr), TRUE) << reason;
}

}  // namespace
