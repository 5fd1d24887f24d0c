#include "package_check.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <set>
#include <string_view>
#include <unordered_map>
#include <utility>

#include <libxml/catalog.h>
#include <libxml/parser.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlschemas.h>
#include <zip.h>

#include "image.h"

namespace pptx::replay {

namespace {

constexpr std::string_view kContentTypesPart = "[Content_Types].xml";
constexpr std::string_view kRelationshipsType = "application/vnd.openxmlformats-package.relationships+xml";
constexpr std::string_view kOfficeDocumentRelationship =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";
constexpr std::string_view kPmlNs = "http://schemas.openxmlformats.org/presentationml/2006/main";
constexpr std::string_view kDmlNs = "http://schemas.openxmlformats.org/drawingml/2006/main";

// The root element each XML content type requires.
struct RootRule {
    std::string_view contentType, ns, name;
};
constexpr std::string_view kOpcRelNs = "http://schemas.openxmlformats.org/package/2006/relationships";
const RootRule kRootRules[] = {
    {kRelationshipsType, kOpcRelNs, "Relationships"},
    {"application/vnd.openxmlformats-package.core-properties+xml",
     "http://schemas.openxmlformats.org/package/2006/metadata/core-properties", "coreProperties"},
    {"application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml", kPmlNs, "presentation"},
    {"application/vnd.openxmlformats-officedocument.presentationml.slide+xml", kPmlNs, "sld"},
    {"application/vnd.openxmlformats-officedocument.presentationml.slideLayout+xml", kPmlNs, "sldLayout"},
    {"application/vnd.openxmlformats-officedocument.presentationml.slideMaster+xml", kPmlNs, "sldMaster"},
    {"application/vnd.openxmlformats-officedocument.presentationml.presProps+xml", kPmlNs, "presentationPr"},
    {"application/vnd.openxmlformats-officedocument.presentationml.viewProps+xml", kPmlNs, "viewPr"},
    {"application/vnd.openxmlformats-officedocument.presentationml.tableStyles+xml", kDmlNs, "tblStyleLst"},
    {"application/vnd.openxmlformats-officedocument.presentationml.notesMaster+xml", kPmlNs, "notesMaster"},
    {"application/vnd.openxmlformats-officedocument.presentationml.notesSlide+xml", kPmlNs, "notes"},
    {"application/vnd.openxmlformats-officedocument.presentationml.handoutMaster+xml", kPmlNs, "handoutMaster"},
    {"application/vnd.openxmlformats-officedocument.theme+xml", kDmlNs, "theme"},
    {"application/vnd.openxmlformats-officedocument.extended-properties+xml",
     "http://schemas.openxmlformats.org/officeDocument/2006/extended-properties", "Properties"},
};

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool IsXmlContentType(std::string_view type) {
    return type.ends_with("+xml") || type == "application/xml" || type == "text/xml";
}

// ---- libxml2 messages ----

struct Messages {
    std::vector<std::string> lines;
    bool skipWarnings = false;
};

#if LIBXML_VERSION >= 21200
void CollectError(void* user, const xmlError* error) {
#else
void CollectError(void* user, xmlErrorPtr error) {
#endif
    auto* messages = static_cast<Messages*>(user);
    if (error == nullptr || (messages->skipWarnings && error->level == XML_ERR_WARNING)) return;
    std::string text = error->message ? error->message : "unknown XML error";
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    if (error->line > 0) text = "line " + std::to_string(error->line) + ": " + text;
    messages->lines.push_back(std::move(text));
}

struct SchemaDeleter {
    void operator()(xmlSchema* s) const { xmlSchemaFree(s); }
};
struct DocDeleter {
    void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
struct ValidCtxtDeleter {
    void operator()(xmlSchemaValidCtxt* c) const { xmlSchemaFreeValidCtxt(c); }
};

std::unique_ptr<xmlSchema, SchemaDeleter> CompileSchemas(const std::filesystem::path& dir,
                                                         std::vector<std::string>& problems) {
    const std::filesystem::path catalog = dir / "catalog.xml";
    const std::filesystem::path entry = dir / "pptx.xsd";
    std::error_code ec;
    if (!std::filesystem::is_regular_file(entry, ec) || !std::filesystem::is_regular_file(catalog, ec)) {
        problems.push_back("schemas: " + dir.string() + " does not hold pptx.xsd and catalog.xml");
        return nullptr;
    }
    xmlLoadCatalog(catalog.c_str());
    xmlSetExternalEntityLoader(xmlNoNetExternalEntityLoader);
    Messages messages;
    messages.skipWarnings = true;  // "Skipping import of schema ... already imported"
    xmlSchemaParserCtxtPtr parser = xmlSchemaNewParserCtxt(entry.c_str());
    if (parser == nullptr) {
        problems.push_back("schemas: cannot read " + entry.string());
        return nullptr;
    }
    xmlSchemaSetParserStructuredErrors(parser, CollectError, &messages);
    std::unique_ptr<xmlSchema, SchemaDeleter> schema(xmlSchemaParse(parser));
    xmlSchemaFreeParserCtxt(parser);
    if (!schema) {
        std::string first = messages.lines.empty() ? std::string("no message") : messages.lines.front();
        problems.push_back("schemas: " + entry.string() + " does not compile: " + first);
    }
    return schema;
}

// ---- the archive ----

struct Part {
    std::string name;  // as stored, without a leading '/'
    std::string bytes;
};

// Resolves a relationship target against the folder of its source part ("" for the package).
std::string ResolveTarget(std::string_view sourceFolder, std::string_view target) {
    const auto cut = target.find_first_of("#?");
    if (cut != std::string_view::npos) target = target.substr(0, cut);
    std::string decoded;
    for (std::size_t i = 0; i < target.size(); ++i) {
        if (target[i] == '%' && i + 2 < target.size() && std::isxdigit(static_cast<unsigned char>(target[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(target[i + 2]))) {
            decoded.push_back(static_cast<char>(std::stoi(std::string(target.substr(i + 1, 2)), nullptr, 16)));
            i += 2;
        } else {
            decoded.push_back(target[i]);
        }
    }
    std::string joined =
        !decoded.empty() && decoded[0] == '/' ? decoded.substr(1) : std::string(sourceFolder) + decoded;
    std::vector<std::string> segments;
    std::size_t start = 0;
    while (start <= joined.size()) {
        const auto slash = joined.find('/', start);
        const std::string segment =
            joined.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (segment == "..") {
            if (!segments.empty()) segments.pop_back();
        } else if (!segment.empty() && segment != ".") {
            segments.push_back(segment);
        }
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    std::string out;
    for (const auto& s : segments) out += (out.empty() ? "" : "/") + s;
    return out;
}

class Checker {
public:
    Checker(const std::filesystem::path& package, const std::filesystem::path& schemas)
        : package_(package), schemas_(schemas) {}

    PackageReport Run() {
        if (!ReadArchive()) return std::move(report_);
        report_.parts = parts_.size();
        ReadContentTypes();
        schema_ = CompileSchemas(schemas_, report_.problems);
        CheckContentTypes();
        CheckRelationships();
        CheckParts();
        return std::move(report_);
    }

private:
    void Problem(std::string_view part, std::string message) {
        report_.problems.push_back(std::string(part) + ": " + message);
    }

    bool ReadArchive() {
        int errorCode = 0;
        zip_t* archive = zip_open(package_.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &errorCode);
        if (archive == nullptr) {
            zip_error_t error;
            zip_error_init_with_code(&error, errorCode);
            Problem(package_.string(), std::string("not a readable ZIP archive: ") + zip_error_strerror(&error));
            zip_error_fini(&error);
            return false;
        }
        const zip_int64_t count = zip_get_num_entries(archive, 0);
        for (zip_int64_t i = 0; i < count; ++i) {
            zip_stat_t st;
            if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st) != 0 || st.name == nullptr) {
                Problem(package_.string(), "entry " + std::to_string(i) + " cannot be read: " + zip_strerror(archive));
                continue;
            }
            std::string name = st.name;
            if (name.ends_with("/")) continue;  // a folder entry, not a part
            Part part{name, {}};
            zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
            if (file == nullptr) {
                Problem(name, std::string("cannot be opened: ") + zip_strerror(archive));
                continue;
            }
            part.bytes.resize(static_cast<std::size_t>(st.size));
            const zip_int64_t got = st.size == 0 ? 0 : zip_fread(file, part.bytes.data(), st.size);
            if (got < 0 || static_cast<zip_uint64_t>(got) != st.size) {
                Problem(name, std::string("cannot be read: ") + zip_file_strerror(file));
            } else {
                char extra;  // reading past the end surfaces a bad CRC
                if (zip_fread(file, &extra, 1) < 0)
                    Problem(name, std::string("cannot be read: ") + zip_file_strerror(file));
            }
            zip_fclose(file);
            if (name.starts_with("/")) Problem(name, "the entry name starts with '/'");
            const std::string key = Lower(name);
            if (byName_.count(key) != 0) {
                Problem(name, "a second entry of the same part name (names compare case-insensitively)");
                continue;
            }
            byName_.emplace(key, parts_.size());
            parts_.push_back(std::move(part));
        }
        zip_discard(archive);
        return true;
    }

    const Part* FindPart(std::string_view name) const {
        const auto it = byName_.find(Lower(name));
        return it == byName_.end() ? nullptr : &parts_[it->second];
    }

    // Parses a part; problems go to the report. Null when it is not well-formed.
    std::unique_ptr<xmlDoc, DocDeleter> Parse(const Part& part) {
        Messages messages;
        xmlSetStructuredErrorFunc(&messages, CollectError);
        std::unique_ptr<xmlDoc, DocDeleter> doc(xmlReadMemory(part.bytes.data(), static_cast<int>(part.bytes.size()),
                                                              part.name.c_str(), nullptr, XML_PARSE_NONET));
        xmlSetStructuredErrorFunc(nullptr, nullptr);
        if (!doc) {
            Problem(part.name, "not well-formed XML: " +
                                   (messages.lines.empty() ? std::string("no message") : messages.lines.front()));
        }
        return doc;
    }

    static std::string Attribute(xmlNode* node, const char* name) {
        xmlChar* v = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
        if (v == nullptr) return {};
        std::string s(reinterpret_cast<const char*>(v));
        xmlFree(v);
        return s;
    }

    static bool IsElement(xmlNode* n, std::string_view name) {
        return n->type == XML_ELEMENT_NODE && name == reinterpret_cast<const char*>(n->name);
    }

    void ReadContentTypes() {
        const Part* part = FindPart(kContentTypesPart);
        if (part == nullptr) {
            Problem(kContentTypesPart, "missing: no part has a content type");
            return;
        }
        auto doc = Parse(*part);
        if (!doc) return;
        for (xmlNode* n = xmlDocGetRootElement(doc.get())->children; n != nullptr; n = n->next) {
            if (IsElement(n, "Default")) defaults_[Lower(Attribute(n, "Extension"))] = Attribute(n, "ContentType");
            if (IsElement(n, "Override")) overrides_[Lower(Attribute(n, "PartName"))] = Attribute(n, "ContentType");
        }
    }

    std::string ContentType(const Part& part) const {
        const auto o = overrides_.find(Lower("/" + part.name));
        if (o != overrides_.end()) return o->second;
        const auto slash = part.name.rfind('/');
        const auto dot = part.name.rfind('.');
        if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
        const auto d = defaults_.find(Lower(part.name.substr(dot + 1)));
        return d == defaults_.end() ? std::string() : d->second;
    }

    void CheckContentTypes() {
        for (const auto& [name, type] : overrides_) {
            if (name.empty() || name[0] != '/' || FindPart(name.substr(1)) == nullptr) {
                Problem(kContentTypesPart, "an Override names " + name + ", which is not in the package");
            }
        }
        for (const Part& part : parts_) {
            if (part.name != kContentTypesPart && ContentType(part).empty()) Problem(part.name, "has no content type");
        }
    }

    void CheckRelationships() {
        std::set<std::string> reached;
        bool officeDocument = false;
        for (const Part& part : parts_) {
            // "<folder>/_rels/<name>.rels" holds the relationships of "<folder>/<name>".
            const auto rels = part.name.rfind("_rels/");
            if (!part.name.ends_with(".rels") || rels == std::string::npos ||
                (rels != 0 && part.name[rels - 1] != '/') || part.name.find('/', rels + 6) != std::string::npos) {
                continue;
            }
            const std::string folder = part.name.substr(0, rels);
            const std::string source = folder + part.name.substr(rels + 6, part.name.size() - rels - 6 - 5);
            const bool packageLevel = source.empty();
            if (!packageLevel && FindPart(source) == nullptr) {
                Problem(part.name, "holds the relationships of " + source + ", which is not in the package");
            }
            auto doc = Parse(part);
            if (!doc) continue;
            std::set<std::string> ids;
            for (xmlNode* n = xmlDocGetRootElement(doc.get())->children; n != nullptr; n = n->next) {
                if (!IsElement(n, "Relationship")) continue;
                const std::string id = Attribute(n, "Id"), target = Attribute(n, "Target");
                if (!ids.insert(id).second) Problem(part.name, "the relationship id \"" + id + "\" is used twice");
                if (packageLevel && Attribute(n, "Type") == kOfficeDocumentRelationship) officeDocument = true;
                if (Attribute(n, "TargetMode") == "External") continue;
                const std::string resolved = ResolveTarget(folder, target);
                const Part* targetPart = FindPart(resolved);
                if (targetPart == nullptr) {
                    Problem(part.name,
                            "the relationship \"" + id + "\" targets /" + resolved + ", which is not in the package");
                } else {
                    reached.insert(Lower(targetPart->name));
                }
            }
        }
        if (FindPart("_rels/.rels") == nullptr) {
            Problem("_rels/.rels", "missing: the package has no relationships");
        } else if (!officeDocument) {
            Problem("_rels/.rels", "no officeDocument relationship: a reader cannot find the presentation");
        }
        for (const Part& part : parts_) {
            if (part.name == kContentTypesPart || part.name.ends_with(".rels")) continue;
            if (reached.count(Lower(part.name)) == 0) Problem(part.name, "no relationship targets this part");
        }
    }

    void CheckParts() {
        for (const Part& part : parts_) {
            const bool isContentTypes = part.name == kContentTypesPart;
            const std::string type = isContentTypes ? std::string("[content types]") : ContentType(part);
            if (type.empty()) continue;
            if (type.starts_with("image/")) {
                CheckImage(part, type);
                continue;
            }
            if (!isContentTypes && !IsXmlContentType(type)) continue;
            auto doc = Parse(part);
            if (!doc) continue;
            xmlNode* root = xmlDocGetRootElement(doc.get());
            std::string_view ns = root->ns != nullptr ? reinterpret_cast<const char*>(root->ns->href) : "";
            std::string_view name = reinterpret_cast<const char*>(root->name);
            const RootRule* rule = nullptr;
            static constexpr RootRule kTypes{"", "http://schemas.openxmlformats.org/package/2006/content-types",
                                             "Types"};
            if (isContentTypes) {
                rule = &kTypes;
            } else {
                for (const RootRule& r : kRootRules) {
                    if (r.contentType == type) rule = &r;
                }
            }
            if (rule == nullptr) {
                Problem(part.name, "no schema for the content type " + type);
            } else if (rule->ns != ns || rule->name != name) {
                Problem(part.name, "the root element is {" + std::string(ns) + "}" + std::string(name) + ", but " +
                                       type + " requires {" + std::string(rule->ns) + "}" + std::string(rule->name));
            }
            Validate(part, doc.get());
        }
    }

    void CheckImage(const Part& part, const std::string& type) {
        const std::vector<unsigned char> bytes(part.bytes.begin(), part.bytes.end());
        const ImageKind kind = SniffImageKind(bytes);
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

    void Validate(const Part& part, xmlDoc* doc) {
        if (!schema_) return;
        std::unique_ptr<xmlSchemaValidCtxt, ValidCtxtDeleter> ctxt(xmlSchemaNewValidCtxt(schema_.get()));
        Messages messages;
        xmlSchemaSetValidStructuredErrors(ctxt.get(), CollectError, &messages);
        const int rc = xmlSchemaValidateDoc(ctxt.get(), doc);
        ++report_.xmlPartsValidated;
        for (const std::string& line : messages.lines) Problem(part.name, line);
        if (rc != 0 && messages.lines.empty()) Problem(part.name, "not valid against the schemas");
    }

    std::filesystem::path package_, schemas_;
    PackageReport report_;
    std::vector<Part> parts_;
    std::unordered_map<std::string, std::size_t> byName_;  // lower-case name -> index in parts_
    std::map<std::string, std::string> defaults_;          // lower-case extension -> content type
    std::map<std::string, std::string> overrides_;         // lower-case part name -> content type
    std::unique_ptr<xmlSchema, SchemaDeleter> schema_;
};

}  // namespace

PackageReport CheckPackage(const std::filesystem::path& package, const std::filesystem::path& schemaDirectory) {
    return Checker(package, schemaDirectory).Run();
}

}  // namespace pptx::replay
