// Relationship parts.
#include "package/relationships_part.h"

#include <algorithm>

namespace pptx::package {

std::string RelationshipsPart::NameFor(std::string_view sourceName) {
    const std::size_t slash = sourceName.rfind('/');
    const std::size_t fileStart = slash == std::string_view::npos ? 0 : slash + 1;
    std::string name;
    // 11 is the length of "_rels/" (6) plus ".rels" (5). "ppt/slides/slide1.xml" gives
    // "ppt/slides/_rels/slide1.xml.rels", and an empty source gives "_rels/.rels".
    name.reserve(sourceName.size() + 11);
    name.append(sourceName.substr(0, fileStart));
    name += "_rels/";
    name.append(sourceName.substr(fileStart));
    name += ".rels";
    return name;
}

void RelationshipsPart::AppendRelativeTarget(std::string& out, std::string_view sourceName,
                                             std::string_view targetName) {
    const std::size_t slash = sourceName.rfind('/');
    const std::string_view folder =
        slash == std::string_view::npos ? std::string_view() : sourceName.substr(0, slash + 1);

    // The longest common prefix that ends with a folder separator.
    const std::size_t limit = std::min(folder.size(), targetName.size());
    // Moves only past a matching '/', so a half-equal folder name does not count. For folder
    // "ppt/slides/" and target "ppt/slideLayouts/a.xml" the match runs through "ppt/slide" but
    // common stays 4; "slides/" then adds one "../", giving "../slideLayouts/a.xml".
    std::size_t common = 0;
    for (std::size_t i = 0; i < limit && folder[i] == targetName[i]; ++i) {
        if (folder[i] == '/') common = i + 1;
    }
    for (std::size_t i = common; i < folder.size(); ++i) {
        if (folder[i] == '/') out += "../";
    }
    out.append(targetName.substr(common));
}

void RelationshipsPart::Write(PartTextWriter& out, std::string_view sourceName,
                              const std::vector<Relationship>& items) {
    out.Append("<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">");
    std::string target;
    for (const Relationship& item : items) {
        // AppendRelativeTarget only appends, so the string reused across items must be emptied
        // first.
        target.clear();
        // Every item needs a non-null target, since it is dereferenced unchecked.
        AppendRelativeTarget(target, sourceName, item.target->name());
        out.Append("<Relationship");
        out.AppendAttribute("Id", item.id);
        out.AppendAttribute("Type", item.type);
        out.AppendAttribute("Target", target);
        out.Append("/>");
    }
    out.Append("</Relationships>");
    // Hands on the last piece, which would otherwise stay in the writer's buffer.
    out.Finish();
}

}  // namespace pptx::package
