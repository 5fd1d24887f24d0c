/*
 * Checks a finished package in memory and returns what is wrong as lines of text; an empty list
 * means no problem was found. Verifier unpacks the archive into a map from names to bytes, parses
 * the XML parts into a second map, and runs the content-type and relationship checks on those two
 * maps. The order matters, since the later steps read what the earlier ones stored. Only an
 * archive that cannot be opened stops the run; other problems are noted and checking goes on, so
 * one call can report several.
 */
#include "package_verify.h"

#include <zip.h>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>

namespace pptx::fuzz {

namespace {

constexpr std::string_view kContentTypes = "[Content_Types].xml";
constexpr std::string_view kPackageRels = "_rels/.rels";
constexpr const char* kContentTypesNs = "http://schemas.openxmlformats.org/package/2006/content-types";
constexpr const char* kRelationshipsNs = "http://schemas.openxmlformats.org/package/2006/relationships";
// Compared as a suffix because the transitional and strict forms of the format use different type
// URIs that both end this way.
constexpr std::string_view kOfficeDocumentSuffix = "/relationships/officeDocument";

bool EndsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// Folds ASCII letters only, so the result does not depend on the locale and the bytes of UTF-8
// names stay as they are. It serves to compare extensions: "image1.PNG" is covered by a Default
// for "png".
std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

struct DocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using DocPtr = std::unique_ptr<xmlDoc, DocFree>;

struct CtxtFree {
    void operator()(xmlParserCtxt* ctxt) const { xmlFreeParserCtxt(ctxt); }
};

// zip_discard closes the archive without writing anything back.
struct ZipClose {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};

// Parses a part; null unless it is well-formed, namespaces included.
DocPtr ParseWellFormed(const std::string& name, const std::string& bytes) {
    std::unique_ptr<xmlParserCtxt, CtxtFree> ctxt(xmlNewParserCtxt());
    if (ctxt == nullptr) return nullptr;
    // XML_PARSE_NONET keeps the parser off the network. The other two flags keep libxml2 from
    // printing, as the caller reports the failure itself.
    DocPtr doc(xmlCtxtReadMemory(ctxt.get(), bytes.data(), static_cast<int>(bytes.size()), name.c_str(), nullptr,
                                 XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    // libxml2 can return a tree although a namespace rule is broken, for instance by an undeclared
    // prefix, so a non-null document is not enough and the flags are tested too.
    if (doc == nullptr || !ctxt->wellFormed || !ctxt->nsWellFormed) return nullptr;
    return doc;
}

// Tells an absent attribute (nullopt) from an empty one (an empty string), so a caller that only
// tests the result checks presence, not content. xmlGetProp returns an allocated copy, which has
// to be freed here.
std::optional<std::string> Attr(xmlNode* node, const char* name) {
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    if (value == nullptr) return std::nullopt;
    std::string text(reinterpret_cast<const char*>(value));
    xmlFree(value);
    return text;
}

// Compares the namespace URI rather than the prefix, so a part may bind any prefix to it. An
// element in no namespace does not match.
bool IsElement(xmlNode* node, const char* ns, const char* localName) {
    return node->type == XML_ELEMENT_NODE && node->ns != nullptr &&
           xmlStrEqual(node->ns->href, reinterpret_cast<const xmlChar*>(ns)) &&
           xmlStrEqual(node->name, reinterpret_cast<const xmlChar*>(localName));
}

// "ppt/slides/_rels/slide1.xml.rels" -> "ppt/slides/slide1.xml"; "_rels/.rels" -> "" (the
// package); nullopt for a name outside a "_rels" folder.
std::optional<std::string> SourceOfRels(std::string_view rels) {
    const std::size_t slash = rels.rfind('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const std::string_view folder = rels.substr(0, slash);
    const std::string_view file = rels.substr(slash + 1);
    std::string parent;
    if (folder == "_rels") {
        parent.clear();
    } else if (EndsWith(folder, "/_rels")) {
        // "_rels" is five characters: "ppt/slides/_rels" (16) becomes "ppt/slides/" (11).
        parent = std::string(folder.substr(0, folder.size() - 5));  // keeps the '/'
    } else {
        return std::nullopt;
    }
    // The name passed in must end in ".rels", in any letter case, as CheckRelationships ensures;
    // these five characters are what is cut off, and a shorter file name would make the
    // subtraction wrap around.
    return parent + std::string(file.substr(0, file.size() - 5));
}

// A relationship target resolved against its source part's folder; nullopt when it climbs
// above the root or resolves to nothing.
std::optional<std::string> Resolve(std::string_view source, std::string_view target) {
    if (target.empty()) return std::nullopt;
    std::string path;
    // A leading '/' makes the target count from the package root, whatever the source is.
    // Otherwise the source's folder goes in front; a source without '/', such as the empty one
    // that stands for the package, adds no folder.
    if (target.front() == '/') {
        path = std::string(target.substr(1));
    } else {
        const std::size_t slash = source.rfind('/');
        path = (slash == std::string_view::npos ? std::string() : std::string(source.substr(0, slash + 1))) +
               std::string(target);
    }
    std::vector<std::string> segments;
    std::size_t start = 0;
    // Source "ppt/slides/slide1.xml" and target "../slideLayouts/slideLayout1.xml" join to
    // "ppt/slides/../slideLayouts/slideLayout1.xml"; the ".." removes "slides", which leaves
    // "ppt/slideLayouts/slideLayout1.xml". Empty segments and "." are dropped. After the last
    // segment start is path.size() + 1, which ends the loop.
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        std::string segment = path.substr(start, end - start);
        if (segment == "..") {
            if (segments.empty()) return std::nullopt;
            segments.pop_back();
        } else if (!segment.empty() && segment != ".") {
            segments.push_back(std::move(segment));
        }
        start = end + 1;
    }
    // Reached, for example, by the target "/", or by ".." from a part directly in "ppt/".
    if (segments.empty()) return std::nullopt;
    std::string out;
    for (const std::string& s : segments) {
        if (!out.empty()) out += '/';
        out += s;
    }
    return out;
}

// One object serves one archive: Run moves the problems out but leaves the maps filled, so a
// second Run would mix two packages. VerifyPackage therefore creates a new object for each call.
class Verifier {
public:
    std::vector<std::string> Run(std::string_view archive) {
        if (!ReadEntries(archive)) return std::move(problems_);
        ParseXmlParts();
        CheckContentTypes();
        CheckRelationships();
        return std::move(problems_);
    }

private:
    void Problem(std::string text) { problems_.push_back(std::move(text)); }

    // Returns false only when the archive cannot be opened. An entry that cannot be read is
    // reported and left out of entries_, so the later checks treat it as missing.
    bool ReadEntries(std::string_view archive) {
        zip_error_t error;
        zip_error_init(&error);
        // The 0 leaves the buffer with the caller. libzip reads from it directly, so it must
        // outlive the zip handle, which is closed before this method returns.
        zip_source_t* source = zip_source_buffer_create(archive.data(), archive.size(), 0, &error);
        if (source == nullptr) {
            Problem(std::string("libzip: ") + zip_error_strerror(&error));
            zip_error_fini(&error);
            return false;
        }
        // ZIP_CHECKCONS adds stricter consistency checks to the opening. On success the archive
        // takes over the source; on failure the source still belongs to this method, which is why
        // only the error branch frees it.
        std::unique_ptr<zip_t, ZipClose> zip(zip_open_from_source(source, ZIP_CHECKCONS | ZIP_RDONLY, &error));
        if (zip == nullptr) {
            Problem(std::string("not a consistent ZIP archive: ") + zip_error_strerror(&error));
            zip_source_free(source);
            zip_error_fini(&error);
            return false;
        }
        zip_error_fini(&error);
        const zip_int64_t count = zip_get_num_entries(zip.get(), 0);
        for (zip_int64_t i = 0; i < count; ++i) {
            const zip_uint64_t index = static_cast<zip_uint64_t>(i);
            // ZIP_FL_ENC_RAW returns the name bytes as stored, without conversion, so later
            // lookups compare the archive's own spelling.
            const char* rawName = zip_get_name(zip.get(), index, ZIP_FL_ENC_RAW);
            if (rawName == nullptr) {
                Problem("entry " + std::to_string(i) + " has no name");
                continue;
            }
            std::string name(rawName);
            zip_file_t* file = zip_fopen_index(zip.get(), index, 0);
            if (file == nullptr) {
                Problem(name + ": cannot be opened: " + zip_strerror(zip.get()));
                continue;
            }
            std::string bytes;
            char buffer[65536];
            bool failed = false;
            // Reads on until 0 because libzip compares the CRC at the end of the data; stopping
            // earlier could miss a mismatch. The error text belongs to the open file, so it is
            // taken before zip_fclose.
            for (;;) {
                const zip_int64_t n = zip_fread(file, buffer, sizeof buffer);
                if (n < 0) {
                    Problem(name + ": read error (CRC or data): " + zip_file_strerror(file));
                    failed = true;
                    break;
                }
                if (n == 0) break;
                bytes.append(buffer, static_cast<std::size_t>(n));
            }
            zip_fclose(file);
            if (failed) continue;
            // emplace keeps the first entry of a name, so the later checks see the bytes of that
            // one.
            if (!entries_.emplace(name, std::move(bytes)).second) Problem(name + ": appears twice");
        }
        if (entries_.count(std::string(kContentTypes)) == 0) Problem("no [Content_Types].xml");
        if (entries_.count(std::string(kPackageRels)) == 0) Problem("no _rels/.rels");
        return true;
    }

    // A part that fails to parse is reported here and gets no document, but it stays in entries_
    // and so still counts as an existing target or source.
    void ParseXmlParts() {
        for (const auto& [name, bytes] : entries_) {
            const std::string lower = Lower(name);
            if (!EndsWith(lower, ".xml") && !EndsWith(lower, ".rels")) continue;
            DocPtr doc = ParseWellFormed(name, bytes);
            if (doc == nullptr) {
                Problem(name + ": not well-formed XML");
                continue;
            }
            docs_.emplace(name, std::move(doc));
        }
    }

    void CheckContentTypes() {
        auto it = docs_.find(std::string(kContentTypes));
        // Already reported, either as missing by ReadEntries or as malformed by ParseXmlParts.
        if (it == docs_.end()) return;
        xmlNode* root = xmlDocGetRootElement(it->second.get());
        if (root == nullptr || !IsElement(root, kContentTypesNs, "Types")) {
            Problem("[Content_Types].xml: root is not Types");
            return;
        }
        std::set<std::string> defaults;    // lower-case extensions
        std::set<std::string> overridden;  // part names without '/'
        for (xmlNode* child = root->children; child != nullptr; child = child->next) {
            if (child->type != XML_ELEMENT_NODE) continue;
            if (IsElement(child, kContentTypesNs, "Default")) {
                std::optional<std::string> ext = Attr(child, "Extension");
                if (!ext || !Attr(child, "ContentType")) {
                    Problem("[Content_Types].xml: Default without Extension or ContentType");
                    continue;
                }
                defaults.insert(Lower(*ext));
            } else if (IsElement(child, kContentTypesNs, "Override")) {
                std::optional<std::string> partName = Attr(child, "PartName");
                if (!partName || !Attr(child, "ContentType") || partName->empty() || partName->front() != '/') {
                    Problem("[Content_Types].xml: Override without a PartName starting with '/' or a ContentType");
                    continue;
                }
                // The index writes part names with a leading '/', the archive without:
                // "/ppt/presentation.xml" is looked up as "ppt/presentation.xml".
                std::string name = partName->substr(1);
                if (entries_.count(name) == 0) Problem("[Content_Types].xml: Override names missing part " + name);
                overridden.insert(std::move(name));
            } else {
                Problem("[Content_Types].xml: unexpected element");
            }
        }
        // Goes through the entries rather than the index, so that a part which the index does not
        // cover is found. The index itself needs no content type.
        for (const auto& entry : entries_) {
            const std::string& name = entry.first;
            if (name == kContentTypes || overridden.count(name) != 0) continue;
            const std::size_t slash = name.rfind('/');
            const std::size_t dot = name.rfind('.');
            // A dot counts only within the last path segment. In "a.b/c" the dot (1) comes before
            // the slash (3), so there is no extension; in "_rels/.rels" the dot (6) follows the
            // slash (5) and the extension is "rels".
            const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
            if (!hasExtension || defaults.count(Lower(name.substr(dot + 1))) == 0) {
                Problem(name + ": has no content type");
            }
        }
    }

    void CheckRelationships() {
        bool mainPart = false;
        for (const auto& [name, doc] : docs_) {
            if (!EndsWith(Lower(name), ".rels")) continue;
            std::optional<std::string> source = SourceOfRels(name);
            if (!source) {
                Problem(name + ": relationship part outside a _rels folder");
                continue;
            }
            // An empty source is the package itself, which has no entry to look up. When the
            // source is missing, the targets are still checked.
            if (!source->empty() && entries_.count(*source) == 0) {
                Problem(name + ": source part " + *source + " does not exist");
            }
            xmlNode* root = xmlDocGetRootElement(doc.get());
            if (root == nullptr || !IsElement(root, kRelationshipsNs, "Relationships")) {
                Problem(name + ": root is not Relationships");
                continue;
            }
            // Ids have to be unique within one relationship part only, so each part starts with an
            // empty set.
            std::set<std::string> ids;
            for (xmlNode* rel = root->children; rel != nullptr; rel = rel->next) {
                if (rel->type != XML_ELEMENT_NODE) continue;
                if (!IsElement(rel, kRelationshipsNs, "Relationship")) {
                    Problem(name + ": unexpected element");
                    continue;
                }
                std::optional<std::string> id = Attr(rel, "Id");
                std::optional<std::string> type = Attr(rel, "Type");
                std::optional<std::string> target = Attr(rel, "Target");
                if (!id || !type || !target) {
                    Problem(name + ": Relationship without Id, Type or Target");
                    continue;
                }
                if (!ids.insert(*id).second) Problem(name + ": Id " + *id + " appears twice");
                // An external target lies outside the package, so there is nothing to look up; a
                // missing TargetMode counts as Internal. The Id is tested before this, so that
                // external relationships take part in the duplicate check.
                if (Attr(rel, "TargetMode").value_or("Internal") == "External") continue;
                std::optional<std::string> resolved = Resolve(*source, *target);
                if (!resolved || entries_.count(*resolved) == 0) {
                    Problem(name + ": target " + *target + " (Id " + *id + ") does not exist");
                    continue;
                }
                // Reached only for an internal target that exists, so the right type alone does
                // not make a main part.
                if (source->empty() && EndsWith(*type, kOfficeDocumentSuffix)) mainPart = true;
            }
        }
        // An absent _rels/.rels was reported by ReadEntries and is not reported again. One that
        // exists but could not be parsed gets this problem as well.
        if (entries_.count(std::string(kPackageRels)) != 0 && !mainPart) {
            Problem("_rels/.rels: no officeDocument relationship to an existing part");
        }
    }

    // Entries that read back completely, under their stored names; the checks for existing parts
    // look here.
    std::map<std::string, std::string> entries_;
    // The well-formed .xml and .rels entries, under the same names as in entries_.
    std::map<std::string, DocPtr> docs_;
    std::vector<std::string> problems_;
};

}  // namespace

std::vector<std::string> VerifyPackage(std::string_view archive) {
    return Verifier().Run(archive);
}

std::vector<std::string> VerifyPackageFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {path + ": cannot be read"};
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return VerifyPackage(bytes);
}

}  // namespace pptx::fuzz
