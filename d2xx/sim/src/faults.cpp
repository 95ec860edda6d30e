/*
 * Holds planned faults for a simulated device and hands them out while it runs. Setup calls store
 * byte rules, status overrides, stalls, unplug countdowns and a bit error rate; the query methods
 * apply and consume them. Bit errors are the exception and stay in force until they are set anew
 * or cleared. Byte rules by index rely on sent_, so nextDeviceByte has to see each device byte
 * once, in sending order.
 */
#include "sim/faults.h"

namespace sim {

void FaultPlan::byteAt(ByteFault kind, uint64_t k, uint32_t param) {
    // k counts from the bytes already sent: with sent_ at 10, k = 0 hits the next byte and k = 2
    // hits index 12.
    byteRules_.push_back({kind, false, sent_ + k, 0, 0, param});
}

void FaultPlan::byteMatching(ByteFault kind, uint8_t value, uint32_t skip, uint32_t param) {
    byteRules_.push_back({kind, true, 0, value, skip, param});
}

void FaultPlan::status(StatusPoint p, uint8_t status, uint32_t count) {
    // takeStatus decrements before it tests for zero, so a rule stored with count 0 would not
    // expire after its use.
    if (count > 0) statusRules_.push_back({p, status, count});
}

void FaultPlan::stall(uint32_t count) {
    stalls_ += count;
}

void FaultPlan::unplugAfter(uint64_t n, Dir dir) {
    unplugArmed_[int(dir)] = true;
    unplugLeft_[int(dir)] = n;
}

void FaultPlan::bitErrors(uint32_t seed, double rate, bool hostToDevice, bool deviceToHost) {
    rng_.seed(seed);
    bitRate_ = rate;
    bitDir_[0] = hostToDevice;
    bitDir_[1] = deviceToHost;
}

// sent_ and the generator state are kept, so later index rules still count from the true stream
// position.
void FaultPlan::clear() {
    byteRules_.clear();
    statusRules_.clear();
    stalls_ = 0;
    unplugArmed_[0] = unplugArmed_[1] = false;
    bitRate_ = 0;
    bitDir_[0] = bitDir_[1] = false;
}

FaultPlan::Action FaultPlan::nextDeviceByte(uint8_t value) {
    Action a;
    uint64_t index = sent_++;
    // Several rules can hit one byte, and their effects combine. After an erase the next rule sits
    // at i, so i must not advance then.
    for (size_t i = 0; i < byteRules_.size();) {
        ByteRule &r = byteRules_[i];
        bool hit = false;
        if (r.byValue) {
            if (value == r.value) {
                if (r.skip == 0)
                    hit = true;
                else
                    --r.skip;
            }
        } else {
            hit = r.index == index;
        }
        if (!hit) {
            // An index rule in the past can never fire again.
            if (!r.byValue && r.index < index) {
                byteRules_.erase(byteRules_.begin() + long(i));
                continue;
            }
            ++i;
            continue;
        }
        switch (r.kind) {
            case ByteFault::Drop:
                a.drop = true;
                break;
            case ByteFault::Corrupt:
                // A param whose low byte is the mask flips those bits; param 0 inverts the whole
                // byte. Two equal masks on one byte cancel out.
                a.xorMask ^= uint8_t(r.param ? r.param : 0xFF);
                break;
            case ByteFault::Delay:
                a.delayUs += r.param;
                break;
        }
        byteRules_.erase(byteRules_.begin() + long(i));
    }
    return a;
}

uint8_t FaultPlan::bitError(Dir dir, uint8_t value) {
    if (!bitDir_[int(dir)] || bitRate_ <= 0) return value;
    std::uniform_real_distribution<double> u(0.0, 1.0);
    // At most one bit flips per byte. The same seed with the same order of calls gives the same
    // errors.
    if (u(rng_) < bitRate_) value ^= uint8_t(1u << (rng_() % 8));
    return value;
}

bool FaultPlan::takeStall() {
    if (stalls_ == 0) return false;
    --stalls_;
    return true;
}

int FaultPlan::takeStatus(StatusPoint p) {
    // The oldest rule for the point is used up first. No match gives -1, which no 8-bit status can
    // equal.
    for (size_t i = 0; i < statusRules_.size(); ++i) {
        StatusRule &r = statusRules_[i];
        if (r.point != p) continue;
        int c = r.status;
        if (--r.count == 0) statusRules_.erase(statusRules_.begin() + long(i));
        return c;
    }
    return -1;
}

bool FaultPlan::countForUnplug(Dir dir) {
    int d = int(dir);
    if (!unplugArmed_[d]) return false;
    // The test keeps 0 from wrapping, so counts 0 and 1 both fire on the next call, and 3 fires on
    // the third.
    if (unplugLeft_[d] > 0) --unplugLeft_[d];
    if (unplugLeft_[d] == 0) {
        unplugArmed_[d] = false;
        return true;
    }
    return false;
}

bool FaultPlan::unplugArmed(Dir dir) const {
    return unplugArmed_[int(dir)];
}

}  // namespace sim
