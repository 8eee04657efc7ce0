#include "platform/machine.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/host_files.h"

namespace pc {

namespace {
Machine g_machine;
}

Machine& CurrentMachine() { return g_machine; }

void ClearMemory(Memory& memory) {
    // Reading a page that was never written costs no memory; writing it does.
    constexpr std::size_t Page = 4096;
    static const std::uint8_t zeros[Page] = {};
    std::uint8_t* p = memory.data();
    std::size_t left = memory.size();
    std::size_t chunk = Page - reinterpret_cast<std::uintptr_t>(p) % Page;
    while (left > 0) {
        chunk = std::min(chunk, left);
        if (std::memcmp(p, zeros, chunk) != 0) std::memset(p, 0, chunk);
        p += chunk;
        left -= chunk;
        chunk = Page;
    }
}

void Host::Output(std::string_view bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    std::fflush(stdout);
}

Screen Machine::CurrentScreen() const {
    // Mode 0101h scans 640-byte lines out of video memory from offset 0.
    return Screen{graphics, video.data(), dac, videoWritten};
}

void Machine::SetGraphics(bool on) {
    if (graphics == on) return;
    graphics = on;
    host->ScreenModeChanged(CurrentScreen());
}

namespace {

// Where a physical address lands in the machine's memories, and how many
// bytes from there on stay in the same memory.
std::uint8_t* Resolve(Machine& m, std::uint32_t address, std::uint32_t& run) {
    if (address >= BankWindowBase && address < BankWindowBase + BankWindowSize) {
        std::uint32_t inWindow = address - BankWindowBase;
        std::uint64_t offset = std::uint64_t{m.windowPosition} * m.config.granularityKb * 1024 + inWindow;
        if (offset >= VideoMemorySize) {
            run = BankWindowSize - inWindow;
            return nullptr;
        }
        run = static_cast<std::uint32_t>(std::min<std::uint64_t>(BankWindowSize - inWindow, VideoMemorySize - offset));
        return m.video.data() + offset;
    }
    if (address < BankWindowBase) {
        run = BankWindowBase - address;
        return m.conventional.data() + address;
    }
    if (address < ConventionalSize) {
        run = ConventionalSize - address;
        return m.conventional.data() + address;
    }
    if (address >= LinearBufferBase && address - LinearBufferBase < VideoMemorySize) {
        run = VideoMemorySize - (address - LinearBufferBase);
        return m.video.data() + (address - LinearBufferBase);
    }
    run = 0x1000 - (address & 0xFFF);
    return nullptr;
}

bool IsVideo(const Machine& m, const std::uint8_t* p) {
    return p >= m.video.data() && p < m.video.data() + m.video.size();
}

}  // namespace

void Machine::WritePhysical(std::uint32_t address, const std::uint8_t* data, std::uint32_t size) {
    while (size > 0) {
        std::uint32_t run;
        std::uint8_t* p = Resolve(*this, address, run);
        run = std::min(run, size);
        if (p) {
            std::memcpy(p, data, run);
            if (IsVideo(*this, p)) videoWritten = true;
        }
        address += run;
        data += run;
        size -= run;
    }
}

void Machine::ReadPhysical(std::uint32_t address, std::uint8_t* data, std::uint32_t size) const {
    while (size > 0) {
        std::uint32_t run;
        const std::uint8_t* p = Resolve(const_cast<Machine&>(*this), address, run);
        run = std::min(run, size);
        if (p) std::memcpy(data, p, run);
        else std::memset(data, 0xFF, run);  // an open bus reads as all ones
        address += run;
        data += run;
        size -= run;
    }
}

bool Machine::LinearToPhysical(std::uint32_t linear, std::uint32_t& physical, std::uint32_t& runLength) const {
    // The first megabyte is mapped one to one, as DPMI hosts do.
    if (linear < ConventionalSize) {
        physical = linear;
        runLength = ConventionalSize - linear;
        return true;
    }
    for (const Mapping& m : mappings) {
        if (linear >= m.linear && linear - m.linear < m.size) {
            physical = m.physical + (linear - m.linear);
            runLength = m.size - (linear - m.linear);
            return true;
        }
    }
    return false;
}

namespace {

// One run of the program on a fresh machine, to its end or until the host
// gives up (a reset among the ways).
int RunOnce(Host& host, const AdapterConfig& config, void (*program)()) {
    // A fresh machine, whose memories take over the last one's allocations:
    // cleared, they cost no new pages when a process runs many programs.
    Memory conventional = std::move(g_machine.conventional);
    Memory video = std::move(g_machine.video);
    g_machine = Machine{};
    if (conventional.size() == ConventionalSize) ClearMemory(conventional);
    else conventional = Memory(ConventionalSize);
    if (video.size() == VideoMemorySize) ClearMemory(video);
    else video = Memory(VideoMemorySize);
    g_machine.conventional = std::move(conventional);
    g_machine.video = std::move(video);
    g_machine.host = &host;
    g_machine.config = config;
    // Files the program left open are closed with it, as DOS does.
    auto closeFiles = [] {
        int ignored = 0;
        for (int fd : g_machine.openFiles) CloseHostFile(fd, ignored);
        g_machine.openFiles.clear();
    };
    int code = 0;
    try {
        program();
    } catch (const ProgramExit& e) {
        code = e.code;
    } catch (...) {
        closeFiles();  // the front end gave up; let it say why
        throw;
    }
    closeFiles();
    return code;
}

}  // namespace

int RunPc(Host& host, const AdapterConfig& config, void (*program)()) {
    for (;;) {
        try {
            return RunOnce(host, config, program);
        } catch (const ResetPressed&) {
            host.PcReset();
        }
    }
}

}  // namespace pc
