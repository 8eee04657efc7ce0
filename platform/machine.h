// The state of the virtual PC while a program runs on it. Only the platform's
// own files and the tests look in here; the program uses the DOS-style
// services of dpmi.h, video_bios.h, vga.h, keyboard.h, console.h and files.h.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

#include "platform/host.h"

namespace pc {

// Physical address map.
inline constexpr std::uint32_t ConventionalSize = 0x100000;  // first megabyte
inline constexpr std::uint32_t BankWindowBase = 0xA0000;     // window A, 64 KB
inline constexpr std::uint32_t BankWindowSize = 0x10000;
inline constexpr std::uint32_t LinearBufferBase = 0xE0000000;  // the frame buffer
inline constexpr std::uint32_t VideoMemorySize = 0x100000;     // 1 MB

// The machine's memories start out zero without being written: taken zeroed
// from the system, a page costs nothing until the program writes to it (most
// of the first megabyte and of video memory never are).
template <class T>
struct ZeroedAllocator {
    using value_type = T;
    ZeroedAllocator() = default;
    template <class U>
    ZeroedAllocator(const ZeroedAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) {
        void* p = std::calloc(n, sizeof(T));
        if (!p) throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t) noexcept { std::free(p); }
    // A new element is left as calloc gave it: zero.
    template <class U>
    void construct(U*) noexcept {}
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
    template <class U>
    friend bool operator==(const ZeroedAllocator&, const ZeroedAllocator<U>&) { return true; }
};
using Memory = std::vector<std::uint8_t, ZeroedAllocator<std::uint8_t>>;

// Sets every byte of memory to zero, writing only the pages that are not
// zero already, so that pages never written stay free.
void ClearMemory(Memory& memory);

struct Descriptor {
    bool used = false;
    std::uint32_t base = 0;
    std::uint32_t limit = 0;
};

struct DosBlock {
    std::uint16_t segment;
    std::uint16_t paragraphs;
    std::uint16_t selector;
};

// A region of physical memory that the DPMI host made reachable at a linear
// address of its choosing.
struct Mapping {
    std::uint32_t linear, physical, size;
};

struct MappingRequest {
    std::uint32_t physical, size;
    bool granted;
};

struct Machine {
    Host* host = nullptr;
    AdapterConfig config;

    // ConventionalSize and VideoMemorySize bytes, all zero when RunPc starts
    // a program.
    Memory conventional;
    Memory video;
    bool graphics = false;       // mode 0101h is set
    std::uint16_t windowPosition = 0;
    bool videoWritten = false;   // since the last key read

    std::uint8_t dac[768] = {};
    std::uint8_t dacIndex = 0;
    std::uint8_t dacComponent = 0;

    std::vector<Descriptor> descriptors;  // selector = index * 8 + 7
    std::vector<DosBlock> dosBlocks;
    std::vector<Mapping> mappings;
    std::uint32_t nextLinear = 0x10000000;

    int pendingScanCode = -1;     // the second code of an extended key
    std::vector<int> openFiles;   // host descriptors of files the program holds open

    // A record of what the program asked for, for the tests: the first
    // RecordLimit requests of each kind, so a long run stays small.
    static constexpr std::size_t RecordLimit = 4096;
    template <typename T, typename V>
    static void Record(std::vector<T>& log, V&& value) {
        if (log.size() < RecordLimit) log.push_back(std::forward<V>(value));
    }
    std::vector<MappingRequest> mappingRequests;
    std::vector<std::uint16_t> windowPositions;  // every window A position set
    std::vector<std::uint16_t> biosCalls;        // AX of every interrupt 10h
    std::vector<std::pair<std::uint16_t, std::uint8_t>> portWrites;
    int keyReads = 0;             // key presses taken from the host

    Screen CurrentScreen() const;
    void SetGraphics(bool on);

    // Physical memory: a write to an address nothing answers is dropped.
    void WritePhysical(std::uint32_t address, const std::uint8_t* data, std::uint32_t size);
    void ReadPhysical(std::uint32_t address, std::uint8_t* data, std::uint32_t size) const;
    // Linear to physical; false where nothing is mapped.
    bool LinearToPhysical(std::uint32_t linear, std::uint32_t& physical, std::uint32_t& runLength) const;
};

// The machine the current program runs on.
Machine& CurrentMachine();

// Thrown to end the program; RunPc catches it.
struct ProgramExit {
    int code;
};

}  // namespace pc
