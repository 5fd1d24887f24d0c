#include "parts/part.h"

#include <exception>
#include <memory>
#include <new>
#include <string>

#include <libxml/xmlsave.h>

#include "platform/format.h"
#include "xml/xml.h"

namespace pptx {

namespace reltype {
const char* const kOfficeDocument =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";
const char* const kCoreProperties =
    "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties";
const char* const kPresProps = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/presProps";
const char* const kSlideMaster = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/slideMaster";
const char* const kSlideLayout = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/slideLayout";
const char* const kSlide = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/slide";
const char* const kTheme = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/theme";
const char* const kImage = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";
}  // namespace reltype

namespace {

// The serialiser calls back through C code: no exception may cross it. A failure is kept
// and raised again once libxml2 has returned.
struct StreamContext {
    package::OpcContainer* package;
    package::OpcStream* stream;
    std::exception_ptr failure;
    std::string tail{};  // the last bytes written, to check that the document was written whole
};

constexpr std::size_t kTailBytes = 64;

void KeepTail(std::string& tail, const char* buffer, std::size_t len) {
    if (len >= kTailBytes) {
        tail.assign(buffer + len - kTailBytes, kTailBytes);
        return;
    }
    tail.append(buffer, len);
    if (tail.size() > kTailBytes) tail.erase(0, tail.size() - kTailBytes);
}

// True when tail ends with the end of root: its end tag (or "/>" without children) and the
// line feed after it. libxml2 drops what it is given after an allocation fails while it grows
// its output buffer, without an error from the save; the end of the document is missing then.
bool EndsWithRoot(const std::string& tail, xmlNodePtr root) {
    std::string end = root->children == nullptr ? std::string("/>")
                                                : "</" + std::string(reinterpret_cast<const char*>(root->name)) + ">";
    end += '\n';
    return tail.size() >= end.size() && tail.compare(tail.size() - end.size(), end.size(), end) == 0;
}

int WriteCallback(void* context, const char* buffer, int len) {
    auto* c = static_cast<StreamContext*>(context);
    if (len <= 0) return 0;
    try {
        std::size_t taken = c->package->Write(c->stream, buffer, static_cast<std::size_t>(len));
        KeepTail(c->tail, buffer, taken);
        // A short count makes libxml2 stop writing; the container remembers the failure.
        return taken == static_cast<std::size_t>(len) ? len : -1;
    } catch (...) {
        if (!c->failure) c->failure = std::current_exception();
        return -1;
    }
}

int CloseCallback(void* context) {
    auto* c = static_cast<StreamContext*>(context);
    package::OpcStream* stream = c->stream;
    c->stream = nullptr;
    if (stream == nullptr) return 0;
    try {
        c->package->CloseStream(stream);
        return 0;
    } catch (...) {
        if (!c->failure) c->failure = std::current_exception();
        return -1;
    }
}

}  // namespace

package::OpcPart* PresentationMLPart::DeclarePart(package::OpcContainer* package) {
    std::string_view name = partName;
    if (!name.empty() && name.front() == '/') name.remove_prefix(1);
    package::OpcPart* own = package->FindOrCreatePart(name);
    if (own != nullptr && own->contentType().empty() && contentType != nullptr) {
        package->SetContentType(own, contentType);
    }
    return own;
}

package::OpcPart* PresentationMLPart::WritePart(PresentationMLPresentation* presentation,
                                                package::OpcContainer* package, package::OpcPart* source) {
    package::OpcPart* own = DeclarePart(package);
    return StorePart(presentation, package, source, own, Build(presentation, package, own));
}

void PresentationMLPart::DocumentRelease::operator()(xmlDocPtr doc) const noexcept {
    part->ReleaseDocument(doc);
}

PresentationMLPart::OwnedDocument PresentationMLPart::Build(PresentationMLPresentation* presentation,
                                                            package::OpcContainer* package, package::OpcPart* own) {
    OwnedDocument doc(nullptr, DocumentRelease{this});
    doc.reset(BuildDocument(presentation, package, own));
    return doc;
}

package::OpcPart* PresentationMLPart::StorePart(PresentationMLPresentation* presentation,
                                                package::OpcContainer* package, package::OpcPart* source,
                                                package::OpcPart* own, OwnedDocument doc) {
    StreamContext context{package, own != nullptr ? package->CreateStream(own) : nullptr, nullptr};

    if (xmlNodePtr root = xml::Root(doc.get())) {
        xml::DeclareNamespace(root, "p", xml::kNsPresentationML);
        xml::DeclareNamespace(root, "r", xml::kNsRelationships);
        xml::DeclareNamespace(root, "a", xml::kNsDrawingML);
        xml::DeclareNamespace(root, "dc", xml::kNsDublinCore);
        xml::DeclareNamespace(root, "cp", xml::kNsCoreProperties);
    }

    if (context.stream != nullptr && doc != nullptr) {
        // The text is UTF-8 already: the document declares the encoding and the save context
        // gets none, so libxml2 writes the bytes through without a UTF-8 to UTF-8 conversion
        // (whose failures the save context does not report).
        if (doc->encoding == nullptr) {
            doc->encoding = xmlStrdup(reinterpret_cast<const xmlChar*>("UTF-8"));
            if (doc->encoding == nullptr) {
                CloseCallback(&context);
                throw std::bad_alloc();
            }
        }
        xml::QuietErrors quiet;  // the library keeps no log: libxml2 reports through results here
        xmlSaveCtxtPtr save = xmlSaveToIO(WriteCallback, CloseCallback, &context, nullptr, 0);
        if (save == nullptr) {
            CloseCallback(&context);
            throw std::bad_alloc();
        }
        // A failed write or an allocation failure inside the serialiser leaves the part
        // incomplete: that is an error, never a stored part.
        const long saved = xmlSaveDoc(save, doc.get());
        const int flushed = xmlSaveClose(save);  // flushes, then calls CloseCallback
        CloseCallback(&context);
        if (context.failure) std::rethrow_exception(context.failure);
        // The container reports its failures in its status: out of memory is raised here;
        // any other failure (a full destination, an overflowing memory image) makes closing it
        // report the package as not written. Anything else that stopped the serialiser is an
        // allocation failure inside libxml2.
        if (package->status() == package::PackageStatus::kOutOfMemory) throw std::bad_alloc();
        if ((saved < 0 || flushed < 0) && package->ok()) throw std::bad_alloc();
        xmlNodePtr root = xml::Root(doc.get());
        if (package->ok() && root != nullptr && !EndsWithRoot(context.tail, root)) throw std::bad_alloc();
    }
    CloseCallback(&context);  // no document: the part is stored empty
    if (context.failure) std::rethrow_exception(context.failure);
    if (package->status() == package::PackageStatus::kOutOfMemory) throw std::bad_alloc();
    doc.reset();

    AddRelationship(presentation, package, source, own);
    return own;
}

void PresentationMLPart::ReleaseDocument(xmlDocPtr doc) noexcept {
    xmlFreeDoc(doc);
}

void PresentationMLPart::AddRelationship(PresentationMLPresentation*, package::OpcContainer* package,
                                         package::OpcPart* source, package::OpcPart* target) {
    if (target == nullptr || relationshipType == nullptr) return;
    package->AddRelationship(source, relationshipId, target, relationshipType);
}

}  // namespace pptx
