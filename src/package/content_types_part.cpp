// The content-type index.
#include "package/content_types_part.h"

namespace pptx::package {

// Turns the extension map and the part list into the XML index as given, without checks;
// WriteContainerParts has already sorted the parts and dropped those with an empty content type.
void ContentTypesPart::Write(PartTextWriter& out, const Defaults& defaults,
                             const std::vector<const OpcPart*>& overrides) {
    out.Append("<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">");
    for (const auto& [extension, contentType] : defaults) {
        out.Append("<Default");
        out.AppendAttribute("Extension", extension);
        out.AppendAttribute("ContentType", contentType);
        out.Append("/>");
    }
    std::string partName;
    for (const OpcPart* part : overrides) {
        // FindOrCreatePart refuses names with a leading slash, so it is added here: "ppt/a.xml"
        // becomes "/ppt/a.xml". The assign also discards the previous part's name.
        partName.assign(1, '/');
        partName += part->name();
        out.Append("<Override");
        out.AppendAttribute("PartName", partName);
        out.AppendAttribute("ContentType", part->contentType());
        out.Append("/>");
    }
    out.Append("</Types>");
    out.Finish();
}

}  // namespace pptx::package
