// The error value reaches the caller as a Microsoft C++ exception: the engine is built with
// Microsoft's compiler, whose catch (ZATERR) cannot see a GCC exception. msvcrt.dll's
// _CxxThrowException raises it with the 32-bit throw information below, which describes the
// enumeration ZATERR as a simple 4-byte type (no destructor, copied bytewise).
#include <pptxexport/pptxexport.h>

#include <windows.h>

#include <cstdint>
#include <cstdlib>

#include "api/raise.h"

namespace pptx::api {
namespace {

// The records of the Microsoft C++ exception model on 32-bit x86 (pointers are 32 bits).
struct TypeDescriptor {
    const void* typeInfoVtable;  // type_info's vtable; the catch matching does not read it
    void* spare;
    char name[16];  // decorated name
};

struct PointerToMemberData {
    std::int32_t memberDisplacement;
    std::int32_t vbtableDisplacement;  // -1: no virtual base
    std::int32_t vdisplacement;
};

struct CatchableType {
    std::uint32_t properties;  // 1: a simple type, copied bytewise
    TypeDescriptor* type;
    PointerToMemberData thisDisplacement;
    std::int32_t size;
    void* copyFunction;
};

struct CatchableTypeArray {
    std::int32_t count;
    CatchableType* types[1];
};

struct ThrowInfo {
    std::uint32_t attributes;  // 0: neither const nor volatile
    void* destructor;          // none for an enumeration
    void* forwardCompat;
    CatchableTypeArray* catchableTypes;
};

static_assert(sizeof(void*) == 4, "the throw information is the 32-bit one");
static_assert(sizeof(ZATERR) == 4, "ZATERR is a 4-byte type");

constexpr DWORD kMicrosoftCppException = 0xE06D7363;  // 'msc' | 0xE0000000
constexpr ULONG_PTR kMagic = 0x19930520;

TypeDescriptor zaterrType = {nullptr, nullptr, ".?AW4ZATERR@@"};
CatchableType zaterrCatchable = {1, &zaterrType, {0, -1, 0}, sizeof(ZATERR), nullptr};
CatchableTypeArray zaterrTypes = {1, {&zaterrCatchable}};
ThrowInfo zaterrThrowInfo = {0, nullptr, nullptr, &zaterrTypes};

// The thrown object: static, so it outlives every frame of the raise.
ZATERR thrownValue = ZATERR_EXPORT;

using CxxThrowException = void(__stdcall*)(void* object, ThrowInfo* info);

}  // namespace

void RaiseExportError() {
    const HMODULE msvcrt = GetModuleHandleW(L"msvcrt.dll");
    if (msvcrt != nullptr && zaterrType.typeInfoVtable == nullptr) {
        // Some runtimes (Wine's msvcrt) do not export the vtable; the descriptor works without.
        zaterrType.typeInfoVtable = reinterpret_cast<const void*>(GetProcAddress(msvcrt, "??_7type_info@@6B@"));
    }
    thrownValue = ZATERR_EXPORT;
    const auto cxxThrow =
        msvcrt != nullptr
            ? reinterpret_cast<CxxThrowException>(reinterpret_cast<void*>(GetProcAddress(msvcrt, "_CxxThrowException")))
            : nullptr;
    if (cxxThrow != nullptr) cxxThrow(&thrownValue, &zaterrThrowInfo);
    // What _CxxThrowException does, should the runtime lack it.
    const ULONG_PTR arguments[3] = {kMagic, reinterpret_cast<ULONG_PTR>(&thrownValue),
                                    reinterpret_cast<ULONG_PTR>(&zaterrThrowInfo)};
    RaiseException(kMicrosoftCppException, EXCEPTION_NONCONTINUABLE, 3, arguments);
    std::abort();  // a non-continuable exception never returns
}

}  // namespace pptx::api
