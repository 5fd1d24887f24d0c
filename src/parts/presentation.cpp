#include "parts/presentation.h"

#include <new>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "elements/picture.h"
#include "parts/package_assembly.h"
#include "platform/settings.h"
#include "xml/xml.h"

namespace pptx {

namespace {

constexpr std::string_view kShareMediaSetting = "Global.OOXMLShareMedia";

}  // namespace

using package::ThrowIfOutOfMemory;

PresentationMLPresentation::PresentationMLPresentation() {
    contentType = "application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml";
    relationshipType = reltype::kOfficeDocument;
    partName = "/ppt/presentation.xml";
    relationshipId = relid::kPresentation;
}

PresentationMLPresentation::~PresentationMLPresentation() {
    // A document discarded before delivery: the container completes the archive on its target
    // with what it holds; a memory image is released without being copied anywhere.
    destination.Discard();
    package = nullptr;
}

PresentationMLSlide* PresentationMLPresentation::AddSlide() {
    const auto number = static_cast<std::uint32_t>(slides.size() + 1);
    currentSlide = &slides.emplace_back(number);
    return currentSlide;
}

void PresentationMLPresentation::AddMedia(const unsigned char* data, std::size_t size, int format, Picture* picture,
                                          const platform::Sha256Digest* digest) {
    if (package == nullptr) throw std::runtime_error("no open package to store the image in");
    const MediaReference stored = media.Store(*package, data, size, format, digest);
    if (picture != nullptr) picture->media = stored;
    ThrowIfOutOfMemory(package->status());
}

// p:sldMasterIdLst, p:sldIdLst, p:sldSz, p:notesSz, p:defaultTextStyle. The other parts are
// written before it (see package_assembly.h).
xmlDocPtr PresentationMLPresentation::BuildDocument(PresentationMLPresentation*, package::OpcContainer*,
                                                    package::OpcPart*) {
    std::unique_ptr<xmlDoc, xml::DocDeleter> doc(xml::NewDocument("p:presentation"));
    xmlNodePtr root = xml::Root(doc.get());

    xmlNodePtr masterId = xml::AddChild(xml::AddChild(root, "p:sldMasterIdLst"), "p:sldMasterId");
    xml::SetAttr(masterId, "id", master.masterId);
    xml::SetAttr(masterId, "r:id", master.relationshipId);

    xmlNodePtr sldIdLst = xml::AddChild(root, "p:sldIdLst");
    for (const PresentationMLSlide& slide : slides) {
        xmlNodePtr sldId = xml::AddChild(sldIdLst, "p:sldId");
        xml::SetAttr(sldId, "id", slide.slideId);
        xml::SetAttr(sldId, "r:id", slide.relationshipId);
    }

    xmlNodePtr sldSz = xml::AddChild(root, "p:sldSz");
    xml::SetIntAttr(sldSz, "cx", slideWidth);
    xml::SetIntAttr(sldSz, "cy", slideHeight);
    xmlNodePtr notesSz = xml::AddChild(root, "p:notesSz");
    xml::SetAttr(notesSz, "cx", "6858000");
    xml::SetAttr(notesSz, "cy", "9144000");
    xml::AddChild(root, "p:defaultTextStyle");
    return doc.release();
}

// The destination chooses the target for the path (package/destination.h).
bool PresentationMLPresentation::OpenPackage(const char16_t* path) {
    if (package != nullptr) throw std::runtime_error("a package is already open");
    const package::PackageStatus status = destination.Open(path);
    ThrowIfOutOfMemory(status);
    package = destination.container();
    // 0: every picture its own media part, as earlier versions wrote them; anything else shares.
    media.SetSharing(platform::SettingGetInt(kShareMediaSetting).value_or(1) != 0);
    return package != nullptr;
}

// A package that the container could not complete (a failed write to the file, or a memory
// image that overflowed) is reported as false; a truncated memory image is never delivered,
// so its destination stays untouched.
bool PresentationMLPresentation::WritePackage() {
    if (package == nullptr) throw std::runtime_error("no open package to write");
    // Deflate runs on workers while the parts are built; no worker outlives this call.
    package->StartWorkers(destination.compressionWorkers());
    try {
        WritePackageParts(*this, *package);
    } catch (...) {
        package->StopWorkers();
        throw;
    }
    package = nullptr;
    const package::PackageStatus status = destination.Deliver();
    ThrowIfOutOfMemory(status);
    return status == package::PackageStatus::kOk;
}

}  // namespace pptx
