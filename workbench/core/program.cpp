/*
 * Appends "/" unless the path ends with one; "" becomes "/".
 */
#include "core/program.h"

namespace wb {

std::string withTrailingSlash(std::string dir) {
    if (dir.empty() || dir.back() != '/') dir += '/';
    return dir;
}

}  // namespace wb
