// qym_heap_exerciser: the program's own operator new and operator delete
// (src/app/win32/program_heap.cpp) at work in a process of its own, with the
// threads that make the heap's pages present running beside the threads
// that allocate. Run with the name of one exercise; prints one line per
// fault it finds and "ok" at the end, and ends with 0 when none was found.
//   contents   blocks above 4 MB written as soon as they are made, from
//              three threads, while small blocks grow the heap beside
//              them: each keeps exactly what was written to it
//   released   a block above 4 MB, once freed, is address space the system
//              has taken back
//   many       more blocks above 4 MB alive at once than the heap keeps
//              track of: all usable, all freed, and then as many again
//   freed-at-once  blocks above 4 MB freed the moment they are made or a
//              millisecond later, from four threads, while the touchers are
//              still at work in them
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

std::atomic<int> faults{0};

// The first faults are told; all are counted.
void Fault(const std::string& what) {
  if (faults.fetch_add(1) >= 10) return;
  std::printf("%s\n", what.c_str());
  std::fflush(stdout);
}

// A pattern of its own for each block and offset.
inline unsigned char PatternByte(uint32_t seed, size_t at) {
  return static_cast<unsigned char>((at * 2654435761u) >> 7 ^ seed);
}

void Fill(unsigned char* block, size_t size, uint32_t seed) {
  for (size_t at = 0; at < size; at += 509) block[at] = PatternByte(seed, at);
  block[size - 1] = PatternByte(seed, size - 1);
}

bool Holds(const unsigned char* block, size_t size, uint32_t seed) {
  for (size_t at = 0; at < size; at += 509)
    if (block[at] != PatternByte(seed, at)) return false;
  return block[size - 1] == PatternByte(seed, size - 1);
}

size_t HugeSize(uint32_t i) { return (size_t(5) << 20) + (i % 7) * (size_t(3) << 20) + (i % 3) * 4096 + 24; }

void Contents() {
  std::vector<std::thread> threads;
  for (uint32_t t = 0; t < 3; ++t)
    threads.emplace_back([t] {
      std::vector<std::unique_ptr<std::string>> small;
      for (uint32_t i = 0; i < 12; ++i) {
        const uint32_t seed = t * 1000 + i;
        const size_t size = HugeSize(seed);
        std::unique_ptr<unsigned char[]> block(new unsigned char[size]);
        Fill(block.get(), size, seed);
        // Small blocks meanwhile: the heap commits new steps and the
        // touchers take them beside the huge block.
        for (int k = 0; k < 20000; ++k) {
          const size_t n = small.size();
          small.push_back(std::make_unique<std::string>(40 + n % 200, char('a' + n % 26)));
        }
        Sleep(1);
        if (!Holds(block.get(), size, seed))
          Fault("a block of " + std::to_string(size) + " bytes lost what was written to it");
        for (size_t k = 0; k < small.size(); k += 997)
          if (small[k]->size() != 40 + k % 200 || (*small[k])[0] != char('a' + k % 26))
            Fault("a small block lost what was written to it");
      }
    });
  for (std::thread& thread : threads) thread.join();
}

void Released() {
  for (uint32_t i = 0; i < 6; ++i) {
    const size_t size = HugeSize(i);
    auto* block = new unsigned char[size];
    Fill(block, size, i);
    MEMORY_BASIC_INFORMATION region{};
    if (!VirtualQuery(block, &region, sizeof region) || region.State != MEM_COMMIT)
      Fault("a block of " + std::to_string(size) + " bytes is not committed memory");
    const auto address = reinterpret_cast<uintptr_t>(block);
    delete[] block;
    // Its pages went back: the address space is free, or serves another
    // allocation of the system's that is not this block.
    if (VirtualQuery(reinterpret_cast<void*>(address), &region, sizeof region) && region.State == MEM_COMMIT &&
        reinterpret_cast<uintptr_t>(region.AllocationBase) == address && region.RegionSize >= size)
      Fault("a freed block of " + std::to_string(size) + " bytes still holds its pages");
  }
}

void Many() {
  for (int round = 0; round < 2; ++round) {
    std::vector<std::pair<unsigned char*, size_t>> blocks;
    for (uint32_t i = 0; i < 24; ++i) {
      const size_t size = HugeSize(i);
      blocks.emplace_back(new unsigned char[size], size);
      Fill(blocks.back().first, size, i + 100 * round);
    }
    for (uint32_t i = 0; i < blocks.size(); ++i)
      if (!Holds(blocks[i].first, blocks[i].second, i + 100 * round))
        Fault("block " + std::to_string(i) + " of 24 lost what was written to it");
    for (auto& [block, size] : blocks) delete[] block;
  }
}

void FreedAtOnce() {
  std::vector<std::thread> threads;
  for (uint32_t t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      for (uint32_t i = 0; i < 150; ++i) {
        const size_t size = HugeSize(t * 100 + i);
        auto* block = new unsigned char[size];
        block[0] = 1;
        block[size - 1] = 2;
        if (block[0] != 1 || block[size - 1] != 2) Fault("a block lost its first or last byte");
        // Freed at once, or while the touchers are well into it.
        if (i % 4 != 0) {
          LARGE_INTEGER frequency, now, until;
          QueryPerformanceFrequency(&frequency);
          QueryPerformanceCounter(&until);
          until.QuadPart += frequency.QuadPart * (i % 4) / 2000;
          do QueryPerformanceCounter(&now);
          while (now.QuadPart < until.QuadPart);
        }
        delete[] block;
      }
    });
  for (std::thread& thread : threads) thread.join();
}

}  // namespace

int main(int argc, char** argv) {
  const std::string exercise = argc > 1 ? argv[1] : "";
  if (exercise == "contents")
    Contents();
  else if (exercise == "released")
    Released();
  else if (exercise == "many")
    Many();
  else if (exercise == "freed-at-once")
    FreedAtOnce();
  else {
    std::printf("no exercise \"%s\"\n", exercise.c_str());
    return 2;
  }
  if (faults.load() == 0)
    std::printf("ok\n");
  else
    std::printf("%d faults\n", faults.load());
  return faults.load() == 0 ? 0 : 1;
}
