#include "devices/device_state.h"

#include "core/context.h"

namespace wb {

void setChargingFlag(Context &ctx, uint8_t flag) {
    ctx.deviceState.chargingFlag = flag;
    ctx.charging = flag != 0;
}

}  // namespace wb
