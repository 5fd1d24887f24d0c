#include "support/package_check.h"

#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include "support/schema.h"
#include "support/xml_doc.h"

namespace pptx::test {

namespace {

constexpr std::string_view kContentTypes = "[Content_Types].xml";

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

bool EndsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

bool IsXmlPart(std::string_view lowerName) {
    return EndsWith(lowerName, ".xml") || EndsWith(lowerName, ".rels");
}
bool IsRelsPart(std::string_view lowerName) {
    return EndsWith(lowerName, ".rels");
}

std::string Quote(std::string_view s) {
    return "\"" + std::string(s) + "\"";
}

// "ppt/slides/_rels/slide1.xml.rels" -> "ppt/slides/slide1.xml"; "_rels/.rels" -> "" (the
// package); nullopt when the name is not inside a "_rels" folder.
std::optional<std::string> SourceOfRels(std::string_view relsName) {
    const std::size_t slash = relsName.rfind('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const std::string_view folder = relsName.substr(0, slash);  // ".../_rels"
    const std::string_view file = relsName.substr(slash + 1);
    std::string_view parent;
    if (folder == "_rels") {
        parent = "";
    } else if (EndsWith(folder, "/_rels")) {
        parent = relsName.substr(0, folder.size() - 5);  // keeps the trailing '/'
    } else {
        return std::nullopt;
    }
    return std::string(parent) + std::string(file.substr(0, file.size() - 5));
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

class Checker {
public:
    explicit Checker(const PackageReader& package) : package_(package) {}

    std::vector<std::string> Run() {
        CheckEntries();
        CheckContentTypes();
        CheckRelationships();
        CheckReachable();
        return std::move(problems_);
    }

private:
    void Problem(std::string text) { problems_.push_back(std::move(text)); }

    void CheckEntries() {
        const std::vector<std::string> names = package_.NamesInArchiveOrder();
        if (names.empty()) {
            Problem("the package has no entries");
            return;
        }
        for (const std::string& name : names) {
            if (name.empty() || name.back() == '/') {
                Problem(Quote(name) + " is a folder entry, not a part");
                continue;
            }
            const std::string lower = Lower(name);
            auto [it, inserted] = parts_.emplace(lower, name);
            if (!inserted) {
                Problem(Quote(it->second) + " and " + Quote(name) + " name the same part");
                continue;
            }
            std::string bytes;
            try {
                bytes = package_.Read(name);
            } catch (const std::exception& e) {
                Problem(e.what());
                continue;
            }
            if (IsXmlPart(lower)) {
                for (const std::string& error : ValidatePart(name, bytes)) Problem(name + ": " + error);
                xml_.emplace(lower, std::move(bytes));
            }
        }
        if (!parts_.contains(Lower(kContentTypes))) {
            Problem(std::string(kContentTypes) + " is missing");
        } else if (names.front() != kContentTypes) {
            Problem(std::string(kContentTypes) + " is not the first entry of the archive (the first is " +
                    Quote(names.front()) + ")");
        }
        if (!parts_.contains("_rels/.rels")) Problem("_rels/.rels (the package relationships) is missing");
    }

    // Parses a part already read; a part that does not parse was reported by ValidatePart.
    std::optional<XmlDoc> Parse(const std::string& lowerName) {
        auto it = xml_.find(lowerName);
        if (it == xml_.end()) return std::nullopt;
        try {
            return XmlDoc(it->second, parts_.at(lowerName));
        } catch (const XmlError&) {
            return std::nullopt;
        }
    }

    void CheckContentTypes() {
        std::optional<XmlDoc> types = Parse(Lower(kContentTypes));
        if (!types) return;
        std::set<std::string> defaults;  // lower-case extensions
        for (const std::string& extension : types->Strings("/ct:Types/ct:Default/@Extension")) {
            if (!defaults.insert(Lower(extension)).second) {
                Problem(std::string(kContentTypes) + ": Default for extension " + Quote(extension) +
                        " is listed twice");
            }
        }
        std::set<std::string> overrides;  // lower-case part names without the leading '/'
        for (const std::string& partName : types->Strings("/ct:Types/ct:Override/@PartName")) {
            if (partName.empty() || partName.front() != '/') {
                Problem(std::string(kContentTypes) + ": Override PartName " + Quote(partName) +
                        " does not start with '/'");
                continue;
            }
            const std::string lower = Lower(std::string_view(partName).substr(1));
            if (!overrides.insert(lower).second) {
                Problem(std::string(kContentTypes) + ": Override for " + Quote(partName) + " is listed twice");
            }
            if (!parts_.contains(lower)) {
                Problem(std::string(kContentTypes) + ": Override names " + Quote(partName) +
                        ", which is not in the package");
            }
        }
        for (const auto& [lower, name] : parts_) {
            if (name == kContentTypes || overrides.contains(lower)) continue;
            const std::size_t slash = lower.rfind('/');
            const std::size_t dot = lower.rfind('.');
            const std::string extension =
                dot != std::string::npos && (slash == std::string::npos || dot > slash) ? lower.substr(dot + 1) : "";
            if (!defaults.contains(extension)) {
                Problem(name + " has no content type (no Override, and no Default for extension " + Quote(extension) +
                        ")");
            }
        }
    }

    void CheckRelationships() {
        for (const auto& [lower, name] : parts_) {
            if (!IsRelsPart(lower)) continue;
            const std::optional<std::string> source = SourceOfRels(name);
            if (!source) {
                Problem(name + ": a relationship part must lie in a \"_rels\" folder");
                continue;
            }
            if (!source->empty() && !parts_.contains(Lower(*source))) {
                Problem(name + ": its source part " + Quote(*source) + " is not in the package");
            }
            std::optional<XmlDoc> rels = Parse(lower);
            if (!rels) continue;
            std::unordered_set<std::string> ids;
            for (xmlNodePtr node : rels->Nodes("/rel:Relationships/rel:Relationship")) {
                const std::string id = Attribute(node, "Id");
                const std::string target = Attribute(node, "Target");
                if (!ids.insert(id).second) Problem(name + ": duplicate relationship Id " + Quote(id));
                if (Attribute(node, "TargetMode") == "External") continue;
                const std::optional<std::string> resolved = ResolveTarget(*source, target);
                if (!resolved) {
                    Problem(name + ": relationship " + Quote(id) + " has the unusable Target " + Quote(target));
                } else if (!parts_.contains(Lower(*resolved))) {
                    Problem(name + ": relationship " + Quote(id) + " targets " + Quote(target) + " (" + *resolved +
                            "), which is not in the package");
                } else {
                    targeted_.insert(Lower(*resolved));
                }
            }
        }
    }

    void CheckReachable() {
        for (const auto& [lower, name] : parts_) {
            if (name == kContentTypes || IsRelsPart(lower) || targeted_.contains(lower)) continue;
            Problem(name + " is not the target of any relationship");
        }
    }

    static std::string Attribute(xmlNodePtr node, const char* name) {
        xmlChar* value = xmlGetNoNsProp(node, reinterpret_cast<const xmlChar*>(name));
        std::string s = value != nullptr ? reinterpret_cast<const char*>(value) : "";
        xmlFree(value);
        return s;
    }

    const PackageReader& package_;
    std::vector<std::string> problems_;
    std::map<std::string, std::string> parts_;          // lower-case name -> name as stored
    std::unordered_map<std::string, std::string> xml_;  // lower-case name -> bytes of XML parts
    std::unordered_set<std::string> targeted_;
};

testing::AssertionResult AsAssertion(const std::vector<std::string>& problems) {
    if (problems.empty()) return testing::AssertionSuccess();
    testing::AssertionResult failure = testing::AssertionFailure();
    failure << problems.size() << " package problem(s):";
    for (const std::string& p : problems) failure << "\n  " << p;
    return failure;
}

}  // namespace

std::optional<std::string> ResolveTarget(std::string_view sourcePart, std::string_view target) {
    if (const std::size_t hash = target.find('#'); hash != std::string_view::npos) target = target.substr(0, hash);
    std::string decoded;
    decoded.reserve(target.size());
    for (std::size_t i = 0; i < target.size(); ++i) {
        if (target[i] == '%' && i + 2 < target.size() && HexValue(target[i + 1]) >= 0 && HexValue(target[i + 2]) >= 0) {
            decoded += static_cast<char>(HexValue(target[i + 1]) * 16 + HexValue(target[i + 2]));
            i += 2;
        } else {
            decoded += target[i];
        }
    }
    std::string path;
    if (!decoded.empty() && decoded.front() == '/') {
        path = decoded.substr(1);
    } else {
        const std::size_t slash = sourcePart.rfind('/');
        path = std::string(slash == std::string_view::npos ? std::string_view() : sourcePart.substr(0, slash + 1)) +
               decoded;
    }
    std::vector<std::string_view> segments;
    std::string_view rest = path;
    while (!rest.empty()) {
        const std::size_t slash = rest.find('/');
        const std::string_view segment = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (segment.empty() || segment == ".") continue;
        if (segment == "..") {
            if (segments.empty()) return std::nullopt;
            segments.pop_back();
            continue;
        }
        segments.push_back(segment);
    }
    if (segments.empty()) return std::nullopt;
    std::string resolved;
    for (std::string_view segment : segments) {
        if (!resolved.empty()) resolved += '/';
        resolved += segment;
    }
    return resolved;
}

std::vector<std::string> CheckPackage(const PackageReader& package) {
    return Checker(package).Run();
}

std::vector<std::string> CheckPackage(ByteView packageBytes) {
    try {
        return CheckPackage(PackageReader::FromBytes(packageBytes));
    } catch (const std::runtime_error& e) {
        return {e.what()};
    }
}

std::vector<std::string> CheckPackageFile(const std::filesystem::path& path) {
    try {
        return CheckPackage(PackageReader::FromFile(path));
    } catch (const std::runtime_error& e) {
        return {e.what()};
    }
}

testing::AssertionResult PackageIsValid(ByteView packageBytes) {
    return AsAssertion(CheckPackage(packageBytes));
}

testing::AssertionResult PackageFileIsValid(const std::filesystem::path& path) {
    return AsAssertion(CheckPackageFile(path));
}

}  // namespace pptx::test
