/*
 * Checks an Office package as a container and as XML: entry names, content types, relationships,
 * root elements, image bytes and table grids, with schema and strict-profile checks on request.
 * The entry points open or receive a reader and hand it to a single-use Checker, which loads the
 * entries into one list of parts and lets each later pass look parts up through a lower-case name
 * index. The passes share state and must keep their order: content types are read from an already
 * parsed index part, and the strict pass consumes the relationships collected before it. A failed
 * check is recorded and the run goes on, so one report can hold several findings. The target
 * resolver at the end is plain path arithmetic and touches no package.
 */
#include "check/package_check.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "check/image_kind.h"
#include "check/strict_checks.h"

namespace pptx::check {

namespace {

// Names are written as the archive stores them, without the leading '/' that PartName attributes
// carry.
constexpr std::string_view kContentTypes = "[Content_Types].xml";
constexpr std::string_view kPackageRels = "_rels/.rels";
constexpr std::string_view kContentTypesNs = "http://schemas.openxmlformats.org/package/2006/content-types";
constexpr std::string_view kRelationshipsNs = "http://schemas.openxmlformats.org/package/2006/relationships";
constexpr std::string_view kDrawingMain = "http://schemas.openxmlformats.org/drawingml/2006/main";
// The transitional and the strict relationship type of the main part end alike.
constexpr std::string_view kOfficeDocumentSuffix = "/relationships/officeDocument";

// Folds the ASCII letters alone and ignores the locale, so bytes above 127 pass through unchanged.
// The keys of the name, extension and relationship maps go through here, and a lookup that skips
// it misses mixed-case names.
std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::string Quote(std::string_view s) {
    return "\"" + std::string(s) + "\"";
}

// Returns -1 for a character that is no hex digit, which lets the percent decoder test and convert
// with the same function.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "ppt/slides/_rels/slide1.xml.rels" -> "ppt/slides/slide1.xml"; "_rels/.rels" -> "" (the
// package); nothing when the name is not directly inside a "_rels" folder.
std::optional<std::string> SourceOfRels(std::string_view relsName) {
    // The caller must have checked that the name ends in ".rels": the last five characters are cut
    // off without another look.
    const std::size_t slash = relsName.rfind('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const std::string_view folder = relsName.substr(0, slash);  // ".../_rels"
    const std::string_view file = relsName.substr(slash + 1);
    std::string_view parent;
    if (folder == "_rels") {
        parent = "";
    } else if (folder.ends_with("/_rels")) {
        // Five characters are "_rels" without its slash: "ppt/slides/_rels" has 16, so the first
        // 11, "ppt/slides/", stay and the file name can be appended directly.
        parent = relsName.substr(0, folder.size() - 5);  // keeps the trailing '/'
    } else {
        return std::nullopt;
    }
    // For "_rels/.rels" both halves are empty, and that empty string stands for the package itself
    // in the relationship code.
    return std::string(parent) + std::string(file.substr(0, file.size() - 5));
}

// Compares the namespace URI and not the prefix, since a document may bind any prefix to it. The
// type test comes first so that text and comment nodes drop out, and an element without a
// namespace never matches.
bool IsElement(xmlNode* node, std::string_view ns, std::string_view localName) {
    return node->type == XML_ELEMENT_NODE && node->ns != nullptr &&
           ns == reinterpret_cast<const char*>(node->ns->href) &&
           localName == reinterpret_cast<const char*>(node->name);
}

// An absent attribute gives nothing while an empty one gives an empty string, a difference that
// the callers' checks for required attributes rely on. The libxml2 call returns a string the
// caller owns, so it is copied and then released with xmlFree.
std::optional<std::string> Attribute(xmlNode* node, const char* name) {
    xmlChar* value = xmlGetNoNsProp(node, reinterpret_cast<const xmlChar*>(name));
    if (value == nullptr) return std::nullopt;
    std::string s(reinterpret_cast<const char*>(value));
    xmlFree(value);
    return s;
}

bool SameRoot(const RootElement& a, const RootElement& b) {
    return a.namespaceUri == b.namespaceUri && a.localName == b.localName;
}

// A root without a namespace is compared as if its URI were empty, so it reports a mismatch
// instead of following a null pointer.
bool HasRoot(xmlNode* root, const RootElement& expected) {
    const std::string_view ns = root->ns != nullptr ? reinterpret_cast<const char*>(root->ns->href) : "";
    return ns == expected.namespaceUri && expected.localName == reinterpret_cast<const char*>(root->name);
}

std::string Braced(const RootElement& root) {
    return "{" + std::string(root.namespaceUri) + "}" + std::string(root.localName);
}

// One archive entry with what the passes need of it. An entry that could not be read keeps its
// place with empty bytes and readable false, so that references to it are not reported as missing
// on top of the read error.
struct Part {
    std::string name;   // as stored
    std::string lower;  // the part name as OPC compares it
    std::string bytes;
    bool readable = false;
    XmlDocPtr doc;  // XML parts that parse
};

// Holds the state of one check. Parts are added only while the entries are read; after that the
// vector does not grow, so the indexes in the name map and the pointers that Find returns stay
// valid for the rest of the run.
class Checker {
public:
    // The reader is kept by reference and must outlive the run, while the options are copied. The
    // schema set that the options point to is not owned here either.
    Checker(const PackageReader& package, const CheckOptions& options) : package_(package), options_(options) {}

    // Call it once per object: the report is moved out at the end and the strict pass moves the
    // relationships away.
    PackageReport Run() {
        ReadEntries();
        report_.parts = parts_.size();
        // This first parse goes by file name, because the content types are not known until the
        // index part has itself been parsed.
        for (Part& part : parts_) {
            if (part.lower.ends_with(".xml") || part.lower.ends_with(".rels")) Parse(part);
        }
        ReadContentTypes();
        // The second parse picks up parts that only their content type shows to be XML. Parts with
        // an XML name are left out even when they have no document, since their parse has already
        // failed and would be reported twice.
        for (Part& part : parts_) {
            if (!part.doc && IsXmlContentType(ContentType(part)) && !IsXmlByName(part)) Parse(part);
        }
        CheckContentTypes();
        CheckRelationships();
        CheckParts();
        // Must stay last, as it empties the relationship lists.
        if (options_.strict) CheckStrict();
        return std::move(report_);
    }

private:
    void Problem(std::string_view part, const std::string& message) {
        report_.problems.push_back(std::string(part) + ": " + message);
    }

    // A finding of an identified rule (check/strict_profile.h). The rules of the always-on check
    // keep their text; the strict profile's end with the rule id.
    void Rule(std::string_view id, std::string_view part, const std::string& message, bool idInText = true) {
        // An id without an entry in the rule table yields null and ends up as a warning, as does
        // an error rule that is still deferred. Only a known, undeferred error rule adds to the
        // problems.
        const StrictRule* rule = FindStrictRule(id);
        Finding f;
        f.rule = std::string(id);
        f.deferred = IsAwaitingLibraryOutput(id);
        f.severity = rule != nullptr && rule->severity == Severity::kError && !f.deferred ? Severity::kError
                                                                                          : Severity::kWarning;
        f.text = std::string(part) + ": " + message;
        if (idInText) f.text += " [" + std::string(id) + "]";
        if (f.deferred) f.text += " (reported as a warning until the library writes it)";
        (f.severity == Severity::kError ? report_.problems : report_.warnings).push_back(f.text);
        report_.findings.push_back(std::move(f));
    }

    // Builds one view per part in the order of the parts, so that an index from the name map, or a
    // target index stored in a relationship, selects the right view.
    void CheckStrict() {
        std::vector<PartView> views;
        views.reserve(parts_.size());
        for (const Part& part : parts_) views.push_back({part.name, ContentType(part), part.doc.get(), {}});
        // The package's own relationships are filed under the empty name, which no part can have,
        // so they are skipped here together with those whose source part is absent.
        for (auto& [source, relationships] : relationships_) {
            const auto it = byLower_.find(source);
            if (it == byLower_.end()) continue;
            views[it->second].relationships = std::move(relationships);
        }
        CheckStrictProfile(views, [this](std::string_view rule, std::string_view part, const std::string& message) {
            Rule(rule, part, message);
        });
    }

    static bool IsXmlByName(const Part& part) { return part.lower.ends_with(".xml") || part.lower.ends_with(".rels"); }

    // Accepts a name in any case but without a leading '/'. Null means no such part; the pointer
    // belongs to the parts vector.
    Part* Find(std::string_view name) {
        const auto it = byLower_.find(Lower(name));
        return it == byLower_.end() ? nullptr : &parts_[it->second];
    }

    // Fills the parts and their index in archive order. Folder entries and repeated names are
    // reported and dropped, so each lower-case name maps to exactly one part, the first one
    // stored.
    void ReadEntries() {
        const std::vector<std::string> names = package_.NamesInArchiveOrder();
        if (names.empty()) {
            Problem(package_.Label(), "the archive holds no entries");
            return;
        }
        for (const std::string& name : names) {
            if (name.empty() || name.back() == '/') {
                Problem(name, "a folder entry, not a part");
                continue;
            }
            if (name.front() == '/') Problem(name, "the entry name starts with '/'");
            Part part{name, Lower(name), {}, false, nullptr};
            if (const auto it = byLower_.find(part.lower); it != byLower_.end()) {
                Problem(name, "names the same part as " + Quote(parts_[it->second].name) +
                                  " (part names compare case-insensitively)");
                continue;
            }
            // A failed read costs only this part: the problem is noted and the part is still added
            // below, unreadable, so that the remaining entries get checked.
            try {
                part.bytes = package_.Read(name);
                part.readable = true;
            } catch (const std::exception& e) {
                Problem(name, std::string("cannot be read: ") + e.what());
            }
            // The index is taken before the push, when the size equals the position the new part
            // is about to get. The key has to be copied first too, because the part is then moved.
            byLower_.emplace(part.lower, parts_.size());
            parts_.push_back(std::move(part));
        }
        // The comparison uses the first raw entry, so a folder entry ahead of the index also
        // counts as something stored before it.
        if (Find(kContentTypes) == nullptr) {
            Problem(kContentTypes, "missing: no part has a content type");
        } else if (Lower(names.front()) != Lower(kContentTypes)) {
            Problem(kContentTypes, "not the first entry of the archive (the first is " + Quote(names.front()) + ")");
        }
    }

    // Leaves the document null on failure. Later passes test that pointer and skip the part, so
    // broken XML gives one problem and no follow-up ones.
    void Parse(Part& part) {
        if (!part.readable) return;
        std::string error;
        part.doc = ParseXml(part.bytes, part.name, error);
        if (!part.doc) Problem(part.name, "not well-formed XML: " + error);
    }

    // The content-type index has none of its own: a Default for "xml" does not apply to it.
    std::string ContentType(const Part& part) const {
        if (part.lower == Lower(kContentTypes)) return {};
        // An Override for the exact part wins over the Default for its extension. An empty result
        // means that no type was found.
        if (const auto o = overrides_.find(part.lower); o != overrides_.end()) return o->second;
        const std::size_t slash = part.lower.rfind('/');
        const std::size_t dot = part.lower.rfind('.');
        // A dot counts only after the last slash. In "ppt/media/image1.png" the slash is at 9 and
        // the dot at 16, giving "png"; in "a.b/file" the dot at 1 lies before the slash at 3, so
        // there is no extension.
        if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
        const auto d = defaults_.find(part.lower.substr(dot + 1));
        return d == defaults_.end() ? std::string() : d->second;
    }

    // Fills the Default and Override maps that ContentType reads. Until it has run, ContentType
    // finds nothing for any part, so the passes that depend on types come later.
    void ReadContentTypes() {
        const Part* part = Find(kContentTypes);
        if (part == nullptr || !part->doc) return;
        xmlNode* root = xmlDocGetRootElement(part->doc.get());
        if (!IsElement(root, kContentTypesNs, "Types")) return;  // the root is reported with the others
        for (xmlNode* n = root->children; n != nullptr; n = n->next) {
            if (n->type != XML_ELEMENT_NODE) continue;
            if (IsElement(n, kContentTypesNs, "Default")) {
                const std::optional<std::string> extension = Attribute(n, "Extension");
                const std::optional<std::string> type = Attribute(n, "ContentType");
                if (!extension || !type) {
                    Problem(kContentTypes, "a Default without Extension or ContentType");
                } else if (!defaults_.emplace(Lower(*extension), *type).second) {
                    Problem(kContentTypes, "the Default for extension " + Quote(*extension) + " is listed twice");
                }
            } else if (IsElement(n, kContentTypesNs, "Override")) {
                const std::optional<std::string> name = Attribute(n, "PartName");
                const std::optional<std::string> type = Attribute(n, "ContentType");
                if (!name || !type || name->empty() || name->front() != '/') {
                    Problem(kContentTypes, "an Override without a PartName starting with '/' or without a ContentType");
                    continue;
                }
                // PartName begins with '/', which is dropped to match the stored names. The
                // preceding test guarantees that the first character is there to drop.
                if (!overrides_.emplace(Lower(name->substr(1)), *type).second) {
                    Problem(kContentTypes, "the Override for " + Quote(*name) + " is listed twice");
                } else if (Find(name->substr(1)) == nullptr) {
                    Rule("content-type-override", kContentTypes,
                         "an Override names " + *name + ", which is not in the package", false);
                }
            } else {
                Problem(kContentTypes, "unexpected element " + RootText(n));
            }
        }
    }

    // Does nothing when the index part is absent, since otherwise the one missing entry would be
    // repeated as a finding for every part.
    void CheckContentTypes() {
        if (Find(kContentTypes) == nullptr) return;  // reported as missing
        for (const Part& part : parts_) {
            if (part.lower == Lower(kContentTypes) || !ContentType(part).empty()) continue;
            const std::size_t slash = part.lower.rfind('/');
            const std::size_t dot = part.lower.rfind('.');
            const std::string extension = dot != std::string::npos && (slash == std::string::npos || dot > slash)
                                              ? part.lower.substr(dot + 1)
                                              : "";
            Rule("content-type-missing", part.name,
                 "has no content type (no Override, and no Default for extension " + Quote(extension) + ")", false);
        }
    }

    // Collects the relationships of each source, checks their targets and notes which parts are
    // targeted. The strict pass later reads the map filled here.
    void CheckRelationships() {
        std::unordered_set<std::string> reached;  // lower-case part names
        bool officeDocument = false;
        for (const Part& part : parts_) {
            if (!part.lower.ends_with(".rels")) continue;
            const std::optional<std::string> source = SourceOfRels(part.name);
            if (!source) {
                Problem(part.name, "a relationship part outside a \"_rels\" folder");
                continue;
            }
            const bool packageLevel = source->empty();
            if (!packageLevel && Find(*source) == nullptr) {
                Problem(part.name, "holds the relationships of " + *source + ", which is not in the package");
            }
            if (!part.doc) continue;
            xmlNode* root = xmlDocGetRootElement(part.doc.get());
            if (!IsElement(root, kRelationshipsNs, "Relationships")) continue;  // reported with the roots
            std::set<std::string> ids;
            for (xmlNode* n = root->children; n != nullptr; n = n->next) {
                if (n->type != XML_ELEMENT_NODE) continue;
                if (!IsElement(n, kRelationshipsNs, "Relationship")) {
                    Problem(part.name, "unexpected element " + RootText(n));
                    continue;
                }
                const std::optional<std::string> id = Attribute(n, "Id");
                const std::optional<std::string> type = Attribute(n, "Type");
                const std::optional<std::string> target = Attribute(n, "Target");
                if (!id || !type || !target) {
                    Problem(part.name, "a Relationship without Id, Type or Target");
                    continue;
                }
                // A repeated id is reported, but the relationship is still resolved and recorded,
                // so its target does not also appear as untargeted.
                if (!ids.insert(*id).second) {
                    Rule("rel-id-unique", part.name, "the relationship id " + Quote(*id) + " is used twice", false);
                }
                // TargetMode is optional and defaults to Internal. An external target is not a
                // part name, so it is neither resolved nor looked up, but it is recorded for the
                // strict pass.
                const bool external = Attribute(n, "TargetMode").value_or("Internal") == "External";
                const std::optional<std::string> resolved = external ? std::nullopt : ResolveTarget(*source, *target);
                const Part* targetPart = resolved ? Find(*resolved) : nullptr;
                // The target is stored as an index into the parts, found by pointer subtraction,
                // or as -1 when it is external, unusable or absent. The index also fits the strict
                // pass's views, which have the same order.
                relationships_[Lower(*source)].push_back(
                    {*id, *type, external, targetPart != nullptr ? static_cast<int>(targetPart - parts_.data()) : -1});
                if (external) continue;
                if (!resolved) {
                    Problem(part.name, "the relationship " + Quote(*id) + " has the unusable target " + Quote(*target));
                } else if (targetPart == nullptr) {
                    Problem(part.name, "the relationship " + Quote(*id) + " targets /" + *resolved +
                                           ", which is not in the package");
                } else {
                    reached.insert(targetPart->lower);
                    // Only a relationship of the package itself whose target exists counts as the
                    // way in to the presentation; the same type on another part does not.
                    if (packageLevel && type->ends_with(kOfficeDocumentSuffix)) officeDocument = true;
                }
            }
        }
        if (Find(kPackageRels) == nullptr) {
            Problem(kPackageRels, "missing: the package has no relationships");
        } else if (!officeDocument) {
            Problem(kPackageRels, "no officeDocument relationship: a reader cannot find the presentation");
        }
        // One internal relationship from anywhere is enough; the path is not followed back to the
        // package. The content-type index and the relationship parts are exempt because they are
        // found by name and not through a relationship.
        for (const Part& part : parts_) {
            if (part.lower == Lower(kContentTypes) || part.lower.ends_with(".rels")) continue;
            if (reached.count(part.lower) == 0) Problem(part.name, "no relationship targets this part");
        }
    }

    void CheckParts() {
        for (const Part& part : parts_) {
            const std::string type = ContentType(part);
            // Stands before the document test because images have no XML document and would
            // otherwise be skipped.
            if (options_.imageSignatures && part.readable && type.starts_with("image/")) CheckImage(part, type);
            if (!part.doc) continue;
            if (part.doc->intSubset != nullptr) Problem(part.name, "has a document type declaration");
            xmlNode* root = xmlDocGetRootElement(part.doc.get());
            std::optional<RootElement> byType;
            // The root is checked against two expectations, one from the content type and one from
            // the part name, as either can be wrong without the other.
            if (IsXmlContentType(type)) {
                byType = RootForContentType(type);
                if (!byType) {
                    Problem(part.name, "no schema for the content type " + type);
                } else if (!HasRoot(root, *byType)) {
                    Problem(part.name,
                            "the root element is " + RootText(root) + ", but " + type + " requires " + Braced(*byType));
                }
            }
            const std::optional<RootElement> byName = RootForPartName(part.name);
            if (!byName) {
                if (part.lower.ends_with(".xml")) Problem(part.name, "no schema is mapped to the part name");
            } else if (!HasRoot(root, *byName) && !(byType && SameRoot(*byType, *byName))) {
                Problem(part.name, "the root element is " + RootText(root) + ", but the part name requires " +
                                       std::string(byName->display) + " " + Braced(*byName));
            }
            if (options_.schemas != nullptr) {
                for (const std::string& error : options_.schemas->Validate(part.doc.get())) Problem(part.name, error);
                // Counts the parts that were put through validation, including those that had
                // errors.
                ++report_.xmlPartsValidated;
            }
            // Starts at zero for each part, so the table numbers in messages restart with every
            // part.
            std::size_t tables = 0;
            if (options_.tableRules) CheckTables(part, root, tables);
        }
    }

    // The table rules (package_check.h).
    void CheckTables(const Part& part, xmlNode* node, std::size_t& tables) {
        for (xmlNode* n = node; n != nullptr; n = n->next) {
            if (n->type != XML_ELEMENT_NODE) continue;
            if (IsElement(n, kDrawingMain, "tbl")) {
                CheckTable(part, n, ++tables);
            } else {
                CheckTables(part, n->children, tables);
            }
        }
    }

    // Gathers the grid width and the cells of each row first and checks afterwards, so the result
    // does not depend on where tblGrid stands among the children. Rows and cells count from 0 in
    // the code and from 1 in the messages.
    void CheckTable(const Part& part, xmlNode* table, std::size_t number) {
        std::size_t gridColumns = 0;
        std::vector<std::vector<xmlNode*>> rows;
        for (xmlNode* n = table->children; n != nullptr; n = n->next) {
            if (IsElement(n, kDrawingMain, "tblGrid")) {
                for (xmlNode* c = n->children; c != nullptr; c = c->next)
                    gridColumns += IsElement(c, kDrawingMain, "gridCol");
            } else if (IsElement(n, kDrawingMain, "tr")) {
                rows.emplace_back();
                for (xmlNode* c = n->children; c != nullptr; c = c->next) {
                    if (IsElement(c, kDrawingMain, "tc")) rows.back().push_back(c);
                }
            }
        }
        const std::string where = "table " + std::to_string(number) + ", row ";
        // Reads a span as at least 1. A missing attribute, text with trailing characters such as
        // "2x", a number too large for long long, and zero or a negative number all give 1, so the
        // loops below need no further checks.
        auto span = [](xmlNode* cell, const char* name) {
            const auto text = Attribute(cell, name);
            long long value = 1;
            if (text) {
                const auto [ptr, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
                if (ec != std::errc() || ptr != text->data() + text->size()) value = 1;
            }
            return value < 1 ? 1LL : value;
        };
        for (std::size_t r = 0; r < rows.size(); ++r) {
            // Covered cells are present in the file as well, so a merged row still needs one cell
            // per grid column. This is also why a cell's position in its row can serve as its
            // column number.
            if (rows[r].size() != gridColumns) {
                Rule("table-grid", part.name,
                     where + std::to_string(r + 1) + " has " + std::to_string(rows[r].size()) +
                         " cells for a grid of " + std::to_string(gridColumns) +
                         " columns (office software asks to repair such a table)",
                     false);
            }
            for (std::size_t c = 0; c < rows[r].size(); ++c) {
                const long long columns = span(rows[r][c], "gridSpan");
                // The first test keeps the unsigned subtraction from wrapping for cells beyond the
                // grid. With 4 columns, the third cell has c = 2 and room for 4 - 2 = 2, so a
                // gridSpan of 3 is reported.
                if (c<gridColumns&& static_cast<unsigned long long>(columns)> gridColumns - c) {
                    Rule("table-span-grid", part.name,
                         where + std::to_string(r + 1) + ", cell " + std::to_string(c + 1) + " spans " +
                             std::to_string(columns) + " columns, past the grid of " + std::to_string(gridColumns),
                         false);
                }
                const long long down = span(rows[r][c], "rowSpan");
                // Looks for a cell in the same column of each row below and stops at the first
                // gap, giving one finding per span. In a table of 3 rows, a rowSpan of 3 in row 2
                // finds row 3 at k = 1 and runs out at k = 2. A huge rowSpan therefore ends at the
                // last row.
                for (long long k = 1; k < down; ++k) {
                    const std::size_t below = r + static_cast<std::size_t>(k);
                    if (below < rows.size() && c < rows[below].size()) continue;
                    Rule("table-span-rows", part.name,
                         where + std::to_string(r + 1) + ", cell " + std::to_string(c + 1) + " spans " +
                             std::to_string(down) + " rows, but " +
                             (below >= rows.size()
                                  ? "the table ends after row " + std::to_string(rows.size())
                                  : "row " + std::to_string(below + 1) + " has no cell " + std::to_string(c + 1)) +
                             " to cover (office software asks to repair such a table)",
                         false);
                    break;
                }
            }
        }
        if (options_.strict) CheckMergeFlags(part, rows, gridColumns, where, span);
    }

    // table-merge-flags: each cell that a span covers carries hMerge="1" (covered from the left)
    // and/or vMerge="1" (covered from above), as PowerPoint writes merged cells; a cell no span
    // covers carries neither. The spans are those of the cells no other span covers.
    template <typename Span>
    void CheckMergeFlags(const Part& part, const std::vector<std::vector<xmlNode*>>& rows, std::size_t gridColumns,
                         const std::string& where, const Span& span) {
        // Kept apart because a cell can be covered in both directions and then needs both flags.
        struct Cover {
            bool fromLeft = false;
            bool fromAbove = false;
        };
        std::vector<std::vector<Cover>> covered(rows.size(), std::vector<Cover>(gridColumns));
        // Marks the covered cells before any flag is compared. Going row by row from the left
        // reaches an anchor before the cells it covers. A 2 by 2 span at the top left marks the
        // cell to its right as from the left, the one below as from above, and the diagonal one as
        // both.
        for (std::size_t r = 0; r < rows.size(); ++r) {
            // Both bounds are needed: a row may hold fewer cells than the grid has columns, and a
            // surplus cell has no entry in the cover table.
            for (std::size_t c = 0; c < rows[r].size() && c < gridColumns; ++c) {
                if (covered[r][c].fromLeft || covered[r][c].fromAbove) continue;  // anchors only
                // The cap keeps the conversion and the sums below small. The loops also stop at
                // the edges of the table, so a span that runs over marks nothing outside it.
                const auto across =
                    static_cast<std::size_t>(std::min<long long>(span(rows[r][c], "gridSpan"), 1 << 20));
                const auto down = static_cast<std::size_t>(std::min<long long>(span(rows[r][c], "rowSpan"), 1 << 20));
                for (std::size_t dr = 0; dr < down && r + dr < rows.size(); ++dr) {
                    for (std::size_t dc = 0; dc < across && c + dc < gridColumns; ++dc) {
                        if (dc > 0) covered[r + dr][c + dc].fromLeft = true;
                        if (dr > 0) covered[r + dr][c + dc].fromAbove = true;
                    }
                }
            }
        }
        // An absent flag counts as "0". Both "1" and "true" are accepted, the two spellings of a
        // true XML Schema boolean.
        auto flag = [](xmlNode* cell, const char* name) {
            const std::string v = Attribute(cell, name).value_or("0");
            return v == "1" || v == "true";
        };
        for (std::size_t r = 0; r < rows.size(); ++r) {
            for (std::size_t c = 0; c < rows[r].size() && c < gridColumns; ++c) {
                const Cover want = covered[r][c];
                const std::string cell = where + std::to_string(r + 1) + ", cell " + std::to_string(c + 1);
                // Compares in both directions, so a missing flag and a surplus one are each
                // reported. The two flags are tested separately, and one cell can give two
                // findings.
                if (flag(rows[r][c], "hMerge") != want.fromLeft) {
                    Rule("table-merge-flags", part.name,
                         cell + (want.fromLeft ? " is covered by the span at its left but has no hMerge=\"1\""
                                               : " has hMerge=\"1\" but no span at its left covers it"));
                }
                if (flag(rows[r][c], "vMerge") != want.fromAbove) {
                    Rule("table-merge-flags", part.name,
                         cell + (want.fromAbove ? " is covered by the span above it but has no vMerge=\"1\""
                                                : " has vMerge=\"1\" but no span above covers it"));
                }
            }
        }
    }

    // Compares the declared type with the signature of the bytes. Other image types have no
    // expected kind and pass without comment; empty or truncated data under one of the three known
    // types is reported as no known image.
    void CheckImage(const Part& part, const std::string& type) {
        const ImageKind kind = SniffImageKind(part.bytes);
        const ImageKind expected = type == "image/png"                               ? ImageKind::kPng
                                   : type == "image/jpeg"                            ? ImageKind::kJpeg
                                   : type == "image/bmp" || type == "image/x-ms-bmp" ? ImageKind::kBmp
                                                                                     : ImageKind::kUnknown;
        if (expected != ImageKind::kUnknown && kind != expected) {
            Problem(part.name, "the content type is " + type + " but the bytes are " +
                                   (kind == ImageKind::kUnknown ? std::string("not a PNG, BMP or JPEG image")
                                                                : std::string("a ") + ImageKindName(kind) + " image"));
        }
    }

    const PackageReader& package_;
    const CheckOptions options_;
    PackageReport report_;
    std::vector<Part> parts_;                                             // in the order of the archive
    std::unordered_map<std::string, std::size_t> byLower_;                // lower-case name -> index in parts_
    std::map<std::string, std::string> defaults_;                         // lower-case extension -> content type
    std::map<std::string, std::string> overrides_;                        // lower-case name without '/' -> content type
    std::map<std::string, std::vector<RelationshipView>> relationships_;  // lower-case source ("" package) -> its own
};

}  // namespace

// The checker lives only for this expression, which is why the functions below may pass a
// temporary reader.
PackageReport CheckPackage(const PackageReader& package, const CheckOptions& options) {
    return Checker(package, options).Run();
}

// A runtime_error, such as one from opening the archive, becomes the only problem of a fresh
// report, so callers handle a broken archive like any other failed check. Exceptions of other
// types still reach the caller.
PackageReport CheckPackageBytes(std::string_view archive, const CheckOptions& options) {
    try {
        return CheckPackage(PackageReader::FromBytes(archive), options);
    } catch (const std::runtime_error& e) {
        PackageReport report;
        report.problems.push_back(e.what());
        return report;
    }
}

PackageReport CheckPackageFile(const std::filesystem::path& path, const CheckOptions& options) {
    try {
        return CheckPackage(PackageReader::FromFile(path), options);
    } catch (const std::runtime_error& e) {
        PackageReport report;
        report.problems.push_back(e.what());
        return report;
    }
}

// Runs the check even if the schemas fail to load: the pointer is then null, validation is
// skipped, and the load error is put first in the list so that the report cannot pass as a full
// one. The schemas stay owned here until the check has returned.
PackageReport CheckPackageFully(const std::filesystem::path& path, const std::filesystem::path& schemaDirectory) {
    std::string error;
    const std::unique_ptr<SchemaSet> schemas = SchemaSet::Load(schemaDirectory, error);
    PackageReport report = CheckPackageFile(path, CheckOptions{schemas.get(), true, true});
    if (!schemas) report.problems.insert(report.problems.begin(), "schemas: " + error);
    return report;
}

// Turns a relationship target into a part name without a leading '/', or nothing if no name
// remains or the path climbs above the package root. Whether such a part exists is for the caller
// to find out.
std::optional<std::string> ResolveTarget(std::string_view sourcePart, std::string_view target) {
    // A fragment or query is not part of the name. A target that consists only of one, such as
    // "#top", becomes empty and is unusable.
    if (const std::size_t cut = target.find_first_of("#?"); cut != std::string_view::npos) {
        target = target.substr(0, cut);
    }
    if (target.empty()) return std::nullopt;
    std::string decoded;
    decoded.reserve(target.size());
    for (std::size_t i = 0; i < target.size(); ++i) {
        // Decodes a '%' only when two hex digits follow: "%20" gives 2 * 16 + 0 = 32, a space. Any
        // other '%' is kept as it stands.
        if (target[i] == '%' && i + 2 < target.size() && HexValue(target[i + 1]) >= 0 && HexValue(target[i + 2]) >= 0) {
            decoded += static_cast<char>(HexValue(target[i + 1]) * 16 + HexValue(target[i + 2]));
            i += 2;
        } else {
            decoded += target[i];
        }
    }
    std::string path;
    // A leading '/' makes the target relative to the package root; otherwise it starts from the
    // folder of the source part. An empty source, the package, has no slash and so gives the root
    // as well.
    if (!decoded.empty() && decoded.front() == '/') {
        path = decoded.substr(1);
    } else {
        const std::size_t slash = sourcePart.rfind('/');
        path = std::string(slash == std::string_view::npos ? std::string_view() : sourcePart.substr(0, slash + 1)) +
               decoded;
    }
    // The segments are views into the joined path, which must not change until the result has been
    // put together.
    std::vector<std::string_view> segments;
    std::string_view rest = path;
    while (!rest.empty()) {
        const std::size_t slash = rest.find('/');
        const std::string_view segment = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (segment.empty() || segment == ".") continue;
        // From "ppt/slides/slide1.xml", the target "../media/image1.png" gives ppt, slides, "..",
        // media, image1.png. The ".." removes slides, and the result is "ppt/media/image1.png".
        // With nothing left to remove, the target would leave the package and is refused.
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

}  // namespace pptx::check
