// Collects libxml2's structured error reports for one operation, as "line N: message".
#pragma once

#include <libxml/xmlerror.h>
#include <libxml/xmlversion.h>

#include <string>
#include <vector>

namespace pptx::check {

// libxml2 2.12 made the error passed to handlers const.
#if LIBXML_VERSION >= 21200
using XmlErrorArg = const xmlError*;
#else
using XmlErrorArg = xmlErrorPtr;
#endif

struct XmlErrorList {
    std::vector<std::string> errors;  // level error or fatal
    std::vector<std::string> warnings;

    // Usable as an xmlStructuredErrorFunc with this list as its context.
    static void Collect(void* list, XmlErrorArg error);
};

// Routes the thread's libxml2 error reports into a list while it lives (the parser reports
// through the thread's structured handler), and restores the previous handler afterwards.
class ScopedXmlErrors {
public:
    explicit ScopedXmlErrors(XmlErrorList& list);
    ~ScopedXmlErrors();
    ScopedXmlErrors(const ScopedXmlErrors&) = delete;
    ScopedXmlErrors& operator=(const ScopedXmlErrors&) = delete;

private:
    xmlStructuredErrorFunc previousFunc_;
    void* previousContext_;
};

}  // namespace pptx::check
