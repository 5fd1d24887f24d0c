#include "parts/presentation.h"

#include <stdexcept>
#include <string_view>
#include <utility>

#include "elements/picture.h"
#include "parts/package_assembly.h"
#include "platform/file.h"
#include "platform/format.h"
#include "platform/settings.h"
#include "platform/text.h"
#include "xml/xml.h"

namespace pptx {

namespace {

constexpr std::string_view kCapacitySetting = "Global.MaxOOXMLMemFileSizeGB";
constexpr long long kDefaultCapacityMiB = 10;
// The largest value whose capacity stays below 4 GiB in 32 bits.
constexpr long long kMaxCapacityMiB = 4095;

std::unique_ptr<package::OpcContainer> OpenContainer(package::IoTarget& target) {
    return package::OpcContainer::Open(target, target.Length());
}

}  // namespace

// Capacity of the memory image in bytes: the setting counts units of 2^20 bytes (despite the
// "GB" in its name), 10 when absent. A value below 1 cannot hold any package and is treated as
// absent; a value of 4096 or more would wrap the 32-bit capacity (4096 gives 0) and is clamped
// to 4095, the largest capacity below 4 GiB. Malformed values already read as absent.
std::uint32_t MemoryImageCapacity(std::optional<long long> settingValue) {
    long long mib = settingValue.value_or(kDefaultCapacityMiB);
    if (mib < 1) mib = kDefaultCapacityMiB;
    if (mib > kMaxCapacityMiB) mib = kMaxCapacityMiB;
    return static_cast<std::uint32_t>(mib) << 20;
}

PresentationMLPresentation::PresentationMLPresentation() {
    contentType = "application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml";
    relationshipType = reltype::kOfficeDocument;
    partName = "/ppt/presentation.xml";
    relationshipId = "pId";
}

PresentationMLPresentation::~PresentationMLPresentation() {
    // A document discarded before delivery: the container completes the archive on its target
    // with what it holds; a memory image is released without being copied anywhere.
    if (package != nullptr) {
        try {
            package->Close();
        } catch (...) {
            // Nothing can be reported from here; the document is being discarded anyway.
        }
    }
    package.reset();
    outputName.reset();
    memoryImage.reset();
    fileTarget.reset();
}

PresentationMLSlide* PresentationMLPresentation::AddSlide() {
    const auto number = static_cast<std::uint32_t>(slides.size() + 1);
    currentSlide = &slides.emplace_back(number);
    return currentSlide;
}

void PresentationMLPresentation::AddMedia(const unsigned char* data, std::size_t size, int format, Picture* picture) {
    if (package == nullptr) throw std::runtime_error("no open package to store the image in");
    MediaStore::Stored stored = media.Store(*package, data, size, format);
    if (picture != nullptr) {
        picture->relationshipId = std::move(stored.relationshipId);
        picture->mediaPart = stored.part;
    }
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

// Target choice: a path without '*' that can be written in place takes the file itself; every
// other path takes the memory image, which is copied to outputName when the package is
// delivered. With a '*' in the path, the destination starts at the last '*' when the path is
// a stream file, otherwise it is the whole path. The destination name is kept whole, however
// long it is.
bool PresentationMLPresentation::OpenPackage(const char16_t* path) {
    if (package != nullptr) throw std::runtime_error("a package is already open");
    outputName.reset();
    memoryImage.reset();
    fileTarget.reset();
    if (path == nullptr || *path == u'\0') return false;

    const std::string utf8Path = platform::Utf8PathFromUtf16(path);
    const std::size_t star = utf8Path.rfind('*');  // ASCII: the same place in UTF-8 as in UTF-16

    if (star == std::string::npos && platform::IsStreamFile(utf8Path)) {
        fileTarget = package::FileTarget::Open(utf8Path);
        if (fileTarget == nullptr) return false;
        package = OpenContainer(*fileTarget);
    } else {
        memoryImage =
            std::make_unique<package::MemoryImage>(MemoryImageCapacity(platform::SettingGetInt(kCapacitySetting)));
        if (star != std::string::npos && platform::IsStreamFile(utf8Path)) {
            outputName = utf8Path.substr(star);
        } else {
            outputName = utf8Path;
        }
        package = OpenContainer(*memoryImage);
    }

    if (package == nullptr) {
        outputName.reset();
        memoryImage.reset();
        fileTarget.reset();
        return false;
    }
    package->RegisterDefaultContentType("xml", "application/xml");
    package->RegisterDefaultContentType("rels", "application/vnd.openxmlformats-package.relationships+xml");
    return true;
}

// A package that the container could not complete (a failed write to the file, or a memory
// image that overflowed) is reported as false; a truncated memory image is never delivered,
// so its destination stays untouched.
bool PresentationMLPresentation::WritePackage() {
    if (package == nullptr) throw std::runtime_error("no open package to write");
    WritePackageParts(*this, *package);
    bool result = package->Close();

    if (memoryImage != nullptr) {
        if (result && !memoryImage->overflowed() && outputName.has_value()) {
            platform::OutputFile destination;
            result = destination.Open(*outputName) && destination.Write(memoryImage->data(), memoryImage->size()) &&
                     destination.Close();
        } else {
            result = false;
        }
    }

    package.reset();
    outputName.reset();
    memoryImage.reset();
    fileTarget.reset();
    return result;
}

}  // namespace pptx
