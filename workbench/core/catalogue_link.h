#pragma once
// What the other areas ask of the catalogue (database window, notes).
// Set by the app layer when it puts the program together (app/assembly.cpp).

namespace wb {

class CatalogueLink {
public:
    virtual ~CatalogueLink() = default;
};

}  // namespace wb
