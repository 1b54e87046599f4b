#include "frontend/filecopy.h"

#include <fcntl.h>

#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "platform/dos_files.h"
#include "platform/drives.h"

[[maybe_unused]] static const char module_stamp[] = "P_V_N=1.06P_N=FILECOPY";

namespace {

constexpr long chunk_limit = 0xE000;
constexpr long chunk_step = 0x2000;

// What is free beyond a reserve of 5000 bytes, at most 56 KB, in steps of 8 KB; 0 when too little.
long chunk_size(long free_bytes) {
    long n = free_bytes - 5000;
    if (n > chunk_limit) n = chunk_limit;
    if (n < chunk_step) return 0;
    return n / chunk_step * chunk_step;
}

}  // namespace

int copy_file(const char* source, const char* destination) {
    const long chunk = chunk_size(dos_free_memory());
    if (chunk == 0) return -1;
    int in = dos_open(source, O_RDONLY);
    if (in < 0) return -2;
    // Creating the destination would truncate the source.
    if (dos_same_file(source, destination)) {
        dos_close(in);
        return -3;
    }
    int out = dos_creat(destination);
    if (out < 0) {
        dos_close(in);
        return -3;
    }
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[static_cast<size_t>(chunk)]);
    if (!buffer) {
        dos_close(in);
        dos_close(out);
        return -1;
    }
    long got = 0, put = 0;
    do {
        got = dos_read(in, buffer.get(), static_cast<size_t>(chunk));
        put = got > 0 ? dos_write(out, buffer.get(), static_cast<size_t>(got)) : 0;
    } while (put == chunk);
    buffer.reset();
    int closed_in = dos_close(in);
    int closed_out = dos_close(out);
    return (got == put && closed_in == 0 && closed_out == 0) ? 0 : -4;
}

int files_identical(const char* first, const char* second) {
    const long chunk = chunk_size(5000 + (dos_free_memory() - 5000) / 2);
    if (chunk == 0) return -1;
    int a = dos_open(first, O_RDONLY);
    if (a < 0) return -1;
    int b = dos_open(second, O_RDONLY);
    if (b < 0) {
        dos_close(a);
        return -1;
    }
    std::unique_ptr<char[]> one(new (std::nothrow) char[static_cast<size_t>(chunk)]);
    std::unique_ptr<char[]> two(new (std::nothrow) char[static_cast<size_t>(chunk)]);
    int result = -1;
    if (one && two) {
        for (;;) {
            long n1 = dos_read(a, one.get(), static_cast<size_t>(chunk));
            long n2 = dos_read(b, two.get(), static_cast<size_t>(chunk));
            if (n1 < 0 || n2 < 0) break;  // unreadable is not "identical"
            // A shorter file is a different file, whatever the bytes so far.
            if (n1 != n2 || std::memcmp(one.get(), two.get(), static_cast<size_t>(n1)) != 0) {
                result = 0;
                break;
            }
            if (n1 == 0) {
                result = 1;
                break;
            }
        }
    }
    dos_close(a);
    dos_close(b);
    return result;
}
