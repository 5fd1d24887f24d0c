/*
 * Builds relationship ids: fixed strings for some parts, and a prefix followed by the caller's
 * number for the others. Slide(1) gives "sId1" and SlideLayout(1) "slId1", so equal numbers do not
 * clash between the kinds.
 */
#include "xml/relationship_ids.h"

#include "platform/format.h"

namespace pptx {

namespace relid {
const char* const kPresentation = "pId";
const char* const kCoreProperties = "dpId";
const char* const kPresentationProperties = "propsId";
const char* const kMaster = "msId";
const char* const kTheme = "tId";

namespace {
std::string Numbered(const char* prefix, std::uint32_t n) {
    std::string id(prefix);
    platform::AppendUnsigned(id, n);
    return id;
}
}  // namespace

std::string Slide(std::uint32_t n) {
    return Numbered("sId", n);
}
std::string SlideLayout(std::uint32_t n) {
    return Numbered("slId", n);
}
std::string Media(std::uint32_t k) {
    return Numbered("prId", k);
}
}  // namespace relid

}  // namespace pptx
