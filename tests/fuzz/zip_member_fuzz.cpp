// The zip member reader on arbitrary bytes: every listed member is read by its name, whole and cut
// at a limit picked by the first byte. A read either succeeds within the limit or gives a reason
// and no bytes; a cut read keeps the start of the whole one.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "files/zip_member.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t limit = size_t(data[0]) << 4;
    ++data;
    --size;
    std::vector<zip_entry> members;
    std::string reason;
    if (!zip_list_members_bytes(data, size, members, reason)) {
        if (reason.empty() || !members.empty()) __builtin_trap();
        return 0;
    }
    for (const zip_entry& m : members) {
        if (m.name.find('\0') != std::string::npos) continue;
        std::vector<uint8_t> whole, start;
        std::string whole_reason, start_reason;
        const bool whole_ok = zip_read_member_bytes(data, size, m.name.c_str(), SIZE_MAX, whole, whole_reason);
        const bool start_ok = zip_read_member_bytes(data, size, m.name.c_str(), limit, start, start_reason);
        if (whole_ok != start_ok || whole_reason != start_reason) __builtin_trap();
        if (!whole_ok && (whole_reason.empty() || !whole.empty() || !start.empty())) __builtin_trap();
        if (start.size() > limit) __builtin_trap();
        if (whole_ok && std::vector<uint8_t>(whole.begin(), whole.begin() + start.size()) != start) __builtin_trap();
    }
    return 0;
}
