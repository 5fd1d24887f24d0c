// The base of every object that ends up as XML in the package.
//
// WriteXml appends the element as the last child of the parent node and returns the new node,
// or writes nothing and returns null when the element carries nothing worth writing (IsSet).
// Element and attribute names are written literally with their prefixes ("p:sp", "a:off");
// the namespace declarations are put on each part's root element when the part is written.
// A writer may be called more than once (a text box is written on its slide and again on the
// slide's layout), so it must not change anything that a later write reads.
#pragma once

#include <libxml/tree.h>

namespace pptx {

class Element {
public:
    explicit Element(const char* tagName = nullptr) : tagName(tagName) {}
    Element(const Element&) = default;
    Element& operator=(const Element&) = default;
    virtual ~Element() = default;

    // Default: an empty child named tagName (does not consult IsSet).
    virtual xmlNodePtr WriteXml(xmlNodePtr parent);
    // Default: true.
    virtual bool IsSet() const { return true; }

    // Qualified name with prefix; not owned.
    const char* tagName;
};

}  // namespace pptx
