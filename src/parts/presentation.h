// The document in progress: the presentation part "/ppt/presentation.xml", which is also the
// root of the model. It holds the fixed parts by value, owns the slides and the media store,
// keeps the slide size and holds the open package. Which parts the package gets, and in which
// order, is package_assembly.h; the presentation part itself builds only its own document.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "package/io_target.h"
#include "package/opc_container.h"
#include "parts/docprops.h"
#include "parts/master_slide.h"
#include "parts/media_store.h"
#include "parts/part.h"
#include "parts/presentation_props.h"
#include "parts/slide.h"
#include "parts/theme.h"

namespace pptx {

class Picture;

// Capacity in bytes of the memory image for the setting's value (in units of 2^20 bytes;
// absent: 10). A value below 1 means the default; 4096 or more, which would wrap the 32-bit
// capacity, means 4095.
std::uint32_t MemoryImageCapacity(std::optional<long long> settingValue);

class PresentationMLPresentation : public PresentationMLPart {
public:
    PresentationMLPresentation();
    PresentationMLPresentation(const PresentationMLPresentation&) = delete;
    PresentationMLPresentation& operator=(const PresentationMLPresentation&) = delete;
    // Closes the package when it is still open (without delivering a memory image).
    ~PresentationMLPresentation() override;

    xmlDocPtr BuildDocument(PresentationMLPresentation* presentation, package::OpcContainer* package,
                            package::OpcPart* ownPart) override;

    // Creates slide n = slides.size() + 1, appends it and makes it the current slide.
    PresentationMLSlide* AddSlide();

    // Stores the image bytes at once as the next media part (MediaStore) and sets the
    // picture's relationship id and media part. Throws std::runtime_error without an open
    // package.
    void AddMedia(const unsigned char* data, std::size_t size, int format, Picture* picture);

    // Chooses the target for the UTF-16 path and opens the container on it.
    bool OpenPackage(const char16_t* path);
    // Writes every part, closes the container and delivers a memory image. False when the
    // package could not be completed or delivered (the destination of a memory image is then
    // left untouched). Throws std::runtime_error without an open package.
    bool WritePackage();

    PresentationMLDocProps coreProperties;
    PresentationMLSlide* currentSlide = nullptr;  // not owning
    std::int32_t slideWidth = 4416425;
    std::int32_t slideHeight = 5611495;
    PresentationMLMasterSlide master;
    PresentationMLTheme theme;
    PresentationMLPresentationProps presentationProperties;
    std::deque<PresentationMLSlide> slides;  // stable addresses; only appended
    MediaStore media;                        // its count is the number of media parts created so far

    // Output target: exactly one of the two targets exists while
    // the package is open; outputName is set for the memory image.
    std::unique_ptr<package::FileTarget> fileTarget;
    std::unique_ptr<package::MemoryImage> memoryImage;
    std::optional<std::string> outputName;
    std::unique_ptr<package::OpcContainer> package;
};

}  // namespace pptx
