#pragma once
// Unpacks a raw DEFLATE stream (no zlib or gzip wrapper around it), the form in which ZIP packages
// keep their deflated members, into memory.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Hands out the next piece of the packed stream: points `data` at it and returns its size, 0 when
// there is no more. A piece stays valid until the next call.
using inflate_input = std::function<size_t(const uint8_t*& data)>;

// Unpacks the stream into `out`, at most `limit` bytes: reaching the limit ends the work and counts
// as success, the rest of the stream unread. Bytes after the last block are left alone. False with
// the reason otherwise ("input cut short", "distance 40 goes back before the start of the output"),
// `out` cleared.
bool inflate_raw(const inflate_input& input, size_t limit, std::vector<uint8_t>& out, std::string& reason);
// The same on a stream held in memory.
bool inflate_raw(const uint8_t* data, size_t size, size_t limit, std::vector<uint8_t>& out, std::string& reason);
