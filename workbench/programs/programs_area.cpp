#include "programs/programs_area.h"

#include "programs/nfwave_window.h"

namespace wb {

void ProgramsArea::openNfWaveWindowForDevice() {
    Open_NfWaveWindowForDevice(ctx_);
}

}  // namespace wb
