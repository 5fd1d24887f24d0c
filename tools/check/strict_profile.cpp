/*
 * Walks the parsed XML and the resolved relationships of a package and reports each breach of a
 * strict rule to a sink, as rule id, part name and message. CheckStrictProfile builds a
 * StrictChecker, whose Run visits the parts in order and picks the checks for each by content type
 * and root element. Only the master and layout ids are remembered from one part to the next; the
 * other checks start afresh, though some look up the part a relationship targets. Severity plays
 * no role in the checks: it stands in the rule table, which callers search by the same ids.
 */
#include "check/strict_profile.h"

#include <array>
#include <charconv>
#include <map>
#include <optional>
#include <set>

#include "check/strict_checks.h"

namespace pptx::check {

namespace {

constexpr Severity E = Severity::kError;
constexpr Severity W = Severity::kWarning;

// The order of docs/strict-profile.md.
constexpr std::array kRules{
    StrictRule{"content-type-override", E, "every Override names a part of the package"},
    StrictRule{"content-type-missing", E, "every part has a content type"},
    StrictRule{"rel-id-unique", E, "relationship ids are unique within their relationship part"},
    StrictRule{"rel-resolves", E,
               "every r:id, r:embed, r:link (any relationship reference) names a relationship of its part"},
    StrictRule{
        "rel-type", E,
        "the relationship has the type the referring element needs, and its target the content type of that type"},
    StrictRule{"part-rels", E,
               "a slide has one layout, a layout one master, a master one theme, the presentation one theme"},
    StrictRule{"slide-id", E, "slide ids are 256 to 2147483647 and unique"},
    StrictRule{"master-layout-id", E, "master and layout ids are 2147483648 to 4294967295"},
    StrictRule{"master-layout-id-unique", W, "master and layout ids are unique across all masters and layouts"},
    StrictRule{"shape-id-unique", W, "shape ids (p:cNvPr id) are unique within a part"},
    StrictRule{"txbody", E, "a text body starts with a:bodyPr and holds at least one a:p"},
    StrictRule{"txbody-lststyle", W, "a text body holds a:lstStyle after a:bodyPr, as PowerPoint writes it"},
    StrictRule{"endpararpr-last", E, "a:endParaRPr is the last child of its paragraph"},
    StrictRule{"bg-effect-list", E, "p:bgPr holds a:effectLst (or a:effectDag) after its fill"},
    StrictRule{"value-range", E,
               "extents, offsets, slide size, font sizes, line widths, spacing, insets within their ranges"},
    StrictRule{
        "theme-lists", E,
        "the theme has 3 fill, line, effect and background fill styles, and latin, ea and cs major and minor fonts"},
    StrictRule{"image-content-type", W, "image parts have a registered image content type (image/jpeg, not image/jpg)"},
    StrictRule{"placeholder-on-layout", W,
               "every placeholder of a slide has its counterpart (idx, or type) on the slide's layout"},
    StrictRule{"placeholder-type", E,
               "no header or slide image placeholder on a slide, layout or master (notes and handouts only)"},
    StrictRule{"table-grid", E, "every table row has one a:tc per grid column"},
    StrictRule{"table-span-grid", E, "no cell spans past the grid"},
    StrictRule{"table-span-rows", E, "no cell spans past the last row, and the cells a row span covers exist"},
    StrictRule{"table-merge-flags", W,
               "cells covered by a span carry hMerge / vMerge, and only they do, as PowerPoint writes merged cells"},
};

constexpr std::string_view kPml = "http://schemas.openxmlformats.org/presentationml/2006/main";
constexpr std::string_view kDml = "http://schemas.openxmlformats.org/drawingml/2006/main";
constexpr std::string_view kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
// A reference attribute may be in this namespace or the one above; CheckReferences treats both
// alike.
constexpr std::string_view kStrictRelNs = "http://purl.oclc.org/ooxml/officeDocument/relationships";

constexpr std::string_view kSlideType = "application/vnd.openxmlformats-officedocument.presentationml.slide+xml";
constexpr std::string_view kLayoutType = "application/vnd.openxmlformats-officedocument.presentationml.slideLayout+xml";
constexpr std::string_view kMasterType = "application/vnd.openxmlformats-officedocument.presentationml.slideMaster+xml";
constexpr std::string_view kThemeType = "application/vnd.openxmlformats-officedocument.theme+xml";
constexpr std::string_view kPresentationSuffix = ".main+xml";  // presentation, slideshow, template, macro-enabled

// Returns a view into the tree, as Ns does, so the result must not outlive the document.
std::string_view Name(xmlNode* n) {
    return reinterpret_cast<const char*>(n->name);
}

std::string_view Ns(xmlNode* n) {
    return n->ns != nullptr ? reinterpret_cast<const char*>(n->ns->href) : std::string_view();
}

bool Is(xmlNode* n, std::string_view ns, std::string_view name) {
    // The tests run in this order on purpose: null gives false, so callers can pass a failed
    // lookup, and the namespace and name are read only once the node is known to be an element.
    return n != nullptr && n->type == XML_ELEMENT_NODE && Ns(n) == ns && Name(n) == name;
}

// Reads only the attribute without a namespace. On <p:sldId id="256" r:id="rId2"> the name "id"
// gives 256 and never rId2. A missing attribute gives nothing, an empty one gives "", and several
// checks rely on that difference.
std::optional<std::string> Attr(xmlNode* n, const char* name) {
    xmlChar* v = xmlGetNoNsProp(n, reinterpret_cast<const xmlChar*>(name));
    if (v == nullptr) return std::nullopt;
    std::string s(reinterpret_cast<const char*>(v));
    xmlFree(v);
    return s;
}

std::optional<long long> Integer(const std::string& s) {
    long long v = 0;
    const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The whole text must be a number: "12pt" stops early and leaves ptr short of the end, a value
    // too big for long long sets ec, and both give nothing, as does an empty string.
    if (ec != std::errc() || ptr != s.data() + s.size() || s.empty()) return std::nullopt;
    return v;
}

std::string Q(std::string_view s) {
    return "\"" + std::string(s) + "\"";
}

// The last segment of a relationship type: ".../relationships/slideLayout" -> "slideLayout".
std::string_view TypeName(std::string_view type) {
    // Comparing just the last segment lets relationship types with different base addresses count
    // as the same type. A type without any '/' is its own name.
    const std::size_t slash = type.rfind('/');
    return slash == std::string_view::npos ? type : type.substr(slash + 1);
}

template <typename F>
void Walk(xmlNode* node, const F& visit) {
    // Visits the node, then its descendants, then its following siblings, so elements come in
    // document order. The recursion goes as deep as the elements nest. The visitor must leave the
    // tree alone, because children and next are read after it returns.
    for (xmlNode* n = node; n != nullptr; n = n->next) {
        if (n->type != XML_ELEMENT_NODE) continue;
        visit(n);
        Walk(n->children, visit);
    }
}

std::vector<xmlNode*> Children(xmlNode* n) {
    std::vector<xmlNode*> out;
    // Text and comments are left out, so white space between tags does not disturb the checks for
    // the first or the last child.
    for (xmlNode* c = n->children; c != nullptr; c = c->next) {
        if (c->type == XML_ELEMENT_NODE) out.push_back(c);
    }
    return out;
}

// Looks at direct children only and returns the first match, or null when there is none.
xmlNode* Child(xmlNode* n, std::string_view ns, std::string_view name) {
    for (xmlNode* c : Children(n)) {
        if (Is(c, ns, name)) return c;
    }
    return nullptr;
}

// Where a relationship reference must lead: the element, the attribute's local name and the
// relationship types it accepts. An empty reference names nothing and is not checked: PowerPoint
// writes r:id="" on a hyperlink that only carries an action, and r:blip="" in diagram layouts.
struct Reference {
    std::string_view ns;
    std::string_view element;
    std::string_view attribute;
    // The second slot is "" when one type alone is accepted; readers must test it with empty()
    // before comparing.
    std::array<std::string_view, 2> types;
};

// The attribute is the one in the relationship namespace, so "id" means r:id here and not the
// plain id of the same element. Hyperlinks take two types because a jump to another slide uses a
// slide relationship instead of a hyperlink one. Each combination of element and attribute may
// appear once.
constexpr std::array kReferences{
    Reference{kPml, "sldId", "id", {"slide", ""}},
    Reference{kPml, "sldMasterId", "id", {"slideMaster", ""}},
    Reference{kPml, "sldLayoutId", "id", {"slideLayout", ""}},
    Reference{kPml, "notesMasterId", "id", {"notesMaster", ""}},
    Reference{kPml, "handoutMasterId", "id", {"handoutMaster", ""}},
    Reference{kDml, "blip", "embed", {"image", ""}},
    Reference{kDml, "blip", "link", {"image", ""}},
    Reference{kDml, "hlinkClick", "id", {"hyperlink", "slide"}},
    Reference{kDml, "hlinkHover", "id", {"hyperlink", "slide"}},
    Reference{kDml, "hlinkMouseOver", "id", {"hyperlink", "slide"}},
};

// The content type the target of an internal relationship of this type has ("" when any).
bool TargetTypeFits(std::string_view relType, std::string_view contentType, std::string& expected) {
    const std::string_view name = TypeName(relType);
    // Fills in the expected type even when the answer is yes; the caller reads it only after a no.
    auto exact = [&](std::string_view want) {
        expected = want;
        return contentType == want;
    };
    if (name == "slide") return exact(kSlideType);
    if (name == "slideLayout") return exact(kLayoutType);
    if (name == "slideMaster") return exact(kMasterType);
    if (name == "theme") return exact(kThemeType);
    if (name == "notesMaster")
        return exact("application/vnd.openxmlformats-officedocument.presentationml.notesMaster+xml");
    if (name == "presProps") return exact("application/vnd.openxmlformats-officedocument.presentationml.presProps+xml");
    if (name == "viewProps") return exact("application/vnd.openxmlformats-officedocument.presentationml.viewProps+xml");
    if (name == "tableStyles")
        return exact("application/vnd.openxmlformats-officedocument.presentationml.tableStyles+xml");
    if (name == "core-properties" || name == "metadata/core-properties")
        return exact("application/vnd.openxmlformats-package.core-properties+xml");
    if (name == "extended-properties")
        return exact("application/vnd.openxmlformats-officedocument.extended-properties+xml");
    if (name == "image") {  // PowerPoint itself relates PDF pictures as images: any content type
        expected = "a content type";
        return !contentType.empty();
    }
    if (name == "officeDocument") {
        expected = "a presentation main content type";
        // Both ends are tested because the middle varies: presentation.main+xml and
        // slideshow.main+xml both fit, while presentationml.slide+xml has the right start but the
        // wrong end.
        return contentType.starts_with("application/vnd.openxmlformats-officedocument.presentationml.") &&
               contentType.ends_with(kPresentationSuffix);
    }
    // A relationship type not listed above fits any target, so unknown kinds are let through
    // without a finding.
    return true;
}

// An attribute's range, in the format's units; `measure`: a universal measure ("2.5in") is
// allowed too and is left to the schemas.
struct Range {
    std::string_view ns;
    std::string_view element;
    std::string_view attribute;
    // Both limits are inclusive.
    long long min;
    long long max;
    bool measure;
};

constexpr long long kCoordinate = 27273042316900LL;
constexpr long long kInt32Min = -2147483648LL;
constexpr long long kInt32Max = 2147483647LL;

// Rows apply by element and attribute wherever the element stands, whatever its parent. An a:ext
// inside an extension list is no trouble, since it has a uri and no cx or cy. As an example,
// sz="1800" on a:rPr lies within 100 to 400000, while sz="50" is reported.
constexpr std::array kRanges{
    Range{kDml, "ext", "cx", 0, kCoordinate, false},
    Range{kDml, "ext", "cy", 0, kCoordinate, false},
    Range{kDml, "chExt", "cx", 0, kCoordinate, false},
    Range{kDml, "chExt", "cy", 0, kCoordinate, false},
    Range{kDml, "off", "x", -kCoordinate, kCoordinate, true},
    Range{kDml, "off", "y", -kCoordinate, kCoordinate, true},
    Range{kDml, "chOff", "x", -kCoordinate, kCoordinate, true},
    Range{kDml, "chOff", "y", -kCoordinate, kCoordinate, true},
    Range{kPml, "sldSz", "cx", 914400, 51206400, false},
    Range{kPml, "sldSz", "cy", 914400, 51206400, false},
    Range{kPml, "notesSz", "cx", 0, kCoordinate, false},
    Range{kPml, "notesSz", "cy", 0, kCoordinate, false},
    Range{kDml, "rPr", "sz", 100, 400000, false},
    Range{kDml, "defRPr", "sz", 100, 400000, false},
    Range{kDml, "endParaRPr", "sz", 100, 400000, false},
    Range{kDml, "ln", "w", 0, 20116800, false},
    Range{kDml, "gridCol", "w", -kCoordinate, kCoordinate, true},
    Range{kDml, "tr", "h", -kCoordinate, kCoordinate, true},
    Range{kDml, "spcPts", "val", 0, 158400, false},
    Range{kDml, "pPr", "marL", 0, 51206400, false},
    Range{kDml, "pPr", "marR", 0, 51206400, false},
    Range{kDml, "pPr", "indent", -51206400, 51206400, false},
    Range{kDml, "bodyPr", "lIns", kInt32Min, kInt32Max, true},
    Range{kDml, "bodyPr", "tIns", kInt32Min, kInt32Max, true},
    Range{kDml, "bodyPr", "rIns", kInt32Min, kInt32Max, true},
    Range{kDml, "bodyPr", "bIns", kInt32Min, kInt32Max, true},
    Range{kDml, "tcPr", "marL", kInt32Min, kInt32Max, true},
    Range{kDml, "tcPr", "marR", kInt32Min, kInt32Max, true},
    Range{kDml, "tcPr", "marT", kInt32Min, kInt32Max, true},
    Range{kDml, "tcPr", "marB", kInt32Min, kInt32Max, true},
    Range{kDml, "alpha", "val", 0, 100000, false},
};

// Content types PowerPoint and the registry know for pictures.
constexpr std::array<std::string_view, 11> kImageTypes{
    "image/png",   "image/jpeg",    "image/gif",    "image/bmp",          "image/tiff",  "image/x-emf",
    "image/x-wmf", "image/svg+xml", "image/x-icon", "image/vnd.ms-photo", "image/x-pict"};

// Keeps references to the parts and the sink, not copies, so both must outlive it;
// CheckStrictProfile uses it as a temporary for one call of Run. The checks are const and hold
// what they have seen in local variables.
class StrictChecker {
public:
    StrictChecker(const std::vector<PartView>& parts, const FindingSink& report) : parts_(parts), report_(report) {}

    void Run() {
        // Declared outside the loop because these ids must be unique over the package: master ids
        // stand in the presentation part, layout ids in each master.
        std::map<unsigned long long, std::string> masterAndLayoutIds;  // id -> where
        for (const PartView& part : parts_) {
            // Comes before the test for a document, because a picture usually has no XML tree and
            // would otherwise be skipped.
            if (part.contentType.starts_with("image/")) CheckImageType(part);
            if (part.doc == nullptr) continue;
            xmlNode* root = xmlDocGetRootElement(part.doc);
            if (root == nullptr) continue;
            CheckReferences(part, root);
            CheckRequiredRelationships(part);
            // Both the content type and the root must say presentation; a part where they disagree
            // gets no slide id check.
            if (part.contentType.ends_with(kPresentationSuffix) && Is(root, kPml, "presentation")) {
                CheckSlideIds(part, root);
            }
            CollectMasterAndLayoutIds(part, root, masterAndLayoutIds);
            CheckShapeIds(part, root);
            CheckText(part, root);
            CheckBackgrounds(part, root);
            CheckRanges(part, root);
            if (Is(root, kDml, "theme")) CheckTheme(part, root);
            if (part.contentType == kSlideType) CheckPlaceholders(part, root);
            // Notes and handout parts stay out, because the header and slide image placeholders
            // belong there.
            if (part.contentType == kSlideType || part.contentType == kLayoutType || part.contentType == kMasterType) {
                CheckPlaceholderTypes(part, root);
            }
        }
    }

private:
    void Report(std::string_view rule, const PartView& part, const std::string& message) const {
        // The rule must be spelled exactly as in kRules, or FindStrictRule finds nothing for it.
        // The table lists more ids than this class raises: rel-id-unique and the table rules, for
        // example, are not reported from here.
        report_(rule, part.name, message);
    }

    const RelationshipView* Relationship(const PartView& part, std::string_view id) const {
        // If an id occurs twice, the first relationship wins. The pointer leads into the part's
        // own list and null means no such id.
        for (const RelationshipView& r : part.relationships) {
            if (r.id == id) return &r;
        }
        return nullptr;
    }

    void CheckImageType(const PartView& part) const {
        for (std::string_view t : kImageTypes) {
            if (part.contentType == t) return;
        }
        Report("image-content-type", part,
               "the content type " + part.contentType + " is not a registered image type" +
                   (part.contentType == "image/jpg" ? " (JPEG is image/jpeg)" : ""));
    }

    // rel-resolves and rel-type, and for every internal relationship the content type of its target.
    void CheckReferences(const PartView& part, xmlNode* root) const {
        Walk(root, [&](xmlNode* n) {
            for (xmlAttr* a = n->properties; a != nullptr; a = a->next) {
                // An attribute without a prefix has no namespace, so it cannot be a relationship
                // reference; the test also guards the read of href below.
                if (a->ns == nullptr) continue;
                const std::string_view ns = reinterpret_cast<const char*>(a->ns->href);
                if (ns != kRelNs && ns != kStrictRelNs) continue;
                const std::string_view attribute = reinterpret_cast<const char*>(a->name);
                // libxml2 allocates this string, so it is copied and freed at once. Null is taken
                // as an empty value.
                xmlChar* raw = xmlNodeListGetString(n->doc, a->children, 1);
                const std::string value = raw != nullptr ? reinterpret_cast<const char*>(raw) : "";
                xmlFree(raw);
                const Reference* reference = nullptr;
                for (const Reference& r : kReferences) {
                    // A reference that matches no row keeps the null pointer: it must still name a
                    // relationship, but the type of that relationship is not judged.
                    if (Ns(n) == r.ns && Name(n) == r.element && attribute == r.attribute) reference = &r;
                }
                const std::string where =
                    "<" + std::string(Name(n)) + " r:" + std::string(attribute) + "=" + Q(value) + ">";
                if (value.empty()) continue;
                const RelationshipView* rel = Relationship(part, value);
                if (rel == nullptr) {
                    Report("rel-resolves", part, where + " names no relationship of the part");
                    continue;
                }
                if (reference != nullptr) {
                    const std::string_view type = TypeName(rel->type);
                    // For a:hlinkClick the types are hyperlink and slide, so a slide relationship
                    // fails the first comparison and passes the second. For a:blip the second slot
                    // is empty, so anything but image is reported.
                    if (type != reference->types[0] && (reference->types[1].empty() || type != reference->types[1])) {
                        Report("rel-type", part,
                               where + " leads to a relationship of type " + std::string(type) + ", not " +
                                   std::string(reference->types[0]) +
                                   (reference->types[1].empty() ? "" : " or " + std::string(reference->types[1])));
                    }
                }
            }
        });
        for (const RelationshipView& rel : part.relationships) {
            // Must come before the indexing: an external target, or one not in the package, has
            // the index -1, which the cast would turn into a huge number.
            if (rel.external || rel.target < 0) continue;
            const PartView& target = parts_[static_cast<std::size_t>(rel.target)];
            std::string expected;
            if (!TargetTypeFits(rel.type, target.contentType, expected)) {
                Report("rel-type", part,
                       "the relationship " + Q(rel.id) + " of type " + std::string(TypeName(rel.type)) + " targets " +
                           target.name + " of content type " +
                           (target.contentType.empty() ? "(none)" : target.contentType) + ", not " + expected);
            }
        }
    }

    void CheckRequiredRelationships(const PartView& part) const {
        auto count = [&](std::string_view typeName) {
            int n = 0;
            // The comparison adds 1 for each match and 0 otherwise.
            for (const RelationshipView& r : part.relationships) n += TypeName(r.type) == typeName;
            return n;
        };
        auto exactlyOne = [&](std::string_view typeName, const char* what) {
            const int n = count(typeName);
            // Zero is as wrong as two: a slide with two layouts gives "the slide has 2
            // relationships of type slideLayout, not one".
            if (n != 1) {
                Report("part-rels", part,
                       std::string(what) + " has " + std::to_string(n) + " relationships of type " +
                           std::string(typeName) + ", not one");
            }
        };
        if (part.contentType == kSlideType) exactlyOne("slideLayout", "the slide");
        if (part.contentType == kLayoutType) exactlyOne("slideMaster", "the layout");
        if (part.contentType == kMasterType) exactlyOne("theme", "the master");
        if (part.contentType.starts_with("application/vnd.openxmlformats-officedocument.presentationml.") &&
            part.contentType.ends_with(kPresentationSuffix)) {
            exactlyOne("theme", "the presentation");
        }
    }

    void CheckSlideIds(const PartView& part, xmlNode* root) const {
        std::set<long long> seen;
        Walk(root, [&](xmlNode* n) {
            // The namespace matters here: the section list that PowerPoint keeps in an extension
            // repeats the slide ids in sldId elements of another namespace, and counting those
            // would make every slide in a section look like a duplicate.
            if (!Is(n, kPml, "sldId")) return;
            // A missing id becomes an empty string, which is no integer, and so falls under the
            // range message.
            const std::string text = Attr(n, "id").value_or("");
            const std::optional<long long> id = Integer(text);
            if (!id || *id < 256 || *id > 2147483647LL) {
                Report("slide-id", part, "the slide id " + Q(text) + " is not from 256 to 2147483647");
            } else if (!seen.insert(*id).second) {
                Report("slide-id", part, "the slide id " + text + " is used twice");
            }
        });
    }

    void CollectMasterAndLayoutIds(const PartView& part, xmlNode* root,
                                   std::map<unsigned long long, std::string>& ids) const {
        Walk(root, [&](xmlNode* n) {
            // Masters and layouts draw on one common set of ids, so they are collected together
            // and a layout can clash with a master.
            const bool master = Is(n, kPml, "sldMasterId");
            if (!master && !Is(n, kPml, "sldLayoutId")) return;
            const std::optional<std::string> given = Attr(n, "id");
            if (!given) return;  // optional in the schema; PowerPoint 2007 leaves it out
            const std::string& text = *given;
            const std::optional<long long> id = Integer(text);
            const std::string what = master ? "master" : "layout";
            // The range starts right above the largest slide id, 2147483647, and goes beyond a
            // signed 32-bit integer, hence the long long.
            if (!id || *id < 2147483648LL || *id > 4294967295LL) {
                Report("master-layout-id", part,
                       "the " + what + " id " + Q(text) + " is not from 2147483648 to 4294967295");
                // Leaves only the visitor, so the walk goes on with the next element; the bad id
                // is kept out of the map.
                return;
            }
            // emplace does not overwrite, so the map keeps the first holder and later clashes name
            // that one. With 2147483648 as a master id in ppt/presentation.xml and again in a
            // master's layout list, the message reads "the layout id 2147483648 is also the master
            // id in ppt/presentation.xml".
            const auto [it, inserted] = ids.emplace(static_cast<unsigned long long>(*id), what + " id in " + part.name);
            if (!inserted) {
                Report("master-layout-id-unique", part, "the " + what + " id " + text + " is also the " + it->second);
            }
        });
    }

    void CheckShapeIds(const PartView& part, xmlNode* root) const {
        // Starts empty for each part, so two slides may use the same shape ids.
        std::set<std::string> seen;
        Walk(root, [&](xmlNode* n) {
            if (!Is(n, kPml, "cNvPr")) return;
            // Ids are compared as text, and a missing one counts as "". A second shape without an
            // id is therefore reported as a repeated empty id.
            const std::string id = Attr(n, "id").value_or("");
            if (!seen.insert(id).second) Report("shape-id-unique", part, "the shape id " + Q(id) + " is used twice");
        });
    }

    void CheckText(const PartView& part, xmlNode* root) const {
        // Counts shape and table cell bodies together, from 1 in document order, so that "text
        // body 2" can be found in the part.
        std::size_t bodies = 0;
        Walk(root, [&](xmlNode* n) {
            if (Is(n, kPml, "txBody") || Is(n, kDml, "txBody")) {
                ++bodies;
                const std::vector<xmlNode*> children = Children(n);
                const std::string which = "text body " + std::to_string(bodies);
                // The three tests are independent: an empty text body gives two txbody findings
                // and one txbody-lststyle finding.
                if (children.empty() || !Is(children.front(), kDml, "bodyPr")) {
                    Report("txbody", part, which + " does not start with a:bodyPr");
                }
                if (Child(n, kDml, "p") == nullptr) Report("txbody", part, which + " holds no a:p");
                if (Child(n, kDml, "lstStyle") == nullptr)
                    Report("txbody-lststyle", part, which + " holds no a:lstStyle");
            }
            if (Is(n, kDml, "p")) {
                const std::vector<xmlNode*> children = Children(n);
                // Written as i + 1 < size because size - 1 would wrap around for an empty
                // paragraph. The last child is never looked at, since a:endParaRPr may stand
                // there. With the children pPr, endParaRPr, r the loop stops at index 1 and names
                // <r>.
                for (std::size_t i = 0; i + 1 < children.size(); ++i) {
                    if (Is(children[i], kDml, "endParaRPr")) {
                        Report("endpararpr-last", part,
                               "a paragraph has <" + std::string(Name(children[i + 1])) + "> after a:endParaRPr");
                        // One finding per paragraph is enough, whatever else follows.
                        break;
                    }
                }
            }
        });
    }

    void CheckBackgrounds(const PartView& part, xmlNode* root) const {
        Walk(root, [&](xmlNode* n) {
            // A background given as a style reference has no p:bgPr and is passed over.
            if (!Is(n, kPml, "bgPr")) return;
            if (Child(n, kDml, "effectLst") == nullptr && Child(n, kDml, "effectDag") == nullptr) {
                Report("bg-effect-list", part, "p:bgPr has no a:effectLst after its fill");
            }
        });
    }

    void CheckRanges(const PartView& part, xmlNode* root) const {
        Walk(root, [&](xmlNode* n) {
            for (const Range& r : kRanges) {
                if (!Is(n, r.ns, r.element)) continue;
                // The view is copied into a string because libxml2 needs a terminated name.
                const std::optional<std::string> text = Attr(n, std::string(r.attribute).c_str());
                // An absent attribute is no finding; the limits apply only to values that are
                // written out.
                if (!text) continue;
                const std::optional<long long> value = Integer(*text);
                // Must stand before the range test, which treats text that is no integer as out of
                // range. So x="2.5in" on a:off is skipped here, while cx="2.5in" on a:ext is
                // reported.
                if (!value && r.measure) continue;
                if (!value || *value < r.min || *value > r.max) {
                    Report("value-range", part,
                           std::string(Name(n)) + "/@" + std::string(r.attribute) + "=" + Q(*text) + " is not from " +
                               std::to_string(r.min) + " to " + std::to_string(r.max));
                }
            }
        });
    }

    void CheckTheme(const PartView& part, xmlNode* root) const {
        xmlNode* elements = Child(root, kDml, "themeElements");
        if (elements == nullptr) return;  // the schema's business
        if (xmlNode* fmt = Child(elements, kDml, "fmtScheme")) {
            for (const char* list : {"fillStyleLst", "lnStyleLst", "effectStyleLst", "bgFillStyleLst"}) {
                xmlNode* l = Child(fmt, kDml, list);
                // A missing list counts as an empty one and is reported with 0 styles.
                const std::size_t n = l != nullptr ? Children(l).size() : 0;
                // Three is a minimum: a list with 2 styles is reported, one with 4 passes.
                if (n < 3) {
                    Report("theme-lists", part,
                           std::string("a:") + list + " holds " + std::to_string(n) + " styles, not 3");
                }
            }
        } else {
            Report("theme-lists", part, "no a:fmtScheme");
        }
        xmlNode* fonts = Child(elements, kDml, "fontScheme");
        for (const char* which : {"majorFont", "minorFont"}) {
            // Without a font scheme both fonts are null, and each of the two then reports its
            // three scripts, six findings in all.
            xmlNode* f = fonts != nullptr ? Child(fonts, kDml, which) : nullptr;
            for (const char* script : {"latin", "ea", "cs"}) {
                if (f == nullptr || Child(f, kDml, script) == nullptr) {
                    Report("theme-lists", part, std::string("a:") + which + " has no a:" + script);
                }
            }
        }
    }

    struct Placeholder {
        std::string type;
        // Stays empty when the attribute is absent, because CheckPlaceholders then matches by type
        // instead.
        std::optional<std::string> idx;
    };

    static std::vector<Placeholder> Placeholders(xmlNode* root) {
        std::vector<Placeholder> out;
        Walk(root, [&](xmlNode* n) {
            // A p:ph without a type is an "obj" placeholder, the default in the schema. Filling it
            // in here lets a written and an omitted "obj" compare equal.
            if (Is(n, kPml, "ph")) out.push_back({Attr(n, "type").value_or("obj"), Attr(n, "idx")});
        });
        return out;
    }

    void CheckPlaceholderTypes(const PartView& part, xmlNode* root) const {
        for (const Placeholder& p : Placeholders(root)) {
            if (p.type == "hdr" || p.type == "sldImg") {
                Report("placeholder-type", part,
                       "a placeholder of type " + p.type + ", which only notes and handouts have");
            }
        }
    }

    // A slide placeholder with an idx matches the layout placeholder of that idx; one without
    // matches by type (a title also a centred title, and the reverse). PowerPoint marks a
    // placeholder that it keeps without a counterpart on the layout with idx 4294967295 (a title
    // on a blank layout, say): such a one is not checked.
    void CheckPlaceholders(const PartView& part, xmlNode* root) const {
        const std::vector<Placeholder> own = Placeholders(root);
        if (own.empty()) return;
        const PartView* layout = nullptr;
        for (const RelationshipView& r : part.relationships) {
            // The target test keeps -1 from being used as an index. With several layout
            // relationships the last one that resolves is used; the wrong number is left to the
            // part-rels rule.
            if (TypeName(r.type) == "slideLayout" && r.target >= 0)
                layout = &parts_[static_cast<std::size_t>(r.target)];
        }
        if (layout == nullptr || layout->doc == nullptr) return;  // part-rels reports a missing layout
        const std::vector<Placeholder> theirs = Placeholders(xmlDocGetRootElement(layout->doc));
        auto titles = [](const std::string& t) { return t == "title" || t == "ctrTitle"; };
        for (const Placeholder& p : own) {
            // An absent idx compares unequal to the text, so placeholders without one go on to the
            // match by type.
            if (p.idx == "4294967295") continue;
            bool found = false;
            for (const Placeholder& q : theirs) {
                // With an idx the type is ignored: idx="1" on the slide matches idx="1" on the
                // layout whatever the two types are, and a layout placeholder without an idx
                // cannot match. Without an idx the types must agree, except that title and
                // ctrTitle stand for each other.
                if (p.idx ? q.idx == p.idx : (q.type == p.type || (titles(p.type) && titles(q.type)))) found = true;
            }
            if (!found) {
                Report("placeholder-on-layout", part,
                       "the placeholder " + (p.idx ? "idx=" + *p.idx : "type=" + p.type) + " has no counterpart on " +
                           layout->name);
            }
        }
    }

    const std::vector<PartView>& parts_;
    // Called directly during Run, once per finding, in the order of the parts.
    const FindingSink& report_;
};

}  // namespace

std::span<const StrictRule> StrictRules() {
    // The span points into a constant array with static storage, so callers may keep it.
    return kRules;
}

// Null for an id that is not in the table, so callers must test the result. A pointer that is
// found stays valid for the whole run of the program.
const StrictRule* FindStrictRule(std::string_view id) {
    for (const StrictRule& r : kRules) {
        if (r.id == id) return &r;
    }
    return nullptr;
}

// Cuts a list of ids separated by spaces into words and compares whole words, so an id that is
// only part of a listed one does not match. For the list "a b" the first turn compares "a" and
// leaves "b"; the second finds no space, compares "b" and empties the rest, which ends the loop.
bool IsAwaitingLibraryOutput(std::string_view id) {
    std::string_view rest = kRulesAwaitingLibraryOutput;
    while (!rest.empty()) {
        const std::size_t space = rest.find(' ');
        // When no space is left, the position is npos and substr takes all that remains, so the
        // last word needs no case of its own.
        if (rest.substr(0, space) == id) return true;
        // The npos case has to be split off, because npos + 1 wraps to 0 and the same word would
        // be compared for ever.
        rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
    }
    return false;
}

void CheckStrictProfile(const std::vector<PartView>& parts, const FindingSink& report) {
    StrictChecker(parts, report).Run();
}

}  // namespace pptx::check
