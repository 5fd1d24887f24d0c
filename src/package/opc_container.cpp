// The package container: parts, content types and relationships over the streaming ZIP writer.
//
// Each part's stream is a ZIP entry of the writer, with an ordering key by kind:
//   0 "[Content_Types].xml"
//   1 "_rels/.rels"
//   2 the package's main part (target of the package's officeDocument relationship), then the
//     relationship parts of the parts
//   3 the other XML parts (names ending in ".xml")
//   4 media: every other part
// On close the relationship parts, "_rels/.rels" and "[Content_Types].xml" are appended, in
// that order, the main part gets key 2, and the writer orders the archive by key. In the usual
// order of writing (media first, XML parts, the main part last) the stored keys decrease
// stretch by stretch, and the rearrangement is a double reversal: every byte is moved twice.
#include "package/opc_container.h"

#include <algorithm>
#include <deque>
#include <new>
#include <unordered_map>
#include <utility>
#include <vector>

#include "package/content_types_part.h"
#include "package/part_text_writer.h"
#include "package/relationships_part.h"
#include "package/zip_format.h"
#include "package/zip_writer.h"
#include "platform/clock.h"

namespace pptx::package {
namespace {

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

constexpr unsigned kKeyContentTypes = 0;
constexpr unsigned kKeyPackageRelationships = 1;
constexpr unsigned kKeyMainAndRelationships = 2;
constexpr unsigned kKeyXml = 3;
constexpr unsigned kKeyMedia = 4;

constexpr const char* kPackageRelationshipsName = "_rels/.rels";
constexpr const char* kRelationshipsContentType = "application/vnd.openxmlformats-package.relationships+xml";

bool EndsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// PNG and JPEG, by the part's extension.
bool IsCompressedMedia(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || name.find('/', dot) != std::string_view::npos) return false;
    std::string extension;
    for (const char c : name.substr(dot + 1))
        extension += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return extension == "png" || extension == "jpg" || extension == "jpeg";
}

zip::DosStamp StampOfTimeOfWriting() {
    zip::DosStamp stamp;
    platform::ToDosDateTime(platform::TimeOfWriting(), &stamp.date, &stamp.time);
    return stamp;
}

}  // namespace

struct OpcContainer::Impl {
    Impl(IoTarget& target, zip::DosStamp stamp, OpcOptions options) : writer(target, stamp), options(options) {}

    struct PartState {
        ZipWriter::EntryId entry = kNone;
        std::size_t relationships = kNone;  // index into relationshipLists
        bool streamed = false;
    };
    struct RelationshipList {
        std::size_t source;
        std::vector<Relationship> items;
    };

    // Runs body (package_status.h: Guarded) unless the container is closed or failed.
    template <typename Body>
    void IfOpen(Body body) noexcept {
        if (closed || !writer.ok()) return;
        Guarded(writer, body);
    }

    template <typename Producer>
    void StoreText(std::string name, unsigned key, Producer produce);
    void WriteContainerParts();
    void MarkMainPart();

    ZipWriter writer;
    OpcOptions options;
    bool closed = false;

    ContentTypesPart::Defaults defaults;
    std::deque<OpcPart> parts;  // stable addresses: handles stay valid
    std::vector<PartState> states;
    std::unordered_map<std::string_view, OpcPart*> byName;  // keys view the parts' names
    std::vector<Relationship> packageRelationships;
    std::vector<RelationshipList> relationshipLists;
};

template <typename Producer>
void OpcContainer::Impl::StoreText(std::string name, unsigned key, Producer produce) {
    ZipEntryStream* stream = writer.Begin(std::move(name), key);
    if (stream == nullptr) return;
    PartTextWriter out([this, stream](std::string_view text) { writer.Write(stream, text.data(), text.size()); });
    produce(out);
    writer.End(stream);
}

// The relationship parts of the parts, then the package's, then the content types: stored in
// this order they lie in descending key order behind the parts.
void OpcContainer::Impl::WriteContainerParts() {
    for (const RelationshipList& list : relationshipLists) {
        const std::string& source = parts[list.source].name();
        StoreText(RelationshipsPart::NameFor(source), kKeyMainAndRelationships,
                  [&](PartTextWriter& out) { RelationshipsPart::Write(out, source, list.items); });
    }
    StoreText(kPackageRelationshipsName, kKeyPackageRelationships,
              [&](PartTextWriter& out) { RelationshipsPart::Write(out, {}, packageRelationships); });

    // Relationship parts always have their content type.
    if (defaults.find("rels") == defaults.end()) defaults.emplace("rels", kRelationshipsContentType);
    std::vector<const OpcPart*> overrides;
    for (const OpcPart& part : parts) {
        if (!part.contentType().empty()) overrides.push_back(&part);
    }
    std::sort(overrides.begin(), overrides.end(),
              [](const OpcPart* a, const OpcPart* b) { return a->name() < b->name(); });
    StoreText(ContentTypesPart::kName, kKeyContentTypes,
              [&](PartTextWriter& out) { ContentTypesPart::Write(out, defaults, overrides); });
}

void OpcContainer::Impl::MarkMainPart() {
    for (const Relationship& relationship : packageRelationships) {
        if (EndsWith(relationship.type, "/officeDocument")) {
            const ZipWriter::EntryId entry = states[relationship.target->index_].entry;
            if (entry != kNone) writer.SetKey(entry, kKeyMainAndRelationships);
            return;
        }
    }
}

// ---- OpcContainer ----

OpcContainer::OpcContainer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// A new package replaces whatever the target held, so its current length is not needed.
std::unique_ptr<OpcContainer> OpcContainer::Open(IoTarget& target, std::uint64_t /*currentLength*/,
                                                 OpcOptions options) noexcept {
    try {
        std::unique_ptr<OpcContainer> container(
            new OpcContainer(std::make_unique<Impl>(target, StampOfTimeOfWriting(), options)));
        if (target.Seek(0) != 0) container->impl_->writer.Fail(PackageStatus::kTargetFailed);
        return container;
    } catch (...) {
        return nullptr;
    }
}

OpcContainer::~OpcContainer() {
    Close();
}

void OpcContainer::RegisterDefaultContentType(std::string_view extension, std::string_view contentType) noexcept {
    impl_->IfOpen([&] {
        const auto found = impl_->defaults.find(extension);
        if (found != impl_->defaults.end()) {
            found->second = contentType;
        } else {
            impl_->defaults.emplace(std::string(extension), std::string(contentType));
        }
    });
}

OpcPart* OpcContainer::FindOrCreatePart(std::string_view name) noexcept {
    Impl& impl = *impl_;
    OpcPart* result = nullptr;
    impl.IfOpen([&] {
        const auto found = impl.byName.find(name);
        if (found != impl.byName.end()) {
            result = found->second;
            return;
        }
        // The container names its own parts; names must fit a ZIP header, and so must the name
        // of the part's relationship part ("_rels/" and ".rels" added).
        constexpr std::size_t kRelationshipNameExtra = 11;
        if (name.empty() || name.front() == '/' || name.size() > zip::kMaxNameLength - kRelationshipNameExtra ||
            name == ContentTypesPart::kName || EndsWith(name, ".rels")) {
            impl.writer.Fail(PackageStatus::kRefused);
            return;
        }
        OpcPart& part = impl.parts.emplace_back();
        part.name_ = name;
        part.index_ = impl.parts.size() - 1;
        impl.states.emplace_back();
        impl.byName.emplace(part.name_, &part);
        result = &part;
    });
    return impl.writer.ok() ? result : nullptr;
}

void OpcContainer::SetContentType(OpcPart* part, std::string_view contentType) noexcept {
    if (part == nullptr) return;
    impl_->IfOpen([&] { part->contentType_ = contentType; });
}

OpcStream* OpcContainer::CreateStream(OpcPart* part) noexcept {
    Impl& impl = *impl_;
    if (part == nullptr) return nullptr;
    OpcStream* stream = nullptr;
    impl.IfOpen([&] {
        Impl::PartState& state = impl.states[part->index_];
        if (state.streamed) {
            impl.writer.Fail(PackageStatus::kRefused);  // one entry per part
            return;
        }
        const ZipWriter::Method method = impl.options.storeCompressedMedia && IsCompressedMedia(part->name_)
                                             ? ZipWriter::Method::kStore
                                             : ZipWriter::Method::kDeflate;
        stream = impl.writer.Begin(part->name_, EndsWith(part->name_, ".xml") ? kKeyXml : kKeyMedia, method);
        if (stream == nullptr) return;
        state.streamed = true;
        state.entry = ZipWriter::IdOf(stream);
    });
    return stream;
}

std::size_t OpcContainer::Write(OpcStream* stream, const void* data, std::size_t count) noexcept {
    if (impl_->closed) return 0;
    return impl_->writer.Write(stream, data, count);
}

void OpcContainer::CloseStream(OpcStream* stream) noexcept {
    if (impl_->closed) return;
    impl_->writer.End(stream);
}

void OpcContainer::AddRelationship(OpcPart* source, std::string_view id, OpcPart* target,
                                   std::string_view type) noexcept {
    Impl& impl = *impl_;
    if (target == nullptr) return;
    impl.IfOpen([&] {
        Relationship relationship{std::string(id), std::string(type), target};
        if (source == nullptr) {
            impl.packageRelationships.push_back(std::move(relationship));
            return;
        }
        Impl::PartState& state = impl.states[source->index_];
        if (state.relationships == kNone) {
            impl.relationshipLists.push_back({source->index_, {}});
            state.relationships = impl.relationshipLists.size() - 1;
        }
        impl.relationshipLists[state.relationships].items.push_back(std::move(relationship));
    });
}

bool OpcContainer::Close() noexcept {
    Impl& impl = *impl_;
    if (impl.closed) return false;
    // Complete the streams still open, the one that owns the tail first.
    impl.writer.EndAll();
    impl.IfOpen([&] { impl.WriteContainerParts(); });
    // Every entry is in the archive before the main part gets its place.
    impl.writer.StopWorkers();
    impl.IfOpen([&] { impl.MarkMainPart(); });
    impl.closed = true;
    return impl.writer.Close();
}

unsigned OpcContainer::StartWorkers(unsigned count) noexcept {
    if (impl_->closed) return 0;
    return impl_->writer.StartWorkers(count);
}

void OpcContainer::StopWorkers() noexcept {
    impl_->writer.StopWorkers();
}

PackageStatus OpcContainer::status() const {
    return impl_->writer.status();
}

}  // namespace pptx::package
