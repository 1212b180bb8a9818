// A hostile but legal host, against the DLL's export with the real loader
// and global memory manager: calls on many threads at once, the DLL loaded
// and unloaded again and again, calls while the address space is truly
// exhausted (the library's memory calls refused, or the host's own fetch),
// calls made from inside another call's callback, and calls on
// a thread with a 16 KiB stack. Every outcome is held to the reference
// model; each test prints its figures.
#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "harness.h"
#include "libtest.h"
#include "model.h"
#include "rng.h"

namespace {

struct Fault {
  int op = -1;  // a LibMemOp, or -1 for none
  int k = 0;
};

Expected Want(const SimHost &host, Fault fault = {}) { return Model({host, MsgEvaluate, fault.op, fault.k}); }

// Empty when the outcome is the model's; otherwise what differs.
std::string Mismatch(const SimHost &after, const Expected &want) {
  if (!after.faults.empty()) return "host saw: " + after.faults[0];
  if (after.result != want.result) return "result kind differs";
  if (after.piece != want.piece) return "piece \"" + SimEscape(after.piece.substr(0, 40)) + "\"";
  if (after.fields[0].value != want.field_after) return "field \"" + SimEscape(after.fields[0].value.substr(0, 40)) + "\"";
  if (after.result_sets != 1) return "result set " + std::to_string(after.result_sets) + " times";
  return "";
}

// A call of either mode on a random text full of separators' bytes.
SimHost RandomHost(Rng &rng) {
  // The last is as long as the host passes: "<-separator-of-23-bytes".
  static const std::string kLongest = [] {
    std::string sep = "<-separator-of-" + std::to_string(SepMax) + "-bytes";
    sep.resize(SepMax, '-');
    return sep;
  }();
  static const std::string kSeps[] = {",", ";", ",;", "ab", "\r\n", "aaaa", kLongest};
  static const char kAlphabet[] = {'a', 'b', ',', ';', '\r', '\n', '\0', 'x', '<'};
  std::string text(rng.Below(8) == 0 ? 9000 + rng.Below(200) : rng.Below(300), 'x');
  for (char &c : text) c = kAlphabet[rng.Below(sizeof kAlphabet)];
  std::string sep = kSeps[rng.Below(sizeof kSeps / sizeof kSeps[0])];
  SimHost host = rng.Below(2) == 0 ? SimHostFor(text, sep)
                                   : SimHostFor(text, sep, static_cast<double>(rng.Below(11)) - 5.0);
  host.fetch = rng.Below(2) == 0 ? SimFetch::ResizeGiven : SimFetch::ReplaceHandle;
  return host;
}

struct Worker {
  uint64_t seed;
  int calls;
  int mismatches = 0;
  std::string first;
};

DWORD WINAPI RunWorker(void *arg) {
  Worker *w = static_cast<Worker *>(arg);
  Rng rng{w->seed};
  for (int i = 0; i < w->calls; ++i) {
    SimHost host = RandomHost(rng);
    Expected want = Want(host);
    SimHostRun(host, LibraryEntry());
    std::string why = Mismatch(host, want);
    if (!why.empty() && w->mismatches++ == 0) w->first = "call " + std::to_string(i) + ": " + why;
  }
  return 0;
}

TEST(Hostile, ConcurrentCallsOnEightThreads) {
  const int kThreads = 8, kCalls = 4000;
  LibraryEntry();
  long blocks_before = LiveBlocks();
  std::vector<Worker> workers;
  for (int t = 0; t < kThreads; ++t) workers.push_back({static_cast<uint64_t>(1000 + t), kCalls, 0, ""});
  std::vector<HANDLE> threads;
  for (Worker &w : workers) threads.push_back(CreateThread(nullptr, 0, RunWorker, &w, 0, nullptr));
  for (HANDLE t : threads) ASSERT_NE(t, nullptr);
  WaitForMultipleObjects(static_cast<DWORD>(threads.size()), threads.data(), TRUE, INFINITE);
  for (HANDLE t : threads) CloseHandle(t);
  for (const Worker &w : workers) EXPECT_EQ(w.mismatches, 0) << "thread seeded " << w.seed << ", " << w.first;
  EXPECT_EQ(LiveBlocks(), blocks_before) << "blocks left alive";
  std::printf("concurrent calls: %d threads x %d calls, live blocks %ld -> %ld\n", kThreads, kCalls, blocks_before,
              LiveBlocks());
}

// Bytes in use in every heap of the process.
long HeapBytesInUse() {
  HANDLE heaps[256];
  DWORD count = GetProcessHeaps(256, heaps);
  long busy = 0;
  for (DWORD i = 0; i < count && i < 256; ++i) {
    if (!HeapLock(heaps[i])) continue;
    PROCESS_HEAP_ENTRY entry = {};
    while (HeapWalk(heaps[i], &entry))
      if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) busy += static_cast<long>(entry.cbData);
    HeapUnlock(heaps[i]);
  }
  return busy;
}

// The process's handle count, or where Wine keeps none (it answers 0), the
// lowest free handle value, which a leaked handle would hold on to.
unsigned long HandleFigure() {
  DWORD count = 0;
  if (GetProcessHandleCount(GetCurrentProcess(), &count) && count != 0) return count;
  HANDLE probe = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  unsigned long value = static_cast<unsigned long>(reinterpret_cast<uintptr_t>(probe));
  CloseHandle(probe);
  return value;
}

struct ProcessFigures {
  long heap, committed;
  unsigned long handles;
};

ProcessFigures ReadProcessFigures() {
  PROCESS_MEMORY_COUNTERS counters = {};
  counters.cb = sizeof counters;
  GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
  return {HeapBytesInUse(), static_cast<long>(counters.PagefileUsage), HandleFigure()};
}

// A copy under another name, so that each load maps it afresh: the test
// program keeps brantlecove.dll itself loaded.
std::string CopyOfTheDll() {
  char path[MAX_PATH];
  GetModuleFileNameA(GetModuleHandleA("brantlecove.dll"), path, MAX_PATH);
  std::string copy = std::string(path).substr(0, std::string(path).rfind('\\') + 1) + "brantlecove-cycle.dll";
  CopyFileA(path, copy.c_str(), FALSE);
  return copy;
}

// One load, one call, one unload; an empty string when all went as it should.
std::string LoadCallUnload(const std::string &dll) {
  HMODULE module = LoadLibraryA(dll.c_str());
  if (module == nullptr) return "LoadLibrary failed: " + std::to_string(GetLastError());
  auto entry = reinterpret_cast<BrantlecoveEntry>(reinterpret_cast<void *>(GetProcAddress(module, "Brantlecove")));
  SimHost host = SimHostFor("a,b,c", ",", 2);
  if (entry != nullptr) SimHostRun(host, entry);
  FreeLibrary(module);
  if (entry == nullptr) return "no export";
  if (GetModuleHandleA(dll.c_str()) != nullptr) return "still loaded after FreeLibrary";
  return Mismatch(host, Want(host));
}

TEST(Hostile, LoadCallAndUnloadAThousandTimes) {
  LibraryEntry();
  const std::string dll = CopyOfTheDll();
  const int kWarmUp = 50, kCycles = 1000;
  for (int i = 0; i < kWarmUp; ++i) ASSERT_EQ(LoadCallUnload(dll), "") << "warm-up cycle " << i;
  ProcessFigures before = ReadProcessFigures();
  for (int i = 0; i < kCycles; ++i) ASSERT_EQ(LoadCallUnload(dll), "") << "cycle " << i;
  ProcessFigures after = ReadProcessFigures();
  DeleteFileA(dll.c_str());
  std::printf("load, call, unload: %d cycles; heap in use %ld -> %ld bytes, committed %ld -> %ld KiB, "
              "handle count (or lowest free handle) %lu -> %lu\n",
              kCycles, before.heap, after.heap, before.committed / 1024, after.committed / 1024, before.handles,
              after.handles);
  EXPECT_EQ(after.heap, before.heap);
  EXPECT_EQ(after.committed, before.committed);
  EXPECT_EQ(after.handles, before.handles);
}

// Reserves every free stretch of address space of 4 MiB or more, so that a
// block larger than that cannot be had; small heap blocks still can.
struct AddressSpaceHog {
  std::vector<void *> held;
  AddressSpaceHog() { held.reserve(4096); }
  void Take() {
    if (!held.empty()) return;
    for (SIZE_T size = SIZE_T{1} << 30; size >= SIZE_T{4} << 20; size >>= 1)
      while (held.size() < held.capacity())
        if (void *p = VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_NOACCESS)) held.push_back(p);
        else break;
  }
  void Give() {
    for (void *p : held) VirtualFree(p, 0, MEM_RELEASE);
    held.clear();
  }
} hog;

// The library's own code runs with the address space taken; the host's
// (copying values in and out) with it given back.
void BRANTLECOVE_ENTRY ExhaustedEntry(HostSlot msg, HostSlot, HostSlot, HostSlot, HostSlot, HostCallback cb) {
  hog.Take();
  LibraryEntry()(msg, 0, 0, 0, 0, cb);
  hog.Give();
}

// Which of the library's memory calls the memory manager refused; at most one.
Fault Refusal() {
  Fault fault;
  for (int op = 0; op < LibOpCount; ++op) {
    if (int k = LibraryCallFirstRefused(static_cast<LibMemOp>(op))) {
      EXPECT_EQ(fault.op, -1) << "two kinds of call refused";
      fault = {op, k};
    }
  }
  return fault;
}

TEST(Hostile, CallsWhileTheAddressSpaceIsExhausted) {
  const std::string big(24 << 20, 'x');
  struct Case {
    const char *what;
    SimHost host;
  } cases[] = {
      {"next piece: a large piece", SimHostFor(big + ",tail", ",")},
      {"next piece: a small piece, a large rest", SimHostFor("a," + big, ",")},
      {"next piece: no separator", SimHostFor(big, ",")},
      {"piece 1, large", SimHostFor(big + ",b", ",", 1)},
      {"piece 2, large and last", SimHostFor("a," + big, ",", 2)},
      {"piece -2, large", SimHostFor("a," + big + ",c", ",", -2)},
  };
  LibraryEntry();
  long blocks_before = LiveBlocks();
  int refused[2] = {0, 0};  // next-piece, piece-N
  for (Case &c : cases) {
    SCOPED_TRACE(c.what);
    const bool next_piece = SimHostMode(c.host) == SimMode::NextPiece;
    SimHost host = c.host;
    host.on_enter = [](HostSlot) { hog.Give(); };
    host.on_leave = [](HostSlot) { hog.Take(); };
    ResetLibraryFaults();
    SimHostRun(host, ExhaustedEntry);
    Fault fault = Refusal();
    host.on_enter = host.on_leave = nullptr;
    refused[next_piece ? 0 : 1] += fault.op >= 0;
    EXPECT_EQ(Mismatch(host, Want(c.host, fault)), "") << "exhausted, refused op " << fault.op << " call " << fault.k;
    std::printf("exhausted: %-42s refused %s\n", c.what,
                fault.op < 0 ? "nothing" : fault.op == LibOpNew ? "an allocation" : fault.op == LibOpResize ? "the shrink" : "a lock");

    SimHost again = c.host;
    ResetLibraryFaults();
    SimHostRun(again, LibraryEntry());
    EXPECT_EQ(Refusal().op, -1) << "refused with the address space given back";
    EXPECT_EQ(Mismatch(again, Want(c.host)), "") << "with the address space given back";
  }
  ResetLibraryFaults();
  EXPECT_GT(refused[0], 0) << "no next-piece call was truly refused memory";
  EXPECT_GT(refused[1], 0) << "no piece-N call was truly refused memory";
  EXPECT_EQ(LiveBlocks(), blocks_before) << "blocks left alive";
}

// The host's own fetch is refused: GlobalReAlloc cannot grow the library's
// 4-byte handle to the field's size, and the host leaves it empty. The
// field once came back empty, its value lost.
TEST(Hostile, AFetchRefusedMemoryLeavesTheFieldAsItWas) {
  const std::string big(24 << 20, 'x');
  const SimHost cases[] = {
      SimHostFor(big + ",tail", ","), SimHostFor("a," + big, ","), SimHostFor(big, ","),
      SimHostFor(big + ",b", ",", 1), SimHostFor("a," + big, ",", -1),
  };
  LibraryEntry();
  long blocks_before = LiveBlocks();
  for (const SimHost &c : cases) {
    for (SimFetch fetch : kBothFetches) {
      SCOPED_TRACE(FetchName(fetch) + (SimHostMode(c) == SimMode::NextPiece ? ", next piece" : ", piece N"));
      SimHost host = c;
      host.fetch = fetch;
      ResetLibraryFaults();
      SimHostRun(host, ExhaustedEntry);  // the host's calls too run with the address space taken
      EXPECT_TRUE(host.fetch_failed) << "the host's fetch was not refused";
      EXPECT_EQ(Refusal().op, -1) << "a call of the library's own was refused";
      SimHost failed = c;
      failed.fields[0].fetch_fails = true;
      const Expected want = Want(failed);
      EXPECT_EQ(want.result, SimResult::Empty);
      EXPECT_EQ(Mismatch(host, want), "");
      EXPECT_EQ(host.fields[0].value.size(), c.fields[0].value.size()) << "the field lost its value";
    }
  }
  ResetLibraryFaults();
  EXPECT_EQ(LiveBlocks(), blocks_before) << "blocks left alive";
}

// The same call on a field of another name, so that two calls share nothing.
SimHost OnAnotherField(SimHost host) {
  host.fields[0].name = std::string(1, 'g');
  host.args[0] = SimText(std::string(1, 'g'));
  return host;
}

// The host evaluates another call of the function from inside each of the
// outer call's host calls in turn.
TEST(Hostile, CallsNestedInsideACallback) {
  const SimHost cases[] = {
      SimHostFor("a,b,c", ","),           SimHostFor("abc", ","),
      SimHostFor("a::b::c", "::", 2),     SimHostFor("a,b,c", ",", -1),
      SimHostFor(std::string(9000, 'q') + ";r", ";"), SimHostFor("x,y", ",", 4),
  };
  LibraryEntry();
  long blocks_before = LiveBlocks();
  int nested_calls = 0;
  for (const SimHost &outer_case : cases) {
    SimHost plain = outer_case;
    SimHostRun(plain, LibraryEntry());
    const int host_calls = static_cast<int>(plain.log.size());
    for (int at = 0; at < host_calls; ++at) {
      for (const SimHost &inner_case : cases) {
        SimHost outer = outer_case, inner = OnAnotherField(inner_case);
        int seen = 0;
        outer.on_enter = [&](HostSlot) {
          if (seen++ == at) SimHostRun(inner, LibraryEntry());
        };
        SimHostRun(outer, LibraryEntry());
        ++nested_calls;
        SCOPED_TRACE("nested at host call " + std::to_string(at));
        EXPECT_EQ(Mismatch(outer, Want(outer_case)), "") << "outer call";
        EXPECT_EQ(Mismatch(inner, Want(OnAnotherField(inner_case))), "") << "inner call";
      }
    }
  }
  EXPECT_EQ(LiveBlocks(), blocks_before) << "blocks left alive";
  std::printf("re-entry: %d calls nested inside another call's host calls\n", nested_calls);
}

const unsigned char kPaint = 0xA7;

struct StackRun {
  SimHost host;
  size_t limit;  // bytes of stack the call may use
  bool fenced = false;
  size_t peak = 0, at_host = 0;
};

// Paints the stack from just below this frame, which is dead once it
// returns, down to bottom; the address just above the paint.
__attribute__((noinline)) uintptr_t PaintDownTo(uintptr_t bottom) {
  volatile unsigned char here = 0;
  uintptr_t top = reinterpret_cast<uintptr_t>(&here) - 64;
  // Downward, byte by byte, as a stack's guard page lets it grow.
  for (uintptr_t p = top; p-- > bottom;) *reinterpret_cast<volatile unsigned char *>(p) = kPaint;
  return top;
}

// Windows rounds a thread's stack up to its allocation granularity, and
// Wine to its default, so the pages below the limit are fenced off here:
// a call that needed more would fault.
DWORD WINAPI RunOnSmallStack(void *arg) {
  StackRun *run = static_cast<StackRun *>(arg);
  MEMORY_BASIC_INFORMATION info = {};
  VirtualQuery(&info, &info, sizeof info);
  const uintptr_t stack_top = reinterpret_cast<uintptr_t>(info.BaseAddress) + info.RegionSize;
  const uintptr_t stack_base = reinterpret_cast<uintptr_t>(info.AllocationBase);
  const uintptr_t limit = stack_top - run->limit;
  DWORD old = 0;
  void *below = reinterpret_cast<void *>(stack_base);
  run->fenced = limit > stack_base && VirtualAlloc(below, limit - stack_base, MEM_COMMIT, PAGE_NOACCESS) != nullptr &&
                VirtualProtect(below, limit - stack_base, PAGE_NOACCESS, &old);
  MEMORY_BASIC_INFORMATION fence = {};
  VirtualQuery(reinterpret_cast<void *>(limit - 1), &fence, sizeof fence);
  run->fenced = run->fenced && fence.State == MEM_COMMIT && fence.Protect == PAGE_NOACCESS;
  const uintptr_t top = PaintDownTo(limit);
  uintptr_t deepest_host = top;
  run->host.on_enter = [&](HostSlot) {
    volatile unsigned char here = 0;
    if (reinterpret_cast<uintptr_t>(&here) < deepest_host) deepest_host = reinterpret_cast<uintptr_t>(&here);
  };
  SimHostRun(run->host, LibraryEntry());
  run->host.on_enter = nullptr;
  uintptr_t low = limit;
  while (low < top && *reinterpret_cast<const volatile unsigned char *>(low) == kPaint) ++low;
  run->peak = top - low;
  run->at_host = top - deepest_host;
  return 0;
}

TEST(Hostile, CallsOnASixteenKiBStack) {
  const size_t kStack = 16 << 10;
  const std::string big(1 << 20, 'x'), sep9 = "<-sep-9->";
  // Floods both filter passes of the search (FindSep.TheSecondFilterPassStartsNoThird
  // holds the depth natively, where the recursion is not made a loop).
  std::string flood;
  while (flood.size() < (64 << 10)) flood += "bb,b,";
  flood.resize(64 << 10);
  const SimHost cases[] = {
      SimHostFor(big + "," + big, ","),
      SimHostFor(big + sep9 + big, sep9),
      SimHostFor(big + "," + big + ",z", ",", 2),
      SimHostFor(big + sep9 + big, sep9, -1),
      SimHostFor(flood, "bbbbbb,"),
      SimHostFor(flood + "bbbbbb,z", "bbbbbb,", 2),
  };
  LibraryEntry();
  for (const SimHost &c : cases) {
    StackRun run{c, kStack};
    HANDLE thread = CreateThread(nullptr, kStack, RunOnSmallStack, &run, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    ASSERT_NE(thread, nullptr);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    EXPECT_TRUE(run.fenced) << "could not fence the stack at 16 KiB";
    EXPECT_EQ(Mismatch(run.host, Want(c)), "");
    std::printf("16 KiB stack: %s on %zu KiB, %zu-byte separator: peak %zu bytes, the simulated host's callbacks "
                "included; its deepest host call entered at %zu bytes\n",
                SimHostMode(c) == SimMode::NextPiece ? "next piece" : "piece N", c.fields[0].value.size() >> 10, c.args[1].text.size(),
                run.peak, run.at_host);
  }
}

}  // namespace
