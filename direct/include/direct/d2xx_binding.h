#pragma once
// A program's own binding of the FTDI D2XX driver, for the devices it drives without the
// device library (in the workbench slot 0 of its library table, separate from opx). The driver is
// the very file the device library loads, libftd2xx.so beside libopx.so, bound by its full path:
// a second driver found through the search path would fight the library's over the exclusive port.
#include <string>
#include <utility>

#include "ftd2xx.h"
#include "ftd2xx_tty.h"

namespace da {

inline constexpr const char *kD2xxLibraryFile = "libftd2xx.so";

struct D2xxApi {
    PFT_OpenEx OpenEx = nullptr;
    PFT_Close Close = nullptr;
    PFT_Purge Purge = nullptr;
    PFT_SetDataCharacteristics SetDataCharacteristics = nullptr;
    PFT_SetFlowControl SetFlowControl = nullptr;
    PFT_SetBaudRate SetBaudRate = nullptr;
    PFT_Write Write = nullptr;
    PFT_GetStatus GetStatus = nullptr;
    PFT_Read Read = nullptr;
    // Looked up as well, not required: the listing, and the Linux driver's calls that say why a
    // listed port cannot be opened and where new ports appear (the vendor's library has neither).
    PFT_CreateDeviceInfoList CreateDeviceInfoList = nullptr;
    PFT_GetDeviceInfoDetail GetDeviceInfoDetail = nullptr;
    PKORVEX_TTY_GetPortAccess GetPortAccess = nullptr;
    PKORVEX_TTY_GetDeviceFolder GetDeviceFolder = nullptr;
    PKORVEX_TTY_GetLatencyTimer GetLatencyTimer = nullptr;
};

class D2xxBinding {
public:
    D2xxBinding() = default;
    explicit D2xxBinding(std::string file) : file_(std::move(file)) {}
    ~D2xxBinding() { release(); }
    D2xxBinding(const D2xxBinding &) = delete;
    D2xxBinding &operator=(const D2xxBinding &) = delete;

    // Success only when the library loaded and all nine functions were found; on failure
    // nothing stays bound. Without a file set (or with a bare name) nothing is loaded: the
    // driver is never looked up through the search path.
    bool bind();
    void release();
    bool bound() const { return module_ != nullptr || table_; }
    // A driver table of the caller's own in place of a loaded file (the fuzz target of the
    // device answers); release() forgets it.
    void useTable(const D2xxApi &api) {
        release();
        api_ = api;
        table_ = true;
    }
    // The file bind() loads, a full path.
    void setFile(std::string file) { file_ = std::move(file); }
    const std::string &file() const { return file_; }
    // The driver file the device library loads: libftd2xx.so in the folder of the library file
    // that holds entryPoint (any export of the loaded libopx.so); "" when that is unknown.
    static std::string fileBesideLibrary(const void *entryPoint);
    const D2xxApi &api() const { return api_; }

private:
    std::string file_;
    void *module_ = nullptr;
    bool table_ = false;
    D2xxApi api_;
};

}  // namespace da
