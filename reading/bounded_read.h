// The bounded read that both systems' regular-file reads share, once the
// file is open and checked: the size the system tells, one byte more to see
// the end (a file it tells no size of, or one that grows, is read in steps
// up to the bound). Only the read of one part is the system's own.
#pragma once

#include <algorithm>
#include <cstddef>

#include "reading/regular_file.h"

namespace reading {

// Reads the open file into bytes (a string or a byte vector): all of it if
// it holds at most limit bytes, or with cut the first limit bytes of a
// longer one. size is the size the system told. readPart(at, count,
// refusal) reads at most count bytes into at and gives how many (0 at the
// end), or a negative number with the refusal set. False with the refusal
// otherwise; bytes is then empty.
template <typename Bytes, typename ReadPart>
bool ReadBounded(ReadPart readPart, unsigned long long size, std::size_t limit, bool cut, Bytes& bytes,
                 Refusal& refusal) {
    const std::size_t most = cut ? limit : limit + 1;
    std::size_t want = static_cast<std::size_t>(std::min<unsigned long long>(size + 1, most));
    std::size_t done = 0;
    while (done < most) {
        if (bytes.size() < want) bytes.resize(want);
        const long long n = readPart(bytes.data() + done, bytes.size() - done, refusal);
        if (n < 0) {
            bytes.clear();
            return false;
        }
        done += static_cast<std::size_t>(n);
        if (!cut && done > limit) {
            refusal = {Refusal::TooLarge, 0};
            bytes.clear();
            return false;
        }
        if (n == 0) break;
        if (done == bytes.size()) want = std::min(most, std::max<std::size_t>(done * 2, 65536));
    }
    bytes.resize(done);
    return true;
}

}  // namespace reading
