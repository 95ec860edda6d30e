#pragma once
// What the other areas ask of device handling (connection, device windows).
// Set by the app layer when it puts the program together (app/assembly.cpp).

namespace wb {

class DevicesLink {
public:
    virtual ~DevicesLink() = default;
};

}  // namespace wb
