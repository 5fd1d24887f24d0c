// "[Content_Types].xml": the content-type index of the package.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "package/opc_container.h"
#include "package/part_text_writer.h"

namespace pptx::package {

class ContentTypesPart {
public:
    static constexpr const char* kName = "[Content_Types].xml";

    // Extensions in byte order (std::string compares as unsigned bytes).
    using Defaults = std::map<std::string, std::string, std::less<>>;

    // Types: the Default entries in the order of the map, then one Override per part, the
    // parts sorted by name in byte order. No XML declaration.
    static void Write(PartTextWriter& out, const Defaults& defaults, const std::vector<const OpcPart*>& overrides);
};

}  // namespace pptx::package
