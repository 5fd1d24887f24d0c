// The public header is self-contained.
#include <pptxexport/pptxexport.h>
