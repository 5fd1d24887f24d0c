#include "parts/part.h"

#include <memory>
#include <new>
#include <string>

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

// The part's stream as the output of the markup writer or of libxml2's serialiser. Closing it
// is done once.
class PartStreamSink final : public xml::DocumentSink {
public:
    PartStreamSink(package::OpcContainer* package, package::OpcStream* stream) : package_(package), stream_(stream) {}

    bool open() const { return stream_ != nullptr; }

    // The container remembers a failure in its status; a short count makes the save stop.
    // Without a stream (the container failed to make one) the bytes go nowhere: the part is
    // written all the same, for what writing it relates, and the package is not reported written.
    std::size_t Write(const char* data, std::size_t size) override {
        return stream_ != nullptr ? package_->Write(stream_, data, size) : size;
    }

    void Close() override {
        package::OpcStream* stream = stream_;
        stream_ = nullptr;
        if (stream != nullptr) package_->CloseStream(stream);
    }

private:
    package::OpcContainer* package_;
    package::OpcStream* stream_;
};

// Declared on the root of every part, in this order.
const xml::NamespaceDeclaration kRootNamespaces[] = {
    {"p", xml::kNsPresentationML}, {"r", xml::kNsRelationships}, {"a", xml::kNsDrawingML},
    {"dc", xml::kNsDublinCore},    {"cp", xml::kNsCoreProperties},
};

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
    if (MarkupRoot() != nullptr) {
        StreamPart(presentation, package, own);
        AddRelationship(presentation, package, source, own);
        return own;
    }
    return StorePart(presentation, package, source, own, Build(presentation, package, own));
}

xmlDocPtr PresentationMLPart::BuildDocument(PresentationMLPresentation*, package::OpcContainer*, package::OpcPart*) {
    return nullptr;
}

void PresentationMLPart::WriteMarkup(PresentationMLPresentation*, package::OpcContainer*, package::OpcPart*,
                                     xml::Node) {}

void PresentationMLPart::StreamPart(PresentationMLPresentation* presentation, package::OpcContainer* package,
                                    package::OpcPart* own) {
    PartStreamSink sink(package, own != nullptr ? package->CreateStream(own) : nullptr);
    bool whole = false;
    try {
        xml::MarkupWriter writer(sink);
        WriteMarkup(presentation, package, own, writer.Begin(MarkupRoot(), kRootNamespaces));
        whole = writer.Finish();  // closes the stream
    } catch (...) {
        sink.Close();  // as a failed save closes it: the package is abandoned
        throw;
    }
    // A short write is a failure the container keeps in its status: out of memory is raised
    // here; any other (a full destination, an overflowing memory image) makes closing the
    // container report the package as not written. A short write without a failure of the
    // container cannot be told from lost memory.
    package::ThrowIfOutOfMemory(package->status());
    if (!whole && package->ok()) throw std::bad_alloc();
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
    PartStreamSink sink(package, own != nullptr ? package->CreateStream(own) : nullptr);

    if (xmlNodePtr root = xml::Root(doc.get())) {
        xml::DeclareNamespace(root, "p", xml::kNsPresentationML);
        xml::DeclareNamespace(root, "r", xml::kNsRelationships);
        xml::DeclareNamespace(root, "a", xml::kNsDrawingML);
        xml::DeclareNamespace(root, "dc", xml::kNsDublinCore);
        xml::DeclareNamespace(root, "cp", xml::kNsCoreProperties);
    }

    if (sink.open() && doc != nullptr) {
        // A failed write or an allocation failure inside the serialiser leaves the part
        // incomplete: that is an error, never a stored part. The container reports its failures
        // in its status: out of memory is raised here; any other failure (a full destination,
        // an overflowing memory image) makes closing it report the package as not written.
        // Anything else that stopped the serialiser is an allocation failure inside libxml2.
        const bool whole = xml::SaveDocument(doc.get(), sink);
        package::ThrowIfOutOfMemory(package->status());
        if (!whole && package->ok()) throw std::bad_alloc();
    }
    sink.Close();  // no document: the part is stored empty
    package::ThrowIfOutOfMemory(package->status());
    doc.reset();

    AddRelationship(presentation, package, source, own);
    return own;
}

void PresentationMLPart::ReleaseDocument(xmlDocPtr doc) noexcept {
    xml::FreeDocument(doc);
}

void PresentationMLPart::AddRelationship(PresentationMLPresentation*, package::OpcContainer* package,
                                         package::OpcPart* source, package::OpcPart* target) {
    if (target == nullptr || relationshipType == nullptr) return;
    package->AddRelationship(source, relationshipId, target, relationshipType);
}

}  // namespace pptx
