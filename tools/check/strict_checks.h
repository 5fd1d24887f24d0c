// The strict profile's checks (check/strict_profile.h) over a package the checker has read: its
// parts with their content types and parsed XML, and each part's relationships resolved.
// Internal to the package checker.
#pragma once

#include <libxml/tree.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace pptx::check {

struct RelationshipView {
    std::string id;
    std::string type;
    bool external = false;
    int target = -1;  // index of the target part; -1 when external or not in the package
};

struct PartView {
    std::string name;         // as stored
    std::string contentType;  // empty when it has none
    xmlDoc* doc = nullptr;    // null unless an XML part that parses
    std::vector<RelationshipView> relationships;
};

// rule id, part name, message
using FindingSink = std::function<void(std::string_view, std::string_view, const std::string&)>;

// Every rule of the strict profile but the table merge flags (checked with the other table rules).
void CheckStrictProfile(const std::vector<PartView>& parts, const FindingSink& report);

}  // namespace pptx::check
