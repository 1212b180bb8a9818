// A local buffer overflowed on purpose, in code built with the DLL's stack
// cookies and guard. Each case runs in a child process, whose output and
// exit status the parent reads: an overflow must end the child through the
// stack check (the failure routine reached, then STATUS_STACK_BUFFER_OVERRUN),
// never by returning or through the overwritten return address.
//
// usage: stackcheck_probe               runs every case, exit 0 when all hold
//        stackcheck_probe child LENGTH  copies LENGTH bytes into 16
//        stackcheck_probe guard DLL RVA prints the DLL's guard, at RVA once
//                                       loaded, and this program's own
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void Say(const char *text) {
  DWORD written;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, static_cast<DWORD>(std::strlen(text)), &written, nullptr);
}

// The length comes from the command line, so the compiler cannot see the
// overflow coming; the bytes would send a plain return to 0x41414141.
__attribute__((noinline)) int CopyIntoLocal(const char *bytes, size_t length) {
  char local[16];
  std::memcpy(local, bytes, length);
  int sum = 0;
  for (char c : local) sum += c;
  return sum;
}

int Child(size_t length) {
  std::string bytes(length, 'A');
  int sum = CopyIntoLocal(bytes.data(), length);
  char line[64];
  std::snprintf(line, sizeof line, "returned %d\n", sum);
  Say(line);
  return 0;
}

struct Outcome {
  DWORD status;
  std::string output;
};

Outcome RunChild(size_t length) {
  char self[MAX_PATH];
  GetModuleFileNameA(nullptr, self, sizeof self);
  // Appended piece by piece: GCC 12 misreads "literal" + string as overlapping.
  std::string command = "\"";
  command.append(self).append("\" child ").append(std::to_string(length));
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE read_end, write_end;
  if (!CreatePipe(&read_end, &write_end, &inherit, 0)) std::abort();
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = write_end;
  startup.hStdError = write_end;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  PROCESS_INFORMATION child;
  if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &child))
    std::abort();
  CloseHandle(write_end);
  Outcome outcome{0, ""};
  char chunk[256];
  DWORD got;
  while (ReadFile(read_end, chunk, sizeof chunk, &got, nullptr) && got > 0) outcome.output.append(chunk, got);
  WaitForSingleObject(child.hProcess, INFINITE);
  GetExitCodeProcess(child.hProcess, &outcome.status);
  CloseHandle(child.hProcess);
  CloseHandle(child.hThread);
  CloseHandle(read_end);
  return outcome;
}

}  // namespace

// The test's view of the failure routine: a word, then the routine itself.
extern "C" [[noreturn]] void __real___stack_chk_fail();
extern "C" [[noreturn]] void __wrap___stack_chk_fail() {
  Say("stack check fired\n");
  __real___stack_chk_fail();
}

extern "C" uintptr_t __stack_chk_guard;

int main(int argc, char **argv) {
  if (argc == 3 && std::strcmp(argv[1], "child") == 0) return Child(std::strtoul(argv[2], nullptr, 10));
  if (argc == 4 && std::strcmp(argv[1], "guard") == 0) {
    HMODULE dll = LoadLibraryA(argv[2]);
    if (dll == nullptr) {
      std::printf("cannot load %s\n", argv[2]);
      return 1;
    }
    const volatile uintptr_t *guard =
        reinterpret_cast<uintptr_t *>(reinterpret_cast<char *>(dll) + std::strtoul(argv[3], nullptr, 16));
    std::printf("dll 0x%08lx\nown 0x%08lx\n", static_cast<unsigned long>(*guard),
                static_cast<unsigned long>(__stack_chk_guard));
    return 0;
  }

  struct Case {
    size_t length;
    bool overflows;
  };
  // 16 fills the buffer exactly; 20 reaches just past it, where the cookie
  // lies; 64 runs over the saved registers and the return address as well.
  const Case cases[] = {{16, false}, {20, true}, {64, true}};
  int failures = 0;
  for (const Case &c : cases) {
    Outcome got = RunChild(c.length);
    bool fired = got.output.find("stack check fired\n") != std::string::npos;
    bool returned = got.output.find("returned ") != std::string::npos;
    bool held = c.overflows ? fired && !returned && got.status == STATUS_STACK_BUFFER_OVERRUN
                            : !fired && returned && got.status == 0;
    std::printf("%-4s %2zu bytes into 16: exit 0x%08lx, %s\n", held ? "ok" : "FAIL", c.length, got.status,
                fired ? "stack check fired" : returned ? "returned" : "neither returned nor checked");
    failures += held ? 0 : 1;
  }
  if (failures != 0) std::printf("%d of %zu cases failed\n", failures, sizeof cases / sizeof cases[0]);
  return failures == 0 ? 0 : 1;
}
