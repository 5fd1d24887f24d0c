// Compiled, never linked, by the tests elements.name_table_order.*: a name table compiles only
// when entry i names the enumerator of value i and every entry has a text. PPTX_TABLE_CASE picks
// the table; 0 is the sound one.
#include <cstdint>

#include "elements/name_table.h"

namespace pptx {

enum class Fruit : std::int32_t { kApple = 0, kPear = 1, kPlum = 2 };

#if PPTX_TABLE_CASE == 0
constexpr auto FruitNames =
    MakeNameTable<Fruit>({{Fruit::kApple, "apple"}, {Fruit::kPear, "pear"}, {Fruit::kPlum, "plum"}});
static_assert(FruitNames.size() == 3);
static_assert(FruitNames.NameOf(Fruit::kPlum)[1] == 'l');
#elif PPTX_TABLE_CASE == 1  // two entries exchanged
constexpr auto FruitNames =
    MakeNameTable<Fruit>({{Fruit::kApple, "apple"}, {Fruit::kPlum, "plum"}, {Fruit::kPear, "pear"}});
#elif PPTX_TABLE_CASE == 2  // an entry missing in the middle
constexpr auto FruitNames = MakeNameTable<Fruit>({{Fruit::kApple, "apple"}, {Fruit::kPlum, "plum"}});
#elif PPTX_TABLE_CASE == 3  // an entry without text
constexpr auto FruitNames = MakeNameTable<Fruit>({{Fruit::kApple, "apple"}, {Fruit::kPear, nullptr}});
#endif

}  // namespace pptx
