#include "access/connection.h"

#include <map>

#include "frame/runtime.h"

namespace opx {

namespace {
struct Registry {
    std::map<uintptr_t, std::unique_ptr<Connection>> open;
    uintptr_t next = 0x4F50;  // arbitrary start, so that small integers are never valid handles
};
Registry &registry() {
    static Registry r;
    return r;
}
}  // namespace

uintptr_t registerConnection(std::unique_ptr<Connection> c) {
    Registry &r = registry();
    // The counter steps before use, so the first handle is 0x4F51. Clearing the registry does not
    // restart it.
    uintptr_t h = ++r.next;
    c->handle = h;
    r.open[h] = std::move(c);
    return h;
}

Connection *findConnection(uintptr_t handle) {
    Registry &r = registry();
    auto it = r.open.find(handle);
    return it == r.open.end() ? nullptr : it->second.get();
}

std::unique_ptr<Connection> unregisterConnection(uintptr_t handle) {
    Registry &r = registry();
    auto it = r.open.find(handle);
    if (it == r.open.end()) return nullptr;
    std::unique_ptr<Connection> c = std::move(it->second);
    r.open.erase(it);
    return c;
}

// Returns a copy, so a caller can unregister connections while looping over it.
std::vector<uintptr_t> openHandles() {
    std::vector<uintptr_t> v;
    for (auto &kv : registry().open) v.push_back(kv.first);
    return v;
}

void clearConnectionRegistry() {
    registry().open.clear();
}

Connection *connectionArg(uintptr_t handle) {
    Connection *c = findConnection(handle);
    if (!c) setError(1002);
    return c;
}

}  // namespace opx
