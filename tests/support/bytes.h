// A read-only view of bytes that every test helper accepts, so that callers can pass what
// they have: a std::string, a std::vector of char or std::uint8_t, a span or a literal.
// Like std::string_view it does not own the bytes: helpers use it only during the call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pptx::test {

class ByteView {
public:
    ByteView(std::string_view s) : data_(s.data()), size_(s.size()) {}
    ByteView(const std::string& s) : data_(s.data()), size_(s.size()) {}
    ByteView(const char* s) : ByteView(std::string_view(s)) {}
    ByteView(std::span<const std::uint8_t> s) : data_(reinterpret_cast<const char*>(s.data())), size_(s.size()) {}
    ByteView(const std::vector<std::uint8_t>& v) : data_(reinterpret_cast<const char*>(v.data())), size_(v.size()) {}
    ByteView(const std::vector<char>& v) : data_(v.data()), size_(v.size()) {}

    const char* data() const { return data_; }
    std::size_t size() const { return size_; }
    std::string_view view() const { return {data_, size_}; }

private:
    const char* data_;
    std::size_t size_;
};

}  // namespace pptx::test
