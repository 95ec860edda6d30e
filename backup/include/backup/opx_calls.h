#pragma once
// The exports of the device library that device backups use, as one table of function pointers
// with the types opx.h gives them. A program that links libopx.so fills it from the linked
// functions (linked_opx.h); the workbench fills it from the exports it bound by name.
#include "opx.h"

#define BK_OPX_CALLS(X) \
    X(OPX_GetLastError) \
    X(OPX_GetLastErrorString) \
    X(OPX_GetConnectionState) \
    X(OPX_ReadLightSeqDB) \
    X(OPX_WriteLightSeqDB) \
    X(OPX_ClearLightSeqDB) \
    X(OPX_AddLightSeq) \
    X(OPX_ExamineLightSeqDB) \
    X(OPX_NextLightSeq) \
    X(OPX_LightSeqEntryID) \
    X(OPX_LightSeqEntryName) \
    X(OPX_LightSeqEntryType) \
    X(OPX_FinishLightSeqDB) \
    X(OPX_GetLightSeqLen) \
    X(OPX_GetLightSeqData) \
    X(OPX_GetLightSeqTime) \
    X(OPX_GetLightSeqAppData) \
    X(OPX_ReadNFWProgramDB) \
    X(OPX_WriteNFWProgramDB) \
    X(OPX_ClearNFWProgramDB) \
    X(OPX_AddNFWProgram) \
    X(OPX_ExamineNFWProgramDB) \
    X(OPX_NextNFWProgram) \
    X(OPX_NFWProgramEntryIndex) \
    X(OPX_FinishNFWProgramDB) \
    X(OPX_GetNFWProgramWave) \
    X(OPX_GetNFWProgramFreq) \
    X(OPX_GetNFWProgramPulsWidth) \
    X(OPX_GetNFWProgramPower) \
    X(OPX_GetNFWProgramDuration) \
    X(OPX_GetNFWProgramPuls) \
    X(OPX_GetNFWProgramBreak) \
    X(OPX_ReadTimer) \
    X(OPX_WriteTimer) \
    X(OPX_SetTimer) \
    X(OPX_GetTimerState) \
    X(OPX_GetTimerTime) \
    X(OPX_GetTimerInterval) \
    X(OPX_GetTimerMaxTrigger) \
    X(OPX_GetTimerEvent) \
    X(OPX_GetTimerAppData) \
    X(OPX_ReadConfiguration) \
    X(OPX_WriteConfiguration) \
    X(OPX_GetConfigValue) \
    X(OPX_SetConfigValue) \
    X(OPX_ReadGlobalData) \
    X(OPX_WriteGlobalData) \
    X(OPX_ReadLocalData) \
    X(OPX_WriteLocalData)

namespace bk {

// Holds plain addresses and owns nothing: a copy copies the pointers, and the library they point
// into has to stay loaded for as long as a copy is in use.
struct OpxCalls {
// decltype takes the signature from the declaration in opx.h, so no prototype is repeated here.
// The leading :: is needed because the member has the same name as the function. The operand is
// not evaluated, so this line alone does not require linking the library.
#define BK_OPX_MEMBER(name) decltype(&::name) name = nullptr;
    BK_OPX_CALLS(BK_OPX_MEMBER)
#undef BK_OPX_MEMBER

    bool complete() const {
        // Starts true and is combined with one pointer after another, so a single null entry makes
        // the result false and no later entry can turn it back.
        bool all = true;
#define BK_OPX_PRESENT(name) all = all && name != nullptr;
        BK_OPX_CALLS(BK_OPX_PRESENT)
#undef BK_OPX_PRESENT
        return all;
    }
};

// From any table with members of these names and types (the workbench's bound exports).
template <class Table>
OpxCalls opxCallsFrom(const Table &table) {
    // Pointers are taken as found, null included: an export the source could not bind shows up in
    // complete(), not here.
    OpxCalls c;
// A plain assignment without a cast, so a source member with other parameters or another return
// type is a compile error instead of a wrong call at run time.
#define BK_OPX_COPY(name) c.name = table.name;
    BK_OPX_CALLS(BK_OPX_COPY)
#undef BK_OPX_COPY
    return c;
}

}  // namespace bk
