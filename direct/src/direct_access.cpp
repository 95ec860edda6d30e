/*
 * Talks to a device through a DirectPort: reads and sets its mode, single values and whole blocks,
 * and builds larger operations from these. Single commands go through exchange and blocks through
 * blockRead or blockWrite, which repeat a failed attempt after a pause. The small readers return 0
 * on failure as well as for a real zero, so the larger operations ask failed() before they use a
 * value. Progress and error texts go to the log and to message boxes.
 */
#include "direct/direct_access.h"

#include <cstdio>
#include <cstring>

#include "common/checksum.h"
#include "common/clock.h"
#include "common/cp1252.h"
#include "direct/direct_access_protocol.h"

namespace da {

namespace {

std::string twoDigits(int v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", v);
    return buf;
}

std::string hex8(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08X", v);
    return buf;
}

const char *const kCommunicationError = "Es ist ein Kommunikationsfehler aufgetreten!\nErrorcode = ";

}  // namespace

std::string DirectIdentity::versionText() const {
    return std::to_string(major) + "." + twoDigits(minor) + "." + std::to_string(build);
}

// Joins the digits without dots and pads only minor to two places: 1, 5 and 12 give "10512" and so
// 10512. A negative build puts a minus sign among the digits and yields 0.
int64_t firmwareNumber(uint8_t major, uint8_t minor, int build) {
    const std::string digits = std::to_string(major) + twoDigits(minor) + std::to_string(build);
    int64_t n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return 0;
        if (n > INT64_MAX / 10 - 9) return 0;
        n = n * 10 + (c - '0');
    }
    return n;
}

int64_t firmwareNumber(const std::string &text) {
    int major = 0, minor = 0, build = 0, used = 0;
    // %n stores how many characters were consumed, so text after the build, as in "1.5.12b", is
    // refused.
    if (std::sscanf(text.c_str(), "%d.%d.%d%n", &major, &minor, &build, &used) != 3 ||
        size_t(used) != text.size())
        return 0;
    // The range is checked before the casts below, which would turn a major of 256 into 0.
    if (major < 0 || major > 255 || minor < 0 || minor > 255 || build < 0) return 0;
    return firmwareNumber(uint8_t(major), uint8_t(minor), build);
}

// ---- command exchange ----

bool DirectAccess::attempt(uint8_t command, uint32_t value, uint8_t *data, size_t dataLength) {
    // Drops bytes left over from an earlier attempt, so that a late answer is not taken for the
    // answer to this command.
    if (!port_.purge()) return false;
    const auto frame = da::commandFrame(command, value);
    if (!port_.send(frame.data(), frame.size())) return false;
    // Room for two start bytes, up to four data bytes and the checksum; a larger dataLength would
    // write past the end.
    uint8_t answer[2 + 4 + 1];
    // The start is read on its own, so a wrong one ends the attempt without waiting for the rest.
    if (!port_.readExactly(answer, 2, kWaitMs)) return false;
    if (!da::answerStartValid(answer)) return false;
    if (dataLength == 0) return port_.readExactly(answer + 2, 1, kWaitMs);
    if (!port_.readExactly(answer + 2, dataLength + 1, kWaitMs)) return false;
    if (!da::dataAnswerValid(answer, dataLength)) return false;
    // Copied only after the checksum matched: a failed attempt leaves the caller's buffer as it
    // was.
    std::memcpy(data, answer + 2, dataLength);
    return true;
}

// Each attempt sends the whole command again, so the device may carry it out twice when only the
// answer was lost. Once the attempts are used up, kDaNoAnswer replaces whatever error the last one
// left in the port.
bool DirectAccess::exchange(uint8_t command, uint32_t value, uint8_t *data, size_t dataLength) {
    for (int i = 1; i <= kAttempts; ++i) {
        if (i > 1) port_.clock().sleepMs(kPauseMs);
        if (attempt(command, value, data, dataLength)) return true;
    }
    port_.setError(kDaNoAnswer);
    return false;
}

// A failed exchange also gives 0, which is a real mode too; callers need failed() to tell the two
// apart.
uint8_t DirectAccess::readDeviceMode() {
    uint8_t d[1] = {0};
    return exchange(da::kReadMode, 0, d, 1) ? d[0] : 0;
}

// Packs the mode into the lowest byte with the parameters above it: mode 4 with p1 = 1 and p2 = 0
// gives 0x104.
uint8_t DirectAccess::setDeviceMode(uint8_t mode, uint8_t p1, uint8_t p2) {
    return exchange(da::kSetMode, uint32_t(mode) | uint32_t(p1) << 8 | uint32_t(p2) << 16, nullptr, 0) ? 1
                                                                                                       : 0;
}

// A global read is answered with two data bytes even when one is wanted. Asking for one would make
// attempt look for the checksum in the wrong place.
uint8_t DirectAccess::readGlobalByte(uint8_t index) {
    uint8_t d[2] = {0, 0};
    return exchange(da::kReadGlobal, index, d, 2) ? d[0] : 0;
}

int16_t DirectAccess::readGlobalWord(uint8_t index) {
    uint8_t d[2] = {0, 0};
    return exchange(da::kReadGlobal, index, d, 2) ? int16_t(common::le16(d)) : 0;
}

// The index takes the low byte and the value the next: index 7 with value 20 gives 0x1407.
uint8_t DirectAccess::writeGlobalByte(uint8_t index, uint8_t value) {
    return exchange(da::kWriteGlobal, uint32_t(index) | uint32_t(value) << 8, nullptr, 0) ? 1 : 0;
}

// Info reads carry four data bytes for every width; the byte and word readers use just the first
// ones.
uint8_t DirectAccess::readInfoByte(uint8_t index) {
    uint8_t d[4] = {};
    return exchange(da::kReadInfo, index, d, 4) ? d[0] : 0;
}

int16_t DirectAccess::readInfoWord(uint8_t index) {
    uint8_t d[4] = {};
    return exchange(da::kReadInfo, index, d, 4) ? int16_t(common::le16(d)) : 0;
}

uint32_t DirectAccess::readInfoLong(uint8_t index) {
    uint8_t d[4] = {};
    return exchange(da::kReadInfo, index, d, 4) ? common::le32(d) : 0;
}

uint8_t DirectAccess::writeInfoByte(uint8_t index, uint8_t value) {
    return exchange(da::kWriteInfo, uint32_t(index) | uint32_t(value) << 8, nullptr, 0) ? 1 : 0;
}

uint8_t DirectAccess::finishPaletteTransfer() {
    return exchange(da::kFinishPalette, 0, nullptr, 0) ? 1 : 0;
}

// ---- block transfers ----

bool DirectAccess::blockAttemptRead(uint8_t *buffer, uint32_t address, int area) {
    if (!port_.purge()) return false;
    // Here anything but 1 selects area 2; blockRead has already refused other numbers.
    const auto frame = da::commandFrame(area == 1 ? da::kReadBlockArea1 : da::kReadBlockArea2, address);
    if (!port_.send(frame.data(), frame.size())) return false;
    uint8_t ack[da::kAckSize];
    if (!port_.readExactly(ack, 2, kWaitMs) || !da::answerStartValid(ack)) return false;
    if (!port_.readExactly(ack + 2, 1, kWaitMs)) return false;
    // After the acknowledgement comes a second answer with start bytes of its own, then the block
    // and a checksum that covers the start bytes too.
    uint8_t answer[da::kBlockAnswerSize];
    if (!port_.readExactly(answer, 2, kWaitMs) || !da::answerStartValid(answer)) return false;
    if (!port_.readExactly(answer + 2, da::kBlockSize + 1, kWaitMs)) return false;
    if (!da::dataAnswerValid(answer, da::kBlockSize)) return false;
    std::memcpy(buffer, answer + 2, da::kBlockSize);
    return true;
}

bool DirectAccess::blockAttemptWrite(const uint8_t *data, uint32_t address, int area) {
    if (!port_.purge()) return false;
    const auto frame = da::commandFrame(area == 1 ? da::kWriteBlockArea1 : da::kWriteBlockArea2, address);
    if (!port_.send(frame.data(), frame.size())) return false;
    uint8_t ack[da::kAckSize];
    if (!port_.readExactly(ack, 2, kWaitMs) || !da::answerStartValid(ack)) return false;
    if (!port_.readExactly(ack + 2, 1, kWaitMs)) return false;
    // The block goes out without start bytes, so its checksum covers the data alone, unlike that
    // of a read answer.
    uint8_t out[da::kBlockSize + 1];
    std::memcpy(out, data, da::kBlockSize);
    out[da::kBlockSize] = da::checksum(data, da::kBlockSize);
    if (!port_.send(out, sizeof out)) return false;
    // The first acknowledgement belongs to the command, this one to the data.
    if (!port_.readExactly(ack, 2, kWaitMs) || !da::answerStartValid(ack)) return false;
    return port_.readExactly(ack + 2, 1, kWaitMs);
}

bool DirectAccess::blockRead(uint8_t *buffer, uint32_t address, int area) {
    // A wrong address or area cannot improve by repeating, so it is refused before anything is
    // sent. The buffer must hold kBlockSize bytes.
    if (address % da::kBlockSize != 0 || (area != 1 && area != 2)) {
        port_.setError(kDaBadBlock);
        return false;
    }
    for (int i = 1; i <= kAttempts; ++i) {
        if (i > 1) port_.clock().sleepMs(kPauseMs);
        if (blockAttemptRead(buffer, address, area)) return true;
    }
    port_.setError(kDaNoAnswer);
    return false;
}

// A repeat starts again from the command, not from the data, because blockAttemptWrite purges the
// port and opens a new transfer.
bool DirectAccess::blockWrite(const uint8_t *data, uint32_t address, int area) {
    if (address % da::kBlockSize != 0 || (area != 1 && area != 2)) {
        port_.setError(kDaBadBlock);
        return false;
    }
    for (int i = 1; i <= kAttempts; ++i) {
        if (i > 1) port_.clock().sleepMs(kPauseMs);
        if (blockAttemptWrite(data, address, area)) return true;
    }
    port_.setError(kDaNoAnswer);
    return false;
}

// ---- composite operations ----

DirectIdentity DirectAccess::readIdentity() {
    port_.setError(kDaNoError);
    DirectIdentity id;
    uint8_t chars[8] = {};
    // A device that does not answer one of the reads is not asked the rest.
    common::putLe32(chars, readInfoLong(da::kInfoSerialLow));
    if (!failed()) common::putLe32(chars + 4, readInfoLong(da::kInfoSerialHigh));
    if (!failed()) id.major = readInfoByte(da::kInfoMajor);
    if (!failed()) id.minor = readInfoByte(da::kInfoMinor);
    if (!failed()) id.build = readInfoWord(da::kInfoBuild);
    // A failed identity still carries the part of the serial that arrived, since the bytes of an
    // unanswered read stay zero and end the text.
    id.ok = !failed();
    size_t n = 0;
    while (n < 8 && chars[n] != 0) ++n;  // a shorter serial ends with a zero byte
    id.serial = common::cp1252ToUtf8(std::string(reinterpret_cast<const char *>(chars), n));
    return id;
}

// Returns 1 for on, 0 for off and -1 when the device did not answer.
int DirectAccess::readBeepState() {
    port_.setError(kDaNoError);
    const uint8_t control = readGlobalByte(da::kGlobalControl);
    if (failed()) return -1;
    return (control & da::kCtlBeepIsOn) ? 1 : 0;
}

// Reads the control byte, adds the bits and writes it back, so bits already set stay set: 0x10
// with 0x02 added becomes 0x12. A failed read has to stop here, because its 0 would be written
// back without the other bits. The error is not cleared here, so callers do that first.
bool DirectAccess::addControlBits(uint8_t bits) {
    const uint8_t control = readGlobalByte(da::kGlobalControl);
    if (failed()) return false;
    return writeGlobalByte(da::kGlobalControl, uint8_t(control | bits)) == 1 && !failed();
}

int DirectAccess::controlCommand(uint8_t bits) {
    port_.setError(kDaNoError);
    return addControlBits(bits) ? 1 : -1;
}

int DirectAccess::beepOff() {
    return controlCommand(da::kCtlBeepOff);
}
int DirectAccess::beepOn() {
    return controlCommand(da::kCtlBeepOn);
}
int DirectAccess::startCharging() {
    return controlCommand(da::kCtlStartOrShow);
}
int DirectAccess::stopCharging() {
    return controlCommand(da::kCtlStopCharging);
}

// Returns -1 both when the charging bit is clear and when the read failed; unlike readBeepState it
// has no 0.
int DirectAccess::readChargeState() {
    port_.setError(kDaNoError);
    const uint8_t control = readGlobalByte(da::kGlobalControl);
    return (!failed() && (control & da::kCtlCharging)) ? 1 : -1;
}

float DirectAccess::readBatteryVoltage() {
    port_.setError(kDaNoError);
    const int16_t raw = readGlobalWord(da::kGlobalBattery);
    if (failed()) return -1.0f;
    // A raw value of 1024 gives 3 * 66 / 56, about 3.54. Starting from float keeps the divisions
    // from being cut to whole numbers.
    return float(raw) * 3.0f * 66.0f / 56.0f / 1024.0f;
}

// Writes a block to area 1 and compares what reads back. A transfer error ends it at once, as
// blockWrite and blockRead have already made their own repeats; only a mismatch leads to another
// round.
int DirectAccess::verifiedBlockWrite(const uint8_t *data, uint32_t address) {
    uint8_t back[da::kBlockSize];
    for (int i = 1; i <= kVerifyAttempts; ++i) {
        if (!blockWrite(data, address, 1)) {
            log("Fehler beim schreiben eines Blocks ins MMA. (;Errorcode=" + std::to_string(error()) + ")");
            return 0;
        }
        if (!blockRead(back, address, 1)) {
            log("Fehler beim lesen eines Blocks aus dem MMA. (;Errorcode=" + std::to_string(error()) + ")");
            return 0;
        }
        if (std::memcmp(back, data, da::kBlockSize) == 0) {
            log("Datenblock ins MMA geschrieben (;Adresse=" + hex8(address) +
                " ;Versuche=" + std::to_string(i) + ")");
            return 1;
        }
    }
    log("Datenkonsistenzfehler beim schreiben eines Blocks ins MMA.");
    showError("Fehler", "Wiederhohlter Fehlversuch beim schreiben auf MMA!");
    return 0;
}

bool DirectAccess::enterProgrammingMenu() {
    log("Verbindung zum Gerät wird hergestellt.");
    // Without a hook, an open port counts as a connection.
    const bool ok = hooks_.checkConnection ? hooks_.checkConnection() : port_.isOpen();
    if (!ok) {
        log("Fehler beim Verbindungsaufbau.");
        showError("Fehler", "Die Verbindung zum Gerät konnte nicht hergestellt werden!");
        return false;
    }
    const bool set = setDeviceMode(0) == 1;
    // The mode is read back to confirm the change. A failed read returns 0 as well, the very mode
    // wanted, so failed() must be asked too.
    if (!set || readDeviceMode() != 0 || failed()) {
        log("Fehler beim wechseln ins Programmiermenü.");
        showError("Fehler", "Das Gerät kann nicht ins Programmiermenü gewechselt werden!");
        return false;
    }
    return true;
}

int DirectAccess::transferPalette(const PaletteBlock &block) {
    log("Kommando Farbpalette ins Gerät Schreiben.");
    if (!enterProgrammingMenu()) return 0;
    port_.setError(kDaNoError);
    // Each step only runs when the one before it succeeded: a transfer whose block did not
    // verify is not closed, so the device never takes half a palette.
    const bool ok = addControlBits(da::kCtlTransferBegin) && verifiedBlockWrite(block.data(), 0) == 1 &&
                    addControlBits(da::kCtlTransferEnd) && finishPaletteTransfer() == 1;
    if (!ok || failed()) {
        log("Fehler: Kommando Farbpalette ins Gerät Schreiben.");
        // Shown only when an error code is set; a block that kept reading back differently has had
        // its own message from verifiedBlockWrite.
        if (failed()) showError("Fehler", kCommunicationError + std::to_string(error()));
        return 0;
    }
    log("Erfolgreich: Kommando Farbpalette ins Gerät Schreiben.");
    return 1;
}

void DirectAccess::testColour(uint8_t red, uint8_t green, uint8_t blue) {
    log("Kommando Farbe am Gerät testen.");
    if (!enterProgrammingMenu()) return;
    port_.setError(kDaNoError);
    log("Globaldaten werden gesetzt. (;Rot=" + std::to_string(red) + " ;Grün=" + std::to_string(green) +
        " ;Blau=" + std::to_string(blue) + ")");
    // The three colour values go in before the control bit, the same bit startCharging sets.
    // readNfSettings reads other things from these indices, so their meaning depends on the
    // device.
    const bool ok = writeGlobalByte(2, red) == 1 && writeGlobalByte(3, green) == 1 &&
                    writeGlobalByte(4, blue) == 1 && addControlBits(da::kCtlStartOrShow);
    if (!ok || failed()) {
        log("Fehler: Kommando Farbe am Gerät testen.");
        if (failed()) showError("Fehler", kCommunicationError + std::to_string(error()));
        return;
    }
    log("Erfolgreich: Kommando Farbe am Gerät testen.");
}

// Returns 1 with the settings, 0 when not connected or a read failed, and -1 when the device is in
// a mode other than the four accepted. out changes only on success.
int DirectAccess::readNfSettings(NfDeviceSettings &out) {
    if (!connected()) return 0;
    port_.setError(kDaNoError);
    const uint8_t mode = readDeviceMode();
    if (failed()) return 0;
    if (mode != 4 && mode != 5 && mode != 9 && mode != 10) return -1;
    NfDeviceSettings s;
    s.waveForm = readGlobalByte(2);
    s.frequency = readGlobalByte(3);
    s.onTime = readGlobalByte(4);
    s.pause = readGlobalByte(5);
    // Wave forms 1 to 3 have both a power and a therapy time; 4 has only a power. With another
    // value neither index is read.
    if (s.waveForm >= 1 && s.waveForm <= 3) {
        s.power = readGlobalByte(7);
        s.therapyTime = readGlobalByte(8);
    } else if (s.waveForm == 4) {
        s.power = readGlobalByte(7);
        s.therapyTime = 0;
    }
    if (failed()) return 0;
    out = s;
    return 1;
}

// Returns 1 on success, 0 for a bad wave form or a failed transfer, and -1 when the current mode
// does not allow writing. The chain stops at the first failed write, leaving the earlier values in
// the device.
int DirectAccess::writeNfSettings(const NfDeviceSettings &s) {
    if (!connected() || s.waveForm < 1 || s.waveForm > 4) return 0;
    port_.setError(kDaNoError);
    const uint8_t mode = readDeviceMode();
    if (failed()) return 0;
    if (!((mode >= 1 && mode <= 4) || mode == 9)) return -1;
    bool ok = writeGlobalByte(1, 36) && writeGlobalByte(2, s.waveForm) && writeGlobalByte(3, s.frequency) &&
              writeGlobalByte(4, s.onTime) && writeGlobalByte(5, s.pause) && writeGlobalByte(6, 0);
    if (ok && s.waveForm <= 3)
        ok = writeGlobalByte(7, s.power) && writeGlobalByte(8, s.therapyTime) &&
             setDeviceMode(mode == 4 ? 255 : 4, 1);
    else if (ok)
        ok = writeGlobalByte(7, s.power) && setDeviceMode(mode == 9 ? 255 : 9, 1);
    return ok && !failed() ? 1 : 0;
}

int DirectAccess::readMeasurementState(MeasurementReading &out) {
    if (!connected()) return 0;
    port_.setError(kDaNoError);
    const uint8_t mode = readDeviceMode();
    if (failed()) return 0;
    if (mode != 5 && mode != 7 && mode != 10) return -1;
    const uint8_t status = readGlobalByte(10);
    if (failed()) return 0;
    // In modes 5 and 10 a reading counts only when bit 0 of the status is set; mode 7 is read
    // regardless.
    if (mode != 7 && !(status & 1)) return -1;
    MeasurementReading r;
    r.value = readGlobalByte(11);
    r.word = readGlobalWord(23);
    if (failed()) return 0;
    out = r;
    return 1;
}

// Stores a named sequence in area 2 and returns 1 or -1, never 0. The length is checked before the
// image is built, which also keeps it within what the image can record.
int DirectAccess::writeSequence(const std::string &name, const uint8_t *bytes, size_t length) {
    if (length < 1 || length > da::kMaxSequenceLength) return -1;
    const auto image = da::sequenceImage(name, bytes, length, port_.clock().localDateValue());
    port_.setError(kDaNoError);
    if (setDeviceMode(1) != 1 || failed()) return -1;
    if (readDeviceMode() != 1 || failed()) return -1;
    if (!addControlBits(da::kCtlTransferBegin)) return -1;
    uint8_t back[da::kBlockSize];
    for (size_t off = 0; off < image.size(); off += da::kBlockSize) {
        // The first block of the area is left alone: offset 0 goes to address kBlockSize, the next
        // block to twice that. The image is a whole number of blocks, so each step has a full one
        // to send.
        const uint32_t address = uint32_t(da::kBlockSize + off);
        bool same = false;
        for (int i = 1; i <= kSequenceBlockAttempts && !same; ++i) {
            if (i > 1) port_.clock().sleepMs(kSequenceRepeatPauseMs);
            // A failed transfer gives up at once; only a block that reads back differently is
            // written again, after a pause.
            if (!blockWrite(&image[off], address, 2) || !blockRead(back, address, 2)) return -1;
            same = std::memcmp(back, &image[off], da::kBlockSize) == 0;
        }
        if (!same) return -1;
    }
    // Reached only when each block has matched, so a broken transfer is never marked as ended.
    if (!addControlBits(da::kCtlTransferEnd)) return -1;
    return 1;
}

}  // namespace da
