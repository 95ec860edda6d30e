#pragma once
// What the other areas ask of the catalogue (database window, notes).
// Set by the app layer when it puts the program together (app/assembly.cpp).

namespace wb {

class CatalogueLink {
public:
    virtual ~CatalogueLink() = default;

    // Replaces the local catalogue index when the vendor's server holds a newer one (download
    // window shown).
    virtual void updateCatalogue() = 0;
};

}  // namespace wb
