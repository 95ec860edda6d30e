/*
 * Drives one serial connection through the D2XX function table: opens a device by its description,
 * sends and receives bytes and drops stale input. Calls without a table or an open handle fail
 * with an error code kept in the port.
 */
#include "direct/direct_access_port.h"

#include <algorithm>
#include <vector>

#include "common/clock.h"
#include "direct/direct_access_protocol.h"

namespace da {

void DirectPort::setBinding(const D2xxBinding *binding) {
    // The old handle belongs to the old binding, so it is closed before the pointer changes.
    if (binding != binding_) close();
    binding_ = binding;
}

bool DirectPort::open(const std::string &description) {
    close();
    error_ = kDaNoError;
    const D2xxApi *a = api();
    if (!a) return fail(kDaD2xxFailed);
    std::vector<char> desc(description.begin(), description.end());
    desc.push_back('\0');
    FT_HANDLE h = nullptr;
    if (a->OpenEx(desc.data(), FT_OPEN_BY_DESCRIPTION, &h) != FT_OK || !h) return fail(kDaD2xxFailed);
    // Stored before the line settings are made, so that close() can give the handle back when one
    // of them fails.
    handle_ = h;
    if (a->SetDataCharacteristics(h, FT_BITS_8, FT_STOP_BITS_1, FT_PARITY_NONE) != FT_OK ||
        a->SetFlowControl(h, FT_FLOW_NONE, 0, 0) != FT_OK || a->SetBaudRate(h, da::kBaud) != FT_OK) {
        close();
        return fail(kDaD2xxFailed);
    }
    return true;
}

void DirectPort::close() {
    if (!handle_) return;
    if (const D2xxApi *a = api()) a->Close(handle_);
    handle_ = nullptr;
}

bool DirectPort::send(const uint8_t *data, size_t length) {
    const D2xxApi *a = api();
    if (!a || !handle_) return fail(kDaD2xxFailed);
    size_t done = 0;
    while (done < length) {
        DWORD written = 0;
        if (a->Write(handle_, const_cast<uint8_t *>(data + done), DWORD(length - done), &written) != FT_OK)
            return fail(kDaD2xxFailed);
        // A driver that takes nothing without failing would keep us here for ever.
        if (written == 0) return fail(kDaD2xxFailed);
        done += written;
    }
    return true;
}

bool DirectPort::readExactly(uint8_t *out, size_t n, uint32_t waitMs) {
    const D2xxApi *a = api();
    if (!a || !handle_) return fail(kDaD2xxFailed);
    const uint64_t waitUs = uint64_t(waitMs) * 1000;
    size_t got = 0;
    uint64_t since = clock_.nowUs();
    // The wait restarts with each byte received, so it limits the gap between bytes, not the whole
    // read. The queue is looked at before the clock, so bytes already there are delivered even
    // with a wait of 0.
    while (got < n) {
        DWORD rx = 0, tx = 0, events = 0;
        if (a->GetStatus(handle_, &rx, &tx, &events) != FT_OK) return fail(kDaD2xxFailed);
        if (rx > 0) {
            // Never takes more than was asked; surplus bytes stay queued for the next call, which
            // lets callers read an answer in parts.
            DWORD want = DWORD(std::min<size_t>(rx, n - got)), read = 0;
            if (a->Read(handle_, out + got, want, &read) != FT_OK) return fail(kDaD2xxFailed);
            if (read > 0) {
                got += read;
                since = clock_.nowUs();
                continue;
            }
        }
        if (clock_.nowUs() - since >= waitUs) return fail(kDaTimeout);
    }
    return true;
}

bool DirectPort::purge() {
    const D2xxApi *a = api();
    if (!a || !handle_) return fail(kDaD2xxFailed);
    if (a->Purge(handle_, FT_PURGE_RX) != FT_OK) return fail(kDaD2xxFailed);
    return true;
}

}  // namespace da
