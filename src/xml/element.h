// The base of every object that ends up as XML in the package.
//
// WriteXml appends the element as the last child of the parent element of a streamed part
// (markup_writer.h) and returns the new element, or writes nothing and returns no element
// (false) when the element carries nothing worth writing (IsSet).
// Element and attribute names are written literally with their prefixes ("p:sp", "a:off");
// the namespace declarations are put on each part's root element when the part is written.
// Writing is a function of the model: WriteXml is const and changes nothing, so every write of
// an element gives the same XML. What a package needs beyond what the caller sent is added to
// the model before anything is written, by its completion (CompleteModel, package_assembly.h).
#pragma once

#include "xml/markup_writer.h"

namespace pptx {

class Element {
public:
    explicit Element(const char* tagName = nullptr) : tagName(tagName) {}
    Element(const Element&) = default;
    Element& operator=(const Element&) = default;
    virtual ~Element() = default;

    // Default: an empty child named tagName (does not consult IsSet).
    virtual xml::Node WriteXml(xml::Node parent) const;
    // Default: true.
    virtual bool IsSet() const { return true; }

    // Qualified name with prefix; not owned.
    const char* tagName;
};

}  // namespace pptx
