// The ids of the package's relationships.
#pragma once

#include <cstdint>
#include <string>

namespace pptx {

// Relationship ids, all chosen here: the parts relate each other with them, and the elements
// name the media part of a picture with one (r:embed). An id need only be unique among the
// relationships of its source part; these are unique in the whole package, so a reader never
// sees one id twice:
//   from the package:      kPresentation, kCoreProperties
//   from the presentation: kPresentationProperties, kMaster, kTheme, Slide(n)
//   from the master:       kTheme, SlideLayout(n) for every slide
//   from slide n:          SlideLayout(n), Media(k) for each media part its pictures show
//   from layout n:         kMaster
namespace relid {
extern const char* const kPresentation;            // "pId"
extern const char* const kCoreProperties;          // "dpId"
extern const char* const kPresentationProperties;  // "propsId"
extern const char* const kMaster;                  // "msId"
extern const char* const kTheme;                   // "tId"
std::string Slide(std::uint32_t n);                // "sId<n>"
std::string SlideLayout(std::uint32_t n);          // "slId<n>"
std::string Media(std::uint32_t k);                // "prId<k>", the k-th media part of the document
}  // namespace relid

}  // namespace pptx
