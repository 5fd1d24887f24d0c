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

#include "package/destination.h"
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

    // Stores the image bytes at once as the next media part, or finds the part that holds them
    // already (MediaStore; `digest`, when not null, is the bytes' SHA-256, found before), and
    // sets the picture's media reference. Throws std::runtime_error without an open package.
    void AddMedia(const unsigned char* data, std::size_t size, int format, Picture* picture,
                  const platform::Sha256Digest* digest = nullptr);

    // Opens the destination for the UTF-16 path: the target and the container on it, and reads
    // whether media are shared (Global.OOXMLShareMedia, MediaStore). False when
    // that fails; throws std::bad_alloc when memory runs out.
    bool OpenPackage(const char16_t* path);
    // Writes every part, closes the container and delivers a memory image. False when the
    // package could not be completed or delivered (the destination of a memory image is then
    // left untouched). Throws std::runtime_error without an open package and std::bad_alloc
    // when memory ran out while the package was written.
    bool WritePackage();

    PresentationMLDocProps coreProperties;
    PresentationMLSlide* currentSlide = nullptr;  // not owning
    std::int32_t slideWidth = 4416425;
    std::int32_t slideHeight = 5611495;
    PresentationMLMasterSlide master;
    PresentationMLTheme theme;
    PresentationMLPresentationProps presentationProperties;
    std::deque<PresentationMLSlide> slides;  // stable addresses; only appended
    MediaStore media;                        // the media parts created so far

    // The output target, the container on it and the delivery; package is the destination's
    // container while the package is open.
    package::Destination destination;
    package::OpcContainer* package = nullptr;
};

}  // namespace pptx
