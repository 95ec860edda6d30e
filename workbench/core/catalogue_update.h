#pragma once
// Taking over the vendor's catalogue index: the periodic catalogue update and the first fetch at
// start-up. Both download "/KORVEX/KSQ/KSQ_index.dat" below the vendor base URL into "Temp/" and
// copy it over "PSD/KSQ_index.dat". A downloaded index is taken over only when it reads
// completely (header and every counted line), so that a broken transfer never replaces a good
// catalogue. The caller reloads the index (CatalogueStore::Read_KSQindex) afterwards.
#include "core/download.h"
#include "core/services.h"

namespace wb {

enum class CatalogueUpdate {
    NoLocalIndex,       // "PSD/KSQ_index.dat" missing or its header wrong: nothing done
    ServerUnreachable,  // nothing usable downloaded (the server message was shown)
    NotNewer,           // the server's index is not newer; the temporary file was deleted
    Replaced,           // the local index was replaced
    CopyFailed,         // newer, but the copy failed (logged)
};

// Replaces "PSD/KSQ_index.dat" when the server holds a newer one (download window shown).
CatalogueUpdate Update_Catalogue(const Services &services, Downloader &downloader);

// The index fetch of the start-up (first installation and system repair): download with the
// window hidden and take the file over whatever its time stamp. true when copied.
bool Fetch_CatalogueIndex(const Services &services, Downloader &downloader);

}  // namespace wb
