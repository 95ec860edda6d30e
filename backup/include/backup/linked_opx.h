#pragma once
// The backup calls of a program linked against libopx.so. Include it only there: it takes the
// addresses of the linked exports.
#include "backup/opx_calls.h"

namespace bk {

inline OpxCalls linkedOpxCalls() {
    OpxCalls c;
#define BK_OPX_LINKED(name) c.name = &::name;
    BK_OPX_CALLS(BK_OPX_LINKED)
#undef BK_OPX_LINKED
    return c;
}

}  // namespace bk
