/*
 * Plays the DPMI host on the state of the current machine: a descriptor table, a list of DOS
 * blocks and a list of mappings. The allocating calls record what they hand out there, and the two
 * copy routines at the end resolve a linear range or a selector through those records, one
 * physical run at a time. A refused service returns false or 0, while a bad memory access goes to
 * RunError.
 */
#include "platform/dpmi.h"

#include <algorithm>
#include <cstring>

#include "platform/machine.h"
#include "platform/runtime_error.h"
#include "platform/video_bios.h"

namespace pc {

namespace {

// Conventional memory handed out to DOS blocks: from 0x10000 up to the
// video area at 0xA0000, first fit.
constexpr std::uint16_t DosArenaFirst = 0x1000;
constexpr std::uint16_t DosArenaEnd = 0xA000;

Descriptor* Find(std::uint16_t selector) {
    Machine& m = CurrentMachine();
    // The selectors made here have all three low bits set (local table, privilege level 3), so
    // others are rejected before the index is used. The pointer returned is good only until the
    // table grows.
    if ((selector & 7) != 7) return nullptr;
    std::size_t index = selector >> 3;
    if (index >= m.descriptors.size() || !m.descriptors[index].used) return nullptr;
    return &m.descriptors[index];
}

std::uint16_t NewDescriptor(std::uint32_t base, std::uint32_t limit) {
    Machine& m = CurrentMachine();
    std::size_t index = 1;  // selector 0 stays the null selector
    while (index < m.descriptors.size() && m.descriptors[index].used) ++index;
    // A selector has 13 index bits, so 8191 is the last index and becomes 0xFFFF. The 0 returned
    // here means failure.
    if (index >= 8192) return 0;
    if (index >= m.descriptors.size()) m.descriptors.resize(index + 1);
    m.descriptors[index] = Descriptor{true, base, limit};
    // Index 2 becomes selector 0x17.
    return static_cast<std::uint16_t>(index << 3 | 7);
}

}  // namespace

bool DpmiAllocateDosMemory(std::uint16_t paragraphs, std::uint16_t& segment, std::uint16_t& selector) {
    Machine& m = CurrentMachine();
    if (m.config.refuseDosMemory || paragraphs == 0) return false;
    // A sorted copy, so the machine's own list keeps its order.
    std::vector<DosBlock> blocks = m.dosBlocks;
    std::sort(blocks.begin(), blocks.end(),
              [](const DosBlock& a, const DosBlock& b) { return a.segment < b.segment; });
    // Held in 32 bits so that adding up to 0xFFFF paragraphs cannot wrap round.
    std::uint32_t candidate = DosArenaFirst;
    for (const DosBlock& b : blocks) {
        // With blocks of 0x10 paragraphs at 0x1000 and 0x1020, a request for 0x10 gets 0x1010,
        // since it ends exactly where the next block starts.
        if (candidate + paragraphs <= b.segment) break;
        candidate = std::max<std::uint32_t>(candidate, b.segment + b.paragraphs);
    }
    if (candidate + paragraphs > DosArenaEnd) return false;
    // A limit is the last valid offset, so one paragraph gives 15. The descriptor comes first, so
    // a full table fails before memory or the block list changes.
    std::uint16_t sel = NewDescriptor(candidate * 16, paragraphs * 16u - 1);
    if (sel == 0) return false;
    std::memset(m.conventional.data() + candidate * 16, 0, paragraphs * 16u);
    segment = static_cast<std::uint16_t>(candidate);
    selector = sel;
    m.dosBlocks.push_back(DosBlock{segment, paragraphs, selector});
    return true;
}

bool DpmiFreeDosMemory(std::uint16_t selector) {
    Machine& m = CurrentMachine();
    auto it = std::find_if(m.dosBlocks.begin(), m.dosBlocks.end(),
                           [&](const DosBlock& b) { return b.selector == selector; });
    if (it == m.dosBlocks.end()) return false;
    m.dosBlocks.erase(it);
    return DpmiFreeDescriptor(selector);
}

bool DpmiSimulateRealModeInterrupt(std::uint8_t interrupt, RealModeRegisters& registers) {
    // Only the video BIOS is wired up; other vectors point at an IRET.
    if (interrupt == 0x10) VideoBiosInterrupt(registers);
    return true;
}

bool DpmiMapPhysicalAddress(std::uint32_t physical, std::uint32_t size, std::uint32_t& linear) {
    Machine& m = CurrentMachine();
    bool refused = size == 0 ||
                   (m.config.refuseWindow && physical == BankWindowBase) ||
                   (m.config.refuseLinearBuffer && physical == LinearBufferBase);
    // Refused requests are recorded as well, with their outcome.
    Machine::Record(m.mappingRequests, MappingRequest{physical, size, !refused});
    if (refused) return false;
    // Mapped regions go to fresh linear addresses, page by page, so that a
    // linear address is never mistaken for the physical one.
    std::uint32_t offset = physical & 0xFFF;
    // Rounds up to whole pages, counting the offset into the first: physical 0x1234 with size
    // 0x1000 gives 0x2233 before masking and 0x2000 after.
    std::uint32_t pages = (offset + size + 0xFFF) & ~0xFFFu;
    linear = m.nextLinear + offset;
    m.mappings.push_back(Mapping{m.nextLinear, physical - offset, pages});
    // Leaves a page between this mapping and the next, so the two are never adjacent.
    m.nextLinear += pages + 0x1000;
    return true;
}

std::uint16_t DpmiAllocateDescriptors(std::uint16_t count) {
    if (count != 1) return 0;
    // Base and limit start at 0, so only offset 0 is within the limit until the caller sets them.
    return NewDescriptor(0, 0);
}

bool DpmiFreeDescriptor(std::uint16_t selector) {
    Descriptor* d = Find(selector);
    if (!d) return false;
    // The slot stays in the table for NewDescriptor to reuse, after which the same selector value
    // names the new descriptor.
    d->used = false;
    return true;
}

bool DpmiSetSegmentBase(std::uint16_t selector, std::uint32_t base) {
    Descriptor* d = Find(selector);
    if (!d) return false;
    d->base = base;
    return true;
}

bool DpmiSetSegmentLimit(std::uint16_t selector, std::uint32_t limit) {
    Descriptor* d = Find(selector);
    if (!d) return false;
    d->limit = limit;
    return true;
}

namespace {

// Calls access(physical, done, run) for each run of a linear range that
// lies in one piece of physical memory; done counts the bytes before it. An
// unmapped address is a page fault, which the program does not survive.
template <typename Access>
void ForEachPhysicalRun(std::uint32_t linear, std::uint32_t size, Access access) {
    Machine& m = CurrentMachine();
    std::uint32_t done = 0;
    while (done < size) {
        std::uint32_t physical, run;
        if (!m.LinearToPhysical(linear + done, physical, run)) RunError(216);
        // Cuts the run to what is left, so the last access does not go past size.
        run = std::min(run, size - done);
        access(physical, done, run);
        done += run;
    }
}

}  // namespace

void CopyFromLinear(std::uint32_t linear, void* destination, std::uint32_t size) {
    auto* out = static_cast<std::uint8_t*>(destination);
    ForEachPhysicalRun(linear, size, [&](std::uint32_t physical, std::uint32_t done, std::uint32_t run) {
        CurrentMachine().ReadPhysical(physical, out + done, run);
    });
}

void WriteSelector(std::uint16_t selector, std::uint32_t offset, const void* source, std::uint32_t size) {
    // Must come before the check below, where size - 1 would wrap to the largest value.
    if (size == 0) return;
    Descriptor* d = Find(selector);
    // Subtracting instead of adding avoids overflow. With limit 15 and offset 12, a size of 4
    // passes (3 against 3) and 5 fails.
    if (!d || offset > d->limit || size - 1 > d->limit - offset) RunError(216);
    auto* in = static_cast<const std::uint8_t*>(source);
    // Runs are written as they are found, so a fault on a later page comes after the earlier bytes
    // are already stored.
    ForEachPhysicalRun(d->base + offset, size, [&](std::uint32_t physical, std::uint32_t done, std::uint32_t run) {
        CurrentMachine().WritePhysical(physical, in + done, run);
    });
}

}  // namespace pc
