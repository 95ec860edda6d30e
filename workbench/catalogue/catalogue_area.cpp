#include "catalogue/catalogue_area.h"

#include "core/catalogue_update.h"
#include "core/context.h"

namespace wb {

void CatalogueArea::updateCatalogue() {
    Update_Catalogue(ctx_.services, ctx_.downloader);
}

}  // namespace wb
