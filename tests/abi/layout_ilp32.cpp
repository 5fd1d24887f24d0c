// Compiled with -m32: the header's own static_asserts check every field offset of the engine's
// 32-bit layout; these check the record sizes and that the checks are really active.
#include <pptxexport/pptxexport.h>

static_assert(sizeof(void*) == 4, "compiled for a 32-bit target");
static_assert(sizeof(_BOX) == 120, "_BOX");
static_assert(sizeof(_PARAGRAPHFORMAT) == 156, "_PARAGRAPHFORMAT");
static_assert(sizeof(BulletRecord) == 572, "BulletRecord");
static_assert(sizeof(_CHARFORMAT) == 96, "_CHARFORMAT: 95 bytes read, padded to 4");
static_assert(sizeof(_TABLEFORMAT) == 44, "_TABLEFORMAT");
static_assert(sizeof(_TABLEROWFORMAT) == 16, "_TABLEROWFORMAT");
static_assert(sizeof(_PICTUREFORMAT) == 64, "_PICTUREFORMAT");
static_assert(sizeof(_RuleLine) == 40, "_RuleLine");
static_assert(sizeof(_SECTIONFORMAT) == 12, "_SECTIONFORMAT");
static_assert(sizeof(_DOCPROPS) == 24, "_DOCPROPS");
static_assert(sizeof(ZATERR) == 4 && ZATERR_EXPORT == 0x8004DA14u, "ZATERR");
static_assert(IMF_FORMAT_BMP == 10 && IMF_FORMAT_PNG == 18, "IMF_FORMAT");
