// The few pieces of a Microsoft C runtime that a host built with /nodefaultlib needs: the load
// configuration that carries the SafeSEH table (without it the image is marked as having no
// safe handlers and Windows refuses to run any), and type_info's vtable, which the catch
// clauses' type descriptors point at (the matching compares the names only).
extern "C" {

// Filled in by the linker: the registered exception handlers of every object.
extern void* __safe_se_handler_table[];
extern unsigned char __safe_se_handler_count;

struct LoadConfigDirectory32 {
    unsigned int size;
    unsigned int timeDateStamp;
    unsigned short majorVersion;
    unsigned short minorVersion;
    unsigned int globalFlagsClear;
    unsigned int globalFlagsSet;
    unsigned int criticalSectionDefaultTimeout;
    unsigned int deCommitFreeBlockThreshold;
    unsigned int deCommitTotalFreeThreshold;
    unsigned int lockPrefixTable;
    unsigned int maximumAllocationSize;
    unsigned int virtualMemoryThreshold;
    unsigned int processHeapFlags;
    unsigned int processAffinityMask;
    unsigned short csdVersion;
    unsigned short dependentLoadFlags;
    unsigned int editList;
    unsigned int securityCookie;
    unsigned int seHandlerTable;
    unsigned int seHandlerCount;
};

extern const LoadConfigDirectory32 _load_config_used;
const LoadConfigDirectory32 _load_config_used = {sizeof(LoadConfigDirectory32),
                                                 0,
                                                 0,
                                                 0,
                                                 0,
                                                 0,
                                                 0,
                                                 0,
                                                 0,
                                                 0,
                                                 0,
                                                 0,
                                                 0,
                                                 0,
                                                 0,
                                                 0,
                                                 0,
                                                 0,
                                                 reinterpret_cast<unsigned int>(__safe_se_handler_table),
                                                 reinterpret_cast<unsigned int>(&__safe_se_handler_count)};

}  // extern "C"

// ??_7type_info@@6B@
extern "C" const void* const typeInfoVtable[2] __asm__("??_7type_info@@6B@") = {nullptr, nullptr};
