#pragma once
// The catalogue's answers to what the other areas ask of it (core/catalogue_link.h).
#include "core/catalogue_link.h"
#include "core/window.h"

namespace wb {

class Context;

class CatalogueArea final : public CatalogueLink, public Service {
public:
    explicit CatalogueArea(Context &ctx) : ctx_(ctx) {}
    void updateCatalogue() override;

private:
    Context &ctx_;
};

}  // namespace wb
