/*
 * Picks the root element a part must have, from its name or its content type, and checks the
 * part's XML with libxml2. SchemaSet::Load has to succeed before any validation, since a SchemaSet
 * exists only around a compiled schema; on the way it changes libxml2's global catalog and entity
 * loader, which stay changed after it returns. ValidatePart ties the rest together: it looks up
 * the root by name, parses the bytes, runs the schema over the tree and then compares the root
 * element itself. Failures come back as text, and an empty list or a non-null result means
 * success.
 */
#include "check/schema_set.h"

#include <libxml/catalog.h>
#include <libxml/parser.h>
#include <libxml/xmlIO.h>

#include <climits>
#include <new>

#include "check/xml_errors.h"

namespace pptx::check {

namespace {

constexpr std::string_view kPmlNs = "http://schemas.openxmlformats.org/presentationml/2006/main";
constexpr std::string_view kDmlNs = "http://schemas.openxmlformats.org/drawingml/2006/main";
constexpr std::string_view kContentTypesNs = "http://schemas.openxmlformats.org/package/2006/content-types";
constexpr std::string_view kRelationshipsNs = "http://schemas.openxmlformats.org/package/2006/relationships";
constexpr std::string_view kCorePropertiesNs =
    "http://schemas.openxmlformats.org/package/2006/metadata/core-properties";
constexpr std::string_view kExtendedPropertiesNs =
    "http://schemas.openxmlformats.org/officeDocument/2006/extended-properties";
constexpr std::string_view kCustomPropertiesNs =
    "http://schemas.openxmlformats.org/officeDocument/2006/custom-properties";

constexpr RootElement kTypes{kContentTypesNs, "Types", "Types"};
constexpr RootElement kRelationships{kRelationshipsNs, "Relationships", "Relationships"};
constexpr RootElement kCore{kCorePropertiesNs, "coreProperties", "cp:coreProperties"};
// This root and the custom properties root share the local name Properties, so only the namespace
// tells them apart. Comparisons therefore need both fields, and the display text names the kind of
// properties for the reader of a message.
constexpr RootElement kExtended{kExtendedPropertiesNs, "Properties", "Properties (extended properties)"};
constexpr RootElement kCustom{kCustomPropertiesNs, "Properties", "Properties (custom properties)"};
constexpr RootElement kPresentation{kPmlNs, "presentation", "p:presentation"};
constexpr RootElement kPresProps{kPmlNs, "presentationPr", "p:presentationPr"};
constexpr RootElement kViewProps{kPmlNs, "viewPr", "p:viewPr"};
constexpr RootElement kTableStyles{kDmlNs, "tblStyleLst", "a:tblStyleLst"};
constexpr RootElement kSlide{kPmlNs, "sld", "p:sld"};
constexpr RootElement kLayout{kPmlNs, "sldLayout", "p:sldLayout"};
constexpr RootElement kMaster{kPmlNs, "sldMaster", "p:sldMaster"};
constexpr RootElement kNotesMaster{kPmlNs, "notesMaster", "p:notesMaster"};
constexpr RootElement kNotes{kPmlNs, "notes", "p:notes"};
constexpr RootElement kHandoutMaster{kPmlNs, "handoutMaster", "p:handoutMaster"};
constexpr RootElement kTheme{kDmlNs, "theme", "a:theme"};

// Folds ASCII letters alone, whatever the locale; bytes of multi-byte UTF-8 characters pass
// through unchanged.
std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// "folder/<name>.xml" with no further '/' in <name>; both arguments lower-case.
bool IsXmlDirectlyIn(std::string_view name, std::string_view folder) {
    // The 4 is the length of ".xml", and the <= demands at least one character before it: with the
    // folder "ppt/slides/" (11 characters), "ppt/slides/.xml" has 15 and is refused,
    // "ppt/slides/a.xml" has 16 and goes on. The test also keeps the substr calls within the name.
    if (name.size() <= folder.size() + 4 || name.substr(0, folder.size()) != folder) return false;
    const std::string_view rest = name.substr(folder.size());
    return rest.ends_with(".xml") && rest.find('/') == std::string_view::npos;
}

}  // namespace

std::optional<RootElement> RootForPartName(std::string_view partName) {
    if (!partName.empty() && partName.front() == '/') partName.remove_prefix(1);
    const std::string name = Lower(partName);
    struct Exact {
        std::string_view name;
        RootElement root;
    };
    // The names here and the folders below must be written in lower case, because they are
    // compared with the lowered part name; an entry with a capital would never match.
    static constexpr Exact kExact[] = {
        {"[content_types].xml", kTypes},         {"docprops/core.xml", kCore},
        {"docprops/app.xml", kExtended},         {"docprops/custom.xml", kCustom},
        {"ppt/presentation.xml", kPresentation}, {"ppt/presprops.xml", kPresProps},
        {"ppt/viewprops.xml", kViewProps},       {"ppt/tablestyles.xml", kTableStyles},
    };
    struct InFolder {
        std::string_view folder;
        RootElement root;
    };
    static constexpr InFolder kInFolder[] = {
        {"ppt/slides/", kSlide},        {"ppt/slidelayouts/", kLayout},
        {"ppt/slidemasters/", kMaster}, {"ppt/notesmasters/", kNotesMaster},
        {"ppt/notesslides/", kNotes},   {"ppt/handoutmasters/", kHandoutMaster},
        {"ppt/theme/", kTheme},
    };
    // Relationship parts are recognised by extension alone, in whatever folder they lie, before
    // the tables are searched.
    if (name.ends_with(".rels")) return kRelationships;
    for (const Exact& e : kExact) {
        if (name == e.name) return e.root;
    }
    // Each folder ends in '/', so "ppt/slides/" cannot match a part in "ppt/slidelayouts/" and the
    // order of the entries does not matter.
    for (const InFolder& f : kInFolder) {
        if (IsXmlDirectlyIn(name, f.folder)) return f.root;
    }
    return std::nullopt;
}

// Compares the whole string, case included, unlike the lookup by part name. Of the main
// presentation types only presentation.main+xml is listed, so slideshow.main+xml, for one, gives
// nothing.
std::optional<RootElement> RootForContentType(std::string_view contentType) {
    struct Rule {
        std::string_view contentType;
        RootElement root;
    };
    static constexpr Rule kRules[] = {
        {"application/vnd.openxmlformats-package.relationships+xml", kRelationships},
        {"application/vnd.openxmlformats-package.core-properties+xml", kCore},
        {"application/vnd.openxmlformats-officedocument.extended-properties+xml", kExtended},
        {"application/vnd.openxmlformats-officedocument.custom-properties+xml", kCustom},
        {"application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml", kPresentation},
        {"application/vnd.openxmlformats-officedocument.presentationml.slide+xml", kSlide},
        {"application/vnd.openxmlformats-officedocument.presentationml.slideLayout+xml", kLayout},
        {"application/vnd.openxmlformats-officedocument.presentationml.slideMaster+xml", kMaster},
        {"application/vnd.openxmlformats-officedocument.presentationml.presProps+xml", kPresProps},
        {"application/vnd.openxmlformats-officedocument.presentationml.viewProps+xml", kViewProps},
        {"application/vnd.openxmlformats-officedocument.presentationml.tableStyles+xml", kTableStyles},
        {"application/vnd.openxmlformats-officedocument.presentationml.notesMaster+xml", kNotesMaster},
        {"application/vnd.openxmlformats-officedocument.presentationml.notesSlide+xml", kNotes},
        {"application/vnd.openxmlformats-officedocument.presentationml.handoutMaster+xml", kHandoutMaster},
        {"application/vnd.openxmlformats-officedocument.theme+xml", kTheme},
    };
    for (const Rule& r : kRules) {
        if (r.contentType == contentType) return r.root;
    }
    return std::nullopt;
}

bool IsXmlContentType(std::string_view type) {
    // The suffix test also takes image/svg+xml, so a picture can count as XML although
    // RootForContentType knows no root for it.
    return type.ends_with("+xml") || type == "application/xml" || type == "text/xml";
}

std::unique_ptr<SchemaSet> SchemaSet::Load(const std::filesystem::path& dir, std::string& error) {
    const std::filesystem::path catalog = dir / "catalog.xml";
    const std::filesystem::path entry = dir / "pptx.xsd";
    // With an error code passed in, is_regular_file returns false on a file system error instead
    // of throwing, so an unreadable directory ends in the same message as a missing file.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(entry, ec) || !std::filesystem::is_regular_file(catalog, ec)) {
        error = dir.string() + " does not hold pptx.xsd and catalog.xml";
        return nullptr;
    }
    xmlInitParser();
    // The catalog maps the Dublin Core and xml.xsd addresses to the copies beside it; the
    // no-network loader refuses anything the catalog does not resolve.
    if (xmlLoadCatalog(catalog.c_str()) != 0) {
        error = catalog.string() + ": cannot load the XML catalog";
        return nullptr;
    }
    // The loader is a setting of the whole process, not of this parser. It has to be in place
    // before xmlSchemaParse, which fetches the imported schemas through it.
    xmlSetExternalEntityLoader(xmlNoNetExternalEntityLoader);
    xmlSchemaParserCtxtPtr parser = xmlSchemaNewParserCtxt(entry.c_str());
    if (parser == nullptr) {
        error = "cannot read " + entry.string();
        return nullptr;
    }
    // Warnings (the harmless "Skipping import of schema ... already imported") are dropped.
    XmlErrorList messages;
    xmlSchemaSetParserStructuredErrors(parser, &XmlErrorList::Collect, &messages);
    // The collector is registered before this call because the messages arrive during the parse.
    // The compiled schema does not depend on the parser context, which can be freed straight
    // afterwards.
    xmlSchemaPtr schema = xmlSchemaParse(parser);
    xmlSchemaFreeParserCtxt(parser);
    // A schema that comes back together with errors is refused as well, and must be freed here
    // because no SchemaSet owns it yet.
    if (schema == nullptr || !messages.errors.empty()) {
        if (schema != nullptr) xmlSchemaFree(schema);
        error = entry.string() +
                " does not compile: " + (messages.errors.empty() ? std::string("no message") : messages.errors.front());
        return nullptr;
    }
    // The constructor is private, which rules out std::make_unique. From here on the SchemaSet
    // owns the schema and its destructor frees it.
    return std::unique_ptr<SchemaSet>(new SchemaSet(schema));
}

SchemaSet::~SchemaSet() {
    xmlSchemaFree(schema_);
}

std::vector<std::string> SchemaSet::Validate(xmlDoc* doc) const {
    XmlErrorList found;
    // Each call makes its own validation context, so the compiled schema is only read and can
    // serve one document after another.
    xmlSchemaValidCtxtPtr validator = xmlSchemaNewValidCtxt(schema_);
    if (validator == nullptr) throw std::bad_alloc();
    xmlSchemaSetValidStructuredErrors(validator, &XmlErrorList::Collect, &found);
    const int rc = xmlSchemaValidateDoc(validator, doc);
    xmlSchemaFreeValidCtxt(validator);
    // A non-zero code means an invalid document or an internal failure of libxml2. Callers read an
    // empty list as valid, so a failure without a message gets one here.
    if (rc != 0 && found.errors.empty()) {
        found.errors.push_back("not valid against the schemas (libxml2 code " + std::to_string(rc) + ")");
    }
    // A member of a local object is not moved implicitly on return; without std::move the whole
    // list would be copied.
    return std::move(found.errors);
}

XmlDocPtr ParseXml(std::string_view bytes, const std::string& name, std::string& error) {
    // xmlReadMemory takes the length as an int, so a larger size would not survive the cast below.
    if (bytes.size() > static_cast<std::size_t>(INT_MAX)) {
        error = "too large to parse";
        return nullptr;
    }
    XmlErrorList messages;
    XmlDocPtr doc;
    {
        ScopedXmlErrors scope(messages);
        // XML_PARSE_NONET and no XML_PARSE_NOENT / XML_PARSE_DTDLOAD: entities are not
        // substituted and nothing outside the bytes is read. Namespace errors (an undeclared
        // prefix) are errors too.
        doc.reset(xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), name.empty() ? nullptr : name.c_str(),
                                nullptr, XML_PARSE_NONET));
    }
    // A tree alone does not prove success: libxml2 still returns one after a namespace error. Such
    // a tree is refused here and freed when doc goes out of scope.
    if (doc == nullptr || !messages.errors.empty() || xmlDocGetRootElement(doc.get()) == nullptr) {
        error = messages.errors.empty() ? std::string("no root element") : messages.errors.front();
        return nullptr;
    }
    return doc;
}

std::string RootText(xmlNode* root) {
    const char* ns = root->ns != nullptr ? reinterpret_cast<const char*>(root->ns->href) : "";
    return "{" + std::string(ns) + "}" + reinterpret_cast<const char*>(root->name);
}

// An unmapped name or malformed XML ends the check with a single message, as there is nothing
// further to compare. After that the findings add up, so one part can report a document type
// declaration, schema errors and a wrong root together.
std::vector<std::string> ValidatePart(std::string_view partName, std::string_view bytes, const SchemaSet& schemas) {
    const std::optional<RootElement> root = RootForPartName(partName);
    if (!root) return {"no schema is mapped to the part name \"" + std::string(partName) + "\""};
    std::string error;
    const XmlDocPtr doc = ParseXml(bytes, "", error);
    if (!doc) return {"not well-formed XML: " + error};
    std::vector<std::string> errors;
    if (doc->intSubset != nullptr) errors.push_back("has a document type declaration");
    for (std::string& e : schemas.Validate(doc.get())) errors.push_back(std::move(e));
    xmlNode* element = xmlDocGetRootElement(doc.get());
    const std::string_view ns = element->ns != nullptr ? reinterpret_cast<const char*>(element->ns->href) : "";
    // Needed beside the schema run, because a schema accepts any globally declared element as the
    // root: a valid p:sldLayout stored as ppt/slides/slide1.xml is caught only here. Namespace and
    // local name are compared, not the prefix, which a document may choose freely.
    if (ns != root->namespaceUri || root->localName != reinterpret_cast<const char*>(element->name)) {
        errors.push_back("root element is " + RootText(element) + ", expected " + std::string(root->display) + " {" +
                         std::string(root->namespaceUri) + "}" + std::string(root->localName));
    }
    return errors;
}

}  // namespace pptx::check
