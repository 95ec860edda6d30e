#pragma once
// What the other areas ask of the catalogue's windows (the sequence database window, the notes
// window). Nothing yet: the catalogue update is a service of the core (core/catalogue_update.h).
// Set by the app layer when it puts the program together (app/assembly.cpp).

namespace wb {

class CatalogueLink {
public:
    virtual ~CatalogueLink() = default;
};

}  // namespace wb
