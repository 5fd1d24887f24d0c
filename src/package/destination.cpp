// The output target of a package and its delivery.
#include "package/destination.h"

#include <algorithm>
#include <new>
#include <string_view>
#include <utility>

#include "platform/file.h"
#include "platform/processors.h"
#include "platform/settings.h"
#include "platform/text.h"

namespace pptx::package {

namespace {

constexpr std::string_view kCapacitySetting = "Global.MaxOOXMLMemFileSizeGB";
constexpr long long kDefaultCapacityMiB = 10;
// The largest value whose capacity stays below 4 GiB in 32 bits.
constexpr long long kMaxCapacityMiB = 4095;
// 0: every entry deflated, PNG and JPEG media too (the layout of earlier versions' packages);
// any other value, or none: PNG and JPEG media are stored.
constexpr std::string_view kStoreMediaSetting = "Global.OOXMLStoreCompressedMedia";
// Worker threads that deflate while the package is generated (0: none).
constexpr std::string_view kWorkersSetting = "Global.OOXMLCompressionWorkers";
constexpr long long kMaxWorkers = 64;

}  // namespace

std::uint32_t MemoryImageCapacity(std::optional<long long> settingValue) {
    long long mib = settingValue.value_or(kDefaultCapacityMiB);
    if (mib < 1) mib = kDefaultCapacityMiB;
    if (mib > kMaxCapacityMiB) mib = kMaxCapacityMiB;
    return static_cast<std::uint32_t>(mib) << 20;
}

unsigned CompressionWorkerCount(std::optional<long long> settingValue, unsigned processors) {
    if (settingValue.has_value()) {
        if (*settingValue < 0) return DefaultCompressionWorkers(processors);
        return static_cast<unsigned>(std::min(*settingValue, kMaxWorkers));
    }
    return DefaultCompressionWorkers(processors);
}

unsigned DefaultCompressionWorkers(unsigned processors) {
    // The caller's thread builds and serialises while the workers deflate; beyond a few
    // workers the caller's thread is the limit.
    if (processors <= 1) return 0;
    return std::min(processors - 1, kDefaultMaxWorkers);
}

Destination::~Destination() {
    Discard();
}

void Destination::Release() noexcept {
    container_.reset();
    outputName_.reset();
    image_.reset();
    file_.reset();
}

PackageStatus Destination::Open(const char16_t* path) noexcept {
    Discard();
    status_ = StickyStatus();
    if (path == nullptr || *path == u'\0') {
        status_.Fail(PackageStatus::kTargetFailed);
        return status_.get();
    }
    Guarded(status_, [&] {
        const std::string utf8Path = platform::Utf8PathFromUtf16(path);
        const std::size_t star = utf8Path.rfind('*');  // ASCII: the same place in UTF-8 as in UTF-16
        if (!platform::CanNameFile(utf8Path)) {
            // Refused at once (Windows and a '*'): the package could never be delivered.
            status_.Fail(PackageStatus::kTargetFailed);
            return;
        }

        IoTarget* target = nullptr;
        if (star == std::string::npos && platform::IsStreamFile(utf8Path)) {
            file_ = FileTarget::Open(utf8Path);
            target = file_.get();
        } else {
            image_ = std::make_unique<MemoryImage>(MemoryImageCapacity(platform::SettingGetInt(kCapacitySetting)));
            if (star != std::string::npos && platform::IsStreamFile(utf8Path)) {
                outputName_ = utf8Path.substr(star);
            } else {
                outputName_ = utf8Path;
            }
            target = image_.get();
        }
        if (target == nullptr) {
            status_.Fail(PackageStatus::kTargetFailed);
        } else {
            workers_ = CompressionWorkerCount(platform::SettingGetInt(kWorkersSetting), platform::UsableProcessors());
            OpcOptions options;
            options.storeCompressedMedia = platform::SettingGetInt(kStoreMediaSetting).value_or(1) != 0;
            container_ = OpcContainer::Open(*target, target->Length(), options);
            if (container_ == nullptr) status_.Fail(PackageStatus::kOutOfMemory);
        }
    });
    if (status_.ok()) {
        container_->RegisterDefaultContentType("xml", "application/xml");
        container_->RegisterDefaultContentType("rels", "application/vnd.openxmlformats-package.relationships+xml");
        status_.Fail(container_->status());
    }
    if (!status_.ok()) Release();
    return status_.get();
}

PackageStatus Destination::Deliver() noexcept {
    if (container_ == nullptr) {
        status_.Fail(PackageStatus::kRefused);
        return status_.get();
    }
    const bool complete = container_->Close();
    status_.Fail(container_->status());
    if (!complete) status_.Fail(PackageStatus::kTargetFailed);

    if (image_ != nullptr && status_.ok()) {
        bool delivered = false;
        if (!image_->overflowed() && outputName_.has_value()) {
            platform::OutputFile out;
            delivered = out.Open(*outputName_) && out.Write(image_->data(), image_->size()) && out.Close();
            if (!delivered) out.RemoveWritten();
        }
        if (!delivered) status_.Fail(PackageStatus::kDeliveryFailed);
    }
    if (file_ != nullptr && !status_.ok()) file_->RemoveWritten();
    Release();
    return status_.get();
}

void Destination::Discard() noexcept {
    if (container_ != nullptr) {
        const bool complete = container_->Close();
        if (file_ != nullptr && (!complete || !container_->ok())) file_->RemoveWritten();
    }
    Release();
}

}  // namespace pptx::package
