/*
 * Defines in full the class that elements/run.h only declares, with one public integer that starts
 * at zero.
 */
#pragma once
namespace pptx {
class PresentationMLPresentation {
public:
    int slides = 0;
};
}  // namespace pptx
