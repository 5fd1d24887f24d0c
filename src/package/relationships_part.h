// Relationship parts: "_rels/.rels" for the package, "<folder>/_rels/<name>.rels" for a part.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "package/opc_container.h"
#include "package/part_text_writer.h"

namespace pptx::package {

struct Relationship {
    std::string id;
    std::string type;
    const OpcPart* target;
};

class RelationshipsPart {
public:
    // The relationship part of a source part (empty: the package).
    static std::string NameFor(std::string_view sourceName);

    // Appends the name of targetName relative to the folder of sourceName (empty: the package
    // root): the common folders are dropped and each remaining folder of the source climbs
    // with "../".
    static void AppendRelativeTarget(std::string& out, std::string_view sourceName, std::string_view targetName);

    // Relationships: one Relationship (Id, Type, Target) per item in the given order. No XML
    // declaration.
    static void Write(PartTextWriter& out, std::string_view sourceName, const std::vector<Relationship>& items);
};

}  // namespace pptx::package
