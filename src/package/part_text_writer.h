// Text of the parts the container writes itself (content types, relationships), handed on in
// pieces of bounded size as it is built.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace pptx::package {

class PartTextWriter {
public:
    using Sink = std::function<void(std::string_view)>;
    explicit PartTextWriter(Sink sink) : sink_(std::move(sink)) {}

    // Markup, written as given.
    void Append(std::string_view markup);
    // ` name="value"` with the value escaped for an attribute (platform/xml_escape.h).
    void AppendAttribute(std::string_view name, std::string_view value);
    // Hands on what is left.
    void Finish();

private:
    static constexpr std::size_t kPieceSize = 64 * 1024;
    void HandOnWhenFull();

    std::string text_;
    Sink sink_;
};

}  // namespace pptx::package
